#include "cli/commands.h"

#include <cstdio>

int runTable(const QStringList &)
{
    std::fputs("tirel: not available yet\n", stderr);
    return 2;
}


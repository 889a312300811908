#include "cli/commands.h"

#include <cstdio>

int runLog(const QStringList &)
{
    std::fputs("tirel: not available yet\n", stderr);
    return 2;
}


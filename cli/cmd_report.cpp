#include "cli/commands.h"

#include <cstdio>

int runReport(const QStringList &)
{
    std::fputs("tirel: not available yet\n", stderr);
    return 2;
}


#include "cli/commands.h"

#include <cstdio>

int runList(const QStringList &)
{
    std::fputs("tirel: not available yet\n", stderr);
    return 2;
}

int runDownload(const QStringList &)
{
    std::fputs("tirel: not available yet\n", stderr);
    return 2;
}


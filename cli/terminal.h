#pragma once

#include "link/discovery.h"
#include "link/linkstate.h"

#include <QString>

#include <cstdio>

namespace tirel::cli {

// One line in the terminal's own encoding, flushed so that a running count shows at once.
inline void printLine(std::FILE *to, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fputc('\n', to);
    std::fflush(to);
}

// Status texts of an exchange go to the terminal as the main window would show them; the
// failure of the scan is reported once by the command, on the error stream.
inline void statusToTerminal(LinkState &link)
{
    link.ui.status = [](const QString &text) {
        if (!text.isEmpty() && text != textNotConnected())
            printLine(stdout, text);
    };
}

} // namespace tirel::cli

#pragma once

#include <QString>

namespace tirel {

// Writes tirel-gui's help, version or usage error, and returns 0 when the text was taken (1
// when standard output failed, the reason on standard error). A stream that goes to a file,
// a pipe or a terminal gets the text as bytes (UTF-8 on standard output, the locale's code
// page on standard error). A Windows program with a window gets no console of its own: started
// from one (cmd, a batch file) it writes into its parent's console with WriteConsoleW, so that
// a Russian cmd (code page 866) reads the Cyrillic; started from Explorer or a shortcut, the
// text is shown in a message box.
int ShowProgramText(const QString &text, bool error);

} // namespace tirel

#pragma once

#include <QString>

namespace tirel {

// The folder for the program's work files when the platform gives no sound current directory
// (Windows: started from Explorer, a shortcut or a file association). The executable's own
// folder when files can be made there (an unpacked zip); otherwise, as under Program Files, the
// user's application data folder (%LOCALAPPDATA%\TirelVaderuviUSB), made when missing.
// Empty when neither can be written.
QString chooseWorkDir(const QString &programDir, const QString &appDataDir);

} // namespace tirel

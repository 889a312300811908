#pragma once

#include <QString>

namespace tirel {

// The file the installer puts beside tirel-gui.exe (the zip carries none): this copy is an
// installed one, whose folder is no place for work files even when it can be written (an
// administrator's, or Wine's, Program Files).
inline constexpr char InstalledMarkerName[] = "installed.txt";

// The folder for the program's work files when the platform gives no sound current directory
// (Windows: started from Explorer, a shortcut or a file association). An installed copy (the
// marker beside the program) always works in the user's application data folder
// (%LOCALAPPDATA%\TirelVaderuviUSB), made when missing. Any other copy (an unpacked zip) works
// in the executable's own folder when files can be made there, and in the application data
// folder otherwise. Empty when the folder chosen cannot be written.
QString chooseWorkDir(const QString &programDir, const QString &appDataDir);

} // namespace tirel

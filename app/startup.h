#pragma once

#include <QString>
#include <QStringList>

namespace tirel {

// What the command line of tirel-gui asks for beyond the window itself.
struct GuiStartup {
    QString archive;      // a stored archive to open at once, absolute
    QString workDir;      // a work directory to change to first; empty: stay where started
    QString trace;        // --trace FILE: record the session's serial exchanges into FILE, absolute
    QString error;        // a usage error, for standard error
    bool help = false;    // --help or -h: the help on standard output, no window
    bool version = false; // --version: the version on standard output, no window
};

// `tirel-gui [--user-work-dir] [--trace FILE] [FILE.vlx]`. --user-work-dir works in the user's own
// work directory (TIREL_WORK_DIR, else $XDG_DATA_HOME/tirel, else ~/.local/share/tirel), as the
// desktop entry starts the program: a program started from a menu would otherwise keep its
// work files in the home folder. Qt's own options (-platform NAME, -style NAME, ...) are
// skipped with their values; any other option is a usage error.
GuiStartup ParseGuiArguments(const QStringList &arguments, const QString &currentDir);

// The text of `tirel-gui --help`, and the usage lines that a usage error prints.
const char *GuiHelpText();
const char *GuiUsageText();

// The user's own work directory as above.
QString UserWorkDir();

} // namespace tirel

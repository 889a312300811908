/*
 * Turns the command line into a GuiStartup and supplies the usage and help texts. Parsing only
 * records what was asked: it changes no directory, opens no file and prints nothing, so the caller
 * must act on the result. File names are made absolute against the directory passed in, while the
 * work directory comes from UserWorkDir, which looks at environment variables. Qt's own options
 * are recognised just far enough to step over them and their values.
 */
#include "app/startup.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tirel {

namespace {

// Printed alone after a usage error and also placed at the head of the help text, so a new option
// has to be added here as well as in Help.
const char *const Usage = "usage: tirel-gui [--user-work-dir] [--trace FILE] [FILE.vlx]\n"
                          "       tirel-gui --help|-h|--version\n";

#ifdef Q_OS_WIN
// Starts with an empty line because it is appended directly to Usage. The version for other
// systems below describes the same options and must be kept in step; they differ in the work
// directory, the serial ports and where the text is shown.
const char *const Help =
    "\n"
    "The desktop program of the ТИРЕЛ-01 flow meter and the ЛОРТ measuring unit: downloads\n"
    "the archive memory over a serial port, lists the archives, shows each as a text report\n"
    "and a chart, saves and opens .vlx archive files. Its work files (port, bigtmp.dat, ...)\n"
    "are kept in %LOCALAPPDATA%\\TirelVaderuviUSB by an installed copy, always; an unpacked\n"
    "zip keeps them beside tirel-gui.exe when it can write there, else in that same folder.\n"
    "\n"
    "  FILE.vlx          open this stored archive at once\n"
    "  --user-work-dir   work in the user's own work directory (TIREL_WORK_DIR, else\n"
    "                    %LOCALAPPDATA%\\TirelVaderuviUSB), even beside a writable zip's\n"
    "  --trace FILE      record every byte of the session's serial exchanges into FILE\n"
    "  -h, --help        this help\n"
    "  --version         the program's version\n"
    "\n"
    "Qt's own options (-platform NAME, -style NAME, ...) are passed to Qt. Serial ports: COM1\n"
    "to COM16. Started from a console these texts go to it (a batch file and start /wait wait\n"
    "for the exit status), from Explorer to a message box. Exit status: 0 when the window was\n"
    "closed, 1 when the work directory cannot be used, 2 on wrong arguments.\n";
#else
const char *const Help =
    "\n"
    "The desktop program of the ТИРЕЛ-01 flow meter and the ЛОРТ measuring unit: downloads\n"
    "the archive memory over a serial port, lists the archives, shows each as a text report\n"
    "and a chart, saves and opens .vlx archive files. Its work files (port, bigtmp.dat, ...)\n"
    "are those of the current directory.\n"
    "\n"
    "  FILE.vlx          open this stored archive at once\n"
    "  --user-work-dir   work in the user's own work directory (TIREL_WORK_DIR, else\n"
    "                    $XDG_DATA_HOME/tirel, else ~/.local/share/tirel), as the menu does\n"
    "  --trace FILE      record every byte of the session's serial exchanges into FILE\n"
    "  -h, --help        this help\n"
    "  --version         the program's version\n"
    "\n"
    "Qt's own options (-platform NAME, -style NAME, ...) are passed to Qt. Serial ports as for\n"
    "tirel: TIREL_PORT_DIR names a folder of COMn links. Exit status: 0 when the window was\n"
    "closed, 1 when the work directory cannot be used, 2 on wrong arguments.\n";
#endif

// Qt's own options (QGuiApplication, QApplication and the xcb platform), with one or two
// leading dashes. Those that take a value take the next argument, or a value after "=".
bool isQtOption(const QString &arg, bool *takesValue)
{
    // Names stand without dashes, as they are compared after stripping. The list an option is in
    // matters: with "style" among the flags, "-style fusion" would leave "fusion" to be taken for
    // the archive file.
    static const char *const withValue[] = {
        "platform",    "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
        "qwindowicon", "qwindowtitle",       "session",       "style",  "stylesheet",
        "display",     "geometry",           "name",          "title",  "visual"};
    static const char *const flags[] = {"reverse", "widgetcount", "nograb",
                                        "dograb",  "sync",        "qmljsdebugger"};
    // "--platform=xcb" loses two dashes and is cut at "=", giving "platform" with its value
    // inline, so the caller skips nothing more. "-platform xcb" gives the same name with
    // takesValue true, and the caller skips "xcb".
    QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
    const int equals = name.indexOf(QLatin1Char('='));
    const bool inlineValue = equals >= 0;
    if (inlineValue)
        name.truncate(equals);
    for (const char *option : withValue) {
        if (name == QLatin1String(option)) {
            *takesValue = !inlineValue;
            return true;
        }
    }
    for (const char *option : flags) {
        if (name == QLatin1String(option)) {
            *takesValue = false;
            return true;
        }
    }
    // takesValue is left untouched here; the caller has set it to false beforehand.
    return false;
}

} // namespace

const char *GuiUsageText()
{
    return Usage;
}

const char *GuiHelpText()
{
    // Static, so the pointer returned stays valid for the rest of the run; the text is joined
    // once, on the first call.
    static const QByteArray text = QByteArray(Usage) + Help;
    return text.constData();
}

// The first variable that is set and not empty wins. TIREL_WORK_DIR is returned exactly as given,
// not made absolute, and the directory is not created here.
QString UserWorkDir()
{
    QString own = qEnvironmentVariable("TIREL_WORK_DIR");
    if (!own.isEmpty())
        return own;
#ifdef Q_OS_WIN
    // Where an installed copy works (QStandardPaths' AppLocalDataLocation for this program).
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    if (!local.isEmpty())
        return QDir::fromNativeSeparators(local) + QStringLiteral("/TirelVaderuviUSB");
#endif
    // Reached on Windows too, when LOCALAPPDATA is empty. With XDG_DATA_HOME=/data the result is
    // /data/tirel.
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    return (data.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : data) +
           QStringLiteral("/tirel");
}

GuiStartup ParseGuiArguments(const QStringList &arguments, const QString &currentDir)
{
    GuiStartup startup;
    // Argument 0 is the program's own name.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        bool takesValue = false;
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            // Returns at once, so nothing after --help is examined. An error found earlier stays
            // in the result beside the flag.
            startup.help = true;
            return startup;
        } else if (arg == QLatin1String("--version")) {
            startup.version = true;
            return startup;
        } else if (arg == QLatin1String("--user-work-dir")) {
            startup.workDir = UserWorkDir();
        } else if (arg == QLatin1String("--")) {
            // Everything after "--" is a file name, even one that starts with a dash.
            for (++i; i < arguments.size() && startup.error.isEmpty(); ++i) {
                // The same limit as for plain names: one archive in all, counting a name given
                // before "--".
                if (startup.archive.isEmpty())
                    startup.archive =
                        QDir::cleanPath(QDir(currentDir).absoluteFilePath(arguments[i]));
                else
                    startup.error = QStringLiteral("tirel-gui: one archive file at a time (%1)")
                                        .arg(arguments[i]);
            }
            // The inner loop has used up the remaining arguments or stopped at an error, so there
            // is nothing left to parse.
            break;
        } else if (arg == QLatin1String("--trace")) {
            // The next argument is taken as the file name whatever it looks like, even with a
            // leading dash.
            if (i + 1 >= arguments.size())
                startup.error = QStringLiteral("tirel-gui: --trace needs a file");
            else // resolved now, as the archive is
                startup.trace = QDir::cleanPath(QDir(currentDir).absoluteFilePath(arguments[++i]));
        } else if (arg.size() > 1 && arg.startsWith(QLatin1Char('-'))) {
            // A lone "-" does not come here; it is treated as a file name.
            if (!isQtOption(arg, &takesValue)) {
                startup.error = QStringLiteral("tirel-gui: unknown option '%1'").arg(arg);
                return startup;
            }
            // If the value is missing, the index just runs past the end and the loop stops, with
            // no error recorded here.
            if (takesValue)
                ++i;
        } else if (startup.archive.isEmpty()) {
            // Resolved now: the work directory may be changed before the file is opened.
            startup.archive = QDir::cleanPath(QDir(currentDir).absoluteFilePath(arg));
        } else if (startup.error.isEmpty()) {
            // Parsing goes on after this error, so a later --help or --version is still noticed;
            // of several surplus names the first is reported.
            startup.error = QStringLiteral("tirel-gui: one archive file at a time (%1)").arg(arg);
        }
    }
    return startup;
}

} // namespace tirel

#include "app/startup.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tirel {

QString UserWorkDir()
{
    const QString own = qEnvironmentVariable("TIREL_WORK_DIR");
    if (!own.isEmpty())
        return own;
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    return (data.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : data) +
           QStringLiteral("/tirel");
}

GuiStartup ParseGuiArguments(const QStringList &arguments, const QString &currentDir)
{
    GuiStartup startup;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (arg == QLatin1String("--user-work-dir")) {
            startup.workDir = UserWorkDir();
        } else if (arg == QLatin1String("--trace")) {
            if (i + 1 >= arguments.size())
                startup.error = QStringLiteral("tirel-gui: --trace needs a file");
            else // resolved now, as the archive is
                startup.trace = QDir::cleanPath(QDir(currentDir).absoluteFilePath(arguments[++i]));
        } else if (arg.startsWith(QLatin1Char('-'))) {
            continue; // Qt's own options (-platform, -style) and the like
        } else if (startup.archive.isEmpty()) {
            // Resolved now: the work directory may be changed before the file is opened.
            startup.archive = QDir::cleanPath(QDir(currentDir).absoluteFilePath(arg));
        } else {
            startup.error = QStringLiteral("tirel-gui: one archive file at a time (%1)").arg(arg);
        }
    }
    return startup;
}

} // namespace tirel

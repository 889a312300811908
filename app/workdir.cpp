#include "app/workdir.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace tirel {

namespace {

// Asked of the folder itself: on Windows the file attributes say nothing of the access rights.
bool canMakeFilesIn(const QString &dir)
{
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return false;
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral("tirel-probe-XXXXXX")));
    return probe.open();
}

} // namespace

QString chooseWorkDir(const QString &programDir, const QString &appDataDir)
{
    const bool installed =
        !programDir.isEmpty() &&
        QFileInfo(QDir(programDir).filePath(QLatin1String(InstalledMarkerName))).isFile();
    if (!installed && canMakeFilesIn(programDir))
        return programDir;
    if (canMakeFilesIn(appDataDir))
        return appDataDir;
    return QString();
}

} // namespace tirel

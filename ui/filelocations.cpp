/*
 * Picks the folder a file dialog opens in and keeps one folder per kind of file in QSettings.
 * FileKind() turns a dialog filter into the key, startFolder() reads the folder under that key,
 * and remember() writes it back after a choice. Both use isInWorkDir(), so a folder of the work
 * directory is neither stored nor taken from the settings.
 */
#include "ui/filelocations.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace tirel {

namespace {

const QString FolderKey = QStringLiteral("folders/");

QString documentsFolder()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    // Never the dialog's own fallback, the current directory: that is the work directory.
    return QFileInfo(QDir::homePath()).isDir() ? QDir::homePath() : QDir::rootPath();
}

} // namespace

// A relative workDir is resolved once, here, so a later change of the current directory does not
// move it.
FileFolders::FileFolders(const QString &workDir, std::shared_ptr<QSettings> settings)
    : m_workDir(QDir::cleanPath(QFileInfo(workDir).absoluteFilePath())),
      m_settings(std::move(settings))
{
    if (!m_settings)
        m_settings = std::make_shared<QSettings>(QSettings::UserScope, QStringLiteral("tirel"),
                                                 QStringLiteral("tirel-gui"));
}

bool FileFolders::isInWorkDir(const QString &folder) const
{
    const QString clean = QDir::cleanPath(folder);
    // The slash keeps siblings apart: for /a/work, /a/work/x matches and /a/work2 does not.
    return clean == m_workDir || clean.startsWith(m_workDir + QLatin1Char('/'));
}

QString FileFolders::startFolder(const QString &kind) const
{
    QString kept = m_settings->value(FolderKey + kind).toString();
    // Checked again on reading: the folder may be gone, or was stored under another work
    // directory.
    if (!kept.isEmpty() && QFileInfo(kept).isDir() && !isInWorkDir(kept))
        return kept;
    return documentsFolder();
}

void FileFolders::remember(const QString &kind, const QString &chosen)
{
    if (chosen.isEmpty())
        return;
    const QFileInfo info(chosen);
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    // A file taken from the work directory says nothing about where the operator keeps files.
    if (isInWorkDir(folder))
        return;
    m_settings->setValue(FolderKey + kind, QDir::cleanPath(folder));
    m_settings->sync();
}

QString FileKind(const QString &filter)
{
    // "Text|*.VLX;*.vl2" gives "*.VLX", then "vlx"; a pattern without a dot gives "other".
    const QString pattern = filter.section(QLatin1Char('|'), 1, 1).section(QLatin1Char(';'), 0, 0);
    const int dot = pattern.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QStringLiteral("other") : pattern.mid(dot + 1).toLower();
}

} // namespace tirel

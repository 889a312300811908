#pragma once

#include <QString>

#include <memory>

class QSettings;

namespace tirel {

// The folder each kind of file was last saved to or opened from, kept across runs. The
// first time, and whenever the kept folder is gone, dialogs start in the user's documents
// folder; never in the work directory, where the program keeps its own files.
class FileFolders {
public:
    // `settings` may be null: the program's own settings file is used.
    explicit FileFolders(const QString &workDir, std::shared_ptr<QSettings> settings = nullptr);

    QString startFolder(const QString &kind) const;
    // Keeps the folder of `chosen` (a file, or a folder itself) for `kind`.
    void remember(const QString &kind, const QString &chosen);

private:
    bool isInWorkDir(const QString &folder) const;

    QString m_workDir;
    std::shared_ptr<QSettings> m_settings;
};

// The kind of file a dialog filter is for: the extension of its first entry ("vlx").
QString FileKind(const QString &filter);

} // namespace tirel

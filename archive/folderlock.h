#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tirel {

// One run at a time in a folder: the work folder for the whole exchange with a device, an
// output folder while a set of archives is written into it. The window and the command-line
// tool take the same lock, and the system drops it when the process ends, however it ends.
// Taking it creates no file: on Linux it is a lock on the folder itself, on Windows a named
// object of the session. Taking a folder this process already holds succeeds at once.
class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock() { release(); }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // False when another process holds the folder, or the folder cannot be opened; `reason`
    // then says so, naming the other process where the system tells it.
    bool acquire(const QString &dir, QString *reason);
    bool isHeld() const { return m_held; }
    void release();

private:
    bool m_held = false;
    bool m_nested = false; // the folder was already held in this process
    QString m_key;
    QStringList m_forms; // the names of the folder this take made known (HeldFolderDescriptor)
#ifdef Q_OS_WIN
    void *m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

#ifndef Q_OS_WIN
// A duplicate of the descriptor of a folder this process holds, for the caller to close, when
// `dir` is the name the folder was taken by (as given, or made absolute at the take; cleaned);
// -1 for any other name. The held folder is the one the run took even after it was renamed or
// moved, and a new folder made at its old name is not it.
int HeldFolderDescriptor(const QString &dir);

// Where a path of this process lands: a file in a folder the process holds is reached through
// the folder's descriptor and its own name, so that every file of a run is made, renamed and
// removed in the folder the run took, wherever that folder has moved meanwhile; any other path
// as it stands (AT_FDCWD). The messages go on naming the path as it was given.
class PathAt {
public:
    explicit PathAt(const QString &path);
    ~PathAt();
    PathAt(const PathAt &) = delete;
    PathAt &operator=(const PathAt &) = delete;

    int dir() const { return m_dir; }
    const char *name() const { return m_name.constData(); }
    bool held() const { return m_owned; }

private:
    int m_dir;
    bool m_owned = false;
    QByteArray m_name;
};

// The folder itself, opened for listing and syncing: the held one by its descriptor, any other
// by its path. -1 with errno when it cannot be opened.
int OpenFolder(const QString &dir);
#endif

// "<folder>: папка занята другим запуском программы (tirel, процесс 1234)"; without a known
// process the parenthesis is left out.
QString folderBusyText(const QString &dir, const QString &program, qint64 pid);

} // namespace tirel

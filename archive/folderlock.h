#pragma once

#include <QString>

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
#ifdef Q_OS_WIN
    void *m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

// "<folder>: папка занята другим запуском программы (tirel, процесс 1234)"; without a known
// process the parenthesis is left out.
QString folderBusyText(const QString &dir, const QString &program, qint64 pid);

} // namespace tirel

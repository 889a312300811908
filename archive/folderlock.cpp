#include "archive/folderlock.h"

#include "archive/workfiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <system_error>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace tirel {

namespace {

// The folders this process holds, by identity, so that a nested take does not meet itself;
// on Linux with their descriptors and the names they were taken by, so that the files of a run
// are reached through the folder it took (PathAt). The exchanges write from worker threads.
struct HeldFolders {
    QMutex mutex;
    QHash<QString, int> descriptors; // identity -> descriptor (-1 on Windows)
    QHash<QString, QString> forms;   // a name the folder was taken by -> identity
};

HeldFolders &heldFolders()
{
    static HeldFolders held;
    return held;
}

#ifndef Q_OS_WIN
// The names by which a take reaches its folder: as given, and absolute as it was then.
QStringList namesOf(const QString &dir)
{
    QStringList names{QDir::cleanPath(dir)};
    const QString absolute = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    if (!names.contains(absolute))
        names << absolute;
    return names;
}
#endif

#ifndef Q_OS_WIN
// The process that holds a lock on the file (device, inode), from the system's lock table.
qint64 lockHolder(dev_t device, ino_t inode)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return 0;
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"
    const QByteArray wanted = QByteArray::number(major(device), 16).rightJustified(2, '0') + ':' +
                              QByteArray::number(minor(device), 16).rightJustified(2, '0') + ':' +
                              QByteArray::number(quint64(inode));
    const QList<QByteArray> lines = locks.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[5] == wanted) {
            bool ok = false;
            const qint64 pid = fields[4].toLongLong(&ok);
            if (ok && pid > 0)
                return pid;
        }
    }
    return 0;
}

QString programOf(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(comm.readAll().trimmed());
}
#endif

} // namespace

QString folderBusyText(const QString &dir, const QString &program, qint64 pid)
{
    QString text =
        QDir::toNativeSeparators(dir) + QStringLiteral(": папка занята другим запуском программы");
    if (pid > 0) {
        text += program.isEmpty() ? QStringLiteral(" (процесс %1)").arg(pid)
                                  : QStringLiteral(" (%1, процесс %2)").arg(program).arg(pid);
    }
    return text;
}

// Long as written, but each build compiles one platform's half: 50 lines on Windows, 65 else.
bool FolderLock::acquire(const QString &dir, QString *reason)
{
    release();
    const auto failed = [&](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
#ifdef Q_OS_WIN
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    if (canonical.isEmpty())
        return failed(QDir::toNativeSeparators(dir) + QLatin1String(": ") +
                      systemErrorText(ENOENT));
    m_key = canonical.toLower();
    {
        const QMutexLocker locker(&heldFolders().mutex);
        if (heldFolders().descriptors.contains(m_key)) {
            m_held = m_nested = true;
            return true;
        }
    }
    const QByteArray hash =
        QCryptographicHash::hash(m_key.toUtf8(), QCryptographicHash::Sha1).toHex();
    // In the global namespace, so that a run of another user on the same folder meets it too;
    // that user's object refuses us access, which also says that it is there.
    const QString name = QStringLiteral("Global\\tirel-folder-") + QString::fromLatin1(hash);
    HANDLE handle = ::CreateMutexW(nullptr, FALSE, reinterpret_cast<const wchar_t *>(name.utf16()));
    if (!handle) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_ACCESS_DENIED)
            return failed(folderBusyText(dir, QString(), 0));
        return failed(QDir::toNativeSeparators(dir) + QLatin1String(": ") +
                      QString::fromStdString(std::system_category().message(int(error))));
    }
    // The object lives while a holder has it open: that it was there already is the lock.
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(handle);
        return failed(folderBusyText(dir, QString(), 0));
    }
    m_handle = handle;
#else
    // A name the process already holds its folder by is that folder, wherever it has moved
    // since (and not a new one made at the name).
    {
        const int held = HeldFolderDescriptor(dir);
        if (held >= 0) {
            ::close(held);
            m_held = m_nested = true;
            return true;
        }
    }
    const int fd =
        ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return failed(dir + QLatin1String(": ") + systemErrorText(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return failed(dir + QLatin1String(": ") + systemErrorText(error));
    }
    m_key = QStringLiteral("%1:%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
    {
        const QMutexLocker locker(&heldFolders().mutex);
        if (heldFolders().descriptors.contains(m_key)) {
            ::close(fd);
            // A second name of a folder already held reaches it as the first does.
            for (const QString &name : namesOf(dir)) {
                if (!heldFolders().forms.contains(name)) {
                    heldFolders().forms.insert(name, m_key);
                    m_forms << name;
                }
            }
            m_held = m_nested = true;
            return true;
        }
    }
    int locked = -1;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK)
            return failed(dir + QLatin1String(": ") + systemErrorText(error));
        const qint64 pid = lockHolder(st.st_dev, st.st_ino);
        return failed(folderBusyText(dir, pid > 0 ? programOf(pid) : QString(), pid));
    }
    m_fd = fd;
#endif
    const QMutexLocker locker(&heldFolders().mutex);
#ifdef Q_OS_WIN
    heldFolders().descriptors.insert(m_key, -1);
#else
    heldFolders().descriptors.insert(m_key, m_fd);
    for (const QString &name : namesOf(dir)) {
        heldFolders().forms.insert(name, m_key);
        m_forms << name;
    }
#endif
    m_held = true;
    return true;
}

void FolderLock::release()
{
    if (!m_held)
        return;
    const QMutexLocker locker(&heldFolders().mutex);
    for (const QString &name : std::as_const(m_forms))
        heldFolders().forms.remove(name);
    m_forms.clear();
    if (!m_nested) {
        heldFolders().descriptors.remove(m_key);
#ifdef Q_OS_WIN
        ::CloseHandle(m_handle);
        m_handle = nullptr;
#else
        ::close(m_fd); // the lock goes with the last descriptor of the open folder
        m_fd = -1;
#endif
    }
    m_held = m_nested = false;
    m_key.clear();
}

#ifndef Q_OS_WIN
int HeldFolderDescriptor(const QString &dir)
{
    const QMutexLocker locker(&heldFolders().mutex);
    const auto form = heldFolders().forms.constFind(QDir::cleanPath(dir));
    if (form == heldFolders().forms.constEnd())
        return -1;
    const int fd = heldFolders().descriptors.value(*form, -1);
    // A duplicate: the caller's calls stay good while another thread lets the folder go.
    return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

PathAt::PathAt(const QString &path) : m_dir(AT_FDCWD), m_name(QFile::encodeName(path))
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return;
    const int fd = HeldFolderDescriptor(info.path());
    if (fd < 0)
        return;
    m_dir = fd;
    m_owned = true;
    m_name = QFile::encodeName(name);
}

PathAt::~PathAt()
{
    // The caller reads the errno of its own call after this one's end.
    const int error = errno;
    if (m_owned)
        ::close(m_dir);
    errno = error;
}

int OpenFolder(const QString &dir)
{
    const int held = HeldFolderDescriptor(dir);
    if (held >= 0) {
        // Its own open file, so that a listing's position is not shared with the lock's.
        const int fd = ::openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int error = errno;
        ::close(held);
        errno = error;
        return fd;
    }
    int fd = -1;
    do {
        fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}
#endif

} // namespace tirel

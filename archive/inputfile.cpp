/*
 * Reads a whole input file under a size limit and answers questions about paths before something
 * is written to them. Reading refuses anything but a regular file and reports failures as text.
 * The path helpers tell whether two names lead to one file, even one not yet created, and whether
 * a path merely names a descriptor of this process.
 */
#include "archive/inputfile.h"

#include "archive/folderlock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tirel {

QString notRegularFileText()
{
    return QStringLiteral("это не обычный файл (папка, канал или устройство)");
}

namespace {

QString tooLargeText(qint64 size, qint64 maxSize)
{
    return QStringLiteral("файл слишком велик: %1 байт, больше %2 байт").arg(size).arg(maxSize);
}

} // namespace

// Either pointer may be null. `bytes` is assigned on success alone, so a failed read leaves the
// caller's data as it was.
bool ReadInputFile(const QString &path, qint64 maxSize, QByteArray *bytes, QString *reason)
{
    const auto failed = [&](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
#ifndef Q_OS_WIN
    // Opened without blocking, so that a FIFO with no writer is refused at once instead of
    // hanging the command; the kind of file is then taken from the open descriptor itself. A
    // file of a folder the run holds is read there, wherever the folder is now.
    const PathAt at(path);
    const int fd = ::openat(at.dir(), at.name(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return failed(notRegularFileText());
    }
    if (st.st_size > maxSize) {
        ::close(fd);
        return failed(tooLargeText(st.st_size, maxSize));
    }
    QFile file;
    // Once this succeeds the QFile owns the descriptor and closes it on the later returns; until
    // then each failure path must close it itself.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failed(file.errorString());
    }
#else
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return failed(notRegularFileText());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(file.errorString());
    if (file.size() > maxSize)
        return failed(tooLargeText(file.size(), maxSize));
#endif
    // One byte more than allowed shows a file that grew after its size was taken.
    QByteArray content = file.read(maxSize + 1);
    // A failed read can also return no bytes, so the error state is what tells it from an empty
    // file.
    if (file.error() != QFileDevice::NoError)
        return failed(file.errorString());
    if (content.size() > maxSize)
        return failed(tooLargeText(content.size(), maxSize));
    if (bytes)
        *bytes = std::move(content);
    return true;
}

// Compares what the names lead to, links followed, so both must exist: a missing file gives false
// even when the two names are equal.
bool IsSameFile(const QString &a, const QString &b)
{
#ifndef Q_OS_WIN
    struct stat sa {
    }, sb{};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#else
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca.compare(QFileInfo(b).canonicalFilePath(), Qt::CaseInsensitive) == 0;
#endif
}

// Resolves the part of the path that exists and appends the rest. If /out is a link to /data and
// /out/new does not exist, /out/new/x.csv climbs to /out and comes back as /data/new/x.csv.
QString WrittenPath(const QString &path)
{
    const QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    QString real = info.canonicalFilePath();
    if (!real.isEmpty())
        return real;
    // A link that leads nowhere yet: the save goes where it points.
    if (info.isSymLink()) {
        const QString target = info.symLinkTarget();
        if (!target.isEmpty() && target != info.absoluteFilePath())
            return WrittenPath(target);
    }
    QString parent = info.absolutePath();
    if (parent == info.absoluteFilePath())
        return parent;
    return QDir(WrittenPath(parent)).filePath(info.fileName());
}

// Identity comes first because two hard links are one file under different paths; comparing paths
// then covers files that do not exist yet.
bool WritesSameFile(const QString &a, const QString &b)
{
    if (IsSameFile(a, b))
        return true;
#ifdef Q_OS_WIN
    return WrittenPath(a).compare(WrittenPath(b), Qt::CaseInsensitive) == 0;
#else
    return WrittenPath(a) == WrittenPath(b);
#endif
}

int DescriptorOfPath(const QString &path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return -1;
#else
    if (path == QLatin1String("/dev/stdout"))
        return 1;
    if (path == QLatin1String("/dev/stderr"))
        return 2;
    if (path == QLatin1String("/dev/stdin"))
        return 0;
    // The first group is filled just for a numeric process id, the second is the descriptor:
    // /proc/self/fd/3 gives 3.
    static const QRegularExpression byNumber(
        QStringLiteral("^/(?:dev/fd|proc/(?:self|thread-self|(\\d+))/fd)/(\\d+)$"));
    const QRegularExpressionMatch m = byNumber.match(path);
    if (!m.hasMatch())
        return -1;
    // Under another process's id the number refers to that process's descriptors, not ours.
    if (!m.captured(1).isEmpty() && m.captured(1).toLongLong() != qint64(::getpid()))
        return -1;
    bool ok = false;
    const int fd = m.captured(2).toInt(&ok);
    // A number too large for an int fails to convert and counts as no descriptor. Whether the
    // descriptor is open is not checked.
    return ok ? fd : -1;
#endif
}

} // namespace tirel

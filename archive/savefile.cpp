#include "archive/savefile.h"

#include "archive/folderlock.h"
#include "archive/inputfile.h"
#include "archive/workfiles.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tirel {

namespace {

#ifndef Q_OS_WIN
// The descriptor an output goes into where it stands, or -1 with `reason` set; -2 when the
// path names a regular file that is saved the usual way. A descriptor of this process
// ("/dev/stderr", "/dev/fd/5") is the one the shell opened, with its own offset and its
// O_APPEND; a pipe, a FIFO or a terminal is opened without emptying anything. A folder or a
// disk device never receives a file's bytes.
int inPlaceDescriptor(const QString &path, QString *reason)
{
    const int named = DescriptorOfPath(path);
    if (named >= 0) {
        const int flags = ::fcntl(named, F_GETFL);
        if (flags < 0) {
            *reason = systemErrorText(EBADF);
            return -1;
        }
        if ((flags & O_ACCMODE) == O_RDONLY) {
            *reason = QStringLiteral("дескриптор %1 не открыт для записи").arg(named);
            return -1;
        }
        const int fd = ::fcntl(named, F_DUPFD_CLOEXEC, 3);
        if (fd < 0)
            *reason = systemErrorText(errno);
        return fd;
    }
    const PathAt at(path);
    struct stat st {};
    if (::fstatat(at.dir(), at.name(), &st, 0) != 0 || S_ISREG(st.st_mode))
        return -2;
    if (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode) && !S_ISSOCK(st.st_mode)) {
        *reason = notRegularFileText();
        return -1;
    }
    int fd = -1;
    do {
        fd = ::openat(at.dir(), at.name(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A FIFO that nobody reads would take the bytes nowhere.
        *reason =
            errno == ENXIO ? QStringLiteral("канал не открыт для чтения") : systemErrorText(errno);
        return -1;
    }
    // Writes wait for the reader as a shell's redirection would; only the open must not.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
#endif

} // namespace

bool SaveFileWith(const QString &path, const SaveWriter &write, QString *reason)
{
    const auto failed = [&](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
#ifndef Q_OS_WIN
    // A pipe, a terminal or a descriptor is written where it stands: a staged file renamed
    // over it would replace it with a plain file and lose what it held.
    QString inPlaceReason;
    const int fd = inPlaceDescriptor(path, &inPlaceReason);
    if (fd == -1)
        return failed(inPlaceReason);
    if (fd >= 0) {
        OutputFile out;
        out.adopt(fd, path);
        QString writerReason;
        const bool written = write(out, &writerReason);
        const bool finished = out.finish();
        if (!written || !finished)
            return failed(out.reason().isEmpty() ? writerReason : out.reason());
        return true;
    }
#else
    // A save onto a device node or a folder would replace it with a plain file.
    const QFileInfo target(path);
    if (target.exists() && !target.isFile())
        return failed(notRegularFileText());
#endif
    // The bytes go to a temporary beside the file and replace it only once all of them are
    // on the disk: every write, the sync and the rename keep the system's own reason. Those
    // a killed save left there go first.
    StagedFile staged(path);
#ifndef Q_OS_WIN
    // (There a temporary is not held between its writing and its renaming: only a run that
    // holds the folder removes any.)
    // The folder by the name the path gives it: a held one is found by that name (PathAt).
    RemoveUnheldTemporaries(QFileInfo(staged.finalPath()).path());
#endif
    if (!staged.open())
        return failed(staged.reason());
    QString writerReason;
    if (!write(staged.file(), &writerReason)) {
        const QString why =
            staged.file().reason().isEmpty() ? writerReason : staged.file().reason();
        staged.discard();
        return failed(why);
    }
    if (!staged.commit())
        return failed(staged.reason());
    return true;
}

bool SaveFileBytes(const QString &path, const QByteArray &bytes, QString *reason)
{
    return SaveFileWith(
        path, [&](QIODevice &out, QString *) { return out.write(bytes) == bytes.size(); }, reason);
}

} // namespace tirel

#include "archive/workfiles.h"

#include "archive/folderlock.h"
#include "archive/inputfile.h"
#include "archive/savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <dirent.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace tirel {

namespace {

constexpr qsizetype BlockSize = 64 * 1024;

#ifdef Q_OS_WIN
int openFile(const QString &path, int flags)
{
    return ::_wopen(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                    flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
#else
int openFile(const QString &path, int flags)
{
    const PathAt at(path);
    int fd = -1;
    do {
        fd = ::openat(at.dir(), at.name(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}
#endif

// Whether the name is there (through a link to what it names when `follow`), and its removal:
// in the folder the run holds, as every other step on a file of the run.
bool existsAt(const QString &path, bool follow)
{
#ifdef Q_OS_WIN
    return follow ? QFileInfo::exists(path)
                  : (QFileInfo::exists(path) || QFileInfo(path).isSymLink());
#else
    const PathAt at(path);
    struct stat st {};
    return ::fstatat(at.dir(), at.name(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
#endif
}

bool removeAt(const QString &path)
{
#ifdef Q_OS_WIN
    return QFile::remove(path);
#else
    const PathAt at(path);
    return ::unlinkat(at.dir(), at.name(), 0) == 0;
#endif
}

// Asks the open descriptor rather than the name, so a rename in between cannot change the answer.
// A failed fstat() counts as not regular.
bool isRegular(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && (st.st_mode & S_IFMT) == S_IFREG;
}

// Shared by randomSuffix() and the pattern in IsStagedName(). After a change, temporaries left
// with the old length are no longer recognised and stay in the folder.
constexpr int SuffixLength = 12;

QString randomSuffix()
{
    // 26 + 26 + 10 letters make 62, so bounded(62) picks an index from 0 to 61 and does not reach
    // the terminating zero.
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString suffix;
    for (int i = 0; i < SuffixLength; ++i)
        suffix += QLatin1Char(letters[QRandomGenerator::global()->bounded(62)]);
    return suffix;
}

} // namespace

QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool CheckWorkFile(const QString &path, QString *reason)
{
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    if (!info.exists() || info.isFile())
        return true;
#else
    const PathAt at(path);
    struct stat st {};
    if (::fstatat(at.dir(), at.name(), &st, 0) != 0 || S_ISREG(st.st_mode))
        return true;
#endif
    if (reason)
        *reason = QDir::toNativeSeparators(path) + QLatin1String(": ") + notRegularFileText();
    return false;
}

bool WorkFileExists(const QString &path)
{
    return existsAt(path, false);
}

bool RemoveWorkFile(const QString &path)
{
    return removeAt(path);
}

// Bytes still gathered are dropped here; a caller that wants them in the file calls finish()
// first.
OutputFile::~OutputFile()
{
    close();
}

bool OutputFile::create(const QString &path, Open how)
{
    // The object can be used again: close() leaves the path and reason of the last file readable,
    // and they are reset here.
    close();
    m_path = path;
    m_reason.clear();
    m_errno = 0;
    m_written = 0;
#ifdef Q_OS_WIN
    // Checked by name beforehand because _O_TRUNC empties the file during the open itself.
    if (how == Open::Replace && !CheckWorkFile(path, &m_reason))
        return false;
    m_fd = openFile(path, _O_WRONLY | _O_CREAT | (how == Open::New ? _O_EXCL : _O_TRUNC));
#else
    // Without blocking, so that a FIFO with no reader cannot hold the command in open(); the
    // kind of file is then taken from the open descriptor and only a regular file is emptied.
    m_fd = openFile(path, O_WRONLY | O_CREAT | (how == Open::New ? O_EXCL : 0));
#endif
    if (m_fd < 0) {
        // A FIFO with no reader refuses a non-blocking open for writing with ENXIO. The
        // reason is said without the path, as every other reason of this file is.
        if (how == Open::Replace && !CheckWorkFile(path, nullptr)) {
            m_reason = notRegularFileText();
            return false;
        }
        return fail(errno);
    }
    // The error number stays 0 on this path, so StagedFile::open() does not take it for a name
    // collision and try again.
    if (!isRegular(m_fd)) {
        ::close(m_fd);
        m_fd = -1;
        m_reason = notRegularFileText();
        return false;
    }
#ifndef Q_OS_WIN
    if (how == Open::Replace && ::ftruncate(m_fd, 0) != 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(m_fd);
        m_fd = -1;
        return fail(error);
    }
    // Writes block as a file's always do: the flag only kept open() from waiting.
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
#endif
    // Unbuffered leaves m_buffer as the one place where bytes wait, so flushData() has the whole
    // of what is pending.
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

// Unlike create(), this does not check the kind of file or change the descriptor's flags.
// written() counts from the adoption, not from the start of the file.
bool OutputFile::adopt(int fd, const QString &name)
{
    close();
    m_path = name;
    m_reason.clear();
    m_errno = 0;
    m_written = 0;
    m_fd = fd;
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

// Success means gathered, not written: of 65536 one-byte writes the last one triggers the flush,
// and a full disk shows there or in a later flushData(), sync() or finish(). After the first
// recorded failure further writes are refused.
qint64 OutputFile::writeData(const char *data, qint64 size)
{
    if (m_fd < 0 || !m_reason.isEmpty())
        return -1;
    m_buffer.append(data, qsizetype(size));
    if (m_buffer.size() >= BlockSize && !flushData())
        return -1;
    return size;
}

bool OutputFile::flushData()
{
    if (m_fd < 0)
        return false;
    if (!m_reason.isEmpty())
        return false;
    // The system may take less than it was offered: if it takes 4096 of 65536 bytes, the next turn
    // offers the remaining 61440 from offset 4096.
    qsizetype done = 0;
    while (done < m_buffer.size()) {
#ifdef Q_OS_WIN
        const int n = ::_write(m_fd, m_buffer.constData() + done, unsigned(m_buffer.size() - done));
#else
        const ssize_t n =
            ::write(m_fd, m_buffer.constData() + done, size_t(m_buffer.size() - done));
#endif
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A short write of zero bytes is a full disk that gave no errno.
            const int error = n < 0 ? errno : ENOSPC;
            // Drops the part already taken, so that m_buffer holds just the bytes that m_written
            // does not count.
            m_buffer.remove(0, done);
            return fail(error);
        }
        done += n;
        m_written += n;
    }
    m_buffer.clear();
    return true;
}

// Flushes first, since the system can sync only bytes it has been given. A failed sync is recorded
// like a failed write, so finish() then returns false too.
bool OutputFile::sync()
{
    if (!flushData())
        return false;
#ifdef Q_OS_WIN
    if (::_commit(m_fd) != 0)
        return fail(errno);
#else
    if (::fsync(m_fd) != 0)
        return fail(errno);
#endif
    return true;
}

// A second call repeats the first one's answer: with the descriptor gone, the result depends on
// whether a reason was recorded.
bool OutputFile::finish()
{
    if (m_fd < 0)
        return m_reason.isEmpty();
    const bool flushed = flushData();
    const int fd = m_fd;
    // Cleared before closing, so that neither close() nor the destructor closes the same number
    // again when it may belong to another file.
    m_fd = -1;
    QIODevice::close();
    // A close error is reported only after a good flush; otherwise the flush's reason is the one
    // that matters.
    if (::close(fd) != 0 && flushed)
        return fail(errno);
    return flushed;
}

// Abandons the file: gathered bytes are discarded, not flushed.
void OutputFile::close()
{
    if (m_fd >= 0) {
        m_buffer.clear();
        ::close(m_fd);
        m_fd = -1;
    }
    if (isOpen())
        QIODevice::close();
}

// The descriptor leaves open and unowned, so the destructor will not close it.
int OutputFile::takeDescriptor()
{
    const int fd = m_fd;
    m_fd = -1;
    m_buffer.clear();
    if (isOpen())
        QIODevice::close();
    return fd;
}

// The first failure wins, since later ones usually follow from it. The result is false in every
// case, so callers can return it directly.
bool OutputFile::fail(int error)
{
    if (m_reason.isEmpty()) {
        m_errno = error;
        m_reason = systemErrorText(error);
    }
    setErrorString(m_reason);
    return false;
}

bool OpenWorkFileForWriting(QFile &file, const QString &path, QString *reason)
{
    OutputFile out;
    if (!out.create(path, OutputFile::Open::Replace)) {
        if (reason)
            *reason = out.reason();
        return false;
    }
    // The checked descriptor is handed over as it stands: a second open by name could meet
    // another file by then.
    const int fd = out.takeDescriptor();
    // With AutoCloseHandle the QFile closes the descriptor once this open succeeds; on failure it
    // is closed here.
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                   QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (reason)
            *reason = file.errorString();
        return false;
    }
    return true;
}

// Bypasses the QFile's own buffer, so the file should be open unbuffered, as
// OpenWorkFileForWriting() leaves it. `error` must not be null and is set only on failure.
bool AppendWhole(QFile &file, const QByteArray &bytes, int *error, qint64 *kept)
{
    if (kept)
        *kept = 0;
    const int fd = file.handle();
    if (fd < 0) {
        *error = EBADF;
        return false;
    }
#ifdef Q_OS_WIN
    const qint64 before = ::_lseeki64(fd, 0, SEEK_CUR);
#else
    // Where this append begins. It is negative for a pipe or terminal, which cannot be cut back;
    // `kept` then stays 0 on failure.
    const qint64 before = ::lseek(fd, 0, SEEK_CUR);
#endif
    qsizetype done = 0;
    while (done < bytes.size()) {
#ifdef Q_OS_WIN
        const int n = ::_write(fd, bytes.constData() + done, unsigned(bytes.size() - done));
#else
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
#endif
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *error = n < 0 ? errno : ENOSPC;
            // For "12\n34\n" with 4 bytes taken, the last newline is at index 2, so 3 bytes are
            // kept and the stray "3" is cut. With no newline among the bytes taken, the whole
            // append is undone.
            if (before >= 0) {
                // The lines written whole stay; the piece of the next one goes.
                const qint64 whole = done > 0 ? bytes.lastIndexOf('\n', done - 1) + 1 : 0;
                const qint64 keep = before + whole;
#ifdef Q_OS_WIN
                ::_chsize_s(fd, keep);
                ::_lseeki64(fd, keep, SEEK_SET);
#else
                if (::ftruncate(fd, off_t(keep)) == 0)
                    ::lseek(fd, off_t(keep), SEEK_SET);
#endif
                if (kept)
                    *kept = whole;
            }
            return false;
        }
        done += n;
    }
    if (kept)
        *kept = done;
    return true;
}

StagedFile::StagedFile(const QString &finalPath) : m_final(finalPath)
{
    // A save through a link goes to the file it names; the link stays.
    const QFileInfo info(finalPath);
    // Renaming over the link would replace the link itself. That does happen to a link that leads
    // nowhere, as it is not resolved here.
    if (info.isSymLink() && info.exists())
        m_final = info.canonicalFilePath();
}

StagedFile::~StagedFile()
{
    discard();
}

// The temporary goes into the final file's own folder because rename() and link() work only within
// one file system. For "a.dat" the name is ".tirel-part-a.dat-" and twelve random characters.
bool StagedFile::open()
{
    const QFileInfo info(m_final);
    const QString dir = info.absolutePath();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString temp = QDir(dir).filePath(QLatin1String(StagedPrefix) + info.fileName() +
                                                QLatin1Char('-') + randomSuffix());
        if (m_file.create(temp, OutputFile::Open::New)) {
#ifndef Q_OS_WIN
            // Held until the file is placed or discarded, so that another run cleaning the
            // folder takes only what nobody holds. One that took this name between the create
            // and the lock has unlinked it: another name is taken then.
            m_holdFd = openFile(temp, O_RDONLY);
            struct stat st {};
            // The lock is waited for and the link count read after it: read earlier, the count
            // could still drop to zero. The second descriptor keeps the lock after finish() closes
            // the first.
            if (m_holdFd >= 0 && ::flock(m_holdFd, LOCK_EX) == 0 && ::fstat(m_holdFd, &st) == 0 &&
                st.st_nlink > 0)
                return true;
            if (m_holdFd >= 0)
                ::close(m_holdFd);
            m_holdFd = -1;
            m_file.close();
            continue;
#else
            return true;
#endif
        }
        // Another random name helps only against a collision; any other error would come back on
        // each attempt.
        if (m_file.systemError() != EEXIST)
            break;
    }
    m_reason = m_file.reason();
    return false;
}

bool StagedFile::ready()
{
    m_temp = m_file.path();
    if (!m_file.sync() || !m_file.finish()) {
        m_reason = m_file.reason();
        discard();
        return false;
    }
#ifndef Q_OS_WIN
    // The new file takes the earlier one's access rights, as an edit in place would.
    const PathAt final(m_final);
    struct stat st {};
    if (::fstatat(final.dir(), final.name(), &st, 0) == 0 && m_holdFd >= 0)
        ::fchmod(m_holdFd, st.st_mode & 07777);
#endif
    return true;
}

bool StagedFile::place(bool replace)
{
    if (m_temp.isEmpty())
        return false;
    bool placed = false;
#ifndef Q_OS_WIN
    if (!replace) {
        // A second name that cannot exist twice: the file already there is never replaced.
        int error = 0;
        {
            const PathAt temp(m_temp);
            const PathAt final(m_final);
            placed = ::linkat(temp.dir(), temp.name(), final.dir(), final.name(), 0) == 0;
            error = placed ? 0 : errno;
        }
        if (placed || error == EEXIST) {
            if (!placed)
                m_reason = systemErrorText(EEXIST);
            removeAt(m_temp);
            m_temp.clear();
            unhold();
            return placed;
        }
        // A file system without links: the folder's lock keeps other runs away meanwhile.
    }
#endif
    if (!replace && existsAt(m_final, true)) {
        m_reason = systemErrorText(EEXIST);
    } else {
        placed = MoveOverFile(m_temp, m_final, &m_reason);
    }
    if (!placed)
        removeAt(m_temp);
    m_temp.clear();
    unhold();
    return placed;
}

void StagedFile::discard()
{
    const QString temp = m_file.isOpen() ? m_file.path() : m_temp;
    m_file.close();
    if (!temp.isEmpty())
        removeAt(temp);
    m_temp.clear();
    unhold();
}

// Closing the descriptor is what drops the flock.
void StagedFile::unhold()
{
    if (m_holdFd >= 0)
        ::close(m_holdFd);
    m_holdFd = -1;
}

QString StagedFile::reason() const
{
    return m_reason.isEmpty() ? m_file.reason() : m_reason;
}

bool MoveOverFile(const QString &from, const QString &to, QString *reason)
{
#ifdef Q_OS_WIN
    if (::MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                      reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    if (reason)
        *reason = QString::fromStdString(std::system_category().message(int(::GetLastError())));
    return false;
#else
    const PathAt source(from);
    const PathAt target(to);
    if (::renameat(source.dir(), source.name(), target.dir(), target.name()) == 0)
        return true;
    if (reason)
        *reason = systemErrorText(errno);
    return false;
#endif
}

bool IsStagedName(const QString &name)
{
    // The prefix is spelled again here with its dot escaped, so it must change together with
    // StagedPrefix. The final name may hold dashes itself; the twelve characters after the last
    // one decide.
    static const QRegularExpression pattern(
        QStringLiteral("^\\.tirel-part-.+-[A-Za-z0-9]{%1}$").arg(SuffixLength));
    return pattern.match(name).hasMatch();
}

namespace {

#ifndef Q_OS_WIN
void syncFolder(const QString &dir)
{
    const int fd = OpenFolder(dir);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
#else
void syncFolder(const QString &) {}
#endif

// Names in the manifest go as the bytes of the system, in hex: a newline or any other byte
// of a file name survives.
QByteArray encodedName(const QString &path)
{
    // Hex holds no space or newline, so both can separate fields: "a b" becomes 612062.
    return QFile::encodeName(path).toHex();
}
QString decodedName(const QByteArray &hex)
{
    return QFile::decodeName(QByteArray::fromHex(hex));
}

struct Manifest {
    QList<QPair<QString, QString>> moves; // temporary, final
    QStringList remove;
};

constexpr char ManifestHeader[] = "tirel placement 1";

// Moving "a" to "b" and removing "c" gives the lines "move 61 62" and "remove 63" between the
// header and "end", which shows that the text is complete.
QByteArray manifestText(const Manifest &m)
{
    QByteArray text = QByteArray(ManifestHeader) + '\n';
    for (const auto &move : m.moves)
        text += "move " + encodedName(move.first) + ' ' + encodedName(move.second) + '\n';
    for (const QString &path : m.remove)
        text += "remove " + encodedName(path) + '\n';
    return text + "end\n";
}

// On false, `m` may already hold some entries and must not be used.
bool parseManifest(const QByteArray &text, Manifest *m)
{
    const QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 3 || lines.first() != ManifestHeader || !text.endsWith("\nend\n"))
        return false;
    // The final newline makes split() yield an empty last element, so "end" and that element are
    // left out. A header, one move and "end" give 4 elements, and the loop visits index 1 alone.
    for (int i = 1; i < lines.size() - 2; ++i) {
        const QList<QByteArray> words = lines[i].split(' ');
        if (words.size() == 3 && words[0] == "move")
            m->moves.append({decodedName(words[1]), decodedName(words[2])});
        else if (words.size() == 2 && words[0] == "remove")
            m->remove << decodedName(words[1]);
        else
            return false;
    }
    return true;
}

// A test stops the process here to see what the next run makes of it.
void placementStep(int step)
{
    // Read once per process; -1 matches no step, as they count from 0. For two files and one
    // removal, steps 0 and 1 surround the manifest's saving, 2 and 3 follow the moves and 4 the
    // removal.
    static const int stopAt =
        qEnvironmentVariableIsSet("TIREL_TEST_KILL_AT_PLACEMENT_STEP")
            ? qEnvironmentVariableIntValue("TIREL_TEST_KILL_AT_PLACEMENT_STEP")
            : -1;
#ifndef Q_OS_WIN
    if (step == stopAt)
        ::kill(::getpid(), SIGKILL);
#else
    if (step == stopAt)
        ::TerminateProcess(::GetCurrentProcess(), 9);
#endif
}

} // namespace

bool PlaceSet(const SetPlacement &set, QStringList *placed, QString *reason)
{
    Manifest m;
    for (StagedFile *file : set.files)
        m.moves.append({file->readyPath(), file->finalPath()});
    m.remove = set.remove;
    const QString manifest = QDir(set.dir).filePath(QLatin1String(PlacementManifest));
    int step = 0;
    placementStep(step++);
    QString why;
    if (!SaveFileBytes(manifest, manifestText(m), &why)) {
        if (reason)
            *reason = manifest + QLatin1String(": ") + why;
        return false;
    }
    syncFolder(set.dir);
    placementStep(step++);
    for (StagedFile *file : set.files) {
        if (!MoveOverFile(file->readyPath(), file->finalPath(), &why)) {
            // The manifest stays: the next run in the folder finishes the set.
            if (reason)
                *reason = QDir::toNativeSeparators(file->finalPath()) + QLatin1String(": ") + why;
            return false;
        }
        file->released();
        if (placed)
            *placed << file->finalPath();
        placementStep(step++);
    }
    for (const QString &path : set.remove) {
        if (existsAt(path, true) && !removeAt(path)) {
            if (reason)
                *reason = QDir::toNativeSeparators(path) + QStringLiteral(": не удалось удалить");
            return false;
        }
        placementStep(step++);
    }
    syncFolder(set.dir);
    removeAt(manifest);
    syncFolder(set.dir);
    return true;
}

QString FinishInterruptedPlacement(const QString &dir)
{
    const QString manifest = QDir(dir).filePath(QLatin1String(PlacementManifest));
    if (!existsAt(manifest, false))
        return QString();
    QByteArray text;
    QString why;
    Manifest m;
    if (!ReadInputFile(manifest, 1 << 20, &text, &why) || !parseManifest(text, &m))
        return QDir::toNativeSeparators(manifest) +
               QStringLiteral(": прерванная запись набора не понята (%1); файлы "
                              "оставлены как есть")
                   .arg(why.isEmpty() ? QStringLiteral("неверный формат") : why);
    int moved = 0;
    int removed = 0;
    for (const auto &move : m.moves) {
        // Only a temporary of the program, never some other file a manifest could name.
        if (!IsStagedName(QFileInfo(move.first).fileName()) || !existsAt(move.first, true))
            continue;
        if (!MoveOverFile(move.first, move.second, &why))
            return QDir::toNativeSeparators(move.second) +
                   QStringLiteral(": прерванная запись набора не завершена: ") + why;
        ++moved;
    }
    for (const QString &path : m.remove) {
        if (existsAt(path, true)) {
            if (!removeAt(path))
                return QDir::toNativeSeparators(path) +
                       QStringLiteral(": прерванная запись набора не завершена: не "
                                      "удалось удалить");
            ++removed;
        }
    }
    syncFolder(dir);
    removeAt(manifest);
    syncFolder(dir);
    return QDir::toNativeSeparators(dir) +
           QStringLiteral(": запись набора архивов, прерванная в прошлый раз, завершена "
                          "(поставлено на место файлов: %1, удалено прежних: %2)")
               .arg(moved)
               .arg(removed);
}

QString RemoveStaleTemporaries(const QString &dir)
{
    // Must come before the cleaning, which would otherwise take the staged files the manifest
    // still needs.
    QString finished = FinishInterruptedPlacement(dir);
    RemoveUnheldTemporaries(dir);
    return finished;
}

QStringList WorkFolderNames(const QString &dir)
{
    QStringList names;
#ifndef Q_OS_WIN
    const int folder = OpenFolder(dir);
    if (folder < 0)
        return names;
    DIR *listing = ::fdopendir(folder);
    if (!listing) {
        ::close(folder);
        return names;
    }
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << QFile::decodeName(name);
    }
    ::closedir(listing); // and the folder's descriptor with it
#else
    names =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
#endif
    return names;
}

void RemoveUnheldTemporaries(const QString &dir)
{
    // A placement that could not be finished keeps its temporaries for the operator.
    if (existsAt(QDir(dir).filePath(QLatin1String(PlacementManifest)), true))
        return;
#ifndef Q_OS_WIN
    // Listed and removed through the folder itself: the held one wherever it is now.
    const int folder = OpenFolder(dir);
    if (folder < 0)
        return;
    DIR *listing = ::fdopendir(folder);
    if (!listing) {
        ::close(folder);
        return;
    }
    QList<QByteArray> stale;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        // Not a user's own ".tirel-part-notes.txt".
        if (name.startsWith(StagedPrefix) && IsStagedName(QFile::decodeName(name)))
            stale << name;
    }
    for (const QByteArray &name : std::as_const(stale)) {
        // Only this user's, and only one that no live run holds.
        int fd = -1;
        do {
            fd = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0)
            continue;
        struct stat st {};
        const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
        if (ours && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(folder, name.constData(), 0);
        ::close(fd);
    }
    ::closedir(listing); // and the folder's descriptor with it
#else
    const QDir folder(dir);
    const QStringList stale = folder.entryList({QLatin1String(StagedPrefix) + QLatin1Char('*')},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : stale) {
        if (!IsStagedName(name))
            continue; // a user's own ".tirel-part-notes.txt"
        // An open file cannot be removed there: one a live run writes stays.
        QFile::remove(folder.filePath(name));
    }
#endif
}

} // namespace tirel

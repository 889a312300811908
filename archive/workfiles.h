#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

namespace tirel {

// The files of the work folder, by name. Every path is the work folder + "/" + name.
namespace WorkFiles {
constexpr char Download[] = "bigtmp.dat";       // the flow meter's archive set
constexpr char Archive[] = "smalltmp.dat";      // the archive the viewers show
constexpr char UnitFirst[] = "os_tmp.lort";     // the measuring unit's first archive block
constexpr char UnitSecond[] = "s_tmp.lort";     // and its second
constexpr char ResultLog[] = "lort_log.txt";    // live results and the result array
constexpr char TableBlack[] = "black_vint.txt"; // the table of the propeller Ч read back
constexpr char TableRed[] = "red_vint.txt";     // the table of the propeller К read back
constexpr char Port[] = "port";                 // the last good port and speed
} // namespace WorkFiles

// The system's text for an error number ("No space left on device", in its own language).
QString systemErrorText(int error);

// True when `path` is missing or a regular file (a link to one counts as one). Otherwise
// `reason` says, with the path, that it is not a file the program writes over: a FIFO would
// hang the command, a device or a folder would never hold the data. Asked before any device
// is, so that nothing is started that could not end well.
bool CheckWorkFile(const QString &path, QString *reason);

// Whether a file of a run's folder is there (a link counts, wherever it leads), and its
// removal. Like every other file of a run, each is reached in the folder the run holds
// (PathAt), even after that folder was renamed.
bool WorkFileExists(const QString &path);
bool RemoveWorkFile(const QString &path);
// The names in a run's folder (the held one wherever it is now), in no particular order.
QStringList WorkFolderNames(const QString &dir);

// A file written straight to the system, never blocking and never behind the caller's back:
// every failed write, sync, truncation or close keeps the system's own reason (errno), which
// QFile loses for a full disk. Written bytes are gathered into blocks of 64 KiB, so a caller
// may hand them over one at a time.
class OutputFile : public QIODevice {
public:
    enum class Open {
        New,     // a new file; fails when the name exists
        Replace, // an existing regular file is emptied; anything else at the name is refused
    };

    OutputFile() = default;
    ~OutputFile() override;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    bool create(const QString &path, Open how);
    // Writes into a descriptor that is already open (a pipe, a terminal, a file the shell
    // opened), where it stands: nothing is emptied, and a file opened for appending is
    // appended to. The descriptor becomes this file's; finish() closes it.
    bool adopt(int fd, const QString &name);
    QString path() const { return m_path; }

    // Hands the gathered bytes to the system; then sync() asks it to put them on the disk.
    bool flushData();
    bool sync();
    // Bytes the system has taken so far.
    qint64 written() const { return m_written; }
    // Flushes and closes; false with the reason kept when either failed.
    bool finish();
    // Gives the open descriptor (nothing written yet is kept) to a caller that closes it.
    int takeDescriptor();
    // The system's reason of the first failure; empty while none came.
    QString reason() const { return m_reason; }
    // Its error number (0 while none came).
    int systemError() const { return m_errno; }

    bool isSequential() const override { return true; }
    void close() override;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    bool fail(int error);

    QString m_path;
    int m_fd = -1;
    QByteArray m_buffer;
    qint64 m_written = 0;
    QString m_reason;
    int m_errno = 0;
};

// The same open for a QFile that a caller keeps (the live log): without blocking, a regular
// file only, emptied. `reason` gets the system's reason or says that it is no regular file.
bool OpenWorkFileForWriting(QFile &file, const QString &path, QString *reason);
// Appends lines (each ending in '\n') to the open file behind `file` straight through the
// system, so that a failure keeps its errno in `error`. After a failure the file is cut back
// to the end of its last whole line: a piece of a number would read as a result of its own.
// `kept` (when given) receives how many bytes of `bytes` are in the file.
bool AppendWhole(QFile &file, const QByteArray &bytes, int *error, qint64 *kept = nullptr);

// A file received or saved whole or not at all: the bytes go to a temporary beside the
// final name, and only commit() puts them there (flushed, synced, renamed over the earlier
// file). Until then, and after discard() or any failure, the earlier file stays as it was.
// The temporary's name starts with StagedPrefix, so that one left by a killed run is known
// and removed by the next run in that folder (RemoveStaleTemporaries).
class StagedFile {
public:
    explicit StagedFile(const QString &finalPath);
    ~StagedFile(); // discards what was not committed
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;

    // Creates the temporary; false with the reason when it cannot be made.
    bool open();
    OutputFile &file() { return m_file; }
    // ready() puts every byte on the disk and closes the temporary; place() then moves it to
    // the final name (`replace` false: only when no file has that name by then). commit() is
    // both. A set of files is made ready one by one and placed only when all of them are.
    bool ready();
    bool place(bool replace = true);
    bool commit() { return ready() && place(); }
    void discard();
    QString finalPath() const { return m_final; }
    // The temporary that ready() left for place(); released() tells the file that another
    // step (PlaceSet) moved it.
    QString readyPath() const { return m_temp; }
    void released() { m_temp.clear(); }
    // The system's reason of the failure.
    QString reason() const;

private:
    void unhold();

    QString m_final;
    QString m_temp;
    OutputFile m_file;
    int m_holdFd = -1; // a lock on the temporary while it lives: a cleaner leaves it alone
    QString m_reason;
};

// Moves `from` over `to`, replacing it as one step. `reason` gets the system's reason.
bool MoveOverFile(const QString &from, const QString &to, QString *reason);

inline constexpr char StagedPrefix[] = ".tirel-part-";

// Whether a name in a folder is one of this program's temporaries: the prefix, the final
// name, '-' and six letters or digits of chance. A user's ".tirel-part-notes.txt" is not.
bool IsStagedName(const QString &name);

// Puts a set of files in place as one: every StagedFile made ready, `remove` the files of an
// earlier set that the new one does not replace. A small manifest in `dir` lists both before
// the first rename, so that a run killed in the middle is finished by the next run that
// takes the folder (FinishInterruptedPlacement); it goes once everything is in place.
// `placed` receives the final paths. False with the reason (nothing may have moved yet, or
// the next run finishes what was started).
struct SetPlacement {
    QString dir;
    QList<StagedFile *> files;
    QStringList remove;
};
bool PlaceSet(const SetPlacement &set, QStringList *placed, QString *reason);

inline constexpr char PlacementManifest[] = ".tirel-placement";

// Finishes a set placement that a killed run left in `dir` (its manifest there): the files
// it had staged are moved into place and the earlier ones it meant to remove are removed.
// Returns what was done, for the operator ("" when there was nothing to finish). Only a run
// that holds the folder's lock may call it.
QString FinishInterruptedPlacement(const QString &dir);

// Removes the temporaries that runs ended by force left in `dir`, after finishing a placement
// one of them left (the return value says so, as FinishInterruptedPlacement). Only a run that
// holds the folder's lock may call it: the temporaries of a running one would go too.
QString RemoveStaleTemporaries(const QString &dir);

// Removes only the temporaries in `dir` that no live run holds (each is held locked while it
// lives), and only this user's; any run writing into the folder may call it. Nothing goes
// while an interrupted placement's manifest is there: its temporaries are the set.
void RemoveUnheldTemporaries(const QString &dir);

} // namespace tirel

// The folder lock and the files written whole or not at all, on their own: another process
// that holds a folder, a killed holder, a temporary a killed run left behind, a full disk.
#include "archive/folderlock.h"
#include "archive/inputfile.h"
#include "archive/workfiles.h"

#include "fulldisk.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tirel;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                               QDir::NoDotAndDotDot);
}

// Another process that holds the folder's lock until it is killed. It takes the lock the
// program takes (flock on the folder), so it stands for a second run of it.
class OtherHolder {
public:
    bool start(const QString &dir)
    {
        m_process.start(QStringLiteral("python3"),
                        {QStringLiteral("-c"),
                         QStringLiteral("import fcntl, os, sys, time\n"
                                        "fd = os.open(sys.argv[1], os.O_RDONLY)\n"
                                        "fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
                                        "print('held', flush=True)\n"
                                        "time.sleep(60)\n"),
                         dir});
        return m_process.waitForReadyRead(10000) && m_process.readAll().startsWith("held");
    }
    qint64 pid() const { return m_process.processId(); }
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    ~OtherHolder() { kill(); }

private:
    QProcess m_process;
};

} // namespace

class TestWorkFiles : public QObject {
    Q_OBJECT

private slots:
    void lockRefusesWhileAnotherProcessHoldsTheFolder();
    void lockIsTakenOncePerProcess();
    void stagedFileReplacesOnlyWhenCommitted_data();
    void stagedFileReplacesOnlyWhenCommitted();
    void placingWithoutReplaceKeepsAFileThatAppeared();
    void staleTemporariesAreRecognised();
    void nonRegularFilesRefusedWithoutBlocking_data();
    void nonRegularFilesRefusedWithoutBlocking();
    void fullDiskKeepsWholeLines_data();
    void fullDiskKeepsWholeLines();
};

// The second run is told at once who holds the folder, touches nothing, and gets the folder
// as soon as the holder is gone, however it ended.
void TestWorkFiles::lockRefusesWhileAnotherProcessHoldsTheFolder()
{
    QTemporaryDir dir;
    QVERIFY(writeAll(dir.filePath(QStringLiteral("bigtmp.dat")), "earlier"));
    const QStringList before = entries(dir.path());
    OtherHolder other;
    QVERIFY(other.start(dir.path()));

    FolderLock lock;
    QString reason;
    QVERIFY(!lock.acquire(dir.path(), &reason));
    QVERIFY(!lock.isHeld());
    QCOMPARE(reason, folderBusyText(dir.path(), QStringLiteral("python3"), other.pid()));
    QCOMPARE(entries(dir.path()), before);

    other.kill(); // SIGKILL: the system drops the lock with the process
    QVERIFY2(lock.acquire(dir.path(), &reason), qPrintable(reason));
    QCOMPARE(entries(dir.path()), before);
    lock.release();
}

// The window's handlers and the tool's output folder may take a folder the same process holds
// already; its own second take neither blocks nor gives the folder up early.
void TestWorkFiles::lockIsTakenOncePerProcess()
{
    QTemporaryDir dir;
    FolderLock outer;
    QString reason;
    QVERIFY(outer.acquire(dir.path(), &reason));
    {
        FolderLock inner;
        QVERIFY(inner.acquire(dir.path() + QStringLiteral("/."), &reason));
    }
    // Still held after the inner one ended: another process is refused.
    QProcess probe;
    probe.start(QStringLiteral("flock"),
                {QStringLiteral("-n"), dir.path(), QStringLiteral("true")});
    QVERIFY(probe.waitForFinished(10000));
    QVERIFY(probe.exitCode() != 0);
    outer.release();
    probe.start(QStringLiteral("flock"),
                {QStringLiteral("-n"), dir.path(), QStringLiteral("true")});
    QVERIFY(probe.waitForFinished(10000));
    QCOMPARE(probe.exitCode(), 0);
}

void TestWorkFiles::stagedFileReplacesOnlyWhenCommitted_data()
{
    QTest::addColumn<bool>("commit");
    QTest::addColumn<bool>("earlierFile");
    QTest::newRow("committed over an earlier file") << true << true;
    QTest::newRow("committed, new") << true << false;
    QTest::newRow("discarded: the earlier file stays") << false << true;
    QTest::newRow("discarded, nothing before") << false << false;
}

void TestWorkFiles::stagedFileReplacesOnlyWhenCommitted()
{
    QFETCH(bool, commit);
    QFETCH(bool, earlierFile);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bigtmp.dat"));
    if (earlierFile)
        QVERIFY(writeAll(path, "earlier download"));
    {
        StagedFile staged(path);
        QVERIFY2(staged.open(), qPrintable(staged.reason()));
        const QByteArray big(200000, 'n');
        for (int i = 0; i < big.size(); i += 1000)
            QCOMPARE(staged.file().write(big.constData() + i, 1000), 1000);
        // Until the end the final name shows the earlier state only.
        QCOMPARE(QFile::exists(path), earlierFile);
        if (earlierFile)
            QCOMPARE(readAll(path), QByteArray("earlier download"));
        if (commit)
            QVERIFY2(staged.commit(), qPrintable(staged.reason()));
        // Leaving the scope without a commit discards the temporary.
    }
    if (commit)
        QCOMPARE(readAll(path), QByteArray(200000, 'n'));
    else if (earlierFile)
        QCOMPARE(readAll(path), QByteArray("earlier download"));
    else
        QVERIFY(!QFile::exists(path));
    const QStringList expected =
        commit || earlierFile ? QStringList{QStringLiteral("bigtmp.dat")} : QStringList();
    QCOMPARE(entries(dir.path()), expected);
}

void TestWorkFiles::placingWithoutReplaceKeepsAFileThatAppeared()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("01.vlx"));
    StagedFile staged(path);
    QVERIFY(staged.open());
    QCOMPARE(staged.file().write("new set"), qint64(7));
    QVERIFY(staged.ready());
    QVERIFY(writeAll(path, "another set"));
    QVERIFY(!staged.place(false));
    QCOMPARE(staged.reason(), systemErrorText(EEXIST));
    QCOMPARE(readAll(path), QByteArray("another set"));
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("01.vlx")});
}

// A run killed between writing and placing leaves its temporary; its name says whose it is,
// and the next run in the folder removes it and nothing else.
void TestWorkFiles::staleTemporariesAreRecognised()
{
    QTemporaryDir dir;
    QVERIFY(writeAll(dir.filePath(QStringLiteral("01.vlx")), "kept"));
    QVERIFY(writeAll(dir.filePath(QStringLiteral("notes.part")), "kept"));
    // A child stages a file and is killed before it commits.
    const pid_t child = ::fork();
    if (child == 0) {
        StagedFile staged(dir.filePath(QStringLiteral("02.vlx")));
        if (staged.open()) {
            staged.file().write("half");
            staged.file().flushData();
        }
        ::raise(SIGKILL);
        ::_exit(1);
    }
    QVERIFY(child > 0);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    QStringList names = entries(dir.path());
    QCOMPARE(names.size(), 3);
    const QString stale = names.filter(QLatin1String(StagedPrefix)).value(0);
    QVERIFY2(stale.startsWith(QLatin1String(StagedPrefix) + QStringLiteral("02.vlx-")),
             qPrintable(stale));
    RemoveStaleTemporaries(dir.path());
    QCOMPARE(entries(dir.path()),
             (QStringList{QStringLiteral("01.vlx"), QStringLiteral("notes.part")}));
}

void TestWorkFiles::nonRegularFilesRefusedWithoutBlocking_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO with no reader") << "fifo";
    QTest::newRow("folder") << "folder";
    QTest::newRow("device by link") << "device";
}

// A FIFO has no reader here: a blocking open would wait for ever, and the test with it.
void TestWorkFiles::nonRegularFilesRefusedWithoutBlocking()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lort_log.txt"));
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(path));
    else
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));

    QString reason;
    QVERIFY(!CheckWorkFile(path, &reason));
    QCOMPARE(reason, path + QStringLiteral(": ") + notRegularFileText());
    OutputFile out;
    QVERIFY(!out.create(path, OutputFile::Open::Replace));
    QVERIFY(!out.reason().isEmpty());
    QFile log;
    QVERIFY(!OpenWorkFileForWriting(log, path, &reason));
    QVERIFY(!QFileInfo(path).isFile() || QFileInfo(path).isSymLink());
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
    if (kind == QLatin1String("fifo"))
        QVERIFY(S_ISFIFO(st.st_mode));
}

void TestWorkFiles::fullDiskKeepsWholeLines_data()
{
    QTest::addColumn<int>("room"); // bytes left free before the lines are written
    QTest::newRow("no room") << 0;
    QTest::newRow("room for part of a block") << 3000;
    QTest::newRow("room for a few blocks") << 20000;
}

// Lines that meet a full disk: the file ends with the last line that fits whole, and the
// system's own reason is kept.
void TestWorkFiles::fullDiskKeepsWholeLines()
{
    QFETCH(int, room);
    FullDisk disk;
    if (!disk.isMounted())
        QSKIP("a small tmpfs needs root");
    const QString path = disk.filePath(QStringLiteral("lort_log.txt"));
    QFile log;
    QString reason;
    QVERIFY2(OpenWorkFileForWriting(log, path, &reason), qPrintable(reason));
    QVERIFY(disk.fill());
    if (room > 0) {
        // Free some of the filler's blocks again.
        QFile filler(disk.filePath(QStringLiteral(".filler")));
        QVERIFY(filler.resize(qMax<qint64>(0, filler.size() - room)));
    }
    QByteArray lines;
    for (int i = 0; i < 1000; ++i)
        lines += QByteArray::number(2364 + i * 37) + "\r\n";
    int error = 0;
    bool failed = false;
    for (int poll = 0; poll < 100 && !failed; ++poll)
        failed = !AppendWhole(log, lines, &error);
    QVERIFY(failed);
    QCOMPARE(systemErrorText(error), FullDisk::reason());
    log.close();
    const QByteArray written = readAll(path);
    QVERIFY(written.isEmpty() || written.endsWith("\r\n"));
    const QRegularExpression line(QStringLiteral("^\\d+$"));
    for (const QByteArray &l : written.split('\n')) {
        if (!l.isEmpty())
            QVERIFY2(line.match(QString::fromLatin1(l.chopped(1))).hasMatch(), l.constData());
    }
    // What is there is a whole prefix of what was written.
    QVERIFY(lines.repeated(100).startsWith(written));
}

QTEST_MAIN(TestWorkFiles)
#include "tst_workfiles.moc"

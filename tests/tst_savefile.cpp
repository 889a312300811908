// The checked save and the bounded read of operator files: what fails must say so, and
// must leave what was there before.
#include "archive/inputfile.h"
#include "archive/savefile.h"

#include "fulldisk.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace tirel;

namespace {

// A file that cannot be opened gives the same empty array as an empty one, so the comparisons
// below use content that is not empty and thereby also show that the file still exists.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each byte depends on its position, so lost or shifted bytes show up in a comparison. Size 6502
// is 250 × 26 + 2, so that content ends in "ab".
QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

} // namespace

class TestSaveFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fullDiskKeepsTheEarlierFile_data();
    void fullDiskKeepsTheEarlierFile();
    void refusesWhatIsNotARegularFile();
    void abandonedWriteKeepsTheEarlierFile();
    void inputMustBeARegularFileOfBoundedSize();
    void sameFileUnderAnotherName();
};

void TestSaveFile::fullDiskKeepsTheEarlierFile_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("inPieces");
    // Under 16 KiB the bytes wait in the file's buffer until the end: the case that was lost.
    QTest::newRow("small, whole") << 1000 << false;
    // 100000 bytes are more than the buffer holds, so here the disk can refuse bytes while writing
    // is still going on, not just at the end.
    QTest::newRow("large, whole") << 100000 << false;
    QTest::newRow("large, in pieces") << 100000 << true;
}

void TestSaveFile::fullDiskKeepsTheEarlierFile()
{
    QFETCH(int, size);
    QFETCH(bool, inPieces);
    FullDisk disk;
    if (!disk.isMounted())
        QSKIP("a small tmpfs needs root");
    const QString path = disk.filePath(QStringLiteral("r.txt"));
    const QByteArray earlier = pattern(6502);
    QString reason;
    QVERIFY2(SaveFileBytes(path, earlier, &reason), qPrintable(reason));
    // The disk is filled only after the earlier file is saved, because that save needs room too.
    QVERIFY(disk.fill());

    const QByteArray replacement(size, 'R');
    bool saved = false;
    if (inPieces) {
        saved = SaveFileWith(
            path,
            [&](QIODevice &out, QString *) {
                // The replacement goes out in 100 pieces of 1000 bytes. A refused piece ends the
                // callback without setting its reason argument, so the reason compared below has
                // to come from SaveFileWith itself.
                for (int at = 0; at < replacement.size(); at += 1000)
                    if (out.write(replacement.mid(at, 1000)) < 0)
                        return false;
                return true;
            },
            &reason);
    } else {
        saved = SaveFileBytes(path, replacement, &reason);
    }
    QVERIFY(!saved);
    QCOMPARE(reason, FullDisk::reason());
    QCOMPARE(readAll(path), earlier);
    // The listing must hold the target alone: a temporary file left behind would take up room on a
    // disk that is already full.
    QCOMPARE(disk.entries(), QStringList{QStringLiteral("r.txt")});
}

void TestSaveFile::refusesWhatIsNotARegularFile()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // mkfifo takes bytes, hence encodeName. Mode 0600 lets the owner read and write, so a refusal
    // below does not come from missing permissions.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A FIFO is written where it stands (a reader takes the bytes); with none there is
    // nobody to take them. A folder never takes a file's bytes.
    QString reason;
    QVERIFY(!SaveFileBytes(fifo, "x", &reason));
    QCOMPARE(reason, QStringLiteral("канал не открыт для чтения"));
    QVERIFY(!SaveFileBytes(dir.filePath(QStringLiteral(".")), "x", &reason));
    QCOMPARE(reason, notRegularFileText());
    struct stat st {};
    // Saving by renaming a new file over the target would turn the FIFO into a regular file; its
    // type is read again to show that it was left standing.
    QCOMPARE(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
}

void TestSaveFile::abandonedWriteKeepsTheEarlierFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.csv"));
    QVERIFY(SaveFileBytes(path, "earlier", nullptr));
    QString reason;
    QVERIFY(!SaveFileWith(
        path,
        [](QIODevice &out, QString *why) {
            // Some bytes are written before the callback gives up, so the test covers a started
            // write and not just one that never began.
            out.write("half of it");
            *why = QStringLiteral("no valid start");
            return false;
        },
        &reason));
    // The callback's own text must reach the caller unchanged.
    QCOMPARE(reason, QStringLiteral("no valid start"));
    QCOMPARE(readAll(path), QByteArray("earlier"));
    // Hidden entries are listed as well, since a leftover temporary file could have a name that
    // begins with a dot.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.csv"});
}

void TestSaveFile::inputMustBeARegularFileOfBoundedSize()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.vlx"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QString reason;
    // A FIFO with no writer would block a plain open for ever.
    QVERIFY(!ReadInputFile(fifo, MaxArchiveFileSize, nullptr, &reason));
    QCOMPARE(reason, notRegularFileText());
    // /dev/zero never reaches an end, so it has to be refused by its type before anything tries to
    // read it whole.
    QVERIFY(!ReadInputFile(QStringLiteral("/dev/zero"), MaxArchiveFileSize, nullptr, &reason));
    QCOMPARE(reason, notRegularFileText());
    QVERIFY(!ReadInputFile(dir.path(), MaxArchiveFileSize, nullptr, &reason));

    // A sparse file costs no disk but would cost its whole size in memory.
    const QString sparse = dir.filePath(QStringLiteral("sparse.vlx"));
    QFile f(sparse);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.resize(MaxArchiveFileSize + 1));
    f.close();
    QVERIFY(!ReadInputFile(sparse, MaxArchiveFileSize, nullptr, &reason));
    QVERIFY2(reason.contains(QString::number(MaxArchiveFileSize + 1)), qPrintable(reason));
    // The limit is inclusive: one byte more was refused above, and exactly MaxArchiveFileSize is
    // read in full. The file is closed by now, and QFile resizes it by name.
    QVERIFY(f.resize(MaxArchiveFileSize));
    QByteArray bytes;
    QVERIFY2(ReadInputFile(sparse, MaxArchiveFileSize, &bytes, &reason), qPrintable(reason));
    QCOMPARE(bytes.size(), MaxArchiveFileSize);

    QVERIFY(!ReadInputFile(dir.filePath(QStringLiteral("none.vlx")), 100, nullptr, &reason));
    QVERIFY(!reason.isEmpty());
}

void TestSaveFile::sameFileUnderAnotherName()
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.vlx"));
    QVERIFY(SaveFileBytes(a, "archive", nullptr));
    const QString symlinked = dir.filePath(QStringLiteral("b.vlx"));
    QVERIFY(QFile::link(a, symlinked));
    const QString hardLinked = dir.filePath(QStringLiteral("c.vlx"));
    // A hard link has no target to resolve: both paths are already final, so comparing resolved
    // paths would call them different. The files' identity has to decide.
    QCOMPARE(::link(QFile::encodeName(a).constData(), QFile::encodeName(hardLinked).constData()),
             0);
    // The folder must exist, because the system walks through "sub" before it goes back up with
    // "..".
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    for (const QString &other :
         {symlinked, hardLinked, dir.filePath(QStringLiteral("sub/../a.vlx"))})
        QVERIFY2(IsSameFile(a, other), qPrintable(other));

    const QString copy = dir.filePath(QStringLiteral("d.vlx"));
    // The copy does not exist yet, and a missing file is not the same as an existing one. Once
    // written it holds equal bytes, which still does not make it the same file.
    QVERIFY(!IsSameFile(a, copy));
    QVERIFY(SaveFileBytes(copy, "archive", nullptr));
    QVERIFY(!IsSameFile(a, copy));
}

QTEST_GUILESS_MAIN(TestSaveFile)
#include "tst_savefile.moc"

// A downloaded set goes into a folder under the names that tell its archives apart, whole or
// not at all: the tool replaces an earlier set (also one named as sets once were), the
// summary window keeps or replaces what is there as the operator says.

#include "archive/folderlock.h"
#include "archive/setsave.h"
#include "archive/shelf.h"
#include "devices/archivegen.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tirel;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Three kind 2 archives whose starts differ, as the flow meter sends them at 19200 baud.
ArchiveSet threeArchives()
{
    QVector<QByteArray> archives;
    for (quint32 seed = 1; seed <= 3; ++seed)
        archives << sim::generateArchive({2, 20, seed, 0});
    return readArchiveSet(sim::generateDownload(archives, 2, 0xAB), 2, 0xAB);
}

QStringList namesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class TestSetSave : public QObject {
    Q_OBJECT

private slots:
    void archiveNames_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QByteArray>("stamp"); // BCD minute, hour, day, month
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("start");

        QTest::newRow("example") << 1 << QByteArray("\x00\x06\x12\x04", 4) << "01_12.04_06-00"
                                 << "12.04 06:00";
        QTest::newRow("two digits") << 50 << QByteArray("\x59\x23\x31\x12", 4) << "50_31.12_23-59"
                                    << "31.12 23:59";
        QTest::newRow("29 February") << 7 << QByteArray("\x30\x10\x29\x02", 4) << "07_29.02_10-30"
                                     << "29.02 10:30";
        QTest::newRow("month 13") << 3 << QByteArray("\x00\x06\x12\x13", 4) << "03"
                                  << "";
        QTest::newRow("31 April") << 3 << QByteArray("\x00\x06\x31\x04", 4) << "03"
                                  << "";
        QTest::newRow("hour 2A, no time") << 12 << QByteArray("\x00\x2A\x12\x04", 4) << "12"
                                          << "";
        QTest::newRow("erased memory") << 2 << QByteArray("\xFF\xFF\xFF\xFF", 4) << "02"
                                       << "";
    }

    void archiveNames()
    {
        QFETCH(int, number);
        QFETCH(QByteArray, stamp);
        QFETCH(QString, base);
        QFETCH(QString, start);
        const std::array<quint8, 4> s{quint8(stamp[0]), quint8(stamp[1]), quint8(stamp[2]),
                                      quint8(stamp[3])};
        QCOMPARE(ArchiveFileBase(number, s), base);
        QCOMPARE(ArchiveStartText(s), start);
        QVERIFY(IsSavedSetName(base + QStringLiteral(".vlx")));
    }

    // What counts as a file of a saved set: both forms, numbers 01 to 50, nothing else.
    void savedSetNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ofASet");
        QTest::newRow("today's form") << "01_12.04_06-00.vlx" << true;
        QTest::newRow("the earlier form") << "07.vlx" << true;
        QTest::newRow("number 50") << "50.vlx" << true;
        QTest::newRow("number 51") << "51.vlx" << false;
        QTest::newRow("number 00") << "00_12.04_06-00.vlx" << false;
        QTest::newRow("a name of the operator's") << "01_скважина 7.vlx" << false;
        QTest::newRow("another extension") << "01.txt" << false;
        QTest::newRow("a temporary") << ".tirel-part-01.vlx-abcdefghijkl" << false;
    }

    void savedSetNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, ofASet);
        QCOMPARE(IsSavedSetName(name), ofASet);
    }

    // The tool's way: the new set replaces an earlier one whole, in either naming, and the
    // operator's own files stay.
    void replacesAnEarlierSet()
    {
        QTemporaryDir dir;
        const ArchiveSet set = threeArchives();
        for (const char *name : {"01.vlx", "02.vlx", "05.vlx", "09_01.01_00-00.vlx", "notes.vlx"})
            writeFile(dir.filePath(QLatin1String(name)), "earlier");
        SetSaveRequest request;
        request.dir = dir.path();
        request.removeEarlierSet = true;
        const SetSaveResult result = SaveArchiveSet(set, request);
        QVERIFY2(result.saved, qPrintable(result.reason));
        QCOMPARE(result.numbers, QList<int>({1, 2, 3}));
        QStringList expected;
        for (int k = 1; k <= 3; ++k) {
            expected << ArchiveFileName(set, k);
            QCOMPARE(readFile(dir.filePath(ArchiveFileName(set, k))), set.archive(k));
            QVERIFY(ArchiveFileName(set, k).contains(QLatin1Char('_')));
        }
        QCOMPARE(result.written.size(), 3);
        QCOMPARE(result.removed.size(), 4);
        expected << QStringLiteral("notes.vlx");
        expected.sort();
        QCOMPARE(namesIn(dir.path()), expected);
    }

    // The summary window's way: the operator keeps or replaces the files of the set's own
    // names that are there; other files are never touched.
    void keepsOrReplacesWhatIsThere_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("Да: replaced") << true;
        QTest::newRow("Нет: kept, the rest saved") << false;
    }

    void keepsOrReplacesWhatIsThere()
    {
        QFETCH(bool, replace);
        QTemporaryDir dir, data;
        const ArchiveSet set = threeArchives();
        const QString second = dir.filePath(ArchiveFileName(set, 2));
        writeFile(second, "the operator's copy");
        writeFile(dir.filePath(QStringLiteral("01.vlx")), "an earlier set");
        SetSaveRequest request;
        request.dir = dir.path();
        request.replaceExisting = replace;
        request.shelfIndexPath = data.filePath(QStringLiteral("shelf.index"));
        const SetSaveResult result = SaveArchiveSet(set, request);
        // The shelf's index knows where each archive saved is stored now.
        for (int k = 1; k <= 3; ++k)
            QCOMPARE(ShelfCopiesOf(request.shelfIndexPath, set.archive(k)),
                     result.numbers.contains(k) ? QStringList{dir.filePath(ArchiveFileName(set, k))}
                                                : QStringList());
        QVERIFY(result.saved);
        QCOMPARE(result.numbers, replace ? QList<int>({1, 2, 3}) : QList<int>({1, 3}));
        QCOMPARE(result.kept, replace ? QList<int>() : QList<int>({2}));
        QCOMPARE(readFile(second), replace ? set.archive(2) : QByteArray("the operator's copy"));
        QCOMPARE(readFile(dir.filePath(QStringLiteral("01.vlx"))), QByteArray("an earlier set"));
        QVERIFY(result.removed.isEmpty());
        QCOMPARE(namesIn(dir.path()).size(), 4);
    }

    // An archive whose table entry points past the download: left out for the window, and
    // nothing saved for the tool.
    void archiveOutsideTheDownload_data()
    {
        QTest::addColumn<bool>("skip");
        QTest::newRow("left out") << true;
        QTest::newRow("nothing saved") << false;
    }

    void archiveOutsideTheDownload()
    {
        QFETCH(bool, skip);
        QTemporaryDir dir;
        ArchiveSet set = threeArchives();
        set.table.ArchiveStarts[1] = quint32(set.download.size() * 2 + set.table.AddressBase);
        QVERIFY(!set.isInside(2));
        SetSaveRequest request;
        request.dir = dir.path();
        request.skipOutside = skip;
        const SetSaveResult result = SaveArchiveSet(set, request);
        QCOMPARE(result.saved, skip);
        QCOMPARE(result.outside, QList<int>({2}));
        QCOMPARE(result.numbers, skip ? QList<int>({1, 3}) : QList<int>());
        QCOMPARE(namesIn(dir.path()).size(), skip ? 2 : 0);
    }

    // A file that cannot be written leaves the folder as it was: no archive, no temporary.
    void failureLeavesTheFolderAsItWas()
    {
        QTemporaryDir dir;
        const ArchiveSet set = threeArchives();
        // A folder where the second archive's file would go.
        QVERIFY(QDir(dir.path()).mkdir(ArchiveFileName(set, 2)));
        writeFile(dir.filePath(QStringLiteral("04.vlx")), "an earlier set");
        SetSaveRequest request;
        request.dir = dir.path();
        request.removeEarlierSet = true;
        const SetSaveResult result = SaveArchiveSet(set, request);
        QVERIFY(!result.saved);
        QCOMPARE(result.failedNumber, 2);
        QVERIFY(!result.reason.isEmpty());
        QStringList expected{QStringLiteral("04.vlx"), ArchiveFileName(set, 2)};
        expected.sort();
        QCOMPARE(QDir(dir.path())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 expected);
    }
};

QTEST_GUILESS_MAIN(TestSetSave)
#include "tst_setsave.moc"

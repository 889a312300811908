/*
 * Tests the turning of folders of archives into rows: which files are found, what figures and
 * start dates they get, how copies and bad files are marked, and how an index spares repeated
 * reading. Rows come by two routes: tests of the file side fill temporary folders and run
 * ScanShelf, while tests of single values pass bytes from shellfixtures to rowOfBytes(). Both
 * routes use the same fixed Now, so results do not move with the calendar. The index tests run
 * several scans in a set order against one index file and read filesRead to tell what was taken
 * from it.
 */
#include "archive/archivefigures.h"
#include "archive/archivefile.h"
#include "archive/headerdecoder.h"
#include "archive/namebytes.h"
#include "archive/recorddecoder.h"
#include "archive/shelf.h"
#include "archive/shelfindex.h"
#include "shelffixture.h"
#include "shellfixtures.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdio>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace tirel;

namespace {

// Some archive kinds store a start without a year, and the year is then worked out from the file's
// time and this moment. The expected years in startWithTheExportsYear_data() depend on it, so
// moving it means working those rows out again.
const QDateTime Now(QDate(2026, 12, 1), QTime(9, 0));

// Scans with the settings shared by the tests. A test that needs a progress callback fills in
// ShelfScanOptions itself, as unreachableFolderNamed() does.
ShelfScan scan(const QStringList &folders, const QString &index = QString())
{
    ShelfScanOptions options;
    options.indexPath = index;
    options.now = Now;
    // rowsAsTheDecodersGiveThem() decodes headers with a comma too, and its text comparisons hold
    // only while both use the same separator.
    options.decimalSeparator = QLatin1Char(',');
    return ScanShelf(folders, options);
}

// Returns a pointer into the rows of the given scan, so that scan must outlive it, and a temporary
// must not be passed if the result is kept. The result is null when no row has exactly this path.
const ShelfRow *rowOf(const ShelfScan &s, const QString &path)
{
    for (const ShelfRow &row : s.rows)
        if (row.entry.path == path)
            return &row;
    return nullptr;
}

// Keeps the order of the rows, so comparing two of these lists checks the order of a scan as well
// as its contents.
QStringList pathsOf(const ShelfScan &s)
{
    QStringList paths;
    for (const ShelfRow &row : s.rows)
        paths << row.entry.path;
    return paths;
}

// The entry of a file as a scan makes it, without the scan.
ShelfRow rowOfBytes(const QString &name, const QByteArray &bytes, const QDateTime &modified)
{
    // The examination sees bytes alone. Path and time have to be filled in before MakeShelfRow(),
    // because the row's file name and the year of its start come from them.
    ShelfEntry e = ExamineArchiveBytes(bytes);
    e.path = QStringLiteral("/shelf/") + name;
    e.modifiedMs = modified.toMSecsSinceEpoch();
    return MakeShelfRow(e, QLatin1Char(','), Now);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot whose name ends in
// _data fills the table for its namesake first. A test function that is not declared here is not
// run.
class TestShelf : public QObject {
    Q_OBJECT

private slots:
    void everyStoredArchiveOnce();
    void rowsAsTheDecodersGiveThem();
    void figuresOfTheRecords_data();
    void figuresOfTheRecords();
    void badFilesListedWithoutFigures_data();
    void badFilesListedWithoutFigures();
    void startWithTheExportsYear_data();
    void startWithTheExportsYear();
    void duplicatesMarked();
    void filters_data();
    void filters();
    void rescanReadsOnlyChangedFiles();
    void damagedIndexRebuilt_data();
    void damagedIndexRebuilt();
    void indexKeepsOtherFolders();
#ifndef Q_OS_WIN
    void namesInAnotherCodePageListed();
#endif
    void unreachableFolderNamed_data();
    void unreachableFolderNamed();
};

void TestShelf::everyStoredArchiveOnce()
{
    QTemporaryDir dir;
    const shelffixture::Shelf shelf = shelffixture::makeShelf(dir.path());
    // A folder and its own subfolder named both: each file still once.
    const ShelfScan s = scan({dir.path(), dir.path() + QStringLiteral("/2026")});
    QCOMPARE(pathsOf(s), shelf.archives);
    // Counts the reads apart from the rows: overlapping folders must not cause a second read whose
    // result is then dropped.
    QCOMPARE(s.filesRead, int(shelf.archives.size()));
    const ShelfRow *cyrillic = rowOf(s, shelf.cyrillicFolder + QStringLiteral("/ещё копия.vlx"));
    QVERIFY(cyrillic);
    QCOMPARE(cyrillic->file, QStringLiteral("ещё копия.vlx"));
    // The row's folder is text for display, with the platform's separators, while entry.path keeps
    // forward slashes.
    QCOMPARE(cyrillic->folder, QDir::toNativeSeparators(shelf.cyrillicFolder));
    QVERIFY(cyrillic->good());
}

void TestShelf::rowsAsTheDecodersGiveThem()
{
    QTemporaryDir dir;
    const shelffixture::Shelf shelf = shelffixture::makeShelf(dir.path());
    const ShelfScan s = scan({dir.path()});
    for (const QString &path : shelf.good) {
        const ShelfRow *row = rowOf(s, path);
        QVERIFY2(row && row->good(), qPrintable(path));
        // The expected values are decoded here from the file itself, so the scan is checked
        // against the decoders and not against constants.
        const QByteArray bytes = shellfixtures::readFile(path);
        const ArchiveHeader header = headerAt(bytes);
        const quint8 kind = DetectArchiveKind(header);
        HeaderTexts t;
        DecodeArchiveHeader(header, kind, t, QLatin1Char(','));
        QCOMPARE(row->kind, kind);
        QCOMPARE(row->texts.ObjectText, t.ObjectText);
        QCOMPARE(row->texts.StartText, t.StartText);
        QCOMPARE(row->texts.DurationText, t.DurationText);
        QCOMPARE(row->texts.PeriodText, t.PeriodText);
        QCOMPARE(row->texts.MaxFlowText, t.MaxFlowText);
        QCOMPARE(row->texts.LiquidText, t.LiquidText);
        QCOMPARE(row->texts.DiameterText, t.DiameterText);
        QCOMPARE(row->texts.VolumeText, t.VolumeText);
        // The expected count comes from the file's size and kind, independently of the pass over
        // the records that produced the figures.
        QCOMPARE(row->entry.figures.records, recordCount(bytes.size(), kind));
        // Every flow between the smallest and the largest, as the records hold them.
        const RecordParameters p = ReadRecordParameters(header, kind);
        const ArchiveFigures &f = row->entry.figures;
        // Record r begins at HeaderSize + r * RecordWidth, so with a width of 3, record 2 starts 6
        // bytes after the header. An archive without records skips the loop.
        for (qint64 r = 0; r < f.records; ++r) {
            const RecordValue v = DecodeRecordValue(
                bytes.constData() + HeaderSize + r * p.RecordWidth, p.RecordWidth);
            // Records without a flow, such as marks, are left out because min and max do not cover
            // them.
            if (RecordHasFlow(v))
                QVERIFY(double(v.value) >= f.min && double(v.value) <= f.max);
        }
        QCOMPARE(row->flowUnit, p.FlowUnit);
    }
}

// Each row gives an archive and the figures worked out by hand. Columns are fetched by name and
// type, so a changed name or type has to be changed in figuresOfTheRecords() too.
void TestShelf::figuresOfTheRecords_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<qint64>("records");
    QTest::addColumn<qint64>("values");
    QTest::addColumn<qint64>("marks");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("volume");

    // Flows 0, 1.25, 2.5, 3.75, mark, 6.25, 7.5, 8.75, 10, mark: 40 in 8 values, 60 s, м3/ч.
    for (int kind = 1; kind <= 3; ++kind)
        QTest::addRow("kind %d, м3/ч", kind)
            << shellfixtures::archive(kind, 10) << qint64(10) << qint64(8) << qint64(2) << 0.0
            << 10.0 << 5.0 << 40.0 * 60 / 3600;
    // Unit code 3: м3/сут for layout B, л/с for layout A.
    QByteArray perDay = shellfixtures::archive(3, 10);
    // The flows stay as they are and only their unit changes, so min, max and mean repeat the rows
    // above, and the volume drops to 40 * 60 / 86400, about 0.028. The cast is needed because 0xE0
    // does not fit a signed char.
    perDay[12] = char(0xE0);
    QTest::newRow("kind 3, м3/сут") << perDay << qint64(10) << qint64(8) << qint64(2) << 0.0 << 10.0
                                    << 5.0 << 40.0 * 60 / 86400;
    QByteArray litres = shellfixtures::archive(2, 10);
    // In this layout the unit lies in byte 11, not in byte 12 as for kind 3. Litres a second give
    // 40 * 60 / 1000 = 2.4 м3.
    litres[11] = char(0xA0);
    QTest::newRow("kind 2, л/с") << litres << qint64(10) << qint64(8) << qint64(2) << 0.0 << 10.0
                                 << 5.0 << 40.0 * 60 / 1000;
    // Negative flows (a well's); NaN and infinity carry no flow, nor are they marks.
    QByteArray signs = shellfixtures::header(3);
    // Five records, three of them with a flow: -4 - 1 + 2 = -3, so the mean is -1 and the volume
    // -3 * 60 / 3600 = -0.05. The maximum stays 2, since infinity takes no part.
    for (float v : {-4.0f, -1.0f, std::nanf(""), 2.0f, INFINITY})
        signs += shellfixtures::record4(v);
    QTest::newRow("signs, NaN, Inf")
        << signs << qint64(5) << qint64(3) << qint64(0) << -4.0 << 2.0 << -1.0 << -3.0 * 60 / 3600;
    // With no values the mean is expected to be 0, not the NaN that 0 / 0 would give.
    QTest::newRow("no records") << shellfixtures::header(1) << qint64(0) << qint64(0) << qint64(0)
                                << 0.0 << 0.0 << 0.0 << 0.0;
    // One 3-byte record that is a mark: it counts as a record, yet adds no value. The length is
    // passed explicitly so that exactly three bytes are taken.
    QTest::newRow("only marks") << (shellfixtures::header(1) + QByteArray("\xFF\xFF\x7F", 3))
                                << qint64(1) << qint64(0) << qint64(1) << 0.0 << 0.0 << 0.0 << 0.0;
}

void TestShelf::figuresOfTheRecords()
{
    QFETCH(QByteArray, archive);
    QFETCH(qint64, records);
    QFETCH(qint64, values);
    QFETCH(qint64, marks);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, mean);
    QFETCH(double, volume);
    // The time given does not matter to the figures; it only helps to settle the year of the
    // start.
    const ShelfRow row = rowOfBytes(QStringLiteral("a.vlx"), archive, Now);
    QVERIFY2(row.good(), qPrintable(row.entry.reason));
    const ArchiveFigures &f = row.entry.figures;
    QCOMPARE(f.records, records);
    QCOMPARE(f.values, values);
    QCOMPARE(f.marks, marks);
    QCOMPARE(f.min, min);
    QCOMPARE(f.max, max);
    QCOMPARE(f.mean(), mean);
    // QCOMPARE of doubles is relative and next to zero accepts nothing but zero itself. The
    // volume, a rounded sum, is held to an absolute tolerance instead.
    QVERIFY2(std::fabs(f.volume - volume) < 1e-12, qPrintable(QString::number(f.volume)));
}

// Two kinds of problem are told apart. Truncated files have a sound header followed by part of a
// record, and Foreign ones fail on their length or on their start date.
void TestShelf::badFilesListedWithoutFigures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("problem");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("hasStart"); // a copy cut short still has its header

    QTest::newRow("cut in a record")
        << shellfixtures::archive(3, 10).chopped(1) << int(ShelfProblem::Truncated)
        << QStringLiteral("посреди записи") << true;
    // Ten records of 3 bytes make 30, and without the last two 28 remain: nine whole records and 1
    // byte over, the number the reason must give.
    QTest::newRow("cut in a 3-byte record")
        << shellfixtures::archive(1, 10).chopped(2) << int(ShelfProblem::Truncated)
        << QStringLiteral("последние 1 байт") << true;
    QTest::newRow("shorter than a header") << QByteArray(26, '\x11') << int(ShelfProblem::Foreign)
                                           << QStringLiteral("26 байт") << false;
    QTest::newRow("empty") << QByteArray() << int(ShelfProblem::Foreign) << QStringLiteral("0 байт")
                           << false;
    // The day and month bytes hold decimal digits in hexadecimal form, so 0x30, 0x02 in the next
    // row reads as 30.02. Here the day is 00. Neither is a date.
    QTest::newRow("start 00.03") << shellfixtures::archive(2, 10, 0x00)
                                 << int(ShelfProblem::Foreign)
                                 << QStringLiteral("начало регистрации не дата") << false;
    QTest::newRow("start 30.02") << shellfixtures::archive(3, 10, 0x30, 0x02)
                                 << int(ShelfProblem::Foreign)
                                 << QStringLiteral("начало регистрации не дата") << false;
    // Long enough to get past the length check that stops the 26 bytes above, so the start date is
    // what gives it away.
    QTest::newRow("text") << QByteArray("This is a text file, renamed; no archive at all.\r\n")
                          << int(ShelfProblem::Foreign)
                          << QStringLiteral("начало регистрации не дата") << false;
}

void TestShelf::badFilesListedWithoutFigures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, problem);
    QFETCH(QString, reason);
    QFETCH(bool, hasStart);
    const ShelfRow row = rowOfBytes(QStringLiteral("bad.vlx"), bytes, Now);
    QCOMPARE(int(row.entry.problem), problem);
    // Only a part of the reason is compared, so its wording around that part may change freely.
    QVERIFY2(row.entry.reason.contains(reason), qPrintable(row.entry.reason));
    // Whole records may precede the cut, but none of their flows may reach the figures: a
    // truncated file must not show a partial sum.
    QCOMPARE(row.entry.figures.values, qint64(0));
    QCOMPARE(row.entry.figures.sum, 0.0);
    QCOMPARE(row.start.isValid(), hasStart);
    QVERIFY(!row.good());
}

// Kinds 1 and 2 store day and month without a year, and the row must get the latest year that puts
// the start no later than the file's time or Now.
void TestShelf::startWithTheExportsYear_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QDateTime>("modified");
    QTest::addColumn<QDateTime>("start");

    const QTime at(14, 30);
    // The fixture's start is 05.03 14:30. The file was saved on 01.06.2026, so 05.03.2026 already
    // fits.
    QTest::newRow("kind 1, saved after the start")
        << shellfixtures::archive(1, 3) << QDateTime(QDate(2026, 6, 1), QTime(8, 0))
        << QDateTime(QDate(2026, 3, 5), at, Qt::UTC);
    // Saved on 01.02.2026, before 05.03 of that year, so the start goes back to 2025.
    QTest::newRow("kind 2, saved before the start's day of the year")
        << shellfixtures::archive(2, 3) << QDateTime(QDate(2026, 2, 1), QTime(8, 0))
        << QDateTime(QDate(2025, 3, 5), at, Qt::UTC);
    // Neither 2026 nor 2025 has a 29.02, so the search has to go on back to 2024.
    QTest::newRow("kind 1, 29.02 goes to a leap year")
        << shellfixtures::archive(1, 3, 0x29, 0x02) << QDateTime(QDate(2026, 6, 1), QTime(8, 0))
        << QDateTime(QDate(2024, 2, 29), at, Qt::UTC);
    // The file's time alone would allow 2029, but Now limits it. 05.12.2026 is still four days
    // after Now, which leaves 2025.
    QTest::newRow("kind 1, a file dated in the future: never after now")
        << shellfixtures::archive(1, 3, 0x05, 0x12) << QDateTime(QDate(2030, 1, 1), QTime(8, 0))
        << QDateTime(QDate(2025, 12, 5), at, Qt::UTC);
    QTest::newRow("kind 3 keeps its own year")
        << shellfixtures::archive(3, 3) << QDateTime(QDate(2026, 6, 1), QTime(8, 0))
        << QDateTime(QDate(2025, 3, 5), at, Qt::UTC);
}

void TestShelf::startWithTheExportsYear()
{
    QFETCH(QByteArray, archive);
    QFETCH(QDateTime, modified);
    QFETCH(QDateTime, start);
    const ShelfRow row = rowOfBytes(QStringLiteral("a.vlx"), archive, modified);
    // QDateTime compares moments, not clock readings. The expected starts are therefore in UTC
    // like the row's; in local time they would be off by the zone's offset.
    QCOMPARE(row.start, start);
}

void TestShelf::duplicatesMarked()
{
    QTemporaryDir dir;
    const shelffixture::Shelf shelf = shelffixture::makeShelf(dir.path());
    const ShelfScan s = scan({dir.path()});
    // A set, because the fixture lists its copies in an order of its own.
    QSet<QString> marked;
    for (const ShelfRow &row : s.rows)
        if (row.copies > 0)
            marked << row.entry.path;
    QCOMPARE(marked, QSet<QString>(shelf.copies.begin(), shelf.copies.end()));
    // The first by path is the original of its copies.
    QStringList group = {shelf.copies[0], shelf.copies[1], shelf.copies[2]};
    // Sorting brings the file that must be the original to group[0]. Its own original field stays
    // empty, and the other two point to it.
    group.sort();
    for (const QString &path : group) {
        // The count is of the other files with the same contents, so each of three equal files has
        // 2, not 3.
        QCOMPARE(rowOf(s, path)->copies, 2);
        QCOMPARE(rowOf(s, path)->original, path == group[0] ? QString() : group[0]);
        QCOMPARE(rowOf(s, path)->entry.hash, rowOf(s, group[0])->entry.hash);
    }
    // A separate group, a pair: this file has one counterpart.
    QCOMPARE(rowOf(s, shelf.copies[3])->copies, 1);
}

// In these rows -1 for the number and an invalid QDate mean that the condition is not asked. The
// names in shown follow the order of the rows built in filters().
void TestShelf::filters_data()
{
    QTest::addColumn<int>("objectNumber");
    QTest::addColumn<QString>("liquid");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<bool>("duplicatesOnly");
    QTest::addColumn<QStringList>("shown");

    const QStringList all = {"obj7.vlx", "obj7-copy.vlx", "well7.vlx", "well9.vlx",
                             "none.vlx", "hot.vlx",       "bad.vlx"};
    QTest::newRow("nothing asked") << -1 << ""
                                   << "" << QDate() << QDate() << false << all;
    QTest::newRow("object or well 7") << 7 << ""
                                      << "" << QDate() << QDate() << false
                                      << QStringList{"obj7.vlx", "obj7-copy.vlx", "well7.vlx"};
    QTest::newRow("well 9") << 9 << ""
                            << "" << QDate() << QDate() << false << QStringList{"well9.vlx"};
    // The number is compared whole: 70 must not find the sevens.
    QTest::newRow("no such number") << 70 << ""
                                    << "" << QDate() << QDate() << false << QStringList{};
    QTest::newRow("liquid") << -1 << "гор. вода"
                            << "" << QDate() << QDate() << false << QStringList{"hot.vlx"};
    QTest::newRow("liquid, padded and in capitals")
        << -1 << " ГОР. ВОДА  "
        << "" << QDate() << QDate() << false << QStringList{"hot.vlx"};
    QTest::newRow("text in a name, any case")
        << -1 << ""
        << "WELL" << QDate() << QDate() << false << QStringList{"well7.vlx", "well9.vlx"};
    // The text is looked for in the reason as well as in the name, so bad files can be found by
    // what is wrong with them.
    QTest::newRow("text of a reason")
        << -1 << ""
        << "не архив" << QDate() << QDate() << false << QStringList{"bad.vlx"};
    // bad.vlx has no start and so drops out as soon as either date is asked, here and in the rows
    // below.
    QTest::newRow("from a day, that day included")
        << -1 << ""
        << "" << QDate(2026, 3, 5) << QDate() << false
        << QStringList{"well7.vlx", "none.vlx", "hot.vlx"};
    QTest::newRow("up to a day, that day included")
        << -1 << ""
        << "" << QDate() << QDate(2025, 3, 5) << false << QStringList{"obj7.vlx", "obj7-copy.vlx"};
    QTest::newRow("a year") << -1 << ""
                            << "" << QDate(2025, 1, 1) << QDate(2025, 12, 31) << false
                            << QStringList{"obj7.vlx", "obj7-copy.vlx", "well9.vlx"};
    QTest::newRow("one day") << -1 << ""
                             << "" << QDate(2026, 4, 1) << QDate(2026, 4, 1) << false
                             << QStringList{"hot.vlx"};
    QTest::newRow("duplicates") << -1 << ""
                                << "" << QDate() << QDate() << true
                                << QStringList{"obj7.vlx", "obj7-copy.vlx"};
    // The conditions are joined by "and": well7.vlx has the right number but fails on the name,
    // the year and the copies.
    QTest::newRow("all asked at once") << 7 << "хол. вода"
                                       << "obj" << QDate(2025, 1, 1) << QDate(2025, 12, 31) << true
                                       << QStringList{"obj7.vlx", "obj7-copy.vlx"};
}

void TestShelf::filters()
{
    QFETCH(int, objectNumber);
    QFETCH(QString, liquid);
    QFETCH(QString, text);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(bool, duplicatesOnly);
    QFETCH(QStringList, shown);

    // With this time the starts without a year become 05.03.2026 for well7 and none, 05.12.2025
    // for well9 and 01.04.2026 for hot. The dates in the table rest on that.
    const QDateTime saved(QDate(2026, 6, 1), QTime(8, 0));
    QByteArray well9 = shellfixtures::archive(2, 4, 0x05, 0x12); // 05.12.2025
    // Byte 24 holds the well's number in a kind 2 header; the fixture leaves 7 there, as the check
    // on rows[2] shows.
    well9[24] = 9;
    QByteArray hot = shellfixtures::archive(1, 4, 0x01, 0x04);
    hot[11] = char(0x21); // two decimals, м3/ч, hot water
    // The record counts differ where the files must not be copies of each other; only the two obj7
    // files have the same bytes.
    QVector<ShelfRow> rows = {
        rowOfBytes(QStringLiteral("obj7.vlx"), shellfixtures::archive(3, 4), saved),
        rowOfBytes(QStringLiteral("obj7-copy.vlx"), shellfixtures::archive(3, 4), saved),
        rowOfBytes(QStringLiteral("well7.vlx"), shellfixtures::archive(2, 5), saved),
        rowOfBytes(QStringLiteral("well9.vlx"), well9, saved),
        rowOfBytes(QStringLiteral("none.vlx"), shellfixtures::archive(1, 6), saved),
        rowOfBytes(QStringLiteral("hot.vlx"), hot, saved),
        rowOfBytes(QStringLiteral("bad.vlx"), QByteArray(5, 'x'), saved),
    };
    // Rows made one by one know nothing of each other, so copies have to be counted over the whole
    // list before duplicatesOnly can work. The order of the rows stays, and the indices below rely
    // on it.
    MarkDuplicates(rows);
    QCOMPARE(rows[2].objectNumber, 7);
    QCOMPARE(rows[4].objectNumber, -1);

    ShelfFilter filter;
    filter.objectNumber = objectNumber;
    filter.liquid = liquid;
    filter.text = text;
    filter.from = from;
    filter.to = to;
    filter.duplicatesOnly = duplicatesOnly;
    QStringList got;
    for (const ShelfRow &row : rows)
        if (ShelfRowMatches(row, filter))
            got << row.file;
    QCOMPARE(got, shown);
}

void TestShelf::rescanReadsOnlyChangedFiles()
{
    QTemporaryDir dir;
    QTemporaryDir data;
    // The folder "index" does not exist yet, so the first scan must create it. The index lies
    // outside the scanned folder.
    const QString index = data.filePath(QStringLiteral("index/shelf.index"));
    const shelffixture::Shelf shelf = shelffixture::makeShelf(dir.path());
    const ShelfScan first = scan({dir.path()}, index);
    QCOMPARE(first.filesRead, int(shelf.archives.size()));
    QVERIFY(QFile::exists(index));

    const ShelfScan again = scan({dir.path()}, index);
    QCOMPARE(again.filesRead, 0);
    // Equal lists also mean equal lengths, which makes the indexing of both scans in the loop
    // below valid.
    QCOMPARE(pathsOf(again), pathsOf(first));
    for (int i = 0; i < first.rows.size(); ++i) {
        QCOMPARE(again.rows[i].entry.hash, first.rows[i].entry.hash);
        QCOMPARE(again.rows[i].entry.figures.sum, first.rows[i].entry.figures.sum);
        QCOMPARE(again.rows[i].entry.reason, first.rows[i].entry.reason);
        QCOMPARE(again.rows[i].texts.ObjectText, first.rows[i].texts.ObjectText);
        QCOMPARE(again.rows[i].start, first.rows[i].start);
        QCOMPARE(again.rows[i].copies, first.rows[i].copies);
    }

    // One file rewritten with other records of the same size, one removed, one added.
    const QString changed = shelf.good[3];
    const QByteArray before = rowOf(first, changed)->entry.hash;
    QFile f(changed);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    // Flipping one bit keeps the size and the validity of the archive, so the size cannot show
    // that the file was rewritten. The file also gets another modification time.
    bytes[bytes.size() - 1] = char(bytes.at(bytes.size() - 1) ^ 0x01);
    QVERIFY(shelffixture::put(changed, bytes, QDateTime(QDate(2026, 11, 2), QTime(12, 0))));
    QVERIFY(QFile::remove(shelf.good[5]));
    const QString added = dir.filePath(QStringLiteral("2026/новый.vlx"));
    QVERIFY(shelffixture::put(added, shellfixtures::archive(3, 12)));

    const ShelfScan third = scan({dir.path()}, index);
    // The rewritten file and the added one; the removed one costs no read, and the rest come from
    // the index.
    QCOMPARE(third.filesRead, 2);
    QVERIFY(rowOf(third, changed)->entry.hash != before);
    QVERIFY(!rowOf(third, shelf.good[5]));
    QVERIFY(rowOf(third, added));
    // One removed and one added leave the number of rows as it was.
    QCOMPARE(third.rows.size(), first.rows.size());
    // A scan without reads shows that the third scan saved what it had learned.
    QCOMPARE(scan({dir.path()}, index).filesRead, 0);
}

// The words name the damage for damagedIndexRebuilt() to do; its last branch takes whatever is not
// matched before, so a new word needs a branch of its own.
void TestShelf::damagedIndexRebuilt_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("deleted") << "delete";
    QTest::newRow("cut short") << "cut";
    QTest::newRow("a byte changed") << "flip";
    QTest::newRow("emptied") << "empty";
    QTest::newRow("another file in its place") << "other";
}

void TestShelf::damagedIndexRebuilt()
{
    QFETCH(QString, damage);
    QTemporaryDir dir;
    QTemporaryDir data;
    const QString index = data.filePath(QStringLiteral("shelf.index"));
    const shelffixture::Shelf shelf = shelffixture::makeShelf(dir.path());
    const ShelfScan first = scan({dir.path()}, index);
    QFile f(index);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    if (damage == QLatin1String("delete"))
        QVERIFY(QFile::remove(index));
    else if (damage == QLatin1String("cut"))
        QVERIFY(shelffixture::put(index, bytes.left(bytes.size() / 2)));
    else if (damage == QLatin1String("flip")) {
        // The length stays the same and a single bit differs, so the damage can be noticed from
        // the contents alone.
        bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x40);
        QVERIFY(shelffixture::put(index, bytes));
    } else if (damage == QLatin1String("empty"))
        QVERIFY(shelffixture::put(index, QByteArray()));
    else
        QVERIFY(shelffixture::put(index, shellfixtures::archive(1, 100)));
    // A damaged index counts as none at all: no entries are salvaged from it, even those before
    // the damage.
    QVERIFY(ReadShelfIndex(index).isEmpty());

    const ShelfScan again = scan({dir.path()}, index);
    QCOMPARE(again.filesRead, int(shelf.archives.size()));
    QCOMPARE(pathsOf(again), pathsOf(first));
    // The rebuilt index holds an entry for each row, bad files included, so these are not examined
    // again either.
    QCOMPARE(ReadShelfIndex(index).size(), first.rows.size());
    QCOMPARE(scan({dir.path()}, index).filesRead, 0);
}

void TestShelf::indexKeepsOtherFolders()
{
    QTemporaryDir a, b, data;
    const QString index = data.filePath(QStringLiteral("shelf.index"));
    QVERIFY(shelffixture::put(a.filePath(QStringLiteral("1.vlx")), shellfixtures::archive(1, 3)));
    QVERIFY(shelffixture::put(b.filePath(QStringLiteral("2.vlx")), shellfixtures::archive(2, 3)));
    // The second scan does not cover folder a, yet must leave its entries in the shared index. Had
    // it dropped them, the third scan would read 1 file instead of 0.
    QCOMPARE(scan({a.path()}, index).filesRead, 1);
    QCOMPARE(scan({b.path()}, index).filesRead, 1);
    QCOMPARE(scan({a.path(), b.path()}, index).filesRead, 0);
}

#ifndef Q_OS_WIN
// Names in Windows-1251 (copied from Windows) are no UTF-8: such a file, and an archive in a
// folder so named, are rows with their reason, never left out in silence.
void TestShelf::namesInAnotherCodePageListed()
{
    QTemporaryDir root;
    const QByteArray base = QFile::encodeName(root.path());
    // Kept as bytes and passed to the POSIX calls, because a QString made from this name would not
    // lead back to the same bytes.
    const QByteArray folder = base + "/\xcf\xe0\xef\xea\xe0"; // "Папка"
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("x"))));
    QVERIFY(::mkdir(folder.constData(), 0700) == 0);
    const QByteArray archive = shellfixtures::archive(1, 3);
    // One bad name is the file's own and the other is that of its folder, while the file in it has
    // a plain name. Both must be reported.
    for (const QByteArray &path : {base + "/\xd1\xea\xe2.vlx", folder + "/1.vlx"}) {
        FILE *f = std::fopen(path.constData(), "wb");
        QVERIFY(f);
        QCOMPARE(std::fwrite(archive.constData(), 1, size_t(archive.size()), f),
                 size_t(archive.size()));
        std::fclose(f);
    }
    QVERIFY(shelffixture::put(root.filePath(QStringLiteral("x/ok.vlx")), archive));

    const ShelfScan s = scan({root.path()});
    // The two badly named archives and x/ok.vlx, which shows that the scan goes on past them.
    QCOMPARE(s.rows.size(), 3);
    QStringList bad;
    for (const ShelfRow &row : s.rows) {
        if (row.good())
            continue;
        QCOMPARE(row.entry.reason, NameNotUtf8Text());
        bad << row.entry.path;
    }
    // Each byte that cannot be decoded appears as four characters, so the byte CF becomes \xcf. As
    // text, \xcf sorts before \xd1, which puts the file in the folder first.
    QCOMPARE(bad, QStringList({root.path() + QStringLiteral("/\\xcf\\xe0\\xef\\xea\\xe0/1.vlx"),
                               root.path() + QStringLiteral("/\\xd1\\xea\\xe2.vlx")}));
    // QTemporaryDir cannot name what Qt cannot name.
    QCOMPARE(::unlink((folder + "/1.vlx").constData()), 0);
    // rmdir() removes only an empty folder, so the file in it has to go first.
    QCOMPARE(::rmdir(folder.constData()), 0);
    QCOMPARE(::unlink((base + "/\xd1\xea\xe2.vlx").constData()), 0);
}
#endif

// A folder that cannot be reached, before the scan or from the middle of it on (a share that
// went away), is named, has no rows, and keeps its entries for when it is back; the other
// folders are scanned as ever.
void TestShelf::unreachableFolderNamed_data()
{
    QTest::addColumn<bool>("midScan");
    QTest::newRow("gone before the scan") << false;
    QTest::newRow("gone during the scan") << true;
}

void TestShelf::unreachableFolderNamed()
{
    QFETCH(bool, midScan);
    QTemporaryDir root, data;
    const QString index = data.filePath(QStringLiteral("shelf.index"));
    const QString share = root.filePath(QStringLiteral("share"));
    const QString local = root.filePath(QStringLiteral("local"));
    for (int i = 1; i <= 4; ++i)
        QVERIFY(shelffixture::put(share + QStringLiteral("/%1.vlx").arg(i),
                                  shellfixtures::archive(1, 3 + i)));
    QVERIFY(shelffixture::put(local + QStringLiteral("/5.vlx"), shellfixtures::archive(2, 3)));
    // Fills the index with all five files while the share is still there; the last part of the
    // test depends on these entries.
    QCOMPARE(scan({share, local}, index).rows.size(), 5);

    // Every file changed since, so that the scan has to read them.
    for (int i = 1; i <= 4; ++i)
        QVERIFY(shelffixture::put(share + QStringLiteral("/%1.vlx").arg(i),
                                  shellfixtures::archive(1, 3 + i),
                                  QDateTime(QDate(2026, 11, 2), QTime(12, 0))));
    // A sibling of share, so the renaming takes the whole folder away at one stroke and can be
    // undone in the same way.
    const QString away = root.filePath(QStringLiteral("away"));
    ShelfScanOptions options;
    options.indexPath = index;
    options.now = Now;
    if (midScan) {
        options.progress = [&](int done, int) {
            // The share disappears after two files are done. Returning true lets the scan carry
            // on, so it has to notice the loss by itself.
            if (done == 2)
                QDir().rename(share, away);
            return true;
        };
    } else {
        QVERIFY(QDir().rename(share, away));
    }
    const ShelfScan gone = ScanShelf({share, local}, options);
    QCOMPARE(gone.unreachable, QStringList{share});
    // Also when the share goes away midway: files already read from it get no rows, so half a
    // folder is never shown.
    QCOMPARE(gone.rows.size(), 1);
    QCOMPARE(gone.rows[0].entry.path, local + QStringLiteral("/5.vlx"));

    // Back again, its files are read anew: the index kept what it knew before.
    QVERIFY(QDir().rename(away, share));
    const ShelfScan back = scan({share, local}, index);
    QVERIFY(back.unreachable.isEmpty());
    QCOMPARE(back.rows.size(), 5);
    // The four entries kept for the share are of the files before their change, so all four are
    // read again, including any read before the share went. The local file comes from the index.
    QCOMPARE(back.filesRead, 4);
}

// Runs on QCoreApplication, so the test needs no display. The moc include that follows is required
// because a class with Q_OBJECT is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestShelf)
#include "tst_shelf.moc"

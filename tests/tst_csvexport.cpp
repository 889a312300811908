// CSV export of an archive: the exact lines other programs read, for all three layouts.
#include "archive/csvexport.h"

#include "shellfixtures.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace tirel;
using namespace shellfixtures;

namespace {

constexpr int kYear = 2026; // not a leap year

QByteArray csvOf(const QByteArray &archive, bool excel = false, QString *reason = nullptr)
{
    QByteArray out;
    const CsvOptions options{excel, kYear};
    const bool ok = WriteArchiveCsv(
        archive, options,
        [&out](const char *data, qsizetype size) {
            out.append(data, size);
            return true;
        },
        reason);
    return ok ? out : QByteArray("(failed)");
}

QByteArray lines(std::initializer_list<const char *> list)
{
    QByteArray out;
    for (const char *line : list)
        out += QByteArray(line) + "\r\n";
    return out;
}

QByteArray withPeriod(QByteArray kind2Header, quint16 period)
{
    kind2Header[12] = char(period & 0xFF);
    kind2Header[13] = char(period >> 8);
    return kind2Header;
}

} // namespace

class TestCsvExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void handCheckedArchives_data();
    void handCheckedArchives();
    void unusableArchives_data();
    void unusableArchives();
    void failedOutputStopsTheWriting();
    void quoting();
    void assumedYear_data();
    void assumedYear();
};

void TestCsvExport::handCheckedArchives_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<bool>("excel");
    QTest::addColumn<QByteArray>("expected");

    // Kind 1: start 05.03 14:30, 60 s, м3/ч; the over-range marks under the text report's
    // rule, not-a-number and infinities, and a torn record at the end that is no record.
    QTest::newRow("kind 1, states")
        << header(1) + record3(12.5f) + QByteArray("\xFF\xFF\x7F", 3) +
               QByteArray("\xFF\xFF\xFF", 3) + record3(std::numeric_limits<float>::quiet_NaN()) +
               record3(std::numeric_limits<float>::infinity()) +
               record3(-std::numeric_limits<float>::infinity()) + record3(-3.0f) +
               QByteArray("\x00\x80", 2)
        << false
        << lines({"n,time,flow,unit,state", "1,2026-03-05 14:30:00,12.5,м3/ч,",
                  "2,2026-03-05 14:31:00,,м3/ч,Q>Qmax", "3,2026-03-05 14:32:00,,м3/ч,Q<-Qmax",
                  "4,2026-03-05 14:33:00,,м3/ч,NaN", "5,2026-03-05 14:34:00,,м3/ч,+Inf",
                  "6,2026-03-05 14:35:00,,м3/ч,-Inf", "7,2026-03-05 14:36:00,-3,м3/ч,"});

    // Kind 2, every 12 hours from 31.12 14:30: the times run on into the next year.
    QTest::newRow("kind 2, across the year end")
        << withPeriod(header(2, 0x31, 0x12), 43200) + record3(1.0f) + record3(2.0f) + record3(0.5f)
        << false
        << lines({"n,time,flow,unit,state", "1,2026-12-31 14:30:00,1,м3/ч,",
                  "2,2027-01-01 02:30:00,2,м3/ч,", "3,2027-01-01 14:30:00,0.5,м3/ч,"});

    // Kind 3 keeps the year of its own header (25), and its first record is one period
    // after the start, as in the text report. Four-byte records keep every bit of the single.
    QTest::newRow("kind 3, own year, shortest values")
        << header(3) + record4(0.0001f) + record4(123456792.0f) + record4(12.5f) << false
        << lines({"n,time,flow,unit,state", "1,2025-03-05 14:31:00,0.0001,м3/ч,",
                  "2,2025-03-05 14:32:00,123456790,м3/ч,", "3,2025-03-05 14:33:00,12.5,м3/ч,"});

    QTest::newRow("kind 3, extreme singles")
        << header(3) + record4(std::numeric_limits<float>::denorm_min()) +
               record4(-std::numeric_limits<float>::max()) + record4(-0.0f)
        << false
        << lines({"n,time,flow,unit,state",
                  "1,2025-03-05 14:31:00,0.000000000000000000000000000000000000000000001,м3/ч,",
                  "2,2025-03-05 14:32:00,-340282350000000000000000000000000000000,м3/ч,",
                  "3,2025-03-05 14:33:00,-0,м3/ч,"});

    // 29 February of the archive's own leap year is a valid start, whatever year it is now.
    QByteArray leap = header(3, 0x29, 0x02);
    leap[17] = 0x24;
    QTest::newRow("kind 3, 29 February of its year")
        << leap + record4(1.0f) << false
        << lines({"n,time,flow,unit,state", "1,2024-02-29 14:31:00,1,м3/ч,"});

    QTest::newRow("excel")
        << header(3) + record4(12.5f) + record4(-0.25f) + QByteArray("\x00\xFF\xFF\x7F", 4) << true
        << "\xEF\xBB\xBF" +
               lines({"n;time;flow;unit;state", "1;2025-03-05 14:31:00;12,5;м3/ч;",
                      "2;2025-03-05 14:32:00;-0,25;м3/ч;", "3;2025-03-05 14:33:00;;м3/ч;Q>Qmax"});

    QTest::newRow("no records") << header(1) << false << lines({"n,time,flow,unit,state"});
}

void TestCsvExport::handCheckedArchives()
{
    QFETCH(QByteArray, archive);
    QFETCH(bool, excel);
    QFETCH(QByteArray, expected);
    QString reason;
    QCOMPARE(csvOf(archive, excel, &reason), expected);
    QVERIFY(reason.isEmpty());
}

void TestCsvExport::unusableArchives_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QString>("reason");
    QTest::newRow("shorter than a header") << header(1).left(26) << "26";
    // 29 February in the current year 2026, which has none.
    QTest::newRow("no such date this year")
        << header(1, 0x29, 0x02) + record3(1.0f) << "'29.02 14:30:00' is not a valid date and time";
    QByteArray badYear = header(3);
    badYear[17] = char(0x3A);
    QTest::newRow("year that is no number") << badYear + record4(1.0f) << "0x3a";
}

void TestCsvExport::unusableArchives()
{
    QFETCH(QByteArray, archive);
    QFETCH(QString, reason);
    QString why;
    QVERIFY(!CheckCsvArchive(archive, {false, kYear}, &why));
    QVERIFY2(why.contains(reason), qPrintable(why));
    bool wrote = false;
    QVERIFY(!WriteArchiveCsv(
        archive, {false, kYear},
        [&wrote](const char *, qsizetype) {
            wrote = true;
            return true;
        },
        &why));
    QVERIFY(!wrote);
}

void TestCsvExport::failedOutputStopsTheWriting()
{
    // Large enough for several pieces: the first refused piece ends the export.
    QByteArray big = header(3);
    for (int i = 0; i < 20000; ++i)
        big += record4(float(i));
    int calls = 0;
    QString reason;
    QVERIFY(!WriteArchiveCsv(
        big, {false, kYear},
        [&calls](const char *, qsizetype) {
            ++calls;
            return false;
        },
        &reason));
    QCOMPARE(calls, 1);
    QVERIFY(reason.isEmpty());

    QByteArray whole;
    QVERIFY(WriteArchiveCsv(
        big, {false, kYear},
        [&](const char *data, qsizetype size) {
            ++calls;
            whole.append(data, size);
            return true;
        },
        nullptr));
    QVERIFY(calls > 2);
    QCOMPARE(whole.count("\r\n"), 20001);
    QVERIFY(whole.endsWith("20000,2025-03-19 11:50:00,19999,м3/ч,\r\n"));
}

void TestCsvExport::quoting()
{
    QCOMPARE(csvField("м3/ч", ','), QByteArray("м3/ч"));
    QCOMPARE(csvField("1,5", ','), QByteArray("\"1,5\""));
    QCOMPARE(csvField("1,5", ';'), QByteArray("1,5"));
    QCOMPARE(csvField("a\"b", ','), QByteArray("\"a\"\"b\""));
    QCOMPARE(csvField("a\r\nb", ';'), QByteArray("\"a\r\nb\""));
}

// Kinds 1 and 2 keep no year: the export takes the latest in which the start is not after the
// archive's own time and not after now, and its header says so.
void TestCsvExport::assumedYear_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QDateTime>("archiveTime"); // the download's or the stored file's
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("year");
    QTest::addColumn<QByteArray>("expected");

    const auto at = [](int y, int m, int d, int h = 12, int n = 0) {
        return QDateTime(QDate(y, m, d), QTime(h, n), Qt::LocalTime);
    };
    const QDateTime later = at(2027, 6, 1);
    const QByteArray dec21 = header(2, 0x21, 0x12) + record3(1.5f);
    const QByteArray dec21Head = "n,time (start year %1 assumed),flow,unit,state\r\n";
    const auto dec21In = [&](int year) {
        return QByteArray(dec21Head).replace("%1", QByteArray::number(year)) + "1," +
               QByteArray::number(year) + "-12-21 14:30:00,1.5,м3/ч,\r\n";
    };
    QTest::newRow("21.12, exported 16.12")
        << dec21 << at(2026, 12, 16) << at(2026, 12, 16) << 2025 << dec21In(2025);
    QTest::newRow("21.12, exported 01.01")
        << dec21 << at(2027, 1, 1) << at(2027, 1, 1) << 2026 << dec21In(2026);
    QTest::newRow("21.12, exported 31.12")
        << dec21 << at(2026, 12, 31) << at(2026, 12, 31) << 2026 << dec21In(2026);
    QTest::newRow("21.12 14:30, downloaded at 14:29 that day")
        << dec21 << at(2026, 12, 21, 14, 29) << later << 2025 << dec21In(2025);
    QTest::newRow("21.12 14:30, downloaded at 14:30 that day")
        << dec21 << at(2026, 12, 21, 14, 30) << later << 2026 << dec21In(2026);
    // A file time ahead of the clock is no guide: nothing is dated after now.
    QTest::newRow("file time in the future")
        << dec21 << at(2027, 3, 1) << at(2026, 12, 16) << 2025 << dec21In(2025);
    QTest::newRow("no file time") << dec21 << QDateTime() << at(2026, 12, 16) << 2025
                                  << dec21In(2025);

    // 29 February goes back to the latest leap year that has it before the archive's time.
    const QByteArray feb29 = header(1, 0x29, 0x02) + record3(2.0f);
    QTest::newRow("29.02, exported in 2026")
        << feb29 << at(2026, 6, 1) << later << 2024
        << QByteArray("n,time (start year 2024 assumed),flow,unit,state\r\n"
                      "1,2024-02-29 14:30:00,2,м3/ч,\r\n");
    QTest::newRow("29.02, exported that afternoon")
        << feb29 << at(2028, 2, 29, 15) << at(2028, 2, 29, 15) << 2028
        << QByteArray("n,time (start year 2028 assumed),flow,unit,state\r\n"
                      "1,2028-02-29 14:30:00,2,м3/ч,\r\n");

    // A registration over New Year's Eve counts on into the next year.
    QTest::newRow("across the year end")
        << withPeriod(header(2, 0x31, 0x12), 43200) + record3(1.0f) + record3(2.0f) + record3(0.5f)
        << at(2027, 1, 5) << later << 2026
        << QByteArray("n,time (start year 2026 assumed),flow,unit,state\r\n"
                      "1,2026-12-31 14:30:00,1,м3/ч,\r\n"
                      "2,2027-01-01 02:30:00,2,м3/ч,\r\n"
                      "3,2027-01-01 14:30:00,0.5,м3/ч,\r\n");
}

void TestCsvExport::assumedYear()
{
    QFETCH(QByteArray, archive);
    QFETCH(QDateTime, archiveTime);
    QFETCH(QDateTime, now);
    QFETCH(int, year);
    QFETCH(QByteArray, expected);
    const ArchiveHeader h = headerAt(archive);
    const int assumed = AssumedStartYear(ReadRecordParameters(h, DetectArchiveKind(h)).StartStamp,
                                         archiveTime, now);
    QCOMPARE(assumed, year);
    QByteArray out;
    QVERIFY(WriteArchiveCsv(
        archive, {false, assumed, YearOrigin::Assumed},
        [&out](const char *data, qsizetype size) {
            out.append(data, size);
            return true;
        },
        nullptr));
    QCOMPARE(out, expected);
}

QTEST_GUILESS_MAIN(TestCsvExport)
#include "tst_csvexport.moc"

/*
 * Checks how archive header bytes, raw values and time stamps turn into numbers and text, and how
 * short time text is read back. Each *_data slot fills a table of inputs and expected results, and
 * the slot of the same name without the suffix runs once per row and calls the decoding functions.
 * No state passes from one test to the next, so rows and tests can be added or run alone. A stamp
 * holds no year, so the tests of times pass one in, and it decides whether 29 February exists.
 */
#include "archive/recorddecoder.h"
#include "fuzz/shorttime.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace tirel;

namespace {

// Builds a header from offset and value pairs. Offsets not listed stay zero, so a row shows just
// the bytes its result depends on.
ArchiveHeader header(std::initializer_list<std::pair<int, int>> bytes)
{
    ArchiveHeader h{};
    for (const auto &[at, value] : bytes)
        h[at] = quint8(value);
    return h;
}

using Stamp = std::array<quint8, 4>;

} // namespace

// Test tables store these types through QVariant, which needs them declared as metatypes at global
// scope. The Stamp alias also keeps the comma of std::array<quint8, 4> out of the macro argument.
Q_DECLARE_METATYPE(ArchiveHeader)
Q_DECLARE_METATYPE(Stamp)

class TestRecordDecoder : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a test with its table by name, so a slot and its _data slot must be renamed
    // together.
    void parameters_data();
    void parameters();
    void startStampAndUnitPerKind();
    void values_data();
    void values();
    void recordTimes_data();
    void recordTimes();
    void invalidStart_data();
    void invalidStart();
    void timesRunPastTheYearEndInOrder();
    void parseShortTime_data();
    void parseShortTime();
    void formatRecordValue_data();
    void formatRecordValue();
};

void TestRecordDecoder::parameters_data()
{
    QTest::addColumn<ArchiveHeader>("h");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("firstIndex");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("decimals");

    // Kind 1 keeps its period as ASCII digits in bytes 12 to 15, so '6', '0' and two spaces give
    // 60.
    QTest::newRow("kind 1 '60  '")
        << header({{12, '6'}, {13, '0'}, {14, ' '}, {15, ' '}}) << 1 << 60 << 0 << 3 << 0;
    QTest::newRow("kind 1 '1200'")
        << header({{12, '1'}, {13, '2'}, {14, '0'}, {15, '0'}}) << 1 << 1200 << 0 << 3 << 0;
    // The two 9s after the space must not be read, or the period would be more than 5. Byte 11
    // also carries the decimals for kinds 1 and 2: 0x30 here gives 3, and 0x10 in a row below
    // gives 1.
    QTest::newRow("kind 1 stops at the first space")
        << header({{12, '5'}, {13, ' '}, {14, '9'}, {15, '9'}, {11, 0x30}}) << 1 << 5 << 0 << 3
        << 3;
    // The lift from 0 to 1 belongs to kind 1 alone; the next row shows kind 2 keeping a period of
    // 0.
    QTest::newRow("kind 1 computed 0 becomes 1")
        << header({{12, '0'}, {13, ' '}, {14, ' '}, {15, ' '}}) << 1 << 1 << 0 << 3 << 0;
    QTest::newRow("kind 2 period, 0 stays 0") << header({}) << 2 << 0 << 0 << 3 << 0;
    QTest::newRow("kind 2 period 65535")
        << header({{12, 0xFF}, {13, 0xFF}, {11, 0x10}}) << 2 << 65535 << 0 << 3 << 1;
    // Bytes 13 and 14 hold the period low byte first: 0x0258 is 600. Bytes 4 and 6 give a duration
    // of 2 minutes 30 seconds, or 150 s, which is shorter and so replaces the period. Kind 3 takes
    // its decimals from byte 12, where 0x20 gives 2.
    QTest::newRow("kind 3 cut to the duration")
        << header({{13, 0x58}, {14, 0x02}, {4, 2}, {6, 30}, {12, 0x20}}) << 3 << 150 << 1 << 4 << 2;
    QTest::newRow("kind 3 duration of 167 minutes is not compared")
        << header({{13, 0x58}, {14, 0x02}, {4, 167}, {6, 0}}) << 3 << 600 << 1 << 4 << 0;
    // 166 * 60 + 59 is 10019 s, less than the stored 65535, so the duration wins.
    QTest::newRow("kind 3 166 minutes 59 s is compared")
        << header({{13, 0xFF}, {14, 0xFF}, {4, 166}, {6, 59}}) << 3 << 166 * 60 + 59 << 1 << 4 << 0;
    QTest::newRow("kind 3 duration of 200 minutes")
        << header({{13, 0x58}, {14, 0x02}, {4, 200}, {6, 59}}) << 3 << 600 << 1 << 4 << 0;
    QTest::newRow("kind 3 duration equal to the period")
        << header({{13, 0x58}, {14, 0x02}, {4, 10}, {6, 0}}) << 3 << 600 << 1 << 4 << 0;
}

void TestRecordDecoder::parameters()
{
    QFETCH(ArchiveHeader, h);
    QFETCH(int, kind);
    const RecordParameters p = ReadRecordParameters(h, quint8(kind));
    // QTEST looks its column up by the type of the first argument, so the period is cast to the
    // int that the column was declared with.
    QTEST(int(p.RecordPeriod), "period");
    QTEST(p.FirstRecordIndex, "firstIndex");
    QTEST(p.RecordWidth, "width");
    QTEST(p.ValueDecimals, "decimals");
}

void TestRecordDecoder::startStampAndUnitPerKind()
{
    // Bytes 14 to 19 hold 1 to 6, so the values in a decoded stamp show which offsets it came
    // from: kind 1 reads bytes 16 to 19, kind 2 reads bytes 14 to 17.
    const ArchiveHeader h = header({{14, 1},
                                    {15, 2},
                                    {16, 3},
                                    {17, 4},
                                    {18, 5},
                                    {19, 6},
                                    {8, 0x00},
                                    {9, 0x48},
                                    {10, 0x42},
                                    {11, 0x80},
                                    {12, 0x80}});
    const RecordParameters p1 = ReadRecordParameters(h, 1);
    QCOMPARE(p1.StartStamp, (Stamp{3, 4, 5, 6}));
    // This unit and the kind 3 one below look alike but end in different letters, and the
    // comparison tells them apart. Retyping either on another keyboard layout breaks the test.
    QCOMPARE(p1.FlowUnit, QStringLiteral("л/с")); // Cyrillic с
    // Kind 1 stores the maximum in three bytes, 8 to 10, with the lowest byte of the float left
    // out: 00 48 42 becomes 0x42480000, which is 50. Byte 11 holds the unit bits and is no part of
    // the number.
    QCOMPARE(p1.MaxFlow, 50.0f);
    const RecordParameters p2 = ReadRecordParameters(h, 2);
    QCOMPARE(p2.StartStamp, (Stamp{1, 2, 3, 4}));
    // The kind 3 stamp is scattered: minute, hour, day and month come from bytes 19, 18, 15 and
    // 16. Its maximum is a full four-byte float in bytes 8 to 11, which moves the unit bits to
    // byte 12.
    const ArchiveHeader h3 = header({{19, 0x30},
                                     {18, 0x14},
                                     {15, 0x05},
                                     {16, 0x03},
                                     {12, 0x80},
                                     {8, 0},
                                     {9, 0},
                                     {10, 0x48},
                                     {11, 0x42}});
    const RecordParameters p3 = ReadRecordParameters(h3, 3);
    QCOMPARE(p3.StartStamp, (Stamp{0x30, 0x14, 0x05, 0x03}));
    QCOMPARE(p3.FlowUnit, QStringLiteral("л/c")); // Latin c
    QCOMPARE(p3.MaxFlow, 50.0f);
    QCOMPARE(ReadRecordParameters(header({{12, 0xC0}}), 3).FlowUnit, QStringLiteral("м3/сут"));
    QCOMPARE(ReadRecordParameters(header({{11, 0x40}}), 2).FlowUnit, QStringLiteral("м3/c"));
}

void TestRecordDecoder::values_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("strict");
    QTest::addColumn<int>("topByte");

    // The enum values are cast to int because the columns are int; the enum type is not declared
    // as a metatype here.
    const int none = int(OverRange::None), above = int(OverRange::AboveQmax),
              below = int(OverRange::BelowMinusQmax);
    // The explicit length matters: without it the QByteArray would end at the first zero byte of
    // the literal.
    QTest::newRow("3-byte 1.0") << QByteArray("\x00\x80\x3F", 3) << 1.0f << none << none;
    QTest::newRow("4-byte 1.0") << QByteArray("\x00\x00\x80\x3F", 4) << 1.0f << none << none;
    QTest::newRow("3-byte negative") << QByteArray("\x00\x48\xC2", 3) << -50.0f << none << none;
    QTest::newRow("above under both")
        << QByteArray("\x00\xFF\xFF\x7F", 4) << 0.0f << above << above;
    // With a zero low byte added this is the same pattern as the four-byte row above, so both
    // tests must give the same answer for either size.
    QTest::newRow("3-byte above") << QByteArray("\xFF\xFF\x7F", 3) << 0.0f << above << above;
    QTest::newRow("below under both")
        << QByteArray("\xFF\xFF\xFF\xFF", 4) << 0.0f << below << below;
    QTest::newRow("3-byte below") << QByteArray("\xFF\xFF\xFF", 3) << 0.0f << below << below;
    // The two tests differ here: the top byte 0x7F alone is enough for one, while the strict one
    // also looks at the bytes below it and leaves infinity as an ordinary value.
    QTest::newRow("+infinity only under the top byte test")
        << QByteArray("\x00\x00\x80\x7F", 4) << std::numeric_limits<float>::infinity() << none
        << above;
    QTest::newRow("top byte 0xFF with low mantissa")
        << QByteArray("\x00\x00\x80\xFF", 4) << -std::numeric_limits<float>::infinity() << none
        << below;
}

void TestRecordDecoder::values()
{
    QFETCH(QByteArray, bytes);
    QFETCH(float, value);
    const RecordValue v = DecodeRecordValue(bytes.constData(), int(bytes.size()));
    // Rows that are strictly over range carry no number to compare, so their value column is left
    // out of the check.
    if (int(StrictOverRange(v)) == int(OverRange::None))
        QCOMPARE(v.value, value);
    // The bytes are kept lowest first, and a three-byte value lacks the lowest one, which must be
    // filled with zero.
    if (bytes.size() == 3)
        QCOMPARE(v.b[0], quint8(0));
    QTEST(int(StrictOverRange(v)), "strict");
    QTEST(int(TopByteOverRange(v)), "topByte");
}

void TestRecordDecoder::recordTimes_data()
{
    QTest::addColumn<Stamp>("stamp");
    QTest::addColumn<int>("period");
    // The column is uint, and Qt Test wants row data of exactly that type, hence the u suffix on
    // the indexes below.
    QTest::addColumn<uint>("index");
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("expected");

    // A stamp is minute, hour, day, month with one decimal digit per nibble: 14:30 on 5 March.
    const Stamp s{0x30, 0x14, 0x05, 0x03};
    QTest::newRow("start") << s << 60 << 0u << 2026 << "05.03 14:30:00";
    QTest::newRow("90 minutes on") << s << 60 << 90u << 2026 << "05.03 16:00:00";
    QTest::newRow("day carry") << s << 3600 << 10u << 2026 << "06.03 00:30:00";
    QTest::newRow("period 0 keeps the start") << s << 0 << 500u << 2026 << "05.03 14:30:00";
    QTest::newRow("year end") << Stamp{0x50, 0x23, 0x31, 0x12} << 600 << 2u << 2026
                              << "01.01 00:10:00";
    QTest::newRow("leap year February")
        << Stamp{0x00, 0x12, 0x28, 0x02} << 3600 << 24u << 2024 << "29.02 12:00:00";
    QTest::newRow("common year February")
        << Stamp{0x00, 0x12, 0x28, 0x02} << 3600 << 24u << 2026 << "01.03 12:00:00";
    QTest::newRow("29 February in a leap year")
        << Stamp{0x00, 0x00, 0x29, 0x02} << 1 << 59u << 2028 << "29.02 00:00:59";
    // The top two bits of the day and the top three of the month are dropped: 0xC5 becomes 0x05
    // and 0xE3 becomes 0x03.
    QTest::newRow("masked day and month bits")
        << Stamp{0x00, 0x00, 0xC5, 0xE3} << 1 << 0u << 2026 << "05.03 00:00:00";
    QTest::newRow("minute nibble above 9 reads as 0 and 11")
        << Stamp{0x0B, 0x00, 0x01, 0x01} << 1 << 0u << 2026 << "01.01 00:11:00";
    QTest::newRow("day byte 0x0A reads as day 10")
        << Stamp{0x00, 0x00, 0x0A, 0x01} << 1 << 0u << 2026 << "10.01 00:00:00";
    QTest::newRow("255 whole days") << s << 3600 << 255u * 24 << 2026 << "15.11 14:30:00";
    // Long registrations go on forward: no wrap of the day count, nor of the index.
    QTest::newRow("256 days on") << s << 3600 << 256u * 24 + 1 << 2026 << "16.11 15:30:00";
    // 65535 * 65535 is 4294836225 seconds, too much for a signed 32-bit number. That is 49708 days
    // and 18:03:45, which added to 14:30 gives 08:33:45 a day later.
    QTest::newRow("largest 16-bit offset, 135 years on")
        << s << 65535 << 65535u << 2026 << "10.04 08:33:45";
    // 70000 minutes are 48 days and 14:40. An index cut to 16 bits would be 4464 and give a date
    // in early March.
    QTest::newRow("index past 65535") << s << 60 << 70000u << 2026 << "23.04 05:10:00";
}

void TestRecordDecoder::recordTimes()
{
    QFETCH(Stamp, stamp);
    QFETCH(int, period);
    QFETCH(uint, index);
    QFETCH(int, year);
    QString error;
    QTEST(FormatRecordTime(stamp, quint16(period), index, year, &error), "expected");
    QVERIFY(error.isEmpty());
}

void TestRecordDecoder::invalidStart_data()
{
    QTest::addColumn<Stamp>("stamp");
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("message");

    QTest::newRow("29 February, common year")
        << Stamp{0x00, 0x00, 0x29, 0x02} << 2026 << "'29.02 00:00:00' is not a valid date and time";
    QTest::newRow("day 0") << Stamp{0x15, 0x10, 0x00, 0x05} << 2026
                           << "'00.05 10:15:00' is not a valid date and time";
    QTest::newRow("31 April") << Stamp{0x00, 0x00, 0x31, 0x04} << 2026
                              << "'31.04 00:00:00' is not a valid date and time";
    QTest::newRow("month 0") << Stamp{0x00, 0x00, 0x01, 0x00} << 2026
                             << "'01.00 00:00:00' is not a valid date and time";
    QTest::newRow("month 13") << Stamp{0x00, 0x00, 0x01, 0x13} << 2026
                              << "'01.13 00:00:00' is not a valid date and time";
    QTest::newRow("hour 24") << Stamp{0x00, 0x24, 0x01, 0x01} << 2026
                             << "'01.01 24:00:00' is not a valid date and time";
    QTest::newRow("minute 60") << Stamp{0x60, 0x00, 0x01, 0x01} << 2026
                               << "'01.01 00:60:00' is not a valid date and time";
    // The nibbles are written out as decimal numbers side by side, so 0x6A shows as 6 and 10.
    QTest::newRow("nibble above 9 in the minute")
        << Stamp{0x6A, 0x00, 0x01, 0x01} << 2026
        << "'01.01 00:610:00' is not a valid date and time";
    // Joining the nibbles gives 110, which is refused; adding them as tens and units would give
    // 20, a day that exists.
    QTest::newRow("nibble above 9 in the day") << Stamp{0x00, 0x00, 0x1A, 0x01} << 2026
                                               << "'110.01 00:00:00' is not a valid date and time";
}

void TestRecordDecoder::invalidStart()
{
    QFETCH(Stamp, stamp);
    QFETCH(int, year);
    QFETCH(QString, message);
    QString error;
    // The message must quote the start itself, not the start moved on by 3 records of 60 s: an
    // invalid start is refused before an offset is applied.
    QCOMPARE(FormatRecordTime(stamp, 60, 3, year, &error), QString());
    QCOMPARE(error, message);
    QDateTime start;
    // Cleared so that the next check proves RecordStart fills in the message by itself.
    error.clear();
    QVERIFY(!RecordStart(stamp, year, &start, &error));
    QCOMPARE(error, message);
}

// Works on QDateTime rather than on text, because the text has no year and 01.01 would not compare
// as later than 31.12.
void TestRecordDecoder::timesRunPastTheYearEndInOrder()
{
    QDateTime start;
    QVERIFY(RecordStart({0x00, 0x22, 0x31, 0x12}, 2026, &start, nullptr));
    QDateTime previous = start;
    // Starts at 1, since record 0 falls on the start and would fail the strict comparison. Five
    // hours on from 22:00 is 03:00 of the next year.
    for (quint32 i = 1; i < 6; ++i) {
        const QDateTime t = RecordTimeFrom(start, 3600, i);
        QVERIFY(t > previous);
        previous = t;
    }
    QCOMPARE(previous, QDateTime(QDate(2027, 1, 1), QTime(3, 0), Qt::UTC));
}

void TestRecordDecoder::parseShortTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");

    QTest::newRow("day first") << "05.03 14:30:07"
                               << QDateTime(QDate(2026, 3, 5), QTime(14, 30, 7), Qt::UTC);
    QTest::newRow("31 December") << "31.12 23:59:59"
                                 << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59), Qt::UTC);
    // An invalid QDateTime is the expected result for refused text. This date fails because the
    // test passes 2026, a common year.
    QTest::newRow("29 February, common year") << "29.02 00:00:00" << QDateTime();
    QTest::newRow("hour 24") << "01.01 24:00:00" << QDateTime();
    QTest::newRow("not a time") << "01.01" << QDateTime();
    QTest::newRow("letters") << "0a.01 00:00:00" << QDateTime();
}

void TestRecordDecoder::parseShortTime()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    QCOMPARE(ParseShortTime(text, 2026), expected);
    // It reads back what the record times write.
    if (expected.isValid())
        QCOMPARE(expected.toString(QStringLiteral("dd.MM hh:mm:ss")), text);
}

void TestRecordDecoder::formatRecordValue_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");

    // 12.125 is exact in binary, so this is a true half; rounding halves to even would give 12.12.
    QTest::newRow("exact half away from zero") << 12.125 << 2 << 8 << "   12.13";
    QTest::newRow("negative exact half") << -12.125 << 2 << 8 << "  -12.13";
    // The column is double, so float literals are widened explicitly. Widening is exact and keeps
    // the float's own error, on which the near-half rows below depend.
    QTest::newRow("12.3456") << double(12.3456f) << 2 << 8 << "   12.35";
    QTest::newRow("pi, three decimals") << double(-3.14159f) << 3 << 8 << "  -3.142";
    QTest::newRow("file width 20") << double(12.3456f) << 2 << 20 << "               12.35";
    // Near halves: the float lies below or above the half its shortest text shows.
    QTest::newRow("36.1545f is below the half") << double(36.1545f) << 3 << 8 << "  36.154";
    QTest::newRow("-36.1545f is below the half") << double(-36.1545f) << 3 << 8 << " -36.154";
    // The nearest float is about 2.67499995, so rounding its exact value gives 2.67. Rounding the
    // shortest text, 2.675, would give 2.68.
    QTest::newRow("2.675f is below the half") << double(2.675f) << 2 << 8 << "    2.67";
    QTest::newRow("1.005f is below the half") << double(1.005f) << 2 << 8 << "    1.00";
    QTest::newRow("0.125f exact half, 2 decimals") << double(0.125f) << 2 << 8 << "    0.13";
    QTest::newRow("0.0125f is above the half") << double(0.0125f) << 3 << 8 << "   0.013";
    QTest::newRow("-0.0125f is above the half") << double(-0.0125f) << 3 << 8 << "  -0.013";
    QTest::newRow("1.45f is above the half") << double(1.45f) << 1 << 8 << "     1.5";
    QTest::newRow("1.55f is below the half") << double(1.55f) << 1 << 8 << "     1.5";
    QTest::newRow("0.35f is below the half") << double(0.35f) << 1 << 20 << "                 0.3";
    QTest::newRow("2.5f exact half, 0 decimals") << 2.5 << 0 << 8 << "       3";
    QTest::newRow("-0.5f exact half, 0 decimals") << -0.5 << 0 << 8 << "      -1";
    QTest::newRow("0.4999f, 0 decimals") << double(0.4999f) << 0 << 8 << "       0";
    // Large floats are whole numbers: every digit is the float's own.
    QTest::newRow("123456792 is not 123456790") << double(123456789.0f) << 2 << 8 << "123456792.00";
    QTest::newRow("16777217 is stored as 16777216") << double(16777217.0f) << 0 << 8 << "16777216";
    QTest::newRow("negative large") << double(-16777215.0f) << 3 << 8 << "-16777215.000";
    // The width is a minimum: shorter text is padded on the left, and these 39 digits are written
    // whole into a field of 8.
    QTest::newRow("largest float, all its digits")
        << double(std::numeric_limits<float>::max()) << 0 << 8
        << "340282346638528859811704183484516925440";
    QTest::newRow("no decimals, no point") << 49.5 << 0 << 8 << "      50";
    QTest::newRow("carry through nines") << double(9.9996f) << 3 << 8 << "  10.000";
    QTest::newRow("zero") << 0.0 << 3 << 8 << "   0.000";
    // The sign is decided after rounding, so a result of zero has no minus.
    QTest::newRow("tiny negative shows no sign") << double(-0.0004f) << 3 << 8 << "   0.000";
    QTest::newRow("smallest float")
        << double(std::numeric_limits<float>::denorm_min()) << 3 << 8 << "   0.000";
    QTest::newRow("wider than the field is not cut") << 123456.789 << 3 << 8 << "123456.789";
    // Values that are not finite ignore the decimals but are still padded to the width.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 2 << 8
                                  << "     Nan";
    QTest::newRow("+infinity") << std::numeric_limits<double>::infinity() << 2 << 8 << "    +Inf";
    QTest::newRow("-infinity") << -std::numeric_limits<double>::infinity() << 2 << 20
                               << "                -Inf";
}

void TestRecordDecoder::formatRecordValue()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(int, width);
    QTEST(FormatRecordValue(value, decimals, width), "expected");
}

// Nothing here needs an event loop, so the tests run without an application object.
QTEST_APPLESS_MAIN(TestRecordDecoder)
#include "tst_recorddecoder.moc"

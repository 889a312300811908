/*
 * Qt table tests that pin down the exact texts DecodeArchiveHeader and FormatFixed produce, with
 * their rounding, units and cut-offs. A row builds a raw header from offset and byte pairs, names
 * a kind from 1 to 3, and states the literal text expected in one HeaderTexts field. In the row
 * names, layout A covers kinds 1 and 2, and layout B covers kind 3 with 0x55 in byte 26. Two
 * further tests work without tables: one reuses a HeaderTexts across calls, the other checks
 * length limits.
 */
#include "archive/headerdecoder.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace tirel;

namespace {

// A header from "offset:byte" pairs, every other byte 0.
ArchiveHeader header(std::initializer_list<std::pair<int, int>> bytes)
{
    // The braces zero the array, so a row needs to list just the bytes that matter to it.
    ArchiveHeader h{};
    for (const auto &[at, value] : bytes)
        h[at] = quint8(value);
    return h;
}

// A kind 1 header with the period "60  " so that detection and layout A agree.
ArchiveHeader kind1(std::initializer_list<std::pair<int, int>> bytes)
{
    // The caller's bytes are applied here and again at the end, because the defaults written in
    // between may overwrite them. A row that passes {12, '3'} therefore ends up with '3' there,
    // not '6'.
    ArchiveHeader h = header(bytes);
    h[12] = '6';
    h[13] = '0';
    h[14] = ' ';
    h[15] = ' ';
    // Bytes 20 to 25 hold the kind 1 diameter as characters, so blank means spaces here, not zero
    // bytes.
    for (int i = 20; i < 26; ++i)
        h[i] = ' ';
    for (const auto &[at, value] : bytes)
        h[at] = quint8(value);
    return h;
}

} // namespace

// Lets QtTest store a header in a table column and fetch it back. It has to stand at global scope,
// before the first use of the type in addColumn or QFETCH.
Q_DECLARE_METATYPE(ArchiveHeader)

class TestHeaderDecoder : public QObject {
    Q_OBJECT

private slots:
    // QtTest pairs each _data slot with the slot of the same name and runs the latter once per
    // row, so the two must be renamed together.
    void fixedPointRule_data();
    void fixedPointRule();
    void fields_data();
    void fields();
    void liquidCodesAboveSevenKeepTheOldText();
    void everyFieldStaysWithinItsMaximum();
};

void TestHeaderDecoder::fixedPointRule_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("precision");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");

    QTest::newRow("exponent beyond P") << 1234567.0 << 6 << 0 << "1,23457E6";
    // Precision counts significant digits: 123456780 has nine integer digits, one more than 8, so
    // it takes the exponent form with trailing zeros dropped.
    QTest::newRow("exponent, 9 digits, P 8") << 123456780.0 << 8 << 0 << "1,2345678E8";
    QTest::newRow("exponent, single digit") << 100000000.0 << 8 << 2 << "1E8";
    // The form is chosen after rounding. At 6 digits 999999.5 becomes 1000000, which has seven
    // integer digits and no longer fits.
    QTest::newRow("rounding carries into exponent form") << 999999.5 << 6 << 0 << "1E6";
    // The integer part uses up all 6 significant digits, so the two requested decimals are plain
    // zeros.
    QTest::newRow("exactly P integer digits") << 999999.4 << 6 << 2 << "999999,00";
    // Six significant digits give 1234.57. The third decimal is filled with a zero instead of
    // showing the real digit 8.
    QTest::newRow("P limits the decimals") << 1234.5678 << 6 << 3 << "1234,570";
    QTest::newRow("decimals filled with zeros") << 50.0 << 6 << 2 << "50,00";
    QTest::newRow("no decimals, no separator") << 49.6 << 6 << 0 << "50";
    QTest::newRow("zero integer part") << 0.05 << 6 << 2 << "0,05";
    QTest::newRow("zero") << 0.0 << 6 << 3 << "0,000";
    QTest::newRow("half rounds away from zero") << 2.5 << 8 << 0 << "3";
    // 0.125 is exact in binary, so this is a true tie and shows the rounding direction for
    // negative values.
    QTest::newRow("negative half away from zero") << -0.125 << 6 << 2 << "-0,13";
    // 1.005f is really about 1.00499999, which would round directly to 1.00. Rounding to 6
    // significant digits first gives 1.00500, and the second rounding then gives 1.01.
    QTest::newRow("float text rounds as read") << double(1.005f) << 6 << 2 << "1,01";
    QTest::newRow("negative") << -12.5 << 8 << 1 << "-12,5";
    QTest::newRow("rounds to zero without a sign") << -0.001 << 6 << 2 << "0,00";
    // Values that are not finite come out as words, without decimals or a separator.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 6 << 2 << "Nan";
    QTest::newRow("infinity") << -std::numeric_limits<double>::infinity() << 6 << 2 << "-Inf";
}

void TestHeaderDecoder::fixedPointRule()
{
    QFETCH(double, value);
    QFETCH(int, precision);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    QCOMPARE(FormatFixed(value, precision, decimals, QLatin1Char(',')), expected);
    // The separator is the caller's.
    QCOMPARE(FormatFixed(value, precision, decimals, QLatin1Char('.')),
             QString(expected).replace(QLatin1Char(','), QLatin1Char('.')));
}

void TestHeaderDecoder::fields_data()
{
    QTest::addColumn<ArchiveHeader>("h");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");

    // Object.
    QTest::newRow("kind 1 object") << kind1({{24, 9}}) << 1 << "ObjectText"
                                   << "...";
    QTest::newRow("kind 2 no well number") << header({}) << 2 << "ObjectText"
                                           << "...";
    // The well number is little-endian over bytes 24 to 26: 0x01E240 is 123456. Zero means no
    // number and gives the dots.
    QTest::newRow("kind 2 well number, 24 bits")
        << header({{24, 0x40}, {25, 0xE2}, {26, 0x01}}) << 2 << "ObjectText"
        << "123456";
    QTest::newRow("kind 3 no object")
        << header({{24, 0xFF}, {25, 7}, {26, 0x55}}) << 3 << "ObjectText"
        << "...";
    QTest::newRow("kind 3 pipeline") << header({{24, 1}, {25, 7}, {26, 0x55}}) << 3 << "ObjectText"
                                     << "трубопровод №7";
    // With 0xA5 in byte 26, byte 8 is the high byte of the number: 0x03E8 is 1000. The full text
    // has 17 characters, so the limit of 16 drops the last zero.
    QTest::newRow("kind 3 high number byte, cut to 16")
        << header({{24, 1}, {25, 0xE8}, {8, 0x03}, {26, 0xA5}}) << 3 << "ObjectText"
        << "трубопровод №100";
    // Same number bytes as the row above, but under marker 0x55 byte 8 belongs to the maximum
    // flow, so 0xE8 alone gives 232.
    QTest::newRow("kind 3 marker 0x55 ignores byte 8")
        << header({{24, 2}, {25, 0xE8}, {8, 0x03}, {26, 0x55}}) << 3 << "ObjectText"
        << "скважина №232";
    QTest::newRow("kind 3 pumping station")
        << header({{24, 3}, {25, 12}, {26, 0xFF}}) << 3 << "ObjectText"
        << "КНС №12";
    QTest::newRow("kind 3 unknown type")
        << header({{24, 9}, {25, 5}, {26, 0x55}}) << 3 << "ObjectText"
        << "№5";

    // Start: month first in layout A, masks on day and month; layout B unmasked.
    QTest::newRow("kind 1 start") << kind1({{16, 0x30}, {17, 0x12}, {18, 0x25}, {19, 0x11}}) << 1
                                  << "StartText"
                                  << "11/25/12:30";
    // Kind 2 keeps minute, hour, day and month in bytes 14 to 17, two places earlier than kind 1.
    QTest::newRow("kind 2 start") << header({{14, 0x05}, {15, 0x08}, {16, 0x25}, {17, 0x03}}) << 2
                                  << "StartText"
                                  << "03/25/08:05";
    // The day keeps its low six bits and the month its low five: 0xC1 becomes 01 and 0xF2 becomes
    // 12.
    QTest::newRow("layout A masks day and month")
        << header({{14, 0x00}, {15, 0x00}, {16, 0xC1}, {17, 0xF2}}) << 2 << "StartText"
        << "12/01/00:00";
    // Each nibble is printed as a decimal number, so 0x3F gives "3" and "15". The whole text would
    // be 115/315/1213:1011, and 14 characters of it remain.
    QTest::newRow("nibbles above 9, cut to 14")
        << header({{14, 0xAB}, {15, 0xCD}, {16, 0x3F}, {17, 0x1F}}) << 2 << "StartText"
        << "115/315/1213:1";
    QTest::newRow("kind 3 start")
        << header({{15, 0x25}, {16, 0x11}, {17, 0x08}, {18, 0x12}, {19, 0x30}, {26, 0x55}}) << 3
        << "StartText"
        << "25/11/08-12:30";

    // Duration.
    QTest::newRow("layout A duration")
        << header({{4, 0x05}, {5, 0x30}, {6, 0x12}}) << 2 << "DurationText"
        << "12:30:05";
    // 0x0A prints as "010", which makes nine characters; the cut takes the last one.
    QTest::newRow("layout A duration nibbles cut to 8")
        << header({{4, 0x0A}, {5, 0x30}, {6, 0x12}}) << 2 << "DurationText"
        << "12:30:01";
    // Layout B stores whole minutes in bytes 4 and 5 and seconds in byte 6, in binary: 0x004B is
    // 75 minutes, or 1:15.
    QTest::newRow("layout B duration")
        << header({{4, 0x4B}, {5, 0x00}, {6, 7}, {26, 0x55}}) << 3 << "DurationText"
        << "1:15:07";
    // 0x1770 is 6000 minutes, or 100 hours. The third hour digit costs the last digit of the
    // seconds.
    QTest::newRow("layout B 100 hours cut to 8")
        << header({{4, 0x70}, {5, 0x17}, {6, 0}, {26, 0x55}}) << 3 << "DurationText"
        << "100:00:0";
    // Seconds are printed as stored and not carried into the minutes.
    QTest::newRow("layout B seconds above 99")
        << header({{4, 0}, {5, 0}, {6, 200}, {26, 0x55}}) << 3 << "DurationText"
        << "0:00:200";

    // Period.
    QTest::newRow("kind 1 period as text") << kind1({}) << 1 << "PeriodText"
                                           << "60   c";
    QTest::newRow("kind 1 four digits")
        << kind1({{12, '3'}, {13, '6'}, {14, '0'}, {15, '0'}}) << 1 << "PeriodText"
        << "3600 c";
    QTest::newRow("kind 2 period") << header({{12, 0x58}, {13, 0x02}}) << 2 << "PeriodText"
                                   << "600 c";
    // The five digits and the space already take 6 characters, so the unit is lost.
    QTest::newRow("kind 2 period cut to 6") << header({{12, 0xFF}, {13, 0xFF}}) << 2 << "PeriodText"
                                            << "65535 ";
    // Kind 3 reads the period from bytes 13 and 14, one place later than kind 2, as byte 12 holds
    // unit and liquid: 0x0E10 is 3600.
    QTest::newRow("kind 3 period")
        << header({{13, 0x10}, {14, 0x0E}, {26, 0x55}}) << 3 << "PeriodText"
        << "3600 c";

    // Maximum flow and its unit.
    QTest::newRow("layout A 50.00 m3/h")
        << header({{8, 0x00}, {9, 0x48}, {10, 0x42}, {11, 0x20}}) << 2 << "MaxFlowText"
        << "50,00 м3/ч";
    // The units mix Cyrillic and Latin letters that look alike, here a Cyrillic "с" and in the
    // next two rows a Latin "c". Retyping a literal can break the comparison invisibly.
    QTest::newRow("layout A l/s Cyrillic")
        << header({{8, 0x00}, {9, 0x48}, {10, 0x42}, {11, 0xC0}}) << 2 << "MaxFlowText"
        << "50 л/с";
    QTest::newRow("layout A m3/s Latin")
        << header({{8, 0x00}, {9, 0x48}, {10, 0x42}, {11, 0x50}}) << 2 << "MaxFlowText"
        << "50,0 м3/c";
    // Layout B has the full four-byte float in bytes 8 to 11, which moves the unit and liquid byte
    // to 12.
    QTest::newRow("layout B l/s Latin")
        << header({{8, 0}, {9, 0}, {10, 0x48}, {11, 0x42}, {12, 0x80}, {26, 0x55}}) << 3
        << "MaxFlowText"
        << "50 л/c";
    QTest::newRow("layout B m3/day")
        << header({{8, 0}, {9, 0}, {10, 0x48}, {11, 0x42}, {12, 0xF0}, {26, 0x55}}) << 3
        << "MaxFlowText"
        << "50,000 м3/сут";
    QTest::newRow("layout B big flow cut to 14")
        << header({{8, 0x00}, {9, 0x24}, {10, 0x74}, {11, 0x49}, {12, 0xF0}, {26, 0x55}}) << 3
        << "MaxFlowText"
        << "1E6 м3/сут";
    // The value is 1234567. With its unit the text has 16 characters, and the cut to 14 leaves
    // "м3/с" of "м3/сут", which reads like another unit.
    QTest::newRow("layout B long flow text cut")
        << header({{8, 0x38}, {9, 0xB4}, {10, 0x96}, {11, 0x49}, {12, 0xF0}, {26, 0x55}}) << 3
        << "MaxFlowText"
        << "1,23457E6 м3/с";

    // Liquid, both layouts.
    QTest::newRow("layout A code 6") << header({{11, 6}}) << 2 << "LiquidText"
                                     << "раст. масло ";
    QTest::newRow("layout A code 7") << header({{11, 7}}) << 2 << "LiquidText"
                                     << "нефть       ";
    QTest::newRow("layout B code 6") << header({{12, 6}, {26, 0x55}}) << 3 << "LiquidText"
                                     << "нефть       ";
    QTest::newRow("layout B code 7") << header({{12, 7}, {26, 0x55}}) << 3 << "LiquidText"
                                     << "спец. среда ";
    // The unit bits in the same byte must not disturb the liquid code: 0x20 still gives code 0.
    QTest::newRow("cold water") << header({{11, 0x20}}) << 2 << "LiquidText"
                                << "хол. вода   ";

    // Diameter.
    QTest::newRow("kind 1 diameter chars")
        << kind1({{20, ' '}, {21, '1'}, {22, '0'}, {23, '0'}, {24, ' '}, {25, ' '}}) << 1
        << "DiameterText"
        << " 100   мм";
    // Six characters from byte 18 plus " мм" make exactly 9; kind 1 reads its six from byte 20.
    QTest::newRow("kind 2 diameter chars")
        << header({{18, '5'}, {19, '0'}, {20, ' '}, {21, ' '}, {22, ' '}, {23, ' '}}) << 2
        << "DiameterText"
        << "50     мм";
    QTest::newRow("kind 3 diameter float")
        << header({{20, 0x00}, {21, 0x00}, {22, 0xC8}, {23, 0x42}, {26, 0x55}}) << 3
        << "DiameterText"
        << "100,0 мм";
    // 0x461C4000 is 10000.0. The text with its unit has ten characters, so the second "м" goes.
    QTest::newRow("kind 3 diameter cut to 9")
        << header({{20, 0x00}, {21, 0x40}, {22, 0x1C}, {23, 0x46}, {26, 0x55}}) << 3
        << "DiameterText"
        << "10000,0 м";

    // Volume, layout A.
    QTest::newRow("layout A volume cut to 11")
        << header({{0, 0x89}, {1, 0x67}, {2, 0x45}, {3, 0x23}}) << 2 << "VolumeText"
        << "234567,89 м";
    // Byte 7 set to 3 multiplies by ten: 12345678 becomes 123456780, beyond 8 digits. The exponent
    // form alone fills all 11 characters and leaves no room for the unit.
    QTest::newRow("layout A exponent form")
        << header({{0, 0x78}, {1, 0x56}, {2, 0x34}, {3, 0x12}, {7, 0x03}}) << 2 << "VolumeText"
        << "1,2345678E8";
    // In byte 7 the top bit is the sign and the low bits the scale: 0x81 is negative with one
    // decimal.
    QTest::newRow("layout A negative, one decimal")
        << header({{0, 0x45}, {1, 0x23}, {7, 0x81}}) << 2 << "VolumeText"
        << "-234,5 м3";
    // All eight digits must survive; at seven significant digits this would show as 67108870.
    QTest::newRow("layout A volume is not read as a float")
        << header({{0, 0x72}, {1, 0x88}, {2, 0x10}, {3, 0x67}, {7, 0x02}}) << 2 << "VolumeText"
        << "67108872 м3";
    QTest::newRow("layout A litres")
        << header({{0, 0x45}, {1, 0x23}, {7, 0x02}, {11, 0x80}}) << 2 << "VolumeText"
        << "2345 л";
    // Nibble 0x0A counts as ten units, with no check that it is a decimal digit.
    QTest::newRow("layout A nibbles above 9 untested")
        << header({{0, 0x0A}, {7, 0x02}}) << 2 << "VolumeText"
        << "10 м3";

    // Volume, layout B.
    QTest::newRow("layout B three decimals")
        << header({{0, 0x39}, {1, 0x30}, {26, 0x55}}) << 3 << "VolumeText"
        << "12,345 м3";
    // The count is 2500, still scaled to 2.5, but 0x10 in byte 7 asks for no decimals, and the
    // half rounds up to 3.
    QTest::newRow("layout B byte 7 = 0x10 shows whole")
        << header({{0, 0xC4}, {1, 0x09}, {7, 0x10}, {26, 0x55}}) << 3 << "VolumeText"
        << "3 м3";
    // Here the sign is the top bit of byte 3, not of byte 7, and it must be stripped before the
    // count is read.
    QTest::newRow("layout B negative")
        << header({{0, 0x39}, {1, 0x30}, {3, 0x80}, {7, 0x02}, {26, 0x55}}) << 3 << "VolumeText"
        << "-1234,5 м3";
    QTest::newRow("layout B volume is not read as a float")
        << header({{0, 0x08}, {1, 0x00}, {2, 0x00}, {3, 0x04}, {7, 0x03}, {26, 0x55}}) << 3
        << "VolumeText"
        << "67108872 м3";
    // The top two bits of byte 12 form the code: 0x80 gives 2, litres, while 0xC0 in the next row
    // gives 3. Byte 7 set to 4 multiplies by ten.
    QTest::newRow("layout B litres only for code 2")
        << header({{0, 0x39}, {1, 0x30}, {7, 0x04}, {12, 0x80}, {26, 0x55}}) << 3 << "VolumeText"
        << "123450 л";
    QTest::newRow("layout B code 3 is m3")
        << header({{0, 0x39}, {1, 0x30}, {7, 0x04}, {12, 0xC0}, {26, 0x55}}) << 3 << "VolumeText"
        << "123450 м3";
}

void TestHeaderDecoder::fields()
{
    QFETCH(ArchiveHeader, h);
    QFETCH(int, kind);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    HeaderTexts t;
    DecodeArchiveHeader(h, quint8(kind), t, QLatin1Char(','));
    const QMap<QString, QString> byName{
        {"ObjectText", t.ObjectText},     {"StartText", t.StartText},
        {"DurationText", t.DurationText}, {"PeriodText", t.PeriodText},
        {"MaxFlowText", t.MaxFlowText},   {"LiquidText", t.LiquidText},
        {"DiameterText", t.DiameterText}, {"VolumeText", t.VolumeText}};
    // A misspelt field name would otherwise fetch an empty string and fail with a misleading
    // comparison.
    QVERIFY2(byName.contains(field), qPrintable(field));
    QCOMPARE(byName.value(field), expected);
}

void TestHeaderDecoder::liquidCodesAboveSevenKeepTheOldText()
{
    // The same object goes through all three calls on purpose, since the rule concerns text left
    // by an earlier call.
    HeaderTexts t;
    // Code 8 has no entry in the table, so the text stays as constructed, empty. The next call
    // sets it with code 4, and code 15 then leaves it alone.
    DecodeArchiveHeader(header({{11, 0x08}}), 2, t, QLatin1Char(','));
    QCOMPARE(t.LiquidText, QString());
    DecodeArchiveHeader(header({{11, 0x04}}), 2, t, QLatin1Char(','));
    QCOMPARE(t.LiquidText, QStringLiteral("бензин      "));
    DecodeArchiveHeader(header({{12, 0x0F}, {26, 0x55}}), 3, t, QLatin1Char(','));
    QCOMPARE(t.LiquidText, QStringLiteral("бензин      "));
    // Every other field is written anew.
    QCOMPARE(t.ObjectText, QStringLiteral("№0"));
}

void TestHeaderDecoder::everyFieldStaysWithinItsMaximum()
{
    // All-0xFF and all-0x99 headers push every field to its longest form.
    for (const quint8 fill : {quint8(0xFF), quint8(0x99), quint8(0xA5)}) {
        ArchiveHeader h;
        h.fill(fill);
        for (const quint8 kind : {quint8(1), quint8(2), quint8(3)}) {
            // A fresh object per pass keeps liquid text from an earlier header out of the check.
            HeaderTexts t;
            DecodeArchiveHeader(h, kind, t, QLatin1Char(','));
            // These limits match the cut lengths in the table rows; a changed limit has to be
            // changed in both places.
            QVERIFY(t.ObjectText.size() <= 16);
            QVERIFY(t.StartText.size() <= 14);
            QVERIFY(t.DurationText.size() <= 8);
            QVERIFY(t.PeriodText.size() <= 6);
            QVERIFY(t.MaxFlowText.size() <= 14);
            QVERIFY(t.LiquidText.size() <= 12);
            QVERIFY(t.DiameterText.size() <= 9);
            QVERIFY(t.VolumeText.size() <= 11);
        }
    }
}

// The tests need no application object, so this main creates none. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(TestHeaderDecoder)
#include "tst_headerdecoder.moc"

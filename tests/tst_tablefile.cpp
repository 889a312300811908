#include "archive/cp1251.h"
#include "protocol/tablefile.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

using namespace tirel;

namespace {

// Ten lines: the number line, then nine values 1,5 2,5 ... 9,5 unless replaced.
QByteArray characteristic(const QByteArray &numberLine, const QByteArray &firstValue = "1,5",
                          const QByteArray &eol = "\n")
{
    QByteArray text = numberLine + eol + firstValue + eol;
    for (int i = 2; i <= 9; ++i)
        text += QByteArray::number(i) + ",5" + eol;
    return text;
}

// Value `index` starts at byte 2 + 4 × index, after the number; the last one, index 8, takes bytes
// 34 to 37, just before the CRC. The bytes are put together low first by shifting, which gives the
// same result whatever the machine's byte order.
float valueAt(const PropellerTable &table, int index)
{
    quint32 bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= quint32(table[2 + 4 * index + i]) << (8 * i);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Makes the 38 bytes of a table without its CRC: the number, then room for exactly nine values.
// Values not given stay zero, and a tenth would not fit.
QByteArray answerWith(quint16 number, std::initializer_list<float> values)
{
    QByteArray bytes(38, '\0');
    bytes[0] = char(number & 0xFF);
    bytes[1] = char(number >> 8);
    int offset = 2;
    for (float v : values) {
        quint32 bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        for (int i = 0; i < 4; ++i)
            bytes[offset + i] = char(bits >> (8 * i));
        offset += 4;
    }
    return bytes;
}

// The file is closed when the function returns, so the bytes are on disk before the caller has the
// file read.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class TestTableFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Under this locale the decimal separator is a comma, while the functions under test are given
    // theirs as an argument. A row with a point therefore shows that the argument decides.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian)); }

    void crcCheckValue()
    {
        const QByteArray text("123456789");
        QCOMPARE(tableCrc(reinterpret_cast<const quint8 *>(text.constData()), text.size()),
                 quint16(0x4B37));
    }

    void parse_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<float>("firstValue");

        // The letters and the number sign have to be skipped. The table gets the value 17, while
        // the file name keeps the digits as typed, 017.
        const QByteArray cyrNumber = toCp1251(u"Винт № 017");
        QTest::newRow("cp1251 number line keeps leading zeros")
            << characteristic(cyrNumber) << "," << true << 17 << "v017.tbl" << 1.5f;
        QTest::newRow("CR LF line ends")
            << characteristic(cyrNumber, "1,5", "\r\n") << "," << true << 17 << "v017.tbl" << 1.5f;
        QTest::newRow("point dropped: 12.5 is 125")
            << characteristic("5", "12.5") << "," << true << 5 << "v5.tbl" << 125.0f;
        QTest::newRow("sign dropped: -2,5 is 2.5")
            << characteristic("5", "-2,5") << "," << true << 5 << "v5.tbl" << 2.5f;
        // 70000 - 65536 = 4464 is stored in the table, but the file name keeps all the digits.
        QTest::newRow("number keeps its low 16 bits")
            << characteristic("70000") << "," << true << 4464 << "v70000.tbl" << 1.5f;
        // 2147483647 is 0x7FFFFFFF, whose low 16 bits are 0xFFFF. One more is refused further
        // down, so the range is checked before the number is cut to 16 bits.
        QTest::newRow("largest signed 32-bit number")
            << characteristic("2147483647") << "," << true << 0xFFFF << "v2147483647.tbl" << 1.5f;
        QTest::newRow("text after the tenth line feed ignored")
            << characteristic("8") + "trailing, 1,2,3"
            << "," << true << 8 << "v8.tbl" << 1.5f;
        QTest::newRow("comma leading a value")
            << characteristic("8", ",25") << "," << true << 8 << "v8.tbl" << 0.25f;

        // Dropping the last byte removes the tenth line feed. The line feeds are counted, so the
        // text is refused although all nine values are there.
        QTest::newRow("nine line feeds: last line unterminated")
            << characteristic("8").chopped(1) << "," << false << 0 << "" << 0.0f;
        QTest::newRow("eleven line feeds: extra empty line") << characteristic("8") + "\n"
                                                             << "," << false << 0 << "" << 0.0f;
        QTest::newRow("two commas")
            << characteristic("8", "1,2,3") << "," << false << 0 << "" << 0.0f;
        QTest::newRow("value line empty after filtering")
            << characteristic("8", "abc") << "," << false << 0 << "" << 0.0f;
        QTest::newRow("lone comma") << characteristic("8", ",") << "," << false << 0 << "" << 0.0f;
        // A comma is not dropped the way a point is: 1,5 is refused here and does not become 15.
        QTest::newRow("comma under a point separator")
            << characteristic("8") << "." << false << 0 << "" << 0.0f;
        QTest::newRow("no digit in the number line")
            << characteristic(toCp1251(u"Винт №")) << "," << false << 0 << "" << 0.0f;
        QTest::newRow("number beyond 32 bits")
            << characteristic("2147483648") << "," << false << 0 << "" << 0.0f;
        // A 1 followed by 40 zeros is 1e40, beyond the largest float, about 3.4e38. It is refused,
        // not stored as infinity.
        QTest::newRow("value beyond single precision")
            << characteristic("8", "1" + QByteArray(40, '0')) << "," << false << 0 << "" << 0.0f;
    }

    void parse()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, separator);
        QFETCH(bool, ok);
        BuiltTable built;
        const BuildOutcome outcome = ParseCharacteristic(content, separator.front(), built);
        QCOMPARE(outcome == BuildOutcome::Built, ok);
        // In the rows that must fail, the remaining columns are only fillers.
        if (!ok)
            return;
        QFETCH(int, number);
        QFETCH(QString, fileName);
        QFETCH(float, firstValue);
        QCOMPARE(int(tableNumber(built.table)), number);
        QCOMPARE(built.fileName, fileName);
        QCOMPARE(valueAt(built.table, 0), firstValue);
        // The last value being right shows that none of the nine was skipped or shifted.
        QCOMPARE(valueAt(built.table, 8), 9.5f);
        PropellerTable checked{};
        const QByteArray bytes(reinterpret_cast<const char *>(built.table.data()), 40);
        // The finished table must pass the same check as one read from a file, which also confirms
        // the CRC in its last two bytes.
        QCOMPARE(CheckTableBytes(bytes, checked), TableFileOutcome::Ok);
    }

    // The table file lands beside the characteristic file, whatever the current directory,
    // and replaces an older one of the same name.
    void buildWritesBesideTheCharacteristic()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir("chars"));
        const QString chars = dir.path() + "/chars";
        const QString source = chars + "/prop.txt";
        writeFile(source, characteristic(toCp1251(u"Винт № 017")));
        // An older file of another length is in the way, so any part of it left over would make
        // the size or the CRC wrong.
        writeFile(chars + "/v017.tbl", "old content");

        BuiltTable built;
        QCOMPARE(BuildTableFile(source, built), BuildOutcome::Built);
        QCOMPARE(built.directory, chars);
        // The path follows the text directly, with no space between them.
        QCOMPARE(createdFileText(built), QStringLiteral("Создан файл") + chars + "/v017.tbl");
        PropellerTable table{};
        QCOMPARE(ReadTableFile(chars + "/v017.tbl", table), TableFileOutcome::Ok);
        QCOMPARE(table, built.table);
        QVERIFY(!QFile::exists(QDir::currentPath() + "/v017.tbl"));
    }

    void buildErrorLeavesNoFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("bad value line") << characteristic("017", "1,2,3");
        QTest::newRow("nine line feeds") << characteristic("017").chopped(1);
        QTest::newRow("no number") << characteristic("none");
    }

    void buildErrorLeavesNoFile()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        writeFile(dir.path() + "/prop.txt", content);
        BuiltTable built;
        QCOMPARE(BuildTableFile(dir.path() + "/prop.txt", built), BuildOutcome::FormatError);
        // The source must be the only file left: a refused text may not leave even an empty table
        // behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"prop.txt"});
    }

    void readTableFile_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("flipByte");
        QTest::addColumn<TableFileOutcome>("outcome");
        QTest::newRow("good") << 40 << -1 << TableFileOutcome::Ok;
        QTest::newRow("39 bytes") << 39 << -1 << TableFileOutcome::WrongSize;
        QTest::newRow("41 bytes") << 41 << -1 << TableFileOutcome::WrongSize;
        // Byte 20 lies in the value with index 4, which takes bytes 18 to 21. Byte 39 in the next
        // row belongs to the CRC itself, so damage on either side is found.
        QTest::newRow("value byte changed") << 40 << 20 << TableFileOutcome::Corrupted;
        QTest::newRow("CRC high byte changed") << 40 << 39 << TableFileOutcome::Corrupted;
    }

    void readTableFile()
    {
        QFETCH(int, size);
        QFETCH(int, flipByte);
        QFETCH(TableFileOutcome, outcome);
        BuiltTable built;
        QCOMPARE(ParseCharacteristic(characteristic("12"), QLatin1Char(','), built),
                 BuildOutcome::Built);
        QByteArray bytes(reinterpret_cast<const char *>(built.table.data()), 40);
        // 39 cuts off the CRC's high byte, 41 adds a zero after an intact table, and 40 changes
        // nothing. The size has to be exact, even if the first 40 bytes are good.
        bytes.resize(size, '\0');
        if (flipByte >= 0)
            bytes[flipByte] = char(bytes[flipByte] ^ 0x01);
        QTemporaryDir dir;
        writeFile(dir.path() + "/v12.tbl", bytes);
        PropellerTable table{};
        QCOMPARE(ReadTableFile(dir.path() + "/v12.tbl", table), outcome);
        if (outcome == TableFileOutcome::Ok)
            QCOMPARE(table, built.table);
    }

    // A table file that cannot be read is no format error: the system's reason is given.
    void unreadableTableFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("a folder") << "v12.tbl";
        QTest::newRow("no such file") << "v13.tbl";
    }

    void unreadableTableFile()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        // The folder is made for both rows: one reads it as if it were a file, and the other asks
        // for a name that does not exist.
        QVERIFY(QDir(dir.path()).mkdir("v12.tbl"));
        PropellerTable table{};
        QString reason;
        QCOMPARE(ReadTableFile(dir.filePath(name), table, &reason), TableFileOutcome::Unreadable);
        QVERIFY(!reason.isEmpty());
        QVERIFY(reason != TableTexts::formatError());
    }

    void readbackValue_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("12.5") << 12.5f << "12,500";
        // The value is first rounded to six significant digits, 1234.57, and then written with
        // three decimals, which gives the final zero.
        QTest::newRow("sixth significant digit rounds") << 1234.5678f << "1234,570";
        QTest::newRow("below the third decimal") << 0.0001f << "0,000";
        QTest::newRow("zero") << 0.0f << "0,000";
        QTest::newRow("negative") << -2.5f << "-2,500";
        QTest::newRow("six integer digits") << 999999.0f << "999999,000";
        QTest::newRow("seven integer digits") << 1234567.0f << "1,23457E6";
        // Rounding to six digits turns 9999999 into 1.00000E7. The exponent form drops trailing
        // zeros, which leaves 1E7, while 999999 above still fits the plain form.
        QTest::newRow("rounds up to seven digits") << 9999999.0f << "1E7";
        QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << "Nan";
        QTest::newRow("infinite") << -std::numeric_limits<float>::infinity() << "-Inf";
    }

    void readbackValue()
    {
        QFETCH(float, value);
        QFETCH(QString, text);
        // The name is qualified because this test method has the same name and would hide the
        // function.
        QCOMPARE(tirel::readbackValue(value, QLatin1Char(',')), text);
    }

    void readbackFile_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QByteArray>("firstLine");
        // Numbers 0, 1 and 2 are written as symbols and others as digits. The letters are single
        // bytes in code page 1251: 0xD7 is Ч and 0xCA is the Cyrillic К, not the Latin letter.
        QTest::newRow("Ч") << 0 << QByteArray("\xD7");
        QTest::newRow("Cyrillic К") << 1 << QByteArray("\xCA");
        QTest::newRow("star") << 2 << QByteArray("*");
        QTest::newRow("typed number") << 101 << QByteArray("101");
    }

    void readbackFile()
    {
        QFETCH(int, number);
        QFETCH(QByteArray, firstLine);
        const QByteArray answer =
            answerWith(quint16(number), {12.5f, 1234.5678f, 0.0001f, 1, 2, 3, 4, 5, -6.25f});
        // Each of the ten lines ends in CR LF, the last one included.
        const QByteArray expected = firstLine +
                                    "\r\n12,500\r\n1234,570\r\n0,000\r\n1,000\r\n2,000\r\n"
                                    "3,000\r\n4,000\r\n5,000\r\n-6,250\r\n";
        QCOMPARE(readbackFileContent(answer, QLatin1Char(',')), expected);
    }
};

QTEST_GUILESS_MAIN(TestTableFile)
#include "tst_tablefile.moc"

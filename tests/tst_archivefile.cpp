/*
 * Checks how a downloaded file is split into archives and how the kind of an archive is told from
 * its header, using small byte strings built by hand. ReadArchiveTable turns the table at the
 * front into start addresses, archiveSpan subtracts the address base to get an offset and a
 * length, and ExtractArchive cuts out those bytes. The last test hands whole byte strings, well
 * formed or not, to exerciseArchive. Qt Test runs each _data slot before its namesake, which then
 * runs once per row.
 */
#include "archive/archivefile.h"
#include "fuzz/archivepipeline.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>

#include <QTest>

using namespace tirel;

// QTest::addColumn and QFETCH carry values by meta-type, so the header type must be declared
// before kindDetection uses it. The macro has to stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(ArchiveHeader)

namespace {

// A download file: `table` bytes, then 0xFF up to the table size, then `bodySize` bytes.
QByteArray download(const QByteArray &table, int tableSize, int bodySize)
{
    QByteArray bytes = table;
    // The padding doubles as the end entry, since an entry made only of 0xFF closes the list.
    bytes.append(QByteArray(tableSize - table.size(), char(0xFF)));
    // The bytes count up and wrap at 256, so in the bodies of 90 and 200 bytes used here no value
    // repeats and a cut at a wrong offset shows.
    for (int i = 0; i < bodySize; ++i)
        bytes.append(char(i));
    return bytes;
}

ArchiveHeader withPeriodBytes(const QByteArray &four, quint8 byte26 = 0)
{
    // Everything not set below stays 0. `four` must hold at least four bytes, hence the texts
    // padded with spaces.
    ArchiveHeader h{};
    for (int i = 0; i < 4; ++i)
        h[12 + i] = quint8(four[i]);
    h[26] = byte26;
    return h;
}

} // namespace

class TestArchiveFile : public QObject {
    Q_OBJECT

private slots:
    void tableForms_data();
    void tableForms();
    void fiftyEntriesHaveNoEndEntry();
    void spansAndExtraction();
    void extractionNeverReadsOutside_data();
    void extractionNeverReadsOutside();
    void kindDetection_data();
    void kindDetection();
    void recordCounts();
    void anyBytesDecodeSafely_data();
    void anyBytesDecodeSafely();
};

void TestArchiveFile::tableForms_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<int>("speedIndex");
    QTest::addColumn<int>("deviceKind");
    QTest::addColumn<int>("tableSize");
    QTest::addColumn<int>("base");
    QTest::addColumn<QVector<quint32>>("starts");

    // Three bytes per entry, lowest first: 61 01 00 is 0x000161 = 353, and 353 - 203 = 150, the
    // first byte after the table.
    QTest::newRow("0xAA three bytes, right behind the table")
        << QByteArray("\x61\x01\x00\xE1\x01\x00", 6) << 2 << 0xAA << 150 << 203
        << QVector<quint32>{353, 481};
    // The second address lies far beyond this file of 350 bytes and is still listed: the table
    // reader does not check addresses against the file size.
    QTest::newRow("0xAA third byte is bits 16-23")
        << QByteArray("\x61\x01\x00\x00\x00\x01", 6) << 3 << 0xAA << 150 << 203
        << QVector<quint32>{353, 65536};
    QTest::newRow("0xAB little-endian at 19200") << QByteArray("\x2E\x01\x48\x01", 4) << 2 << 0xAB
                                                 << 100 << 202 << QVector<quint32>{302, 328};
    // 01 19 is 0x0119 = 281, and 281 - 181 = 100. Read low byte first it would be 0x1901 = 6401.
    QTest::newRow("0xAB big-endian at 9600") << QByteArray("\x01\x19\x01\x33", 4) << 1 << 0xAB
                                             << 100 << 181 << QVector<quint32>{281, 307};
    QTest::newRow("0xAA at 9600 reads two bytes high first, base 182")
        << QByteArray("\x01\x18\x01\x32", 4) << 1 << 0xAA << 100 << 182
        << QVector<quint32>{280, 306};
    // The whole table is padding, so the list is empty, yet the address base is still set.
    QTest::newRow("first entry all 0xFF")
        << QByteArray() << 2 << 0xAB << 100 << 202 << QVector<quint32>{};
    QTest::newRow("0xFF in one byte only is an entry")
        << QByteArray("\x2E\xFF", 2) << 2 << 0xAB << 100 << 202 << QVector<quint32>{0xFF2E};
}

void TestArchiveFile::tableForms()
{
    QFETCH(QByteArray, table);
    QFETCH(int, speedIndex);
    QFETCH(int, deviceKind);
    QFETCH(int, tableSize);
    QFETCH(QVector<quint32>, starts);
    const ArchiveTable t =
        ReadArchiveTable(download(table, tableSize, 200), quint8(speedIndex), quint8(deviceKind));
    QTEST(int(t.AddressBase), "base");
    QCOMPARE(t.ArchiveStarts, starts);
    QCOMPARE(t.ArchiveCount(), starts.size());
}

void TestArchiveFile::fiftyEntriesHaveNoEndEntry()
{
    QByteArray table;
    for (int k = 0; k < 50; ++k) {
        // Starts at the first byte after a 100-byte table with base 202. The fiftieth address is
        // 302 + 30 * 49 = 1772 = 0x06EC, stored as EC 06.
        const int address = 302 + 30 * k;
        table.append(char(address & 0xFF)).append(char(address >> 8));
    }
    // The 51st position holds what would be a valid entry: it is never read.
    table.append(char(0x2E)).append(char(0x01));
    const ArchiveTable t = ReadArchiveTable(table + QByteArray(3000, 'x'), 2, 0xAB);
    QCOMPARE(t.ArchiveCount(), 50);
    QCOMPARE(t.ArchiveStarts.last(), quint32(302 + 30 * 49));

    // A file cut inside its table ends the list where the file ends.
    QCOMPARE(ReadArchiveTable(table.left(7), 2, 0xAB).ArchiveCount(), 3);
    // Two bytes are no whole three-byte entry. In the same way the seven bytes above gave three
    // two-byte entries, and the odd byte was dropped.
    QCOMPARE(ReadArchiveTable(QByteArray("\x61\x01", 2), 2, 0xAA).ArchiveCount(), 0);
}

void TestArchiveFile::spansAndExtraction()
{
    // Two archives: 40 bytes at offset 100, then the rest of the file.
    const QByteArray file = download(QByteArray("\x2E\x01\x56\x01", 4), 100, 90);
    // Addresses 302 and 342 less base 202 give offsets 100 and 140. An archive ends where the next
    // one starts, and the last ends with the file: 190 - 140 = 50 bytes.
    const ArchiveTable t = ReadArchiveTable(file, 2, 0xAB);
    QCOMPARE(t.ArchiveCount(), 2);
    const ArchiveSpan first = archiveSpan(t, 1, file.size());
    QCOMPARE(first.offset, 100);
    QCOMPARE(first.length, 40);
    const ArchiveSpan last = archiveSpan(t, 2, file.size());
    QCOMPARE(last.offset, 140);
    QCOMPARE(last.length, 50);
    QCOMPARE(ExtractArchive(file, first.offset, first.length), file.mid(100, 40));
    QCOMPARE(ExtractArchive(file, last.offset, last.length), file.mid(140));
    // Numbers outside 1..ArchiveCount have no span.
    QCOMPARE(archiveSpan(t, 0, file.size()).length, 0);
    QCOMPARE(archiveSpan(t, 3, file.size()).length, 0);
}

void TestArchiveFile::extractionNeverReadsOutside_data()
{
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("expectedSize");

    QTest::newRow("runs past the end: shorter") << qint64(150) << qint64(100) << 40;
    QTest::newRow("length 0") << qint64(10) << qint64(0) << 0;
    QTest::newRow("negative length") << qint64(10) << qint64(-5) << 0;
    QTest::newRow("offset at the end") << qint64(190) << qint64(5) << 0;
    QTest::newRow("offset past the end") << qint64(5000) << qint64(5) << 0;
    // A negative offset gives nothing at all; it is not clipped to the 30 bytes that would overlap
    // the file.
    QTest::newRow("negative offset") << qint64(-20) << qint64(50) << 0;
}

void TestArchiveFile::extractionNeverReadsOutside()
{
    QFETCH(qint64, offset);
    QFETCH(qint64, length);
    const QByteArray file(190, 'a');
    QTEST(int(ExtractArchive(file, offset, length).size()), "expectedSize");
    // An entry below the address base gives a negative offset, and so no bytes.
    ArchiveTable t;
    t.AddressBase = 202;
    t.ArchiveStarts = {100};
    const ArchiveSpan span = archiveSpan(t, 1, file.size());
    QVERIFY(ExtractArchive(file, span.offset, span.length).isEmpty());
}

// The rows fix an order of tests. Byte 26 equal to 0x55, 0xA5 or 0xFF gives kind 3 whatever bytes
// 12 to 15 hold. Otherwise those four give kind 1 if they are a decimal number as text, without a
// leading 0, left-aligned and padded with spaces. The remaining rows are kind 2.
void TestArchiveFile::kindDetection_data()
{
    QTest::addColumn<ArchiveHeader>("header");
    QTest::addColumn<int>("kind");

    QTest::newRow("'60  '") << withPeriodBytes("60  ") << 1;
    QTest::newRow("four digits") << withPeriodBytes("1200") << 1;
    QTest::newRow("three digits") << withPeriodBytes("900 ") << 1;
    QTest::newRow("one digit") << withPeriodBytes("5   ") << 1;
    QTest::newRow("leading 0") << withPeriodBytes("0600") << 2;
    QTest::newRow("digit after a space") << withPeriodBytes("6 0 ") << 2;
    QTest::newRow("leading space") << withPeriodBytes(" 60 ") << 2;
    // The colon is 0x3A, right after '9', so this row catches a digit test whose upper bound is
    // one too high.
    QTest::newRow("colon after digits") << withPeriodBytes("6:  ") << 2;
    QTest::newRow("binary period") << withPeriodBytes(QByteArray("\x58\x02\x30\x12", 4)) << 2;
    QTest::newRow("marker 0x55") << withPeriodBytes("60  ", 0x55) << 3;
    QTest::newRow("marker 0xA5 whatever 12-15 hold") << withPeriodBytes("60  ", 0xA5) << 3;
    QTest::newRow("marker 0xFF") << withPeriodBytes(QByteArray(4, '\0'), 0xFF) << 3;
    // The length is given because the bytes include zeros, where a plain C string would end.
    QTest::newRow("well number high byte 0x55")
        << withPeriodBytes(QByteArray("\x58\x02\0\0", 4), 0x55) << 3;
    QTest::newRow("other byte 26") << withPeriodBytes("60  ", 0x54) << 1;
}

void TestArchiveFile::kindDetection()
{
    QFETCH(ArchiveHeader, header);
    QTEST(int(DetectArchiveKind(header)), "kind");
}

void TestArchiveFile::recordCounts()
{
    QCOMPARE(RecordWidth(1), 3);
    QCOMPARE(RecordWidth(2), 3);
    QCOMPARE(RecordWidth(3), 4);
    QCOMPARE(recordCount(27, 1), 0);
    QCOMPARE(recordCount(10, 3), 0);
    // Only whole records count: 44 bytes less the 27 of the header leave 17, and 17 / 3 = 5 with 2
    // bytes dropped.
    QCOMPARE(recordCount(27 + 3 * 5 + 2, 2), 5);
    QCOMPARE(recordCount(27 + 4 * 5 + 3, 3), 5);
    // The header of a short file reads its missing bytes as 0.
    const ArchiveHeader h = headerAt(QByteArray("\x01\x02", 2));
    QCOMPARE(h[1], quint8(2));
    QCOMPARE(h[26], quint8(0));
    // From offset 5 a 30-byte file has 25 bytes left, so header bytes 0 to 24 are real and the
    // rest read as 0.
    QCOMPARE(headerAt(QByteArray(30, '\x07'), 5)[21], quint8(7));
    QCOMPARE(headerAt(QByteArray(30, '\x07'), 5)[25], quint8(0));
}

void TestArchiveFile::anyBytesDecodeSafely_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray(1, '\x55');
    QTest::newRow("26 bytes") << QByteArray(26, '\x31');
    QTest::newRow("27 bytes of 0xFF") << QByteArray(27, '\xFF');
    QTest::newRow("header and a partial record") << QByteArray(27, '\x99') + QByteArray(2, '\x7F');
    QTest::newRow("entries pointing outside")
        << QByteArray("\xFE\xFF\xFE\xFF\x00\x00\xFF\x00\x00", 9) + QByteArray(120, '\x12');
    // Read as two bytes, low first, the entries are 0x0200 = 512 and then 0x012E = 302, so the
    // first archive would end before it starts.
    QTest::newRow("entries going backwards")
        << QByteArray("\x00\x02\x2E\x01\x61\x01\x00", 7) + QByteArray(200, '\xA5');
    // Earlier findings of the fuzzer.
    const QDir findings(tirel::test::testDataPath(QStringLiteral("/fuzz/archive")));
    // Each file becomes a row named after it, so a new finding is covered by placing it in the
    // directory. An empty directory adds no rows.
    for (const QString &name : findings.entryList(QDir::Files)) {
        QFile f(findings.filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QTest::newRow(qPrintable(name)) << f.readAll();
    }
}

void TestArchiveFile::anyBytesDecodeSafely()
{
    // Aborts on a broken promise: a field over its maximum, a report that lost records, an
    // extraction outside the file, a record time that does not read back.
    QFETCH(QByteArray, bytes);
    // Returning at all is the pass. An abort ends the whole program, so the rows after the failing
    // one do not run.
    tirel::fuzz::exerciseArchive(bytes);
}

QTEST_APPLESS_MAIN(TestArchiveFile)
#include "tst_archivefile.moc"

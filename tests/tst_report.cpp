/*
 * Checks the archive report at three levels: the lines for the screen, the bytes of the saved
 * file, and the output of the tirel command run as a separate process. Archives are either short
 * byte arrays built in place or sample files, and decode() turns an archive's header into the
 * kind, texts and parameters that the report functions take. Expected results are written out in
 * the tests or read from golden files. The table and save functions get the year as an argument,
 * so only the command depends on the clock.
 */
#include "archive/cp1251.h"
#include "archive/report.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tirel;

namespace {

// A file that cannot be opened gives an empty array, just like an empty file, so
// savedFileMatchesGolden() checks what it read before comparing.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

QString dataPath(const QString &name)
{
    return tirel::test::testDataPath(QStringLiteral("/")) + name;
}

// A kind 2 archive starting 05.03 14:30, period 60 s, two decimals, m3/h, with `records`.
QByteArray wellArchive(const QByteArray &records, quint8 day = 0x05, quint8 month = 0x03)
{
    QByteArray a(27, '\0');
    // The period takes two bytes, low byte first: 60 here and 0 in byte 13 make 60 s, while 0xFF
    // in both makes 65535 s.
    a[12] = 60;
    // Minute, hour, day and month hold one decimal digit per half byte, so 0x14 is 14 hours and a
    // caller passes 0x31 for the 31st.
    a[14] = 0x30;
    a[15] = 0x14;
    a[16] = char(day);
    a[17] = char(month);
    a[11] = 0x20;
    return a + records;
}

struct Decoded {
    quint8 kind = 0;
    HeaderTexts texts;
    RecordParameters params;
};

// The kind has to be detected first, since the texts and the record parameters are both read
// according to it. The archive must hold at least the 27 header bytes.
Decoded decode(const QByteArray &archive)
{
    Decoded d;
    const ArchiveHeader h = headerAt(archive);
    d.kind = DetectArchiveKind(h);
    DecodeArchiveHeader(h, d.kind, d.texts, QLatin1Char(','));
    d.params = ReadRecordParameters(h, d.kind);
    return d;
}

} // namespace

class TestReport : public QObject {
    Q_OBJECT

private slots:
    void headerBlock();
    void tableLines();
    void tableTimesMatchTheRecordClock();
    void timeErrorStopsTheTable();
    void savedFileMatchesGolden_data();
    void savedFileMatchesGolden();
    void savedFileLayout();
    void cliReportMatchesGolden();
    void cliReportErrors_data();
    void cliReportErrors();
};

void TestReport::headerBlock()
{
    HeaderTexts t;
    t.ObjectText = QStringLiteral("123");
    t.VolumeText = QStringLiteral("1,00 м3");
    const QVector<ReportLine> well = ReportHeaderLines(2, t);
    // The checked positions fit eight groups of three lines: the first label is at 1 and its value
    // at 2, the next label at 4, and the last pair at 22 and 23.
    QCOMPARE(well.size(), 24);
    QCOMPARE(well[1].text, QStringLiteral("     № скважины:"));
    QVERIFY(well[1].bold);
    QCOMPARE(well[2].text, QString(52, QLatin1Char(' ')) + QStringLiteral("123"));
    QVERIFY(!well[2].bold);
    QCOMPARE(well[4].text, QStringLiteral("     Начало регистрации (день/месяц/час:минута):"));
    QCOMPARE(well[22].text, QStringLiteral("     Объем:"));
    QCOMPARE(well[23].text, QString(52, QLatin1Char(' ')) + QStringLiteral("1,00 м3"));
    for (const ReportLine &line : well) {
        QCOMPARE(line.pointSize, 12);
        if (line.text.isEmpty())
            QVERIFY(!line.bold);
    }
    // The texts are the same as above, so only the kind can change the labels: kinds 1 and 3 name
    // an object instead of a well, and the kind 3 start label adds the year.
    const QVector<ReportLine> object = ReportHeaderLines(3, t);
    QCOMPARE(object[1].text, QStringLiteral("     объект:"));
    QCOMPARE(object[4].text,
             QStringLiteral("     Начало регистрации (день/месяц/год/час:минута):"));
    QCOMPARE(ReportHeaderLines(1, t)[1].text, QStringLiteral("     объект:"));

    const QVector<ReportLine> head = ReportTableHeadLines(QStringLiteral("л/c"));
    QCOMPARE(head.size(), 3);
    QCOMPARE(head[0].text, QString());
    QCOMPARE(head[1].text,
             QStringLiteral("      Дата и время измерения,       Измеренное значение,"));
    QCOMPARE(head[2].text, QStringLiteral("      месяц/день/час-мин:сек                 л/c"));
    // The empty first line is bold here, unlike the empty lines of the header block.
    for (const ReportLine &line : head)
        QVERIFY(line.bold && line.pointSize == 12);
}

// A kind 2 record is the upper three bytes of a little-endian float. 99 45 41 is 0x41459900, about
// 12.34985, which rounds to 12.35 at two decimals; 96 18 4B is 0x4B189600, exactly 9999872. The
// patterns for the two marks differ only in the sign bit.
void TestReport::tableLines()
{
    // 12.35 (3-byte), above Qmax, below -Qmax, a value wider than 8, and a 2-byte remainder.
    const QByteArray records = QByteArray("\x99\x45\x41", 3) + QByteArray("\xFF\xFF\x7F", 3) +
                               QByteArray("\xFF\xFF\xFF", 3) + QByteArray("\x96\x18\x4B", 3) +
                               QByteArray("\x01\x02", 2);
    const QByteArray archive = wellArchive(records);
    const Decoded d = decode(archive);
    QCOMPARE(d.kind, quint8(2));
    QString error;
    const QStringList lines = ReportTableText(archive, d.params, 2026, &error).split('\n');
    QVERIFY(error.isEmpty());
    const QString lead(18, QLatin1Char(' ')), gap(33, QLatin1Char(' '));
    // Numbers are padded to 8 characters, so 12.35 gets three spaces, but the 10 characters of
    // 9999872.00 are not cut. The two leftover bytes give no line; the empty last item comes from
    // the final newline.
    QCOMPARE(lines, (QStringList{lead + "05.03 14:30:00" + gap + "   12.35",
                                 lead + "05.03 14:31:00" + gap + " Q>Qmax",
                                 lead + "05.03 14:32:00" + gap + " Q<-Qmax",
                                 lead + "05.03 14:33:00" + gap + "9999872.00", QString()}));
    // With its leading space the upper mark has 7 characters and is not padded to 8, so this line
    // ends one character early.
    QCOMPARE(lines[1].size(), 18 + 14 + 33 + 7);

    // Kind 3 starts one period after the start.
    QByteArray k3(27, '\0');
    k3[26] = char(0x55);
    k3[13] = char(0x58);
    k3[14] = 0x02;
    k3[4] = 100; // minutes: no cut of the period
    k3[15] = 0x31;
    k3[16] = 0x12;
    k3[18] = 0x23;
    k3[19] = 0x50;
    k3.append(QByteArray("\x00\x00\x80\x3F", 4));
    const Decoded d3 = decode(k3);
    // The start is 31.12 23:50, so the first record, one ten-minute period later, already falls in
    // the new year. Kind 3 records are whole four-byte floats: 00 00 80 3F is 1.0, printed here
    // without decimals.
    QCOMPARE(ReportTableText(k3, d3.params, 2026), lead + "01.01 00:00:00" + gap + "       1\n");

    // A header alone gives no lines and no error.
    QCOMPARE(ReportTableText(wellArchive({}), d.params, 2026, &error), QString());
    QVERIFY(error.isEmpty());
}

void TestReport::tableTimesMatchTheRecordClock()
{
    // 700 records 65535 s apart run over the leap day, the year end and past 256 days:
    // every line carries the time that FormatRecordTime gives for its index.
    QByteArray archive = wellArchive(QByteArray(700 * 3, '\0'), 0x28, 0x02);
    archive[12] = char(0xFF);
    archive[13] = char(0xFF);
    const Decoded d = decode(archive);
    QCOMPARE(d.params.RecordPeriod, quint16(65535));
    const QStringList lines = ReportTableText(archive, d.params, 2024).split('\n');
    QCOMPARE(lines.size(), 701);
    for (int i = 0; i < 700; ++i) {
        const QString expected =
            FormatRecordTime(d.params.StartStamp, d.params.RecordPeriod, quint32(i), 2024);
        QCOMPARE(lines[i].mid(18, 14), expected);
    }
    // 65535 s is 18 h 12 min 15 s, which takes 28.02 14:30:00 to the next day, 29.02 in a leap
    // year. This fixed value is needed because the loop takes its expected times from
    // FormatRecordTime itself.
    QCOMPARE(lines[1].mid(18, 14), QStringLiteral("29.02 08:42:15"));
}

void TestReport::timeErrorStopsTheTable()
{
    // April has 30 days, so the very first of the three records has an impossible time.
    const QByteArray archive = wellArchive(QByteArray(9, '\0'), 0x31, 0x04);
    const Decoded d = decode(archive);
    QString error;
    QCOMPARE(ReportTableText(archive, d.params, 2026, &error), QString());
    QCOMPARE(error, QStringLiteral("'31.04 14:30:00' is not a valid date and time"));

    // The save keeps the header lines and the rule line.
    error.clear();
    const QByteArray saved = SavedReportBytes(archive, d.kind, d.texts, d.params, 2026, &error);
    QCOMPARE(error, QStringLiteral("'31.04 14:30:00' is not a valid date and time"));
    // Eight header lines and the rule line, with no record line after them.
    QCOMPARE(saved.count("\r\n"), 9);
    QVERIFY(saved.endsWith(QByteArray(72, '_') + "\r\n"));
}

void TestReport::savedFileMatchesGolden_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("golden");

    QTest::newRow("kind 1") << "kind1_object.vlx"
                            << "kind1_object.txt";
    QTest::newRow("kind 1, both marks") << "kind1_overrange.vlx"
                                        << "kind1_overrange.txt";
    QTest::newRow("kind 2") << "kind2_well.vlx"
                            << "kind2_well.txt";
    QTest::newRow("kind 3") << "kind3_object.vlx"
                            << "kind3_object.txt";
    QTest::newRow("kind 3, both marks") << "kind3_overrange.vlx"
                                        << "kind3_overrange.txt";
    QTest::newRow("header only") << "header_only.vlx"
                                 << "header_only.txt";
}

void TestReport::savedFileMatchesGolden()
{
    QFETCH(QString, archive);
    QFETCH(QString, golden);
    const QByteArray bytes = readFile(dataPath(QStringLiteral("reports/") + archive));
    // Also catches a missing sample, which reads as 0 bytes, before its header is decoded.
    QVERIFY(bytes.size() >= 27);
    const Decoded d = decode(bytes);
    QString error;
    const QByteArray saved = SavedReportBytes(bytes, d.kind, d.texts, d.params, 2026, &error);
    QVERIFY(error.isEmpty());
    const QByteArray expected = readFile(dataPath(QStringLiteral("reports/") + golden));
    QVERIFY(!expected.isEmpty());
    // On a difference the actual bytes are kept in the temp folder under the golden file's name,
    // ready for a comparison by hand.
    if (saved != expected) {
        QFile out(QDir::temp().filePath(golden));
        if (out.open(QIODevice::WriteOnly))
            out.write(saved);
        QFAIL(qPrintable(QStringLiteral("differs from the golden file; written to ") +
                         out.fileName()));
    }
}

void TestReport::savedFileLayout()
{
    // Byte for byte: Windows-1251, CR LF after every line, values from column 56.
    const QByteArray archive =
        wellArchive(QByteArray("\x99\x45\x41", 3) + QByteArray("\xFF\xFF\x7F", 3));
    Decoded d = decode(archive);
    const QList<QByteArray> lines =
        SavedReportBytes(archive, d.kind, d.texts, d.params, 2026).split('\n');
    // Eight header lines, the rule and two records make 11. Splitting at LF leaves each CR in
    // place and adds an empty item at the end.
    QCOMPARE(lines.size(), 12);
    QCOMPARE(lines.last(), QByteArray());
    for (int i = 0; i < 11; ++i)
        QVERIFY(lines[i].endsWith('\r'));
    QCOMPARE(lines[0],
             toCp1251(QStringLiteral("     № скважины:")) + QByteArray(36, ' ') + "   ...\r");
    // The 16-character label is padded to 52, then come three spaces, three dots and the CR.
    // Offsets can be counted in bytes because Windows-1251 uses one byte per character.
    QCOMPARE(lines[0].size(), 52 + 3 + 3 + 1);
    QCOMPARE(lines[1], toCp1251(QStringLiteral("     Начало регистрации (день/месяц/час:минута):"
                                               "       03/05/14:30\r")));
    QCOMPARE(lines[3].indexOf("60 c"), 55);
    QCOMPARE(lines[8], QByteArray(72, '_') + '\r');
    // Saved record lines have no indent. A number is set to end 20 characters after the time, here
    // 15 spaces and 5 characters, while a mark follows the time after a single space.
    QCOMPARE(lines[9], "05.03 14:30:00" + QByteArray(15, ' ') + "12.35 " +
                           toCp1251(QStringLiteral("м3/ч")) + '\r');
    QCOMPARE(lines[10], "05.03 14:31:00 Q>Qmax " + toCp1251(QStringLiteral("м3/ч")) + '\r');
    // The Latin c of "м3/c" stays Latin, the Cyrillic с of "л/с" becomes 0xF1.
    d.params.FlowUnit = QStringLiteral("л/с");
    QVERIFY(SavedReportBytes(archive, d.kind, d.texts, d.params, 2026).endsWith("\xEB/\xF1\r\n"));
}

void TestReport::cliReportMatchesGolden()
{
    // These samples stay clear of February, so the real clock's year does not matter.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char *name : {"kind2_well", "kind3_overrange"}) {
        const QString archive = dataPath(QStringLiteral("reports/%1.vlx").arg(name));
        const QByteArray golden = readFile(dataPath(QStringLiteral("reports/%1.txt").arg(name)));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The golden bytes are Windows-1251, so under the C locale the comparison would fail if
        // the command encoded its output through the locale.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
        p.setProcessEnvironment(env);
        p.start(tirel::test::buildPath(QStringLiteral("/tirel")),
                {QStringLiteral("report"), archive});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.readAllStandardOutput(), golden);

        const QString out = dir.filePath(QStringLiteral("%1.txt").arg(name));
        // The first run has finished, so the same QProcess can start again, and it keeps the
        // environment set above.
        p.start(tirel::test::buildPath(QStringLiteral("/tirel")),
                {QStringLiteral("report"), archive, QStringLiteral("-o"), out});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.readAllStandardOutput(), QByteArray());
        QCOMPARE(readFile(out), golden);
    }
}

void TestReport::cliReportErrors_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("message");

    QTest::newRow("missing file") << QByteArray() << "cannot read";
    QTest::newRow("shorter than the header")
        << QByteArray(26, '\x11') << "26 bytes, shorter than the 27-byte archive header";
    QTest::newRow("invalid start") << wellArchive(QByteArray(6, '\0'), 0x31, 0x04)
                                   << "'31.04 14:30:00' is not a valid date and time";
}

void TestReport::cliReportErrors()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.vlx"));
    // The file object goes out of scope with this block, which flushes and closes the file before
    // the command starts.
    if (!content.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QProcess p;
    p.start(tirel::test::buildPath(QStringLiteral("/tirel")), {QStringLiteral("report"), path});
    QVERIFY(p.waitForFinished(30000));
    QVERIFY(p.exitCode() != 0);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QVERIFY2(err.contains(message), qPrintable(err));
}

// This main creates no GUI application, so the report functions tested here must work without one.
QTEST_GUILESS_MAIN(TestReport)
#include "tst_report.moc"

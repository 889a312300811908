/*
 * Checks generated archives against the decoders that read them, so the generator and the decoders
 * must agree on layout, value range and over-range marks. Archives are built in memory from a
 * kind, a record count, a seed and a mark interval, then read back header first, since the header
 * yields the record width used to step through the records. Further tests hold the files on disk
 * to the generator's exact bytes and look up archives through a download's table. A deliberate
 * change to the generator's output therefore also needs the sample files regenerated.
 */
#include "archive/headerdecoder.h"
#include "archive/recorddecoder.h"
#include "devices/archivegen.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cmath>

using namespace tirel;
using tirel::sim::ArchiveSpec;

// QtTest pairs each slot with the one of the same name ending in _data and runs it once per row
// added there; the row's columns are fetched by name.
class TestArchiveGen : public QObject {
    Q_OBJECT

private slots:
    void archivesAreWhatTheDecodersExpect_data();
    void archivesAreWhatTheDecodersExpect();
    void overRangeMarks();
    void deterministicFromTheSeed();
    void committedSamplesComeFromTheGenerator_data();
    void committedSamplesComeFromTheGenerator();
    void downloadTablesLocateEveryArchive_data();
    void downloadTablesLocateEveryArchive();
};

void TestArchiveGen::archivesAreWhatTheDecodersExpect_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("kind 1") << 1;
    QTest::newRow("kind 2") << 2;
    QTest::newRow("kind 3") << 3;
}

void TestArchiveGen::archivesAreWhatTheDecodersExpect()
{
    QFETCH(int, kind);
    for (quint32 seed = 1; seed <= 60; ++seed) {
        // 7 and 50 share no factor, so seeds 1 to 50 give every count from 0 to 49 once; seed 50
        // gives the empty archive (350 % 50 = 0).
        const int records = int(seed * 7 % 50);
        const QByteArray a = sim::generateArchive({quint8(kind), records, seed, 0});
        // A 27-byte header, then 4 bytes a record for kind 3 and 3 for the others: seed 1 makes 7
        // records, so 55 or 48 bytes.
        QCOMPARE(a.size(), 27 + records * (kind == 3 ? 4 : 3));
        const ArchiveHeader h = headerAt(a);
        QCOMPARE(int(DetectArchiveKind(h)), kind);
        const RecordParameters p = ReadRecordParameters(h, quint8(kind));
        // A period of 0 is accepted only for an archive without records.
        QVERIFY(p.RecordPeriod > 0 || records == 0);
        // Valid in every year: no 29 February, no day past the 28th.
        QVERIFY(RecordStart(p.StartStamp, 2026, nullptr, nullptr));
        QVERIFY(RecordStart(p.StartStamp, 2027, nullptr, nullptr));
        QVERIFY(p.MaxFlow > 0);
        for (int i = 0; i < records; ++i) {
            // The stride is the decoded width: with 4-byte records, record 2 starts at 27 + 2 * 4
            // = 35.
            const RecordValue v =
                DecodeRecordValue(a.constData() + 27 + i * p.RecordWidth, p.RecordWidth);
            QCOMPARE(TopByteOverRange(v), OverRange::None);
            QVERIFY(std::isfinite(v.value));
            // The limit leaves 0.1 % of slack above the maximum flow, and a failure prints the
            // seed that reproduces it.
            QVERIFY2(std::fabs(v.value) <= p.MaxFlow * 1.001f, qPrintable(QString::number(seed)));
        }
        if (kind == 3) {
            // The duration covers the records, so the period is never cut.
            const int minutes = quint8(a[4]) | quint8(a[5]) << 8;
            // Bytes 4 and 5 hold whole minutes, low byte first, and byte 6 the remaining seconds:
            // 0x2C, 0x01 and 30 make 300 minutes and 30 seconds, 18030 s.
            QCOMPARE(qint64(minutes) * 60 + quint8(a[6]), qint64(records) * p.RecordPeriod);
        }
        HeaderTexts t;
        DecodeArchiveHeader(h, quint8(kind), t, QLatin1Char(','));
        QVERIFY(!t.LiquidText.isEmpty());
        // An E would mean the volume was written with an exponent.
        QVERIFY(!t.VolumeText.contains(QLatin1Char('E')));
    }
}

void TestArchiveGen::overRangeMarks()
{
    // These two kinds cover both record widths, 3 and 4 bytes.
    for (const quint8 kind : {quint8(1), quint8(3)}) {
        const QByteArray a = sim::generateArchive({kind, 40, 9, 5});
        const RecordParameters p = ReadRecordParameters(headerAt(a), kind);
        int above = 0, below = 0;
        for (int i = 0; i < 40; ++i) {
            const RecordValue v =
                DecodeRecordValue(a.constData() + 27 + i * p.RecordWidth, p.RecordWidth);
            const OverRange strict = StrictOverRange(v);
            // An interval of 5 marks records 4, 9, up to 39, which is 8 of the 40, and no others;
            // the counts below require them to split evenly between the two directions.
            QCOMPARE(strict != OverRange::None, i % 5 == 4);
            QCOMPARE(TopByteOverRange(v), strict);
            above += strict == OverRange::AboveQmax;
            below += strict == OverRange::BelowMinusQmax;
        }
        QCOMPARE(above, 4);
        QCOMPARE(below, 4);
    }
}

void TestArchiveGen::deterministicFromTheSeed()
{
    const ArchiveSpec spec{3, 500, 42, 11};
    QCOMPARE(sim::generateArchive(spec), sim::generateArchive(spec));
    // Only the seed differs, so it alone must change the bytes.
    QVERIFY(sim::generateArchive({3, 500, 43, 11}) != sim::generateArchive(spec));
    QCOMPARE(sim::generateArchive({2, 0, 5, 0}).size(), 27);
}

void TestArchiveGen::committedSamplesComeFromTheGenerator_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("bytes");

    // Every file of sim/samples is one the generator makes, and the test copies of the samples
    // (tests/data/reports) are the samples.
    const QDir samples(tirel::test::testDataPath(QStringLiteral("/../../sim/samples")));
    const QDir reports(tirel::test::testDataPath(QStringLiteral("/reports")));
    QStringList generated;
    for (const auto &[name, bytes] : sim::sampleFiles()) {
        generated << name;
        QTest::newRow(qPrintable(name)) << samples.filePath(name) << bytes;
        // The reports folder may hold just some of the samples; a copy gets its own row only if it
        // exists.
        if (reports.exists(name))
            QTest::newRow(qPrintable(QStringLiteral("reports/") + name))
                << reports.filePath(name) << bytes;
    }
    QStringList committed = samples.entryList(QDir::Files, QDir::Name);
    committed.removeAll(QStringLiteral("README.md"));
    generated.sort();
    // Both lists are sorted, so this fails for a sample missing on disk as well as for a stray
    // file; only the README is exempt.
    QCOMPARE(committed, generated);
    for (const QString &name : reports.entryList({QStringLiteral("*.vlx")}, QDir::Files))
        QVERIFY2(generated.contains(name),
                 qPrintable(name + " in tests/data/reports is no sample"));
}

void TestArchiveGen::committedSamplesComeFromTheGenerator()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, bytes);
    QFile f(path);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
    QCOMPARE(f.readAll(), bytes);
}

void TestArchiveGen::downloadTablesLocateEveryArchive_data()
{
    QTest::addColumn<int>("speedIndex");
    QTest::addColumn<int>("deviceKind");
    QTest::newRow("0xAB at 9600") << 1 << 0xAB;
    QTest::newRow("0xAB at 19200") << 2 << 0xAB;
    QTest::newRow("0xAA at 115200") << 3 << 0xAA;
    QTest::newRow("0xAA at 9600") << 1 << 0xAA;
}

void TestArchiveGen::downloadTablesLocateEveryArchive()
{
    QFETCH(int, speedIndex);
    QFETCH(int, deviceKind);
    QVector<QByteArray> archives;
    // Counts of 30, 60, 90, 120 and 150 give every archive a different length, so a span taken
    // from the wrong table entry cannot match.
    for (quint32 seed = 1; seed <= 5; ++seed)
        archives.append(sim::generateArchive({1, int(seed * 30), seed, 0}));
    // The last archive is a bare header, so the final span must come out as exactly 27 bytes.
    archives.append(sim::generateArchive({1, 0, 6, 0}));
    const QByteArray file = sim::generateDownload(archives, quint8(speedIndex), quint8(deviceKind));
    // Beyond the table, 150 bytes for 0xAA and 100 otherwise, come six headers and 450 records of
    // 3 bytes: 162 + 1350 = 1512.
    QCOMPARE(file.size() - (deviceKind == 0xAA ? 150 : 100), 27 * 6 + 3 * 30 * (1 + 2 + 3 + 4 + 5));
    const ArchiveTable table = ReadArchiveTable(file, quint8(speedIndex), quint8(deviceKind));
    QCOMPARE(table.ArchiveCount(), archives.size());
    // Table entries are numbered from 1, the list from 0.
    for (int k = 1; k <= table.ArchiveCount(); ++k) {
        const ArchiveSpan span = archiveSpan(table, k, file.size());
        QCOMPARE(ExtractArchive(file, span.offset, span.length), archives[k - 1]);
    }

    // Fifty archives fill the table without an end entry; more are left out.
    const QVector<QByteArray> many(55, sim::generateArchive({1, 2, 1, 0}));
    const QByteArray full = sim::generateDownload(many, quint8(speedIndex), quint8(deviceKind));
    QCOMPARE(ReadArchiveTable(full, quint8(speedIndex), quint8(deviceKind)).ArchiveCount(), 50);
}

QTEST_APPLESS_MAIN(TestArchiveGen)
#include "tst_archivegen.moc"

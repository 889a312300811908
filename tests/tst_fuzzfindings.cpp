#include "fuzz/inputchecks.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace tirel;

// Replays the seeds and the earlier findings of the input fuzzers (tests/data/fuzz/<target>/, see
// scripts/fuzz) through the same checks the fuzzers make; a broken promise aborts.
class TestFuzzFindings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void replays_data();
    void replays();
};

void TestFuzzFindings::replays_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("bytes");

    // Every fuzz target (tests/fuzz/fuzz_NAME.cpp), so that a new one cannot be left out; the
    // archive fuzzer's findings are replayed by tst_archivefile.
    QStringList targets;
    const QDir sources(tirel::test::testDataPath(QStringLiteral("/../fuzz")));
    for (QString name :
         sources.entryList({QStringLiteral("fuzz_*.cpp")}, QDir::Files, QDir::Name)) {
        name = name.mid(5).chopped(4);
        if (name != QLatin1String("archive"))
            targets << name;
    }
    QVERIFY2(!targets.isEmpty(), "no fuzz targets in tests/fuzz");
    for (const QString &target : std::as_const(targets)) {
        const QDir dir(tirel::test::testDataPath(QStringLiteral("/fuzz/")) + target);
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QTest::newRow(qPrintable(target + QLatin1Char('/') + name)) << target << f.readAll();
        }
        // Every target also takes the empty input and a run of each extreme byte.
        QTest::newRow(qPrintable(target + QStringLiteral("/empty"))) << target << QByteArray();
        QTest::newRow(qPrintable(target + QStringLiteral("/zeros")))
            << target << QByteArray(300, '\0');
        QTest::newRow(qPrintable(target + QStringLiteral("/ones")))
            << target << QByteArray(300, char(0xFF));
    }
}

void TestFuzzFindings::replays()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, bytes);

    if (target == QLatin1String("tablefile")) {
        fuzz::exerciseTableFiles(bytes);
    } else if (target == QLatin1String("framedecoder")) {
        fuzz::exerciseFrameDecoder(bytes);
    } else if (target == QLatin1String("driverframe")) {
        fuzz::exerciseDriverFraming(bytes);
    } else if (target == QLatin1String("portfile")) {
        QTemporaryDir work;
        QVERIFY(work.isValid());
        fuzz::exercisePortFile(bytes, work.path());
    } else if (target == QLatin1String("summaryrows")) {
        fuzz::exerciseSummaryRows(bytes);
    } else if (target == QLatin1String("shelfindex")) {
        QTemporaryDir work;
        QVERIFY(work.isValid());
        fuzz::exerciseShelfIndex(bytes, work.path());
    } else {
        QFAIL("no such fuzz target");
    }
}

QTEST_APPLESS_MAIN(TestFuzzFindings)
#include "tst_fuzzfindings.moc"

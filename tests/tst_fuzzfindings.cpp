#include "fuzz/inputchecks.h"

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

    // The archive fuzzer's findings are replayed by tst_archivefile.
    const QStringList targets{"tablefile", "framedecoder", "driverframe", "portfile",
                              "summaryrows"};
    for (const QString &target : targets) {
        const QDir dir(QStringLiteral(TIREL_TEST_DATA "/fuzz/") + target);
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
    } else {
        QFAIL("no such fuzz target");
    }
}

QTEST_APPLESS_MAIN(TestFuzzFindings)
#include "tst_fuzzfindings.moc"

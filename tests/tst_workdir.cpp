#include "app/workdir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tirel;

// Where the window's work files go when the current directory is no choice of the operator's.
class TestWorkDir : public QObject {
    Q_OBJECT

private slots:
    void choice_data()
    {
        // Folders below the temporary one; "blocked/..." lies under a plain file, so nothing can
        // be made there whoever runs the test.
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("appData");
        QTest::addColumn<bool>("installed"); // the installer's marker beside the program
        QTest::addColumn<QString>("chosen");
        QTest::newRow("beside the program") << "prog"
                                            << "data" << false << "prog";
        QTest::newRow("program folder not writable") << "blocked/prog"
                                                     << "data/sub" << false << "data/sub";
        QTest::newRow("nowhere") << "blocked/prog"
                                 << "blocked/data" << false << "";
        // An installed copy in a folder it can write (Program Files for an administrator, or
        // under Wine) still keeps its work files in the user's folder.
        QTest::newRow("installed, program folder writable") << "prog"
                                                            << "data/sub" << true << "data/sub";
        QTest::newRow("installed, user's folder not writable") << "prog"
                                                               << "blocked/data" << true << "";
    }

    void choice()
    {
        QFETCH(QString, program);
        QFETCH(QString, appData);
        QFETCH(bool, installed);
        QFETCH(QString, chosen);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile blocker(dir.filePath(QStringLiteral("blocked")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("prog"))));
        if (installed) {
            QFile marker(dir.filePath(QStringLiteral("prog/")) +
                         QLatin1String(InstalledMarkerName));
            QVERIFY(marker.open(QIODevice::WriteOnly));
        }

        const QString result = chooseWorkDir(dir.filePath(program), dir.filePath(appData));
        QCOMPARE(result, chosen.isEmpty() ? QString() : dir.filePath(chosen));
        if (!chosen.isEmpty()) {
            QVERIFY(QFileInfo(result).isDir()); // made when missing
            // The probe leaves nothing behind.
            QCOMPARE(QDir(result).entryList(QDir::Files | QDir::Hidden), QStringList());
        }
        if (installed) {
            // Nothing was made in the program's folder, not even the probe.
            QCOMPARE(
                QDir(dir.filePath(QStringLiteral("prog"))).entryList(QDir::Files | QDir::Hidden),
                QStringList{QLatin1String(InstalledMarkerName)});
        }
    }
};

QTEST_GUILESS_MAIN(TestWorkDir)
#include "tst_workdir.moc"

// The programs' help as a shell and a packager use it: help and version on standard output
// with exit 0 before any window system is touched, a usage error on standard error with exit
// 2, and a help that standard output cannot take fails and says why.
#include "testpaths.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run {
    int exitCode = -1;
    bool crashed = false;
    QString out;
    QString err;
};

// Runs a program of the build with no display of any kind: no X, no Wayland, no platform
// chosen for Qt. A program that reached for the window system aborts here.
Run runWithoutDisplay(const QString &program, const QStringList &args,
                      const QString &stdoutFile = QString())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    // The system's reasons in English.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    QProcess p;
    p.setProcessEnvironment(env);
    if (!stdoutFile.isEmpty())
        p.setStandardOutputFile(stdoutFile);
    p.start(tirel::test::buildPath(QStringLiteral("/")) + program, args);
    Run run;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        run.err = QStringLiteral("(did not end)");
        return run;
    }
    run.crashed = p.exitStatus() != QProcess::NormalExit;
    run.exitCode = run.crashed ? -1 : p.exitCode();
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

} // namespace

class TestProgramHelp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void helpAndVersionWithoutDisplay_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("start"); // a regular expression the output starts with

        for (const char *help : {"--help", "-h"}) {
            QTest::addRow("tirel-gui %s", help)
                << "tirel-gui" << QStringList{help} << "usage: tirel-gui \\[--user-work-dir\\]";
            QTest::addRow("tirel-makesamples %s", help)
                << "tirel-makesamples" << QStringList{help} << "usage: tirel-makesamples DIR";
            QTest::addRow("tirel-devsim %s", help)
                << "tirel-devsim" << QStringList{help} << "Usage: .*tirel-devsim";
        }
        // Help wins wherever it stands, even after a file name.
        QTest::newRow("tirel-gui FILE --help")
            << "tirel-gui" << QStringList{"a.vlx", "--help"} << "usage: tirel-gui";
        QTest::newRow("tirel-gui --version")
            << "tirel-gui" << QStringList{"--version"} << "tirel-gui \\d+\\.\\d+";
        QTest::newRow("tirel-makesamples --version")
            << "tirel-makesamples" << QStringList{"--version"} << "tirel-makesamples \\d+\\.\\d+";
        QTest::newRow("tirel-devsim --version")
            << "tirel-devsim" << QStringList{"--version"} << "tirel-devsim \\d+\\.\\d+";
    }

    void helpAndVersionWithoutDisplay()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(QString, start);
        const Run run = runWithoutDisplay(program, args);
        QVERIFY2(!run.crashed, qPrintable(run.err));
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(QRegularExpression(QLatin1Char('^') + start).match(run.out).hasMatch(),
                 qPrintable(run.out));
        QVERIFY(run.out.endsWith(QLatin1Char('\n')));
        QCOMPARE(run.err, QString());
    }

    void usageErrors_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("named"); // what the message names

        QTest::newRow("tirel-gui unknown option")
            << "tirel-gui" << QStringList{"--frobnicate"} << "--frobnicate";
        QTest::newRow("tirel-gui unknown option after a file")
            << "tirel-gui" << QStringList{"a.vlx", "-x"} << "-x";
        QTest::newRow("tirel-gui two files")
            << "tirel-gui" << QStringList{"a.vlx", "b.vlx"} << "b.vlx";
        QTest::newRow("tirel-makesamples unknown option")
            << "tirel-makesamples" << QStringList{"--frobnicate"} << "--frobnicate";
        QTest::newRow("tirel-makesamples no folder")
            << "tirel-makesamples" << QStringList{} << "usage";
        QTest::newRow("tirel-devsim unknown option")
            << "tirel-devsim" << QStringList{"--frobnicate"} << "frobnicate";
        QTest::newRow("tirel-devsim argument") << "tirel-devsim" << QStringList{"COM1"} << "COM1";
    }

    // The usage on standard error, nothing on standard output, exit 2, and no folder or file
    // made of the mistaken argument.
    void usageErrors()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(QString, named);
        const QString cwd = QDir::currentPath();
        QTemporaryDir dir;
        QDir::setCurrent(dir.path());
        const Run run = runWithoutDisplay(program, args);
        const QStringList left =
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QDir::setCurrent(cwd);
        QVERIFY2(!run.crashed, qPrintable(run.err));
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.contains(named), qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("usage: ") + program), qPrintable(run.err));
        QCOMPARE(left, QStringList());
    }

    // Each help speaks of the platform it runs on: here the Linux variables and signals, never
    // Windows' work folder or console (tests/wine/package.sh checks the Windows help).
    void helpOfThePlatform_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("says");
        QTest::addColumn<QStringList>("never");
        QTest::newRow("tirel-gui --help")
            << "tirel-gui" << QStringList{"--help"}
            << QStringList{"$XDG_DATA_HOME/tirel", "TIREL_WORK_DIR", "TIREL_PORT_DIR"}
            << QStringList{"%LOCALAPPDATA%", "tirel-gui.exe", "Explorer"};
        QTest::newRow("tirel --help")
            << "tirel" << QStringList{"--help"} << QStringList{"SIGHUP", "TIREL_PORT_DIR"}
            << QStringList{"Windows console", "Ctrl-C", "cmd"};
    }

    void helpOfThePlatform()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(QStringList, says);
        QFETCH(QStringList, never);
        const Run run = runWithoutDisplay(program, args);
        QCOMPARE(run.exitCode, 0);
        for (const QString &text : says)
            QVERIFY2(run.out.contains(text),
                     qPrintable(text + QLatin1String(" missing:\n") + run.out));
        for (const QString &text : never)
            QVERIFY2(!run.out.contains(text),
                     qPrintable(text + QLatin1String(" found:\n") + run.out));
    }

    void helpToAFullDevice_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("tirel --help") << "tirel" << QStringList{"--help"};
        QTest::newRow("tirel help report") << "tirel" << QStringList{"help", "report"};
        QTest::newRow("tirel --version") << "tirel" << QStringList{"--version"};
        QTest::newRow("tirel-gui --help") << "tirel-gui" << QStringList{"--help"};
        QTest::newRow("tirel-gui --version") << "tirel-gui" << QStringList{"--version"};
        QTest::newRow("tirel-devsim --help") << "tirel-devsim" << QStringList{"--help"};
        QTest::newRow("tirel-devsim --version") << "tirel-devsim" << QStringList{"--version"};
        QTest::newRow("tirel-makesamples --help") << "tirel-makesamples" << QStringList{"--help"};
    }

    // `--help >/dev/full`: the help was not given, so the exit status is not 0, and standard
    // error says why.
    void helpToAFullDevice()
    {
        if (!QFile::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full on this system");
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        const Run run = runWithoutDisplay(program, args, QStringLiteral("/dev/full"));
        QVERIFY2(!run.crashed, qPrintable(run.err));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("standard output: No space left on device")),
                 qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(TestProgramHelp)
#include "tst_programhelp.moc"

// Every recorded exchange in tests/data/traces replayed against the program: the command ends
// as it did when recorded, the device sees the same bytes, the work folder holds the same files,
// to the byte, and the replayed run's own trace holds the same exchange.

#include "testpaths.h"
#include "traceexchange.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString TracesDir = tirel::test::testDataPath(QStringLiteral("/traces"));

// Relative path -> content of every file under `root`.
QMap<QString, QByteArray> filesUnder(const QString &root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.insert(QDir(root).relativeFilePath(path), file.readAll());
    }
    return files;
}

QStringList words(const QString &text)
{
    return text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Starts the simulator playing the device of a recorded trace, its port link in `ports`.
void startReplay(QProcess &devsim, const QString &ports, const QString &trace)
{
    devsim.start(tirel::test::buildPath(QStringLiteral("/tirel-devsim")),
                 {QStringLiteral("--dir"), ports, QStringLiteral("--replay"), trace});
}

// Starts the tool in `work`, with the port links of `ports`, in the C locale.
void startTool(QProcess &tirel, const QString &ports, const QString &work, const QStringList &args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TIREL_PORT_DIR"), ports);
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    tirel.setProcessEnvironment(env);
    tirel.setWorkingDirectory(work);
    tirel.start(tirel::test::buildPath(QStringLiteral("/tirel")), args);
}

} // namespace

class TestTraces : public QObject {
    Q_OBJECT

private slots:
    void replayed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QStringList>("inputs");
        QFile cases(TracesDir + QStringLiteral("/cases"));
        QVERIFY(cases.open(QIODevice::ReadOnly | QIODevice::Text));
        while (!cases.atEnd()) {
            const QString line = QString::fromUtf8(cases.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const QStringList fields = line.split(QLatin1Char('|'));
            QCOMPARE(fields.size(), 5);
            const QString name = fields[0].trimmed();
            QTest::newRow(qPrintable(name))
                << name << fields[1].trimmed().toInt() << words(fields[3]) << words(fields[4]);
        }
    }

    void replayed()
    {
        QFETCH(QString, name);
        QFETCH(int, status);
        QFETCH(QStringList, command);
        QFETCH(QStringList, inputs);
        QTemporaryDir ports;
        QTemporaryDir work;
        for (const QString &input : inputs)
            QVERIFY(
                QFile::copy(TracesDir + QStringLiteral("/inputs/") + input, work.filePath(input)));

        QProcess devsim;
        startReplay(devsim, ports.path(),
                    TracesDir + QLatin1Char('/') + name + QStringLiteral(".trace"));
        QVERIFY2(devsim.waitForReadyRead(10000), "build the tirel-devsim target first");

        QProcess tirel;
        const QString again = ports.filePath(QStringLiteral("again.trace"));
        startTool(tirel, ports.path(), work.path(),
                  command + QStringList{QStringLiteral("--trace"), again});
        QVERIFY(tirel.waitForFinished(30000));
        const QByteArray said = tirel.readAllStandardError();
        QVERIFY2(tirel.exitStatus() == QProcess::NormalExit, said.constData());
        QVERIFY2(tirel.exitCode() == status, said.constData());

        devsim.terminate();
        QVERIFY(devsim.waitForFinished(10000));
        const QByteArray replay = devsim.readAllStandardError();
        QVERIFY2(devsim.exitCode() == 0, replay.constData());

        QCOMPARE(filesUnder(work.path()), filesUnder(TracesDir + QLatin1Char('/') + name));
        QFile recorded(TracesDir + QLatin1Char('/') + name + QStringLiteral(".trace"));
        QFile replayed(again);
        QVERIFY(recorded.open(QIODevice::ReadOnly) && replayed.open(QIODevice::ReadOnly));
        QCOMPARE(exchangeOf(tirel::ParseWireTrace(replayed.readAll())),
                 exchangeOf(tirel::ParseWireTrace(recorded.readAll())));
    }

    // A trace that could not be saved is said before the device is asked: the command fails,
    // names the file and writes nothing.
    void traceNotSaved()
    {
        QTemporaryDir ports;
        QTemporaryDir work;
        QProcess devsim;
        startReplay(devsim, ports.path(), TracesDir + QStringLiteral("/table-read.trace"));
        QVERIFY(devsim.waitForReadyRead(10000));
        QProcess tirel;
        const QString nowhere = work.filePath(QStringLiteral("missing/t.trace"));
        startTool(tirel, ports.path(), work.path(),
                  {QStringLiteral("table"), QStringLiteral("read"), QStringLiteral("black"),
                   QStringLiteral("--trace"), nowhere});
        QVERIFY(tirel.waitForFinished(30000));
        QCOMPARE(tirel.exitCode(), 1);
        QVERIFY(QString::fromLocal8Bit(tirel.readAllStandardError()).contains(nowhere));
        QVERIFY(!QFileInfo::exists(work.filePath(QStringLiteral("black_vint.txt"))));
        devsim.terminate();
        QVERIFY(devsim.waitForFinished(10000));
    }

    // A trace played against another command stops at the first byte that differs, and says
    // which it was.
    void otherCommandStopsTheReplay()
    {
        QTemporaryDir ports;
        QTemporaryDir work;
        QProcess devsim;
        startReplay(devsim, ports.path(), TracesDir + QStringLiteral("/table-read.trace"));
        QVERIFY(devsim.waitForReadyRead(10000));
        QProcess tirel;
        startTool(tirel, ports.path(), work.path(),
                  {QStringLiteral("table"), QStringLiteral("read"), QStringLiteral("red")});
        QVERIFY(devsim.waitForFinished(10000));
        QCOMPARE(devsim.exitCode(), 1);
        const QString said = QString::fromLocal8Bit(devsim.readAllStandardError());
        QVERIFY2(said.contains(QStringLiteral("program byte 2 (trace line ")) &&
                     said.contains(QStringLiteral("expected 20, received 21")),
                 qPrintable(said));
        QVERIFY(tirel.waitForFinished(30000));
        QCOMPARE(tirel.exitCode(), 1);
    }
};

QTEST_GUILESS_MAIN(TestTraces)
#include "tst_traces.moc"

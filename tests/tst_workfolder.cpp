// Work folders and output folders shared by runs, against simulated devices: two runs at once,
// a FIFO planted at a work file, a run killed in the middle, a full disk, a full standard
// output. No run may report success while its data went elsewhere, and no failure may destroy
// earlier work.
#include "app/mainform.h"
#include "archive/folderlock.h"
#include "archive/inputfile.h"
#include "archive/workfiles.h"
#include "devices/archivegen.h"
#include "exchangewait.h"
#include "scriptedprompts.h"
#include "sim/devicesim.h"

#include "fulldisk.h"
#include "setfiles.h"
#include "testpaths.h"
#include "toolruns.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace tirel;
using namespace tirel::sim;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                               QDir::NoDotAndDotDot);
}

QStringList temporaries(const QString &dir)
{
    return entries(dir).filter(QLatin1String(StagedPrefix));
}

bool isFifo(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

QList<QByteArray> archivesOf(int count, int records, int seed)
{
    QList<QByteArray> archives;
    for (int k = 0; k < count; ++k)
        archives << generateArchive({1, records, quint32(seed * 10 + k + 1), 0});
    return archives;
}

// Archive k of the set in `dir`.
QString vlx(const QString &dir, int k)
{
    return setFile(dir, k);
}

// Another run that holds a folder: it takes the lock the program takes (flock on the folder).
bool holdFolder(QProcess &holder, const QString &dir)
{
    holder.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import fcntl, os, sys, time\n"
                                 "fd = os.open(sys.argv[1], os.O_RDONLY)\n"
                                 "fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
                                 "print('held', flush=True)\n"
                                 "time.sleep(60)\n"),
                  dir});
    return holder.waitForReadyRead(10000) && holder.readAll().startsWith("held");
}

} // namespace

class TestWorkFolder : public QObject, ToolRuns {
    Q_OBJECT

    void launch(QProcess &p, const QStringList &args, const QString &dir,
                const QString &stdoutFile = QString()) const
    {
        start(p, tool(), args, dir, {}, stdoutFile);
    }

    Run run(const QStringList &args, const QString &dir, const QString &stdoutFile = QString())
    {
        QProcess p;
        launch(p, args, dir, stdoutFile);
        return finish(p);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo::exists(tool()), "build tirel first");
        m_ports = folder(QStringLiteral("ports"));
    }

    void twoDownloadsAtOnce_data();
    void twoDownloadsAtOnce();
    void fifoAtAWorkFile_data();
    void fifoAtAWorkFile();
    void killedRunKeepsTheEarlierFile_data();
    void killedRunKeepsTheEarlierFile();
    void overwriteOnAFullDisk_data();
    void overwriteOnAFullDisk();
    void loggingOnAFullDisk_data();
    void loggingOnAFullDisk();
    void fullStandardOutput_data();
    void fullStandardOutput();
    void windowRefusesBeforeAskingTheDevice_data();
    void windowRefusesBeforeAskingTheDevice();
    void windowFinishesAnInterruptedSet();
};

void TestWorkFolder::twoDownloadsAtOnce_data()
{
    QTest::addColumn<QString>("shared");
    QTest::newRow("one work folder, two output folders") << "work";
    QTest::newRow("one output folder, two work folders") << "output";
    QTest::newRow("an output folder another run is writing") << "output held";
}

// Two meters, each paced at 9600 baud so that the transfers overlap. Every archive a run
// reports is its own device's: a second run in one work folder or into one output folder is
// refused at once, naming the first, before its device is asked anything.
void TestWorkFolder::twoDownloadsAtOnce()
{
    QFETCH(QString, shared);
    const QString tag = QString(QTest::currentDataTag()).remove(QLatin1Char(' '));
    const QList<QByteArray> setA = archivesOf(3, 300, 1);
    const QList<QByteArray> setB = archivesOf(4, 500, 2);
    const auto paced = [](const QList<QByteArray> &archives) {
        return [archives](DeviceConfig &c) {
            c.baud = 9600;
            c.pacing = true;
            c.archives = archives;
        };
    };
    auto meterA = startDevice(FlowMeter2, 1, paced(setA));
    auto meterB = startDevice(FlowMeter2, 2, paced(setB));
    QVERIFY(meterA && meterB);
    const QString workA = folder(QStringLiteral("workA-") + tag);
    const QString workB = shared == QLatin1String("work") ? workA : folder("workB-" + tag);
    const QString outA = folder(QStringLiteral("outA-") + tag);
    const QString outB = shared == QLatin1String("work") ? folder("outB-" + tag) : outA;

    if (shared == QLatin1String("output held")) {
        QProcess holder;
        QVERIFY(holdFolder(holder, outA));
        const Run r = run({"download", "-o", outA, "--port", "COM2", "--speed", "9600"}, workB);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(folderBusyText(outA, "python3", holder.processId())),
                 qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        QVERIFY(entries(outA).isEmpty());
        // Refused before the scan: the output folder is held for the whole run.
        QCOMPARE(meterB->observed().probes, 0);
        QVERIFY(!QFile::exists(QDir(workB).filePath("bigtmp.dat")));
        holder.kill();
        holder.waitForFinished();
        return;
    }

    QProcess first;
    launch(first, {"download", "-o", outA, "--port", "COM1", "--speed", "9600"}, workA);
    QByteArray firstErr;
    QVERIFY(waitForText(first, firstErr, "выполняется считывание"));
    const qint64 firstPid = first.processId();
    const Run second = run({"download", "-o", outB, "--port", "COM2", "--speed", "9600"}, workB);
    QVERIFY(first.waitForFinished(60000));
    firstErr += first.readAllStandardError();
    const QByteArray firstOut = first.readAllStandardOutput();

    QVERIFY2(first.exitCode() == 0, firstErr.constData());
    QCOMPARE(firstOut.count('\n'), 3);
    for (int k = 1; k <= 3; ++k)
        QCOMPARE(readAll(vlx(outA, k)), setA[k - 1]);
    QVERIFY(!QFile::exists(vlx(outA, 4)));
    QVERIFY(!QFile::exists(QDir(workA).filePath("bigtmp.dat")));
    QCOMPARE(second.exitCode, 1);
    QVERIFY(second.out.isEmpty());
    // Refused at once, whether the work folder or the output folder is shared: the second
    // meter was never asked, nothing was written for it.
    QVERIFY2(second.err.contains(
                 folderBusyText(shared == QLatin1String("work") ? workA : outA, "tirel", firstPid)),
             qPrintable(second.err));
    QCOMPARE(meterB->observed().probes, 0);
    if (shared == QLatin1String("work"))
        QVERIFY(entries(outB).isEmpty());
    else
        QVERIFY(!QFile::exists(QDir(workB).filePath("bigtmp.dat")));
    QVERIFY(temporaries(workA).isEmpty());
    QVERIFY(temporaries(outA).isEmpty());
}

void TestWorkFolder::fifoAtAWorkFile_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("fifo");
    QTest::newRow("download, bigtmp.dat")
        << int(FlowMeter2) << QStringList{"download"} << "bigtmp.dat";
    QTest::newRow("download, s_tmp.lort")
        << int(MeasuringUnit) << QStringList{"download"} << "s_tmp.lort";
    QTest::newRow("log, lort_log.txt")
        << int(MeasuringUnit) << QStringList{"log", "--count", "5"} << "lort_log.txt";
    QTest::newRow("log --array, lort_log.txt")
        << int(MeasuringUnit) << QStringList{"log", "--array"} << "lort_log.txt";
    QTest::newRow("table read black, black_vint.txt")
        << int(MeasuringUnit) << QStringList{"table", "read", "black"} << "black_vint.txt";
}

// A FIFO with no writer or reader would hold a blocking open for ever: the command refuses
// it at once, before the device is asked anything, and leaves it as it is.
void TestWorkFolder::fifoAtAWorkFile()
{
    QFETCH(int, kind);
    QFETCH(QStringList, args);
    QFETCH(QString, fifo);
    auto device = startDevice(Kind(kind), 1, [](DeviceConfig &c) {
        c.blockA = "first";
        c.blockB = "second";
        c.liveResults = {1, 2, 3, 4, 5, 6};
        c.archives = archivesOf(1, 10, 3);
    });
    QVERIFY(device);
    const QString work =
        folder(QStringLiteral("fifo-") + QString(QTest::currentDataTag()).remove(' '));
    const QString path = QDir(work).filePath(fifo);
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    const Run r = run(args, work);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(path + QStringLiteral(": ") + notRegularFileText()), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    QVERIFY(isFifo(path));
    QCOMPARE(device->observed().probes, 0);
    QCOMPARE(device->observed().received, QByteArray());
}

void TestWorkFolder::killedRunKeepsTheEarlierFile_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("left"); // temporaries the ended run leaves
    QTest::newRow("download, SIGKILL")
        << int(FlowMeter2) << QStringList{"download", "-o", "out", "--speed", "9600"}
        << "bigtmp.dat" << int(SIGKILL) << 1;
    QTest::newRow("measuring unit download, SIGKILL")
        << int(MeasuringUnit) << QStringList{"download"} << "os_tmp.lort" << int(SIGKILL) << 2;
    QTest::newRow("table read-back, SIGKILL")
        << int(MeasuringUnit) << QStringList{"table", "read", "black"} << "black_vint.txt"
        << int(SIGKILL) << 1;
    QTest::newRow("table read-back, SIGTERM")
        << int(MeasuringUnit) << QStringList{"table", "read", "black"} << "black_vint.txt"
        << int(SIGTERM) << 0;
    QTest::newRow("result array, SIGKILL") << int(MeasuringUnit) << QStringList{"log", "--array"}
                                           << "lort_log.txt" << int(SIGKILL) << 1;
    QTest::newRow("result array, SIGTERM") << int(MeasuringUnit) << QStringList{"log", "--array"}
                                           << "lort_log.txt" << int(SIGTERM) << 0;
    QTest::newRow("result array, SIGHUP") << int(MeasuringUnit) << QStringList{"log", "--array"}
                                          << "lort_log.txt" << int(SIGHUP) << 0;
}

// A run ended in the middle of a transfer: the earlier file is as it was. SIGKILL lets no
// handler run, and the temporaries it left are removed by the next run in the folder; a stop
// signal ends the run at once with its status and takes its temporaries away itself.
void TestWorkFolder::killedRunKeepsTheEarlierFile()
{
    QFETCH(int, kind);
    QFETCH(QStringList, args);
    QFETCH(QString, file);
    QFETCH(int, signal);
    QFETCH(int, left);
    auto device = startDevice(Kind(kind), 1, [](DeviceConfig &c) {
        c.pacing = true; // the transfers take seconds
        if (c.kind != MeasuringUnit)
            c.baud = 9600;
        c.archives = archivesOf(3, 800, 4);
        c.blockA = QByteArray(40000, 'a');
        c.blockB = QByteArray(30000, 'b');
        c.resultArray = QVector<quint16>(2000, 77);
    });
    QVERIFY(device);
    if (file == QLatin1String("black_vint.txt")) {
        // The read-back is 38 bytes: the unit falls silent in the middle, and the run is
        // killed while it waits for the rest.
        Faults faults;
        faults.stopAfterBytes = 20;
        device->setFaults(faults);
    }
    const QString work =
        folder(QStringLiteral("kill-") + QString(QTest::currentDataTag()).remove(' '));
    const QString path = QDir(work).filePath(file);
    const QByteArray earlier("an earlier download, not yet saved");
    QVERIFY(writeAll(path, earlier));

    QProcess p;
    launch(p, args, work);
    QByteArray err;
    QVERIFY(waitForText(p, err, "выполняется считывание"));
    QTest::qWait(300);
    ::kill(pid_t(p.processId()), signal);
    QVERIFY(p.waitForFinished(10000));
    if (signal == SIGKILL) {
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
    } else {
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 128 + signal);
    }
    QCOMPARE(readAll(path), earlier);
    QCOMPARE(temporaries(work).size(), left);

    // The device is switched off and on again (it would go on sending the answer nobody
    // reads); the next run in the folder then succeeds.
    device.reset();
    device = startDevice(Kind(kind), 1, [](DeviceConfig &c) {
        if (c.kind != MeasuringUnit)
            c.baud = 9600;
        c.archives = archivesOf(3, 800, 4);
        c.blockA = "first";
        c.blockB = "second";
    });
    QVERIFY(device);
    const Run next = run(args, work);
    QVERIFY2(next.exitCode == 0, qPrintable(next.err));
    QVERIFY2(temporaries(work).isEmpty(), qPrintable(temporaries(work).join(' ')));
}

void TestWorkFolder::overwriteOnAFullDisk_data()
{
    QTest::addColumn<int>("room"); // bytes left free when the new set is saved
    QTest::newRow("no room") << 0;
    QTest::newRow("room for one archive") << 6000;
    QTest::newRow("room for the whole set") << 40000;
}

// `download --overwrite` into a folder on a small disk: the earlier set of six is replaced
// whole by the new set of four, or stays whole beside a download kept in bigtmp.dat.
void TestWorkFolder::overwriteOnAFullDisk()
{
    QFETCH(int, room);
    FullDisk disk;
    if (!disk.isMounted())
        QSKIP("a small tmpfs needs root");
    const QList<QByteArray> newSet = archivesOf(4, 500, 5);
    auto meter = startDevice(FlowMeter2, 1, [&](DeviceConfig &c) { c.archives = newSet; });
    QVERIFY(meter);
    const QString out = disk.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    QList<QByteArray> earlier;
    for (int k = 1; k <= 6; ++k) {
        earlier << QByteArray(1500, char('0' + k));
        QVERIFY(writeAll(vlx(out, k), earlier.last()));
    }
    QVERIFY(disk.fill());
    if (room > 0) {
        QFile filler(disk.filePath(QStringLiteral(".filler")));
        QVERIFY(filler.resize(qMax<qint64>(0, filler.size() - room)));
    }
    const QString work = folder(QStringLiteral("full-") + QString::number(room));

    const Run r = run({"download", "-o", out, "--overwrite"}, work);
    if (r.exitCode == 0) {
        QVERIFY(room > 0);
        for (int k = 1; k <= 4; ++k)
            QCOMPARE(readAll(vlx(out, k)), newSet[k - 1]);
        QVERIFY(!QFile::exists(vlx(out, 5)));
        QVERIFY(!QFile::exists(vlx(out, 6)));
        QVERIFY(!QFile::exists(QDir(work).filePath("bigtmp.dat")));
    } else {
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(FullDisk::reason()), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        for (int k = 1; k <= 6; ++k)
            QCOMPARE(readAll(vlx(out, k)), earlier[k - 1]);
        QCOMPARE(readAll(QDir(work).filePath("bigtmp.dat")),
                 buildArchiveSet(newSet, FlowMeter2, 19200));
    }
    if (room == 0)
        QCOMPARE(r.exitCode, 1);
    if (room == 40000)
        QCOMPARE(r.exitCode, 0);
    QVERIFY(temporaries(out).isEmpty());
}

void TestWorkFolder::loggingOnAFullDisk_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("room");
    QTest::newRow("result array, no room") << QStringList{"log", "--array"} << 0;
    QTest::newRow("result array, some room") << QStringList{"log", "--array"} << 5000;
    QTest::newRow("live logging, no room") << QStringList{"log"} << 0;
    QTest::newRow("live logging, some room") << QStringList{"log"} << 5000;
}

// The log on a full disk: the result array keeps the earlier log whole; live logging stops
// the unit and leaves whole lines only. Either way the system's reason is told.
void TestWorkFolder::loggingOnAFullDisk()
{
    QFETCH(QStringList, args);
    QFETCH(int, room);
    FullDisk disk;
    if (!disk.isMounted())
        QSKIP("a small tmpfs needs root");
    QVector<quint32> live;
    for (quint32 i = 0; i < 4000; ++i)
        live << 2364 + i * 7;
    auto unit = startDevice(MeasuringUnit, 1, [&](DeviceConfig &c) {
        c.resultArray = QVector<quint16>(30000, 12345);
        c.liveResults = live;
        c.liveIntervalMs = 0;
        c.liveRepeat = true;
    });
    QVERIFY(unit);
    const QString work = disk.filePath(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(work));
    const QString log = QDir(work).filePath(QStringLiteral("lort_log.txt"));
    const QByteArray earlier("389\r\n49153\r\n");
    QVERIFY(writeAll(log, earlier));
    QVERIFY(disk.fill());
    if (room > 0) {
        QFile filler(disk.filePath(QStringLiteral(".filler")));
        QVERIFY(filler.resize(qMax<qint64>(0, filler.size() - room)));
    }

    const Run r = run(args, work);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(FullDisk::reason()), qPrintable(r.err));
    QVERIFY(temporaries(work).isEmpty());
    const QByteArray written = readAll(log);
    if (args.contains(QStringLiteral("--array"))) {
        QCOMPARE(written, earlier);
        return;
    }
    QVERIFY(written.isEmpty() || written.endsWith("\r\n"));
    // What standard output shows is what the file holds, the last poll's lines included.
    QCOMPARE(r.out, QByteArray(written).replace("\r\n", "\n"));
    const QRegularExpression number(QStringLiteral("^\\d+\\r$"));
    for (const QByteArray &line : written.split('\n')) {
        if (!line.isEmpty())
            QVERIFY2(number.match(QString::fromLatin1(line)).hasMatch(), line.constData());
    }
    // The count last shown is the count of lines the file holds.
    const QRegularExpression shown(QStringLiteral("ПРИНЯТО РЕЗУЛЬТАТОВ: (\\d+)"));
    QString lastCount = QStringLiteral("0");
    for (auto it = shown.globalMatch(r.err); it.hasNext();)
        lastCount = it.next().captured(1);
    QCOMPARE(lastCount.toLongLong(), qint64(written.count('\n')));
    QTRY_VERIFY(unit->observed().liveStops >= 1);
}

void TestWorkFolder::fullStandardOutput_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("download") << int(FlowMeter2) << QStringList{"download", "-o", "out"};
    QTest::newRow("measuring unit download") << int(MeasuringUnit) << QStringList{"download"};
    QTest::newRow("table read") << int(MeasuringUnit) << QStringList{"table", "read", "red"};
    QTest::newRow("log") << int(MeasuringUnit) << QStringList{"log", "--count", "3"};
    QTest::newRow("log --array") << int(MeasuringUnit) << QStringList{"log", "--array"};
}

// The result of a command is its standard output: when that cannot be written the command
// fails and says why, whatever it did with the device.
void TestWorkFolder::fullStandardOutput()
{
    QFETCH(int, kind);
    QFETCH(QStringList, args);
    auto device = startDevice(Kind(kind), 1, [](DeviceConfig &c) {
        c.archives = archivesOf(2, 10, 6);
        c.blockA = "first";
        c.blockB = "second";
        c.liveResults = {1, 2, 3, 4, 5};
        c.resultArray = {4, 2};
    });
    QVERIFY(device);
    const QString work =
        folder(QStringLiteral("full-out-") + QString(QTest::currentDataTag()).remove(' '));
    const Run r = run(args, work, QStringLiteral("/dev/full"));
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(FullDisk::reason()), qPrintable(r.err));
}

void TestWorkFolder::windowRefusesBeforeAskingTheDevice_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("another run holds the work folder") << "lock";
    QTest::newRow("a FIFO at bigtmp.dat") << "fifo";
}

// "считать архив" in a folder that another run holds, or with a FIFO where the download goes:
// an error box saying why, the device never asked, the window never frozen.
void TestWorkFolder::windowRefusesBeforeAskingTheDevice()
{
    QFETCH(QString, obstacle);
    auto meter =
        startDevice(FlowMeter2, 1, [](DeviceConfig &c) { c.archives = archivesOf(1, 5, 7); });
    QVERIFY(meter);
    const QString work = folder(QStringLiteral("window-") + obstacle);
    QProcess holder;
    QString expected;
    if (obstacle == QLatin1String("lock")) {
        QVERIFY(holdFolder(holder, work));
        expected = folderBusyText(work, QStringLiteral("python3"), holder.processId());
    } else {
        const QString path = QDir(work).filePath(QStringLiteral("bigtmp.dat"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        expected = path + QStringLiteral(": ") + notRegularFileText();
    }
    const QString startDir = QDir::currentPath();
    QDir::setCurrent(work);
    qputenv("TIREL_PORT_DIR", m_ports.toLocal8Bit());
    {
        LinkState link;
        AppState app{link};
        ScriptedPrompts prompts;
        TMainForm form(app, link, prompts);
        form.btnRead->click();
        QVERIFY(exchangeDone(form));
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown[0].kind, QStringLiteral("error"));
        QCOMPARE(prompts.shown[0].text, expected);
        QVERIFY(!link.Connected);
    }
    QDir::setCurrent(startDir);
    holder.kill();
    holder.waitForFinished();
    QCOMPARE(meter->observed().probes, 0);
}

// A download into the work folder killed while its set was put in place: the window's next
// command that takes the folder finishes the set and tells the operator.
void TestWorkFolder::windowFinishesAnInterruptedSet()
{
    const QList<QByteArray> set = archivesOf(3, 20, 9);
    auto meter = startDevice(FlowMeter2, 1, [&](DeviceConfig &c) { c.archives = set; });
    QVERIFY(meter);
    const QString work = folder(QStringLiteral("window-placement"));
    QProcess killed;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TIREL_PORT_DIR"), m_ports);
    env.insert(QStringLiteral("TIREL_TEST_KILL_AT_PLACEMENT_STEP"), QStringLiteral("2"));
    killed.setProcessEnvironment(env);
    killed.setWorkingDirectory(work);
    killed.start(tool(), {QStringLiteral("download")});
    QVERIFY(killed.waitForFinished(30000));
    QCOMPARE(killed.exitStatus(), QProcess::CrashExit);
    QVERIFY(!QFile::exists(vlx(work, 2)));

    const QString startDir = QDir::currentPath();
    QDir::setCurrent(work);
    qputenv("TIREL_PORT_DIR", m_ports.toLocal8Bit());
    {
        LinkState link;
        AppState app{link};
        ScriptedPrompts prompts;
        TMainForm form(app, link, prompts);
        form.btnRead->click();
        QVERIFY(!prompts.shown.isEmpty());
        QCOMPARE(prompts.shown[0].kind, QStringLiteral("confirm"));
        QVERIFY2(
            prompts.shown[0].text.contains(QStringLiteral("прерванная в прошлый раз, завершена")),
            qPrintable(prompts.shown[0].text));
    }
    QDir::setCurrent(startDir);
    for (int k = 1; k <= 3; ++k)
        QCOMPARE(readAll(vlx(work, k)), set[k - 1]);
    QVERIFY(temporaries(work).isEmpty());
    QVERIFY(!QFile::exists(QDir(work).filePath(QLatin1String(PlacementManifest))));
}

QTEST_MAIN(TestWorkFolder)
#include "tst_workfolder.moc"

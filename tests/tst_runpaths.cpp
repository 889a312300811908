// Every path a run writes is its own: a trace or an output that names one of the run's other
// files or its input is refused before the device is asked; a descriptor or a pipe is written
// where it stands; an output folder is held for the whole run; a set killed while it is put
// in place is finished by the next run in the folder.
#include "archive/inputfile.h"
#include "archive/workfiles.h"
#include "devices/archivegen.h"
#include "setfiles.h"
#include "sim/devicesim.h"
#include "testpaths.h"
#include "toolruns.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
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

// The names a run must not leave behind: its temporaries and a placement's manifest.
QStringList hidden(const QString &dir)
{
    return entries(dir).filter(QRegularExpression(QStringLiteral("^\\.")));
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

ino_t inode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

class TestRunPaths : public QObject, ToolRuns {
    Q_OBJECT

    QString tagFolder(const char *prefix) const
    {
        return folder(QLatin1String(prefix) + QString(QTest::currentDataTag()).remove(' '));
    }

    Run run(const QStringList &args, const QString &dir, const QStringList &env = {})
    {
        QProcess p;
        start(p, tool(), args, dir, env);
        return finish(p);
    }

    // The tool under a shell, for redirections a shell makes (2>>log, 5>>log).
    Run shell(const QString &redirected, const QStringList &args, const QString &dir)
    {
        QProcess p;
        start(p, QStringLiteral("/bin/sh"),
              QStringList{QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\" ") + redirected,
                          tool()} +
                  args,
              dir);
        return finish(p);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo::exists(tool()), "build tirel first");
        m_ports = folder(QStringLiteral("ports"));
    }

    void clashingPaths_data();
    void clashingPaths();
    void descriptorOutputs_data();
    void descriptorOutputs();
    void twoOverwriteDownloadsAtOnce();
    void folderRenamedMidDownload_data();
    void folderRenamedMidDownload();
    void killedWhilePlacingASet_data();
    void killedWhilePlacingASet();
    void userFilesBesideTemporaries();
    void namesInAnotherCodePage_data();
    void namesInAnotherCodePage();
    void signalDuringAnExport_data();
    void signalDuringAnExport();
    void windowEndsOnSignal_data();
    void windowEndsOnSignal();
    void archiveCutMidRecord_data();
    void archiveCutMidRecord();
    void hostileTraces_data();
    void hostileTraces();
};

void TestRunPaths::clashingPaths_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("prepare"); // what stands in the folder before the run
    QTest::addColumn<QString>("kept");    // the file that must stay as it was
    QTest::addColumn<QString>("said");    // what the refusal says
    const QString same = QStringLiteral("один и тот же файл");
    const QString setName = QStringLiteral("имя архива набора в папке");
    const QStringList download{"download", "-o", "out", "--overwrite"};
    QTest::newRow("trace onto an archive of the set")
        << (download + QStringList{"--trace", "out/01.vlx"}) << "set"
        << "out/01.vlx" << same;
    QTest::newRow("trace onto an archive not there yet")
        << QStringList{"download", "-o", "new", "--trace", "new/03.vlx"} << ""
        << "" << setName;
    QTest::newRow("trace onto bigtmp.dat")
        << (download + QStringList{"--trace", "bigtmp.dat"}) << "bigtmp"
        << "bigtmp.dat" << same;
    QTest::newRow("trace onto port") << (download + QStringList{"--trace", "./port"}) << "port"
                                     << "port" << same;
    QTest::newRow("trace through a link to an archive")
        << (download + QStringList{"--trace", "link"}) << "set,link"
        << "out/02.vlx" << same;
    QTest::newRow("trace as a hard link of an archive")
        << (download + QStringList{"--trace", "hard"}) << "set,hard"
        << "out/01.vlx" << same;
    QTest::newRow("trace onto a name of the set's form not there yet")
        << (download + QStringList{"--trace", "out/02_01.05_10-00.vlx"}) << "set"
        << "" << setName;
    QTest::newRow("trace through the folder by another name")
        << (download + QStringList{"--trace", "../runpath-clash-out/01.vlx"}) << "set"
        << "" << same;
    QTest::newRow("archive as a link to bigtmp.dat") << download << "set,archive to bigtmp"
                                                     << "bigtmp.dat" << same;
    QTest::newRow("log: trace onto lort_log.txt")
        << QStringList{"log", "--count", "2", "--trace", "lort_log.txt"} << "log"
        << "lort_log.txt" << same;
    QTest::newRow("table load: trace onto its input")
        << QStringList{"table", "load", "v17.tbl", "--propeller", "black", "--trace", "in-link"}
        << "table"
        << "v17.tbl" << same;
    QTest::newRow("table load: trace onto the table it builds")
        << QStringList{"table", "load", "c.txt", "--propeller", "red", "--trace", "v17.tbl"}
        << "characteristic"
        << "" << same;
    QTest::newRow("table load: trace onto an earlier table of that name")
        << QStringList{"table", "load", "c.txt", "--propeller", "red", "--trace", "./v17.tbl"}
        << "characteristic,earlier table"
        << "v17.tbl" << same;
    QTest::newRow("table load: the table it builds is a link to its input")
        << QStringList{"table", "load", "c.txt", "--propeller", "star"}
        << "characteristic,table to characteristic"
        << "c.txt" << same;
}

// Nothing is asked of the device, nothing is written, and both names are said.
void TestRunPaths::clashingPaths()
{
    QFETCH(QStringList, args);
    QFETCH(QString, prepare);
    QFETCH(QString, kept);
    QFETCH(QString, said);
    const bool unit = args.first() != QLatin1String("download");
    auto device = startDevice(unit ? MeasuringUnit : FlowMeter2, 1, [](DeviceConfig &c) {
        c.archives = archivesOf(3, 20, 1);
        c.liveResults = {1, 2, 3};
    });
    QVERIFY(device);
    // The folder of one row is reached by a second name through a link.
    const QString work = QString(QTest::currentDataTag()).contains("another name")
                             ? folder(QStringLiteral("runpath-clash"))
                             : tagFolder("clash-");
    if (QString(QTest::currentDataTag()).contains("another name"))
        QFile::link(work + QStringLiteral("/out"), m_root.filePath("runpath-clash-out"));
    const QDir w(work);
    const QStringList steps = prepare.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (steps.contains("set") || prepare.isEmpty() == false)
        QDir().mkpath(w.filePath("out"));
    if (steps.contains("set"))
        for (int k = 1; k <= 4; ++k)
            QVERIFY(writeAll(vlx(w.filePath("out"), k), "earlier " + QByteArray::number(k)));
    if (steps.contains("bigtmp") || steps.contains("archive to bigtmp"))
        QVERIFY(writeAll(w.filePath("bigtmp.dat"), "an earlier download"));
    if (steps.contains("archive to bigtmp")) {
        QFile::remove(vlx(w.filePath("out"), 1));
        QVERIFY(QFile::link(w.filePath("bigtmp.dat"), vlx(w.filePath("out"), 1)));
    }
    if (steps.contains("port"))
        QVERIFY(writeAll(w.filePath("port"), "\x01\x02"));
    if (steps.contains("link"))
        QVERIFY(QFile::link(w.filePath("out/02.vlx"), w.filePath("link")));
    if (steps.contains("hard"))
        QCOMPARE(::link(QFile::encodeName(w.filePath("out/01.vlx")).constData(),
                        QFile::encodeName(w.filePath("hard")).constData()),
                 0);
    if (steps.contains("log"))
        QVERIFY(writeAll(w.filePath("lort_log.txt"), "1\r\n2\r\n"));
    if (steps.contains("characteristic")) {
        QByteArray text = "v17\r\n";
        for (int i = 1; i <= 9; ++i)
            text += QByteArray::number(i) + "\r\n";
        QVERIFY(writeAll(w.filePath("c.txt"), text));
    }
    if (steps.contains("earlier table"))
        QVERIFY(writeAll(w.filePath("v17.tbl"), QByteArray(40, '\x22')));
    if (steps.contains("table to characteristic"))
        QVERIFY(QFile::link(w.filePath("c.txt"), w.filePath("v17.tbl")));
    if (steps.contains("table")) {
        QVERIFY(writeAll(w.filePath("v17.tbl"), QByteArray(40, '\x11')));
        QVERIFY(QFile::link(w.filePath("v17.tbl"), w.filePath("in-link")));
    }
    const QStringList before = entries(work);
    const QByteArray keptBytes = kept.isEmpty() ? QByteArray() : readAll(w.filePath(kept));

    const Run r = run(args, work);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(said), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    QCOMPARE(device->observed().probes, 0);
    QCOMPARE(entries(work), before);
    if (!kept.isEmpty())
        QCOMPARE(readAll(w.filePath(kept)), keptBytes);
    if (steps.contains("set"))
        for (int k = 2; k <= 4; ++k)
            QCOMPARE(readAll(vlx(w.filePath("out"), k)), "earlier " + QByteArray::number(k));
}

void TestRunPaths::descriptorOutputs_data()
{
    QTest::addColumn<QString>("redirect");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("device");
    QTest::newRow("report -o /dev/stderr 2>>")
        << "2>>log" << QStringList{"report", "a.vlx", "-o", "/dev/stderr"} << false;
    QTest::newRow("report -o /proc/self/fd/2 2>>")
        << "2>>log" << QStringList{"report", "a.vlx", "-o", "/proc/self/fd/2"} << false;
    QTest::newRow("export -o /dev/fd/5 5>>")
        << "5>>log" << QStringList{"export", "a.vlx", "-o", "/dev/fd/5"} << false;
    QTest::newRow("export --xlsx -o /dev/fd/5 5>>")
        << "5>>log" << QStringList{"export", "a.vlx", "--xlsx", "-o", "/dev/fd/5"} << false;
    QTest::newRow("download --trace /dev/stderr 2>>")
        << "2>>log" << QStringList{"download", "-o", "out", "--trace", "/dev/stderr"} << true;
    QTest::newRow("download --trace /dev/fd/5 5>>")
        << "5>>log" << QStringList{"download", "-o", "out", "--trace", "/dev/fd/5"} << true;
}

// The shell opened the log for appending: the run adds to it, the same file, nothing lost.
void TestRunPaths::descriptorOutputs()
{
    QFETCH(QString, redirect);
    QFETCH(QStringList, args);
    QFETCH(bool, device);
    std::unique_ptr<DeviceSimulator> meter;
    if (device) {
        meter =
            startDevice(FlowMeter2, 1, [](DeviceConfig &c) { c.archives = archivesOf(2, 9, 2); });
        QVERIFY(meter);
    }
    const QString work = tagFolder("fd-");
    const QString log = QDir(work).filePath("log");
    const QByteArray earlier("earlier lines\n");
    QVERIFY(writeAll(log, earlier));
    QVERIFY(writeAll(QDir(work).filePath("a.vlx"), archivesOf(1, 30, 3).first()));
    const ino_t before = inode(log);

    const Run r = shell(redirect, args, work);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(inode(log), before);
    const QByteArray after = readAll(log);
    QVERIFY(after.startsWith(earlier));
    if (args.first() == QLatin1String("download")) {
        QVERIFY(after.contains("# tirel wire trace"));
        QVERIFY(QFile::exists(vlx(QDir(work).filePath("out"), 2)));
    } else if (args.contains("--xlsx")) {
        QVERIFY(after.mid(earlier.size()).startsWith("PK\x03\x04"));
    } else {
        // The bytes are those the same command gives on standard output.
        QStringList alone = args.mid(0, args.indexOf("-o"));
        const Run plain = shell(QStringLiteral(">plain"), alone, work);
        QCOMPARE(plain.exitCode, 0);
        QVERIFY(after.contains(readAll(QDir(work).filePath("plain"))));
    }
    QVERIFY(!entries(work).join(' ').contains(QLatin1String(StagedPrefix)));
}

// Two `download --overwrite` into one folder: the second is refused at once, naming the
// first, and never asks its device; the first set is whole.
void TestRunPaths::twoOverwriteDownloadsAtOnce()
{
    const QList<QByteArray> setA = archivesOf(3, 300, 4);
    auto meterA = startDevice(FlowMeter2, 1, [&](DeviceConfig &c) {
        c.baud = 9600;
        c.pacing = true;
        c.archives = setA;
    });
    auto meterB =
        startDevice(FlowMeter2, 2, [](DeviceConfig &c) { c.archives = archivesOf(4, 10, 5); });
    QVERIFY(meterA && meterB);
    const QString out = folder(QStringLiteral("both-out"));
    for (int k = 1; k <= 5; ++k)
        QVERIFY(writeAll(vlx(out, k), "earlier"));
    QProcess first;
    start(first, tool(), {"download", "-o", out, "--overwrite", "--port", "COM1"},
          folder(QStringLiteral("both-workA")));
    QByteArray firstErr;
    for (int i = 0; i < 300 && !firstErr.contains("выполняется считывание"); ++i) {
        first.waitForReadyRead(100);
        firstErr += first.readAllStandardError();
    }
    QVERIFY(firstErr.contains("выполняется считывание"));
    const Run second = run({"download", "-o", out, "--overwrite", "--port", "COM2"},
                           folder(QStringLiteral("both-workB")));
    QCOMPARE(second.exitCode, 1);
    QVERIFY2(second.err.contains(QStringLiteral("папка занята другим запуском программы (tirel")),
             qPrintable(second.err));
    QCOMPARE(meterB->observed().probes, 0);
    QVERIFY(first.waitForFinished(60000));
    QCOMPARE(first.exitCode(), 0);
    for (int k = 1; k <= 3; ++k)
        QCOMPARE(readAll(vlx(out, k)), setA[k - 1]);
    QCOMPARE(entries(out).size(), 3);
}

void TestRunPaths::folderRenamedMidDownload_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("output");  // -o: "" none (the work folder), "inside" (-o out),
                                          // "apart" (a folder of its own, by its full path),
                                          // "new" (one the run makes, by its full path)
    QTest::addColumn<QString>("renamed"); // "work" or "output"
    QTest::addColumn<bool>("remade");     // a new empty folder is made at the old name
    QTest::newRow("set into the work folder, work folder renamed") << int(FlowMeter2) << ""
                                                                   << "work" << false;
    QTest::newRow("set into the work folder, work folder renamed, another made at its name")
        << int(FlowMeter2) << ""
        << "work" << true;
    QTest::newRow("-o out, work folder renamed with it") << int(FlowMeter2) << "inside"
                                                         << "work" << false;
    QTest::newRow("-o apart, work folder renamed") << int(FlowMeter2) << "apart"
                                                   << "work" << true;
    QTest::newRow("-o apart, output folder renamed") << int(FlowMeter2) << "apart"
                                                     << "output" << false;
    QTest::newRow("-o apart, output folder renamed, another made at its name")
        << int(FlowMeter2) << "apart"
        << "output" << true;
    QTest::newRow("-o a folder it makes, renamed, another made at its name")
        << int(FlowMeter2) << "new"
        << "output" << true;
    QTest::newRow("measuring unit, work folder renamed") << int(MeasuringUnit) << ""
                                                         << "work" << false;
    QTest::newRow("measuring unit, work folder renamed, another made at its name")
        << int(MeasuringUnit) << ""
        << "work" << true;
}

// The work folder or the output folder is renamed while the transfer runs (the run is held
// still for the moment of the rename, its received bytes in a temporary). The run ends well
// with every file in the folders it took, under their new names; nothing of it is left hidden
// there, nothing lands in a folder made at an old name, and the next run in the folders keeps
// the set.
void TestRunPaths::folderRenamedMidDownload()
{
    QFETCH(int, kind);
    QFETCH(QString, output);
    QFETCH(QString, renamed);
    QFETCH(bool, remade);
    const bool unit = kind == MeasuringUnit;
    const QList<QByteArray> set = archivesOf(3, 60, 8);
    const QByteArray blockA(20000, 'a');
    const QByteArray blockB(12000, 'b');
    const auto configure = [&](DeviceConfig &c) {
        c.pacing = true;   // the transfer takes seconds
        c.stallMs = 30000; // and waits while the run is held still
        if (!unit)
            c.baud = 9600;
        c.archives = set;
        c.blockA = blockA;
        c.blockB = blockB;
    };
    auto device = startDevice(Kind(kind), 1, configure);
    QVERIFY(device);
    const QString work = tagFolder("moved-work-");
    QString out = work;
    QStringList args{"download", "--port", "COM1"};
    if (!unit)
        args << "--speed"
             << "9600";
    if (output == QLatin1String("inside")) {
        out = QDir(work).filePath("out");
        args << "-o"
             << "out";
    } else if (output == QLatin1String("apart")) {
        out = tagFolder("moved-out-");
        args << "-o" << out;
    } else if (output == QLatin1String("new")) {
        out = m_root.filePath(QStringLiteral("moved-new-") +
                              QString(QTest::currentDataTag()).remove(' '));
        args << "-o" << out;
    }

    QProcess p;
    start(p, tool(), args, work);
    QByteArray err;
    QVERIFY(waitForText(p, err, "выполняется считывание"));
    ::kill(pid_t(p.processId()), SIGSTOP);
    const QString moving = renamed == QLatin1String("work") ? work : out;
    const QString movedTo = moving + QStringLiteral("-renamed");
    QVERIFY(QDir().rename(moving, movedTo));
    if (remade)
        QVERIFY(QDir().mkdir(moving));
    const QString workNow = renamed == QLatin1String("work") ? movedTo : work;
    QString outNow = out;
    if (output.isEmpty())
        outNow = workNow;
    else if (output == QLatin1String("inside"))
        outNow = QDir(workNow).filePath("out");
    else if (renamed == QLatin1String("output"))
        outNow = movedTo;
    // The transfer is under way: what it received so far waits in the work folder.
    QVERIFY(!temporaries(workNow).isEmpty());
    ::kill(pid_t(p.processId()), SIGCONT);
    QVERIFY(p.waitForFinished(60000));
    err += p.readAllStandardError();
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, err.constData());

    QMap<QString, QByteArray> expected;
    if (unit) {
        expected.insert(QDir(workNow).filePath("os_tmp.lort"), blockA);
        expected.insert(QDir(workNow).filePath("s_tmp.lort"), blockB);
    } else {
        for (int k = 1; k <= 3; ++k)
            expected.insert(vlx(outNow, k), set[k - 1]);
        QVERIFY(!QFile::exists(vlx(outNow, 4)));
        // Saved as the set, the download file went.
        QVERIFY(!QFile::exists(QDir(workNow).filePath("bigtmp.dat")));
    }
    for (auto file = expected.cbegin(); file != expected.cend(); ++file)
        QVERIFY2(readAll(file.key()) == file.value(), qPrintable(file.key()));
    QCOMPARE(hidden(workNow), QStringList());
    QCOMPARE(hidden(outNow), QStringList());
    if (remade) {
        QVERIFY(QFileInfo(moving).isDir());
        QCOMPARE(entries(moving), QStringList());
    } else {
        QVERIFY(!QFileInfo::exists(moving));
    }

    // The next run that takes the folders (the device is off now) leaves the set as it is.
    device.reset();
    QStringList nextArgs{"download", "--port", "COM1"};
    if (output == QLatin1String("inside"))
        nextArgs << "-o"
                 << "out";
    else if (!output.isEmpty())
        nextArgs << "-o" << outNow;
    const Run next = run(nextArgs, workNow);
    QCOMPARE(next.exitCode, 1);
    for (auto file = expected.cbegin(); file != expected.cend(); ++file)
        QVERIFY2(readAll(file.key()) == file.value(), qPrintable(file.key()));
    QCOMPARE(hidden(workNow), QStringList());
    QCOMPARE(hidden(outNow), QStringList());
}

void TestRunPaths::killedWhilePlacingASet_data()
{
    QTest::addColumn<int>("step");
    // 0 before the manifest, 1 after it, 2..5 after each of four renames, 6 and 7 after each
    // of the two removals of the earlier set's archives 05 and 06.
    for (int step = 0; step <= 7; ++step)
        QTest::addRow("killed at step %d", step) << step;
}

// A set of four replaces a set of six; the run is killed at a step of the placement. The
// next run that takes the folder finds the folder as one set: the earlier one when the kill
// came before the manifest, else the new one, finished and said so.
void TestRunPaths::killedWhilePlacingASet()
{
    QFETCH(int, step);
    const QList<QByteArray> newSet = archivesOf(4, 40, 6);
    auto meter = startDevice(FlowMeter2, 1, [&](DeviceConfig &c) { c.archives = newSet; });
    QVERIFY(meter);
    const QString work = tagFolder("place-");
    const QString out = QDir(work).filePath("out");
    QVERIFY(QDir().mkpath(out));
    QList<QByteArray> earlier;
    for (int k = 1; k <= 6; ++k) {
        earlier << "earlier archive " + QByteArray::number(k);
        QVERIFY(writeAll(vlx(out, k), earlier.last()));
    }
    const Run killed = run({"download", "-o", "out", "--overwrite"}, work,
                           {QStringLiteral("TIREL_TEST_KILL_AT_PLACEMENT_STEP=%1").arg(step)});
    QCOMPARE(killed.exitCode, -1);

    // The next run into the folder: without --overwrite it writes nothing of its own.
    const Run next = run({"download", "-o", "out"}, work);
    QCOMPARE(next.exitCode, 1);
    QCOMPARE(next.err.contains(QStringLiteral("прерванная в прошлый раз, завершена")), step > 0);
    if (step == 0) {
        for (int k = 1; k <= 6; ++k)
            QCOMPARE(readAll(vlx(out, k)), earlier[k - 1]);
    } else {
        for (int k = 1; k <= 4; ++k)
            QCOMPARE(readAll(vlx(out, k)), newSet[k - 1]);
        QVERIFY(!QFile::exists(vlx(out, 5)));
        QVERIFY(!QFile::exists(vlx(out, 6)));
    }
    QCOMPARE(entries(out).size(), step == 0 ? 6 : 4); // no temporary, no manifest
}

// The temporaries of a killed run go; a user's file that merely starts alike stays, and so
// does one that another user's or a live run's.
void TestRunPaths::userFilesBesideTemporaries()
{
    auto meter =
        startDevice(FlowMeter2, 1, [](DeviceConfig &c) { c.archives = archivesOf(1, 5, 7); });
    QVERIFY(meter);
    const QString work = folder(QStringLiteral("user-files"));
    const QDir w(work);
    const QStringList users{".tirel-part-notes.txt", ".tirel-part-", ".tirel-part-01.vlx-abc"};
    for (const QString &name : users)
        QVERIFY(writeAll(w.filePath(name), "mine"));
    const QString stale = QLatin1String(StagedPrefix) + QStringLiteral("01.vlx-AbCdEf012345");
    QVERIFY(writeAll(w.filePath(stale), "left by a killed run"));
    // A live run holds its temporary locked.
    const QString live = QLatin1String(StagedPrefix) + QStringLiteral("02.vlx-ZyXwVu987654");
    QVERIFY(writeAll(w.filePath(live), "being written"));
    QProcess holder;
    holder.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import fcntl, os, sys, time\n"
                                 "fd = os.open(sys.argv[1], os.O_RDONLY)\n"
                                 "fcntl.flock(fd, fcntl.LOCK_EX)\n"
                                 "print('held', flush=True)\n"
                                 "time.sleep(60)\n"),
                  w.filePath(live)});
    QVERIFY(holder.waitForReadyRead(10000));

    const Run r = run({"download"}, work);
    holder.kill();
    holder.waitForFinished();
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    for (const QString &name : users)
        QCOMPARE(readAll(w.filePath(name)), QByteArray("mine"));
    QVERIFY(!QFile::exists(w.filePath(stale)));
    QVERIFY(QFile::exists(w.filePath(live)));
}

void TestRunPaths::namesInAnotherCodePage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("reached"); // lines on standard output
    QTest::newRow("list of the folder") << QStringList{"list", "."} << 2;
    QTest::newRow("export of the folder") << QStringList{"export", ".", "-o", "csv"} << 2;
    QTest::newRow("report of a Windows-1251 name") << QStringList{"report", "cp1251"} << 0;
    QTest::newRow("list of a Windows-1251 folder") << QStringList{"list", "cp1251 folder"} << 0;
}

// A folder as copied from Windows: a UTF-8 name, a Windows-1251 name ("Архив.vlx") and bytes
// that are no text at all. Each archive is reached or named with its bytes, never skipped in
// silence; an archive not reached fails the command.
void TestRunPaths::namesInAnotherCodePage()
{
    QFETCH(QStringList, args);
    QFETCH(int, reached);
    const QString work = tagFolder("names-");
    const QByteArray native = QFile::encodeName(work);
    const QByteArray archive = generateArchive({1, 12, 11, 0});
    const QByteArray cp1251Name("\xc0\xf0\xf5\xe8\xe2.vlx");
    const QByteArray folderName("\xcf\xe0\xef\xea\xe0");
    for (const QByteArray &name :
         {QByteArray("a.vlx"), QByteArray("Архив.vlx"), cp1251Name, QByteArray("x\xff\xfe.vlx")}) {
        const QByteArray path = native + '/' + name;
        FILE *out = ::fopen(path.constData(), "wb");
        QVERIFY(out);
        QCOMPARE(::fwrite(archive.constData(), 1, size_t(archive.size()), out),
                 size_t(archive.size()));
        ::fclose(out);
    }
    QCOMPARE(::mkdir((native + '/' + folderName).constData(), 0700), 0);

    // The odd names go to the tool as bytes, through the shell.
    QStringList shellArgs;
    for (const QString &a : args) {
        if (a == QLatin1String("cp1251"))
            shellArgs << QStringLiteral("\"$(printf '\\300\\360\\365\\350\\342.vlx')\"");
        else if (a == QLatin1String("cp1251 folder"))
            shellArgs << QStringLiteral("\"$(printf '\\317\\340\\357\\352\\340')\"");
        else
            shellArgs << a;
    }
    QProcess p;
    start(p, QStringLiteral("/bin/sh"),
          {QStringLiteral("-c"), QStringLiteral("exec \"$0\" ") + shellArgs.join(' '), tool()},
          work);
    const Run r = finish(p);
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out.count('\n'), reached);
    if (args.first() == QLatin1String("report")) {
        QVERIFY2(r.err.contains(QStringLiteral("\\xc0\\xf0\\xf5\\xe8\\xe2.vlx: имя файла не в "
                                               "кодировке UTF-8")),
                 qPrintable(r.err));
    } else if (args.last() == QLatin1String("cp1251 folder")) {
        QVERIFY2(r.err.contains(QStringLiteral("\\xcf\\xe0\\xef\\xea\\xe0: имя файла")),
                 qPrintable(r.err));
    } else {
        QVERIFY(r.out.contains("Архив"));
        QVERIFY2(r.err.contains(QStringLiteral("./\\xc0\\xf0\\xf5\\xe8\\xe2.vlx: имя файла")),
                 qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("./x\\xff\\xfe.vlx: имя файла")), qPrintable(r.err));
    }
}

void TestRunPaths::signalDuringAnExport_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("signal");
    QTest::newRow("report, SIGINT")
        << QStringList{"report", "big.vlx", "-o", "out/big.txt"} << int(SIGINT);
    QTest::newRow("export, SIGTERM")
        << QStringList{"export", "big.vlx", "-o", "out/big.csv"} << int(SIGTERM);
    QTest::newRow("export --xlsx, SIGHUP")
        << QStringList{"export", "big.vlx", "--xlsx", "-o", "out/big.xlsx"} << int(SIGHUP);
    QTest::newRow("export --xlsx, SIGKILL")
        << QStringList{"export", "big.vlx", "--xlsx", "-o", "out/big.xlsx"} << int(SIGKILL);
    QTest::newRow("folder export, SIGINT")
        << QStringList{"export", "big.vlx", "small.vlx", "-o", "out"} << int(SIGINT);
}

// A large archive's output is ended by a signal while it is being written: the earlier file
// stays, and no temporary is left in the output folder nor scratch in TMPDIR, at once for a
// stop signal and by the next export after SIGKILL. A user's file of a like name stays.
void TestRunPaths::signalDuringAnExport()
{
    QFETCH(QStringList, args);
    QFETCH(int, signal);
    const QString work = tagFolder("stop-");
    const QString temp = tagFolder("stop-tmp-");
    const QDir w(work);
    QVERIFY(QDir().mkpath(w.filePath("out")));
    QVERIFY(writeAll(w.filePath("big.vlx"), generateArchive({1, 3000000, 9, 0})));
    QVERIFY(writeAll(w.filePath("small.vlx"), generateArchive({1, 20, 9, 0})));
    const QString earlier = w.filePath(args.at(args.indexOf("-o") + 1));
    if (!QFileInfo(earlier).isDir())
        QVERIFY(writeAll(earlier, "earlier"));
    QVERIFY(writeAll(w.filePath("out/.tirel-part-notes.txt"), "mine"));
    QVERIFY(writeAll(QDir(temp).filePath("tirel-xlsx-notes"), "mine"));
    const QStringList env{QStringLiteral("TMPDIR=") + temp};

    QProcess p;
    start(p, tool(), args, work, env);
    // Under way: its temporary is in the folder (a workbook's scratch first).
    const auto underWay = [&] {
        return entries(w.filePath("out")).filter(QLatin1String(StagedPrefix)).size() > 1 ||
               entries(temp).size() > 1;
    };
    QTRY_VERIFY_WITH_TIMEOUT(underWay(), 30000);
    QVERIFY(p.processId() > 0);
    ::kill(pid_t(p.processId()), signal);
    QVERIFY(p.waitForFinished(30000));
    if (signal == SIGKILL) {
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        const Run next = run({"export", "small.vlx", "--xlsx", "-o", "out/small.xlsx"}, work, env);
        QVERIFY2(next.exitCode == 0, qPrintable(next.err));
        QVERIFY(QFile::remove(w.filePath("out/small.xlsx")));
    } else {
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 128 + signal);
    }
    if (!QFileInfo(earlier).isDir())
        QCOMPARE(readAll(earlier), QByteArray("earlier"));
    QCOMPARE(entries(w.filePath("out")).filter(QLatin1String(StagedPrefix)),
             QStringList{".tirel-part-notes.txt"});
    QCOMPARE(entries(temp), QStringList{"tirel-xlsx-notes"});
}

void TestRunPaths::windowEndsOnSignal_data()
{
    QTest::addColumn<int>("stops");
    QTest::addColumn<QString>("fifo"); // a work file planted as a FIFO, "" none
    QTest::newRow("one SIGTERM") << 1 << "";
    QTest::newRow("two SIGTERMs at once") << 2 << "";
    QTest::newRow("one SIGTERM, FIFO at smalltmp.dat opened") << 1 << "smalltmp.dat";
}

// The window program ends on SIGTERM whatever it is doing, and its driver endpoint goes with
// it: in order on the first signal, at once on a second one.
void TestRunPaths::windowEndsOnSignal()
{
    QFETCH(int, stops);
    QFETCH(QString, fifo);
    const QString gui = tirel::test::buildPath(QStringLiteral("/tirel-gui"));
    if (!QFileInfo::exists(gui))
        QSKIP("tirel-gui is not built");
    const QString work = tagFolder("gui-");
    // Short: a socket's path has room for about a hundred bytes.
    const QString runtime =
        folder(QStringLiteral("rt%1%2").arg(stops).arg(fifo.isEmpty() ? "" : "f"));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QStringList args;
    if (!fifo.isEmpty()) {
        // Opened from the command line, the archive is copied over the FIFO, never into it.
        const QString path = QDir(work).filePath(fifo);
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        const QString archive = QDir(work).filePath(QStringLiteral("a.vlx"));
        QVERIFY(writeAll(archive, archivesOf(1, 10, 8).first()));
        args << archive;
    }
    QProcess p;
    start(p, gui, args, work,
          {QStringLiteral("XDG_RUNTIME_DIR=") + runtime,
           QStringLiteral("QT_QPA_PLATFORM=offscreen")});
    QVERIFY(p.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!entries(runtime).filter(QStringLiteral("tirel-driver-")).isEmpty(),
                             20000);
    for (int i = 0; i < stops; ++i)
        ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    // In order (0), or at once (128 + SIGTERM) when the orderly end took more than its second
    // (a slow or loaded machine) or a second signal came; two signals sent at once may reach
    // the process as one.
    QVERIFY2(p.exitCode() == 0 || p.exitCode() == 128 + SIGTERM,
             qPrintable(QString::number(p.exitCode())));
    QVERIFY2(entries(runtime).filter(QStringLiteral("tirel-driver-")).isEmpty(),
             qPrintable(entries(runtime).join(' ')));
}

void TestRunPaths::archiveCutMidRecord_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("list") << QStringList{"list", "cut.vlx"};
    QTest::newRow("export") << QStringList{"export", "cut.vlx"};
    QTest::newRow("report") << QStringList{"report", "cut.vlx"};
    QTest::newRow("folder export") << QStringList{"export", ".", "-o", "csv"};
}

// A copy cut short in the middle of a record: its whole records are used as before, and a
// warning names the file and the bytes left out.
void TestRunPaths::archiveCutMidRecord()
{
    QFETCH(QStringList, args);
    const QString work = tagFolder("cut-");
    QVERIFY(writeAll(QDir(work).filePath("cut.vlx"), generateArchive({1, 30, 12, 0}).chopped(1)));
    const Run r = run(args, work);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("cut.vlx: архив обрывается посреди записи, последние 2 "
                                           "байт пропущены")),
             qPrintable(r.err));
}

void TestRunPaths::hostileTraces_data()
{
    QTest::addColumn<QString>("trace");
    QTest::addColumn<QString>("said");
    QTest::newRow("/dev/zero") << "/dev/zero" << notRegularFileText();
    QTest::newRow("a FIFO with no writer") << "fifo" << notRegularFileText();
    QTest::newRow("150 MB") << "sparse"
                            << "файл слишком велик";
    QTest::newRow("one 20 MB line") << "long line"
                                    << "line 2: longer than";
    QTest::newRow("a line that is no event") << "bad line"
                                             << "line 3: not a trace event";
}

// The replay under a memory limit: anything but a trace of a trace's size is refused at once,
// a bad line named by its number.
void TestRunPaths::hostileTraces()
{
    QFETCH(QString, trace);
    QFETCH(QString, said);
    const QString work = tagFolder("trace-");
    QString path = trace;
    if (trace == QLatin1String("fifo")) {
        path = QDir(work).filePath("fifo.trace");
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (trace == QLatin1String("sparse")) {
        path = QDir(work).filePath("huge.trace");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("# tirel wire trace 1\n") > 0 &&
                f.resize(150 * 1024 * 1024));
    } else if (trace == QLatin1String("long line")) {
        path = QDir(work).filePath("long.trace");
        QVERIFY(writeAll(path, "# tirel wire trace 1\n0 > " + QByteArray(20 * 1024 * 1024, '5')));
    } else if (trace == QLatin1String("bad line")) {
        path = QDir(work).filePath("bad.trace");
        QVERIFY(writeAll(path, "# tirel wire trace 1\n0 > 55\n7 frobnicate\n"));
    }
    // The simulator under a memory limit; a sanitizer's shadow memory alone reserves more
    // address space than any limit, so the sanitized builds run it without one.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const QString limit = QStringLiteral("exec \"$0\" \"$@\"");
#else
    const QString limit = QStringLiteral("ulimit -v 400000; exec \"$0\" \"$@\"");
#endif
    QProcess p;
    start(p, QStringLiteral("/bin/sh"),
          {QStringLiteral("-c"), limit, tirel::test::buildPath(QStringLiteral("/tirel-devsim")),
           QStringLiteral("--dir"), folder(QStringLiteral("trace-ports")),
           QStringLiteral("--replay"), path},
          work);
    const Run r = finish(p);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(said), qPrintable(r.err));
}

QTEST_GUILESS_MAIN(TestRunPaths)
#include "tst_runpaths.moc"

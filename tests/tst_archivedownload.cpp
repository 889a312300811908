/*
 * Runs archive downloads against a simulated device on COM1, at three levels: the download
 * function itself, the main window's read button, and the built command-line tool as a separate
 * process. A test describes the device and its faults in a DeviceConfig, starts a simulator from
 * it, and then compares the outcome, the progress shown and the files left behind. The port folder
 * and the work folder are shared by the tests: initTestCase() publishes the first through the
 * environment, which child processes inherit, and init() empties the second before each run.
 * Simulators live no longer than the test function that starts them, so COM1 is free again for the
 * next one.
 */
#include "app/mainform.h"
#include "devices/archivegen.h"
#include "download/archivedownload.h"
#include "exchangewait.h"
#include "link/discovery.h"
#include "protocol/commands.h"
#include "scriptedprompts.h"
#include "setfiles.h"
#include "sim/devicesim.h"
#include "testpaths.h"
#include "viewers/graphform.h"
#include "viewers/receptform.h"
#include "viewers/textform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>

#include <sys/types.h>
#include <unistd.h>

using namespace tirel;
using namespace tirel::sim;

// Lets the outcome be a column type, so that addColumn() and QFETCH can carry it from the data
// rows to the test body.
Q_DECLARE_METATYPE(tirel::DownloadOutcome)

namespace {

// A file that cannot be opened gives the same empty array as an empty one, so tests that must tell
// the two apart also ask QFile::exists().
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed QVERIFY leaves only this helper, not the test that called it; the test is marked as
// failed but runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Bytes that show a shift, a swap or a loss. With seed 1 they start 13, 20, 27. The i * 7 part
// alone would repeat after 256 bytes; i / 251 breaks that, so byte 256 is one more than byte 0.
QByteArray pattern(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + seed * 13 + i / 251) & 0xFF);
    return bytes;
}

// A realistic set of `count` archives laid out as the flow meter sends it.
QByteArray archiveSet(Kind kind, int count)
{
    QList<QByteArray> archives;
    // Record count and seed both vary with k, so no two archives are alike: a count of 3 gives 20,
    // 21 and 22 records with seeds 1, 2 and 3. A lost or swapped archive therefore changes the
    // comparison.
    for (int k = 0; k < count; ++k)
        archives << generateArchive({1, 20 + k, quint32(k + 1), 0});
    return buildArchiveSet(archives, kind, 19200);
}

// What the exchange showed while it ran.
struct Seen {
    // Calls are kept in the order they came, clearing ones included: an empty status text is an
    // entry, and so is the -1 that ends the gauge.
    QStringList statuses;
    QList<int> gauge;
    QList<bool> busy;
};

} // namespace

class TestArchiveDownload : public QObject {
    Q_OBJECT

    QTemporaryDir m_ports;
    // Receives the work files and the tool's output. init() clears it, so a test may rely on
    // finding only what it wrote itself.
    QTemporaryDir m_work;

    // The common starting point: one device on COM1 at 19200 baud with no data and no faults set.
    // Tests change the returned copy before they build the simulator, which is given the
    // configuration when constructed.
    DeviceConfig device(Kind kind) const
    {
        DeviceConfig config;
        config.folder = m_ports.path();
        config.comNumber = 1;
        config.kind = kind;
        config.baud = 19200;
        return config;
    }

    // A link state whose scan starts on the simulated port; time-outs shortened so that a
    // device falling silent costs little.
    void prepare(LinkState &link, Seen &seen) const
    {
        // The callbacks hold a reference to `seen`, so it must outlive the use of `link`. Callers
        // declare Seen before LinkState for that reason: locals are destroyed in reverse order.
        link.WorkDir = m_work.path();
        link.probeTimeoutMs = 300;
        link.ui.status = [&seen](const QString &t) { seen.statuses << t; };
        link.ui.gauge = [&seen](int v) { seen.gauge << v; };
        link.ui.busy = [&seen](bool on) { seen.busy << on; };
    }

    QString work(const QString &name) const { return m_work.filePath(name); }

    // Finds the simulated device and runs the download; the port is given back either way.
    void download(const DeviceConfig &config, Seen &seen, LinkState &link, DownloadOutcome *outcome)
    {
        // The simulator is local, so the device is already gone when the caller checks the
        // results. A check that fails here returns before the outcome is written, leaving the
        // caller's initial value in place; callers must look at QTest::currentTestFailed() before
        // they trust it.
        DeviceSimulator sim(config);
        QVERIFY(sim.start());
        prepare(link, seen);
        QVERIFY(FindDevice(link));
        // Forgets what the search for the device reported, so that the recorded calls belong to
        // the download alone. The object is assigned, not replaced, and the callbacks' references
        // stay valid.
        seen = Seen();
        *outcome = DownloadArchives(link);
    }

    static QString tool() { return tirel::test::buildPath(QStringLiteral("/tirel")); }

    // Runs `tirel` in the work directory to its end.
    struct Run {
        // Stays -1 when the tool did not end within the time allowed or did not exit normally,
        // which no expected status matches.
        int exitCode = -1;
        QByteArray out;
        QString err;
    };
    // The child inherits this process's environment, TIREL_PORT_DIR included, so a test that needs
    // other ports changes the variable around the call. An empty `dir` means the work directory.
    Run runTool(const QStringList &args, const QString &program = tool(),
                const QString &dir = QString()) const
    {
        QProcess tirel;
        tirel.setWorkingDirectory(dir.isEmpty() ? m_work.path() : dir);
        tirel.start(program, args);
        Run run;
        // On a time-out the output is left empty; the QProcess destructor kills the tool that is
        // still running.
        if (!tirel.waitForFinished(60000))
            return run;
        run.exitCode = tirel.exitStatus() == QProcess::NormalExit ? tirel.exitCode() : -1;
        run.out = tirel.readAllStandardOutput();
        run.err = QString::fromUtf8(tirel.readAllStandardError());
        return run;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_ports.isValid());
        QVERIFY(m_work.isValid());
        // Has to be set before the first search for a device, in this process or in a child, since
        // it is what leads COM1 to the simulators' folder.
        qputenv("TIREL_PORT_DIR", m_ports.path().toLocal8Bit());
    }

    void init()
    {
        // Removes plain files only. A test that makes a folder here has to take it away itself;
        // "out" is the one folder cleared for all.
        for (const QString &name : QDir(m_work.path()).entryList(QDir::Files))
            QFile::remove(work(name));
        QDir(work("out")).removeRecursively(); // archives saved by the command-line tests
    }

    // bigtmp.dat after the download, starting from an old one: only a good download replaces
    // it; a failure before the data or during it leaves the old file as it was.
    void flowMeter_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("image");
        // The number of answer bytes the device sends before it falls silent; -1 sets no limit.
        // The length bytes count too: two for FlowMeter2 and three for FlowMeter3.
        QTest::addColumn<int>("stopAfter");
        QTest::addColumn<bool>("badSum");
        QTest::addColumn<DownloadOutcome>("outcome");
        QTest::addColumn<bool>("keepsOld");

        const QByteArray old("old set");
        const QByteArray wide = archiveSet(FlowMeter3, 3);
        const QByteArray narrow = archiveSet(FlowMeter2, 2);
        QTest::newRow("0xAA good")
            << int(FlowMeter3) << wide << -1 << false << DownloadOutcome::Good << false;
        QTest::newRow("0xAB good")
            << int(FlowMeter2) << narrow << -1 << false << DownloadOutcome::Good << false;
        // An answer that is nothing but a table of 0xFF bytes is an empty memory: 100 bytes for
        // this kind, 150 for the wider one below.
        QTest::newRow("0xAB L = 100: empty") << int(FlowMeter2) << QByteArray(100, char(0xFF)) << -1
                                             << false << DownloadOutcome::Empty << true;
        QTest::newRow("0xAA L = 150: empty") << int(FlowMeter3) << QByteArray(150, char(0xFF)) << -1
                                             << false << DownloadOutcome::Empty << true;
        // One byte less than the 150 of the row above, the boundary between an empty memory and an
        // answer too short to hold the table.
        QTest::newRow("0xAA L = 149: bad format")
            << int(FlowMeter3) << QByteArray(149, char(0xFF)) << -1 << false
            << DownloadOutcome::BadFormat << true;
        // Two of the three length bytes arrive, so the download ends before it knows how much data
        // to expect.
        QTest::newRow("length cut short")
            << int(FlowMeter3) << wide << 2 << false << DownloadOutcome::LinkBroken << true;
        QTest::newRow("stops mid-data") << int(FlowMeter2) << narrow << 2 + narrow.size() / 2
                                        << false << DownloadOutcome::LinkBroken << true;
        // Three length bytes and the whole image arrive and only the sum is withheld. Complete
        // data without its sum still counts as a broken link, and the old file stays.
        QTest::newRow("sum byte missing") << int(FlowMeter3) << wide << 3 + wide.size() << false
                                          << DownloadOutcome::LinkBroken << true;
        // Here all bytes arrive and the sum disagrees, which must be told apart from a link that
        // broke.
        QTest::newRow("sum off by one bit")
            << int(FlowMeter3) << wide << -1 << true << DownloadOutcome::Corrupted << true;
    }

    void flowMeter()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, image);
        QFETCH(int, stopAfter);
        QFETCH(bool, badSum);
        QFETCH(DownloadOutcome, outcome);
        QFETCH(bool, keepsOld);

        // Stands for an earlier download. Its content differs from every image, so the checks
        // below show whether the file was replaced or left alone.
        writeFile(work("bigtmp.dat"), "old set");
        DeviceConfig config = device(Kind(kind));
        config.downloadImage = image;
        config.faults.stopAfterBytes = stopAfter;
        config.faults.badSum = badSum;
        Seen seen;
        LinkState link;
        DownloadOutcome got = DownloadOutcome::Good;
        download(config, seen, link, &got);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(got, outcome);

        // Holds for every row: the port is given back after failures as well as after a good
        // download.
        QVERIFY(!link.Connected);
        QVERIFY(!link.port.isOpen());
        // The file must equal the image exactly, so neither the length bytes nor the sum byte may
        // end up in it.
        if (outcome == DownloadOutcome::Good)
            QCOMPARE(readFile(work("bigtmp.dat")), image);
        else if (keepsOld)
            QCOMPARE(readFile(work("bigtmp.dat")), QByteArray("old set"));
        else
            QVERIFY(!QFile::exists(work("bigtmp.dat")));
        // The wait cursor, once shown, is always taken back.
        QCOMPARE(seen.busy.count(true), seen.busy.count(false));
    }

    // L = 250: S = 2 over the 251 bytes after the length, the sum byte included.
    void gaugeCountsWholeAnswer()
    {
        // The table lists nothing, yet the outcome is Good, because 250 bytes are more than the
        // 100 of a bare table. That no archive is listed comes out only when the set is saved; see
        // commandLineNoArchiveListed().
        QByteArray image = QByteArray(100, char(0xFF)) + pattern(150, 3);
        DeviceConfig config = device(FlowMeter2);
        config.downloadImage = image;
        Seen seen;
        LinkState link;
        DownloadOutcome got = DownloadOutcome::FileError;
        download(config, seen, link, &got);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(got, DownloadOutcome::Good);
        QList<int> expected{0};
        for (int v = 1; v <= 100; ++v)
            expected << v; // one step per two bytes, standing at 100 from byte 200 on
        expected << 0 << -1;
        // The whole list is compared, so a repeated value fails too: the last 51 of the 251 bytes
        // must not report 100 again.
        QCOMPARE(seen.gauge, expected);
        // The message is put up once and then cleared with an empty text.
        QCOMPARE(seen.statuses, QStringList({QStringLiteral("выполняется считывание"), QString()}));
        QCOMPARE(seen.busy, QList<bool>({true, false}));
        QCOMPARE(readFile(work("bigtmp.dat")), image);
    }

    void measuringUnit_data()
    {
        QTest::addColumn<QByteArray>("blockA");
        QTest::addColumn<QByteArray>("blockB");
        QTest::addColumn<int>("stopAfter");
        QTest::addColumn<bool>("badSum");
        QTest::addColumn<DownloadOutcome>("outcome");
        // One step per S bytes of A + B + 1, the sum byte included, where S is a hundredth of that
        // total and at least 1. For 5 + 1 = 6 bytes S is 1, giving 6 steps; for 700 + 400 + 1 =
        // 1101 bytes S is 11, giving 100.
        QTest::addColumn<int>("gaugeSteps");

        // A block of no bytes still has to produce its file, empty, as long as the other block
        // holds something.
        QTest::newRow("A = 0, B = 5")
            << QByteArray() << pattern(5, 1) << -1 << false << DownloadOutcome::UnitGood << 6;
        QTest::newRow("A = 3, B = 0")
            << pattern(3, 2) << QByteArray() << -1 << false << DownloadOutcome::UnitGood << 4;
        QTest::newRow("A = 700, B = 400") << pattern(700, 3) << pattern(400, 4) << -1 << false
                                          << DownloadOutcome::UnitGood << 100;
        QTest::newRow("A + B = 0")
            << QByteArray() << QByteArray() << -1 << false << DownloadOutcome::Empty << 0;
        // Four length bytes and 45 data bytes arrive: all 30 of block A and 15 of block B. The
        // complete block A must not be left behind as a file.
        QTest::newRow("stops in block B") << pattern(30, 5) << pattern(30, 6) << 4 + 45 << false
                                          << DownloadOutcome::LinkBroken << 45;
        QTest::newRow("sum off by one bit")
            << pattern(30, 7) << pattern(30, 8) << -1 << true << DownloadOutcome::Corrupted << 61;
    }

    void measuringUnit()
    {
        QFETCH(QByteArray, blockA);
        QFETCH(QByteArray, blockB);
        QFETCH(int, stopAfter);
        QFETCH(bool, badSum);
        QFETCH(DownloadOutcome, outcome);
        QFETCH(int, gaugeSteps);

        DeviceConfig config = device(MeasuringUnit);
        config.baud = 115200;
        config.blockA = blockA;
        config.blockB = blockB;
        config.faults.stopAfterBytes = stopAfter;
        config.faults.badSum = badSum;
        Seen seen;
        LinkState link;
        // Good is the flow meter's success and is expected by no row here, since the unit reports
        // UnitGood.
        DownloadOutcome got = DownloadOutcome::Good;
        download(config, seen, link, &got);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(got, outcome);

        QVERIFY(!link.Connected);
        QVERIFY(!link.port.isOpen());
        const bool good = outcome == DownloadOutcome::UnitGood;
        // The two files come as a pair: both after a good download, neither after any other
        // outcome in the table.
        QCOMPARE(QFile::exists(work("os_tmp.lort")), good);
        QCOMPARE(QFile::exists(work("s_tmp.lort")), good);
        if (good) {
            QCOMPARE(readFile(work("os_tmp.lort")), blockA);
            QCOMPARE(readFile(work("s_tmp.lort")), blockB);
        }
        // Steps shown between the opening 0 and the closing 0, -1.
        const int shown = seen.gauge.isEmpty() ? 0 : seen.gauge.size() - 3;
        // Six steps are recorded as 0, 1 to 6, 0, -1, which is nine entries, less three. Entry 0
        // is the opening 0, so the entry at index `gaugeSteps` is the last step shown.
        QCOMPARE(shown, gaugeSteps);
        if (gaugeSteps > 0)
            QCOMPARE(seen.gauge.at(gaugeSteps), qMin(gaugeSteps, 100));
    }

    // A work file that cannot be written is a failure, never a download reported as good,
    // and it leaves no partial file behind.
    void unwritableWorkFile_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("blocked");
        // The file of the pair whose own place is free; it must not survive when its partner
        // cannot be written. Empty for the flow meter, which has a single work file.
        QTest::addColumn<QString>("other");
        QTest::newRow("bigtmp.dat") << int(FlowMeter2) << "bigtmp.dat" << QString();
        QTest::newRow("s_tmp.lort") << int(MeasuringUnit) << "s_tmp.lort"
                                    << "os_tmp.lort";
    }

    void unwritableWorkFile()
    {
        QFETCH(int, kind);
        QFETCH(QString, blocked);
        QFETCH(QString, other);
        // A folder of that name stops the file from being opened for writing even for root, whom
        // file permissions would not hold back.
        QVERIFY(QDir(m_work.path()).mkdir(blocked)); // a folder where the file should go
        DeviceConfig config = device(Kind(kind));
        config.baud = kind == MeasuringUnit ? 115200 : 19200;
        // Data for both kinds of device is filled in, so that one body serves both rows.
        config.downloadImage = archiveSet(FlowMeter2, 2);
        config.blockA = pattern(20, 1);
        config.blockB = pattern(20, 2);
        Seen seen;
        LinkState link;
        QString reason;
        {
            // The steps of download() are repeated here because that helper has no way to hand
            // back the reason. The block ends the simulator before the checks.
            DeviceSimulator sim(config);
            QVERIFY(sim.start());
            prepare(link, seen);
            QVERIFY(FindDevice(link));
            QCOMPARE(DownloadArchives(link, &reason), DownloadOutcome::FileError);
        }
        // The reason has to name the file concerned, so that the operator can tell which one could
        // not be written.
        QVERIFY(reason.contains(blocked));
        QVERIFY(!link.Connected);
        QVERIFY(!link.port.isOpen());
        if (!other.isEmpty())
            QVERIFY(!QFile::exists(work(other)));
        // The gauge is ended after a file error as well.
        QCOMPARE(seen.gauge.last(), -1);
        // init() removes files only, so without this the folder would still block bigtmp.dat in
        // the tests that follow.
        QVERIFY(QDir(work(blocked)).removeRecursively());
    }

    // The read command of the main window: outcome to box and status panel.
    void mainWindow_data()
    {
        // 0 stands for no device at all: the test then starts no simulator and the port folder has
        // nothing to find.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<bool>("badSum");
        // The kind of box as ScriptedPrompts records it; empty when the outcome must show no box
        // and appear in the panel alone.
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("panel");

        QTest::newRow("no device") << 0 << QByteArray() << false << QString() << QString()
                                   << QStringLiteral("НЕТ СОЕДИНЕНИЯ");
        QTest::newRow("empty") << int(FlowMeter2) << QByteArray(100, char(0xFF)) << false
                               << "confirm" << QStringLiteral("Архив пуст") << QString();
        // One byte short of the 100-byte table of this kind.
        QTest::newRow("bad format")
            << int(FlowMeter2) << QByteArray(99, char(0xFF)) << false << "error"
            << QStringLiteral("Неверный формат данных") << QString();
        QTest::newRow("corrupted")
            << int(FlowMeter3) << archiveSet(FlowMeter3, 1) << true << "error"
            << QStringLiteral("Считанные данные искажены") << QString();
        QTest::newRow("measuring unit")
            << int(MeasuringUnit) << QByteArray() << false << QString() << QString()
            << QStringLiteral("созданы файлы архивов ЛОРТ");
    }

    void mainWindow()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, image);
        QFETCH(bool, badSum);
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QString, panel);

        std::unique_ptr<DeviceSimulator> sim;
        if (kind != 0) {
            DeviceConfig config = device(Kind(kind));
            config.downloadImage = image;
            config.blockA = pattern(10, 1);
            config.faults.badSum = badSum;
            sim = std::make_unique<DeviceSimulator>(config);
            QVERIFY(sim->start());
        }
        // No WorkDir is set for the window tests: the work files are expected in the current
        // directory.
        QDir::setCurrent(m_work.path());
        LinkState link;
        AppState app{link};
        link.probeTimeoutMs = 1000; // a device held back by a loaded machine still answers
        ScriptedPrompts prompts;
        TMainForm form(app, link, prompts);
        form.btnRead->click();
        // The box, the panel and the cursor are looked at only once the exchange started by the
        // click is over.
        QVERIFY(exchangeDone(form));

        if (box.isEmpty()) {
            QVERIFY(prompts.shown.isEmpty());
        } else {
            QCOMPARE(prompts.shown.size(), 1);
            QCOMPARE(prompts.shown[0].kind, box);
            QCOMPARE(prompts.shown[0].text, text);
        }
        // Outcomes told in a box must leave the panel empty, so both are checked for every row.
        QCOMPARE(form.PanelMsg->text(), panel);
        QVERIFY(form.Gauge->isHidden());
        QVERIFY(!link.Connected);
        // A cursor still overridden here would mean that the wait cursor was not taken back after
        // the exchange.
        QVERIFY(!QApplication::overrideCursor());
    }

    // A good flow-meter download opens the summary window over the set just read.
    void mainWindowShowsSummary()
    {
        const QByteArray image = archiveSet(FlowMeter3, 4);
        DeviceConfig config = device(FlowMeter3);
        config.downloadImage = image;
        DeviceSimulator sim(config);
        QVERIFY(sim.start());
        QDir::setCurrent(m_work.path());
        LinkState link;
        AppState app{link};
        ScriptedPrompts prompts;
        TMainForm form(app, link, prompts);
        TReceptForm recept(
            app, prompts, [] {}, &form);
        // Only the summary window takes part; the other two viewers are left out.
        form.setViewers(&recept, nullptr, nullptr);

        // Remains -1 if the summary window never became visible, which fails the row count check
        // below.
        int rowsShown = -1;
        QByteArray downloaded;
        QTimer closer;
        // Plays the operator: each tick looks whether the summary is open, notes what it shows and
        // closes it. The file has to be read before close(), because closing removes it, as the
        // last checks confirm.
        connect(&closer, &QTimer::timeout, &recept, [&] {
            if (!recept.isVisible())
                return;
            rowsShown = recept.archiveSet().ArchiveCount();
            downloaded = readFile(work("bigtmp.dat"));
            recept.close(); // each close prompt is dismissed
        });
        // Started before the click, so that it is already ticking whenever the window opens.
        closer.start(10);
        form.btnRead->click();
        QVERIFY(exchangeDone(form));
        closer.stop();

        QCOMPARE(rowsShown, 4);
        QCOMPARE(downloaded, image);
        // One prompt for each of the four archives. The answer queue is empty, so ask() returns
        // Closed every time and nothing is saved.
        QCOMPARE(prompts.texts().count(), 4);
        QVERIFY(!QFile::exists(work("bigtmp.dat")));
        QVERIFY(!QFile::exists(work("smalltmp.dat")));
    }

    // `tirel download` saves every archive served, byte for byte, and cleans up.
    void commandLineDownload()
    {
        const QString tool = tirel::test::buildPath(QStringLiteral("/tirel"));
        if (!QFile::exists(tool))
            QSKIP("the tirel tool is not built");
        // Twelve archives with kinds 1, 2, 3 in turn, 5 to 38 records and seeds 7 to 18, so that
        // file numbers reach two digits and every kind passes through the saving.
        QList<QByteArray> archives;
        for (int k = 0; k < 12; ++k)
            archives << generateArchive({quint8(1 + k % 3), 5 + 3 * k, quint32(k + 7), 0});
        DeviceConfig config = device(FlowMeter3);
        config.archives = archives;
        DeviceSimulator sim(config);
        QVERIFY(sim.start());

        QProcess tirel;
        tirel.setWorkingDirectory(m_work.path());
        tirel.start(tool,
                    {QStringLiteral("download"), QStringLiteral("-o"), QStringLiteral("out")});
        QVERIFY(tirel.waitForFinished(60000));
        QCOMPARE(tirel.exitCode(), 0);
        for (int k = 1; k <= archives.size(); ++k) {
            // File numbers start at 1 and the list at 0. setFile() looks the name up by its
            // number, as the rest of it is not known beforehand.
            QCOMPARE(readFile(setFile(work("out"), k)), archives[k - 1]);
        }
        QVERIFY(!QFile::exists(setFile(work("out"), 13)));
        QVERIFY(!QFile::exists(work("bigtmp.dat")));
        QVERIFY(tirel.readAllStandardError().contains("СОЕДИНЕНИЕ УСТАНОВЛЕНО"));
    }

    void commandLineNoDevice()
    {
        const QString tool = tirel::test::buildPath(QStringLiteral("/tirel"));
        if (!QFile::exists(tool))
            QSKIP("the tirel tool is not built");
        QProcess tirel;
        tirel.setWorkingDirectory(m_work.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Changed for the child alone. The folder is never created, so no port can be found in it.
        env.insert(QStringLiteral("TIREL_PORT_DIR"), m_work.filePath("no-ports"));
        tirel.setProcessEnvironment(env);
        tirel.start(tool, {QStringLiteral("download")});
        QVERIFY(tirel.waitForFinished(60000));
        QVERIFY(tirel.exitCode() != 0);
        QVERIFY(QString::fromUtf8(tirel.readAllStandardError()).contains("НЕТ СОЕДИНЕНИЯ"));
    }

    // An earlier set in the output folder is never replaced or mixed with the new one unless
    // asked: without --overwrite nothing is written and the download stays in bigtmp.dat; with
    // it the new set replaces the earlier one, whose archives beyond the new count go.
    void commandLineEarlierSet_data()
    {
        QTest::addColumn<bool>("overwrite");
        QTest::newRow("kept") << false;
        QTest::newRow("--overwrite") << true;
    }

    void commandLineEarlierSet()
    {
        QFETCH(bool, overwrite);
        if (!QFile::exists(tool()))
            QSKIP("the tirel tool is not built");
        QList<QByteArray> archives;
        for (int k = 0; k < 3; ++k)
            archives << generateArchive({1, 10 + k, quint32(k + 1), 0});
        DeviceConfig config = device(FlowMeter2);
        config.archives = archives;
        DeviceSimulator sim(config);
        QVERIFY(sim.start());
        QVERIFY(QDir(m_work.path()).mkpath("out"));
        // Number 01 clashes with an archive of the new set and 05 lies beyond its count of three,
        // so both replacing and clearing away are tested.
        writeFile(work("out/01.vlx"), "first meter, 01");
        writeFile(work("out/05.vlx"), "first meter, 05");

        QStringList args = {"download", "-o", "out", "--port", "COM1", "--speed", "19200"};
        if (overwrite)
            args << "--overwrite";
        const Run run = runTool(args);
        if (!overwrite) {
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.err.contains("out/01.vlx"), qPrintable(run.err));
            QVERIFY(run.out.isEmpty());
            QCOMPARE(readFile(work("out/01.vlx")), QByteArray("first meter, 01"));
            QCOMPARE(readFile(work("out/05.vlx")), QByteArray("first meter, 05"));
            QVERIFY(!QFile::exists(setFile(work("out"), 2)));
            // The download itself was good, so the raw set must be kept although nothing was
            // saved; otherwise the operator would have to read the device again.
            QCOMPARE(readFile(work("bigtmp.dat")), buildArchiveSet(archives, FlowMeter2, 19200));
            return;
        }
        QCOMPARE(run.exitCode, 0);
        // Only the written paths on standard output, ready for xargs; the rest on stderr.
        QByteArray written;
        // The names are looked up in the folder after the run, and the tool is expected to print
        // them relative to its working directory, one per line in number order.
        for (int k = 1; k <= 3; ++k)
            written +=
                QDir(m_work.path()).relativeFilePath(setFile(work("out"), k)).toUtf8() + '\n';
        QCOMPARE(run.out, written);
        QVERIFY(run.err.contains("СОЕДИНЕНИЕ УСТАНОВЛЕНО"));
        // The removal of an archive that has no successor in the new set has to be reported, and
        // on standard error.
        QVERIFY(run.err.contains("out/05.vlx"));
        for (int k = 1; k <= 3; ++k)
            QCOMPARE(readFile(setFile(work("out"), k)), archives[k - 1]);
        // The earlier set, in the names sets once had, is gone whole.
        QVERIFY(!QFile::exists(work("out/01.vlx")));
        QVERIFY(!QFile::exists(work("out/05.vlx")));
        QVERIFY(!QFile::exists(work("bigtmp.dat")));
    }

    // Ctrl-C, SIGTERM or SIGHUP in the middle of a transfer end it as a failed download: the
    // earlier bigtmp.dat as it was, no archive, and the status of a process ended by that
    // signal.
    void commandLineInterrupted_data()
    {
        QTest::addColumn<int>("signal");
        // 128 plus the signal number, as a shell reports it: 2, 15 and 1 give 130, 143 and 129.
        QTest::addColumn<int>("status");
        QTest::newRow("SIGINT") << int(SIGINT) << 130;
        QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
        QTest::newRow("SIGHUP") << int(SIGHUP) << 129;
    }

    void commandLineInterrupted()
    {
        QFETCH(int, signal);
        QFETCH(int, status);
        if (!QFile::exists(tool()))
            QSKIP("the tirel tool is not built");
        DeviceConfig config = device(FlowMeter2);
        config.baud = 9600;
        config.pacing = true; // 960 bytes a second: the transfer takes seconds
        // Each archive is a 27-byte header and 800 records of 3 bytes, so the three make 7281
        // bytes. At 960 bytes a second that is over seven seconds, and a signal sent early falls
        // well inside the transfer.
        for (int k = 0; k < 3; ++k)
            config.archives << generateArchive({1, 800, quint32(k + 1), 0});
        DeviceSimulator sim(config);
        QVERIFY(sim.start());
        writeFile(work("bigtmp.dat"), "earlier download");

        QProcess tirel;
        tirel.setWorkingDirectory(m_work.path());
        tirel.start(tool(), {"download", "-o", "out", "--port", "COM1", "--speed", "9600"});
        QVERIFY(tirel.waitForStarted());
        // Reading standard error consumes it, so the pieces are gathered here; the message may
        // arrive split between two tries.
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT(
            (err += tirel.readAllStandardError()).contains("выполняется считывание"), 10000);
        // Lets some data bytes arrive after the message, so that the signal meets a transfer in
        // progress.
        QTest::qWait(300);
        ::kill(pid_t(tirel.processId()), signal);
        // Shorter than the rest of the transfer, so a tool that ignored the signal and read on to
        // the end would fail here.
        QVERIFY(tirel.waitForFinished(5000));
        // The tool must handle the signal and exit by itself; a process killed by it would be
        // reported as CrashExit.
        QCOMPARE(tirel.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tirel.exitCode(), status);
        QCOMPARE(readFile(work("bigtmp.dat")), QByteArray("earlier download"));
        QVERIFY(setFiles(work("out")).isEmpty());
    }

    // A good transfer whose address table lists no archive says so and keeps the download.
    void commandLineNoArchiveListed()
    {
        if (!QFile::exists(tool()))
            QSKIP("the tirel tool is not built");
        DeviceConfig config = device(FlowMeter2);
        // The 14 bytes after the table make the answer 114 long, so it does not count as an empty
        // memory and the transfer is good.
        config.downloadImage = QByteArray(100, char(0xFF)) + QByteArray("leftover bytes");
        DeviceSimulator sim(config);
        QVERIFY(sim.start());
        const Run run = runTool({"download", "-o", "out"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("в памяти прибора нет архивов"), qPrintable(run.err));
        QCOMPARE(readFile(work("bigtmp.dat")), config.downloadImage);
        QVERIFY(setFiles(work("out")).isEmpty());
    }

    // Archives that cannot all be saved (a full disk) leave the download in bigtmp.dat.
    void commandLineFullDisk()
    {
        if (!QFile::exists(tool()))
            QSKIP("the tirel tool is not built");
        if (::geteuid() != 0)
            QSKIP("mounting a small file system needs root");
        const QString full = work("full");
        QVERIFY(QDir().mkpath(full));
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", full}) != 0)
            QSKIP("no tmpfs could be mounted here");
        // Set up directly after the mount, so that a check failing further down cannot leave the
        // file system mounted in the work folder.
        const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {full}); });
        // Made before the filler takes up the remaining space.
        QVERIFY(QDir().mkpath(full + "/out"));
        {
            QFile filler(full + "/filler");
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            // Each block is flushed because QFile buffers writes: without it a write could succeed
            // although the disk had no room. The loop ends at the first block that does not fit.
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }
        DeviceConfig config = device(FlowMeter2);
        for (int k = 0; k < 2; ++k)
            config.archives << generateArchive({1, 30, quint32(k + 1), 0});
        DeviceSimulator sim(config);
        QVERIFY(sim.start());
        // The tool runs in the work directory, outside the small file system, so bigtmp.dat can
        // still be written when the archives cannot.
        const Run run = runTool({"download", "-o", full + "/out"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("No space left on device"), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        // Not even a partly written archive may remain.
        QVERIFY(QDir(full + "/out").entryList(QDir::Files).isEmpty());
        QCOMPARE(readFile(work("bigtmp.dat")), buildArchiveSet(config.archives, FlowMeter2, 19200));
    }

    // A scan that found nothing because the system refused the user a port names the port and
    // the way to get access to it.
    void commandLinePortPermissionHint()
    {
        if (!QFile::exists(tool()))
            QSKIP("the tirel tool is not built");
        QTemporaryDir ports;
        // A temporary folder is open to its owner only; others need to read and enter this one, or
        // the ordinary user below would not get as far as the port.
        QVERIFY(QFile::setPermissions(ports.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                        QFile::ExeOwner | QFile::ReadOther |
                                                        QFile::ExeOther));
        QString program = tool();
        QStringList args = {"download", "--port", "COM1"};
        QString device;
        std::unique_ptr<DeviceSimulator> sim;
        if (::geteuid() == 0) {
            // Root may open anything: run the tool as an ordinary user, for whom the pseudo-
            // terminal (mode 0620, root's) is closed.
            DeviceConfig config = this->device(FlowMeter2);
            config.folder = ports.path();
            sim = std::make_unique<DeviceSimulator>(config);
            QVERIFY(sim->start());
            // The hint is expected to name the real device, not the COM1 entry that leads to it.
            device = sim->slavePath();
            // The tool's path goes before its arguments and the options before both, giving:
            // setpriv, options, tool, download --port COM1. Clearing the groups matters, since one
            // of root's could still open the port.
            args.prepend(program);
            args = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"} + args;
            program = QStringLiteral("setpriv");
        } else {
            device = ports.filePath("closed");
            writeFile(device, "");
            // With no permission bits at all, even the owner cannot open the file unless it is
            // root, which is why this way serves only the other case.
            QVERIFY(QFile::setPermissions(device, QFileDevice::Permissions()));
            QVERIFY(QFile::link(device, ports.filePath("COM1")));
        }
        const QByteArray saved = qgetenv("TIREL_PORT_DIR");
        qputenv("TIREL_PORT_DIR", ports.path().toLocal8Bit());
        // Runs in the port folder because the work folder is closed to the other user. The
        // variable is put back before the first check, since a failing check would return and
        // leave later tests with the wrong folder.
        const Run run = runTool(args, program, ports.path());
        qputenv("TIREL_PORT_DIR", saved);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("НЕТ СОЕДИНЕНИЯ"), qPrintable(run.err));
        QVERIFY2(run.err.contains(device), qPrintable(run.err));
        QVERIFY2(run.err.contains("dialout"), qPrintable(run.err));
    }

    // The simulated unit holding no archive answers A + B = 0.
    void commandLineEmptyUnit()
    {
        const QString devsim = tirel::test::buildPath(QStringLiteral("/tirel-devsim"));
        if (!QFile::exists(tool()) || !QFile::exists(devsim))
            QSKIP("tirel and tirel-devsim are not built");
        // The simulator program must refuse --empty together with an archive and exit with status
        // 2.
        QCOMPARE(QProcess::execute(devsim, {"--dir", m_ports.path(), "--device", "unit", "--empty",
                                            "--archive", "x.vlx"}),
                 2); // --empty is never silently ignored
        QProcess unit;
        unit.start(devsim, {"--dir", m_ports.path(), "--device", "unit", "--empty"});
        // Its first output is taken as the sign that the simulated unit is ready to be found.
        QVERIFY(unit.waitForReadyRead(5000));
        const Run run = runTool({"download"});
        // Ended before the checks on the tool's run, so that a failure there does not leave the
        // unit on COM1.
        unit.terminate();
        QVERIFY(unit.waitForFinished(5000));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("Архив пуст"), qPrintable(run.err));
        QVERIFY(!QFile::exists(work("os_tmp.lort")));
    }
};

// The window tests need an application object with widget support, so the variant without a GUI
// would not do.
QTEST_MAIN(TestArchiveDownload)
#include "tst_archivedownload.moc"

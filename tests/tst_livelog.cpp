#include "app/mainform.h"
#include "app/terminationsignals.h"
#include "exchangewait.h"
#include "link/discovery.h"
#include "logging/livelog.h"
#include "scriptedprompts.h"
#include "sim/devicesim.h"
#include "testpaths.h"
#include "ui/driverendpoint.h"
#include "unitworkdir.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

#include <sys/types.h>

using namespace tirel;

namespace {

// Idle is compared only after a click on the button. The caption of a newly made window ends in a
// space, as tst_mainform.cpp expects, so Idle would not match it there.
const QString Idle = QStringLiteral("начать запись результатов измерений ЛОРТ");
const QString Logging = QStringLiteral("закончить запись результатов измерений ЛОРТ");

// A file that cannot be opened gives a marker text instead of empty bytes, so a comparison with
// QByteArray() also proves that the file exists.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Builds the expected file text: decimal numbers ended by CR LF, the last one included. {1, 2}
// gives "1\r\n2\r\n", and an empty list gives no bytes.
QByteArray linesOf(const QList<quint32> &values)
{
    QByteArray out;
    for (quint32 v : values)
        out += QByteArray::number(v) + "\r\n";
    return out;
}

} // namespace

// QtTest calls init() before and cleanup() after each test function and each data row, so every
// case sets the work folder up anew. Tests such as unitNotFound() depend on finding no log from an
// earlier case.
class TestLiveLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void decodesAcrossPolls();
    void stopsAtTheLimit_data();
    void stopsAtTheLimit();
    void writeFailureEndsLogging();

    void logsUntilStopped();
    void restartMakesNewEmptyFile();
    void unitNotFound();
    void logFileCannotBeCreated();
    void closingTheWindowStopsTheUnit();
    void signalEndsTheWindow_data();
    void signalEndsTheWindow();
    void limitLeavesButtonDown();
    void fullRateStreamLogsEveryResult();
    void commandLineCount();
    void commandLineStopsOnSignal_data();
    void commandLineStopsOnSignal();
    void commandLineStopsWhenReaderGoes();

private:
    // Members are built in this order and destroyed in reverse. The form is given the other three,
    // so it has to stay last; otherwise it would outlive something it uses.
    struct Window {
        LinkState link;
        AppState app{link};
        ScriptedPrompts prompts;
        TMainForm form{app, link, prompts};
        QString logPath() const { return app.workPath(QStringLiteral("lort_log.txt")); }
    };
    std::unique_ptr<sim::DeviceSimulator> startUnit(const QVector<quint32> &results,
                                                    bool repeat = false);
    static void checkIdle(Window &w);

    UnitWorkDir m_work;
};

void TestLiveLog::init()
{
    QVERIFY(m_work.setUp());
}

void TestLiveLog::cleanup()
{
    m_work.tearDown();
}

// The unit lives as long as the returned pointer, so a test must keep it in a variable for the
// whole session. A failed start only prints a warning here; the test then fails later, when no
// unit answers.
std::unique_ptr<sim::DeviceSimulator> TestLiveLog::startUnit(const QVector<quint32> &results,
                                                             bool repeat)
{
    sim::DeviceConfig config;
    config.folder = m_work.ports();
    config.comNumber = 1;
    config.kind = sim::MeasuringUnit;
    config.liveResults = results;
    config.liveRepeat = repeat;
    auto device = std::make_unique<sim::DeviceSimulator>(config);
    QString error;
    if (!device->start(&error))
        qWarning("simulator: %s", qPrintable(error));
    return device;
}

// A failing check returns from this helper alone, and the calling test goes on. QtTest still
// records the failure.
void TestLiveLog::checkIdle(Window &w)
{
    QVERIFY(!w.form.btnLog->isChecked());
    QCOMPARE(w.form.btnLog->text(), Idle);
    QVERIFY(!w.form.Timer->isActive());
    QVERIFY(!w.link.Connected);
    QVERIFY(!w.link.port.isOpen());
    // These are the controls that a running session disables. The message carries the object name,
    // as the loop would otherwise not tell which control stayed disabled.
    for (QWidget *c :
         {static_cast<QWidget *>(w.form.btnOpen), static_cast<QWidget *>(w.form.btnRead),
          static_cast<QWidget *>(w.form.cbNumbers), static_cast<QWidget *>(w.form.btnReadLORT),
          static_cast<QWidget *>(w.form.btnTabLORT), static_cast<QWidget *>(w.form.btnLogRead),
          static_cast<QWidget *>(w.form.btnBlack), static_cast<QWidget *>(w.form.btnRed),
          static_cast<QWidget *>(w.form.btnBlackLoad), static_cast<QWidget *>(w.form.btnRedLoad)})
        QVERIFY2(c->isEnabled(), qPrintable(c->objectName()));
}

// Frames are cut across three calls. 01 has no high bit and is skipped, and 85 opens a frame that
// 03 00 completes: 5 + 3 * 128 = 389. 81 opens the next, completed by 00 7F: 1 + 127 * 16384 =
// 2080769, which is 49153 in 16 bits. The decoder state in log must therefore survive from one
// call to the next.
void TestLiveLog::decodesAcrossPolls()
{
    LinkState link;
    link.WorkDir = m_work.path();
    QStringList statuses;
    link.ui.status = [&](const QString &text) { statuses << text; };
    LoggingState log;
    // The decoder writes to this file, so the caller has to open it before the first bytes are
    // passed in.
    log.logFile = std::make_unique<QFile>(liveLogPath(link));
    QVERIFY(log.logFile->open(QIODevice::WriteOnly));

    QCOMPARE(DecodeLiveBytes(link, log, "\x01\x85", 2), PollResult::Running);
    QVERIFY(statuses.isEmpty());
    QCOMPARE(DecodeLiveBytes(link, log, "\x03\x00\x81", 3), PollResult::Running);
    // The line is in the file before the poll ends, while the file is still open.
    QCOMPARE(readAll(liveLogPath(link)), QByteArray("389\r\n"));
    QCOMPARE(DecodeLiveBytes(link, log, "\x00\x7F", 2), PollResult::Running);
    QCOMPARE(readAll(liveLogPath(link)), QByteArray("389\r\n49153\r\n"));
    QCOMPARE(log.ResultCount, 2u);
    QCOMPARE(statuses, (QStringList{QStringLiteral("ПРИНЯТО РЕЗУЛЬТАТОВ: 1"),
                                    QStringLiteral("ПРИНЯТО РЕЗУЛЬТАТОВ: 2")}));
}

void TestLiveLog::stopsAtTheLimit_data()
{
    QTest::addColumn<quint32>("countBefore");
    QTest::addColumn<quint32>("limit");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<quint32>("countAfter");

    // Two frames reach 1,000,000; the frame after them and a started one are not decoded.
    QTest::newRow("millionth result mid-read")
        << 999998u << 1000000u << QByteArray::fromHex("85030081007f85030085")
        << QByteArray("389\r\n49153\r\n") << 1000000u;
    // The leading 00 cannot start a frame and is skipped. 81 00 7F is then the single frame that
    // takes 999999 to the limit with no bytes left over.
    QTest::newRow("millionth result at the end")
        << 999999u << 1000000u << QByteArray::fromHex("0081007f") << QByteArray("49153\r\n")
        << 1000000u;
    QTest::newRow("a smaller limit asked for")
        << 0u << 1u << QByteArray::fromHex("850300850300") << QByteArray("389\r\n") << 1u;
    // The requested 2,000,000 is cut to 1,000,000, so the first of the two frames ends the session
    // and the second leaves no line.
    QTest::newRow("no larger limit than the unit's")
        << 999999u << 2000000u << QByteArray::fromHex("850300850300") << QByteArray("389\r\n")
        << 1000000u;
}

void TestLiveLog::stopsAtTheLimit()
{
    QFETCH(quint32, countBefore);
    QFETCH(quint32, limit);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, lines);
    QFETCH(quint32, countAfter);

    LinkState link;
    link.WorkDir = m_work.path();
    QString status;
    link.ui.status = [&](const QString &text) { status = text; };
    LoggingState log;
    log.resultLimit = limit;
    // Starting the count just below the limit reaches it with a frame or two instead of a million.
    log.ResultCount = countBefore;
    log.logFile = std::make_unique<QFile>(liveLogPath(link));
    QVERIFY(log.logFile->open(QIODevice::WriteOnly));

    QCOMPARE(DecodeLiveBytes(link, log, bytes.constData(), bytes.size()), PollResult::LimitReached);
    QCOMPARE(log.ResultCount, countAfter);
    QCOMPARE(status, QStringLiteral("ПРИНЯТО РЕЗУЛЬТАТОВ: ") + QString::number(countAfter));
    // The decoder must be back at its start even in the row whose bytes go on with a lone 85 after
    // the limit. A frame left half open would spoil the first result of a next session.
    QCOMPARE(log.decoder.state(), ResultFrameDecoder::WaitingFirst);
    QVERIFY(!log.logFile);
    QCOMPARE(readAll(liveLogPath(link)), lines);
}

// On Linux /dev/full opens normally, but writes to it fail for lack of space. The failure must
// show in the same call that decoded the result, which means the data cannot be left waiting in
// the file's buffer.
void TestLiveLog::writeFailureEndsLogging()
{
    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("needs /dev/full");
    LinkState link;
    LoggingState log;
    log.logFile = std::make_unique<QFile>(QStringLiteral("/dev/full"));
    QVERIFY(log.logFile->open(QIODevice::WriteOnly));
    QCOMPARE(DecodeLiveBytes(link, log, "\x85\x03\x00", 3), PollResult::WriteFailed);
    // The error text has to be kept apart from the file object, because the file is already
    // released when the caller comes to report it.
    QVERIFY(!log.fileError.isEmpty());
    QVERIFY(!log.logFile);
}

// Runs a whole session by two clicks on the same button: the first finds the unit and starts it,
// the second stops it. In between, the form's timer polls the port.
void TestLiveLog::logsUntilStopped()
{
    // 70000 needs 17 bits: the unit's 21-bit groups wrap to 16 bits.
    const QVector<quint32> results{389, 49153, 0, 65535, 70000, 12345};
    auto device = startUnit(results);
    sim::Faults noise;
    noise.liveNoiseEvery = 2; // a stray 0x05 between frames is skipped
    device->setFaults(noise);
    Window w;
    w.form.btnLog->click();
    QVERIFY(exchangeDone(w.form));
    QVERIFY(w.form.btnLog->isChecked());
    QCOMPARE(w.form.btnLog->text(), Logging);
    QVERIFY(w.form.Timer->isActive());
    for (QWidget *c :
         {static_cast<QWidget *>(w.form.btnOpen), static_cast<QWidget *>(w.form.btnRead),
          static_cast<QWidget *>(w.form.cbNumbers), static_cast<QWidget *>(w.form.btnReadLORT),
          static_cast<QWidget *>(w.form.btnTabLORT), static_cast<QWidget *>(w.form.btnLogRead),
          static_cast<QWidget *>(w.form.btnBlack), static_cast<QWidget *>(w.form.btnRed),
          static_cast<QWidget *>(w.form.btnBlackLoad), static_cast<QWidget *>(w.form.btnRedLoad)})
        QVERIFY(!c->isEnabled()); // a table command would take the port from the session
    QVERIFY(w.form.btnLog->isEnabled());

    // Results arrive with the timer's polls, so the count is waited for. The file is compared
    // after it, when the six lines are known to be written.
    QTRY_COMPARE(w.form.PanelMsg->text(), QStringLiteral("ПРИНЯТО РЕЗУЛЬТАТОВ: 6"));
    // 70000 comes back as 70000 - 65536 = 4464; the other values fit in 16 bits and are unchanged.
    QCOMPARE(readAll(w.logPath()), linesOf({389, 49153, 0, 65535, 4464, 12345}));
    w.form.btnLog->click();
    QVERIFY(exchangeDone(w.form));
    checkIdle(w);
    QCOMPARE(w.form.PanelMsg->text(), QStringLiteral("ПРИНЯТО РЕЗУЛЬТАТОВ: 6"));
    // The simulator may notice the stop a little after the window has finished, hence the retry.
    // Exactly one start and one stop show that nothing was sent twice.
    QTRY_COMPARE(device->observed().liveStops, 1);
    QCOMPARE(device->observed().liveStarts, 1);
    QVERIFY(w.prompts.shown.isEmpty());
}

void TestLiveLog::restartMakesNewEmptyFile()
{
    auto device = startUnit({1, 2, 3});
    Window w;
    w.form.btnLog->click();
    QVERIFY(exchangeDone(w.form));
    QTRY_COMPARE(w.form.PanelMsg->text(), QStringLiteral("ПРИНЯТО РЕЗУЛЬТАТОВ: 3"));
    w.form.btnLog->click();
    QVERIFY(exchangeDone(w.form));
    QCOMPARE(readAll(w.logPath()), linesOf({1, 2, 3}));

    // With no results left to send, the second session can show that the old three lines are gone
    // at the start and not merely overwritten by new ones.
    device->update([](sim::DeviceConfig &c) { c.liveResults.clear(); });
    w.form.btnLog->click();
    QVERIFY(exchangeDone(w.form));
    QVERIFY(w.form.Timer->isActive());
    QCOMPARE(w.form.PanelMsg->text(), QStringLiteral("СОЕДИНЕНИЕ УСТАНОВЛЕНО"));
    // The count belongs to one session. Left at 3, it would make the next status text and the
    // limit wrong.
    QCOMPARE(w.form.loggingState().ResultCount, 0u);
    QCOMPARE(readAll(w.logPath()), QByteArray());
    QTest::qWait(600); // one poll of silence logs nothing
    QCOMPARE(readAll(w.logPath()), QByteArray());
    w.form.btnLog->click();
    QVERIFY(exchangeDone(w.form));
    checkIdle(w);
    // One stop for each of the two sessions.
    QTRY_COMPARE(device->observed().liveStops, 2);
}

void TestLiveLog::unitNotFound()
{
    Window w;
    w.form.btnLog->click();
    QVERIFY(exchangeDone(w.form));
    QCOMPARE(w.form.PanelMsg->text(), QStringLiteral("НЕТ СОЕДИНЕНИЯ"));
    checkIdle(w);
    // With no unit found, the attempt must leave neither a log nor the file named port in the work
    // folder.
    QVERIFY(!QFile::exists(w.logPath()));
    QVERIFY(!QFile::exists(w.app.workPath(QStringLiteral("port"))));
}

void TestLiveLog::logFileCannotBeCreated()
{
    auto device = startUnit({1, 2, 3});
    Window w;
    // A folder of the same name makes opening the file for writing fail, whatever rights the user
    // running the test has.
    QVERIFY(QDir().mkdir(w.logPath())); // a folder where the file should go
    w.form.btnLog->click();
    QVERIFY(exchangeDone(w.form));
    checkIdle(w);
    QCOMPARE(w.prompts.shown.size(), 1);
    QCOMPARE(w.prompts.shown.at(0).kind, QStringLiteral("error"));
    QVERIFY(!w.prompts.shown.at(0).text.isEmpty());
    // Gives a start command sent by mistake time to reach the simulator before its count is read
    // as zero.
    QTest::qWait(50);
    QCOMPARE(device->observed().liveStarts, 0); // nothing was started on the unit
}

void TestLiveLog::closingTheWindowStopsTheUnit()
{
    auto device = startUnit({7, 8}, true);
    Window w;
    w.form.show();
    w.form.btnLog->click();
    QVERIFY(exchangeDone(w.form));
    // The two results repeat without end, so the window is closed while data is still arriving,
    // after each value has been logged at least twice.
    QTRY_VERIFY(w.form.loggingState().ResultCount >= 4);
    w.form.close();
    QTRY_COMPARE(device->observed().liveStops, 1);
    QVERIFY(!w.link.Connected);
    QVERIFY(!w.form.Timer->isActive());
    // Every result counted is in the file, and the file is closed.
    const QByteArray log = readAll(w.logPath());
    QCOMPARE(quint32(log.count('\n')), w.form.loggingState().ResultCount);
    QVERIFY(!w.form.loggingState().logFile);
}

void TestLiveLog::signalEndsTheWindow_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("boxOpen"); // a modal box is up when the signal comes

    QTest::newRow("SIGTERM") << int(SIGTERM) << false;
    QTest::newRow("SIGINT") << int(SIGINT) << false;
    QTest::newRow("SIGHUP") << int(SIGHUP) << false;
    QTest::newRow("SIGTERM over a box") << int(SIGTERM) << true;
}

void TestLiveLog::signalEndsTheWindow()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, boxOpen);

    auto device = startUnit({7, 8}, true);
    // Must exist before a signal is raised: the default action of these three signals would end
    // the test process itself.
    TerminationSignals termination;
    QVERIFY(termination.isInstalled());
    Window w;
    w.form.show();
    auto *endpoint = w.form.findChild<DriverEndpoint *>();
    QVERIFY(endpoint && !endpoint->identifier().isEmpty());
    const QString socket = endpoint->identifier();
    QVERIFY(QFileInfo::exists(socket));
    w.form.btnLog->click();
    QVERIFY(exchangeDone(w.form));
    QTRY_VERIFY(w.form.loggingState().ResultCount >= 4);

    bool afterBoxes = false;
    // Queued here, it runs once RunUntilClosed() has started the event loop. Raised before that
    // call, the signal would not be tested against a running window.
    QTimer::singleShot(0, &w.form, [&] {
        if (!boxOpen) {
            ::raise(signalNumber);
            return;
        }
        // The box the signal finds open closes, and one opened after it does not wait.
        QDialog box(&w.form);
        // The timer fires inside the loop of box.exec(), so the signal arrives with the box open.
        // Both exec() calls must return without an operator, or afterBoxes stays false.
        QTimer::singleShot(20, [signalNumber] { ::raise(signalNumber); });
        box.exec();
        QDialog later(&w.form);
        later.exec();
        afterBoxes = true;
    });
    QCOMPARE(RunUntilClosed(w.form, w.app, termination), 0);
    QCOMPARE(afterBoxes, boxOpen);

    // As closing the window: the unit stopped, the file closed whole, the port and the
    // endpoint gone.
    QTRY_COMPARE(device->observed().liveStops, 1);
    QVERIFY(!w.form.loggingState().logFile);
    const QByteArray log = readAll(w.logPath());
    QCOMPARE(quint32(log.count('\n')), w.form.loggingState().ResultCount);
    QVERIFY(log.startsWith("7\r\n8\r\n7\r\n8\r\n"));
    QVERIFY(!w.link.Connected);
    QVERIFY(!w.link.port.isOpen());
    QVERIFY(!QFileInfo::exists(socket));
    QVERIFY(w.prompts.shown.isEmpty());
}

void TestLiveLog::limitLeavesButtonDown()
{
    auto device = startUnit({10, 20, 30, 40, 50});
    Window w;
    w.form.btnLog->click();
    QVERIFY(exchangeDone(w.form));
    // Two more results reach 1,000,000, so 10 and 20 are logged and 30, 40 and 50 are not. The
    // limit ends the session by itself, but the button stays pressed until the operator releases
    // it.
    w.form.loggingState().ResultCount = 999998; // before the first poll
    QTRY_COMPARE(w.form.PanelMsg->text(), QStringLiteral("ПРИНЯТО РЕЗУЛЬТАТОВ: 1000000"));
    QCOMPARE(readAll(w.logPath()), linesOf({10, 20}));
    QTRY_COMPARE(device->observed().liveStops, 1);
    QVERIFY(!w.form.Timer->isActive());
    QVERIFY(!w.link.Connected);
    QVERIFY(w.form.btnLog->isChecked());
    QCOMPARE(w.form.btnLog->text(), Logging);
    QVERIFY(!w.form.btnLogRead->isEnabled());
    QVERIFY(w.form.btnOpen->isEnabled());
    QVERIFY(w.form.btnReadLORT->isEnabled());

    w.form.btnLog->click(); // releases it; nothing more is sent
    checkIdle(w);
    QTest::qWait(50);
    QCOMPARE(device->observed().liveStops, 1);
    QCOMPARE(readAll(w.logPath()), linesOf({10, 20}));
}

// At the line's full rate (3,840 results a second) each poll takes all that has arrived, and
// the stop logs what was still on its way: every result the unit put on the line whole is in the
// file. Whether a poll keeps up with the line (none lost) is a speed figure, measured by
// bench_livestream.
void TestLiveLog::fullRateStreamLogsEveryResult()
{
    sim::DeviceConfig config;
    config.folder = m_work.ports();
    config.kind = sim::MeasuringUnit;
    config.liveIntervalMs = 0;
    for (quint32 v = 0; v < 500; ++v)
        config.liveResults << v * 131;
    sim::DeviceSimulator device(config);
    QVERIFY(device.start());
    LinkState link;
    link.WorkDir = m_work.path();
    LoggingState log;
    QVERIFY(FindMeasuringUnit(link));
    QVERIFY(BeginLiveLogging(link, log));
    for (int poll = 0; poll < 4; ++poll) {
        QTest::qWait(500);
        QCOMPARE(PollLiveLogging(link, log), PollResult::Running);
    }
    EndLiveLogging(link, log);
    QTRY_COMPARE(device.observed().liveStops, 1);
    // The snapshot is taken once the stop has been counted, so the frames sent are compared after
    // the session is over.
    const sim::Observed seen = device.observed();
    QCOMPARE(qint64(log.ResultCount), seen.liveFramesSent);
    const QByteArray lines = readAll(liveLogPath(link));
    QCOMPARE(quint32(lines.count('\n')), log.ResultCount);
    QVERIFY(lines.startsWith("0\r\n131\r\n262\r\n"));
}

void TestLiveLog::commandLineCount()
{
    auto device = startUnit({5, 6, 7, 8, 9}, true);
    QVERIFY2(QFile::exists(tirel::test::buildPath(QStringLiteral("/tirel"))),
             "build the tirel target first");
    QProcess tirel;
    tirel.setWorkingDirectory(m_work.path());
    tirel.start(tirel::test::buildPath(QStringLiteral("/tirel")),
                {QStringLiteral("log"), QStringLiteral("--count"), QStringLiteral("3")});
    QVERIFY(tirel.waitForFinished(10000));
    QCOMPARE(tirel.exitCode(), 0);
    // The results on standard output, the count among the status texts on standard error.
    QCOMPARE(tirel.readAllStandardOutput(), QByteArray("5\n6\n7\n"));
    QVERIFY(QString::fromUtf8(tirel.readAllStandardError())
                .contains(QStringLiteral("ПРИНЯТО РЕЗУЛЬТАТОВ: 3")));
    QCOMPARE(readAll(m_work.filePath(QStringLiteral("lort_log.txt"))), linesOf({5, 6, 7}));
    QTRY_COMPARE(device->observed().liveStops, 1);
}

// Ctrl-C, SIGTERM and a closed terminal stop the unit and leave every result in whole lines.
void TestLiveLog::commandLineStopsOnSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestLiveLog::commandLineStopsOnSignal()
{
    QFETCH(int, signal);
    auto device = startUnit({5, 6, 7}, true);
    QProcess tirel;
    tirel.setWorkingDirectory(m_work.path());
    tirel.start(tirel::test::buildPath(QStringLiteral("/tirel")), {QStringLiteral("log")});
    QVERIFY(tirel.waitForStarted());
    QByteArray out;
    // The macro evaluates its expression repeatedly, and each read returns only new output. Adding
    // to out keeps the earlier pieces, which the comparison with the file needs at the end.
    QTRY_VERIFY((out += tirel.readAllStandardOutput()).contains("7\n"));
    ::kill(pid_t(tirel.processId()), signal);
    QVERIFY(tirel.waitForFinished(5000));
    // A normal exit with code 0 shows that the program handled the signal and finished by itself;
    // a process killed by it would be reported as crashed.
    QCOMPARE(tirel.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tirel.exitCode(), 0);
    QTRY_COMPARE(device->observed().liveStops, 1);
    // The file was closed with every counted result in it, as they were printed.
    out += tirel.readAllStandardOutput();
    const QList<QByteArray> printed = tirel.readAllStandardError().trimmed().split('\n');
    // The last word of the last status line is the count, so a text ending in ": 12" gives 12, to
    // be matched by 12 line ends in the file.
    const QByteArray last = printed.last().split(' ').last();
    const QByteArray log = readAll(m_work.filePath(QStringLiteral("lort_log.txt")));
    QCOMPARE(QByteArray::number(log.count('\n')), last);
    QVERIFY(log.startsWith("5\r\n6\r\n7\r\n"));
    QCOMPARE(QByteArray(log).replace("\r\n", "\n"), out);
}

// `tirel log | head -1`: once the reader has gone, the next write fails and ends the logging
// as a stop does.
void TestLiveLog::commandLineStopsWhenReaderGoes()
{
    auto device = startUnit({5, 6, 7}, true);
    QProcess shell;
    shell.setWorkingDirectory(m_work.path());
    // PIPESTATUS belongs to bash, so a plain sh will not do. It makes the shell exit with the
    // status of the program and not with that of head.
    shell.start(QStringLiteral("bash"),
                {QStringLiteral("-c"), QStringLiteral("'%1' log | head -1; exit ${PIPESTATUS[0]}")
                                           .arg(tirel::test::buildPath(QStringLiteral("/tirel")))});
    QVERIFY(shell.waitForFinished(10000));
    QCOMPARE(shell.readAllStandardOutput(), QByteArray("5\n"));
    // A shell reports death by a signal as 128 plus its number; SIGPIPE is 13, which gives 141.
    QCOMPARE(shell.exitCode(), 141); // as a process that a broken pipe ends
    QTRY_COMPARE(device->observed().liveStops, 1);
    const QByteArray log = readAll(m_work.filePath(QStringLiteral("lort_log.txt")));
    QVERIFY(log.endsWith("\r\n"));
    // Splitting after the final line end leaves an empty last piece, which mid() drops:
    // "5\r\n6\r\n" splits into three pieces and has two line ends. The CR stays on each piece, so
    // a cut line would not match.
    for (const QByteArray &line : log.split('\n').mid(0, log.count('\n')))
        QVERIFY2(QList<QByteArray>({"5\r", "6\r", "7\r"}).contains(line), line.constData());
}

// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(TestLiveLog)
#include "tst_livelog.moc"

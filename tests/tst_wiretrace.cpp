// Wire traces: what the port records, how a trace reads back, and its replay on a
// pseudo-terminal against the program's own exchanges.

#include "download/archivedownload.h"
#include "link/comport.h"
#include "link/discovery.h"
#include "link/linkstate.h"
#include "protocol/wiretrace.h"
#include "sim/devicesim.h"
#include "sim/replay.h"
#include "traceexchange.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tirel;
using namespace tirel::sim;

// Drives the program's download code and its serial port through a recorder, a parser and a
// replayer, and compares what comes out at each stage. A download against a simulated device
// yields a trace. The parsed trace then plays the device for a second download, which must match
// the first in outcome, files and exchange. Short traces written by hand cover parse errors,
// mismatches and silence. The simulator, the replay and the ports share one temporary folder,
// named in the environment before the first test runs.
Q_DECLARE_METATYPE(tirel::sim::Kind)
Q_DECLARE_METATYPE(tirel::DownloadOutcome)

namespace {

struct DownloadRun {
    DownloadOutcome outcome = DownloadOutcome::FileError;
    QByteArray bigtmp; // empty when none was kept
    ParsedTrace trace;
};

// Runs one whole download in workDir and returns its outcome, its leftover bigtmp.dat and its
// parsed trace. The recorded and the replayed run both go through here, so they differ only in
// what answers at the port.
DownloadRun download(const QString &workDir)
{
    DownloadRun run;
    // Declared outside the block below because the port keeps working with a pointer to it until
    // the link is gone.
    WireTrace trace(QStringLiteral("tst_wiretrace"), {QStringLiteral("download")});
    {
        LinkState link;
        link.WorkDir = workDir;
        link.port.setTrace(&trace);
        if (FindDevice(link))
            run.outcome = DownloadArchives(link);
        else
            run.outcome = DownloadOutcome::LinkBroken;
        link.port.Close();
    }
    // A file that does not open leaves bigtmp empty, which is a normal result and not an error.
    QFile big(workDir + QStringLiteral("/bigtmp.dat"));
    if (big.open(QIODevice::ReadOnly))
        run.bigtmp = big.readAll();
    run.trace = ParseWireTrace(trace.text());
    return run;
}

const char HandTrace[] = "# tirel wire trace 1\n"
                         "# program: by hand\n"
                         "0 open COM1 19200 0\n"
                         "10 purge rx\n"
                         "20 > 55\n"
                         "30 < ab\n"
                         "40 > 1a\n"
                         "50 < 64 00\n";

} // namespace

class TestWireTrace : public QObject {
    Q_OBJECT

    QTemporaryDir m_ports;

private slots:
    void initTestCase()
    {
        QVERIFY(m_ports.isValid());
        // Has to be set before a test opens a port, since the simulator and the replay are given
        // this same folder.
        qputenv("TIREL_PORT_DIR", m_ports.path().toLocal8Bit());
    }

    // What the recorder writes reads back as the same events; bytes that follow each other
    // share a line, a change of direction or any other event starts a new one.
    void recordsAndReadsBack()
    {
        WireTrace trace(QStringLiteral("tirel 1.0"),
                        {QStringLiteral("tirel"), QStringLiteral("log"), QStringLiteral("--trace"),
                         QStringLiteral("a b.trace")});
        trace.opened(3, 115200, 0);
        trace.purged(false);
        trace.wrote(0x55);
        // Reads and writes alternate here, so each of these bytes must get a line of its own,
        // while the three bytes of the later read share one.
        trace.read("\xa5", 1);
        trace.wrote(0x1f);
        trace.read("\x39\x30\xff", 3);
        trace.timedOut(1000);
        trace.failed(true);
        trace.closed();
        trace.opened(4, 9600, 1);
        const QByteArray text = trace.text();
        // An argument with a space comes back in quotes. Recorded lines end in CR LF, while the
        // traces written by hand end in LF only; the parser has to take both.
        QVERIFY(text.contains("# command: tirel log --trace \"a b.trace\"\r\n"));
        QVERIFY(text.contains(" < 39 30 ff\r\n"));
        const ParsedTrace parsed = ParseWireTrace(text);
        QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
        QCOMPARE(parsed.header.first(), QStringLiteral("tirel wire trace 1"));
        QCOMPARE(exchangeOf(parsed),
                 (QStringList{"open COM3 115200 0", "purge rx", "> 55", "< a5", "> 1f",
                              "< 39 30 ff", "timeout 1000", "error", "close", "open COM4 9600 1"}));
        // Equal times are allowed, because events this close together can fall on the same clock
        // value.
        for (int i = 1; i < parsed.events.size(); ++i)
            QVERIFY(parsed.events[i].us >= parsed.events[i - 1].us);
    }

    void rejectsWhatIsNoTrace_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("no header") << QByteArray("0 > 55\n") << "not a tirel wire trace";
        QTest::newRow("byte of three digits")
            << QByteArray("# tirel wire trace 1\n0 > 155\n") << "line 2:";
        QTest::newRow("unknown event")
            << QByteArray("# tirel wire trace 1\n0 open COM1 19200 0\n5 flush\n") << "line 3:";
        QTest::newRow("no time") << QByteArray("# tirel wire trace 1\nclose\n") << "line 2:";
    }

    void rejectsWhatIsNoTrace()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QVERIFY2(ParseWireTrace(text).error.startsWith(error),
                 qPrintable(ParseWireTrace(text).error));
    }

    // A download recorded against the simulator, replayed: the program does and writes the
    // same, to the byte, also when the recorded run failed.
    void recordThenReplay_data()
    {
        // Kind and DownloadOutcome can be column types only because they are declared as metatypes
        // at the top.
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("stopAfter");
        QTest::addColumn<DownloadOutcome>("outcome");
        QTest::addColumn<bool>("asRecorded");
        QTest::newRow("0xAB at 19200")
            << FlowMeter2 << 19200 << -1 << DownloadOutcome::Good << false;
        // Found at the second speed: the first probe's time-out is replayed as silence.
        QTest::newRow("0xAA at 115200, as recorded")
            << FlowMeter3 << 115200 << -1 << DownloadOutcome::Good << true;
        // The two archives hold 400 + 27 = 427 bytes, so a stop after 300 comes before all of
        // their data is sent.
        QTest::newRow("link break")
            << FlowMeter2 << 19200 << 300 << DownloadOutcome::LinkBroken << false;
        QTest::newRow("unit") << MeasuringUnit << 115200 << -1 << DownloadOutcome::UnitGood
                              << false;
    }

    void recordThenReplay()
    {
        QFETCH(Kind, kind);
        QFETCH(int, baud);
        QFETCH(int, stopAfter);
        QFETCH(DownloadOutcome, outcome);
        QFETCH(bool, asRecorded);
        QTemporaryDir first;
        QTemporaryDir second;
        DownloadRun recorded;
        {
            // The simulator ends with this block, so that only the replay can answer the second
            // download on the same folder.
            DeviceConfig config;
            config.folder = m_ports.path();
            config.kind = kind;
            config.baud = baud;
            config.archives = {QByteArray(400, '\x11'), QByteArray(27, '\x22')};
            config.blockA = "unit block A";
            config.blockB = "B";
            config.faults.stopAfterBytes = stopAfter;
            DeviceSimulator device(config);
            QVERIFY(device.start());
            recorded = download(first.path());
        }
        // Checked first, since a trace that failed to parse would make the replay's result
        // meaningless.
        QVERIFY2(recorded.trace.error.isEmpty(), qPrintable(recorded.trace.error));
        QCOMPARE(recorded.outcome, outcome);

        ReplayOptions options;
        options.folder = m_ports.path();
        options.asRecorded = asRecorded;
        TraceReplay replay(recorded.trace, options);
        QVERIFY(replay.start());
        const DownloadRun replayed = download(second.path());
        // The replay must have used up the whole trace; a download that ended early would leave it
        // waiting and fail here.
        QCOMPARE(replay.wait(5000), TraceReplay::State::Done);
        replay.stop();
        QCOMPARE(replayed.outcome, outcome);
        QCOMPARE(replayed.bigtmp, recorded.bigtmp);
        // The compared strings carry no times, so the two runs may differ in pace but not in
        // events, bytes or order.
        QCOMPARE(exchangeOf(replayed.trace), exchangeOf(recorded.trace));
        if (kind == MeasuringUnit) {
            for (const char *name : {"/os_tmp.lort", "/s_tmp.lort"}) {
                QFile a(first.path() + QLatin1String(name));
                QFile b(second.path() + QLatin1String(name));
                // Both files must exist; two missing ones would not count as equal.
                QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
                QCOMPARE(b.readAll(), a.readAll());
            }
        }
    }

    // A program byte that differs ends the replay, naming where, what was expected and what
    // came; so does a byte at another speed than the recorded one.
    void mismatchNamed_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("message");
        QTest::newRow("other command")
            << 19200 << QByteArray("\x55\x1b")
            << "program byte 2 (trace line 7) differs: expected 1a, received 1b";
        // The value is right and only the speed differs: the trace was opened at 19200.
        QTest::newRow("other speed")
            << 9600 << QByteArray("\x55")
            << "program byte 1 (trace line 5) differs: expected 55 at 19200 baud, received 55 at "
               "9600 baud";
    }

    void mismatchNamed()
    {
        QFETCH(int, baud);
        QFETCH(QByteArray, sent);
        QFETCH(QString, message);
        ReplayOptions options;
        options.folder = m_ports.path();
        TraceReplay replay(ParseWireTrace(HandTrace), options);
        QVERIFY(replay.start());
        ComPort port;
        // Opening succeeds even at the wrong speed; the difference shows only once a byte is sent.
        QCOMPARE(port.OpenPort(1, quint32(baud)), quint8(LinkOk));
        for (char c : sent)
            port.WriteByte(quint8(c));
        QCOMPARE(replay.wait(5000), TraceReplay::State::Mismatch);
        QCOMPARE(replay.message(), message);
    }

    // A read time-out of the recording comes back as silence before the bytes that followed it.
    void timeoutReplayedAsSilence()
    {
        // The time-out of 1000 ms accounts for the gap from 20 to 1000020 in the time column, so
        // 03 is due about a second after 02.
        const QByteArray text = "# tirel wire trace 1\n"
                                "0 open COM1 115200 0\n"
                                "10 > 1f\n"
                                "20 < 01 02\n"
                                "1000020 timeout 1000\n"
                                "1000040 < 03\n";
        ReplayOptions options;
        options.folder = m_ports.path();
        TraceReplay replay(ParseWireTrace(text), options);
        QVERIFY(replay.start());
        ComPort port;
        QCOMPARE(port.OpenPort(1, 115200), quint8(LinkOk));
        port.SetReadTimeout(1000);
        QCOMPARE(port.WriteByte(0x1f), quint8(LinkOk));
        quint8 value = 0;
        QCOMPARE(port.ReadByte(value), quint8(LinkOk));
        QCOMPARE(port.ReadByte(value), quint8(LinkOk));
        QCOMPARE(value, quint8(0x02));
        // 200 ms ends well inside the silence of a second, so no byte may come. The 3000 ms set
        // next outlasts the rest of it, and 03 must arrive. A replay that skipped the time-out
        // would deliver 03 to the first of these reads.
        port.SetReadTimeout(200);
        QCOMPARE(port.ReadByte(value), quint8(LinkNoByte));
        port.SetReadTimeout(3000);
        QCOMPARE(port.ReadByte(value), quint8(LinkOk));
        QCOMPARE(value, quint8(0x03));
        QCOMPARE(replay.wait(5000), TraceReplay::State::Done);
    }
};

// Needs no display: the main function made here creates only a core application.
QTEST_GUILESS_MAIN(TestWireTrace)
#include "tst_wiretrace.moc"

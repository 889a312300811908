/*
 * Runs the searches for a device against simulated ones and checks the port file that carries the
 * last port and speed from one search to the next. Each test gets two fresh folders, one for the
 * simulated ports and one for the port file. A search test starts its devices, writes the
 * remembered port, prepares a LinkState and only then scans. The outcome is read from the result,
 * the open port, the status texts, the port file and the number of probes each device saw, which
 * shows the order in which ports and speeds were tried.
 */
#include "link/discovery.h"
#include "protocol/commands.h"
#include "protocol/portfile.h"
#include "sim/devicesim.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using namespace tirel;
using namespace tirel::sim;

namespace {

// One simulated device in a test row. probeReply -1 leaves the kind's own answer in place; a
// silent device has a port that opens and counts probes but never answers.
struct Device {
    int com = 1;
    Kind kind = FlowMeter2;
    int baud = 19200;
    int probeReply = -1;
    bool silent = false;
};

} // namespace

Q_DECLARE_METATYPE(Device)
Q_DECLARE_METATYPE(QList<Device>)

class TestDiscovery : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_ports;
    std::unique_ptr<QTemporaryDir> m_work;
    // In the order of the row's device list, so an index here is also the index into the expected
    // touches.
    std::vector<std::unique_ptr<DeviceSimulator>> m_devices;
    QStringList m_status;

    void startDevices(const QList<Device> &devices)
    {
        for (const Device &d : devices) {
            DeviceConfig config;
            config.folder = m_ports->path();
            config.comNumber = d.com;
            config.kind = d.kind;
            config.baud = d.baud;
            config.faults.probeReply = d.probeReply;
            config.faults.silent = d.silent;
            m_devices.push_back(std::make_unique<DeviceSimulator>(config));
            QVERIFY(m_devices.back()->start());
        }
    }

    // Probes that reached the device at any speed (the device's thread counts them, maybe
    // after the scan has gone on: compared with QTRY_COMPARE).
    int touches(int index) const
    {
        // A probe at the device's own speed is recorded in received, one at another speed only in
        // ignoredBytes; the sum counts attempts whatever their speed.
        const Observed seen = m_devices.at(index)->observed();
        return seen.received.size() + seen.ignoredBytes;
    }

    void writePortFile(const QByteArray &bytes)
    {
        // A null array means that no file is written. QByteArray("") is empty but not null and
        // does create a file, one of 0 bytes.
        if (bytes.isNull())
            return;
        QFile file(portFilePath(m_work->path()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A missing file and an empty one both read as empty and compare equal to QByteArray(), so
    // tests that care about the difference ask QFile::exists as well.
    QByteArray portFile() const
    {
        QFile file(portFilePath(m_work->path()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Sets only the folder and the status sink. Port, speed and time-out keep the defaults of
    // LinkState, so without a port file a scan begins at COM1 and 19200.
    void prepare(LinkState &state)
    {
        state.WorkDir = m_work->path();
        // The program's own probe time-out (1 s): a device held back by a loaded machine still
        // answers in time.
        state.ui.status = [this](const QString &text) { m_status << text; };
    }

private slots:
    void init()
    {
        m_ports = std::make_unique<QTemporaryDir>();
        m_work = std::make_unique<QTemporaryDir>();
        // The same folder that startDevices hands to the simulators, so the scan finds their ports
        // there and none of the machine's own.
        qputenv("TIREL_PORT_DIR", m_ports->path().toLocal8Bit());
        m_status.clear();
    }

    // The simulators go before the next init replaces the folder their ports lie in.
    void cleanup() { m_devices.clear(); }

    void loadPortSettings_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("speed");
        QTest::addColumn<bool>("kept");
        // Values in memory before loading: port 9, speed 2.
        QTest::newRow("missing") << QByteArray() << 9 << 2 << false;
        // The file is two bytes, port and then speed index: 05 01 is COM5 at 9600. Index 2 is
        // 19200 and 3 is 115200.
        QTest::newRow("valid") << QByteArray("\x05\x01", 2) << 5 << 1 << true;
        QTest::newRow("upper bounds") << QByteArray("\x10\x03", 2) << 16 << 3 << true;
        // A file of any other length is not read at all, so both values in memory stay as they
        // were.
        QTest::newRow("3 bytes deleted unread") << QByteArray("\x05\x01\x00", 3) << 9 << 2 << false;
        QTest::newRow("1 byte deleted unread") << QByteArray("\x05", 1) << 9 << 2 << false;
        QTest::newRow("empty deleted") << QByteArray("") << 9 << 2 << false;
        // With the right length the values are loaded first and judged afterwards: port 0 reaches
        // the caller although the file is deleted for it.
        QTest::newRow("port 0 read, deleted") << QByteArray("\x00\x02", 2) << 0 << 2 << false;
        QTest::newRow("port 20 read, deleted") << QByteArray("\x14\x01", 2) << 20 << 1 << false;
        QTest::newRow("speed 0 read, deleted") << QByteArray("\x03\x00", 2) << 3 << 0 << false;
        QTest::newRow("speed 4 read, deleted") << QByteArray("\x03\x04", 2) << 3 << 4 << false;
    }

    void loadPortSettings()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, port);
        QFETCH(int, speed);
        QFETCH(bool, kept);
        writePortFile(file);
        // Neither start value comes from the file, so a 9 left in place shows that the port was
        // not read.
        quint8 portNumber = 9;
        quint8 speedIndex = 2;
        LoadPortSettings(m_work->path(), portNumber, speedIndex);
        QCOMPARE(int(portNumber), port);
        QCOMPARE(int(speedIndex), speed);
        QCOMPARE(QFile::exists(portFilePath(m_work->path())), kept);
    }

    void savePortSettingsReplaces()
    {
        // Longer than two bytes on purpose: a save that overwrote without truncating would leave a
        // tail, and a file of that length is deleted on the next load.
        writePortFile("garbage of any length");
        QVERIFY(SavePortSettings(m_work->path(), 12, 3));
        QCOMPARE(portFile(), QByteArray("\x0C\x03", 2));
    }

    void sum8()
    {
        QCOMPARE(Sum8(QByteArray()), quint8(0));
        // 64512 is 252 * 256, so the sum of that many equal bytes is 0 modulo 256 whatever the
        // byte.
        QCOMPARE(Sum8(QByteArray(64512, char(0xFF))), quint8(0));
        // 255 + 2 + 16 = 273 = 0x111, of which the low byte 0x11 remains.
        QCOMPARE(Sum8(QByteArray("\xFF\x02\x10", 3)), quint8(0x11));
    }

    void findDevice_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<Device>>("devices");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("fileAfter");
        QTest::addColumn<QList<int>>("touches"); // probes that reached each device

        // The first device to answer ends the scan: COM2 is never probed.
        QTest::newRow("no file: COM1 at 19200 first")
            << QByteArray() << QList<Device>{{1, FlowMeter2, 19200}, {2, FlowMeter2, 19200}} << true
            << 0xAB << QByteArray("\x01\x02", 2) << QList<int>{1, 0};
        // COM1 and COM2 do not exist here, so the first probe sent at all is the one that COM3
        // answers.
        QTest::newRow("missing ports cost nothing")
            << QByteArray() << QList<Device>{{3, FlowMeter3, 19200}} << true << 0xAA
            << QByteArray("\x03\x02", 2) << QList<int>{1};
        // From the remembered 19200 the speeds go round to 115200 and then 9600, hence three
        // touches; the file then takes the speed that worked.
        QTest::newRow("9600 found on the third attempt")
            << QByteArray("\x05\x02", 2) << QList<Device>{{5, FlowMeter2, 9600}} << true << 0xAB
            << QByteArray("\x05\x01", 2) << QList<int>{3};
        QTest::newRow("remembered 115200 tried first")
            << QByteArray("\x02\x03", 2) << QList<Device>{{2, FlowMeter3, 115200}} << true << 0xAA
            << QByteArray("\x02\x03", 2) << QList<int>{1};
        // 19200 is tried first and ignored by the device, 115200 comes second: two touches.
        QTest::newRow("measuring unit answers at 115200 only")
            << QByteArray() << QList<Device>{{4, MeasuringUnit, 115200}} << true << 0xA5
            << QByteArray("\x04\x03", 2) << QList<int>{2};
        // The refused file names COM5, but the scan begins at COM1, where the first device answers
        // at once.
        QTest::newRow("3-byte file: scan from memory")
            << QByteArray("\x05\x01\x00", 3)
            << QList<Device>{{1, FlowMeter2, 19200}, {5, FlowMeter2, 9600}} << true << 0xAB
            << QByteArray("\x01\x02", 2) << QList<int>{1, 0};
        // An answer that is no known kind counts as none: all three speeds are tried and no port
        // file is written.
        QTest::newRow("wrong probe reply: not found")
            << QByteArray() << QList<Device>{{1, FlowMeter2, 19200, 0x55}} << false << 0
            << QByteArray() << QList<int>{3};
        QTest::newRow("wrong reply skipped, next port found")
            << QByteArray() << QList<Device>{{1, FlowMeter2, 19200, 0xA4}, {2, FlowMeter2, 19200}}
            << true << 0xAB << QByteArray("\x02\x02", 2) << QList<int>{3, 1};
    }

    void findDevice()
    {
        QFETCH(QByteArray, file);
        QFETCH(QList<Device>, devices);
        QFETCH(bool, found);
        QFETCH(int, kind);
        QFETCH(QByteArray, fileAfter);
        QFETCH(QList<int>, touches);
        startDevices(devices);
        writePortFile(file);
        LinkState state;
        prepare(state);
        QCOMPARE(FindDevice(state), found);
        QCOMPARE(state.Connected, found);
        QCOMPARE(state.port.isOpen(), found);
        // One status text for the whole scan, however many attempts it took.
        QCOMPARE(m_status, QStringList{found ? QStringLiteral("СОЕДИНЕНИЕ УСТАНОВЛЕНО")
                                             : QStringLiteral("НЕТ СОЕДИНЕНИЯ")});
        if (found)
            QCOMPARE(int(state.DeviceKind), kind);
        QCOMPARE(portFile(), fileAfter);
        QCOMPARE(QFile::exists(portFilePath(m_work->path())), found);
        // The local touches hides the method of the same name, so the method is called through
        // this.
        for (int i = 0; i < touches.size(); ++i)
            QTRY_COMPARE(this->touches(i), touches.at(i));
    }

    // An out-of-range remembered port is tried once (it cannot open), then the scan runs on
    // from COM1 and its 16 steps end at COM15.
    void outOfRangeStartPort_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("port 0") << QByteArray("\x00\x02", 2);
        QTest::newRow("port 20") << QByteArray("\x14\x02", 2);
    }

    void outOfRangeStartPort()
    {
        QFETCH(QByteArray, file);
        // Silent devices keep the scan going to its end and count what reaches them.
        startDevices({{1, FlowMeter2, 19200, -1, true},
                      {15, FlowMeter2, 19200, -1, true},
                      {16, FlowMeter2, 19200, -1, true}});
        writePortFile(file);
        LinkState state;
        prepare(state);
        QVERIFY(!FindDevice(state));
        QTRY_COMPARE(touches(0), 3);
        QTRY_COMPARE(touches(1), 3);
        QTRY_COMPARE(touches(2), 0);
        // Step 1 goes to the port that cannot open, steps 2 to 16 to COM1 to COM15; the number has
        // then moved on to 16, which is not tried.
        QCOMPARE(int(state.PortNumber), 16);
        QVERIFY(!QFile::exists(portFilePath(m_work->path())));
        QVERIFY(!state.port.isOpen());
    }

    // A scan pinned to one port (and speed) touches no other port or speed; when nothing
    // answers there, the remembered port stays remembered. A stop request ends a scan at once,
    // silently, with the port file as it was.
    void pinnedScan_data()
    {
        // 0 in port or speed leaves that one free; any other value pins it.
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("speed");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QList<int>>("touches"); // COM3 at 9600, COM5 at 9600
        QTest::addColumn<QByteArray>("fileAfter");
        const QByteArray remembered("\x03\x02", 2);
        QTest::newRow("port and speed")
            << 5 << 1 << false << true << QList<int>{0, 1} << QByteArray("\x05\x01", 2);
        // The round still begins at the remembered 19200, so 9600 is reached on the third attempt.
        QTest::newRow("port, every speed")
            << 5 << 0 << false << true << QList<int>{0, 3} << QByteArray("\x05\x01", 2);
        // The probe at 115200 reaches the 9600 device and is counted there, but gets no answer.
        QTest::newRow("port, wrong speed")
            << 5 << 3 << false << false << QList<int>{0, 1} << remembered;
        // The scan starts at the remembered COM3, which is silent, and finds COM5 with one attempt
        // on each.
        QTest::newRow("speed, every port")
            << 0 << 1 << false << true << QList<int>{1, 1} << QByteArray("\x05\x01", 2);
        QTest::newRow("stopped") << 0 << 0 << true << false << QList<int>{0, 0} << remembered;
    }

    void pinnedScan()
    {
        QFETCH(int, port);
        QFETCH(int, speed);
        QFETCH(bool, cancel);
        QFETCH(bool, found);
        QFETCH(QList<int>, touches);
        QFETCH(QByteArray, fileAfter);
        startDevices({{3, FlowMeter2, 9600, -1, true}, {5, FlowMeter2, 9600}});
        writePortFile(QByteArray("\x03\x02", 2));
        LinkState state;
        prepare(state);
        state.onlyPort = quint8(port);
        state.onlySpeedIndex = quint8(speed);
        if (cancel)
            state.cancelled = [] { return true; };
        QCOMPARE(FindDevice(state), found);
        QCOMPARE(state.port.isOpen(), found);
        QCOMPARE(m_status, cancel ? QStringList()
                                  : QStringList{found ? QStringLiteral("СОЕДИНЕНИЕ УСТАНОВЛЕНО")
                                                      : QStringLiteral("НЕТ СОЕДИНЕНИЯ")});
        for (int i = 0; i < touches.size(); ++i)
            QTRY_COMPARE(this->touches(i), touches.at(i));
        QCOMPARE(portFile(), fileAfter);
    }

    // The longest search: 16 ports that open but never answer, 48 time-outs.
    void silentPortsEveryAttemptAndStartValuesKept()
    {
        QList<Device> devices;
        for (int com = 1; com <= 16; ++com)
            devices << Device{com, FlowMeter2, 19200, -1, true};
        startDevices(devices);
        writePortFile(QByteArray("\x07\x03", 2));
        LinkState state;
        prepare(state);
        // 48 time-outs take about 0.7 s this way, against 48 s at one second each.
        state.probeTimeoutMs = 15; // no device answers here: a short time-out cannot fail
        QVERIFY(!FindDevice(state));
        for (int i = 0; i < 16; ++i)
            QTRY_COMPARE(touches(i), 3);
        // 16 steps from COM7 pass COM16, go on at COM1 and come back to 7; three speeds likewise
        // come back to index 3.
        QCOMPARE(int(state.PortNumber), 7);
        QCOMPARE(int(state.SpeedIndex), 3);
        QVERIFY(!QFile::exists(portFilePath(m_work->path())));
    }

    void findMeasuringUnit_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<Device>>("devices");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QByteArray>("fileAfter");

        QTest::newRow("no file: COM1") << QByteArray() << QList<Device>{{1, MeasuringUnit, 115200}}
                                       << true << QByteArray("\x01\x03", 2);
        // The remembered port is used but its speed is not: 115200 is tried straight away, and
        // index 3 replaces the 1 in the file.
        QTest::newRow("remembered 9600 ignored")
            << QByteArray("\x03\x01", 2) << QList<Device>{{3, MeasuringUnit, 115200}} << true
            << QByteArray("\x03\x03", 2);
        // A flow meter that answers at 115200 is still the wrong kind, so the scan goes on to the
        // next port.
        QTest::newRow("flow meter passed over")
            << QByteArray() << QList<Device>{{1, FlowMeter2, 115200}, {2, MeasuringUnit, 115200}}
            << true << QByteArray("\x02\x03", 2);
        QTest::newRow("flow meter only")
            << QByteArray("\x01\x02", 2) << QList<Device>{{1, FlowMeter3, 115200}} << false
            << QByteArray();
    }

    void findMeasuringUnit()
    {
        QFETCH(QByteArray, file);
        QFETCH(QList<Device>, devices);
        QFETCH(bool, found);
        QFETCH(QByteArray, fileAfter);
        startDevices(devices);
        writePortFile(file);
        LinkState state;
        prepare(state);
        // Set to a kind this search does not look for and expected unchanged below, even on
        // success: FindMeasuringUnit leaves DeviceKind alone.
        state.DeviceKind = KindFlowMeter2;
        QCOMPARE(FindMeasuringUnit(state), found);
        QCOMPARE(state.Connected, found);
        QCOMPARE(state.port.isOpen(), found);
        QCOMPARE(int(state.SpeedIndex), 3);
        QCOMPARE(int(state.DeviceKind), 0xAB);
        QCOMPARE(portFile(), fileAfter);
        // Unlike FindDevice, success is silent here; only a failed search reports.
        QCOMPARE(m_status, found ? QStringList() : QStringList{QStringLiteral("НЕТ СОЕДИНЕНИЯ")});
    }

    // After a measuring-unit scan the file holds speed index 3: the next full scan starts at
    // 115200.
    void unitScanThenFullScan()
    {
        startDevices({{2, MeasuringUnit, 115200}});
        LinkState state;
        prepare(state);
        QVERIFY(FindMeasuringUnit(state));
        state.port.Close();
        state.Connected = false;
        // Drops the probes of the first scan, so the count at the end belongs to the second alone.
        m_devices.front()->clearObserved();
        // A fresh state knows COM2 and 115200 only through the port file. Without it 19200 would
        // be tried first and the device would see two probes.
        LinkState next;
        prepare(next);
        QVERIFY(FindDevice(next));
        QCOMPARE(int(next.DeviceKind), 0xA5);
        QTRY_COMPARE(touches(0), 1);
    }
};

QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_discovery.moc"

#include "link/comport.h"
#include "portread.h"
#include "sim/devicesim.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace tirel;
using namespace tirel::sim;

class TestComPort : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    DeviceConfig unitAt(int com) const
    {
        DeviceConfig config;
        config.folder = m_dir.path();
        config.comNumber = com;
        config.kind = MeasuringUnit;
        return config;
    }

    // Sends the probe and waits until the device has put its reply on the line.
    static void probeAndSettle(ComPort &port, const DeviceSimulator &device)
    {
        QCOMPARE(port.WriteByte(0x55), quint8(LinkOk));
        QTRY_COMPARE(device.observed().answersSent, 1);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("TIREL_PORT_DIR", m_dir.path().toLocal8Bit());
    }

    void deviceNameUsesPortFolder()
    {
        QCOMPARE(ComPort::deviceName(12), m_dir.path() + QStringLiteral("/COM12"));
    }

    // A folder that does not exist holds no port: the machine's real ports are never used in
    // its place, so a test cannot send bytes to real hardware.
    void missingPortFolderMeansNoPorts()
    {
        const QByteArray folder = m_dir.filePath(QStringLiteral("nowhere")).toLocal8Bit();
        qputenv("TIREL_PORT_DIR", folder);
        const QString name = ComPort::deviceName(1);
        const QStringList machine = ComPort::machinePortNames();
        ComPort port;
        const quint8 opened = port.OpenPort(1, 115200);
        qputenv("TIREL_PORT_DIR", m_dir.path().toLocal8Bit());
        QCOMPARE(name, QString::fromLocal8Bit(folder) + QStringLiteral("/COM1"));
        QVERIFY(machine.isEmpty());
        QCOMPARE(opened, quint8(LinkNoDevice));
        QCOMPARE(port.lastDeviceName(), name);
    }

    // Another program that holds the device itself (here by its own name, with its lock) holds
    // the COMn that links to it.
    void deviceBehindLinkIsLocked()
    {
        DeviceSimulator device(unitAt(4));
        QVERIFY(device.start());
        QSerialPort other;
        other.setPortName(device.slavePath());
        QVERIFY2(other.open(QIODevice::ReadWrite), qPrintable(other.errorString()));
        ComPort port;
        QCOMPARE(port.OpenPort(4, 115200), quint8(LinkNoByte));
        QVERIFY(!port.lastOpenDenied()); // busy, not refused to this user
        other.close();
        QCOMPARE(port.OpenPort(4, 115200), quint8(LinkOk));
    }

    void portOrder_data()
    {
        QTest::addColumn<QStringList>("found");
        QTest::addColumn<QStringList>("ordered");
        QTest::newRow("USB before ACM before the rest")
            << QStringList{"ttyS0", "ttyACM0", "ttyUSB1", "ttyUSB0"}
            << QStringList{"ttyUSB0", "ttyUSB1", "ttyACM0", "ttyS0"};
        QTest::newRow("numerically") << QStringList{"ttyUSB10", "ttyUSB2", "ttyUSB9"}
                                     << QStringList{"ttyUSB2", "ttyUSB9", "ttyUSB10"};
        QTest::newRow("other kinds by name")
            << QStringList{"ttyS11", "rfcomm0", "ttyS2", "ttyACM3"}
            << QStringList{"ttyACM3", "rfcomm0", "ttyS2", "ttyS11"};
    }

    void portOrder()
    {
        QFETCH(QStringList, found);
        QFETCH(QStringList, ordered);
        QCOMPARE(ComPort::orderedPortNames(found), ordered);
    }

    void openMissingPort()
    {
        ComPort port;
        QCOMPARE(port.OpenPort(9, 115200), quint8(LinkNoDevice));
        QVERIFY(!port.isOpen());
    }

    // A file that is no serial device opens but has no line settings to read.
    void openNonSerialFile()
    {
        QFile file(m_dir.filePath(QStringLiteral("COM11")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        ComPort port;
        QCOMPARE(port.OpenPort(11, 115200), quint8(LinkSettingsUnreadable));
        QVERIFY(!port.isOpen());
    }

    void openBusyPort()
    {
        DeviceSimulator device(unitAt(2));
        QVERIFY(device.start());
        ComPort first;
        QCOMPARE(first.OpenPort(2, 115200), quint8(LinkOk));
        QCOMPARE(first.readTimeout(), 3000);
        ComPort second;
        QCOMPARE(second.OpenPort(2, 115200), quint8(LinkNoByte));
        first.Close();
        QCOMPARE(second.OpenPort(2, 115200), quint8(LinkOk));
    }

    void readTimesOutAfterT_data()
    {
        QTest::addColumn<int>("timeoutMs");
        QTest::newRow("10 ms") << 10;
        QTest::newRow("300 ms") << 300;
    }

    void readTimesOutAfterT()
    {
        QFETCH(int, timeoutMs);
        DeviceSimulator device(unitAt(3));
        QVERIFY(device.start());
        ComPort port;
        QCOMPARE(port.OpenPort(3, 115200), quint8(LinkOk));
        QVERIFY(port.SetReadTimeout(timeoutMs));
        quint8 value = 0x42;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(port.ReadByte(value), quint8(LinkNoByte));
        QVERIFY2(timer.elapsed() >= timeoutMs - 2, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(value, quint8(0x42));
        char buffer[8];
        QCOMPARE(ReadUpTo(port, buffer, 8), qint64(0));
    }

    void readReturnsWaitingByteAtOnce()
    {
        DeviceSimulator device(unitAt(4));
        QVERIFY(device.start());
        ComPort port;
        QCOMPARE(port.OpenPort(4, 115200), quint8(LinkOk));
        port.SetReadTimeout(10000);
        probeAndSettle(port, device);
        // A read that waited for more before taking what is there would end in "no byte".
        quint8 value = 0;
        QCOMPARE(port.ReadByte(value), quint8(LinkOk));
        QCOMPARE(value, quint8(0xA5));
        // Nothing more is waiting: the next read waits for a byte that comes later.
        port.SetReadTimeout(50);
        QCOMPARE(port.ReadByte(value), quint8(LinkNoByte));
    }

    void purgeDropsWaitingBytes_data()
    {
        QTest::addColumn<bool>("receiveOnly");
        QTest::newRow("receive side") << true;
        QTest::newRow("both directions") << false;
    }

    void purgeDropsWaitingBytes()
    {
        QFETCH(bool, receiveOnly);
        DeviceSimulator device(unitAt(5));
        QVERIFY(device.start());
        ComPort port;
        QCOMPARE(port.OpenPort(5, 115200), quint8(LinkOk));
        probeAndSettle(port, device);
        QVERIFY(receiveOnly ? port.PurgeReceive() : port.PurgeAll());
        port.SetReadTimeout(100);
        quint8 value = 0;
        QCOMPARE(port.ReadByte(value), quint8(LinkNoByte));
    }

    void readUpToTakesWhatIsWaiting()
    {
        DeviceConfig config = unitAt(6);
        config.blockA = QByteArray("abc");
        DeviceSimulator device(config);
        QVERIFY(device.start());
        ComPort port;
        QCOMPARE(port.OpenPort(6, 115200), quint8(LinkOk));
        port.SetReadTimeout(10);
        port.WriteByte(0x1A);
        QTRY_COMPARE(device.observed().answersSent, 1);
        char buffer[600];
        // Counts (2 × 2 bytes), three block bytes, Sum8.
        QCOMPARE(ReadUpTo(port, buffer, 600), qint64(8));
        QCOMPARE(QByteArray(buffer, 8), QByteArray("\x03\x00\x00\x00"
                                                   "abc",
                                                   7) +
                                            char('a' + 'b' + 'c'));
    }

    // A device that vanishes mid-read ends the read as a failure, without waiting out T.
    void vanishedDeviceFailsAtOnce()
    {
        auto device = std::make_unique<DeviceSimulator>(unitAt(7));
        QVERIFY(device->start());
        ComPort port;
        QCOMPARE(port.OpenPort(7, 115200), quint8(LinkOk));
        port.SetReadTimeout(8000);
        device.reset();
        // A read that waited out T would end in "no byte".
        quint8 value = 0;
        QCOMPARE(port.ReadByte(value), quint8(LinkIoFailed));
        QCOMPARE(port.ReadByte(value), quint8(LinkIoFailed));
        QCOMPARE(port.WriteByte(0x55), quint8(LinkIoFailed));
    }

    void closedPortFails()
    {
        ComPort port;
        quint8 value = 0;
        QCOMPARE(port.ReadByte(value), quint8(LinkIoFailed));
        QCOMPARE(port.WriteByte(0x55), quint8(LinkIoFailed));
        QVERIFY(!port.PurgeAll());
    }
};

QTEST_GUILESS_MAIN(TestComPort)
#include "tst_comport.moc"

/*
 * Drives a simulated device over a port and compares the bytes it answers, bit for bit, with the
 * expected protocol. The device and the port meet in one temporary folder: the environment
 * variable is set to it once, and startDevice then starts a device there and opens the port with
 * the same number. Tests mostly talk through command(), which sends bytes and gathers the answer
 * until the line is quiet, and then look at what the device recorded. After each test the port is
 * closed and the device destroyed, so no session carries over. The checksum and the archive set
 * builder are tested directly, and one test runs the simulator as a separate process.
 */
#include "link/comport.h"
#include "sim/devicesim.h"
#include "testpaths.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

using namespace tirel;
using namespace tirel::sim;

// Lets Kind serve as a column type in the data tables, where values are stored as QVariant.
Q_DECLARE_METATYPE(tirel::sim::Kind)

namespace {

// Everything that arrives until the line stays quiet for the port's time-out.
QByteArray readAll(ComPort &port, int max = 1 << 20)
{
    QByteArray bytes;
    quint8 value = 0;
    // The wait starts anew with each byte, so a sender that never pauses is stopped only by `max`,
    // 1048576 bytes by default.
    while (bytes.size() < max && port.ReadByte(value) == LinkOk)
        bytes.append(char(value));
    return bytes;
}

// `count` bytes, each awaited up to 10 s: a loaded machine may hold the simulated device back
// far longer than the line's quiet time. Leaves the port's time-out at `quietMs`.
QByteArray readBytes(ComPort &port, int count, int quietMs)
{
    QByteArray bytes;
    quint8 value = 0;
    port.SetReadTimeout(10000);
    // With a count of 0 nothing is read and only the time-out is set. A short result means that a
    // byte failed to come in time or the port reported an error.
    while (bytes.size() < count && port.ReadByte(value) == LinkOk)
        bytes.append(char(value));
    port.SetReadTimeout(quietMs);
    return bytes;
}

// The number takes bytes 0 and 1, low byte first, and the other 36 bytes hold `fill`. Number 101
// begins the table with 0x65 0x00.
QByteArray table38(quint16 number, quint8 fill)
{
    QByteArray table(38, char(fill));
    table[0] = char(number & 0xFF);
    table[1] = char(number >> 8);
    return table;
}

// The CRC follows the data low byte first: for "123456789" it is 0x4B37, so 0x37 and then 0x4B are
// appended. A table of 38 bytes becomes a frame of 40.
QByteArray withCrc(const QByteArray &covered)
{
    const quint16 crc = crc16Modbus(covered);
    return covered + char(crc & 0xFF) + char(crc >> 8);
}

} // namespace

// The folder lasts for the whole run, while the device and the port are renewed for each test that
// needs them. That is why number 1 can be used again and again.
class TestSimulator : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Empty in tests that need no simulated device in this process; resetting it ends the
    // simulation.
    std::unique_ptr<DeviceSimulator> m_device;
    ComPort m_port;

    // The configuration is taken by value because the folder and number are filled in here. The
    // port's speed is a separate argument, so a test can open the line at a speed the device does
    // not use. The device starts first, so that there is something to open.
    void startDevice(DeviceConfig config, int baud)
    {
        config.folder = m_dir.path();
        config.comNumber = 1;
        m_device = std::make_unique<DeviceSimulator>(config);
        QVERIFY(m_device->start());
        QCOMPARE(m_port.OpenPort(1, quint32(baud)), quint8(LinkOk));
        m_port.SetReadTimeout(150);
    }

    // The answer to a command: the `expected` bytes it must have, then whatever more comes
    // until the line stays quiet for 150 ms.
    QByteArray command(quint8 byte, const QByteArray &more = QByteArray(), int expected = 0)
    {
        m_port.WriteByte(byte);
        for (char c : more)
            m_port.WriteByte(quint8(c));
        QByteArray answer = readBytes(m_port, expected, 150);
        // Only a complete answer is followed by the wait for silence. Surplus bytes are appended
        // and make the caller's comparison fail. With `expected` at 0 the whole check is that
        // wait, which is how tests show that the device stays silent.
        if (answer.size() == expected)
            answer += readAll(m_port);
        return answer;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Set before a port is opened, and to the same folder that startDevice gives the device.
        qputenv("TIREL_PORT_DIR", m_dir.path().toLocal8Bit());
    }

    void cleanup()
    {
        // Qt Test runs this after each test and data row, failed ones included. The port is closed
        // before the device at its other end goes away.
        m_port.Close();
        m_device.reset();
    }

    void crc16()
    {
        QCOMPARE(crc16Modbus(QByteArray("123456789")), quint16(0x4B37));
        // With no bytes to process, the CRC keeps its starting value.
        QCOMPARE(crc16Modbus(QByteArray()), quint16(0xFFFF));
    }

    void archiveSetTable_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("baud");
        QTest::addColumn<QByteArray>("entries"); // first two entries and the end entry
        // 0xAB at 9600: 100 + 181 = 281 = 0x0119 big-endian; next at 130 + 181 = 311 = 0x0137.
        QTest::newRow("0xAB 9600")
            << FlowMeter2 << 9600 << QByteArray("\x01\x19\x01\x37\xFF\xFF", 6);
        // 0xAB: 100 + 202 = 302 = 0x012E little-endian; 130 + 202 = 332 = 0x014C.
        QTest::newRow("0xAB 19200")
            << FlowMeter2 << 19200 << QByteArray("\x2E\x01\x4C\x01\xFF\xFF", 6);
        // The same entries as at 19200: of the speeds tried here, only 9600 puts the high byte
        // first.
        QTest::newRow("0xAB 115200")
            << FlowMeter2 << 115200 << QByteArray("\x2E\x01\x4C\x01\xFF\xFF", 6);
        // 0xAA at 9600: a 150-byte table read as 2-byte high-first entries, base 182:
        // 150 + 182 = 332 = 0x014C; 180 + 182 = 362 = 0x016A.
        QTest::newRow("0xAA 9600")
            << FlowMeter3 << 9600 << QByteArray("\x01\x4C\x01\x6A\xFF\xFF", 6);
        // 0xAA: 150 + 203 = 353 = 0x000161; 180 + 203 = 383 = 0x00017F.
        QTest::newRow("0xAA 19200")
            << FlowMeter3 << 19200 << QByteArray("\x61\x01\x00\x7F\x01\x00\xFF\xFF\xFF", 9);
    }

    void archiveSetTable()
    {
        QFETCH(Kind, kind);
        QFETCH(int, baud);
        QFETCH(QByteArray, entries);
        const QByteArray set =
            buildArchiveSet({QByteArray(30, 'a'), QByteArray(27, 'b')}, kind, baud);
        // The table has room for 50 entries, of three bytes for 0xAA and two for 0xAB. For 0xAA it
        // stays 150 bytes long at 9600 too, although the entries used there have two bytes.
        const int tableSize = kind == FlowMeter3 ? 150 : 100;
        QCOMPARE(set.size(), tableSize + 57);
        QCOMPARE(set.left(entries.size()), entries);
        // Behind the end entry the table is filled with 0xFF: at 0xAA and 9600, 150 - 6 = 144
        // bytes.
        QCOMPARE(set.mid(entries.size(), tableSize - entries.size()),
                 QByteArray(tableSize - entries.size(), char(0xFF)));
        QCOMPARE(set.mid(tableSize), QByteArray(30, 'a') + QByteArray(27, 'b'));
    }

    void archiveSetKeepsFiftyArchives()
    {
        QList<QByteArray> archives;
        for (int i = 0; i < 51; ++i)
            archives << QByteArray(27, char(i));
        const QByteArray set = buildArchiveSet(archives, FlowMeter2, 19200);
        // Of the 51 archives 50 are kept: 100 + 1350 = 1450 bytes.
        QCOMPARE(set.size(), 100 + 50 * 27);
        // The last entry is used, so there is no end entry: 100 + 49 × 27 + 202 = 1625.
        QCOMPARE(set.mid(98, 2), QByteArray("\x59\x06", 2));
    }

    void flowMeterAnswersArchives_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("lengthBytes");
        QTest::newRow("0xAB") << FlowMeter2 << 2;
        QTest::newRow("0xAA") << FlowMeter3 << 3;
    }

    void flowMeterAnswersArchives()
    {
        QFETCH(Kind, kind);
        QFETCH(int, lengthBytes);
        DeviceConfig config;
        config.kind = kind;
        config.baud = 115200;
        config.archives = {QByteArray(300, '\x81'), QByteArray(27, '\x07')};
        startDevice(config, 115200);
        // A flow meter answers the probe 0x55 with one byte, the value of its Kind.
        QCOMPARE(command(0x55, {}, 1), QByteArray(1, char(kind)));
        const QByteArray set = buildArchiveSet(config.archives, kind, 115200);
        // The answer is the length, the set and one sum byte. For 0xAB the set has 100 + 327 = 427
        // bytes, so the length is sent as 0xAB 0x01 and the answer has 430 bytes. For 0xAA the set
        // has 477 bytes, and with three length bytes the answer has 481.
        const QByteArray answer = command(0x1A, {}, lengthBytes + set.size() + 1);
        QCOMPARE(answer.size(), lengthBytes + set.size() + 1);
        QCOMPARE(quint32(answer[0] & 0xFF) | quint32(quint8(answer[1])) << 8, quint32(set.size()));
        if (lengthBytes == 3)
            QCOMPARE(int(answer[2]), 0);
        QCOMPARE(answer.mid(lengthBytes, set.size()), set);
        // The sum is taken modulo 256 over the set alone; the length bytes are not in it.
        quint8 sum = 0;
        for (char c : set)
            sum = quint8(sum + quint8(c));
        QCOMPARE(quint8(answer.back()), sum);
    }

    void flowMeterIgnoresOtherSpeeds()
    {
        DeviceConfig config;
        config.baud = 9600;
        startDevice(config, 19200);
        QCOMPARE(command(0x55), QByteArray());
        // The device did get the byte but counted it as ignored, so the silence comes from the
        // speed and not from a dead line.
        QCOMPARE(m_device->observed().ignoredBytes, 1);
    }

    void downloadFaults_data()
    {
        QTest::addColumn<int>("stopAfter");
        QTest::addColumn<bool>("badSum");
        QTest::addColumn<int>("flip");
        QTest::addColumn<QByteArray>("expected");
        // Unit blocks "ab" and "c": counts 2, 1; sum 0x26.
        const QByteArray intact("\x02\x00\x01\x00"
                                "abc\x26",
                                8);
        // -1 switches a numeric fault off.
        QTest::newRow("healthy") << -1 << false << -1 << intact;
        QTest::newRow("stops after 5 bytes") << 5 << false << -1 << intact.left(5);
        QTest::newRow("bad sum") << -1 << true << -1
                                 << QByteArray("\x02\x00\x01\x00"
                                               "abc\x27",
                                               8);
        // Data byte 1 turns from 'b' (0x62) into 'c' (0x63), but the sum is still that of the
        // intact data. A receiver adds up 0x27 and finds 0x26.
        QTest::newRow("flipped data byte") << -1 << false << 1
                                           << QByteArray("\x02\x00\x01\x00"
                                                         "acc\x26",
                                                         8);
    }

    void downloadFaults()
    {
        QFETCH(int, stopAfter);
        QFETCH(bool, badSum);
        QFETCH(int, flip);
        QFETCH(QByteArray, expected);
        DeviceConfig config;
        config.kind = MeasuringUnit;
        config.blockA = "ab";
        config.blockB = "c";
        config.faults.stopAfterBytes = stopAfter;
        config.faults.badSum = badSum;
        config.faults.flipDataByte = flip;
        startDevice(config, 115200);
        // In the row that stops early, the five bytes are the four count bytes and "a"; the quiet
        // time that follows shows that nothing more is sent.
        QCOMPARE(command(0x1A, {}, expected.size()), expected);
    }

    void silentAndWrongProbe()
    {
        DeviceConfig config;
        config.kind = MeasuringUnit;
        config.faults.probeReply = 0x00;
        startDevice(config, 115200);
        QCOMPARE(command(0x55, {}, 1), QByteArray(1, '\0'));
        Faults silent;
        silent.silent = true;
        // The faults are replaced as a whole while the device runs, so the wrong probe reply from
        // the configuration is gone as well.
        m_device->setFaults(silent);
        QCOMPARE(command(0x55), QByteArray());
    }

    void currentSoftwareLoadAndReadBack_data()
    {
        QTest::addColumn<int>("load");
        QTest::addColumn<int>("readBack");
        QTest::newRow("Ч") << 0x22 << 0x20;
        QTest::newRow("К") << 0x23 << 0x21;
    }

    void currentSoftwareLoadAndReadBack()
    {
        QFETCH(int, load);
        QFETCH(int, readBack);
        DeviceConfig config;
        config.kind = MeasuringUnit;
        startDevice(config, 115200);
        const QByteArray table = table38(101, 0x3F);
        // Loading takes two steps, and each is acknowledged with "0": first the command, then the
        // 40-byte frame. Reading back returns the 38 table bytes without the CRC.
        QCOMPARE(command(quint8(load), {}, 1), QByteArray("0"));
        const QByteArray frame = withCrc(table);
        // The frame's first byte goes in the command's place only because of how command() is
        // built. After the load command the device takes it as data, here 101 = 0x65.
        QCOMPARE(command(quint8(frame[0]), frame.mid(1), 1), QByteArray("0"));
        QCOMPARE(m_device->observed().lastLoadFrame, frame);
        QCOMPARE(command(quint8(readBack), {}, table.size()), table);
        // Reading back is not a load, so the recorded load command stays as it was.
        QCOMPARE(m_device->observed().lastLoadCommand, quint8(load));
    }

    void tableFrameChecked_data()
    {
        QTest::addColumn<bool>("oldSoftware");
        QTest::addColumn<bool>("corrupt");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("current intact") << false << false << QByteArray("0");
        QTest::newRow("current corrupt") << false << true << QByteArray("1");
        QTest::newRow("older intact") << true << false << QByteArray("0");
        QTest::newRow("older corrupt") << true << true << QByteArray("1");
    }

    void tableFrameChecked()
    {
        QFETCH(bool, oldSoftware);
        QFETCH(bool, corrupt);
        QFETCH(QByteArray, reply);
        DeviceConfig config;
        config.kind = MeasuringUnit;
        config.oldSoftware = oldSoftware;
        startDevice(config, 115200);
        const QByteArray table = table38(7, 0x11);
        // Older software expects the place number, here 4, in front of the table and covered by
        // the CRC: 1 + 38 + 2 = 41 bytes instead of 40.
        QByteArray frame = withCrc(oldSoftware ? char(4) + table : table);
        // Byte 5 is a filler byte of the table in both layouts. It changes from 0x11 to 0x51 after
        // the CRC was computed, so the two no longer agree.
        if (corrupt)
            frame[5] = char(frame[5] ^ 0x40);
        QCOMPARE(command(0x1C, {}, 1), QByteArray("0"));
        QCOMPARE(command(quint8(frame[0]), frame.mid(1), 1).left(1), reply);
        const UnitMemory memory = m_device->memory();
        if (oldSoftware) {
            // A refused frame must leave the memory alone: the place keeps number 0 and no table.
            QCOMPARE(memory.placeNumbers[4], quint16(corrupt ? 0 : 7));
            QCOMPARE(memory.places[4], corrupt ? QByteArray() : table);
            // The list gives two bytes for each place, low byte first, so place 4 starts at byte 4
            // × 2 = 8.
            const QByteArray list = command(0x1B, {}, 40);
            QCOMPARE(list.size(), 40);
            QCOMPARE(list.mid(8, 2), corrupt ? QByteArray(2, '\0') : QByteArray("\x07\x00", 2));
        } else {
            QCOMPARE(memory.tableStar, corrupt ? QByteArray(38, '\0') : table);
        }
    }

    void tableFaults_data()
    {
        QTest::addColumn<int>("commandReply");
        QTest::addColumn<int>("dataReply");
        QTest::addColumn<int>("silentAt");
        QTest::addColumn<QByteArray>("afterCommand");
        QTest::addColumn<QByteArray>("afterData");
        // The replies are characters: 0x30 is "0", accepted, and 0x31 is "1", refused. A silentAt
        // of 0 leaves both steps answered.
        QTest::newRow("command refused") << 0x31 << -1 << 0 << QByteArray("1") << QByteArray();
        QTest::newRow("data refused") << 0x30 << 0x31 << 0 << QByteArray("0") << QByteArray("1");
        QTest::newRow("silent at command")
            << 0x30 << -1 << int(TableStep::CommandAck) << QByteArray() << QByteArray();
        QTest::newRow("silent at data")
            << 0x30 << -1 << int(TableStep::DataAck) << QByteArray("0") << QByteArray();
    }

    void tableFaults()
    {
        QFETCH(int, commandReply);
        QFETCH(int, dataReply);
        QFETCH(int, silentAt);
        QFETCH(QByteArray, afterCommand);
        QFETCH(QByteArray, afterData);
        DeviceConfig config;
        config.kind = MeasuringUnit;
        config.faults.commandReply = commandReply;
        config.faults.dataReply = dataReply;
        config.faults.silentAt = TableStep(silentAt);
        startDevice(config, 115200);
        QCOMPARE(command(0x22, {}, afterCommand.size()), afterCommand);
        // Without an accepted command there is no data step to test.
        if (afterCommand != "0")
            return;
        const QByteArray frame = withCrc(table38(0, 1));
        QCOMPARE(command(quint8(frame[0]), frame.mid(1), afterData.size()), afterData);
    }

    void liveResults()
    {
        DeviceConfig config;
        config.kind = MeasuringUnit;
        config.liveResults = {389, 49153, 0x1FFFFF};
        config.liveIntervalMs = 2;
        config.faults.liveNoiseEvery = 2;
        startDevice(config, 115200);
        // Each result as its three 7-bit groups, low first; noise after every second frame.
        QByteArray expected("\x85\x03\x00", 3);
        expected += char(0x80 | (49153 & 0x7F));
        expected += char((49153 >> 7) & 0x7F);
        expected += char((49153 >> 14) & 0x7F);
        expected += '\x05';
        expected += QByteArray("\xFF\x7F\x7F", 3);
        const QByteArray stream = command(0x1D, {}, expected.size());
        QCOMPARE(stream, expected);
        m_port.WriteByte(0x1E);
        // The stop command has no answer to wait for, so the device's count is polled until it has
        // handled the byte.
        QTRY_COMPARE(m_device->observed().liveStops, 1);
        QCOMPARE(m_device->observed().liveStarts, 1);
    }

    // A PC that gives up in the middle of a long answer and comes back later finds the device
    // answering afresh, not the rest of the old answer.
    void abandonedAnswerDoesNotLeakIntoNextSession()
    {
        DeviceConfig config;
        config.kind = MeasuringUnit;
        config.stallMs = 100;
        startDevice(config, 115200);
        m_port.WriteByte(0x1F);
        // The whole answer would be 64513 bytes, so the port closes with most of it unsent.
        QCOMPARE(readBytes(m_port, 1000, 1000).size(), 1000);
        m_port.Close();
        // The port is opened again only when the device has given up the old answer; otherwise the
        // rest of it could still arrive in the new session.
        QTRY_COMPARE(m_device->observed().answersAbandoned, 1);
        QCOMPARE(m_port.OpenPort(1, 115200), quint8(LinkOk));
        QCOMPARE(command(0x55, {}, 1), QByteArray(1, char(0xA5)));
    }

    // A PC that closed the port while logging (no 0x1E) finds the unit again with a probe.
    void probeEndsLiveStream()
    {
        DeviceConfig config;
        config.kind = MeasuringUnit;
        config.liveResults = {1};
        config.liveRepeat = true;
        startDevice(config, 115200);
        m_port.WriteByte(0x1D);
        // The value 1 is sent as 0x81 0x00 0x00, so 30 bytes are ten frames: the stream is well
        // under way when the port closes.
        QCOMPARE(readBytes(m_port, 30, 150).size(), 30);
        m_port.Close();
        QCOMPARE(m_port.OpenPort(1, 115200), quint8(LinkOk));
        m_port.WriteByte(0x55);
        // The frames sent before the probe was seen (the value 1 has no byte 0xA5), then its
        // answer.
        m_port.SetReadTimeout(5000);
        quint8 byte = 0;
        while (m_port.ReadByte(byte) == LinkOk && byte != 0xA5) {
        }
        QCOMPARE(byte, quint8(0xA5));
        m_port.SetReadTimeout(150);
        // A second probe shows that the stream has ended: command() would append any further frame
        // to the answer and the comparison would fail.
        QCOMPARE(command(0x55, {}, 1), QByteArray(1, char(0xA5)));
    }

    // The simulator program: makes its link, answers as asked, removes the link when stopped.
    void devsimProgram_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("baud");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("unit") << QStringList{"--device", "unit"} << 115200 << QByteArray("\xA5");
        QTest::newRow("meter 0xAA at 9600")
            << QStringList{"--kind", "0xAA", "--baud", "9600"} << 9600 << QByteArray("\xAA");
        QTest::newRow("wrong probe reply")
            << QStringList{"--probe-reply", "0x31"} << 19200 << QByteArray("1");
    }

    void devsimProgram()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, baud);
        QFETCH(QByteArray, reply);
        const QString program = tirel::test::buildPath(QStringLiteral("/tirel-devsim"));
        QVERIFY2(QFileInfo::exists(program), "build the tirel-devsim target first");
        QProcess devsim;
        devsim.start(program, QStringList{"--dir", m_dir.path(), "--com", "9"} + arguments);
        // The program's first output is awaited before the port is opened, because its link has to
        // exist by then.
        QVERIFY(devsim.waitForReadyRead(5000));
        QVERIFY(devsim.readLine().contains(m_dir.path().toLocal8Bit() + "/COM9"));
        QCOMPARE(m_port.OpenPort(9, quint32(baud)), quint8(LinkOk));
        QCOMPARE(command(0x55, {}, reply.size()), reply);
        m_port.Close();
        // A request to end, not a kill, so the program can remove its link and exit with code 0.
        devsim.terminate();
        QVERIFY(devsim.waitForFinished(5000));
        QCOMPARE(devsim.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("COM9"))));
    }

    void resultArray()
    {
        DeviceConfig config;
        config.kind = MeasuringUnit;
        config.resultArray = {12345, 0xFFFF, 65534};
        startDevice(config, 115200);
        // 64513 bytes are 32256 results of two bytes, low byte first, and one sum byte. Three
        // results are given, and the remaining 64506 bytes are 0xFF.
        const QByteArray answer = command(0x1F, {}, 64513);
        QCOMPARE(answer.size(), 64513);
        QCOMPARE(answer.left(6), QByteArray("\x39\x30\xFF\xFF\xFE\xFF", 6));
        QCOMPARE(answer.mid(6, 64506), QByteArray(64506, char(0xFF)));
        // 64509 bytes of 0xFF: -64509 = 3 modulo 256.
        QCOMPARE(quint8(answer.back()), quint8(0x39 + 0x30 + 0xFE + 3));
    }
};

QTEST_GUILESS_MAIN(TestSimulator)
#include "tst_simulator.moc"

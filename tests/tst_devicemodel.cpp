// The simulated devices without a line: bytes in, answers and memory out.

#include "devices/devicemodel.h"

#include <QTest>

using namespace tirel::sim;

// Lets QTest carry Kind as a data column; the macro has to stand at global scope, so it comes
// before the unnamed namespace.
Q_DECLARE_METATYPE(tirel::sim::Kind)

namespace {

constexpr int UnitBaud = 115200;

// The model takes one byte at a time and may answer after any of them, so the answers are joined:
// a frame acknowledged once at its end gives just that one answer.
QByteArray feed(DeviceModel &device, const QByteArray &bytes, int baud = UnitBaud)
{
    QByteArray answer;
    for (char c : bytes)
        answer += device.receive(quint8(c), baud);
    return answer;
}

// The check goes on low byte first: a CRC of 0x1234 is appended as 34 12.
QByteArray withCrc(const QByteArray &covered)
{
    const quint16 crc = crc16Modbus(covered);
    return covered + char(crc & 0xFF) + char(crc >> 8);
}

// The first two bytes carry the number, low byte first: 101 gives 65 00, followed by 36 bytes of
// fill.
QByteArray table38(quint16 number, quint8 fill)
{
    QByteArray table(38, char(fill));
    table[0] = char(number & 0xFF);
    table[1] = char(number >> 8);
    return table;
}

} // namespace

class TestDeviceModel : public QObject {
    Q_OBJECT

private slots:
    // The flow meter answers only at its own speed: length field, set, Sum8.
    void flowMeterArchives_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("lineBaud");
        // Size of the length field in front of the set; 0 stands for a device that must not
        // answer.
        QTest::addColumn<int>("lengthBytes");
        QTest::newRow("0xAB at its speed") << FlowMeter2 << 19200 << 19200 << 2;
        QTest::newRow("0xAA at its speed") << FlowMeter3 << 9600 << 9600 << 3;
        QTest::newRow("0xAB at another speed") << FlowMeter2 << 9600 << 19200 << 0;
    }

    void flowMeterArchives()
    {
        QFETCH(Kind, kind);
        QFETCH(int, baud);
        QFETCH(int, lineBaud);
        QFETCH(int, lengthBytes);
        DeviceConfig config;
        config.kind = kind;
        config.baud = baud;
        config.archives = {QByteArray(40, '\x81'), QByteArray(27, '\x07')};
        DeviceModel meter(config);
        const QByteArray probe = meter.receive(0x55, lineBaud);
        const QByteArray answer = meter.receive(0x1A, lineBaud);
        // At a foreign speed both bytes are counted as ignored and neither gets an answer.
        if (lengthBytes == 0) {
            QVERIFY(probe.isEmpty());
            QVERIFY(answer.isEmpty());
            QCOMPARE(meter.observed().ignoredBytes, 2);
            return;
        }
        QCOMPARE(probe, QByteArray(1, char(kind)));
        // The expected set comes from buildArchiveSet itself, so this test pins the frame around
        // it, the length in front and the sum behind, and not the layout inside.
        const QByteArray set = buildArchiveSet(config.archives, kind, baud);
        QCOMPARE(answer.size(), lengthBytes + set.size() + 1);
        // Low byte first. Both field widths are compared by their two low bytes, which equal the
        // whole size only for a set under 65536 bytes.
        QCOMPARE(quint32(quint8(answer[0])) | quint32(quint8(answer[1])) << 8, quint32(set.size()));
        QCOMPARE(answer.mid(lengthBytes, set.size()), set);
        quint8 sum = 0;
        // The sum wraps modulo 256 and covers the set alone, without the length field.
        for (char c : set)
            sum = quint8(sum + quint8(c));
        QCOMPARE(quint8(answer.back()), sum);
        QCOMPARE(meter.observed().received, QByteArray("\x55\x1A"));
    }

    // A table load: the command is acknowledged, the frame checked, stored and answered; a
    // frame that stops short is dropped when the line falls quiet, and nothing is stored.
    void tableLoad_data()
    {
        QTest::addColumn<bool>("oldSoftware");
        QTest::addColumn<int>("corruptAt"); // -1: intact
        QTest::addColumn<int>("cutAfter");  // -1: whole frame
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("current, intact") << false << -1 << -1 << QByteArray("0");
        QTest::newRow("current, corrupt") << false << 5 << -1 << QByteArray("1");
        QTest::newRow("older, intact") << true << -1 << -1 << QByteArray("0");
        QTest::newRow("current, cut short") << false << -1 << 20 << QByteArray();
    }

    void tableLoad()
    {
        QFETCH(bool, oldSoftware);
        QFETCH(int, corruptAt);
        QFETCH(int, cutAfter);
        QFETCH(QByteArray, reply);
        DeviceConfig config;
        config.kind = MeasuringUnit;
        config.oldSoftware = oldSoftware;
        DeviceModel unit(config);
        const QByteArray table = table38(101, 0x3F);
        // The older form puts place number 4 in front, covered by the CRC: 1 + 38 + 2 = 41 bytes
        // against 40 for the current form.
        QByteArray frame = withCrc(oldSoftware ? char(4) + table : table);
        // Changed after the CRC was made, so the frame keeps its length but fails its check: byte
        // 5 goes from 0x3F to 0x7F.
        if (corruptAt >= 0)
            frame[corruptAt] = char(frame[corruptAt] ^ 0x40);
        // 20 of 40 bytes leave the unit waiting inside the frame, with its quiet time-out running.
        if (cutAfter >= 0)
            frame.truncate(cutAfter);
        QCOMPARE(unit.receive(0x22, UnitBaud), QByteArray("0"));
        QCOMPARE(feed(unit, frame), reply);
        if (cutAfter >= 0) {
            QCOMPARE(unit.quietTimeoutMs(), 1000);
            QVERIFY(unit.quiet().isEmpty());
        }
        // Back to commands either way.
        QCOMPARE(unit.quietTimeoutMs(), -1);
        // Taken as a probe and not as table data, which shows that the load is over.
        QCOMPARE(unit.receive(0x55, UnitBaud), QByteArray("\xA5"));
        const bool stored = reply == "0";
        QCOMPARE(unit.observed().lastLoadIntact, stored);
        if (oldSoftware) {
            QCOMPARE(unit.config().memory.placeNumbers[4], quint16(101));
            QCOMPARE(unit.config().memory.places[4], table);
        } else {
            // A refused or unfinished frame leaves the 38 zero bytes the memory began with; 0x20
            // reads the same memory back.
            QCOMPARE(unit.config().memory.tableCh, stored ? table : QByteArray(38, '\0'));
            QCOMPARE(unit.receive(0x20, UnitBaud), stored ? table : QByteArray(38, '\0'));
        }
    }

    // Live results: one frame each time the line stays quiet for the interval; 0x1E stops the
    // stream, and any other command ends it and is answered.
    void liveStream_data()
    {
        QTest::addColumn<quint8>("stop");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("stops");
        QTest::newRow("stopped by 0x1E") << quint8(0x1E) << QByteArray() << 1;
        QTest::newRow("ended by a probe") << quint8(0x55) << QByteArray("\xA5") << 0;
    }

    void liveStream()
    {
        QFETCH(quint8, stop);
        QFETCH(QByteArray, answer);
        QFETCH(int, stops);
        DeviceConfig config;
        config.kind = MeasuringUnit;
        config.liveResults = {389, 0x1FFFFF};
        config.liveIntervalMs = 7;
        config.faults.liveNoiseEvery = 2;
        DeviceModel unit(config);
        QVERIFY(unit.receive(0x1D, UnitBaud).isEmpty());
        QCOMPARE(unit.quietTimeoutMs(), 7);
        // A result goes out as three groups of 7 bits, lowest first, with the top bit set in the
        // first byte alone: 389 = 5 + 3 * 128 gives 85 03 00.
        QCOMPARE(unit.quiet(), QByteArray("\x85\x03\x00", 3));
        // 0x1FFFFF fills all three groups; the 05 behind them is the stray byte that
        // liveNoiseEvery = 2 adds to the second frame.
        QCOMPARE(unit.quiet(), QByteArray("\xFF\x7F\x7F\x05", 4));
        QVERIFY(unit.quiet().isEmpty()); // no more results, no repeat
        QCOMPARE(unit.receive(stop, UnitBaud), answer);
        QCOMPARE(unit.quietTimeoutMs(), -1);
        QCOMPARE(unit.observed().liveStarts, 1);
        // Only 0x1E counts as a stop; the probe ends the stream without adding to the count.
        QCOMPARE(unit.observed().liveStops, stops);
    }

    // The stored result array: every cell little-endian, the empty ones 0xFFFF, then Sum8;
    // under the fault it stops short.
    void resultArray_data()
    {
        QTest::addColumn<int>("stopAfter");
        QTest::addColumn<int>("size");
        // 32256 cells of two bytes make 64512, and the sum adds one.
        QTest::newRow("whole") << -1 << 64513;
        QTest::newRow("stops after 1000 bytes") << 1000 << 1000;
    }

    void resultArray()
    {
        QFETCH(int, stopAfter);
        QFETCH(int, size);
        DeviceConfig config;
        config.kind = MeasuringUnit;
        // 12345 is 0x3039 and goes out as 39 30; the explicit 0xFFFF in the middle looks just like
        // the cells that were never filled.
        config.resultArray = {12345, 0xFFFF, 65534};
        config.faults.stopAfterBytes = stopAfter;
        DeviceModel unit(config);
        const QByteArray answer = unit.receive(0x1F, UnitBaud);
        QCOMPARE(answer.size(), size);
        QCOMPARE(answer.left(8), QByteArray("\x39\x30\xFF\xFF\xFE\xFF\xFF\xFF", 8));
        if (stopAfter < 0) // 64509 bytes of 0xFF: -64509 = 3 modulo 256
            QCOMPARE(quint8(answer.back()), quint8(0x39 + 0x30 + 0xFE + 3));
    }
};

QTEST_GUILESS_MAIN(TestDeviceModel)
#include "tst_devicemodel.moc"

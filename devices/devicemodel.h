#pragma once

// The device of the simulator without its line: a flow meter ТИРЕЛ-01 or a measuring unit ЛОРТ
// as bytes in, answer bytes and memory changes out. Qt Core only, no port and no thread, so
// that it can be tested byte by byte and built wherever the program builds.
//
//     tirel::sim::DeviceConfig config;
//     config.kind = tirel::sim::MeasuringUnit;
//     tirel::sim::DeviceModel unit(config);
//     unit.receive(0x55, 115200);           // -> "\xA5"
//     unit.receive(0x22, 115200);           // -> "0", and the unit waits for a table frame
//     for (char c : frame) answer = unit.receive(quint8(c), 115200);   // -> "0" when intact
//     unit.config().memory.tableCh;         // the table it now stores
//
// A line drives it (DeviceSimulator on a pseudo-terminal): it hands over every byte with the
// speed the PC side set, sends the answers, and when no byte comes within quietTimeoutMs()
// calls quiet(), whose bytes it sends too (the next live result; an unfinished table frame is
// dropped there). An answer the PC stopped taking is reported with answerAbandoned().

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

#include <array>

namespace tirel::sim {

enum Kind : quint8 {
    MeasuringUnit = 0xA5,
    FlowMeter3 = 0xAA, // 3-byte length field, 150-byte table of 3-byte addresses
    FlowMeter2 = 0xAB, // 2-byte length field, 100-byte table of 2-byte addresses
};

// Where a table load exchange can fall silent (Faults::silentAt).
enum class TableStep {
    None,
    CommandAck, // no answer to the command byte 0x1C/0x22/0x23
    DataAck,    // the frame is taken and stored, but not acknowledged
};

// Faults on request. The defaults describe a healthy device.
struct Faults {
    bool silent = false; // answers nothing at all, not even the probe
    int probeReply = -1; // 0..255: answers the probe with this byte instead of its kind
    // Data answers (0x1A, 0x1B, 0x1F, 0x20, 0x21) end after this many bytes, counted from the
    // first byte of the answer (length fields included); -1: whole answer.
    int stopAfterBytes = -1;
    bool badSum = false;     // the Sum8 byte of 0x1A and 0x1F is sent with its lowest bit flipped
    int flipDataByte = -1;   // index into the data bytes (after the length fields) whose lowest
                             // bit is flipped; Sum8 is still that of the intact data
    int commandReply = 0x30; // answer to a table load command byte (0x30 = accepted)
    int dataReply = -1;      // answer to a table frame; -1: 0x30 when its CRC holds, else 0x31
    TableStep silentAt = TableStep::None;
    // Live results: after every liveNoiseEvery frames the bytes of liveNoise are sent.
    int liveNoiseEvery = 0;
    QByteArray liveNoise = QByteArray("\x05", 1);
};

// What the measuring unit keeps in its memory. A 38-byte table is a propeller table without its
// CRC: number (2 bytes, low first) and nine little-endian singles.
struct UnitMemory {
    // Older software: 20 numbered places. placeNumbers[k] is the propeller number of place k+1
    // (0 = free), places[k] the 38 table bytes stored there.
    std::array<quint16, 20> placeNumbers{};
    std::array<QByteArray, 20> places{};
    // Current software: one table per propeller; sent back by 0x20 (Ч) and 0x21 (К).
    QByteArray tableCh = QByteArray(38, '\0');
    QByteArray tableK = QByteArray(38, '\0');
    QByteArray tableStar = QByteArray(38, '\0');
};

// What the simulator saw, for assertions.
struct Observed {
    QByteArray received;         // every byte taken at the device's own speed, in order
    int probes = 0;              // probes answered (or not, under a fault) at the right speed
    int ignoredBytes = 0;        // bytes that arrived at another speed
    quint8 lastLoadCommand = 0;  // 0x1C, 0x22 or 0x23
    QByteArray lastLoadFrame;    // the 40 or 41 bytes of the last table frame received
    bool lastLoadIntact = false; // its CRC held
    int liveStarts = 0;          // 0x1D received
    int liveStops = 0;           // 0x1E received
    // At the full line rate: frames that went onto the line whole, and frames the PC side had
    // no room for (lost, as bytes that overrun a port's buffers are).
    qint64 liveFramesSent = 0;
    qint64 liveFramesLost = 0;
    int answersSent = 0;      // answers written onto the line whole
    int answersAbandoned = 0; // answers given up because the PC stopped taking them
};

struct DeviceConfig {
    // The line's settings, read by DeviceSimulator only.
    QString folder; // where the COM<n> link is made; created if missing
    int comNumber = 1;
    Kind kind = FlowMeter2;
    qint32 baud = 19200; // flow meter: 9600, 19200 or 115200; the unit always uses 115200
    bool pacing = false; // send at 10 bits a byte at the line speed
    bool cooked = false; // leave the terminal in its default mode instead of raw
    int stallMs = 1000;  // an answer the PC takes nothing of for this long is given up

    // Flow meter archive memory, answered to 0x1A; the first non-empty source wins:
    QByteArray downloadImage;   // the archive set as sent (table + archives), sent unchanged
    QString archiveFolder;      // *.vlx files in name order, assembled by buildArchiveSet
    QList<QByteArray> archives; // archive bytes, assembled by buildArchiveSet
    // (none of them: the device holds no archive and sends just the empty address table)

    // Measuring unit.
    QByteArray blockA, blockB; // the two archive blocks answered to 0x1A
    bool oldSoftware = false;  // table loads by place (41-byte frames) or per propeller (40)
    UnitMemory memory;
    QVector<quint32> liveResults; // sent as 3-byte frames after 0x1D (21 bits used)
    int liveIntervalMs = 5;       // time between two frames; 0: the full line rate
    bool liveRepeat = false;      // start the sequence again when it is done
    QVector<quint16> resultArray; // cells from 0 on; the rest of the 32256 cells are 0xFFFF

    Faults faults;
};

// CRC-16/MODBUS over bytes (reflected 0xA001, start 0xFFFF), as the unit checks its tables.
quint16 crc16Modbus(const QByteArray &bytes);

// The archive set of a flow meter: the address table for its kind and speed followed by the
// archives back to back. Address = offset + base: 181 with 2-byte big-endian entries at 9600
// baud (0xAB), 202 with 2-byte little-endian entries (0xAB), 203 with 3-byte little-endian
// entries (0xAA). Unused entries are 0xFF. At most 50 archives; archives that do not fit the
// table (the 51st, or beyond a 2-byte address) are left out.
QByteArray buildArchiveSet(const QList<QByteArray> &archives, Kind kind, qint32 baud);

// The *.vlx files of a folder, in name order.
QList<QByteArray> readArchiveFolder(const QString &folder);

// The 64,512 data bytes of the result array answer for the given cells.
QByteArray resultArrayBytes(const QVector<quint16> &cells);

class DeviceModel {
public:
    explicit DeviceModel(const DeviceConfig &config = DeviceConfig());

    DeviceConfig &config() { return m_config; }
    const DeviceConfig &config() const { return m_config; }
    const Observed &observed() const { return m_observed; }
    void clearObserved() { m_observed = Observed(); }

    // The speed the device talks at: the unit 115200 baud, the flow meter config().baud.
    int ownBaud() const;

    // One byte that arrived while the line ran at `lineBaud`. Returns what the device sends
    // in answer (empty: nothing). A byte at another speed than its own is garbled on a real
    // line: it is counted and otherwise ignored.
    QByteArray receive(quint8 byte, int lineBaud);

    // How long the device waits for the next byte before quiet() is due: -1 without limit, the
    // byte time-out while a table frame comes in, the interval while live results stream.
    int quietTimeoutMs() const;
    // No byte within quietTimeoutMs(): an unfinished table frame is dropped, a live stream
    // sends its next result (with noise under the fault). Returns the bytes to send.
    QByteArray quiet();
    // The PC stopped taking an answer (it closed the port): a live stream ends, a table load
    // waits for no frame.
    void answerSent() { ++m_observed.answersSent; }
    void answerAbandoned();

    // Live results at the full line rate (interval 0): the line sends frames as the clock makes
    // them due, whatever the PC takes; it asks for them here and reports what went out.
    bool streamsAtLineRate() const { return m_state == State::Streaming && m_lineRate; }
    QByteArray lineRateFrames(qint64 count);
    void noteLineRateFrames(qint64 sent, qint64 lost);

private:
    enum class State { Idle, Frame, Streaming };

    QByteArray handle(quint8 command);
    QByteArray loadCommand(quint8 command);
    QByteArray takeFrameByte(quint8 byte);
    QByteArray dataAnswer(QByteArray answer) const;
    QByteArray archiveAnswer() const;

    DeviceConfig m_config;
    Observed m_observed;
    State m_state = State::Idle;
    // Table load in progress.
    quint8 m_loadCommand = 0;
    QByteArray m_frame;
    // Live stream in progress.
    bool m_lineRate = false;
    int m_liveIndex = 0;
    int m_liveFrames = 0;
};

} // namespace tirel::sim

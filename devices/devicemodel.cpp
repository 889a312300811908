/*
 * Models the device as a state machine fed one byte at a time. At rest a byte is a command, during
 * a table load it is frame data, and during a live stream it ends the stream. Replies that carry
 * data pass through one truncation step, so a cut-off fault acts on them alike. Time enters
 * through the caller, which asks how long to wait and reports silence. Configuration, unit memory
 * and observations live in the object, so a stored table shows up in later read commands.
 */
#include "devices/devicemodel.h"

#include "devices/archivegen.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace tirel::sim {

namespace {

constexpr int UnitBaud = 115200;
constexpr int ResultCells = 32256;
// The unit waits this long for each byte of a table frame.
constexpr int FrameByteTimeoutMs = 1000;

// Low byte first: 300 in two bytes gives 2C 01. Bits above the requested width are dropped without
// notice, so a length of 65536 in a two-byte field reads 0.
void appendLe(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// The device's Sum8 here and its CRC below are written apart from the program's on purpose: a
// device model built on the program's own checksums would agree with any slip in them, and
// would no longer be a fair peer to test the program against.
quint8 sum8(const QByteArray &data)
{
    quint8 sum = 0;
    for (char c : data)
        sum = quint8(sum + quint8(c));
    return sum;
}

// Data + Sum8, under the data faults; header goes before the data.
QByteArray guarded(const QByteArray &header, QByteArray data, const Faults &f)
{
    // The sum is taken before the flip below, so a flipped byte reaches the receiver with a sum
    // that no longer matches. The header is outside the sum.
    quint8 sum = sum8(data);
    if (f.badSum)
        sum ^= 0x01;
    // An index past the end of the data leaves it intact, so the fault has no effect on a shorter
    // answer.
    if (f.flipDataByte >= 0 && f.flipDataByte < data.size())
        data[f.flipDataByte] = char(data[f.flipDataByte] ^ 0x01);
    return header + data + char(sum);
}

// One live result as its three 7-bit groups, low first, the first marked by bit 7.
QByteArray liveFrame(quint32 value)
{
    // Example: 300 becomes AC 02 00, since 300 is 2 * 128 + 44 and 44 with bit 7 set is AC. The
    // mark lets a reader find the start of a frame in mid-stream. Bits above the 21st are lost.
    QByteArray frame;
    frame.append(char(0x80 | (value & 0x7F)));
    frame.append(char((value >> 7) & 0x7F));
    frame.append(char((value >> 14) & 0x7F));
    return frame;
}

} // namespace

// The unit's own CRC of a table frame (apart from the program's, as Sum8 above).
quint16 crc16Modbus(const QByteArray &bytes)
{
    // The low bit is shifted out first, hence the reflected polynomial. No final inversion
    // follows, and empty input returns 0xFFFF.
    quint16 crc = 0xFFFF;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

// A speed other than 9600 or 19200 falls to index 3, not just 115200.
QByteArray buildArchiveSet(const QList<QByteArray> &archives, Kind kind, qint32 baud)
{
    // The set is laid out exactly as the program reads it back, at every speed.
    const quint8 speedIndex = baud == 9600 ? 1 : (baud == 19200 ? 2 : 3);
    return generateDownload(QVector<QByteArray>(archives.begin(), archives.end()), speedIndex,
                            quint8(kind));
}

// Name order decides the order in the address table. A file that cannot be opened is skipped and
// the later ones move up; a folder without matches gives an empty list.
QList<QByteArray> readArchiveFolder(const QString &folder)
{
    QList<QByteArray> archives;
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral("*.vlx")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            archives << file.readAll();
    }
    return archives;
}

QByteArray resultArrayBytes(const QVector<quint16> &cells)
{
    // Prefilling with 0xFF makes cells that are not given read 0xFFFF and keeps the size fixed at
    // 64,512 bytes. Cells beyond the array are ignored.
    QByteArray bytes(2 * ResultCells, char(0xFF));
    for (int i = 0; i < cells.size() && i < ResultCells; ++i) {
        bytes[2 * i] = char(cells[i] & 0xFF);
        bytes[2 * i + 1] = char(cells[i] >> 8);
    }
    return bytes;
}

DeviceModel::DeviceModel(const DeviceConfig &config) : m_config(config) {}

int DeviceModel::ownBaud() const
{
    return m_config.kind == MeasuringUnit ? UnitBaud : m_config.baud;
}

// A byte at the wrong speed leaves the state alone, so a half-received frame or a running stream
// survives it. While a frame is awaited, even 0x55 counts as table data, not as a probe.
QByteArray DeviceModel::receive(quint8 byte, int lineBaud)
{
    if (lineBaud != ownBaud()) {
        ++m_observed.ignoredBytes;
        return QByteArray();
    }
    m_observed.received.append(char(byte));
    switch (m_state) {
    case State::Frame:
        return takeFrameByte(byte);
    case State::Streaming:
        // 0x1E ends the stream. Any other command ends it too and is then handled, so that a
        // PC that went away without 0x1E finds the unit again with its next probe.
        m_state = State::Idle;
        if (byte == 0x1E) {
            ++m_observed.liveStops;
            return QByteArray();
        }
        // The state is already idle here, so 0x1D during a stream restarts it from the first
        // result.
        return handle(byte);
    case State::Idle:
        break;
    }
    return handle(byte);
}

int DeviceModel::quietTimeoutMs() const
{
    switch (m_state) {
    case State::Frame:
        return FrameByteTimeoutMs;
    case State::Streaming:
        // At line rate quiet() yields nothing, and the 1 ms merely keeps the wait short. Otherwise
        // the lower bound matters because the interval can be changed through config() after the
        // stream has started.
        return m_lineRate ? 1 : std::max(1, m_config.liveIntervalMs);
    case State::Idle:
        break;
    }
    return -1;
}

QByteArray DeviceModel::quiet()
{
    if (m_state == State::Frame) {
        // The frame stopped short: noted, neither stored nor answered.
        m_observed.lastLoadCommand = m_loadCommand;
        m_observed.lastLoadFrame = m_frame;
        m_observed.lastLoadIntact = false;
        m_state = State::Idle;
        return QByteArray();
    }
    if (m_state != State::Streaming || m_lineRate)
        return QByteArray();
    const QVector<quint32> &results = m_config.liveResults;
    if (m_liveIndex >= results.size()) {
        // A finished sequence leaves the state streaming but silent until the next byte. The empty
        // check also protects the index access below.
        if (!m_config.liveRepeat || results.isEmpty())
            return QByteArray();
        m_liveIndex = 0;
    }
    QByteArray frame = liveFrame(results[m_liveIndex++]);
    // Counts across repeats of the sequence: with noise every 3 frames it follows frames 3, 6, 9,
    // however long the list is.
    ++m_liveFrames;
    const Faults &f = m_config.faults;
    if (f.liveNoiseEvery > 0 && m_liveFrames % f.liveNoiseEvery == 0)
        frame += f.liveNoise;
    return frame;
}

void DeviceModel::answerAbandoned()
{
    m_state = State::Idle;
    ++m_observed.answersAbandoned;
}

// Unlike quiet(), this wraps around whatever liveRepeat says, adds no noise, and sends zero
// results (80 00 00) when the list is empty, so the line stays full.
QByteArray DeviceModel::lineRateFrames(qint64 count)
{
    QByteArray frames;
    const QVector<quint32> &results = m_config.liveResults;
    for (qint64 i = 0; i < count; ++i) {
        quint32 value = 0;
        if (!results.isEmpty()) {
            value = results[m_liveIndex];
            m_liveIndex = (m_liveIndex + 1) % int(results.size());
        }
        frames += liveFrame(value);
    }
    return frames;
}

void DeviceModel::noteLineRateFrames(qint64 sent, qint64 lost)
{
    m_observed.liveFramesSent += sent;
    m_observed.liveFramesLost += lost;
}

QByteArray DeviceModel::dataAnswer(QByteArray answer) const
{
    // Zero is a valid limit and gives an empty answer. With a two-byte length field, a limit of 5
    // lets three data bytes through.
    const int stopAfter = m_config.faults.stopAfterBytes;
    if (stopAfter >= 0 && stopAfter < answer.size())
        answer.truncate(stopAfter);
    return answer;
}

QByteArray DeviceModel::archiveAnswer() const
{
    const DeviceConfig &c = m_config;
    QByteArray header;
    QByteArray data;
    if (c.kind == MeasuringUnit) {
        // Two lengths precede the joined blocks, and one sum covers both. Blocks of 300 and 5
        // bytes give the header 2C 01 05 00.
        appendLe(header, quint32(c.blockA.size()), 2);
        appendLe(header, quint32(c.blockB.size()), 2);
        data = c.blockA + c.blockB;
    } else {
        if (!c.downloadImage.isEmpty()) {
            data = c.downloadImage;
        } else {
            const QList<QByteArray> archives =
                c.archiveFolder.isEmpty() ? c.archives : readArchiveFolder(c.archiveFolder);
            data = buildArchiveSet(archives, c.kind, c.baud);
        }
        // The length counts the address table and archives but not the sum byte. A bare 100-byte
        // table is announced as 64 00.
        appendLe(header, quint32(data.size()), c.kind == FlowMeter3 ? 3 : 2);
    }
    return dataAnswer(guarded(header, data, c.faults));
}

QByteArray DeviceModel::loadCommand(quint8 command)
{
    const Faults &f = m_config.faults;
    if (f.silentAt == TableStep::CommandAck)
        return QByteArray();
    // Just the accepting reply opens the frame state. After another reply the following bytes are
    // taken as commands, so a sender that goes on regardless has its table read as commands.
    if (f.commandReply == 0x30) {
        m_state = State::Frame;
        m_loadCommand = command;
        m_frame.clear();
    }
    return QByteArray(1, char(f.commandReply));
}

QByteArray DeviceModel::takeFrameByte(quint8 byte)
{
    // Older software puts a place byte before the 38 table bytes and two CRC bytes, hence 41
    // instead of 40.
    const int frameSize = m_config.oldSoftware ? 41 : 40;
    m_frame.append(char(byte));
    if (m_frame.size() < frameSize)
        return QByteArray();
    // Back to rest before the frame is judged, so the next byte is a command whether or not the
    // CRC holds.
    m_state = State::Idle;
    const QByteArray &frame = m_frame;
    // The CRC covers the place byte too, and arrives low byte first.
    const QByteArray covered = frame.left(frameSize - 2);
    const quint16 crc = quint16(quint8(frame[frameSize - 2]) | (quint8(frame[frameSize - 1]) << 8));
    const bool intact = crc16Modbus(covered) == crc;
    m_observed.lastLoadCommand = m_loadCommand;
    m_observed.lastLoadFrame = frame;
    m_observed.lastLoadIntact = intact;
    bool stored = false;
    if (intact) {
        UnitMemory &m = m_config.memory;
        if (m_config.oldSoftware) {
            const int place = quint8(frame[0]);
            // Places count from 0 here. A frame for place 20 or above can be intact yet not
            // stored, and is then answered 0x31.
            if (place < 20) {
                m.places[place] = frame.mid(1, 38);
                m.placeNumbers[place] = quint16(quint8(frame[1]) | (quint8(frame[2]) << 8));
                stored = true;
            }
        } else {
            const QByteArray table = frame.left(38);
            if (m_loadCommand == 0x22)
                m.tableCh = table;
            else if (m_loadCommand == 0x23)
                m.tableK = table;
            else
                m.tableStar = table;
            stored = true;
        }
    }
    const Faults &f = m_config.faults;
    if (f.silentAt == TableStep::DataAck)
        return QByteArray();
    // A forced reply changes the answer alone; what was stored above stays stored.
    const int reply = f.dataReply >= 0 ? f.dataReply : (stored ? 0x30 : 0x31);
    return QByteArray(1, char(reply));
}

QByteArray DeviceModel::handle(quint8 command)
{
    const DeviceConfig &c = m_config;
    // Under this fault a command is neither counted nor acted on, though receive() has already
    // logged the byte.
    if (c.faults.silent)
        return QByteArray();
    const bool unit = c.kind == MeasuringUnit;
    switch (command) {
    case 0x55:
        ++m_observed.probes;
        return QByteArray(1, char(c.faults.probeReply >= 0 ? c.faults.probeReply : int(c.kind)));
    case 0x1A:
        return archiveAnswer();
    case 0x1B:
        if (unit) {
            QByteArray answer;
            for (quint16 number : c.memory.placeNumbers)
                appendLe(answer, number, 2);
            return dataAnswer(answer);
        }
        break;
    case 0x1C:
    case 0x22:
    case 0x23:
        if (unit)
            return loadCommand(command);
        break;
    case 0x1D:
        if (unit) {
            ++m_observed.liveStarts;
            m_state = State::Streaming;
            // Fixed at the start of the stream, so a later change of the interval does not switch
            // modes midway.
            m_lineRate = c.liveIntervalMs <= 0;
            m_liveIndex = 0;
            m_liveFrames = 0;
        }
        break;
    case 0x1E:
        // Reached when no stream is running; receive() counts the stop that ends one.
        if (unit)
            ++m_observed.liveStops;
        break;
    case 0x1F:
        // No length field goes ahead, as the size is fixed: 64,512 data bytes and the sum.
        if (unit)
            return dataAnswer(guarded(QByteArray(), resultArrayBytes(c.resultArray), c.faults));
        break;
    case 0x20:
    case 0x21: {
        if (unit) {
            const QByteArray &table = command == 0x20 ? c.memory.tableCh : c.memory.tableK;
            // Pads or cuts to exactly 38 bytes, so a table set to another size through config()
            // still gives a full-length answer. No sum follows.
            return dataAnswer(table.leftJustified(38, '\0', true));
        }
        break;
    }
    default:
        break; // unknown commands are ignored, as the devices do
    }
    return QByteArray();
}

} // namespace tirel::sim

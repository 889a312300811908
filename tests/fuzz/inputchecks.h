#pragma once

// What the program does with the bytes of its other inputs, for the fuzzers and for the replay
// of their findings: table and characteristic files, the live result frames, the driver's
// message stream, the port file and the summary rows of a download file. Each check holds for
// any input; a broken promise ends in abort().

#include "archivepipeline.h"

#include "archive/shelf.h"
#include "archive/shelfindex.h"
#include "protocol/driverframe.h"
#include "protocol/framedecoder.h"
#include "protocol/portfile.h"
#include "protocol/summaryrows.h"
#include "protocol/tablefile.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace tirel::fuzz {

// One folder for a whole fuzzing run, in memory where the system has a place for it.
inline QString fuzzRunFolder()
{
    static QTemporaryDir dir(QDir("/dev/shm").exists()
                                 ? QStringLiteral("/dev/shm/tirel-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/tirel-fuzz-XXXXXX"));
    if (!dir.isValid())
        std::abort();
    return dir.path();
}

// Characteristic files (ten lines) and table files (40 bytes with their CRC).
inline void exerciseTableFiles(const QByteArray &bytes)
{
    BuiltTable comma, point;
    const BuildOutcome withComma = ParseCharacteristic(bytes, QLatin1Char(','), comma);
    const BuildOutcome withPoint = ParseCharacteristic(bytes, QLatin1Char('.'), point);
    check(withComma != BuildOutcome::FileError && withPoint != BuildOutcome::FileError);
    // Only a comma can be a decimal separator: without one the operator's choice is moot.
    if (!bytes.contains(','))
        check(withComma == withPoint &&
              (withComma != BuildOutcome::Built || comma.table == point.table));
    if (withPoint == BuildOutcome::Built)
        check(withComma == BuildOutcome::Built);
    if (withComma == BuildOutcome::Built) {
        // The name is "v", the digits of the first line, ".tbl"; the table passes its own check.
        QByteArray digits;
        for (const char c : bytes.left(bytes.indexOf('\n')))
            if (c >= '0' && c <= '9')
                digits += c;
        check(comma.fileName ==
              QStringLiteral("v") + QString::fromLatin1(digits) + QStringLiteral(".tbl"));
        check(tableNumber(comma.table) == quint16(digits.toLongLong()));
        PropellerTable again{};
        const QByteArray tableBytes(reinterpret_cast<const char *>(comma.table.data()), 40);
        check(CheckTableBytes(tableBytes, again) == TableFileOutcome::Ok && again == comma.table);
    }

    PropellerTable table{};
    const TableFileOutcome outcome = CheckTableBytes(bytes, table);
    if (bytes.size() != 40) {
        check(outcome == TableFileOutcome::WrongSize);
    } else {
        const quint16 crc = tableCrc(reinterpret_cast<const quint8 *>(bytes.constData()), 38);
        const bool intact = quint8(bytes[38]) == (crc & 0xFF) && quint8(bytes[39]) == (crc >> 8);
        check(outcome == (intact ? TableFileOutcome::Ok : TableFileOutcome::Corrupted));
        if (intact)
            check(std::memcmp(table.data(), bytes.constData(), 40) == 0);
        // A new number keeps the table intact.
        PropellerTable renumbered = table;
        setTableNumber(renumbered, quint16(bytes.size() * 977));
        PropellerTable checked{};
        check(CheckTableBytes(QByteArray(reinterpret_cast<const char *>(renumbered.data()), 40),
                              checked) == TableFileOutcome::Ok);
    }

    // The unit's readback answer: ten lines whatever the 38 bytes hold.
    if (bytes.size() >= 38) {
        const QByteArray answer = bytes.left(38);
        check(readbackLines(answer, QLatin1Char(',')).size() == 10);
        const QByteArray file = readbackFileContent(answer, QLatin1Char(','));
        check(file.count("\r\n") == 10 && file.endsWith("\r\n"));
    }
}

// The live result frames against a plain reading of the frame rule over a whole stream:
// 1lllllll 0mmmmmmm 0hhhhhhh is low + 128*mid + 16384*high modulo 65536; a byte with bit 7 set
// where a frame goes on breaks it and is dropped with it.
struct ExpectedFrames {
    QList<quint16> results;
    ResultFrameDecoder::State state = ResultFrameDecoder::WaitingFirst;
};

inline ExpectedFrames expectedFrames(const QByteArray &bytes)
{
    auto marker = [&](qsizetype i) { return (quint8(bytes[i]) & 0x80) != 0; };
    ExpectedFrames out;
    qsizetype i = 0;
    while (i < bytes.size()) {
        if (!marker(i)) {
            ++i;
            continue;
        }
        if (i + 1 == bytes.size()) {
            out.state = ResultFrameDecoder::ExpectSecond;
            break;
        }
        if (marker(i + 1)) {
            i += 2;
            continue;
        }
        if (i + 2 == bytes.size()) {
            out.state = ResultFrameDecoder::ExpectThird;
            break;
        }
        if (!marker(i + 2))
            out.results << quint16((quint8(bytes[i]) & 0x7F) + 128 * quint8(bytes[i + 1]) +
                                   16384 * quint8(bytes[i + 2]));
        i += 3;
    }
    return out;
}

inline void exerciseFrameDecoder(const QByteArray &bytes)
{
    // One decoder over the whole stream; the same decoder reset part way, as a new logging
    // session resets it, decodes the rest as if it were the whole.
    const qsizetype split = bytes.isEmpty() ? 0 : quint8(bytes[0]) % (bytes.size() + 1);
    ResultFrameDecoder decoder;
    QList<quint16> whole, rest;
    for (qsizetype j = 0; j < bytes.size(); ++j) {
        quint16 result = 0;
        if (decoder.feed(quint8(bytes[j]), result))
            whole << result;
    }
    const ExpectedFrames expected = expectedFrames(bytes);
    check(whole == expected.results && decoder.state() == expected.state);

    decoder.reset();
    check(decoder.state() == ResultFrameDecoder::WaitingFirst);
    for (qsizetype j = split; j < bytes.size(); ++j) {
        quint16 result = 0;
        if (decoder.feed(quint8(bytes[j]), result))
            rest << result;
    }
    const ExpectedFrames expectedRest = expectedFrames(bytes.mid(split));
    check(rest == expectedRest.results && decoder.state() == expectedRest.state);
}

// The driver's message stream: frames split off the stream as it arrives in any pieces are the
// frames of the whole stream, as a plain walk over it reads them.
inline void exerciseDriverFraming(const QByteArray &bytes)
{
    QList<DriverFrame> expected;
    qsizetype at = 0;
    while (bytes.size() - at >= DriverFrameHeaderBytes) {
        quint64 kind = 0;
        quint32 size = 0;
        for (int b = 7; b >= 0; --b)
            kind = kind << 8 | quint8(bytes[at + b]);
        for (int b = 3; b >= 0; --b)
            size = size << 8 | quint8(bytes[at + 8 + b]);
        if (size > DriverFrameMaxData ||
            bytes.size() - at - DriverFrameHeaderBytes < qsizetype(size))
            break;
        expected << DriverFrame{kind, size, bytes.mid(at + DriverFrameHeaderBytes, size)};
        // What the driver sends for these values is these bytes again.
        check(encodeDriverFrame(kind, size, expected.last().data) ==
              bytes.mid(at, DriverFrameHeaderBytes + size));
        at += DriverFrameHeaderBytes + size;
    }

    // As the endpoint reads: append what arrived, take every whole frame, stop on a refusal.
    auto read = [&](const std::vector<qsizetype> &cuts) {
        DriverFrameReader reader;
        QList<DriverFrame> frames;
        qsizetype from = 0;
        for (const qsizetype to : cuts) {
            if (!reader.append(bytes.mid(from, to - from)))
                break;
            from = to;
            while (auto frame = reader.next())
                frames << *frame;
        }
        return frames;
    };
    auto same = [](const QList<DriverFrame> &a, const QList<DriverFrame> &b) {
        if (a.size() != b.size())
            return false;
        for (qsizetype k = 0; k < a.size(); ++k)
            if (a[k].kind != b[k].kind || a[k].size != b[k].size || a[k].data != b[k].data)
                return false;
        return true;
    };
    check(same(read({bytes.size()}), expected));
    std::vector<qsizetype> bytewise;
    for (qsizetype k = 1; k <= bytes.size(); ++k)
        bytewise.push_back(k);
    check(same(read(bytewise), expected));
    // Pieces whose lengths come from the bytes themselves.
    std::vector<qsizetype> pieces;
    for (qsizetype k = 0, next = 0; next < bytes.size(); ++k) {
        next = std::min<qsizetype>(bytes.size(), next + 1 + quint8(bytes[k % bytes.size()]) % 23);
        pieces.push_back(next);
    }
    check(same(read(pieces), expected));
}

// The port file in `workDir`: loading keeps, deletes or takes its values as its size and their
// range say, and a saved pair reads back.
inline void exercisePortFile(const QByteArray &bytes, const QString &workDir)
{
    const QString path = portFilePath(workDir);
    {
        QFile file(path);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(file.write(bytes) == bytes.size());
    }
    quint8 port = 7, speed = 2;
    LoadPortSettings(workDir, port, speed);
    const bool exists = QFile::exists(path);
    if (bytes.size() != 2) {
        check(port == 7 && speed == 2 && !exists);
    } else {
        check(port == quint8(bytes[0]) && speed == quint8(bytes[1]));
        check(exists == (port >= 1 && port <= 16 && speed >= 1 && speed <= 3));
    }
    check(speedOfIndex(speed) == 9600 || speedOfIndex(speed) == 19200 ||
          speedOfIndex(speed) == 115200);

    check(SavePortSettings(workDir, port, speed));
    quint8 port2 = 0, speed2 = 0;
    LoadPortSettings(workDir, port2, speed2);
    check(port2 == port && speed2 == speed);
    DeletePortSettings(workDir);
    check(!QFile::exists(path));
}

// The summary grid over a download file, in every table form.
inline void exerciseSummaryRows(const QByteArray &bytes)
{
    for (const quint8 speed : {quint8(1), quint8(2), quint8(3)}) {
        for (const quint8 device : {quint8(0xAA), quint8(0xAB), quint8(0xA5)}) {
            const ArchiveSet set = readArchiveSet(bytes, speed, device);
            check(set.ArchiveCount() >= 0 && set.ArchiveCount() <= ArchiveTableEntries);
            check(set.ArchiveCount() == 0 || (set.ArchiveKind >= 1 && set.ArchiveKind <= 3));
            check(summaryTitles(set.ArchiveKind).size() == 9);
            for (int k = 0; k <= set.ArchiveCount() + 1; ++k) {
                const QStringList row = summaryRow(set, k, QLatin1Char(','));
                check(row.size() == 9 && row[0] == QString::number(k));
                const QByteArray one = set.archive(k);
                if (!set.isInside(k)) {
                    check(one.isEmpty());
                    for (int c = 1; c < 9; ++c)
                        check(row[c].isEmpty());
                    continue;
                }
                const ArchiveSpan span = set.span(k);
                check(one == bytes.mid(span.offset, one.size()));
                check(row[1].size() <= 16 && row[2].size() <= 14 && row[3].size() <= 8 &&
                      row[4].size() <= 6 && row[5].size() <= 14 && row[6].size() <= 12 &&
                      row[7].size() <= 9 && row[8].size() <= 11);
            }
        }
    }
}

// The archive shelf's index: a file of any bytes reads as an index or as none, and the entries
// inside a good frame become rows, figures and filters whatever their fields hold, and write
// back to the same index.
inline void exerciseShelfIndex(const QByteArray &bytes, const QString &workDir)
{
    const QString path = workDir + QStringLiteral("/shelf.index");
    {
        QFile file(path);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(file.write(bytes) == bytes.size());
    }
    ReadShelfIndex(path);

    bool ok = false;
    const ShelfIndex index = ShelfIndexFromPayload(bytes, &ok);
    check(ok || index.isEmpty());
    const QDateTime now(QDate(2026, 12, 1), QTime(9, 0));
    ShelfFilter filter;
    filter.text = QStringLiteral("1");
    filter.from = QDate(2025, 1, 1);
    filter.to = QDate(2026, 12, 31);
    QVector<ShelfRow> rows;
    for (const ShelfEntry &e : index) {
        const ShelfRow row = MakeShelfRow(e, QLatin1Char(','), now);
        check(ShelfFigureTexts(row, QLatin1Char(',')).size() == 6);
        check(!row.start.isValid() || row.entry.problem != ShelfProblem::Foreign);
        ShelfRowMatches(row, filter);
        rows << row;
    }
    MarkDuplicates(rows);
    QString reason;
    check(WriteShelfIndex(path, index, &reason));
    const ShelfIndex again = ReadShelfIndex(path);
    check(again.size() == index.size());
    for (const ShelfEntry &e : index)
        check(again.contains(e.path) && again.value(e.path).hash == e.hash);
}

} // namespace tirel::fuzz

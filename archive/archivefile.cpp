/*
 * Cuts a download into its archives and tells how each is laid out. ReadArchiveTable turns the
 * leading table into device addresses, archiveSpan turns those into a file offset and length, and
 * ExtractArchive copies the bytes. The kind that DetectArchiveKind finds in an archive's header
 * then sets the record width, and with it the record count.
 */
#include "archive/archivefile.h"

#include "protocol/commands.h"

#include <algorithm>

namespace tirel {

ArchiveHeader headerAt(const QByteArray &bytes, qint64 offset)
{
    ArchiveHeader header{};
    if (offset < 0)
        return header;
    for (int i = 0; i < HeaderSize; ++i) {
        const qint64 at = offset + i;
        if (at >= bytes.size())
            break;
        header[i] = quint8(bytes[at]);
    }
    return header;
}

ArchiveTable ReadArchiveTable(const QByteArray &download, quint8 speedIndex, quint8 deviceKind)
{
    ArchiveTable table;
    table.AddressBase = (speedIndex == 1 ? 181 : 202) + (deviceKind == KindFlowMeter3 ? 1 : 0);
    // At 9600 baud the entries are 2 bytes, high byte first, whatever the probe answer was;
    // otherwise 2 bytes low first, plus a third byte for three-byte-address meters.
    const int width = (speedIndex != 1 && deviceKind == KindFlowMeter3) ? 3 : 2;
    const auto byteAt = [&](qint64 i) { return quint32(quint8(download[i])); };
    qint64 pos = 0;
    for (int n = 0; n < ArchiveTableEntries; ++n) {
        // A download cut inside its table ends the list rather than reading past the file.
        if (pos + width > download.size())
            break;
        quint32 value = 0;
        bool allFF = true;
        for (int i = 0; i < width; ++i)
            allFF = allFF && byteAt(pos + i) == 0xFF;
        // An entry of nothing but FF bytes ends the list; a single FF byte can still be part of an
        // address.
        if (allFF)
            break;
        // The address 302 (0x012E) arrives as 01 2E at speed index 1, and as 2E 01 or 2E 01 00
        // otherwise.
        if (speedIndex == 1)
            value = (byteAt(pos) << 8) | byteAt(pos + 1);
        else if (width == 3)
            value = byteAt(pos) | (byteAt(pos + 1) << 8) | (byteAt(pos + 2) << 16);
        else
            value = byteAt(pos) | (byteAt(pos + 1) << 8);
        table.ArchiveStarts.append(value);
        pos += width;
    }
    return table;
}

ArchiveSpan archiveSpan(const ArchiveTable &table, int k, qint64 fileSize)
{
    ArchiveSpan span;
    if (k < 1 || k > table.ArchiveCount())
        return span;
    const qint64 start = qint64(table.ArchiveStarts[k - 1]);
    // With base 202, starts 302 and 402 in a 500-byte file give offset 100, length 100, then
    // offset 200, length 300: the last archive runs to the end of the file.
    span.offset = start - qint64(table.AddressBase);
    if (k < table.ArchiveCount())
        span.length = qint64(table.ArchiveStarts[k]) - start;
    else
        span.length = fileSize - span.offset;
    return span;
}

QByteArray ExtractArchive(const QByteArray &download, qint64 offset, qint64 length)
{
    if (length <= 0 || offset < 0 || offset >= download.size())
        return QByteArray();
    const qint64 available = download.size() - offset;
    return download.mid(offset, std::min(length, available));
}

quint8 DetectArchiveKind(const ArchiveHeader &header)
{
    const quint8 marker = header[26];
    if (marker == HeaderMarkerPlain || marker == HeaderMarkerLongObject ||
        marker == HeaderMarkerBlank)
        return 3;
    const auto isDigit = [](quint8 c) { return c >= 0x30 && c <= 0x39; };
    // A header that headerAt filled with zeros fails here and counts as kind 2.
    if (header[12] < 0x31 || header[12] > 0x39)
        return 2;
    // Up to three more digits, then spaces only.
    bool inSpaces = false;
    // Bytes 12 to 15 reading "120 " pass; "1 20" does not, since a digit follows a space.
    for (int i = 13; i <= 15; ++i) {
        const quint8 c = header[i];
        if (c == 0x20)
            inSpaces = true;
        else if (inSpaces || !isDigit(c))
            return 2;
    }
    return 1;
}

int RecordWidth(quint8 kind)
{
    return kind == 3 ? 4 : 3;
}

qint64 recordCount(qint64 archiveSize, quint8 kind)
{
    if (archiveSize <= HeaderSize)
        return 0;
    // The division drops a cut last record: 37 bytes of kind 1 hold 3 records and one spare byte.
    return (archiveSize - HeaderSize) / RecordWidth(kind);
}

} // namespace tirel

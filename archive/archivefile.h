#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <array>

namespace tirel {

constexpr int HeaderSize = 27;
constexpr int ArchiveTableEntries = 50;

// Byte 26 of a header with layout B (kind 3): any of these marks the layout.
constexpr quint8 HeaderMarkerPlain = 0x55;
constexpr quint8 HeaderMarkerLongObject = 0xA5; // byte 8 is also the object number's high byte
constexpr quint8 HeaderMarkerBlank = 0xFF;

// The 27-byte archive header, in one of three layouts (archive kind 1, 2 or 3).
using ArchiveHeader = std::array<quint8, HeaderSize>;

// The header at the start of `bytes`; bytes missing past the end read as 0.
ArchiveHeader headerAt(const QByteArray &bytes, qint64 offset = 0);

// The archive address table at the start of a download file.
struct ArchiveTable {
    QVector<quint32> ArchiveStarts; // device addresses of the used entries, in table order
    quint32 AddressBase = 0;
    int ArchiveCount() const { return int(ArchiveStarts.size()); }
};

// Reads the address table of a download file as the flow meter that sent it
// (SpeedIndex and DeviceKind of the scan that found it) lays it out.
ArchiveTable ReadArchiveTable(const QByteArray &download, quint8 speedIndex, quint8 deviceKind);

struct ArchiveSpan {
    qint64 offset = 0;
    qint64 length = 0;
};

// Span of archive k (1-based) in a download file of `fileSize` bytes.
ArchiveSpan archiveSpan(const ArchiveTable &table, int k, qint64 fileSize);

// The bytes of `download` from `offset` on, at most `length`; stops quietly at the end.
// A length of 0 or less, or an offset outside the file, gives no bytes.
QByteArray ExtractArchive(const QByteArray &download, qint64 offset, qint64 length);

quint8 DetectArchiveKind(const ArchiveHeader &header);
int RecordWidth(quint8 kind);

// Number of whole records of an archive of `archiveSize` bytes.
qint64 recordCount(qint64 archiveSize, quint8 kind);

} // namespace tirel

/*
 * Keeps the shelf's entries between scans in one file: an outer frame of magic, format version,
 * payload and checksum, around a payload of an entry count and the entries. Writing builds the
 * payload first and then frames it; reading checks the whole frame before it decodes an entry.
 * Either step failing gives an empty index, never a partial one.
 */
#include "archive/shelfindex.h"

#include "archive/savefile.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QStandardPaths>

namespace tirel {

namespace {

const QByteArray Magic("TIREL-SHELF-INDEX");
// Raised whenever an entry's fields change: an index of another version is rebuilt.
constexpr quint32 FormatVersion = 1;
// Pinned for both directions and both layers, since QDataStream's encoding of a type can differ
// between versions.
constexpr QDataStream::Version StreamVersion = QDataStream::Qt_6_4;

QDataStream &operator<<(QDataStream &out, const ShelfEntry &e)
{
    // The order and types here must match operator>> exactly, as the stream carries no field
    // names.
    const ArchiveFigures &f = e.figures;
    return out << e.path << e.size << e.modifiedMs << e.hash << quint8(e.problem) << e.reason
               << e.header << f.records << f.values << f.marks << f.min << f.max << f.sum
               << f.volume;
}

QDataStream &operator>>(QDataStream &in, ShelfEntry &e)
{
    ArchiveFigures &f = e.figures;
    quint8 problem = 0;
    in >> e.path >> e.size >> e.modifiedMs >> e.hash >> problem >> e.reason >> e.header >>
        f.records >> f.values >> f.marks >> f.min >> f.max >> f.sum >> f.volume;
    // Checked before the cast, so that no value outside the enum reaches a ShelfEntry: a stored 4,
    // one past Foreign, marks the stream corrupt and the whole payload is refused.
    if (problem > quint8(ShelfProblem::Foreign))
        in.setStatus(QDataStream::ReadCorruptData);
    e.problem = ShelfProblem(problem);
    return in;
}

} // namespace

ShelfIndex ReadShelfIndex(const QString &path)
{
    // The program's own file, read as it stands: ReadInputFile would take its largest size in
    // memory first. A million archives give about 250 MiB.
    constexpr qint64 MaxIndexSize = qint64(512) * 1024 * 1024;
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > MaxIndexSize)
        return {};
    QFile stored(path);
    if (!stored.open(QIODevice::ReadOnly))
        return {};
    const QByteArray file = stored.readAll();
    // The file may have grown since its size was asked.
    if (file.size() > MaxIndexSize)
        return {};
    QDataStream in(file);
    in.setVersion(StreamVersion);
    QByteArray magic, payload, checksum;
    quint32 version = 0;
    in >> magic >> version >> payload >> checksum;
    // atEnd() also refuses a file with bytes left over after the checksum.
    if (in.status() != QDataStream::Ok || !in.atEnd() || magic != Magic ||
        version != FormatVersion ||
        checksum != QCryptographicHash::hash(payload, QCryptographicHash::Sha256))
        return {};
    bool ok = false;
    ShelfIndex index = ShelfIndexFromPayload(payload, &ok);
    return ok ? index : ShelfIndex();
}

ShelfIndex ShelfIndexFromPayload(const QByteArray &payload, bool *ok)
{
    *ok = false;
    QDataStream entries(payload);
    entries.setVersion(StreamVersion);
    quint32 count = 0;
    entries >> count;
    ShelfIndex index;
    // The count is only a claim of the payload: the loop ends at the first entry that does not
    // read, however large the count.
    for (quint32 i = 0; i < count && entries.status() == QDataStream::Ok; ++i) {
        ShelfEntry e;
        entries >> e;
        if (entries.status() == QDataStream::Ok)
            index.insert(e.path, e);
    }
    if (entries.status() != QDataStream::Ok || !entries.atEnd())
        return {};
    *ok = true;
    return index;
}

QByteArray ShelfIndexPayload(const ShelfIndex &index)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(StreamVersion);
    out << quint32(index.size());
    // Hash order is arbitrary, so equal indexes may give different bytes. Keys are not written:
    // reading takes each entry's path as its key, so entries must be inserted under their own
    // path.
    for (const ShelfEntry &e : index)
        out << e;
    return payload;
}

bool WriteShelfIndex(const QString &path, const ShelfIndex &index, QString *reason)
{
    const QByteArray payload = ShelfIndexPayload(index);
    QByteArray file;
    {
        QDataStream out(&file, QIODevice::WriteOnly);
        out.setVersion(StreamVersion);
        out << Magic << FormatVersion << payload
            << QCryptographicHash::hash(payload, QCryptographicHash::Sha256);
    }
    // mkpath also succeeds when the folder exists already.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *reason = QStringLiteral("%1: папка не создана").arg(QFileInfo(path).absolutePath());
        return false;
    }
    return SaveFileBytes(path, file, reason);
}

QString DefaultShelfIndexPath()
{
    // The window and the command-line tool have names of their own: one folder for both.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data + QStringLiteral("/tirel/shelf.index");
}

} // namespace tirel

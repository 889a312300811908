#pragma once

#include "archive/shelf.h"

#include <QHash>
#include <QString>
#include <QVector>

namespace tirel {

// The shelf's index: what the last scans learnt of each file, so that a rescan of thousands
// of archives reads only those that changed. Kept in Qt's own serialisation (QDataStream)
// behind a format version and a SHA-256 of its content: an SQLite file would need Qt SQL,
// which the Windows build's Qt does not have. A file of another version, a damaged or a
// missing one reads as an empty index, and the next scan writes it anew.
using ShelfIndex = QHash<QString, ShelfEntry>; // by path

ShelfIndex ReadShelfIndex(const QString &path);
// The entries inside the file's frame, as ReadShelfIndex reads and WriteShelfIndex writes them;
// `ok` false (and no entry) when they do not read whole.
ShelfIndex ShelfIndexFromPayload(const QByteArray &payload, bool *ok);
QByteArray ShelfIndexPayload(const ShelfIndex &index);
bool WriteShelfIndex(const QString &path, const ShelfIndex &index, QString *reason);

// The index's place in the user's data folder, shared by the window and `tirel list`.
QString DefaultShelfIndexPath();

} // namespace tirel

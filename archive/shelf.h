#pragma once

#include "archive/archivefigures.h"
#include "archive/headerdecoder.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace tirel {

// The archive shelf: every stored archive (*.vlx) of the operator's folders and their
// subfolders, one row a file, with its header texts and the figures of its records.

// Why a file of the shelf gives no figures.
enum class ShelfProblem : quint8 {
    None,
    Unreadable, // cannot be read (no access, no regular file, larger than any archive)
    Truncated,  // ends in the middle of a record: a copy cut short
    Foreign,    // no archive: shorter than a header, or its start is no date
};

// What is known of one file from its bytes alone: what the index keeps.
struct ShelfEntry {
    QString path;          // absolute, with "/"
    qint64 size = 0;       // bytes, as the folder listed them
    qint64 modifiedMs = 0; // modification time, milliseconds since 1970 UTC
    QByteArray hash;       // SHA-256 of the bytes; identical files share it
    ShelfProblem problem = ShelfProblem::None;
    QString reason;         // the problem in the operator's words; empty for a good file
    QByteArray header;      // the first 27 bytes (fewer for a shorter file)
    ArchiveFigures figures; // of the records; all zero for a bad file

    bool good() const { return problem == ShelfProblem::None; }
};

// Reads a stored archive whole: Unreadable or Foreign (shorter than a header) with the reason,
// or None with its bytes. `tirel list` and the shelf read every archive through here.
ShelfProblem ReadStoredArchive(const QString &path, QByteArray *bytes, QString *reason);

// The entry of an archive's bytes (the path, size and time are the caller's).
ShelfEntry ExamineArchiveBytes(const QByteArray &bytes);

// One row of the shelf as it is shown.
struct ShelfRow {
    ShelfEntry entry;
    QString file;   // the file's name
    QString folder; // its folder, native separators
    quint8 kind = 0;
    HeaderTexts texts;     // empty for a file shorter than a header
    int objectNumber = -1; // the object's or the well's number; -1 when the header has none
    QString liquid;        // LiquidText without its padding
    QString flowUnit;
    QDateTime start;  // of the registration, with its year; invalid for a bad file
    int copies = 0;   // other files of the shelf with the same bytes
    QString original; // the first of them (by path) for every other copy; empty for the first

    bool good() const { return entry.good(); }
};

// The row of an entry. Archives of kinds 1 and 2 keep no year: it is taken as the exports
// take it (AssumedStartYear from the file's modification time, never after `now`).
ShelfRow MakeShelfRow(const ShelfEntry &entry, QChar decimalSeparator, const QDateTime &now);

// The figures' cells of a row: records, smallest, largest and mean flow (with the archive's
// decimals), the volume of the records in m3 (three decimals), the start "yyyy-MM-dd hh:mm:ss".
// A bad file has only its start (where its header has one); flows are empty without values.
QStringList ShelfFigureTexts(const ShelfRow &row, QChar decimalSeparator);

// Marks the rows whose bytes are the same as another's (copies, original).
void MarkDuplicates(QVector<ShelfRow> &rows);

// What a view of the shelf asks for; an empty field asks for nothing.
struct ShelfFilter {
    int objectNumber = -1; // the object's or the well's number
    QString liquid;        // LiquidText, without its padding
    QString text;          // in any shown text, any case
    QDate from, to;        // the registration's start, both days included
    bool duplicatesOnly = false;
};

bool ShelfRowMatches(const ShelfRow &row, const ShelfFilter &filter);

// The stored archives of `folders` and their subfolders, each once, in path order; a file
// among `folders` is taken itself. Links to folders are not followed (a link back up would
// never end). Archives whose names Qt cannot give back (another code page than the system's),
// and those under folders so named, go to `unreachableNames` as shownNameBytes shows them.
QStringList FindStoredArchives(const QStringList &folders, QStringList *unreachableNames = nullptr);

struct ShelfScanOptions {
    QString indexPath; // the index kept between scans; empty: none
    QChar decimalSeparator = QLatin1Char('.');
    QDateTime now;
    // Told the files done of all after each file; false stops the scan (the operator cancelled).
    std::function<bool(int done, int total)> progress = nullptr;
};

struct ShelfScan {
    QVector<ShelfRow> rows; // in path order, duplicates marked
    int filesRead = 0;      // read anew: new or changed since the index was written
    bool cancelled = false;
    // Folders that could not be listed, or went away during the scan, as they were given;
    // they have no rows, and their entries in the index stay.
    QStringList unreachable;
};

// Scans the folders; a file whose path, size and modification time the index holds is taken
// from the index unread. The index is written anew after the scan (keeping the entries of
// other folders); a missing or damaged one is rebuilt.
ShelfScan ScanShelf(const QStringList &folders, const ShelfScanOptions &options);

// The files of the index at `indexPath` that hold the same bytes as `bytes`, sorted, among
// those still as the index knew them (same size and modification time): where an archive
// about to be saved is stored already.
QStringList ShelfCopiesOf(const QString &indexPath, const QByteArray &bytes);

// Enters files just written into the index at `indexPath` (path and its bytes each), so that
// the next save of the same bytes finds them before any scan has seen their folder. The
// index is a cache: a failure to write it loses nothing.
void RememberStoredArchives(const QString &indexPath,
                            const QVector<QPair<QString, QByteArray>> &files);

} // namespace tirel

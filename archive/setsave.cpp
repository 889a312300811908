/*
 * Names the archives of a downloaded set by number and start time, recognises such names in a
 * folder, and saves a set there. SaveArchiveSet takes the folder lock, stages every archive as a
 * temporary, and only then lets PlaceSet move them in and remove leftovers. The shelf index is
 * told last, after the placement has succeeded.
 */
#include "archive/setsave.h"

#include "archive/folderlock.h"
#include "archive/recorddecoder.h"
#include "archive/shelf.h"
#include "archive/workfiles.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>

#include <memory>
#include <vector>

namespace tirel {

namespace {

// The start as the report reads it, in a leap year so that 29.02 counts; invalid otherwise.
QDateTime startOf(const std::array<quint8, 4> &stamp)
{
    QDateTime start;
    // The year serves only the validity check; the formats used on the result leave it out.
    if (!RecordStart(stamp, 2000, &start, nullptr))
        return {};
    return start;
}

QString twoDigits(int n)
{
    // Pads to two digits but never cuts: 7 gives "07".
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

QString ArchiveFileBase(int number, const std::array<quint8, 4> &stamp)
{
    QString n = twoDigits(number);
    const QDateTime start = startOf(stamp);
    if (!start.isValid())
        return n;
    return n + QLatin1Char('_') + start.toString(QStringLiteral("dd.MM_hh-mm"));
}

QString ArchiveStartText(const std::array<quint8, 4> &stamp)
{
    const QDateTime start = startOf(stamp);
    return start.isValid() ? start.toString(QStringLiteral("dd.MM hh:mm")) : QString();
}

QString ArchiveFileName(const ArchiveSet &set, int k)
{
    const QByteArray bytes = set.archive(k);
    // Too short to hold a header, so no stamp can be read. The zero stamp has day 0 and month 0,
    // which is invalid, and the name falls back to the number: "07.vlx" for archive 7.
    if (bytes.size() < HeaderSize)
        return ArchiveFileBase(k, {0, 0, 0, 0}) + QStringLiteral(".vlx");
    return ArchiveFileBase(k, ReadRecordParameters(headerAt(bytes), set.ArchiveKind).StartStamp) +
           QStringLiteral(".vlx");
}

bool IsSavedSetName(const QString &name)
{
    // Only the shape of the start is checked, so "01_99.99_99-99.vlx" passes; the number is
    // checked below, where "00" and a failed match both end as 0 and are refused.
    static const QRegularExpression form(
        QStringLiteral("^(\\d\\d)(_\\d\\d\\.\\d\\d_\\d\\d-\\d\\d)?\\.vlx$"));
    const QRegularExpressionMatch match = form.match(name);
    const int number = match.hasMatch() ? match.captured(1).toInt() : 0;
    return number >= 1 && number <= ArchiveTableEntries;
}

QStringList SavedSetFiles(const QString &dir)
{
    QStringList names = WorkFolderNames(dir);
    // With two leading digits in every accepted name, text order is also number order.
    names.sort();
    QStringList found;
    for (const QString &name : std::as_const(names))
        if (IsSavedSetName(name))
            found << QDir(dir).filePath(name);
    return found;
}

SetSaveResult SaveArchiveSet(const ArchiveSet &set, const SetSaveRequest &request)
{
    SetSaveResult result;
    FolderLock lock;
    if (!lock.acquire(request.dir, &result.reason))
        return result;
    // A placement a killed run left here is finished first: its files are a set of their own.
    result.finished = RemoveStaleTemporaries(request.dir);
    const QDir dir(request.dir);
    // Listed after the leftover placement is finished, so its files count as earlier ones, and
    // before this set's files arrive.
    const QStringList earlier = SavedSetFiles(request.dir);

    // Owns the staged files; `placement` holds bare pointers to them, so this must live until
    // PlaceSet returns. Growth of the vector moves the owners, not the files.
    std::vector<std::unique_ptr<StagedFile>> staged;
    SetPlacement placement;
    placement.dir = request.dir;
    QStringList names;
    for (int k = 1; k <= set.ArchiveCount(); ++k) {
        if (!set.isInside(k)) {
            result.outside << k;
            if (request.skipOutside)
                continue;
            result.numbers.clear();
            return result;
        }
        const QString path = dir.filePath(ArchiveFileName(set, k));
        // Recorded before the kept check, so that a file kept in place is not later removed as
        // part of an earlier set.
        names << path;
        if (!request.replaceExisting && WorkFileExists(path)) {
            result.kept << k;
            continue;
        }
        auto file = std::make_unique<StagedFile>(path);
        const QByteArray bytes = set.archive(k);
        // The staged files go with `staged`: the folder is as it was.
        const auto failed = [&result, k, &path](const QString &reason) {
            result.numbers.clear();
            result.failedNumber = k;
            result.failedPath = path;
            result.reason = reason;
            return result;
        };
        QString refused;
        if (!CheckWorkFile(path, &refused))
            return failed(refused);
        // A short write counts as a failure too. Nothing has been placed yet at this point,
        // whichever archive fails.
        if (!file->open() || file->file().write(bytes) != bytes.size() || !file->ready())
            return failed(file->reason());
        placement.files << file.get();
        result.numbers << k;
        staged.push_back(std::move(file));
    }
    // What is left of an earlier set would pass for part of this one.
    if (request.removeEarlierSet) {
        for (const QString &path : earlier)
            if (!names.contains(path))
                placement.remove << path;
    }
    if (!PlaceSet(placement, &result.written, &result.reason)) {
        result.numbers.clear();
        result.written.clear();
        return result;
    }
    // Filled only after success, so a failed placement reports no removals.
    result.removed = placement.remove;
    result.saved = true;
    QVector<QPair<QString, QByteArray>> stored;
    // Kept archives are not in `numbers`, so the index hears only of files written now.
    for (int k : std::as_const(result.numbers))
        stored.append({QDir(request.dir).filePath(ArchiveFileName(set, k)), set.archive(k)});
    RememberStoredArchives(request.shelfIndexPath, stored);
    return result;
}

} // namespace tirel

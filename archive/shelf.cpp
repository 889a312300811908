#include "archive/shelf.h"

#include "archive/archivefile.h"
#include "archive/archiveyear.h"
#include "archive/csvexport.h"
#include "archive/inputfile.h"
#include "archive/namebytes.h"
#include "archive/recorddecoder.h"
#include "archive/shelfindex.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace tirel {

namespace {

QString cleanAbsolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool liesUnder(const QString &path, const QString &folder)
{
    return path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

#ifndef Q_OS_WIN
// The stored archives under `dir` (the system's bytes), found by ListFolderBytes. Those whose
// names Qt cannot give back, and every archive under a folder so named, go to `unreachable` as
// they are shown. Links to folders are not followed (a link back up would never end).
void walkFolder(const QByteArray &dir, bool reachable, QStringList *found, QStringList *unreachable)
{
    ListFolderBytes(
        dir,
        [&](const QByteArray &name) {
            const QByteArray path = dir + '/' + name;
            if (reachable && nameIsReachable(name))
                *found << QFile::decodeName(path);
            else if (unreachable)
                *unreachable << shownNameBytes(path);
        },
        [&](const QByteArray &name) {
            walkFolder(dir + '/' + name, reachable && nameIsReachable(name), found, unreachable);
        });
}
#endif

int objectNumberOf(const ArchiveHeader &h, quint8 kind)
{
    // As the header texts name it: a well's number of layout A, an object's of layout B.
    if (kind == 2) {
        const int number = int(h[24]) | (int(h[25]) << 8) | (int(h[26]) << 16);
        return number == 0 ? -1 : number;
    }
    if (kind == 3 && h[24] != 0xFF)
        return h[26] == HeaderMarkerLongObject ? h[25] + 256 * h[8] : h[25];
    return -1;
}

} // namespace

ShelfProblem ReadStoredArchive(const QString &path, QByteArray *bytes, QString *reason)
{
    if (!ReadInputFile(path, MaxArchiveFileSize, bytes, reason))
        return ShelfProblem::Unreadable;
    if (bytes->size() < HeaderSize) {
        *reason = QStringLiteral("это не архив: %1 байт, меньше заголовка архива (%2 байт)")
                      .arg(bytes->size())
                      .arg(HeaderSize);
        return ShelfProblem::Foreign;
    }
    return ShelfProblem::None;
}

ShelfEntry ExamineArchiveBytes(const QByteArray &bytes)
{
    ShelfEntry e;
    e.size = bytes.size();
    e.hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    e.header = bytes.left(HeaderSize);
    if (bytes.size() < HeaderSize) {
        e.problem = ShelfProblem::Foreign;
        e.reason = QStringLiteral("это не архив: %1 байт, меньше заголовка архива (%2 байт)")
                       .arg(bytes.size())
                       .arg(HeaderSize);
        return e;
    }
    const ArchiveHeader header = headerAt(bytes);
    const quint8 kind = DetectArchiveKind(header);
    // The start read in a leap year: a 29 February start is a date, a 30 February none. The
    // records of an archive whose start is no date have no times: the viewers show none.
    CsvOptions leap;
    leap.currentYear = 2000;
    QDateTime start;
    RecordParameters params;
    QString why;
    if (!CsvRecordStart(e.header, leap, &start, &params, &why)) {
        e.problem = ShelfProblem::Foreign;
        e.reason = QStringLiteral("не архив: начало регистрации не дата (%1)").arg(why);
        return e;
    }
    const qint64 rest = (bytes.size() - HeaderSize) % RecordWidth(kind);
    if (rest != 0) {
        e.problem = ShelfProblem::Truncated;
        e.reason = QStringLiteral("архив обрывается посреди записи (последние %1 байт)").arg(rest);
        return e;
    }
    e.figures = ComputeArchiveFigures(bytes, kind, params);
    return e;
}

ShelfRow MakeShelfRow(const ShelfEntry &entry, QChar decimalSeparator, const QDateTime &now)
{
    ShelfRow row;
    row.entry = entry;
    const QFileInfo info(entry.path);
    row.file = info.fileName();
    row.folder = QDir::toNativeSeparators(info.path());
    if (entry.header.size() < HeaderSize)
        return row;
    const ArchiveHeader header = headerAt(entry.header);
    row.kind = DetectArchiveKind(header);
    DecodeArchiveHeader(header, row.kind, row.texts, decimalSeparator);
    row.objectNumber = objectNumberOf(header, row.kind);
    row.liquid = row.texts.LiquidText.trimmed();
    const RecordParameters params = ReadRecordParameters(header, row.kind);
    row.flowUnit = params.FlowUnit;
    if (entry.problem == ShelfProblem::Foreign)
        return row;
    CsvOptions options;
    options.currentYear = AssumedStartYear(
        params.StartStamp, QDateTime::fromMSecsSinceEpoch(entry.modifiedMs, Qt::UTC), now);
    RecordParameters unused;
    if (!CsvRecordStart(entry.header, options, &row.start, &unused, nullptr))
        row.start = QDateTime();
    return row;
}

QStringList ShelfFigureTexts(const ShelfRow &row, QChar decimalSeparator)
{
    const ArchiveFigures &f = row.entry.figures;
    if (!row.good())
        return {QString(),
                QString(),
                QString(),
                QString(),
                QString(),
                row.start.isValid() ? row.start.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                    : QString()};
    const int decimals = ReadRecordParameters(headerAt(row.entry.header), row.kind).ValueDecimals;
    const auto flow = [&](double v) {
        if (f.values == 0)
            return QString();
        return FormatRecordValue(v, decimals, 0).replace(QLatin1Char('.'), decimalSeparator);
    };
    return {QString::number(f.records),
            flow(f.min),
            flow(f.max),
            flow(f.mean()),
            QString::number(f.volume, 'f', 3).replace(QLatin1Char('.'), decimalSeparator),
            row.start.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))};
}

void MarkDuplicates(QVector<ShelfRow> &rows)
{
    QHash<QByteArray, QVector<int>> byHash;
    for (int i = 0; i < rows.size(); ++i) {
        // An unreadable file has no bytes to compare.
        if (!rows[i].entry.hash.isEmpty())
            byHash[rows[i].entry.hash].append(i);
    }
    for (QVector<int> &group : byHash) {
        std::sort(group.begin(), group.end(),
                  [&rows](int a, int b) { return rows[a].entry.path < rows[b].entry.path; });
        for (int i : group) {
            rows[i].copies = int(group.size()) - 1;
            rows[i].original = i == group.first() ? QString() : rows[group.first()].entry.path;
        }
    }
}

bool ShelfRowMatches(const ShelfRow &row, const ShelfFilter &filter)
{
    if (filter.objectNumber >= 0 && row.objectNumber != filter.objectNumber)
        return false;
    if (!filter.liquid.isEmpty() &&
        row.liquid.compare(filter.liquid.trimmed(), Qt::CaseInsensitive) != 0)
        return false;
    if (filter.duplicatesOnly && row.copies == 0)
        return false;
    if (filter.from.isValid() || filter.to.isValid()) {
        if (!row.start.isValid())
            return false;
        const QDate day = row.start.date();
        if ((filter.from.isValid() && day < filter.from) ||
            (filter.to.isValid() && day > filter.to))
            return false;
    }
    const QString text = filter.text.trimmed();
    if (!text.isEmpty()) {
        const HeaderTexts &t = row.texts;
        const QStringList shown = {row.file,       row.folder,   t.ObjectText,    t.StartText,
                                   t.DurationText, t.PeriodText, t.MaxFlowText,   t.LiquidText,
                                   t.DiameterText, t.VolumeText, row.entry.reason};
        if (std::none_of(shown.begin(), shown.end(), [&text](const QString &s) {
                return s.contains(text, Qt::CaseInsensitive);
            }))
            return false;
    }
    return true;
}

QStringList FindStoredArchives(const QStringList &folders, QStringList *unreachableNames)
{
    QStringList found;
    for (const QString &folder : folders) {
        // A file named for itself is taken whatever its name ends with.
        if (QFileInfo(folder).isFile()) {
            found << cleanAbsolute(folder);
            continue;
        }
#ifdef Q_OS_WIN
        // The suffix is checked here rather than by a name filter: a filter is a regular
        // expression, and the scan runs on a worker thread (see workerthreads.h). Its case
        // does not count, as it did not for the filter.
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QLatin1String(".vlx"), Qt::CaseInsensitive))
                found << cleanAbsolute(path);
        }
#else
        walkFolder(QFile::encodeName(cleanAbsolute(folder)), true, &found, unreachableNames);
#endif
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    if (unreachableNames)
        unreachableNames->sort();
    return found;
}

ShelfScan ScanShelf(const QStringList &folders, const ShelfScanOptions &options)
{
    ShelfScan scan;
    // A folder that cannot be reached now (a share gone, a disk taken out) is not a folder
    // without archives: it is named, and its entries stay for when it is back.
    QStringList reachable;
    for (const QString &folder : folders)
        (QFileInfo(folder).isFile() || QDir(folder).isReadable() ? reachable : scan.unreachable)
            << folder;
    QStringList badNames;
    const QStringList files = FindStoredArchives(reachable, &badNames);
    const ShelfIndex old =
        options.indexPath.isEmpty() ? ShelfIndex() : ReadShelfIndex(options.indexPath);
    ShelfIndex index;
    QStringList scanned;
    for (const QString &folder : std::as_const(reachable))
        scanned << cleanAbsolute(folder);
    // The entries of folders not scanned now stay for their own next scan.
    for (auto it = old.cbegin(); it != old.cend(); ++it) {
        if (std::none_of(scanned.begin(), scanned.end(),
                         [&it](const QString &f) { return liesUnder(it.key(), f); }))
            index.insert(it.key(), it.value());
    }
    const QDateTime now = options.now.isValid() ? options.now : QDateTime::currentDateTime();
    scan.rows.reserve(files.size());
    for (int i = 0; i < files.size(); ++i) {
        if (options.progress && !options.progress(i, int(files.size()))) {
            scan.cancelled = true;
            break;
        }
        const QString &path = files[i];
        const QFileInfo info(path);
        const qint64 size = info.size();
        const qint64 modified = info.lastModified().toMSecsSinceEpoch();
        ShelfEntry entry;
        const auto kept = old.constFind(path);
        if (kept != old.cend() && kept->size == size && kept->modifiedMs == modified) {
            entry = *kept;
        } else {
            QByteArray bytes;
            QString reason;
            if (ReadStoredArchive(path, &bytes, &reason) == ShelfProblem::Unreadable) {
                entry.problem = ShelfProblem::Unreadable;
                entry.reason = QStringLiteral("не читается: ") + reason;
            } else {
                entry = ExamineArchiveBytes(bytes);
            }
            ++scan.filesRead;
            entry.size = size;
        }
        entry.path = path;
        entry.modifiedMs = modified;
        // An unreadable file is asked again next time: its access may have been granted.
        if (entry.problem != ShelfProblem::Unreadable)
            index.insert(path, entry);
        scan.rows.append(MakeShelfRow(entry, options.decimalSeparator, now));
    }
    if (options.progress && !scan.cancelled)
        options.progress(int(files.size()), int(files.size()));
    // Files whose names no path of the program can reach are listed, to be renamed.
    for (const QString &shown : std::as_const(badNames)) {
        ShelfEntry entry;
        entry.path = shown;
        entry.problem = ShelfProblem::Unreadable;
        entry.reason = NameNotUtf8Text();
        scan.rows.append(MakeShelfRow(entry, options.decimalSeparator, now));
    }
    if (!badNames.isEmpty()) // the others came in path order
        std::sort(scan.rows.begin(), scan.rows.end(),
                  [](const ShelfRow &a, const ShelfRow &b) { return a.entry.path < b.entry.path; });
    // A folder that went away during the scan: what was left of it read as unreadable files.
    for (int f = 0; f < reachable.size(); ++f) {
        if (QFileInfo::exists(reachable[f]))
            continue;
        scan.unreachable << reachable[f];
        const QString &root = scanned[f];
        const auto under = [&root](const QString &path) {
            return path == root || liesUnder(path, root);
        };
        scan.rows.erase(
            std::remove_if(scan.rows.begin(), scan.rows.end(),
                           [&under](const ShelfRow &row) { return under(row.entry.path); }),
            scan.rows.end());
        index.removeIf([&under](const ShelfIndex::iterator &it) { return under(it.key()); });
        for (auto it = old.cbegin(); it != old.cend(); ++it)
            if (under(it.key()))
                index.insert(it.key(), it.value());
    }
    MarkDuplicates(scan.rows);
    // A cancelled scan keeps the old entries of what it did not reach.
    if (scan.cancelled) {
        for (auto it = old.cbegin(); it != old.cend(); ++it)
            if (!index.contains(it.key()))
                index.insert(it.key(), it.value());
    }
    const bool changed = scan.filesRead > 0 || index.size() != old.size() ||
                         std::any_of(index.keyBegin(), index.keyEnd(),
                                     [&old](const QString &path) { return !old.contains(path); });
    if (!options.indexPath.isEmpty() && changed) {
        QString reason;
        // Without an index the next scan reads every file again; nothing else is lost.
        WriteShelfIndex(options.indexPath, index, &reason);
    }
    return scan;
}

QStringList ShelfCopiesOf(const QString &indexPath, const QByteArray &bytes)
{
    QStringList copies;
    if (indexPath.isEmpty())
        return copies;
    const ShelfIndex index = ReadShelfIndex(indexPath);
    const QByteArray hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    for (auto it = index.cbegin(); it != index.cend(); ++it) {
        if (it->hash != hash || it->size != bytes.size())
            continue;
        const QFileInfo info(it.key());
        if (info.isFile() && info.size() == it->size &&
            info.lastModified().toMSecsSinceEpoch() == it->modifiedMs)
            copies << it.key();
    }
    copies.sort();
    return copies;
}

void RememberStoredArchives(const QString &indexPath,
                            const QVector<QPair<QString, QByteArray>> &files)
{
    if (indexPath.isEmpty() || files.isEmpty())
        return;
    ShelfIndex index = ReadShelfIndex(indexPath);
    for (const auto &file : files) {
        const QFileInfo info(file.first);
        if (!info.isFile())
            continue;
        ShelfEntry entry = ExamineArchiveBytes(file.second);
        entry.path = cleanAbsolute(file.first);
        entry.modifiedMs = info.lastModified().toMSecsSinceEpoch();
        index.insert(entry.path, entry);
    }
    QString reason;
    WriteShelfIndex(indexPath, index, &reason);
}

} // namespace tirel

// `tirel list`: one line per archive, as the summary grid shows it, of a downloaded set or of
// stored archive files; of the archive shelf also as the register workbook.
#include "cli/commands.h"
#include "cli/devicecli.h"
#include "cli/output.h"
#include "cli/terminal.h"

#include "archive/cp1251.h"
#include "archive/headerdecoder.h"
#include "archive/inputfile.h"
#include "archive/shelf.h"
#include "archive/shelfcolumns.h"
#include "archive/shelfindex.h"
#include "protocol/summaryrows.h"
#include "xlsx/shelfjournal.h"
#include "xlsx/xlsxexport.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

using namespace tirel;
using namespace tirel::cli;

namespace {

const char *const ListUsage = "tirel list DOWNLOAD-FILE --device-kind 0xAA|0xAB "
                              "--speed-index 1|2|3\n"
                              "       tirel list ARCHIVE.vlx|FOLDER... [--figures] [--object N] "
                              "[--from DATE] [--to DATE] [--duplicates] [--xlsx FILE]";

int usage()
{
    std::fprintf(stderr, "usage: %s\n", ListUsage);
    return 2;
}

// Whole-number option value in [low, high], written in decimal or with 0x.
bool parseByte(const QString &text, int low, int high, quint8 *value)
{
    bool ok = false;
    const int v = text.toInt(&ok, 0);
    if (!ok || v < low || v > high)
        return false;
    *value = quint8(v);
    return true;
}

// Header fields are the device's raw bytes: a tab or a line end among them would split one
// archive over several columns or lines, so every control character shows as a space.
QString oneLine(QString text)
{
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            c = QLatin1Char(' ');
    }
    return text;
}

QString rowText(const QStringList &cells)
{
    QStringList shown;
    for (const QString &cell : cells)
        shown << oneLine(cell);
    return shown.join(QLatin1Char('\t'));
}

bool printRow(const QStringList &cells)
{
    if (printLine(stdout, rowText(cells)))
        return true;
    reportOutputFailure(QStringLiteral("tirel list: "));
    return false;
}

int listDownload(const QString &path, quint8 deviceKind, quint8 speedIndex)
{
    QByteArray download;
    QString reason;
    if (!ReadInputFile(path, MaxArchiveFileSize, &download, &reason)) {
        printLine(stderr, path + QLatin1String(": ") + reason);
        return 1;
    }
    if (download.isEmpty()) {
        // Nothing to list is no listing: a script must not take it for an empty device.
        printLine(stderr, path + QStringLiteral(": файл пуст, в нём нет архивов"));
        return 1;
    }
    const ArchiveSet set = readArchiveSet(download, speedIndex, deviceKind);
    const QChar separator = operatorDecimalSeparator();
    int status = 0;
    for (int k = 1; k <= set.ArchiveCount(); ++k) {
        if (!printRow(summaryRow(set, k, separator)))
            return 1;
        if (!set.isInside(k)) {
            printLine(stderr, archiveOutsideText(k));
            status = 1;
        }
    }
    return finishStdout() ? status : 1;
}

// Stored archives: the path in place of the set's number, then the eight header texts, each
// archive decoded by its own header layout.
int listArchives(const QStringList &paths)
{
    QStringList archives;
    QStringList unreachable;
    for (const QString &path : paths) {
        if (QFileInfo(path).isDir())
            archives << archivesInFolder(path, &unreachable);
        else
            archives << path;
    }
    const QChar separator = operatorDecimalSeparator();
    int status = 0;
    // Never fewer archives in silence: each one that cannot be opened is named.
    for (const QString &shown : unreachable) {
        printLine(stderr, unreachableNameText(shown));
        status = 1;
    }
    for (const QString &path : archives) {
        QByteArray archive;
        QString reason;
        const ShelfProblem problem = ReadStoredArchive(path, &archive, &reason);
        if (problem != ShelfProblem::None) {
            printLine(stderr, (problem == ShelfProblem::Unreadable ? shownPath(path) : path) +
                                  QLatin1String(": ") + reason);
            status = 1;
            continue;
        }
        warnIfCut(path, archive);
        const ArchiveHeader header = headerAt(archive);
        HeaderTexts t;
        DecodeArchiveHeader(header, DetectArchiveKind(header), t, separator);
        if (!printRow({QDir::toNativeSeparators(path), t.ObjectText, t.StartText, t.DurationText,
                       t.PeriodText, t.MaxFlowText, t.LiquidText, t.DiameterText, t.VolumeText}))
            return 1;
    }
    return finishStdout() ? status : 1;
}

// What a shelf listing asks for beyond the plain one.
struct ShelfAsk {
    bool asked = false; // any of the options below: the listing with the figures
    ShelfFilter filter;
    bool xlsx = false; // --xlsx: the register workbook instead of the lines
    QString workbook;  // its file; empty: standard output
};

// An empty text says nothing (standard output whose reader went away).
void complain(const QString &text)
{
    if (!text.isEmpty())
        printLine(stderr, QStringLiteral("tirel list: ") + text);
}

// The register workbook of the rows, every column of the window's grid in its order, as the
// window's "в Excel" saves it. Standard output gets nothing else.
int writeJournal(const QVector<const ShelfRow *> &rows, const QString &output)
{
    QVector<int> columns;
    for (int column = 0; column < ShelfColumns::ColumnCount; ++column)
        columns << column;
    const XlsxTable table = ShelfJournal(rows, columns, operatorDecimalSeparator());
    // A workbook that could not be built says why in its own words; the output's reason else.
    QString built;
    QString reason;
    const auto produce = [&](const OutputSink &sink) {
        return WriteTableXlsx(table, sink, &built);
    };
    if (writeOutput(output, produce, TerminalText::AsSaved, &reason))
        return 0;
    if (!built.isEmpty())
        reason = built;
    complain(output.isEmpty()
                 ? reason
                 : QStringLiteral("cannot write %1: %2").arg(output, quotedText(reason)));
    return StopSignals::received() ? StopSignals::exitStatus() : 1;
}

// "2026-03-05" or "05.03.2026".
QDate parseDate(const QString &text)
{
    QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        d = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
    return d;
}

// The shelf of the folders and files, as the window "архивы на диске" shows it: the plain
// listing's columns, then the records' figures, the start with its year, the content hash,
// the first copy of the same bytes and the reason of a bad file. Bad files are rows too.
// With --xlsx the same rows go into the register workbook instead.
int listShelf(const QStringList &paths, const ShelfAsk &ask)
{
    // The workbook's file is refused before the work: a folder, or one of the archives.
    QString reason;
    if (ask.xlsx && !ask.workbook.isEmpty() && !checkOutputPath(ask.workbook, paths, &reason)) {
        complain(reason);
        return 1;
    }
    ShelfScanOptions options;
    options.indexPath = DefaultShelfIndexPath();
    options.decimalSeparator = operatorDecimalSeparator();
    const ShelfScan scan = ScanShelf(paths, options);
    // Never fewer archives in silence: a folder or file that cannot be read is named, and the
    // command fails after listing the rest.
    int status = 0;
    for (const QString &given : scan.unreachable) {
        complain(QStringLiteral("cannot read %1: its archives are not listed")
                     .arg(QDir::toNativeSeparators(given)));
        status = 1;
    }
    QVector<const ShelfRow *> chosen;
    QStringList archives;
    for (const ShelfRow &row : scan.rows) {
        archives << row.entry.path;
        if (ShelfRowMatches(row, ask.filter))
            chosen << &row;
    }
    if (ask.xlsx) {
        if (!ask.workbook.isEmpty() && !checkOutputPath(ask.workbook, archives, &reason)) {
            complain(reason);
            return 1;
        }
        const int written = writeJournal(chosen, ask.workbook);
        return written != 0 ? written : status;
    }
    for (const ShelfRow *shown : std::as_const(chosen)) {
        const ShelfRow &row = *shown;
        const HeaderTexts &t = row.texts;
        QStringList cells = {QDir::toNativeSeparators(row.entry.path),
                             t.ObjectText,
                             t.StartText,
                             t.DurationText,
                             t.PeriodText,
                             t.MaxFlowText,
                             t.LiquidText,
                             t.DiameterText,
                             t.VolumeText};
        cells << ShelfFigureTexts(row, QLatin1Char('.'))
              << QString::fromLatin1(row.entry.hash.toHex())
              << QDir::toNativeSeparators(row.original) << row.entry.reason;
        if (!printRow(cells))
            return 1;
    }
    return finishStdout() ? status : 1;
}

} // namespace

int runList(const QStringList &args)
{
    QStringList paths;
    quint8 deviceKind = 0;
    quint8 speedIndex = 0;
    ShelfAsk shelf;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--device-kind") && i + 1 < args.size()) {
            if (!parseByte(args[++i], 0, 255, &deviceKind) ||
                (deviceKind != 0xAA && deviceKind != 0xAB))
                return usage();
        } else if (a == QLatin1String("--speed-index") && i + 1 < args.size()) {
            if (!parseByte(args[++i], 1, 3, &speedIndex))
                return usage();
        } else if (a == QLatin1String("--figures")) {
            shelf.asked = true;
        } else if (a == QLatin1String("--duplicates")) {
            shelf.asked = true;
            shelf.filter.duplicatesOnly = true;
        } else if (a == QLatin1String("--object") && i + 1 < args.size()) {
            bool ok = false;
            shelf.filter.objectNumber = args[++i].toInt(&ok);
            if (!ok || shelf.filter.objectNumber < 0)
                return usage();
            shelf.asked = true;
        } else if ((a == QLatin1String("--from") || a == QLatin1String("--to")) &&
                   i + 1 < args.size()) {
            const QDate day = parseDate(args[++i]);
            if (!day.isValid())
                return usage();
            (a == QLatin1String("--from") ? shelf.filter.from : shelf.filter.to) = day;
            shelf.asked = true;
        } else if (a == QLatin1String("--xlsx") && i + 1 < args.size()) {
            shelf.workbook = outputPathArgument(args[++i]);
            shelf.xlsx = true;
            shelf.asked = true;
        } else if (!a.startsWith(QLatin1Char('-'))) {
            paths << a;
        } else {
            return usage();
        }
    }
    if (paths.isEmpty())
        return usage();
    if (deviceKind != 0 || speedIndex != 0) {
        if (paths.size() != 1 || deviceKind == 0 || speedIndex == 0 || shelf.asked)
            return usage();
        return listDownload(paths.first(), deviceKind, speedIndex);
    }
    // A download file is only read with the layout its device gave it. A path that names
    // nothing (a folder on a share that is gone) is reported as such, not as a misuse.
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.exists() && !info.isDir() &&
            info.suffix().compare(QLatin1String("vlx"), Qt::CaseInsensitive) != 0)
            return usage();
    }
    // A workbook's bytes are no text to show: to a terminal only a file name will do.
    if (shelf.xlsx && shelf.workbook.isEmpty() && stdoutIsTerminal()) {
        complain(QStringLiteral("a workbook is not written to a terminal: name it with --xlsx "
                                "FILE or redirect standard output"));
        return 2;
    }
    return shelf.asked ? listShelf(paths, shelf) : listArchives(paths);
}

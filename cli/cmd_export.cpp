// `tirel export ARCHIVE.vlx [-o OUT.csv] [--excel | --xlsx]` and
// `tirel export DIR_OR_FILES... -o FOLDER [--excel | --xlsx]`: archives as CSV or as Excel
// workbooks.
#include "cli/commands.h"
#include "cli/devicecli.h"
#include "cli/output.h"
#include "cli/terminal.h"

#include "archive/clock.h"
#include "archive/cp1251.h"
#include "archive/csvexport.h"
#include "archive/inputfile.h"
#include "xlsx/xlsxexport.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

using namespace tirel;
using namespace tirel::cli;

namespace {

const char *const ExportUsage =
    "usage: tirel export ARCHIVE.vlx [-o OUT.csv] [--excel] [--year YYYY]\n"
    "       tirel export ARCHIVE.vlx --xlsx [-o OUT.xlsx] [--year YYYY]\n"
    "       tirel export DIR_OR_FILES... -o FOLDER [--excel | --xlsx] [--year YYYY]\n";

// What an archive is written as.
struct ExportFormat {
    CsvOptions csv;
    bool xlsx = false;
    XlsxOptions workbook;
    int givenYear = 0; // --year: the year of archives whose header holds none

    QString suffix() const { return xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".csv"); }
};

int usage()
{
    std::fputs(ExportUsage, stderr);
    return 2;
}

// An empty text says nothing (standard output whose reader went away).
void complain(const QString &text)
{
    if (!text.isEmpty())
        printLine(stderr, QStringLiteral("tirel export: ") + text);
}

// The stored archives of a folder, in name order; anything else is taken as it was named.
// Those whose names cannot be opened go to `unreachable`.
QStringList archivesOf(const QStringList &inputs, bool *hadFolder, QStringList *unreachable)
{
    QStringList archives;
    for (const QString &input : inputs) {
        if (QFileInfo(input).isDir()) {
            *hadFolder = true;
            archives << archivesInFolder(input, unreachable);
        } else {
            archives << input;
        }
    }
    return archives;
}

// One archive into `output` (standard output when empty); false after a text on stderr.
// `inputs`: every archive of the run, none of which an output may replace.
bool exportOne(const QString &input, const QString &output, ExportFormat format,
               const QStringList &inputs)
{
    CsvOptions &options = format.csv;
    QString reason;
    if (!output.isEmpty() && !checkOutputPath(output, inputs, &reason)) {
        complain(reason);
        return false;
    }
    QByteArray archive;
    if (!ReadInputFile(input, MaxArchiveFileSize, &archive, &reason)) {
        complain(QStringLiteral("cannot read %1: %2").arg(input, quotedText(reason)));
        return false;
    }
    // Kinds 1 and 2 keep no year: the operator's, or the latest that dates nothing after the
    // stored file was written (and nothing after now).
    if (archive.size() >= HeaderSize) {
        const ArchiveHeader header = headerAt(archive);
        const quint8 kind = DetectArchiveKind(header);
        if (kind != 3) {
            options.yearOrigin = format.givenYear ? YearOrigin::Given : YearOrigin::Assumed;
            options.currentYear =
                format.givenYear ? format.givenYear
                                 : AssumedStartYear(ReadRecordParameters(header, kind).StartStamp,
                                                    ArchiveFileTime(input), Clock().now());
            format.workbook.currentYear = options.currentYear;
            format.workbook.yearOrigin = options.yearOrigin;
        }
    }
    warnIfCut(input, archive, QStringLiteral("tirel export: "));
    // An archive that cannot be exported gives no file and no output at all.
    if (!CheckCsvArchive(archive, options, &reason)) {
        complain(QStringLiteral("%1: %2").arg(input, reason));
        return false;
    }
    // A workbook that could not be built says why in its own words; the output's reason else.
    QString built;
    const auto produce = [&](const OutputSink &sink) {
        if (format.xlsx)
            return WriteArchiveXlsx(archive, format.workbook, sink, &built);
        return WriteArchiveCsv(archive, options, sink, nullptr);
    };
    if (!writeOutput(output, produce, TerminalText::AsSaved, &reason)) {
        if (!built.isEmpty())
            reason = built;
        complain(output.isEmpty()
                     ? reason
                     : QStringLiteral("cannot write %1: %2").arg(output, quotedText(reason)));
        return false;
    }
    return true;
}

// Many archives: one file each, under the archive's own base name, in the folder of -o.
int exportIntoFolder(const QStringList &inputs, const QStringList &archives,
                     const QStringList &unreachable, bool hadFolder, const QString &output,
                     const ExportFormat &format)
{
    if (output.isEmpty()) {
        complain(QStringLiteral("several archives need -o FOLDER"));
        return 2;
    }
    if (!QDir().mkpath(output)) {
        complain(QStringLiteral("cannot make the folder %1").arg(output));
        return 1;
    }
    int status = 0;
    // Never fewer files in silence: each archive that cannot be opened is named.
    for (const QString &shown : unreachable) {
        complain(unreachableNameText(shown));
        status = 1;
    }
    QStringList written;
    for (const QString &archive : archives) {
        const QString csv =
            QDir(output).filePath(QFileInfo(archive).completeBaseName() + format.suffix());
        // Two archives of one base name from different folders would share one file.
        if (written.contains(csv)) {
            complain(QStringLiteral("%1: %2 is already written from another archive of this name")
                         .arg(archive, csv));
            status = 1;
            continue;
        }
        written << csv;
        if (!exportOne(archive, csv, format, archives)) {
            // A stop signal ends the whole export, not only this archive.
            if (StopSignals::received())
                return StopSignals::exitStatus();
            status = 1;
            continue;
        }
        if (!printLine(stdout, shownPath(csv))) {
            reportOutputFailure(QStringLiteral("tirel export: "));
            return 1;
        }
    }
    if (hadFolder && archives.isEmpty() && unreachable.isEmpty()) {
        complain(QStringLiteral("no .vlx archives in %1").arg(inputs.join(QLatin1Char(' '))));
        return 1;
    }
    return status;
}

} // namespace

int runExport(const QStringList &args)
{
    QStringList inputs;
    QString output;
    ExportFormat format;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("-o") && i + 1 < args.size())
            output = outputPathArgument(args[++i]);
        else if (a == QLatin1String("--excel"))
            format.csv.excel = true;
        else if (a == QLatin1String("--xlsx"))
            format.xlsx = true;
        else if (a == QLatin1String("--year") && i + 1 < args.size()) {
            bool ok = false;
            format.givenYear = args[++i].toInt(&ok);
            if (!ok || format.givenYear < 1900 || format.givenYear > 9999)
                return usage();
        } else if (!a.startsWith(QLatin1Char('-')))
            inputs << a;
        else
            return usage();
    }
    // --excel is a form of the CSV; a workbook has no such choice to make.
    if (inputs.isEmpty() || (format.xlsx && format.csv.excel))
        return usage();
    format.csv.currentYear = Clock().currentYear();
    format.workbook.currentYear = format.csv.currentYear;
    format.workbook.decimalSeparator = operatorDecimalSeparator();
    // A stop signal (taken while the output is written) ends a large workbook early.
    format.workbook.progress = [](qint64, qint64) { return StopSignals::received() == 0; };

    bool hadFolder = false;
    QStringList unreachable;
    const QStringList archives = archivesOf(inputs, &hadFolder, &unreachable);
    const bool intoFolder = archives.size() > 1 || hadFolder || QFileInfo(output).isDir();
    if (!intoFolder) {
        // A workbook's bytes are no text to show: to a terminal only a file name will do.
        if (format.xlsx && output.isEmpty() && stdoutIsTerminal()) {
            complain(QStringLiteral("a workbook is not written to a terminal: name it with -o "
                                    "OUT.xlsx or redirect standard output"));
            return 2;
        }
        if (exportOne(archives.first(), output, format, archives))
            return 0;
        return StopSignals::received() ? StopSignals::exitStatus() : 1;
    }

    return exportIntoFolder(inputs, archives, unreachable, hadFolder, output, format);
}

// `tirel report ARCHIVE.vlx [-o OUT.txt]`: the archive's report exactly as the text window
// saves it, written to OUT.txt or to standard output.
#include "cli/commands.h"
#include "cli/devicecli.h"
#include "cli/output.h"
#include "cli/terminal.h"

#include "archive/archivefile.h"
#include "archive/clock.h"
#include "archive/cp1251.h"
#include "archive/headerdecoder.h"
#include "archive/inputfile.h"
#include "archive/recorddecoder.h"
#include "archive/report.h"

#include <cstdio>

using namespace tirel::cli;

namespace {

// An empty text fails quietly (standard output whose reader went away).
int fail(const QString &text, int status = 1)
{
    if (!text.isEmpty())
        printLine(stderr, QStringLiteral("tirel report: ") + text);
    return status;
}

} // namespace

int runReport(const QStringList &args)
{
    QString input, output;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("-o") && i + 1 < args.size())
            output = outputPathArgument(args[++i]);
        else if (input.isEmpty() && !args[i].startsWith(QLatin1Char('-')))
            input = args[i];
        else
            return fail(QStringLiteral("usage: tirel report ARCHIVE.vlx [-o OUT.txt]"), 2);
    }
    if (input.isEmpty())
        return fail(QStringLiteral("usage: tirel report ARCHIVE.vlx [-o OUT.txt]"), 2);

    QString reason;
    if (!output.isEmpty() && !checkOutputPath(output, {input}, &reason))
        return fail(reason);
    QByteArray archive;
    if (!tirel::ReadInputFile(input, tirel::MaxArchiveFileSize, &archive, &reason))
        return fail(QStringLiteral("cannot read %1: %2").arg(input, quotedText(reason)));
    if (archive.size() < tirel::HeaderSize)
        return fail(QStringLiteral("%1 is not an archive: %2 bytes, shorter than the %3-byte "
                                   "archive header")
                        .arg(input)
                        .arg(archive.size())
                        .arg(tirel::HeaderSize));

    warnIfCut(input, archive, QStringLiteral("tirel report: "));
    const tirel::ArchiveHeader header = tirel::headerAt(archive);
    const quint8 kind = tirel::DetectArchiveKind(header);
    tirel::HeaderTexts texts;
    tirel::DecodeArchiveHeader(header, kind, texts, tirel::operatorDecimalSeparator());
    const tirel::RecordParameters params = tirel::ReadRecordParameters(header, kind);
    const int year = tirel::Clock().currentYear();

    // The report goes out in pieces: the largest archive's text is many times its size. A
    // record time that cannot be made ends it after the rule line, as in the window; a file
    // is then not saved at all, as the window's save does not.
    QString error;
    const auto produce = [&](const OutputSink &sink) {
        return tirel::WriteSavedReport(archive, kind, texts, params, year, sink, &error) &&
               (output.isEmpty() || error.isEmpty());
    };
    if (!writeOutput(output, produce, TerminalText::Readable, &reason) && error.isEmpty()) {
        if (StopSignals::received())
            return fail(reason, StopSignals::exitStatus());
        return fail(output.isEmpty()
                        ? reason
                        : QStringLiteral("cannot write %1: %2").arg(output, quotedText(reason)));
    }
    if (!error.isEmpty())
        return fail(error);
    return 0;
}

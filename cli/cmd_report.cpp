// `tirel report ARCHIVE.vlx [-o OUT.txt]`: the archive's report exactly as the text window
// saves it, written to OUT.txt or to standard output.
#include "cli/commands.h"

#include "archive/archivefile.h"
#include "archive/clock.h"
#include "archive/cp1251.h"
#include "archive/headerdecoder.h"
#include "archive/recorddecoder.h"
#include "archive/report.h"

#include <QFile>
#include <QSaveFile>

#include <cstdio>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

namespace {

int fail(const QString &text, int status = 1)
{
    std::fprintf(stderr, "tirel report: %s\n", text.toLocal8Bit().constData());
    return status;
}

} // namespace

int runReport(const QStringList &args)
{
    QString input, output;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("-o") && i + 1 < args.size())
            output = args[++i];
        else if (input.isEmpty() && !args[i].startsWith(QLatin1Char('-')))
            input = args[i];
        else
            return fail(QStringLiteral("usage: tirel report ARCHIVE.vlx [-o OUT.txt]"), 2);
    }
    if (input.isEmpty())
        return fail(QStringLiteral("usage: tirel report ARCHIVE.vlx [-o OUT.txt]"), 2);

    QFile file(input);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(input, file.errorString()));
    const QByteArray archive = file.readAll();
    if (archive.size() < tirel::HeaderSize)
        return fail(QStringLiteral("%1 is not an archive: %2 bytes, shorter than the %3-byte "
                                   "archive header")
                        .arg(input)
                        .arg(archive.size())
                        .arg(tirel::HeaderSize));

    const tirel::ArchiveHeader header = tirel::headerAt(archive);
    const quint8 kind = tirel::DetectArchiveKind(header);
    tirel::HeaderTexts texts;
    tirel::DecodeArchiveHeader(header, kind, texts, tirel::operatorDecimalSeparator());
    const tirel::RecordParameters params = tirel::ReadRecordParameters(header, kind);
    const tirel::Clock clock;
    QString error;
    const QByteArray bytes =
        tirel::SavedReportBytes(archive, kind, texts, params, clock.currentYear(), &error);

    // What the window's save writes is written here too, up to a failed record time.
    if (output.isEmpty()) {
#ifdef Q_OS_WIN
        // The report carries its own CR LF; a text-mode stdout would double the CR.
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
    } else {
        QSaveFile out(output);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            return fail(QStringLiteral("cannot write %1: %2").arg(output, out.errorString()));
    }
    if (!error.isEmpty())
        return fail(error);
    return 0;
}

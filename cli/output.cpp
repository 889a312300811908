#include "cli/output.h"

#include "cli/devicecli.h"
#include "cli/terminal.h"

#include "archive/archivefile.h"
#include "archive/cp1251.h"
#include "archive/inputfile.h"
#include "archive/savefile.h"

#include <QFileInfo>
#include <QIODevice>

#include <QDir>

#include <algorithm>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

namespace tirel::cli {

QStringList archivesInFolder(const QString &dir, QStringList *unreachable)
{
    QStringList found;
#ifdef Q_OS_WIN
    Q_UNUSED(unreachable);
    const QDir folder(dir);
    for (const QString &name :
         folder.entryList({QStringLiteral("*.vlx")}, QDir::Files, QDir::Name | QDir::IgnoreCase))
        found << folder.filePath(name);
#else
    QStringList names;
    ListFolderBytes(
        QFile::encodeName(dir),
        [&](const QByteArray &name) {
            if (nameIsReachable(name))
                names << QFile::decodeName(name);
            else if (unreachable)
                *unreachable << shownPath(QDir(dir).path()) + QLatin1Char('/') +
                                    shownNameBytes(name);
        },
        [](const QByteArray &) {});
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    const QDir folder(dir);
    for (const QString &name : names)
        found << folder.filePath(name);
    if (unreachable)
        unreachable->sort();
#endif
    return found;
}

void warnIfCut(const QString &path, const QByteArray &archive, const QString &prefix)
{
    if (archive.size() < HeaderSize)
        return;
    const int width = RecordWidth(DetectArchiveKind(headerAt(archive)));
    const qint64 rest = width > 0 ? (archive.size() - HeaderSize) % width : 0;
    if (rest != 0)
        printLine(stderr, prefix + shownPath(path) +
                              QStringLiteral(": архив обрывается посреди записи, последние %1 "
                                             "байт пропущены")
                                  .arg(rest));
}

QString unreachableNameText(const QString &shown)
{
    return shown + QStringLiteral(": ") + NameNotUtf8Text();
}

QString stoppedText()
{
    return QStringLiteral("прервано сигналом %1").arg(StopSignals::received());
}

QString outputPathArgument(const QString &value)
{
    static const QStringList standardOutput = {QStringLiteral("-"), QStringLiteral("/dev/stdout"),
                                               QStringLiteral("/dev/fd/1"),
                                               QStringLiteral("/proc/self/fd/1")};
    return standardOutput.contains(value) ? QString() : value;
}

bool checkOutputPath(const QString &output, const QStringList &inputs, QString *reason)
{
    // A pipe, a terminal or a descriptor is written in place (writeOutput); a folder never.
    const QFileInfo info(output);
    if (DescriptorOfPath(output) < 0 && info.isDir()) {
        *reason = QStringLiteral("%1: %2").arg(output, notRegularFileText());
        return false;
    }
    for (const QString &input : inputs) {
        if (WritesSameFile(input, output)) {
            *reason = QStringLiteral("%1: это входной файл %2, он не будет перезаписан")
                          .arg(output, input);
            return false;
        }
    }
    return true;
}

bool writeOutput(const QString &output, const OutputProducer &produce, TerminalText text,
                 QString *reason)
{
    // Ctrl-C, SIGTERM or SIGHUP end the output at its next piece: the temporary of a saved
    // file and the scratch of a workbook go with it, and the earlier file stays.
    const StopSignals stop;
    const OutputProducer stoppable = [&produce](const OutputSink &sink) {
        return produce([&sink](const char *data, qsizetype size) {
            return StopSignals::received() == 0 && sink(data, size);
        });
    };
    if (!output.isEmpty()) {
        const bool saved = SaveFileWith(
            output,
            [&](QIODevice &out, QString *) {
                return stoppable([&out](const char *data, qsizetype size) {
                    return out.write(data, size) == size;
                });
            },
            reason);
        if (!saved && StopSignals::received())
            *reason = stoppedText();
        return saved;
    }
#ifdef Q_OS_WIN
    // The saved bytes carry their own CR LF; a text-mode stdout would double the CR.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    // The saved bytes as they stand are the CSV (UTF-8), the readable ones the report
    // (Windows-1251): a Windows console is given their text.
    QStringDecoder utf8(QStringDecoder::Utf8);
    OutputSink sink = [&utf8, text](const char *data, qsizetype size) {
        return writeStdout(data, size_t(size), text == TerminalText::AsSaved ? &utf8 : nullptr);
    };
    if (text == TerminalText::Readable && stdoutIsTerminal()) {
        // Windows-1251 is one byte a character, so every piece converts on its own.
        sink = [](const char *data, qsizetype size) {
            const QByteArray shown = fromCp1251(QByteArray::fromRawData(data, size))
                                         .remove(QLatin1Char('\r'))
                                         .toLocal8Bit();
            return writeStdout(shown.constData(), size_t(shown.size()));
        };
    }
    if (!stoppable(sink) || !finishStdout()) {
        if (StopSignals::received()) {
            *reason = stoppedText();
            return false;
        }
        // Empty when the reader went away: nothing to report then.
        *reason = readerWentAway()
                      ? QString()
                      : QStringLiteral("standard output: ") + quotedText(lastSystemError());
        return false;
    }
    return true;
}

} // namespace tirel::cli

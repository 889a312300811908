#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace tirel::cli {

// Receives a command's output in pieces; false when the output failed.
using OutputSink = std::function<bool(const char *data, qsizetype size)>;
// Produces the output into the sink; false when the sink failed.
using OutputProducer = std::function<bool(const OutputSink &sink)>;

// An `-o` path is checked before any work: a folder is refused, and so is one of the
// command's inputs, whatever path or link names it. A pipe, a terminal or a descriptor
// ("/dev/stderr", "/dev/fd/5") is written where it stands, appending as the shell opened it.
bool checkOutputPath(const QString &output, const QStringList &inputs, QString *reason);

// The `-o` value as the commands take it: "-", /dev/stdout and its aliases mean standard output
// (empty), which is written in place, never replaced by a saved file.
QString outputPathArgument(const QString &value);

// The stored archives (*.vlx, any case) of a folder, in name order. A name the program cannot
// open (not in the system's UTF-8: a Windows-1251 name copied from Windows) goes to
// `unreachable` instead, written with its bytes shown, for the command to name and fail on.
QStringList archivesInFolder(const QString &dir, QStringList *unreachable);
// The text that names such a file.
QString unreachableNameText(const QString &shown);

// A stored archive that ends in the middle of a record (a copy cut short): its last bytes
// are no record and are left out; said on standard error with the file's name. The exit
// status is the command's own.
void warnIfCut(const QString &path, const QByteArray &archive, const QString &prefix = QString());

// How the bytes of a saved text file (Windows-1251, CR LF) go to standard output.
enum class TerminalText {
    AsSaved, // the saved file's bytes, whatever standard output is
    Readable // in the terminal's own encoding with plain line ends when it is a terminal
};

// Writes the output into `output` through the checked save (the earlier file stays whole on
// any failure), or to standard output when `output` is empty, checking every write and the
// final flush. `reason` receives the system's reason of a failed write.
// SIGINT, SIGTERM and SIGHUP end it as a failed write (StopSignals::received() then says
// which; the command ends with StopSignals::exitStatus()).
bool writeOutput(const QString &output, const OutputProducer &produce, TerminalText text,
                 QString *reason);
// "прервано сигналом 15": the reason of an output ended so.
QString stoppedText();

} // namespace tirel::cli

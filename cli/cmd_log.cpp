#include "cli/commands.h"
#include "cli/devicecli.h"
#include "cli/terminal.h"

#include "archive/folderlock.h"
#include "archive/workfiles.h"
#include "link/discovery.h"
#include "link/linkstate.h"
#include "logging/livelog.h"
#include "logging/resultarray.h"

#include <QDir>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace tirel;
using namespace tirel::cli;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: tirel log [--count N] %s\n       tirel log --array %s\n",
                 portOptionsUsage(), portOptionsUsage());
    return 2;
}

bool printPath(const QString &path)
{
    if (printLine(stdout, path))
        return true;
    reportOutputFailure();
    return false;
}

int readArray(LinkState &link)
{
    QString fileError;
    const ReadoutOutcome outcome = ReadResultArray(link, &fileError);
    if (outcome == ReadoutOutcome::Cancelled) {
        printLine(stderr, readoutText(outcome));
        return StopSignals::exitStatus();
    }
    const OutcomeMessage message = readoutMessage(outcome, liveLogPath(link), fileError);
    printLine(stderr, message.text);
    if (!message.succeeded)
        return 1;
    return printPath(liveLogPath(link)) ? 0 : 1;
}

// Each result goes to standard output as well, one a line, as it reaches the log file.
// False once the output cannot be written: the reader went away (`tirel log | head -1`)
// or its file is full.
bool echoLines(const QByteArray &lines, int *outputErrno)
{
    QByteArray text = lines;
    text.replace("\r\n", "\n");
    if (std::fwrite(text.constData(), 1, size_t(text.size()), stdout) == size_t(text.size()) &&
        std::fflush(stdout) == 0)
        return true;
    *outputErrno = errno;
    return false;
}

int logLive(LinkState &link, quint32 count)
{
    LoggingState log;
    log.resultLimit = count;
    int outputErrno = 0;
    log.echo = [&outputErrno](const QByteArray &lines) { return echoLines(lines, &outputErrno); };
    if (!BeginLiveLogging(link, log)) {
        printLine(stderr, liveLogPath(link) + QLatin1String(": ") + log.fileError);
        return 1;
    }
    int status = 0;
    for (;;) {
        // The window's 500 ms poll period, in slices so that a stop is taken at once.
        for (int slice = 0; slice < 10 && !StopSignals::received(); ++slice)
            QThread::msleep(50);
        if (StopSignals::received()) {
            EndLiveLogging(link, log); // sends 0x1E and closes the file
            break;
        }
        const PollResult result = PollLiveLogging(link, log);
        if (result == PollResult::LimitReached)
            break;
        if (result == PollResult::WriteFailed) {
            printLine(stderr, liveLogPath(link) + QLatin1String(": ") + log.fileError);
            status = 1;
            break;
        }
        if (result == PollResult::OutputClosed) {
            // A reader that went away ends the logging as a stop does, quietly, with the
            // status of a process that a broken pipe ends; any other failure is reported.
            if (outputErrno == EPIPE)
                return 141; // 128 + SIGPIPE
            printLine(stderr, QStringLiteral("standard output: ") +
                                  quotedText(QString::fromLocal8Bit(std::strerror(outputErrno))));
            return 1;
        }
    }
    return status;
}

} // namespace

int runLog(const QStringList &arguments)
{
    LinkState link;
    QStringList args = arguments;
    if (!takePortOptions(args, link, true))
        return 2;
    bool array = false;
    quint32 count = LiveResultLimit;
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--array")) {
            array = true;
        } else if (args.at(i) == QLatin1String("--count") && i + 1 < args.size()) {
            bool ok = false;
            count = args.at(++i).toUInt(&ok);
            if (!ok || count == 0 || count > LiveResultLimit) {
                std::fprintf(stderr, "tirel log: --count takes 1 to %u\n", LiveResultLimit);
                return 2;
            }
        } else {
            return usage();
        }
    }
    if (array && count != LiveResultLimit)
        return usage();

    link.WorkDir = QDir::currentPath();
    feedbackToTerminal(link);
    // One run at a time in the work folder; a log that is no file is refused before the unit
    // is asked anything.
    FolderLock workLock;
    QString refused;
    if (!workLock.acquire(link.WorkDir, &refused) || !CheckWorkFile(liveLogPath(link), &refused)) {
        printLine(stderr, refused);
        return 1;
    }
    if (const QString finished = RemoveStaleTemporaries(link.WorkDir); !finished.isEmpty())
        printLine(stderr, finished);
    if (!checkRunPaths(link, {}, {}))
        return 1;
    // Ctrl-C, SIGTERM and a closed terminal (SIGHUP) are the operator's stop: the unit gets
    // 0x1E and the file keeps every result in whole lines.
    const StopSignals stop(&link);
    link.ui.showStatus(textCheckingLink());
    if (!FindMeasuringUnit(link)) {
        if (StopSignals::received())
            return StopSignals::exitStatus();
        printLine(stderr, textNotConnected());
        return 1;
    }
    return array ? readArray(link) : logLive(link, count);
}

#include "cli/commands.h"
#include "cli/terminal.h"

#include "link/discovery.h"
#include "link/linkstate.h"
#include "logging/livelog.h"
#include "logging/resultarray.h"

#include <QDir>
#include <QThread>

#include <csignal>
#include <cstdio>

using namespace tirel;
using namespace tirel::cli;

namespace {

// Set by SIGINT/SIGTERM; the logging loop looks at it between polls. Nothing else happens
// in the handler.
volatile std::sig_atomic_t stopRequested = 0;

extern "C" void requestStop(int)
{
    stopRequested = 1;
}

int usage()
{
    std::fputs("usage: tirel log [--count N]\n       tirel log --array\n", stderr);
    return 2;
}

int readArray(LinkState &link)
{
    QString fileError;
    const ReadoutOutcome outcome = ReadResultArray(link, &fileError);
    if (outcome == ReadoutOutcome::Completed) {
        printLine(stdout, readoutText(outcome));
        return 0;
    }
    printLine(stderr, outcome == ReadoutOutcome::FileFailed
                          ? liveLogPath(link) + QLatin1String(": ") + fileError
                          : readoutText(outcome));
    return 1;
}

int logLive(LinkState &link, quint32 count)
{
    LoggingState log;
    log.resultLimit = count;
    if (!BeginLiveLogging(link, log)) {
        printLine(stderr, liveLogPath(link) + QLatin1String(": ") + log.fileError);
        return 1;
    }
    stopRequested = 0;
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);

    int status = 0;
    for (;;) {
        // The window's 500 ms poll period, in slices so that a stop is taken at once.
        for (int slice = 0; slice < 10 && !stopRequested; ++slice)
            QThread::msleep(50);
        if (stopRequested) {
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
    }
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    return status;
}

} // namespace

int runLog(const QStringList &args)
{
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

    LinkState link;
    link.WorkDir = QDir::currentPath();
    statusToTerminal(link);
    link.ui.showStatus(textCheckingLink());
    if (!FindMeasuringUnit(link)) {
        printLine(stderr, textNotConnected());
        return 1;
    }
    return array ? readArray(link) : logLive(link, count);
}

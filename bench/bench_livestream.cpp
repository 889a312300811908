// Live logging at the full line rate: the simulated unit streams its results back to back at
// 115200 baud (3,840 a second) for 30 s (or the seconds given as the first argument) while
// the program polls every 500 ms as the logging command does. Prints the backlog left on the
// line at the end (goal: under one poll's worth, 1,920 results) and the share of the results
// the unit sent that reached the log file (goal: all of them).

#include "link/discovery.h"
#include "link/linkstate.h"
#include "logging/livelog.h"
#include "sim/devicesim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

using namespace tirel;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(1, atoi(argv[1])) : 30;
    constexpr int PollMs = 500;
    constexpr qint64 ResultsPerSecond = 115200 / 10 / 3;
    constexpr qint64 OnePoll = ResultsPerSecond * PollMs / 1000;

    QTemporaryDir dir;
    sim::DeviceConfig config;
    config.folder = dir.filePath(QStringLiteral("ports"));
    config.kind = sim::MeasuringUnit;
    config.liveIntervalMs = 0; // back to back at the line rate
    for (quint32 v = 0; v < 1000; ++v)
        config.liveResults << v * 61;
    sim::DeviceSimulator device(config);
    QString error;
    if (!device.start(&error)) {
        std::fprintf(stderr, "bench_livestream: %s\n", qPrintable(error));
        return 1;
    }
    qputenv("TIREL_PORT_DIR", config.folder.toLocal8Bit());

    LinkState link;
    link.WorkDir = dir.path();
    if (!FindMeasuringUnit(link)) {
        std::fprintf(stderr, "bench_livestream: the simulated unit was not found\n");
        return 1;
    }
    LoggingState log;
    if (!BeginLiveLogging(link, log)) {
        std::fprintf(stderr, "bench_livestream: %s\n", qPrintable(log.fileError));
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    qint64 longestPollUs = 0;
    while (clock.elapsed() < qint64(seconds) * 1000) {
        QThread::msleep(PollMs);
        QElapsedTimer poll;
        poll.start();
        PollLiveLogging(link, log);
        longestPollUs = qMax(longestPollUs, poll.nsecsElapsed() / 1000);
    }
    // What the unit has put on the line and the program has not yet logged.
    const qint64 backlog = device.observed().liveFramesSent - qint64(log.ResultCount);
    EndLiveLogging(link, log);
    QThread::msleep(50);
    const sim::Observed seen = device.observed();

    const double share = seen.liveFramesSent > 0
                             ? 100.0 * double(log.ResultCount) / double(seen.liveFramesSent)
                             : 0.0;
    std::printf("live stream at the full line rate, %d s, a poll every %d ms\n", seconds, PollMs);
    std::printf("  results sent by the unit   %lld (%lld lost on the line for lack of room)\n",
                (long long)seen.liveFramesSent, (long long)seen.liveFramesLost);
    std::printf("  results logged             %u\n", log.ResultCount);
    std::printf("  backlog before the stop    %lld results (goal: under one poll, %lld)  %s\n",
                (long long)backlog, (long long)OnePoll, backlog < OnePoll ? "ok" : "MISSED");
    std::printf("  share logged               %.3f %% (goal: all)  %s\n", share,
                log.ResultCount == seen.liveFramesSent && seen.liveFramesLost == 0 ? "ok"
                                                                                   : "MISSED");
    std::printf("  longest poll               %.1f ms\n", longestPollUs / 1000.0);
    return 0;
}

// Speed of the live result decoding and of the result array readout.
//
// Live results: 3,000,000 bytes of valid frames through the frame decoder alone and through
// a whole poll (decoding, lines to lort_log.txt, the count), against the unit's 3,840 results
// a second (all of 115200 baud as frames). Goal: 1,000 times that.
// Readout: the 64,513 bytes of the result array from the unpaced simulator, against the
// 11,520 bytes a second of the line. Goal: 100 times that.

#include "link/discovery.h"
#include "logging/livelog.h"
#include "logging/resultarray.h"
#include "protocol/framedecoder.h"
#include "sim/devicesim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace tirel;

namespace {

constexpr double LineResultsPerSecond = 3840.0;
constexpr double LineBytesPerSecond = 11520.0;

QByteArray validFrames(int results)
{
    QByteArray bytes;
    bytes.reserve(results * 3);
    for (int i = 0; i < results; ++i) {
        const quint32 value = quint32(i) * 2654435761u;
        bytes.append(char(0x80 | (value & 0x7F)));
        bytes.append(char((value >> 7) & 0x7F));
        bytes.append(char((value >> 14) & 0x7F));
    }
    return bytes;
}

void report(const char *what, double perSecond, double line, double goal)
{
    const double ratio = perSecond / line;
    std::printf("%-34s %14.0f /s  %9.0f x line  (goal %.0f x: %s)\n", what, perSecond, ratio, goal,
                ratio >= goal ? "met" : "NOT met");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    const QByteArray bytes = validFrames(1000000);

    {
        ResultFrameDecoder decoder;
        quint64 checksum = 0;
        int results = 0;
        QElapsedTimer clock;
        clock.start();
        for (char c : bytes) {
            quint16 result = 0;
            if (decoder.feed(quint8(c), result)) {
                checksum += result;
                ++results;
            }
        }
        const double seconds = qMax<qint64>(clock.nsecsElapsed(), 1) / 1e9;
        report("frame decoder", results / seconds, LineResultsPerSecond, 1000);
        std::printf("  (%d results, checksum %llu)\n", results, (unsigned long long)checksum);
    }

    {
        LinkState link;
        link.WorkDir = dir.path();
        LoggingState log;
        log.logFile = std::make_unique<QFile>(liveLogPath(link));
        if (!log.logFile->open(QIODevice::WriteOnly))
            return 1;
        QElapsedTimer clock;
        clock.start();
        // What one 500 ms poll finds at the full line rate of 115200 baud.
        constexpr qint64 PollBytes = 11520 / 2;
        for (qint64 at = 0; at < bytes.size(); at += PollBytes)
            DecodeLiveBytes(link, log, bytes.constData() + at,
                            qMin<qint64>(PollBytes, bytes.size() - at));
        const double seconds = qMax<qint64>(clock.nsecsElapsed(), 1) / 1e9;
        report("500 ms polls of a full line into the log", log.ResultCount / seconds,
               LineResultsPerSecond, 1000);
    }

    {
        sim::DeviceConfig config;
        config.folder = dir.filePath(QStringLiteral("ports"));
        config.kind = sim::MeasuringUnit;
        for (int i = 0; i < 32256; ++i)
            config.resultArray << quint16(i % 7 == 0 ? 0xFFFF : i);
        sim::DeviceSimulator device(config);
        QString error;
        if (!device.start(&error)) {
            std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
            return 1;
        }
        qputenv("TIREL_PORT_DIR", config.folder.toLocal8Bit());
        LinkState link;
        link.WorkDir = dir.path();
        if (!FindMeasuringUnit(link)) {
            std::fputs("the simulated unit was not found\n", stderr);
            return 1;
        }
        QElapsedTimer clock;
        clock.start();
        const ReadoutOutcome outcome = ReadResultArray(link);
        const double seconds = qMax<qint64>(clock.nsecsElapsed(), 1) / 1e9;
        if (outcome != ReadoutOutcome::Completed) {
            std::fprintf(stderr, "readout: %s\n", qPrintable(readoutText(outcome)));
            return 1;
        }
        report("result array readout", ResultArrayAnswerBytes / seconds, LineBytesPerSecond, 100);
    }
    return 0;
}

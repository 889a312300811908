// Throughput of the program's one-byte read loop over a pseudo-terminal, and the CPU share of
// the reading thread while a paced 115200-baud transfer runs (reads must block, not poll).

#include "link/comport.h"
#include "sim/devicesim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

using namespace tirel;
using namespace tirel::sim;

namespace {

constexpr double LineRate = 11520.0; // bytes a second at 115200 baud, 10 bits a byte
// The 32,256 two-byte results that main loads take 64,512 bytes; one more byte completes the
// answer.
constexpr int ArrayAnswer = 64513;

// Counts only the calling thread's processor time, so time spent blocked in a read adds nothing.
// Only the difference of two calls on the same thread means anything.
double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Reads one result array answer byte by byte; returns the bytes received.
int readArray(ComPort &port)
{
    // Bytes left from an earlier round would otherwise count towards this answer.
    port.PurgeAll();
    port.WriteByte(0x1F);
    int count = 0;
    quint8 value = 0;
    // Stopping at the full length avoids a last read that could only time out. A failed read ends
    // the loop early, and callers see the loss as a short count.
    while (count < ArrayAnswer && port.ReadByte(value) == LinkOk)
        ++count;
    return count;
}

// Leaves the port open on the started simulator. The folder variable is set before OpenPort, so
// that port 1 is looked up among the simulated ones.
bool runDevice(DeviceSimulator &device, ComPort &port, const QString &dir)
{
    QString error;
    if (!device.start(&error)) {
        std::fprintf(stderr, "bench_link: %s\n", qPrintable(error));
        return false;
    }
    qputenv("TIREL_PORT_DIR", dir.toLocal8Bit());
    if (port.OpenPort(1, 115200) != LinkOk) {
        std::fprintf(stderr, "bench_link: cannot open %s\n", qPrintable(device.linkPath()));
        return false;
    }
    // Bounds the wait for a missing byte, so a broken transfer ends in a short count instead of
    // hanging.
    port.SetReadTimeout(1000);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv); // QSerialPort needs one for its notifiers
    QTemporaryDir dir;
    DeviceConfig config;
    config.folder = dir.path();
    config.kind = MeasuringUnit;
    for (int i = 0; i < 32256; ++i)
        config.resultArray << quint16(i);

    bool allMet = true;
    {
        // Declared before the port, so the port is destroyed first, while the simulator still
        // exists.
        DeviceSimulator device(config);
        ComPort port;
        if (!runDevice(device, port, dir.path()))
            return 2;
        const int rounds = 10;
        qint64 bytes = 0;
        QElapsedTimer timer;
        timer.start();
        for (int r = 0; r < rounds; ++r)
            bytes += readArray(port);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        const double rate = double(bytes) / seconds;
        // Ten full answers are 645,130 bytes; at 100 times the line, 1,152,000 bytes/s, they must
        // arrive within about 0.56 s.
        const bool met = bytes == qint64(rounds) * ArrayAnswer && rate >= 100 * LineRate;
        allMet = allMet && met;
        std::printf("unpaced one-byte reads: %lld bytes in %.3f s = %.0f bytes/s = %.0f x the "
                    "115200-baud line "
                    "(goal >= 100 x): %s\n",
                    bytes, seconds, rate, rate / LineRate, met ? "met" : "NOT met");
    }
    {
        config.pacing = true;
        DeviceSimulator device(config);
        ComPort port;
        if (!runDevice(device, port, dir.path()))
            return 2;
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuSeconds();
        const int bytes = readArray(port);
        const double cpu = threadCpuSeconds() - cpuStart;
        const double wall = double(timer.nsecsElapsed()) / 1e9;
        const double share = 100.0 * cpu / wall;
        // The line time is about 5.6 s, so the reader may use roughly 0.28 s of CPU.
        const bool met = bytes == ArrayAnswer && share < 5.0;
        allMet = allMet && met;
        std::printf("paced %d-byte transfer at 115200 baud: %.2f s wall (line time %.2f s), reader "
                    "CPU %.3f s = "
                    "%.2f %% (goal < 5 %%): %s\n",
                    bytes, wall, ArrayAnswer / LineRate, cpu, share, met ? "met" : "NOT met");
    }
    // A missed goal gives 1; a failed setup has already returned 2.
    return allMet ? 0 : 1;
}

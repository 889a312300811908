// Archive download speed against the simulated flow meter.
//
// 1. Paced: a 64,513-byte answer (2-byte length, 64,510 data bytes, sum) at 115200 baud, sent
//    at the line's own pace. Time as a multiple of the line time of the 64,514 bytes that
//    cross the line with the command byte (goal: at most 1.02).
// 2. Unpaced: a download of about 1 MB (0xAA, 3-byte length) as fast as the PC reads it.
//    Rate as a multiple of a 115200-baud line, 11,520 bytes/s (goal: at least 100).
// 3. The summary window shown over a set of 50 archives: the time from show to a filled grid
//    with the first archive extracted (goal: instant, well under 100 ms).
// 4. The cost of recording the wire trace (--trace), the trace's save included: the paced
//    download of 1. with a trace against without (goal: at most 1.05), and the unpaced one of 2.
//    (best of three each): the recording's time per byte against a byte's time on a
//    115200-baud line (goal: at most 5 %).

#include "devices/archivegen.h"
#include "download/archivedownload.h"
#include "link/discovery.h"
#include "link/linkstate.h"
#include "protocol/wiretrace.h"
#include "sim/devicesim.h"
#include "ui/prompts.h"
#include "viewers/receptform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace tirel;

namespace {

constexpr double LineBytesPerSecond = 115200.0 / 10.0;

// Seconds taken by the download itself, after the scan; -1 when it did not succeed.
double timeDownload(const sim::DeviceConfig &config, const QString &workDir, qint64 *bytes,
                    WireTrace *trace = nullptr)
{
    sim::DeviceSimulator device(config);
    QString why;
    if (!device.start(&why)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(why));
        return -1;
    }
    LinkState link;
    link.WorkDir = workDir;
    link.SpeedIndex = 3;
    link.port.setTrace(trace);
    if (!FindDevice(link)) {
        std::fprintf(stderr, "no device found\n");
        return -1;
    }
    QElapsedTimer timer;
    timer.start();
    const DownloadOutcome outcome = DownloadArchives(link);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (outcome != DownloadOutcome::Good) {
        std::fprintf(stderr, "download failed: %s\n", qPrintable(downloadOutcomeText(outcome)));
        return -1;
    }
    *bytes = QFileInfo(link.workPath(QStringLiteral("bigtmp.dat"))).size();
    return seconds;
}

} // namespace

int main(int argc, char *argv[])
{
    // The summary window needs a platform; a terminal session has none to offer.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir ports;
    QTemporaryDir work;
    qputenv("TIREL_PORT_DIR", ports.path().toLocal8Bit());

    sim::DeviceConfig config;
    config.folder = ports.path();
    config.comNumber = 1;
    config.baud = 115200;

    // Paced: the 100-byte table of one archive, then its body, 64,510 bytes in all.
    config.kind = sim::FlowMeter2;
    config.pacing = true;
    config.downloadImage = sim::buildArchiveSet(
        {sim::generateArchive({1, (64510 - 100 - 27) / 3, 1, 0})}, sim::FlowMeter2, 115200);
    config.downloadImage = config.downloadImage.leftJustified(64510, '\0', true);
    const QByteArray pacedImage = config.downloadImage;
    qint64 pacedBytes = 0;
    const double paced = timeDownload(config, work.path(), &pacedBytes);
    if (paced < 0)
        return 1;
    const double lineTime = (2 + pacedBytes + 1 + 1) / LineBytesPerSecond;
    std::printf("paced download, 115200 baud: %lld data bytes in %.3f s, line time %.3f s, "
                "ratio %.4f (goal <= 1.02)\n",
                static_cast<long long>(pacedBytes), paced, lineTime, paced / lineTime);

    // Unpaced: fifty archives of about 20 kB each behind a 150-byte table.
    config.kind = sim::FlowMeter3;
    config.pacing = false;
    config.downloadImage.clear();
    config.archives.clear();
    for (int k = 0; k < 50; ++k)
        config.archives << sim::generateArchive({quint8(1 + k % 3), 6660, quint32(k + 1), 0});
    const QList<QByteArray> bigArchives = config.archives;
    qint64 bigBytes = 0;
    const double unpaced = timeDownload(config, work.path(), &bigBytes);
    if (unpaced < 0)
        return 1;
    const double rate = bigBytes / unpaced;
    std::printf("unpaced download, 0xAA: %lld data bytes in %.3f s, %.0f bytes/s, "
                "%.1f times a 115200-baud line (goal >= 100)\n",
                static_cast<long long>(bigBytes), unpaced, rate, rate / LineBytesPerSecond);

    // The same downloads recorded: the trace's cost, its saving included. Paced, the transfer
    // as a line carries it; unpaced, the recording's own cost per byte against a byte's time on
    // a 115200-baud line.
    config.kind = sim::FlowMeter2;
    config.pacing = true;
    config.archives.clear();
    config.downloadImage = pacedImage;
    qint64 bytes = 0;
    double savedIn = 0;
    const auto traced = [&](WireTrace &trace) {
        const double seconds = timeDownload(config, work.path(), &bytes, &trace);
        QString reason;
        QElapsedTimer saving;
        saving.start();
        if (seconds < 0 || !trace.save(work.path() + QStringLiteral("/download.trace"), &reason)) {
            std::fprintf(stderr, "traced download failed %s\n", qPrintable(reason));
            return -1.0;
        }
        savedIn = saving.nsecsElapsed() / 1e9;
        return seconds + savedIn;
    };
    WireTrace pacedTrace(QStringLiteral("bench_download"), {});
    const double pacedTraced = traced(pacedTrace);
    if (pacedTraced < 0)
        return 1;
    std::printf("traced paced download, 115200 baud: %.3f s against %.3f s untraced, ratio %.4f "
                "(goal <= 1.05)\n",
                pacedTraced, paced, pacedTraced / paced);

    config.kind = sim::FlowMeter3;
    config.pacing = false;
    config.downloadImage.clear();
    config.archives = bigArchives;
    double plain = unpaced;
    double recorded = -1;
    for (int run = 0; run < 3; ++run) {
        const double again = timeDownload(config, work.path(), &bytes);
        WireTrace trace(QStringLiteral("bench_download"), {});
        const double withTrace = traced(trace);
        if (again < 0 || withTrace < 0)
            return 1;
        plain = std::min(plain, again);
        recorded = recorded < 0 ? withTrace : std::min(recorded, withTrace);
    }
    const double perByteNs = (recorded - plain) / double(bytes) * 1e9;
    const double lineByteNs = 1e9 / LineBytesPerSecond;
    const qint64 traceSize = QFileInfo(work.path() + QStringLiteral("/download.trace")).size();
    std::printf("traced unpaced download, 0xAA: %.3f s against %.3f s untraced; the trace costs "
                "%.0f ns a byte, %.2f %% of a byte's time at 115200 baud (goal <= 5 %%); trace of "
                "%lld bytes saved in %.3f s\n",
                recorded, plain, perByteNs, 100.0 * perByteNs / lineByteNs,
                static_cast<long long>(traceSize), savedIn);

    // The set just downloaded is in bigtmp.dat: show it as the read command does.
    LinkState link;
    link.WorkDir = work.path();
    AppState app(link);
    link.DeviceKind = KindFlowMeter3;
    link.SpeedIndex = 3;
    DialogPrompts prompts(work.path());
    TReceptForm summary(app, prompts, [] {});
    QElapsedTimer timer;
    timer.start();
    summary.show();
    const double shown = timer.nsecsElapsed() / 1e6;
    const int rows = summary.archiveSet().ArchiveCount();
    summary.hide(); // leaves the work files alone
    QFile::remove(app.smallPath());
    std::printf("summary window over %d archives: shown in %.1f ms (goal: instant, < 100 ms)\n",
                rows, shown);
    return 0;
}

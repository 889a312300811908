// Archive download speed against the simulated flow meter.
//
// 1. Paced: a 64,513-byte answer (2-byte length, 64,510 data bytes, sum) at 115200 baud, sent
//    at the line's own pace. Time as a multiple of the line time of the 64,514 bytes that
//    cross the line with the command byte (goal: at most 1.02).
// 2. Unpaced: a download of about 1 MB (0xAA, 3-byte length) as fast as the PC reads it.
//    Rate as a multiple of a 115200-baud line, 11,520 bytes/s (goal: at least 100).
// 3. The summary window shown over a set of 50 archives: the time from show to a filled grid
//    with the first archive extracted (goal: instant, well under 100 ms).

#include "ui/prompts.h"
#include "download/archivedownload.h"
#include "link/discovery.h"
#include "link/linkstate.h"
#include "sim/archivegen.h"
#include "sim/devicesim.h"
#include "viewers/receptform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

using namespace tirel;

namespace {

constexpr double LineBytesPerSecond = 115200.0 / 10.0;

// Seconds taken by the download itself, after the scan; -1 when it did not succeed.
double timeDownload(const sim::DeviceConfig &config, const QString &workDir, qint64 *bytes)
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
    qint64 bigBytes = 0;
    const double unpaced = timeDownload(config, work.path(), &bigBytes);
    if (unpaced < 0)
        return 1;
    const double rate = bigBytes / unpaced;
    std::printf("unpaced download, 0xAA: %lld data bytes in %.3f s, %.0f bytes/s, "
                "%.1f times a 115200-baud line (goal >= 100)\n",
                static_cast<long long>(bigBytes), unpaced, rate, rate / LineBytesPerSecond);

    // The set just downloaded is in bigtmp.dat: show it as the read command does.
    AppState app;
    app.WorkDir = work.path();
    LinkState link;
    link.WorkDir = work.path();
    link.DeviceKind = KindFlowMeter3;
    link.SpeedIndex = 3;
    DialogPrompts prompts;
    TReceptForm summary(app, link, prompts, [] {});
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

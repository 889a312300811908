// How long the main window goes without taking an event while its exchanges run.
//
// A 10 ms timer stands for the operator's events (a move, a repaint, a click); the figure is
// the longest gap between two of its ticks, that is between two events handled by the
// window thread, during
//   (a) a scan of 16 ports where four exist and none answers (1000 ms probe time-out),
//   (b) a paced full-memory download at 9600 baud (65,535 bytes, about 68 s),
//   (c) a table upload and its readback,
//   (d) a result array readout (paced, 115200 baud).
// Goal: at most 50 ms each. Also the time from "Отмена" to the exchange's end in the middle
// of (b) and while (a) waits for a probe's answer (goal: at most 200 ms).
//
//     cmake --build build --target bench_exchanges tirel-devsim && build/bench_exchanges
//     build/bench_exchanges --quick    (b) with a 6,000-byte memory
//
// Against a device that is already on a port (Windows has no simulator in the process; under
// Wine bench/wine-exchanges.sh puts the Linux tirel-devsim behind COM1), only (b) runs:
//     bench_exchanges --device-on COMn [--quick]
// where the device holds a paced 9600-baud memory of 65,535 (with --quick 6,000) bytes, as
//     bench_exchanges --write-image FILE [--quick]
// writes it for tirel-devsim --pace --baud 9600 --image FILE. On Linux --device-on takes the
// port from TIREL_PORT_DIR (or the machine's ports).

#include "app/mainform.h"
#include "archive/workerthreads.h"
#include "devices/archivegen.h"
#include "devices/devicemodel.h"
#include "link/linkstate.h"
#include "protocol/portfile.h"
#include "ui/appstate.h"
#include "ui/prompts.h"

#ifndef Q_OS_WIN
#include "sim/devicesim.h"
#endif

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace tirel;
using namespace tirel::sim;

namespace {

// Answers the boxes as an operator would who wants the command through.
class BenchPrompts : public Prompts {
public:
    QString table;
    void confirm(QWidget *, const QString &) override {}
    void error(QWidget *, const QString &text) override
    {
        std::fprintf(stderr, "error box: %s\n", text.toUtf8().constData());
    }
    void errorCaptioned(QWidget *, const QString &, const QString &text) override
    {
        std::fprintf(stderr, "error box: %s\n", text.toUtf8().constData());
    }
    Answer ask(QWidget *, const QString &, const QList<Answer> &) override { return Answer::Yes; }
    QString openFile(QWidget *, const QString &, const QString &, int *filterIndex) override
    {
        if (filterIndex)
            *filterIndex = 2; // a characteristic file
        return table;
    }
    QString saveFile(QWidget *, const QString &, const QString &) override { return {}; }
};

struct Gaps {
    qint64 longestMs = 0;
    qint64 longestAtMs = 0; // when it ended, from the click
    qint64 totalMs = 0;
    qint64 cancelMs = -1; // from "Отмена" to the end of the exchange
    // The longest time the shown gauge (its percent and its byte count) stood still while
    // a transfer ran, and how many times it changed.
    qint64 gaugeStillMs = -1;
    int gaugeChanges = 0;
    QString status;
};

// Runs `click` on a shown main window and waits for its exchange to end, ticking meanwhile;
// with `cancelWhen` the exchange is cancelled as soon as it holds.
Gaps measure(const QString &workDir, const std::function<void(TMainForm &)> &prepare,
             const std::function<void(TMainForm &)> &click,
             const std::function<bool(TMainForm &)> &cancelWhen = {})
{
    QDir::setCurrent(workDir);
    LinkState link;
    AppState app{link};
    BenchPrompts prompts;
    prompts.table = workDir + QStringLiteral("/prop.txt");
    TMainForm form(app, link, prompts);
    form.show();
    if (prepare)
        prepare(form);
    // The window's first paint (fonts, styles) is not the exchange's: let it happen first.
    {
        QEventLoop settle;
        QTimer::singleShot(300, &settle, &QEventLoop::quit);
        settle.exec();
    }

    Gaps gaps;
    QElapsedTimer clock;
    QElapsedTimer cancelClock;
    qint64 last = -1;
    bool cancelled = false;
    QString gaugeShown;
    qint64 gaugeSince = -1;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        // The gauge as the operator sees it while a transfer counts its bytes (a scan names
        // its probes, one a time-out); the stretch before the first change and after the
        // last does not count.
        const QString detail = form.Gauge->detailText();
        const QString shown =
            form.Gauge->isHidden() || !detail.contains(QStringLiteral(" из "))
                ? QString()
                : QString::number(form.Gauge->value()) + QLatin1Char(' ') + detail;
        if (!shown.isEmpty() && shown != gaugeShown) {
            if (gaugeSince >= 0) {
                gaps.gaugeStillMs = std::max(gaps.gaugeStillMs, now - gaugeSince);
                ++gaps.gaugeChanges;
            }
            gaugeSince = now;
        }
        gaugeShown = shown;
        if (last >= 0 && form.exchangeRunning() && now - last > gaps.longestMs) {
            gaps.longestMs = now - last;
            gaps.longestAtMs = now;
        }
        last = now;
        if (cancelWhen && !cancelled && form.exchangeRunning() && cancelWhen(form)) {
            cancelled = true;
            cancelClock.start();
            form.cancelExchange();
        }
    });
    clock.start();
    ticker.start(10);
    click(form);
    while (form.exchangeRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (cancelled)
        gaps.cancelMs = cancelClock.elapsed();
    gaps.totalMs = clock.elapsed();
    ticker.stop();
    gaps.status = form.PanelMsg->text();
    return gaps;
}

// The same ticks on a window with nothing running: what the machine itself costs (a loaded
// machine delays a woken thread now and then; such gaps are not the exchanges').
qint64 idleGapMs(int forMs)
{
    QWidget window;
    window.show();
    QElapsedTimer clock;
    qint64 last = -1;
    qint64 longest = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (last >= 0)
            longest = std::max(longest, now - last);
        last = now;
    });
    QEventLoop loop;
    QTimer::singleShot(forMs, &loop, &QEventLoop::quit);
    clock.start();
    ticker.start(10);
    loop.exec();
    return longest;
}

// The flow meter's memory of (b): one archive longer than the memory, cut to fill it exactly.
QByteArray meterImage(int bytes)
{
    QByteArray image = buildArchiveSet({generateArchive({1, bytes / 2, 1, 0})}, FlowMeter2, 9600);
    image.truncate(bytes);
    return image;
}

#ifndef Q_OS_WIN
DeviceConfig meter(const QString &ports, int bytes)
{
    DeviceConfig config;
    config.folder = ports;
    config.comNumber = 1;
    config.kind = FlowMeter2;
    config.baud = 9600;
    config.pacing = true;
    config.downloadImage = meterImage(bytes);
    return config;
}

DeviceConfig unit(const QString &ports)
{
    DeviceConfig config;
    config.folder = ports;
    config.comNumber = 1;
    config.kind = MeasuringUnit;
    config.pacing = true;
    return config;
}
#endif

void report(const char *what, const Gaps &gaps)
{
    std::printf("%-58s %6lld ms  (goal <= 50)  at %.2f of %.2f s  [%s]\n", what,
                static_cast<long long>(gaps.longestMs), gaps.longestAtMs / 1000.0,
                gaps.totalMs / 1000.0, gaps.status.toUtf8().constData());
    if (gaps.gaugeStillMs >= 0)
        std::printf("%-58s %6lld ms  (goal <= 250)  %d changes\n",
                    "   the gauge's longest time without a change",
                    static_cast<long long>(gaps.gaugeStillMs), gaps.gaugeChanges);
    if (gaps.cancelMs >= 0)
        std::printf("%-58s %6lld ms  (goal <= 200)\n", "   Отмена to the end of the exchange",
                    static_cast<long long>(gaps.cancelMs));
    std::fflush(stdout);
}

// (b) on the flow meter that is on the port: the download, then the same cancelled halfway.
void downloads(const QString &workDir, int bytes)
{
    const auto onPort = [](TMainForm &) {};
    const bool quick = bytes < 65535;
    QElapsedTimer clock;
    clock.start();
    report(quick ? "(b) paced download at 9600 baud, 6,000 bytes"
                 : "(b) paced full-memory download at 9600 baud, 65,535 bytes",
           measure(workDir, onPort, [](TMainForm &f) { f.btnRead->click(); }));
    std::printf("    the whole command took %.1f s; the line time of %s bytes at 9600 baud is "
                "%.1f s\n",
                clock.elapsed() / 1000.0, qPrintable(QLocale(QLocale::English).toString(bytes)),
                bytes * 10.0 / 9600);
    report("(b') the same download cancelled at 50 %",
           measure(
               workDir, onPort, [](TMainForm &f) { f.btnRead->click(); },
               [](TMainForm &f) { return f.Gauge->value() >= 50; }));
}

// The value after `name` in the arguments, or null when it is not given.
const char *optionValue(int argc, char *argv[], const char *name)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return argv[i + 1];
    }
    return nullptr;
}

// "COMn" (any case) with n in 1..16; 0 otherwise.
int comNumberOf(const QString &name)
{
    if (!name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return 0;
    bool ok = false;
    const int number = name.mid(3).toInt(&ok);
    return ok && number >= 1 && number <= 16 ? number : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    tirel::KeepThreadsClearOfRegexJit();
    bool quick = false;
    for (int i = 1; i < argc; ++i)
        quick = quick || std::strcmp(argv[i], "--quick") == 0;
    const int memoryBytes = quick ? 6000 : 65535;
    if (const char *path = optionValue(argc, argv, "--write-image")) {
        QFile image(QString::fromLocal8Bit(path));
        const QByteArray bytes = meterImage(memoryBytes);
        if (!image.open(QIODevice::WriteOnly) || image.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "bench_exchanges: cannot write %s\n", path);
            return 1;
        }
        return 0;
    }
    const char *deviceOn = optionValue(argc, argv, "--device-on");
    const int devicePort = deviceOn ? comNumberOf(QString::fromLocal8Bit(deviceOn)) : 0;
    if (deviceOn && devicePort == 0) {
        std::fprintf(stderr, "bench_exchanges: --device-on takes COM1 .. COM16, not %s\n",
                     deviceOn);
        return 2;
    }
#ifdef Q_OS_WIN
    if (devicePort == 0) {
        std::fprintf(stderr, "usage: bench_exchanges --device-on COMn [--quick]\n"
                             "       bench_exchanges --write-image FILE [--quick]\n"
                             "(the device simulator runs on Linux only: put it behind COMn)\n");
        return 2;
    }
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    QApplication application(argc, argv);
    QTemporaryDir work;
    if (devicePort != 0) {
        // The scan starts on the device's port at the usual first speed, as (b) below does on
        // its simulator's COM1.
        const LinkState defaults;
        if (!SavePortSettings(work.path(), quint8(devicePort), defaults.SpeedIndex))
            return 1;
        std::printf("%-58s %6lld ms  (the machine's own)\n", "(0) no exchange, 10 s",
                    static_cast<long long>(idleGapMs(10000)));
        downloads(work.path(), memoryBytes);
        QDir::setCurrent(QDir::tempPath());
        return 0;
    }
#ifndef Q_OS_WIN
    QTemporaryDir ports;
    qputenv("TIREL_PORT_DIR", ports.path().toLocal8Bit());
    {
        QFile table(work.filePath(QStringLiteral("prop.txt")));
        if (!table.open(QIODevice::WriteOnly))
            return 1;
        table.write("17\r\n");
        for (int i = 1; i <= 9; ++i)
            table.write(QByteArray::number(i) + ",5\r\n");
    }
    const auto readBlack = [](TMainForm &f) { f.btnBlack->click(); };
    std::printf("%-58s %6lld ms  (the machine's own)\n", "(0) no exchange, 10 s",
                static_cast<long long>(idleGapMs(10000)));

    {
        std::vector<std::unique_ptr<DeviceSimulator>> silent;
        for (int port = 1; port <= 4; ++port) {
            DeviceConfig config = meter(ports.path(), 200);
            config.comNumber = port;
            config.faults.silent = true;
            silent.push_back(std::make_unique<DeviceSimulator>(config));
            silent.back()->start();
        }
        report("(a) scan, 16 ports, four there and silent",
               measure(work.path(), {}, [](TMainForm &f) { f.btnRead->click(); }));
        // Cancelled while the third port waits for a probe's answer.
        DeviceSimulator *third = silent[2].get();
        third->clearObserved();
        report("(a') the same scan cancelled at the third port",
               measure(
                   work.path(), {}, [](TMainForm &f) { f.btnRead->click(); },
                   [third](TMainForm &) {
                       const Observed seen = third->observed();
                       return seen.received.size() + seen.ignoredBytes > 0;
                   }));
    }
    {
        DeviceSimulator device(meter(ports.path(), memoryBytes));
        device.start();
        downloads(work.path(), memoryBytes);
    }
    {
        DeviceSimulator device(unit(ports.path()));
        device.start();
        report("(c) table upload (characteristic file) of propeller *",
               measure(work.path(), {}, [](TMainForm &f) { f.btnTabLORT->click(); }));
        report("(c) its readback (propeller Ч)", measure(work.path(), {}, readBlack));
    }
    {
        DeviceConfig config = unit(ports.path());
        config.resultArray = {389, 0xFFFF, 49153};
        DeviceSimulator device(config);
        device.start();
        report("(d) result array readout, paced at 115200 baud",
               measure(work.path(), {}, [](TMainForm &f) { f.btnLogReadClick(); }));
    }
    QDir::setCurrent(QDir::tempPath());
#endif
    return 0;
}

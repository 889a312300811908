// tirel-devsim: a simulated flow meter or measuring unit on a pseudo-terminal, for demos,
// scripts and manual testing of the program without a device.

#include "archive/inputfile.h"
#include "archive/standardoutput.h"
#include "devices/archivegen.h"
#include "sim/devicesim.h"
#include "sim/replay.h"

#include "tirel_version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <thread>

#include <unistd.h>

using namespace tirel::sim;

namespace {

// The per-user runtime folder is preferred; the temporary folder stands in when XDG_RUNTIME_DIR is
// unset or empty, since qEnvironmentVariable gives an empty string for both. With /run/user/1000
// the result is /run/user/1000/tirel-ports. It serves as the value of --dir and is also shown in
// that option's help text.
QString defaultFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return (runtime.isEmpty() ? QDir::tempPath() : runtime) + QStringLiteral("/tirel-ports");
}

// Takes 0..255, in decimal or in hex with a 0x prefix: "171" and "0xAB" both give 171, while "AB"
// and "256" are refused. `value` is written on success alone, so callers may pass a variable that
// already holds a default.
bool parseByte(const QString &text, int &value)
{
    bool ok = false;
    // The base is chosen by hand instead of passing 0, so a leading zero does not turn the number
    // into octal: "010" is 10 here, unlike in parseList.
    const int v = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                      ? text.mid(2).toInt(&ok, 16)
                      : text.toInt(&ok, 10);
    if (!ok || v < 0 || v > 255)
        return false;
    value = v;
    return true;
}

// Succeeds with an empty list when the text has no items, as for ",": empty items are skipped, so
// "1,,2" gives two values. On a bad item it returns false with the values before it left in `out`,
// so a caller must not use the list after a failure.
template <typename T> bool parseList(const QString &text, QVector<T> &out)
{
    out.clear();
    const QStringList items = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &item : items) {
        bool ok = false;
        // Base 0 goes by the prefix: "0x10" is 16, "010" is octal 8 and "10" is ten. Spaces around
        // an item are dropped first.
        const qulonglong v = item.trimmed().toULongLong(&ok, 0);
        if (!ok)
            return false;
        out << T(v);
    }
    return true;
}

// Returns 2, the status parseArguments also gives for wrong arguments, so that a caller can report
// and leave with one `return fail(...)`.
int fail(const QString &message)
{
    std::fprintf(stderr, "tirel-devsim: %s\n", qPrintable(message));
    return 2;
}

// Plays the device of a trace until it is done and the signal comes, or until the program
// sends a byte the trace does not have. Exit status 0 when the whole trace was played and
// matched, 1 otherwise; the outcome on standard error.
int runReplay(const QString &path, const QString &folder, int comNumber, bool asRecorded,
              sigset_t &stopSignals)
{
    // A regular file of a trace's size only, opened without blocking: /dev/zero, a FIFO with no
    // writer or a file of hundreds of megabytes would hold the simulator (and its memory) for
    // ever. A stop signal that comes while the trace is read ends the run at once.
    QByteArray text;
    QString reason;
    // This failure, a trace that does not parse and a port that does not start all leave through
    // fail, hence with status 2; 1 is kept for a replay that began and did not play to its end.
    if (!tirel::ReadInputFile(path, tirel::MaxTraceFileSize, &text, &reason))
        return fail(QStringLiteral("cannot read %1: %2").arg(path, reason));
    // The caller has blocked the stop signals, so one that arrives during parsing stays pending
    // instead of ending the process. sigpending looks at it without taking it, so a sigwait would
    // still find it afterwards.
    const auto stopPending = [&stopSignals] {
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
            if (sigismember(&stopSignals, s) && sigismember(&pending, s))
                return true;
        }
        return false;
    };
    const tirel::ParsedTrace trace = tirel::ParseWireTrace(text, stopPending);
    // The raw text is no longer needed once parsed, and the replay may then run for as long as the
    // user leaves it.
    text.clear();
    if (!trace.error.isEmpty())
        return fail(path + QStringLiteral(": ") + trace.error);
    ReplayOptions options;
    options.folder = folder;
    // 0 here means that --com was not given, which is why the line printed below asks the replay
    // for its number instead of using this one.
    options.comNumber = comNumber;
    options.asRecorded = asRecorded;
    TraceReplay replay(trace, options);
    QString error;
    if (!replay.start(&error))
        return fail(error);
    std::printf("tirel-devsim: COM%d -> %s, replaying %s%s\n", replay.comNumber(),
                qPrintable(replay.linkPath()), qPrintable(path), asRecorded ? " as recorded" : "");
    std::printf("tirel-devsim: run the program with TIREL_PORT_DIR=%s\n", qPrintable(folder));
    // Into a pipe, stdout is buffered in full; without the flush a script waiting for these lines
    // would see nothing while the process sits in sigwait.
    std::fflush(stdout);

    // A mismatch ends the replay at once; otherwise it runs until stopped.
    std::atomic<bool> ending{false};
    // The main thread sleeps in sigwait and cannot look at the replay's state, so this thread
    // polls it. On a mismatch it sends SIGTERM to its own process; as the signal is blocked in
    // this thread too, by the mask it inherited, the signal stays pending until sigwait takes it.
    std::thread watch([&replay, &ending] {
        while (!ending) {
            if (replay.state() == TraceReplay::State::Mismatch) {
                ::kill(::getpid(), SIGTERM);
                return;
            }
            // The interval bounds two delays: how long a mismatch goes unnoticed, and how long
            // join below waits for the loop to see `ending`.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    int signal = 0;
    sigwait(&stopSignals, &signal);
    // State and message are taken before replay.stop(), so the exit status reflects how far the
    // replay was when the signal came.
    const TraceReplay::State state = replay.state();
    const QString message = replay.message();
    // Must be set before join, or the loop would go on and join would not return. The join is
    // needed after a mismatch as well, although the thread has already returned: destroying a
    // std::thread that is still joinable terminates the program.
    ending = true;
    watch.join();
    replay.stop();
    // A signal is the normal end of a replay that is done, so it gives 0. The same signal halfway
    // through the trace falls to the last return and gives 1.
    if (state == TraceReplay::State::Done) {
        std::fprintf(stderr, "tirel-devsim: %s\n", qPrintable(message));
        return 0;
    }
    if (state == TraceReplay::State::Mismatch) {
        std::fprintf(stderr, "tirel-devsim: %s: %s\n", qPrintable(path), qPrintable(message));
        return 1;
    }
    std::fprintf(stderr, "tirel-devsim: %s: not played to the end: %s\n", qPrintable(path),
                 qPrintable(replay.message()));
    return 1;
}

// The simulator's options, made once; addTo gives them to the parser in the order its help
// lists them.
struct Options {
    // The last argument is the default value: parser.value() returns it when the option is not
    // given, while isSet() stays false. startReplay depends on that difference for --com.
    const QCommandLineOption dir{
        QStringLiteral("dir"),
        QStringLiteral("Folder of the port links (default: %1).").arg(defaultFolder()),
        QStringLiteral("folder"), defaultFolder()};
    const QCommandLineOption com{QStringLiteral("com"),
                                 QStringLiteral("COM number of the link, 1..16 (default 1)."),
                                 QStringLiteral("n"), QStringLiteral("1")};
    const QCommandLineOption device{
        QStringLiteral("device"),
        QStringLiteral("meter (flow meter, default) or unit (measuring unit)."),
        QStringLiteral("device"), QStringLiteral("meter")};
    // Has no default value because the default depends on --device; readLine works it out and
    // looks here just when isSet() is true.
    const QCommandLineOption kind{
        QStringLiteral("kind"),
        QStringLiteral("Probe reply: 0xAB (default for the meter), 0xAA, or 0xA5 (the unit)."),
        QStringLiteral("byte")};
    const QCommandLineOption baud{
        QStringLiteral("baud"),
        QStringLiteral("Flow meter speed: 9600, 19200 (default) or 115200. The unit uses 115200."),
        QStringLiteral("baud"), QStringLiteral("19200")};
    const QCommandLineOption image{
        QStringLiteral("image"),
        QStringLiteral("Flow meter: a download file (address table + archives) sent as it is."),
        QStringLiteral("file")};
    const QCommandLineOption archives{
        QStringLiteral("archives"),
        QStringLiteral("Flow meter: a folder of .vlx archives, assembled in name order (default: a "
                       "few generated archives)."),
        QStringLiteral("folder")};
    const QCommandLineOption archive{
        QStringLiteral("archive"),
        QStringLiteral("Flow meter: one .vlx archive; repeat for more, in the order given."),
        QStringLiteral("file")};
    const QCommandLineOption empty{
        QStringLiteral("empty"),
        QStringLiteral("Hold no archive (the unit answers two empty blocks).")};
    const QCommandLineOption pace{QStringLiteral("pace"),
                                  QStringLiteral("Send at the line rate (10 bits a byte).")};
    const QCommandLineOption oldSoftware{
        QStringLiteral("old-software"),
        QStringLiteral("Unit: the older software (20 numbered table places).")};
    const QCommandLineOption places{
        QStringLiteral("places"),
        QStringLiteral(
            "Unit, older software: propeller numbers of places 1.. (comma list, 0 = free)."),
        QStringLiteral("list")};
    const QCommandLineOption live{
        QStringLiteral("live"),
        QStringLiteral("Unit: live results sent after 0x1D (comma list; default 1..100)."),
        QStringLiteral("list")};
    const QCommandLineOption liveInterval{
        QStringLiteral("live-interval"),
        QStringLiteral("Unit: milliseconds between live results (default 50; 0: back to back "
                       "at the full line rate)."),
        QStringLiteral("ms"), QStringLiteral("50")};
    const QCommandLineOption liveRepeat{
        QStringLiteral("live-repeat"),
        QStringLiteral("Unit: repeat the live results until stopped.")};
    const QCommandLineOption resultArray{
        QStringLiteral("result-array"),
        QStringLiteral("Unit: stored result cells (comma list; the rest are empty)."),
        QStringLiteral("list")};
    const QCommandLineOption silent{QStringLiteral("silent"),
                                    QStringLiteral("Fault: answer nothing at all.")};
    const QCommandLineOption probeReply{QStringLiteral("probe-reply"),
                                        QStringLiteral("Fault: answer the probe with this byte."),
                                        QStringLiteral("byte")};
    const QCommandLineOption stopAfter{
        QStringLiteral("stop-after"),
        QStringLiteral("Fault: data answers stop after n bytes (length fields included)."),
        QStringLiteral("n")};
    const QCommandLineOption badSum{QStringLiteral("bad-sum"),
                                    QStringLiteral("Fault: send a wrong Sum8.")};
    const QCommandLineOption flipByte{
        QStringLiteral("flip-byte"),
        QStringLiteral("Fault: flip a bit of data byte i (0-based, after the length fields)."),
        QStringLiteral("i")};
    const QCommandLineOption commandReply{
        QStringLiteral("command-reply"),
        QStringLiteral("Fault: answer table load commands with this byte instead of 0x30."),
        QStringLiteral("byte")};
    const QCommandLineOption dataReply{QStringLiteral("data-reply"),
                                       QStringLiteral("Fault: answer table frames with this byte."),
                                       QStringLiteral("byte")};
    const QCommandLineOption silentAt{
        QStringLiteral("silent-at"),
        QStringLiteral("Fault: fall silent in a table load at 'command' or 'data'."),
        QStringLiteral("step")};
    const QCommandLineOption noiseEvery{
        QStringLiteral("noise-every"),
        QStringLiteral("Fault: a noise byte 0x05 after every n live results."),
        QStringLiteral("n")};
    const QCommandLineOption replay{
        QStringLiteral("replay"),
        QStringLiteral("Play the device of a trace recorded with --trace: answer the program "
                       "with the recorded bytes and stop at the first of its bytes that "
                       "differs. The port is the trace's own unless --com is given."),
        QStringLiteral("trace")};
    const QCommandLineOption asRecorded{
        QStringLiteral("as-recorded"),
        QStringLiteral("Replay: answer with the recorded gaps between the program's bytes and "
                       "the device's.")};
    const QCommandLineOption fast{
        QStringLiteral("fast"),
        QStringLiteral("Replay: answer at once (the default); recorded time-outs still come "
                       "as silence.")};
    const QCommandLineOption cooked{
        QStringLiteral("cooked"),
        QStringLiteral("Leave the terminal in its default mode (XON/XOFF, line editing), as a "
                       "port that an earlier program left: the program must set the line itself.")};

    // An option added to this struct must be listed here too; otherwise the parser rejects it on
    // the command line as unknown.
    void addTo(QCommandLineParser &parser) const
    {
        parser.addOptions({replay, asRecorded, fast});
        parser.addOption(cooked);
        parser.addOptions({dir,         com,          device,     kind,         baud,
                           image,       archives,     archive,    empty,        pace,
                           oldSoftware, places,       live,       liveInterval, liveRepeat,
                           resultArray, silent,       probeReply, stopAfter,    badSum,
                           flipByte,    commandReply, dataReply,  silentAt,     noiseEvery});
    }
};

// Parses the arguments; an exit status when the run ends here (help, version, a usage error).
// Not QCommandLineParser::process: its help ignores a failed write and its usage error exits 1;
// a shell expects 0 only for help that was written, and 2 for wrong arguments.
std::optional<int> parseArguments(QCommandLineParser &parser, const QCommandLineOption &helpOpt,
                                  const QCommandLineOption &versionOpt)
{
    // Qt does not count a positional argument as a parse error, so it is tested separately, and
    // the message for it is built here because errorText() is then empty: `tirel-devsim foo`
    // reports "unexpected argument 'foo'". As this test comes first, a wrong argument beside
    // --help still gives 2.
    if (!parser.parse(QCoreApplication::arguments()) || !parser.positionalArguments().isEmpty()) {
        const QString error = parser.errorText().isEmpty()
                                  ? QStringLiteral("unexpected argument '%1'")
                                        .arg(parser.positionalArguments().value(0))
                                  : parser.errorText();
        std::fprintf(stderr,
                     "tirel-devsim: %s\nusage: tirel-devsim [OPTION...] (tirel-devsim "
                     "--help lists them)\n",
                     qPrintable(error));
        return 2;
    }
    // addHelpOption also registers --help-all as an option of its own, which isSet(helpOpt) does
    // not cover. Here it prints the same text as --help.
    if (parser.isSet(helpOpt) || parser.isSet(QStringLiteral("help-all")))
        return tirel::PrintToStandardOutput("tirel-devsim", parser.helpText().toUtf8());
    if (parser.isSet(versionOpt))
        return tirel::PrintToStandardOutput("tirel-devsim",
                                            "tirel-devsim " TIREL_VERSION_TEXT "\n");
    // No value tells main to carry on; a plain 0 could not, since that is the status of help
    // written with success.
    return std::nullopt;
}

// Blocks the stop signals in this thread and in every thread started after it, so that only
// sigwait takes them.
sigset_t blockStopSignals()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    // Left to their default action, these signals would end the process on the spot, skipping the
    // stop() calls that follow sigwait in runReplay and runDevice.
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    return stopSignals;
}

// Reads just --replay, --dir, --com, --as-recorded and --fast; the device and fault options have
// no effect on a replay. --fast names the default, so its one use here is to refuse the
// contradiction.
int startReplay(const QCommandLineParser &parser, const Options &o)
{
    if (parser.isSet(o.asRecorded) && parser.isSet(o.fast))
        return fail(QStringLiteral("--as-recorded or --fast, not both"));
    int com = 0;
    // Tests isSet() first because value() would return the default "1" and so override the trace's
    // own port.
    if (parser.isSet(o.com)) {
        bool comOk = false;
        com = parser.value(o.com).toInt(&comOk);
        if (!comOk || com < 1 || com > 255)
            return fail(QStringLiteral("bad --com"));
    }
    // Must come before runReplay: a signal during the reading of the trace then stays pending, and
    // the threads started there inherit the mask.
    sigset_t replaySignals = blockStopSignals();
    return runReplay(parser.value(o.replay), parser.value(o.dir), com, parser.isSet(o.asRecorded),
                     replaySignals);
}

// Each of these reads its options into `config` and returns what is wrong with them, empty
// when nothing is. The line: where the link is made, the device's kind and speed.
QString readLine(const QCommandLineParser &parser, const Options &o, DeviceConfig &config)
{
    config.folder = parser.value(o.dir);
    config.cooked = parser.isSet(o.cooked);
    bool ok = false;
    config.comNumber = parser.value(o.com).toInt(&ok);
    if (!ok || config.comNumber < 1 || config.comNumber > 255)
        return QStringLiteral("bad --com");

    const QString device = parser.value(o.device);
    // A word that is neither device becomes FlowMeter2 for a moment, but the next test refuses it
    // before the kind is stored.
    int kind = device == QLatin1String("unit") ? MeasuringUnit : FlowMeter2;
    if (device != QLatin1String("unit") && device != QLatin1String("meter"))
        return QStringLiteral("--device is meter or unit");
    // parseByte overwrites `kind` inside the condition, and the three allowed values are compared
    // after it has succeeded. --kind wins over --device: `--device meter --kind 0xA5` makes a
    // measuring unit, since the later steps go by config.kind alone.
    if (parser.isSet(o.kind) &&
        (!parseByte(parser.value(o.kind), kind) || (kind != 0xA5 && kind != 0xAA && kind != 0xAB)))
        return QStringLiteral("--kind is 0xA5, 0xAA or 0xAB");
    config.kind = Kind(kind);
    config.baud = parser.value(o.baud).toInt(&ok);
    if (!ok || (config.baud != 9600 && config.baud != 19200 && config.baud != 115200))
        return QStringLiteral("--baud is 9600, 19200 or 115200");
    config.pacing = parser.isSet(o.pace);
    return QString();
}

// What the flow meter holds: a download file, archives, generated archives or nothing.
QString readFlowMeter(const QCommandLineParser &parser, const Options &o, DeviceConfig &config)
{
    // The sources are tried in a fixed order, --image, --archives, --archive, and the first one
    // given hides the others. With --empty none of the branches runs and the config keeps the
    // contents it started with.
    if (parser.isSet(o.image)) {
        QFile file(parser.value(o.image));
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read %1").arg(file.fileName());
        config.downloadImage = file.readAll();
    } else if (parser.isSet(o.archives)) {
        // Just the path goes into the config. The folder is read here to refuse one without
        // archives before the port is made, and the result is dropped; the other two sources store
        // the bytes themselves.
        config.archiveFolder = parser.value(o.archives);
        if (readArchiveFolder(config.archiveFolder).isEmpty())
            return QStringLiteral("no .vlx archive in %1").arg(config.archiveFolder);
    } else if (parser.isSet(o.archive)) {
        // values() keeps the order of the command line, which the option promises for the
        // archives.
        const QStringList files = parser.values(o.archive);
        for (const QString &name : files) {
            QFile file(name);
            if (!file.open(QIODevice::ReadOnly))
                return QStringLiteral("cannot read %1").arg(name);
            config.archives << file.readAll();
        }
    } else if (!parser.isSet(o.empty)) {
        // One header layout per set, as a real device keeps it.
        const quint8 layout = config.kind == FlowMeter3 ? 3 : 1;
        // Makes four archives whose second argument grows by 50: 50, 100, 150, 200. The last
        // argument is 7 for the third and 0 for the rest, so seed 3 gives {layout, 150, 3, 7}.
        for (quint32 seed = 1; seed <= 4; ++seed)
            config.archives << generateArchive({layout, int(50 * seed), seed, seed == 3 ? 7 : 0});
    }
    return QString();
}

// What the measuring unit holds: its two blocks, table places, live results, result array.
QString readMeasuringUnit(const QCommandLineParser &parser, const Options &o, DeviceConfig &config)
{
    // These options are read in readFlowMeter alone, so for a unit they are refused instead of
    // being dropped without a word.
    if (parser.isSet(o.image) || parser.isSet(o.archives) || parser.isSet(o.archive))
        return QStringLiteral("--image, --archives and --archive are for the flow meter");
    // An empty unit answers A + B = 0.
    if (!parser.isSet(o.empty)) {
        config.blockA = generateArchive({1, 40, 11, 0});
        config.blockB = generateArchive({2, 25, 12, 0});
    }
    config.oldSoftware = parser.isSet(o.oldSoftware);
    QVector<quint16> places;
    // The limit of 20 has to be checked before the loop below, which writes into placeNumbers by
    // index. "5,0,7" fills indexes 0 to 2, the places 1 to 3 of the help text, and leaves the
    // other entries as they were.
    if (parser.isSet(o.places) &&
        (!parseList(parser.value(o.places), places) || places.size() > 20))
        return QStringLiteral("--places takes up to 20 numbers");
    for (int i = 0; i < places.size(); ++i)
        config.memory.placeNumbers[i] = places[i];
    // The default list depends on the option being absent, not on the list being empty: `--live ,`
    // parses to no items and gives a unit without live results.
    if (parser.isSet(o.live)) {
        if (!parseList(parser.value(o.live), config.liveResults))
            return QStringLiteral("bad --live list");
    } else {
        for (quint32 v = 1; v <= 100; ++v)
            config.liveResults << v;
    }
    bool ok = false;
    // The default "50" passes through the same conversion and check as a value from the user.
    config.liveIntervalMs = parser.value(o.liveInterval).toInt(&ok);
    if (!ok || config.liveIntervalMs < 0)
        return QStringLiteral("--live-interval takes milliseconds, 0 for the line rate");
    config.liveRepeat = parser.isSet(o.liveRepeat);
    if (parser.isSet(o.resultArray)) {
        if (!parseList(parser.value(o.resultArray), config.resultArray))
            return QStringLiteral("bad --result-array list");
    } else {
        // Fills 500 cells with differing values in 1000..9999: cell 0 is 1000, cell 1 is 1037,
        // cell 243 is 9991, and cell 244 wraps round to 1028 (9028 % 9000 = 28). As 37 and 9000
        // share no factor, no value repeats within the 500.
        for (int i = 0; i < 500; ++i)
            config.resultArray << quint16(1000 + (i * 37) % 9000);
    }
    return QString();
}

// For an option that takes a value, the field is touched when the option is given; otherwise it
// keeps what Faults starts with. parseByte can write straight into the fields because it leaves
// them alone on failure.
QString readFaults(const QCommandLineParser &parser, const Options &o, Faults &f)
{
    f.silent = parser.isSet(o.silent);
    if (parser.isSet(o.probeReply) && !parseByte(parser.value(o.probeReply), f.probeReply))
        return QStringLiteral("bad --probe-reply");
    if (parser.isSet(o.stopAfter))
        f.stopAfterBytes = parser.value(o.stopAfter).toInt();
    f.badSum = parser.isSet(o.badSum);
    if (parser.isSet(o.flipByte))
        f.flipDataByte = parser.value(o.flipByte).toInt();
    if (parser.isSet(o.commandReply) && !parseByte(parser.value(o.commandReply), f.commandReply))
        return QStringLiteral("bad --command-reply");
    if (parser.isSet(o.dataReply) && !parseByte(parser.value(o.dataReply), f.dataReply))
        return QStringLiteral("bad --data-reply");
    if (parser.isSet(o.silentAt)) {
        // --silent-at takes one of two words, each choosing a step of the table load; it is
        // separate from --silent, which sets a flag of its own.
        const QString step = parser.value(o.silentAt);
        if (step == QLatin1String("command"))
            f.silentAt = TableStep::CommandAck;
        else if (step == QLatin1String("data"))
            f.silentAt = TableStep::DataAck;
        else
            return QStringLiteral("--silent-at is command or data");
    }
    if (parser.isSet(o.noiseEvery))
        f.liveNoiseEvery = parser.value(o.noiseEvery).toInt();
    return QString();
}

QString readDeviceConfig(const QCommandLineParser &parser, const Options &o, DeviceConfig &config)
{
    // Has to run first, since it sets the config.kind that picks the next reader. An error stops
    // the chain with the config partly filled, and main then discards it.
    QString error = readLine(parser, o, config);
    if (!error.isEmpty())
        return error;
    // Checked before either reader runs: readFlowMeter looks at --image, --archives and --archive
    // ahead of --empty, so it would let --empty pass unnoticed.
    if (parser.isSet(o.empty) &&
        (parser.isSet(o.image) || parser.isSet(o.archives) || parser.isSet(o.archive)))
        return QStringLiteral("--empty holds no archive: leave out --image, --archives and "
                              "--archive");
    // Both 0xAA and 0xAB count as flow meters here; 0xA5 is the one kind that goes to
    // readMeasuringUnit.
    error = config.kind != MeasuringUnit ? readFlowMeter(parser, o, config)
                                         : readMeasuringUnit(parser, o, config);
    if (!error.isEmpty())
        return error;
    return readFaults(parser, o, config.faults);
}

// Runs the simulated device until a stop signal comes.
int runDevice(const DeviceConfig &config)
{
    sigset_t stopSignals = blockStopSignals(); // before the device thread starts
    DeviceSimulator simulator(config);
    QString error;
    if (!simulator.start(&error))
        return fail(error);
    // Base 16 prints in lower case, so the default meter reads "flow meter 0xab at 19200 baud".
    // For a unit the text gives a fixed 115200, whatever --baud says.
    const QString what =
        config.kind == MeasuringUnit
            ? QStringLiteral("measuring unit 0xA5 at 115200 baud%1")
                  .arg(config.oldSoftware ? QStringLiteral(", older software") : QString())
            : QStringLiteral("flow meter 0x%1 at %2 baud")
                  .arg(int(config.kind), 0, 16)
                  .arg(config.baud);
    std::printf("tirel-devsim: COM%d -> %s (%s), %s%s\n", config.comNumber,
                qPrintable(simulator.linkPath()), qPrintable(simulator.slavePath()),
                qPrintable(what), config.pacing ? ", paced" : "");
    std::printf("tirel-devsim: run the program with TIREL_PORT_DIR=%s\n",
                qPrintable(config.folder));
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    simulator.stop();
    // Being stopped is the one regular end of a simulated device, so the status is 0 whichever of
    // the signals came.
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Must exist before parseArguments, which takes the command line from
    // QCoreApplication::arguments().
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tirel-devsim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TIREL_VERSION_TEXT));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulated ТИРЕЛ-01 flow meter or ЛОРТ measuring unit behind a pseudo-terminal.\n"
        "Makes the link <dir>/COM<n>; run the program with TIREL_PORT_DIR=<dir> to find it.\n"
        "Runs until SIGINT or SIGTERM."));
    const QCommandLineOption helpOpt = parser.addHelpOption();
    const QCommandLineOption versionOpt = parser.addVersionOption();
    const Options options;
    // The options have to be registered before parsing; the same objects are then passed on, so
    // that the readers can look up values by them.
    options.addTo(parser);
    if (const std::optional<int> ended = parseArguments(parser, helpOpt, versionOpt))
        return *ended;

    // Branches off before any device option is read or checked, so a bad --baud, for example, does
    // not stop a replay.
    if (parser.isSet(options.replay))
        return startReplay(parser, options);
    // Reached without --replay alone, so either of these switches is a mistake at this point.
    if (parser.isSet(options.asRecorded) || parser.isSet(options.fast))
        return fail(QStringLiteral("--as-recorded and --fast go with --replay"));
    DeviceConfig config;
    const QString error = readDeviceConfig(parser, options, config);
    if (!error.isEmpty())
        return fail(error);
    return runDevice(config);
}

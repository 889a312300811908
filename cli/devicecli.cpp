/*
 * Gives the device commands their port options, path checks, terminal feedback, stop signals and
 * trace recording. Two pieces of process-wide state tie it together: the stop flag written by the
 * signal handler and the single trace record. takePortOptions creates the trace and hooks it to
 * the port, checkRunPaths may drop it when paths clash, and finishTrace saves it after the command
 * has returned. The other parts reach the exchange through callbacks set on LinkState.
 */
#include "cli/devicecli.h"
#include "cli/terminal.h"

#include "archive/inputfile.h"
#include "archive/workfiles.h"
#include "link/discovery.h"
#include "protocol/portfile.h"
#include "protocol/wiretrace.h"

#include "tirel_version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <memory>

#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#define STDERR_FILENO 2
#else
#include <unistd.h>
#endif

namespace tirel::cli {

namespace {

// The type a signal handler may portably write; volatile makes each poll read it afresh. Zero
// means no signal.
volatile std::sig_atomic_t stopSignal = 0;

// The recording of this run's exchange (--trace), saved by finishTrace once the command's
// port is closed.
struct TraceOfRun {
    // Null when --trace was not given, and again once the trace is saved or refused.
    std::unique_ptr<WireTrace> trace;
    QString path;
};
// One record for the whole process, created on first use, so that functions called from different
// commands share it without passing it around.
TraceOfRun &traceOfRun()
{
    static TraceOfRun run;
    return run;
}

// Only stores the number, because little else is allowed inside a handler. A second signal
// overwrites the first.
extern "C" void noteStop(int signal)
{
    stopSignal = signal;
}

#ifdef Q_OS_WIN
constexpr int StopSignalList[2] = {SIGINT, SIGTERM};
#else
// The array sizes here and in the Windows branch must match m_saved in the class, which is indexed
// with the same counter.
constexpr int StopSignalList[3] = {SIGINT, SIGTERM, SIGHUP};
#endif
constexpr int StopSignalCount = int(sizeof(StopSignalList) / sizeof(StopSignalList[0]));

// Accepts "COM5", "com5" or plain "5", within 1 to PortCount. On failure *port is left as it was.
bool portNumberOf(QString text, quint8 *port)
{
    if (text.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        text = text.mid(3);
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    if (!ok || n < 1 || n > PortCount)
        return false;
    *port = quint8(n);
    return true;
}

// The index counts from 1 in list order, so "9600" gives 1 and "115200" gives 3. The text must
// match exactly.
bool speedIndexOf(const QString &text, quint8 *index)
{
    static const QStringList speeds = {QStringLiteral("9600"), QStringLiteral("19200"),
                                       QStringLiteral("115200")};
    const int at = speeds.indexOf(text);
    if (at < 0)
        return false;
    *index = quint8(at + 1);
    return true;
}

} // namespace

bool takePortOptions(QStringList &args, LinkState &link, bool unitOnly)
{
    // The loop header has no increment: removing an option with its value brings the next argument
    // to position i. From [--port, COM3, black] at 0 the list becomes [black], still at 0.
    for (int i = 0; i < args.size();) {
        const QString option = args.at(i);
        if (option != QLatin1String("--port") && option != QLatin1String("--speed") &&
            option != QLatin1String("--trace")) {
            ++i;
            continue;
        }
        if (i + 1 >= args.size()) {
            std::fprintf(stderr, "tirel: %s needs a value\n", qPrintable(option));
            return false;
        }
        // Copied before the removal, which would leave a reference into the list dangling.
        const QString value = args.at(i + 1);
        args.remove(i, 2);
        if (option == QLatin1String("--trace")) {
            // A file named "-" would surprise anyone who meant standard output; standard
            // error is named as such.
            if (value == QLatin1String("-") || value.isEmpty()) {
                std::fputs("tirel: --trace takes a file name (standard error: --trace "
                           "/dev/stderr)\n",
                           stderr);
                return false;
            }
            TraceOfRun &run = traceOfRun();
            QStringList command = QCoreApplication::arguments();
            if (!command.isEmpty())
                command[0] = QFileInfo(command[0]).fileName();
            run.trace =
                std::make_unique<WireTrace>(QStringLiteral("tirel " TIREL_VERSION_TEXT), command);
            run.path = value;
            // The port gets a bare pointer. Ownership stays with the run's record, so the
            // recording is still there when finishTrace needs it after the command's own LinkState
            // is gone.
            link.port.setTrace(run.trace.get());
        } else if (option == QLatin1String("--port")) {
            if (!portNumberOf(value, &link.onlyPort)) {
                std::fputs("tirel: --port takes COM1 to COM16\n", stderr);
                return false;
            }
        } else if (!speedIndexOf(value, &link.onlySpeedIndex) ||
                   (unitOnly && link.onlySpeedIndex != 3)) {
            // With unitOnly a speed that is valid elsewhere lands here too: 9600 has index 1, not
            // 3.
            std::fputs(unitOnly ? "tirel: the measuring unit talks at --speed 115200 only\n"
                                : "tirel: --speed takes 9600, 19200 or 115200\n",
                       stderr);
            return false;
        }
    }
    return true;
}

int finishTrace(int status)
{
    TraceOfRun &run = traceOfRun();
    if (!run.trace)
        return status;
    QString reason;
    const bool saved = run.trace->save(run.path, &reason);
    run.trace.reset();
    if (saved)
        return status;
    printLine(stderr,
              QStringLiteral("Не удалось сохранить файл %1: %2").arg(shownPath(run.path), reason));
    // A failed save turns success into 1 but does not hide the command's own status: 130 stays
    // 130.
    return status == 0 ? 1 : status;
}

bool checkRunPaths(const LinkState &link, const QStringList &written, const QStringList &inputs,
                   const std::function<QString(const QString &)> &refusedTrace)
{
    struct Named {
        QString path;
        QString where; // WrittenPath
    };
    QVector<Named> outputs;
    const auto add = [&outputs](const QString &path) {
        outputs.push_back({path, WrittenPath(path)});
    };
    // The full set of work files is checked for every command, including those that this run will
    // not write.
    for (const char *name :
         {WorkFiles::Download, WorkFiles::Archive, WorkFiles::UnitFirst, WorkFiles::UnitSecond,
          WorkFiles::ResultLog, WorkFiles::TableBlack, WorkFiles::TableRed, WorkFiles::Port})
        add(link.workPath(QLatin1String(name)));
    for (const QString &path : written)
        add(path);
    const TraceOfRun &run = traceOfRun();
    // A trace that goes to an open descriptor, such as /dev/stderr, is no file of its own and
    // stays out of the comparisons.
    const bool traced = run.trace && DescriptorOfPath(run.path) < 0;
    if (traced)
        add(run.path);
    // A run refused here records nothing: its trace would land where it must not.
    const auto clash = [](const QString &a, const QString &b) {
        // With the trace gone, finishTrace returns the status unchanged and writes nothing.
        traceOfRun().trace.reset();
        printLine(stderr, QStringLiteral("%1 и %2: один и тот же файл; запуск отменён, "
                                         "ничего не записано")
                              .arg(shownPath(a), shownPath(b)));
        return false;
    };
    for (int i = 0; i < outputs.size(); ++i) {
        // Starting after i compares each pair once and no path with itself.
        for (int j = i + 1; j < outputs.size(); ++j) {
            if (outputs[i].where == outputs[j].where ||
                IsSameFile(outputs[i].path, outputs[j].path))
                return clash(outputs[j].path, outputs[i].path);
        }
        // Inputs are compared with outputs only; two inputs may be the same file, since reading
        // changes nothing.
        for (const QString &input : inputs) {
            if (WritesSameFile(input, outputs[i].path))
                return clash(outputs[i].path, input);
        }
    }
    if (traced && refusedTrace) {
        const QString why = refusedTrace(run.path);
        if (!why.isEmpty()) {
            traceOfRun().trace.reset();
            printLine(stderr, why);
            return false;
        }
    }
    if (!run.trace)
        return true;
    // The trace is saved at the end: a place it cannot go is said now, not after the exchange.
    QString reason;
    // The tests run from the most basic to the most specific and the first failure gives the
    // reason: descriptor open, not a folder, parent folder present, then write permission. An
    // empty reason means the place will do.
    const int fd = DescriptorOfPath(run.path);
    const QFileInfo info(run.path);
    if (fd >= 0) {
        if (!QFileInfo::exists(run.path))
            reason = systemErrorText(EBADF);
    } else if (info.isDir()) {
        reason = notRegularFileText();
    } else if (!QFileInfo(info.absolutePath()).isDir()) {
        reason = systemErrorText(ENOENT);
    } else if (!QFileInfo(info.absolutePath()).isWritable() ||
               (info.exists() && info.isFile() && !info.isWritable())) {
        reason = systemErrorText(EACCES);
    }
    if (!reason.isEmpty()) {
        printLine(
            stderr,
            QStringLiteral("Не удалось сохранить файл %1: %2").arg(shownPath(run.path), reason));
        return false;
    }
    return true;
}

void feedbackToTerminal(LinkState &link)
{
    struct Line {
        bool terminal = false;
        bool progressShown = false;
    };
    // Shared ownership, because the callbacks stay in the link after this function returns and
    // must see the same progressShown.
    auto line = std::make_shared<Line>();
    line->terminal = ::isatty(STDERR_FILENO) == 1;

    const auto clearProgress = [line] {
        if (!line->progressShown)
            return;
        // Back to the first column, then the terminal sequence that erases to the end of the line.
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        line->progressShown = false;
    };
    // Clears the progress line first; otherwise the text would be appended to the percentage.
    link.ui.status = [line, clearProgress](const QString &text) {
        if (text.isEmpty() || text == textNotConnected())
            return;
        clearProgress();
        printLine(stderr, text);
    };
    link.ui.gauge = [line, clearProgress](int value) {
        if (!line->terminal)
            return;
        // A negative value means that the progress is over. Larger ones are capped, so 130 is
        // shown as 100%.
        if (value < 0) {
            clearProgress();
            return;
        }
        printText(stderr, QStringLiteral("\rсчитано %1%").arg(qMin(value, 100)));
        line->progressShown = true;
    };
    link.ui.hint = [clearProgress](const QString &text) {
        clearProgress();
        printLine(stderr, text);
    };
}

StopSignals::StopSignals(LinkState *link) : m_link(link)
{
    // The flag outlives each object, so a signal noted earlier must be cleared or the new exchange
    // would end at once.
    stopSignal = 0;
#ifdef Q_OS_WIN
    for (int i = 0; i < StopSignalCount; ++i)
        m_saved[i] = std::signal(StopSignalList[i], noteStop);
#else
    // No SA_RESTART: a blocking wait may end early, and every step looks at the flag.
    struct sigaction action = {};
    action.sa_handler = noteStop;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < StopSignalCount; ++i)
        sigaction(StopSignalList[i], &action, &m_saved[i]);
#endif
    // The link asks this function whether to stop. It captures nothing and reads the shared flag.
    if (m_link)
        m_link->cancelled = [] { return stopSignal != 0; };
}

// Puts back the earlier handlers and unhooks the link, which therefore has to outlive this object:
// declare the link first.
StopSignals::~StopSignals()
{
#ifdef Q_OS_WIN
    for (int i = 0; i < StopSignalCount; ++i)
        std::signal(StopSignalList[i], m_saved[i]);
#else
    for (int i = 0; i < StopSignalCount; ++i)
        sigaction(StopSignalList[i], &m_saved[i], nullptr);
#endif
    if (m_link)
        m_link->cancelled = nullptr;
}

// Still valid after the object is destroyed, until the next one is constructed.
int StopSignals::received()
{
    return stopSignal;
}

} // namespace tirel::cli

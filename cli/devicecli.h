#pragma once

#include "link/linkstate.h"

#include <QStringList>

#include <csignal>
#include <functional>

namespace tirel::cli {

// What the commands that talk to a device share: one known port instead of a scan, status and
// progress on standard error, and an orderly end on SIGINT, SIGTERM and SIGHUP.

// Takes `--port COMn` (or n, 1..16) and `--speed 9600|19200|115200` out of `args` and pins the
// scan of `link` to them; `--trace FILE` records the exchange (finishTrace). `unitOnly`: the
// measuring unit talks at 115200 baud only. False with the reason on standard error when a value is
// wrong (exit status 2).
bool takePortOptions(QStringList &args, LinkState &link, bool unitOnly);
inline const char *portOptionsUsage()
{
    return "[--port COMn] [--speed 9600|19200|115200] [--trace FILE]";
}

// `--trace FILE` (taken by takePortOptions): everything the command exchanges with the device
// is recorded, and saved to FILE when the command has ended, whatever its outcome. Returns
// the command's status, or 1 when the trace could not be saved (the reason on standard error).
int finishTrace(int status);

// Asked before the device is: every file the run writes (the work files, `written`, the
// trace) is compared with every other and with `inputs` by identity (links followed, hard
// links included), and the trace's place is checked; a clash is said naming both. False after
// the text on standard error. `refusedTrace`, when given, says why a trace at that path
// would clash with a file whose name the run learns only later (empty when it would not).
bool checkRunPaths(const LinkState &link, const QStringList &written, const QStringList &inputs,
                   const std::function<QString(const QString &)> &refusedTrace = {});

// Status texts on standard error, one a line ("НЕТ СОЕДИНЕНИЯ" is left to the command, which
// reports its failure once); a transfer's progress as one line rewritten in place when
// standard error is a terminal; the hint after a failed scan.
void feedbackToTerminal(LinkState &link);

// While it lives, SIGINT, SIGTERM and SIGHUP do not end the process at once: they are noted,
// and an exchange of `link` (when given) ends at its next step as a broken link would, with
// the port closed and no work file left half-written.
class StopSignals {
public:
    explicit StopSignals(LinkState *link = nullptr);
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    static int received(); // the signal number, 0 while none came
    // The status of a process ended by that signal, as the shell reports it (128 + number).
    static int exitStatus() { return 128 + received(); }

private:
#ifdef Q_OS_WIN
    void (*m_saved[2])(int) = {};
#else
    struct sigaction m_saved[3] = {};
#endif
    LinkState *m_link = nullptr;
};

} // namespace tirel::cli

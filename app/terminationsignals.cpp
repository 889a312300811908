#include "app/terminationsignals.h"

#include "app/mainform.h"
#include "ui/appstate.h"
#include "ui/driverendpoint.h"

#include <QApplication>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace tirel {

struct TerminationSignals::EarlierActions {
#ifdef Q_OS_UNIX
    struct sigaction actions[3];
    struct sigaction alarm;
#endif
};

#ifdef Q_OS_UNIX
namespace {

constexpr int HandledSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The one thing a signal handler may reach: the writing end of the pair of the installed
// TerminationSignals (one at a time).
volatile sig_atomic_t signalWriteFd = -1;
volatile sig_atomic_t firstSignal = 0;

// The end that cannot wait: the driver endpoint's socket goes, and the process with it, as
// the signal would have ended it.
[[noreturn]] void forcedEnd(int signalNumber)
{
    if (const char *socket = DriverEndpoint::listeningPath())
        ::unlink(socket);
    ::_exit(128 + signalNumber);
}

extern "C" void writeSignalNumber(int signalNumber)
{
    const int savedErrno = errno;
    // A second signal, or the first one not handled within a second (the window thread is
    // held by something), ends the process at once.
    if (firstSignal != 0)
        forcedEnd(signalNumber);
    firstSignal = signalNumber;
    ::alarm(1);
    const char byte = char(signalNumber);
    if (signalWriteFd >= 0)
        (void)!::write(signalWriteFd, &byte, 1);
    errno = savedErrno;
}

extern "C" void endOnAlarm(int)
{
    forcedEnd(firstSignal != 0 ? int(firstSignal) : SIGALRM);
}

} // namespace
#endif

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent), m_earlier(std::make_unique<EarlierActions>())
{
#ifdef Q_OS_UNIX
    if (signalWriteFd >= 0) {
        qWarning("termination signals are already taken");
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds) != 0) {
        qWarning("termination signals: %s", qPrintable(qt_error_string(errno)));
        return;
    }
    // A full pair must never block the handler: a signal already pending is enough.
    ::fcntl(m_fds[0], F_SETFL, ::fcntl(m_fds[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(m_fds[1], F_SETFL, ::fcntl(m_fds[1], F_GETFL) | O_NONBLOCK);
    signalWriteFd = m_fds[1];
    m_notifier = new QSocketNotifier(m_fds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);

    struct sigaction action {};
    action.sa_handler = writeSignalNumber;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    firstSignal = 0;
    for (int i = 0; i < 3; ++i)
        ::sigaction(HandledSignals[i], &action, &m_earlier->actions[i]);
    struct sigaction watchdog {};
    watchdog.sa_handler = endOnAlarm;
    sigemptyset(&watchdog.sa_mask);
    ::sigaction(SIGALRM, &watchdog, &m_earlier->alarm);
#endif
}

TerminationSignals::~TerminationSignals()
{
#ifdef Q_OS_UNIX
    if (!m_notifier)
        return;
    ::alarm(0);
    for (int i = 0; i < 3; ++i)
        ::sigaction(HandledSignals[i], &m_earlier->actions[i], nullptr);
    ::sigaction(SIGALRM, &m_earlier->alarm, nullptr);
    firstSignal = 0;
    signalWriteFd = -1;
    delete m_notifier;
    ::close(m_fds[0]);
    ::close(m_fds[1]);
#endif
}

void TerminationSignals::readSignal()
{
#ifdef Q_OS_UNIX
    char byte = 0;
    while (::read(m_fds[0], &byte, 1) == 1)
        Q_EMIT received(int(quint8(byte)));
#endif
}

int RunUntilClosed(TMainForm &mainForm, AppState &app, TerminationSignals &termination)
{
    QObject::connect(&termination, &TerminationSignals::received, &mainForm, [&app] {
        // Leaving every event loop ends a box or viewer that is open now; a box opened after
        // this returns at once. The viewer loop then finds nothing more to show.
        app.NextView = ViewClose;
        QCoreApplication::exit(0);
    });
    const int result = QApplication::exec();
    QObject::disconnect(&termination, &TerminationSignals::received, &mainForm, nullptr);
    mainForm.endSession();
#ifdef Q_OS_UNIX
    // The session ended in order: what is left (the windows going, a trace saved) takes its
    // time, and a further signal ends it at once.
    ::alarm(0);
#endif
    return result;
}

} // namespace tirel

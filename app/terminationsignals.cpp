#include "app/terminationsignals.h"

#include "app/mainform.h"
#include "ui/appstate.h"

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
#endif
};

#ifdef Q_OS_UNIX
namespace {

constexpr int HandledSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The one thing a signal handler may reach: the writing end of the pair of the installed
// TerminationSignals (one at a time).
volatile sig_atomic_t signalWriteFd = -1;

extern "C" void writeSignalNumber(int signalNumber)
{
    const int savedErrno = errno;
    const char byte = char(signalNumber);
    if (signalWriteFd >= 0)
        (void)!::write(signalWriteFd, &byte, 1);
    errno = savedErrno;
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
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int i = 0; i < 3; ++i)
        ::sigaction(HandledSignals[i], &action, &m_earlier->actions[i]);
#endif
}

TerminationSignals::~TerminationSignals()
{
#ifdef Q_OS_UNIX
    if (!m_notifier)
        return;
    for (int i = 0; i < 3; ++i)
        ::sigaction(HandledSignals[i], &m_earlier->actions[i], nullptr);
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
    return result;
}

} // namespace tirel

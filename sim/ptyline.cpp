#include "sim/ptyline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <thread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace tirel::sim {

namespace {

using Clock = std::chrono::steady_clock;

// Bytes written ahead of what the program has read.
constexpr int MaxAhead = 1024;

int baudOfSpeed(speed_t speed)
{
    switch (speed) {
    case B1200:
        return 1200;
    case B2400:
        return 2400;
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    case B230400:
        return 230400;
    default:
        return 0;
    }
}

QString systemError()
{
    return QString::fromLocal8Bit(strerror(errno));
}

} // namespace

PtyLine::~PtyLine()
{
    close();
}

bool PtyLine::open(const QString &folder, int comNumber, bool cooked, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        close();
        return false;
    };
    if (folder.isEmpty())
        return fail(QStringLiteral("no folder for the port link"));
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("cannot create %1").arg(folder));
    m_link = QDir(folder).absoluteFilePath(QStringLiteral("COM%1").arg(comNumber));
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
        return fail(QStringLiteral("openpty: %1").arg(systemError()));
    m_slaveName = QString::fromLocal8Bit(name);
    termios t{};
    if (tcgetattr(m_slave, &t) == 0) {
        // Raw both ways: no echo, no line editing, no CR/LF translation. A cooked terminal
        // stands for a port that an earlier program left in a state of its own.
        if (!cooked)
            cfmakeraw(&t);
        // No speed until the program sets one (and again after its close puts this back).
        cfsetspeed(&t, B0);
        tcsetattr(m_slave, TCSANOW, &t);
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    if (::pipe(m_stopPipe) != 0)
        return fail(QStringLiteral("pipe: %1").arg(systemError()));
    QFile::remove(m_link);
    if (::symlink(name, QFile::encodeName(m_link).constData()) != 0)
        return fail(QStringLiteral("cannot make the link %1: %2").arg(m_link, systemError()));
    return true;
}

void PtyLine::stop()
{
    if (m_stopPipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_stopPipe[1], &byte, 1);
    }
}

void PtyLine::close()
{
    if (m_master >= 0 && !m_link.isEmpty()) {
        const QFileInfo info(m_link);
        if (info.isSymLink() && info.symLinkTarget() == m_slaveName)
            QFile::remove(m_link);
    }
    for (int *fd : {&m_master, &m_slave, &m_stopPipe[0], &m_stopPipe[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

int PtyLine::lineBaud() const
{
    termios t{};
    if (tcgetattr(m_master, &t) != 0)
        return 0;
    const speed_t speed = cfgetospeed(&t);
    // B0, the line's first setting: the program has closed the port, whose close put it back.
    // A byte still unread was sent before that, at the speed the port had while open, however
    // late this thread comes to it on a loaded machine.
    if (speed == B0)
        return m_openBaud;
    m_openBaud = baudOfSpeed(speed);
    return m_openBaud;
}

// Waits for the master to become readable (or writable). Returns 1 when ready, 0 on time-out,
// Stopped when the line is being stopped.
int PtyLine::waitMaster(short events, int timeoutMs) const
{
    pollfd fds[2] = {{m_master, events, 0}, {m_stopPipe[0], POLLIN, 0}};
    for (;;) {
        const int n = ::poll(fds, 2, timeoutMs);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (fds[1].revents & POLLIN))
            return Stopped;
        if (n == 0)
            return 0;
        if (fds[0].revents & (POLLERR | POLLNVAL))
            return Stopped;
        if (fds[0].revents & POLLHUP) {
            // No slave open (cannot happen while we hold one); avoid spinning anyway.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        return 1;
    }
}

int PtyLine::readByte(int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            wait = left < 0 ? 0 : int(left);
        }
        const int ready = waitMaster(POLLIN, wait);
        if (ready == Stopped)
            return Stopped;
        if (ready == 0)
            return TimedOut;
        unsigned char byte = 0;
        if (::read(m_master, &byte, 1) == 1)
            return byte;
    }
}

bool PtyLine::send(const QByteArray &data, int pacingBaud, int stallMs)
{
    const qint64 bytesPerSecond = pacingBaud / 10;
    const auto start = Clock::now();
    int sent = 0;
    auto lastProgress = start;
    while (sent < data.size()) {
        int due = int(data.size());
        if (pacingBaud > 0) {
            const auto us =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
            due = int(std::min<qint64>(data.size(), us * bytesPerSecond / 1000000 + 1));
            if (due <= sent) {
                // Bytes are handed over in slices of about a millisecond, as a UART's FIFO or a
                // USB adapter delivers them, not one wake-up per byte.
                const qint64 slice = std::max<qint64>(1, bytesPerSecond / 1000);
                const qint64 nextUs = (qint64(sent) + slice - 1) * 1000000 / bytesPerSecond;
                std::this_thread::sleep_until(start + std::chrono::microseconds(nextUs));
                continue;
            }
        }
        // The pty may report room and still take nothing, so progress is what counts.
        const int ready = waitMaster(POLLOUT, stallMs);
        if (ready == Stopped)
            return false;
        // Keep no more than a line's worth queued before the program: bytes pushed far ahead
        // sit in the pty's buffers, where a purge on its side does not reliably reach them.
        const int queued = unread();
        const size_t chunk = size_t(std::min(due - sent, MaxAhead));
        const ssize_t n =
            ready && queued < MaxAhead ? ::write(m_master, data.constData() + sent, chunk) : 0;
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (n > 0) {
            sent += int(n);
            lastProgress = Clock::now();
            continue;
        }
        if (Clock::now() - lastProgress >= std::chrono::milliseconds(stallMs)) {
            // Nobody reads: what the device sent is lost on the line.
            tcflush(m_slave, TCIFLUSH);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

qint64 PtyLine::writeNow(const QByteArray &data)
{
    const ssize_t written = ::write(m_master, data.constData(), size_t(data.size()));
    return written < 0 ? 0 : qint64(written);
}

int PtyLine::unread() const
{
    int queued = 0;
    ::ioctl(m_slave, TIOCINQ, &queued);
    return queued;
}

} // namespace tirel::sim

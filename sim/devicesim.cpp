#include "sim/devicesim.h"

#include "sim/archivegen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <mutex>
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

constexpr int UnitBaud = 115200;
constexpr int ResultCells = 32256;
// An answer that the PC has not taken for this long is given up: the port was closed.
constexpr int StallMs = 1000;
// Bytes written ahead of what the PC has read.
constexpr int MaxAhead = 1024;
// The unit waits this long for each byte of a table frame.
constexpr int FrameByteTimeoutMs = 1000;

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

void appendLe(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

quint8 sum8(const QByteArray &data)
{
    quint8 sum = 0;
    for (char c : data)
        sum = quint8(sum + quint8(c));
    return sum;
}

} // namespace

quint16 crc16Modbus(const QByteArray &bytes)
{
    quint16 crc = 0xFFFF;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

QByteArray buildArchiveSet(const QList<QByteArray> &archives, Kind kind, qint32 baud)
{
    // The set is laid out exactly as the program reads it back, at every speed.
    const quint8 speedIndex = baud == 9600 ? 1 : (baud == 19200 ? 2 : 3);
    return generateDownload(QVector<QByteArray>(archives.begin(), archives.end()), speedIndex,
                            quint8(kind));
}

QList<QByteArray> readArchiveFolder(const QString &folder)
{
    QList<QByteArray> archives;
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral("*.vlx")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            archives << file.readAll();
    }
    return archives;
}

QByteArray resultArrayBytes(const QVector<quint16> &cells)
{
    QByteArray bytes(2 * ResultCells, char(0xFF));
    for (int i = 0; i < cells.size() && i < ResultCells; ++i) {
        bytes[2 * i] = char(cells[i] & 0xFF);
        bytes[2 * i + 1] = char(cells[i] >> 8);
    }
    return bytes;
}

struct DeviceSimulator::Private {
    mutable std::mutex mutex;
    DeviceConfig config;
    Observed observed;
    int master = -1;
    int slave = -1;
    int stopPipe[2] = {-1, -1};
    std::thread thread;
    std::atomic<bool> running{false};
    QString link;
    QString slaveName;

    enum { Stopped = -2, TimedOut = -1 };

    DeviceConfig snapshot() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return config;
    }

    int ownBaud(const DeviceConfig &c) const { return c.kind == MeasuringUnit ? UnitBaud : c.baud; }

    int lineBaud() const
    {
        termios t{};
        if (tcgetattr(master, &t) != 0)
            return 0;
        return baudOfSpeed(cfgetospeed(&t));
    }

    // Waits for the master to become readable (or writable). Returns 1 when ready, 0 on
    // time-out, Stopped when the simulator is being stopped.
    int waitMaster(short events, int timeoutMs) const
    {
        pollfd fds[2] = {{master, events, 0}, {stopPipe[0], POLLIN, 0}};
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

    // One byte received at the device's own speed; bytes at another speed are dropped.
    // timeoutMs < 0 waits without limit.
    int readByte(int timeoutMs)
    {
        const auto deadline =
            Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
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
            const ssize_t n = ::read(master, &byte, 1);
            if (n != 1)
                continue;
            const DeviceConfig c = snapshot();
            std::lock_guard<std::mutex> lock(mutex);
            if (lineBaud() != ownBaud(c)) {
                ++observed.ignoredBytes;
                continue;
            }
            observed.received.append(char(byte));
            return byte;
        }
    }

    // Sends bytes, paced at the line speed when asked. False when the PC stopped taking them
    // (the rest is dropped) or the simulator stops.
    bool send(const QByteArray &data, const DeviceConfig &c)
    {
        const qint64 bytesPerSecond = ownBaud(c) / 10;
        const auto start = Clock::now();
        int sent = 0;
        auto lastProgress = start;
        while (sent < data.size()) {
            int due = int(data.size());
            if (c.pacing) {
                const auto us =
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start)
                        .count();
                due = int(std::min<qint64>(data.size(), us * bytesPerSecond / 1000000 + 1));
                if (due <= sent) {
                    // Bytes are handed over in slices of about a millisecond, as a UART's FIFO
                    // or a USB adapter delivers them, not one wake-up per byte.
                    const qint64 slice = std::max<qint64>(1, bytesPerSecond / 1000);
                    const qint64 nextUs = (qint64(sent) + slice - 1) * 1000000 / bytesPerSecond;
                    std::this_thread::sleep_until(start + std::chrono::microseconds(nextUs));
                    continue;
                }
            }
            // The pty may report room and still take nothing, so progress is what counts.
            const int ready = waitMaster(POLLOUT, StallMs);
            if (ready == Stopped)
                return false;
            // Keep no more than a line's worth queued before the PC: bytes pushed far ahead sit in
            // the pty's buffers, where a purge on the PC side does not reliably reach them.
            int queued = 0;
            ::ioctl(slave, TIOCINQ, &queued);
            const size_t chunk = size_t(std::min(due - sent, MaxAhead));
            const ssize_t n =
                ready && queued < MaxAhead ? ::write(master, data.constData() + sent, chunk) : 0;
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            if (n > 0) {
                sent += int(n);
                lastProgress = Clock::now();
                continue;
            }
            if (Clock::now() - lastProgress >= std::chrono::milliseconds(StallMs)) {
                // Nobody reads: what the device sent is lost on the line.
                tcflush(slave, TCIFLUSH);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return true;
    }

    // A data answer under the faults that cut it short.
    bool sendAnswer(QByteArray answer, const DeviceConfig &c)
    {
        if (c.faults.stopAfterBytes >= 0 && c.faults.stopAfterBytes < answer.size())
            answer.truncate(c.faults.stopAfterBytes);
        return send(answer, c);
    }

    // Data + Sum8, under the data faults; header goes before the data.
    QByteArray guarded(const QByteArray &header, QByteArray data, const Faults &f)
    {
        quint8 sum = sum8(data);
        if (f.badSum)
            sum ^= 0x01;
        if (f.flipDataByte >= 0 && f.flipDataByte < data.size())
            data[f.flipDataByte] = char(data[f.flipDataByte] ^ 0x01);
        return header + data + char(sum);
    }

    QByteArray flowMeterSet(const DeviceConfig &c) const
    {
        if (!c.downloadImage.isEmpty())
            return c.downloadImage;
        QList<QByteArray> archives = c.archives;
        if (!c.archiveFolder.isEmpty())
            archives = readArchiveFolder(c.archiveFolder);
        return buildArchiveSet(archives, c.kind, c.baud);
    }

    void sendArchives(const DeviceConfig &c)
    {
        QByteArray header;
        QByteArray data;
        if (c.kind == MeasuringUnit) {
            appendLe(header, quint32(c.blockA.size()), 2);
            appendLe(header, quint32(c.blockB.size()), 2);
            data = c.blockA + c.blockB;
        } else {
            data = flowMeterSet(c);
            appendLe(header, quint32(data.size()), c.kind == FlowMeter3 ? 3 : 2);
        }
        sendAnswer(guarded(header, data, c.faults), c);
    }

    void sendPlaceList(const DeviceConfig &c)
    {
        QByteArray answer;
        for (quint16 number : c.memory.placeNumbers)
            appendLe(answer, number, 2);
        sendAnswer(answer, c);
    }

    void sendTable(const DeviceConfig &c, quint8 command)
    {
        QByteArray table = command == 0x20 ? c.memory.tableCh : c.memory.tableK;
        table = table.leftJustified(38, '\0', true);
        sendAnswer(table, c);
    }

    void loadTable(const DeviceConfig &c, quint8 command)
    {
        const Faults &f = c.faults;
        if (f.silentAt == TableStep::CommandAck)
            return;
        if (!send(QByteArray(1, char(f.commandReply)), c) || f.commandReply != 0x30)
            return;
        const int frameSize = c.oldSoftware ? 41 : 40;
        QByteArray frame;
        while (frame.size() < frameSize) {
            const int b = readByte(FrameByteTimeoutMs);
            if (b < 0)
                break;
            frame.append(char(b));
        }
        bool stored = false;
        bool intact = false;
        if (frame.size() == frameSize) {
            const QByteArray covered = frame.left(frameSize - 2);
            const quint16 crc =
                quint16(quint8(frame[frameSize - 2]) | (quint8(frame[frameSize - 1]) << 8));
            intact = crc16Modbus(covered) == crc;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            observed.lastLoadCommand = command;
            observed.lastLoadFrame = frame;
            observed.lastLoadIntact = intact;
            if (intact) {
                UnitMemory &m = config.memory;
                if (c.oldSoftware) {
                    const int place = quint8(frame[0]);
                    if (place < 20) {
                        m.places[place] = frame.mid(1, 38);
                        m.placeNumbers[place] = quint16(quint8(frame[1]) | (quint8(frame[2]) << 8));
                        stored = true;
                    }
                } else {
                    const QByteArray table = frame.left(38);
                    if (command == 0x22)
                        m.tableCh = table;
                    else if (command == 0x23)
                        m.tableK = table;
                    else
                        m.tableStar = table;
                    stored = true;
                }
            }
        }
        if (frame.size() < frameSize || f.silentAt == TableStep::DataAck)
            return;
        const int reply = f.dataReply >= 0 ? f.dataReply : (stored ? 0x30 : 0x31);
        send(QByteArray(1, char(reply)), c);
    }

    // Streams until 0x1E. Any other command ends the stream too and is returned to be handled,
    // so that a PC that went away without 0x1E finds the unit again with its next probe.
    int streamResults(const DeviceConfig &c)
    {
        if (c.liveIntervalMs <= 0)
            return streamAtLineRate(c);
        int index = 0;
        int frames = 0;
        for (;;) {
            const int b = readByte(std::max(1, c.liveIntervalMs));
            if (b == Stopped)
                return Stopped;
            if (b == 0x1E) {
                std::lock_guard<std::mutex> lock(mutex);
                ++observed.liveStops;
                return TimedOut;
            }
            if (b >= 0)
                return b;
            if (index >= c.liveResults.size()) {
                if (!c.liveRepeat || c.liveResults.isEmpty())
                    continue;
                index = 0;
            }
            const quint32 value = c.liveResults[index++];
            QByteArray frame;
            frame.append(char(0x80 | (value & 0x7F)));
            frame.append(char((value >> 7) & 0x7F));
            frame.append(char((value >> 14) & 0x7F));
            ++frames;
            if (c.faults.liveNoiseEvery > 0 && frames % c.faults.liveNoiseEvery == 0)
                frame += c.faults.liveNoise;
            if (!send(frame, c))
                return TimedOut; // nobody reads: the PC went away without stopping the stream
        }
    }

    // The stream at the full rate of the line: frames are due by the clock, whether the PC
    // takes them or not. What the PC side's buffers cannot hold is lost, as on a real line;
    // only a frame already begun is finished first, so the stream stays in step.
    int streamAtLineRate(const DeviceConfig &c)
    {
        const qint64 framesPerSecond = UnitBaud / 10 / 3;
        const auto start = Clock::now();
        qint64 made = 0;
        int index = 0;
        QByteArray begun; // the rest of a frame that the line took only in part
        for (;;) {
            const int b = readByte(1);
            if (b == Stopped)
                return Stopped;
            if (b == 0x1E) {
                std::lock_guard<std::mutex> lock(mutex);
                ++observed.liveStops;
                return TimedOut;
            }
            if (b >= 0)
                return b;
            const qint64 us =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
            const qint64 due = us * framesPerSecond / 1000000;
            QByteArray burst = begun;
            const int begunBytes = int(begun.size());
            while (made < due) {
                quint32 value = 0;
                if (!c.liveResults.isEmpty()) {
                    value = c.liveResults[index];
                    index = (index + 1) % int(c.liveResults.size());
                }
                burst.append(char(0x80 | (value & 0x7F)));
                burst.append(char((value >> 7) & 0x7F));
                burst.append(char((value >> 14) & 0x7F));
                ++made;
            }
            if (burst.isEmpty())
                continue;
            ssize_t written = ::write(master, burst.constData(), size_t(burst.size()));
            const qint64 n = written < 0 ? 0 : qint64(written);
            const qint64 newFrames = (burst.size() - begunBytes) / 3;
            qint64 sent = 0;
            qint64 lost = 0;
            if (n < begunBytes) {
                begun = begun.mid(int(n));
                lost = newFrames;
            } else {
                if (begunBytes > 0)
                    ++sent; // the frame begun earlier is whole now
                const qint64 newBytes = n - begunBytes;
                const int partial = int(newBytes % 3);
                sent += newBytes / 3;
                lost = newFrames - newBytes / 3 - (partial != 0 ? 1 : 0);
                begun = partial != 0 ? burst.mid(int(n), 3 - partial) : QByteArray();
            }
            std::lock_guard<std::mutex> lock(mutex);
            observed.liveFramesSent += sent;
            observed.liveFramesLost += lost;
        }
    }

    // Handles one command; returns a command that arrived meanwhile and is still to be handled.
    int handle(quint8 command)
    {
        const DeviceConfig c = snapshot();
        if (c.faults.silent)
            return TimedOut;
        const bool unit = c.kind == MeasuringUnit;
        switch (command) {
        case 0x55: {
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++observed.probes;
            }
            const int reply = c.faults.probeReply >= 0 ? c.faults.probeReply : int(c.kind);
            send(QByteArray(1, char(reply)), c);
            break;
        }
        case 0x1A:
            sendArchives(c);
            break;
        case 0x1B:
            if (unit)
                sendPlaceList(c);
            break;
        case 0x1C:
        case 0x22:
        case 0x23:
            if (unit)
                loadTable(c, command);
            break;
        case 0x1D:
            if (unit) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    ++observed.liveStarts;
                }
                return streamResults(c);
            }
            break;
        case 0x1E:
            if (unit) {
                std::lock_guard<std::mutex> lock(mutex);
                ++observed.liveStops;
            }
            break;
        case 0x1F:
            if (unit)
                sendAnswer(guarded(QByteArray(), resultArrayBytes(c.resultArray), c.faults), c);
            break;
        case 0x20:
        case 0x21:
            if (unit)
                sendTable(c, command);
            break;
        default:
            break; // unknown commands are ignored, as the devices do
        }
        return TimedOut;
    }

    void run()
    {
        for (;;) {
            int b = readByte(-1);
            while (b >= 0)
                b = handle(quint8(b));
            if (b == Stopped)
                return;
        }
    }
};

DeviceSimulator::DeviceSimulator(const DeviceConfig &config) : d(std::make_unique<Private>())
{
    d->config = config;
    d->link = QDir(config.folder).absoluteFilePath(QStringLiteral("COM%1").arg(config.comNumber));
}

DeviceSimulator::~DeviceSimulator()
{
    stop();
}

bool DeviceSimulator::start(QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        stop();
        return false;
    };
    if (d->running)
        return true;
    if (d->config.folder.isEmpty())
        return fail(QStringLiteral("no folder for the port link"));
    if (!QDir().mkpath(d->config.folder))
        return fail(QStringLiteral("cannot create %1").arg(d->config.folder));
    char name[256] = {};
    if (::openpty(&d->master, &d->slave, name, nullptr, nullptr) != 0)
        return fail(QStringLiteral("openpty: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    d->slaveName = QString::fromLocal8Bit(name);
    termios t{};
    if (tcgetattr(d->slave, &t) == 0) {
        // Raw both ways: no echo, no line editing, no CR/LF translation. A cooked terminal
        // stands for a port that an earlier program left in a state of its own.
        if (!d->config.cooked)
            cfmakeraw(&t);
        cfsetspeed(&t, B9600);
        tcsetattr(d->slave, TCSANOW, &t);
    }
    ::fcntl(d->master, F_SETFL, ::fcntl(d->master, F_GETFL) | O_NONBLOCK);
    ::fcntl(d->master, F_SETFD, FD_CLOEXEC);
    ::fcntl(d->slave, F_SETFD, FD_CLOEXEC);
    if (::pipe(d->stopPipe) != 0)
        return fail(QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    QFile::remove(d->link);
    if (::symlink(name, QFile::encodeName(d->link).constData()) != 0)
        return fail(QStringLiteral("cannot make the link %1: %2")
                        .arg(d->link, QString::fromLocal8Bit(strerror(errno))));
    d->running = true;
    d->thread = std::thread([this] { d->run(); });
    return true;
}

void DeviceSimulator::stop()
{
    if (d->stopPipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(d->stopPipe[1], &byte, 1);
    }
    if (d->thread.joinable())
        d->thread.join();
    if (d->running || d->master >= 0) {
        const QFileInfo info(d->link);
        if (info.isSymLink() && info.symLinkTarget() == d->slaveName)
            QFile::remove(d->link);
    }
    for (int *fd : {&d->master, &d->slave, &d->stopPipe[0], &d->stopPipe[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    d->running = false;
}

bool DeviceSimulator::isRunning() const
{
    return d->running;
}

QString DeviceSimulator::linkPath() const
{
    return d->link;
}

QString DeviceSimulator::slavePath() const
{
    return d->slaveName;
}

DeviceConfig DeviceSimulator::config() const
{
    return d->snapshot();
}

void DeviceSimulator::update(const std::function<void(DeviceConfig &)> &change)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    change(d->config);
}

void DeviceSimulator::setFaults(const Faults &faults)
{
    update([&](DeviceConfig &c) { c.faults = faults; });
}

UnitMemory DeviceSimulator::memory() const
{
    return d->snapshot().memory;
}

Observed DeviceSimulator::observed() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->observed;
}

void DeviceSimulator::clearObserved()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->observed = Observed();
}

} // namespace tirel::sim

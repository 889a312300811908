/*
 * Runs a DeviceModel on its own thread and connects it to the bytes and speed of a PtyLine. The
 * thread waits for a byte or for the model's quiet time-out, passes either to the model under the
 * mutex and sends the bytes it returns with the mutex released. While the model streams at line
 * rate, a second loop paced by the clock takes over until another byte ends the stream. Callers on
 * other threads reach the model through the same mutex and get copies, so they can read and change
 * it during a run.
 */
#include "sim/devicesim.h"

#include "sim/ptyline.h"

#include <QDir>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace tirel::sim {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int UnitBaud = 115200;

} // namespace

struct DeviceSimulator::Private {
    mutable std::mutex mutex; // guards the model
    DeviceModel model;
    PtyLine line;
    QString link;
    std::thread thread;
    std::atomic<bool> running{false};

    // The answer goes out with the lock released: a paced or stalled send takes long.
    bool send(const QByteArray &answer)
    {
        // Most bytes of a table frame have no answer; returning here keeps them out of
        // answersSent.
        if (answer.isEmpty())
            return true;
        int pacing = 0;
        int stallMs = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            pacing = model.config().pacing ? model.ownBaud() : 0;
            stallMs = model.config().stallMs;
        }
        const bool sent = line.send(answer, pacing, stallMs);
        // The outcome goes back to the model before run() asks for its next time-out, so an
        // abandoned stream or table load has ended by then.
        std::lock_guard<std::mutex> lock(mutex);
        if (sent)
            model.answerSent();
        else
            model.answerAbandoned();
        return sent;
    }

    // The stream at the full rate of the line: frames are due by the clock, whether the PC
    // takes them or not. What the PC side's buffers cannot hold is lost, as on a real line;
    // only a frame already begun is finished first, so the stream stays in step.
    void streamAtLineRate()
    {
        const qint64 framesPerSecond = UnitBaud / 10 / 3;
        const auto start = Clock::now();
        qint64 made = 0;
        QByteArray begun; // the rest of a frame that the line took only in part
        for (;;) {
            const int b = line.readByte(1);
            if (b == PtyLine::Stopped)
                return;
            const int baud = line.lineBaud();
            if (b >= 0) {
                QByteArray answer;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    answer = model.receive(quint8(b), baud);
                    // A byte that leaves the stream running, such as one ignored for its speed,
                    // must not reset start or made; the next pass catches up on the elapsed time.
                    if (model.streamsAtLineRate())
                        continue;
                }
                // Sent outside the block above because send() locks the same mutex.
                send(answer);
                return;
            }
            const qint64 us =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
            // Counted from the start of the stream, so rounding down never adds up: 2500 us give 9
            // frames (9.6), 3600 us give 13, so 4 are new.
            const qint64 due = us * framesPerSecond / 1000000;
            QByteArray burst = begun;
            const int begunBytes = int(begun.size());
            {
                std::lock_guard<std::mutex> lock(mutex);
                burst += model.lineRateFrames(due - made);
            }
            // Advances even when the line takes nothing, so lost frames are not offered again.
            made = std::max(made, due);
            if (burst.isEmpty())
                continue;
            const qint64 n = line.writeNow(burst);
            const qint64 newFrames = (burst.size() - begunBytes) / 3;
            qint64 sent = 0;
            qint64 lost = 0;
            // Not even the old remainder fitted: keep what is left of it and drop all new frames,
            // since sending one now would break the 3-byte step.
            if (n < begunBytes) {
                begun = begun.mid(int(n));
                lost = newFrames;
            } else {
                if (begunBytes > 0)
                    ++sent; // the frame begun earlier is whole now
                // With 2 begun bytes and 4 new frames the burst is 14 bytes. If 9 go out, the old
                // frame and 2 new ones are sent, 1 is lost, and the third new frame's last 2 bytes
                // stay in begun, counted as neither until they leave.
                const qint64 newBytes = n - begunBytes;
                const int partial = int(newBytes % 3);
                sent += newBytes / 3;
                lost = newFrames - newBytes / 3 - (partial != 0 ? 1 : 0);
                begun = partial != 0 ? burst.mid(int(n), 3 - partial) : QByteArray();
            }
            std::lock_guard<std::mutex> lock(mutex);
            model.noteLineRateFrames(sent, lost);
        }
    }

    void run()
    {
        for (;;) {
            int timeoutMs = -1;
            bool lineRate = false;
            {
                std::lock_guard<std::mutex> lock(mutex);
                timeoutMs = model.quietTimeoutMs();
                lineRate = model.streamsAtLineRate();
            }
            if (lineRate) {
                streamAtLineRate();
                // The stream loop returns both on a stop and on a command; running tells them
                // apart.
                if (!running)
                    return;
                continue;
            }
            const int b = line.readByte(timeoutMs);
            if (b == PtyLine::Stopped)
                return;
            const int baud = line.lineBaud();
            QByteArray answer;
            {
                std::lock_guard<std::mutex> lock(mutex);
                answer = b == PtyLine::TimedOut ? model.quiet() : model.receive(quint8(b), baud);
            }
            send(answer);
        }
    }
};

DeviceSimulator::DeviceSimulator(const DeviceConfig &config) : d(std::make_unique<Private>())
{
    d->model = DeviceModel(config);
    d->link = QDir(config.folder).absoluteFilePath(QStringLiteral("COM%1").arg(config.comNumber));
}

DeviceSimulator::~DeviceSimulator()
{
    stop();
}

bool DeviceSimulator::start(QString *error)
{
    // Assigning to a std::thread that is still joinable would terminate the program.
    if (d->running)
        return true;
    const DeviceConfig c = config();
    if (!d->line.open(c.folder, c.comNumber, c.cooked, error))
        return false;
    d->running = true;
    d->thread = std::thread([this] { d->run(); });
    return true;
}

void DeviceSimulator::stop()
{
    // The order matters: running is cleared before the line wakes the thread, and the line is
    // closed only after the join, when the thread no longer uses it.
    d->running = false;
    d->line.stop();
    if (d->thread.joinable())
        d->thread.join();
    d->line.close();
}

QString DeviceSimulator::linkPath() const
{
    return d->link;
}

QString DeviceSimulator::slavePath() const
{
    return d->line.slavePath();
}

DeviceConfig DeviceSimulator::config() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->model.config();
}

void DeviceSimulator::update(const std::function<void(DeviceConfig &)> &change)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // The callback runs with the mutex held, so it must not call this object's other locking
    // methods. A wait already begun keeps its old time-out.
    change(d->model.config());
}

void DeviceSimulator::setFaults(const Faults &faults)
{
    update([&](DeviceConfig &c) { c.faults = faults; });
}

UnitMemory DeviceSimulator::memory() const
{
    return config().memory;
}

Observed DeviceSimulator::observed() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->model.observed();
}

void DeviceSimulator::clearObserved()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->model.clearObserved();
}

} // namespace tirel::sim

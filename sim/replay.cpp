#include "sim/replay.h"

#include "sim/ptyline.h"

#include <QDir>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tirel::sim {

namespace {

using Clock = std::chrono::steady_clock;

// The answer to the first command of live logging: the program purges its port right after
// sending it, so the device's first bytes must come after that purge even when replayed at once.
constexpr qint64 PurgeGraceUs = 100000;

QString hex(int byte)
{
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0'));
}

// The port where the recorded device answered: the last opened port that received bytes.
int devicePortOf(const QVector<TraceEvent> &events)
{
    int current = 0;
    int device = 0;
    int firstOpened = 0;
    for (const TraceEvent &e : events) {
        if (e.kind == TraceEvent::Open) {
            // A failed open clears the current port, so later reads are not credited to the port
            // before it. With opens of 1 and 3 and bytes read only after the second, the result is
            // 3.
            current = e.result == 0 ? e.portNumber : 0;
            if (current != 0 && firstOpened == 0)
                firstOpened = current;
        } else if (e.kind == TraceEvent::Read && current != 0) {
            device = current;
        }
    }
    if (device != 0)
        return device;
    return firstOpened != 0 ? firstOpened : 1;
}

} // namespace

struct TraceReplay::Private {
    ReplayOptions options;
    int port = 1;
    QVector<TraceEvent> script;
    PtyLine line;
    std::thread thread;

    mutable std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    State state = State::Playing;
    QString message;

    void finish(State to, const QString &text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The first verdict stays, with one exception: Done may still become Mismatch, because
        // run() goes on listening after the last event.
        if (state == State::Playing || (state == State::Done && to == State::Mismatch)) {
            state = to;
            message = text;
        }
        changed.notify_all();
    }

    // Sleeps until `until`; false when the replay is being stopped.
    bool pauseUntil(Clock::time_point until)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // wait_until returns the predicate, so running out of time gives true here and a stop
        // gives false, even when `until` has already passed.
        return !changed.wait_until(lock, until, [this] { return stopping; });
    }

    // Tells whether the device sends more before the next write or open; time-outs, purges, closes
    // and errors are passed over.
    bool readAhead(int from) const
    {
        for (int i = from; i < script.size(); ++i) {
            const TraceEvent::Kind kind = script[i].kind;
            if (kind == TraceEvent::Read)
                return true;
            if (kind == TraceEvent::Write || kind == TraceEvent::Open)
                return false;
        }
        return false;
    }

    // Where the play stands between two events of the script.
    struct Playhead {
        Clock::time_point anchor = Clock::now(); // when the program's last byte came
        qint64 anchorUs = 0;                     // and when it came in the recording
        quint32 expectedBaud = 0;                // the speed of the recorded open
        bool purged = false;                     // the program purged since its last byte
        int position = 0;                        // program bytes matched so far
    };

    // Each step plays one event; false when the replay has ended there (finish() says how).
    // The program's bytes of a write: each must come, at the recorded speed, as recorded.
    bool takeProgramBytes(const TraceEvent &e, Playhead &at)
    {
        for (char c : e.bytes) {
            const int expected = quint8(c);
            const int b = line.readByte(-1);
            if (b == PtyLine::Stopped) {
                finish(State::Stopped,
                       QStringLiteral("stopped at trace line %1, waiting for program byte %2 (%3)")
                           .arg(e.line)
                           .arg(at.position + 1)
                           .arg(hex(expected)));
                return false;
            }
            ++at.position;
            const int baud = line.lineBaud();
            const bool speedDiffers =
                at.expectedBaud != 0 && baud != 0 && quint32(baud) != at.expectedBaud;
            if (b != expected || speedDiffers) {
                const auto speed = [speedDiffers](quint32 value) {
                    return speedDiffers ? QStringLiteral(" at %1 baud").arg(value) : QString();
                };
                finish(
                    State::Mismatch,
                    QStringLiteral("program byte %1 (trace line %2) differs: expected "
                                   "%3%4, received %5%6")
                        .arg(at.position)
                        .arg(e.line)
                        .arg(hex(expected), speed(at.expectedBaud), hex(b), speed(quint32(baud))));
                return false;
            }
        }
        at.anchor = Clock::now();
        at.anchorUs = e.us;
        at.purged = false;
        return true;
    }

    // The device's bytes of a read, after the recorded gap or at once.
    bool sendDeviceBytes(const TraceEvent &e, Playhead &at)
    {
        const qint64 gapUs = std::max<qint64>(0, e.us - at.anchorUs);
        qint64 waitUs = options.asRecorded ? gapUs : 0;
        if (at.purged)
            waitUs = std::max(waitUs, PurgeGraceUs);
        at.purged = false;
        if (waitUs > 0 && !pauseUntil(at.anchor + std::chrono::microseconds(waitUs))) {
            finish(State::Stopped, QStringLiteral("stopped at trace line %1").arg(e.line));
            return false;
        }
        if (!line.send(e.bytes)) {
            finish(State::Mismatch,
                   QStringLiteral("the program stopped reading at trace line %1, where "
                                  "the recorded program read on")
                       .arg(e.line));
            return false;
        }
        return true;
    }

    // Silence long enough for the program's own time-out to expire again, once it has taken
    // what came before. Played as recorded, the gap does it.
    bool keepSilent(int index, const TraceEvent &e)
    {
        if (options.asRecorded || !readAhead(index + 1))
            return true;
        while (line.unread() > 0) {
            if (!pauseUntil(Clock::now() + std::chrono::milliseconds(1))) {
                finish(State::Stopped, QStringLiteral("stopped"));
                return false;
            }
        }
        const int ms = e.timeoutMs + std::max(50, e.timeoutMs / 2);
        if (!pauseUntil(Clock::now() + std::chrono::milliseconds(ms))) {
            finish(State::Stopped, QStringLiteral("stopped"));
            return false;
        }
        return true;
    }

    void run()
    {
        Playhead at;
        at.anchorUs = script.isEmpty() ? 0 : script.first().us;
        for (int i = 0; i < script.size(); ++i) {
            const TraceEvent &e = script[i];
            bool playing = true;
            switch (e.kind) {
            case TraceEvent::Open:
                at.expectedBaud = e.baud;
                break;
            case TraceEvent::Purge:
                at.purged = true;
                break;
            case TraceEvent::Write:
                playing = takeProgramBytes(e, at);
                break;
            case TraceEvent::Read:
                playing = sendDeviceBytes(e, at);
                break;
            case TraceEvent::Timeout:
                playing = keepSilent(i, e);
                break;
            case TraceEvent::Close:
            case TraceEvent::Error:
                break;
            }
            if (!playing)
                return;
        }
        finish(
            State::Done,
            QStringLiteral("played to the end: %1 bytes of the program matched").arg(at.position));
        // Anything more from the program is something the recording never saw.
        const int b = line.readByte(-1);
        if (b >= 0)
            finish(State::Mismatch,
                   QStringLiteral("program byte %1 comes after the end of the trace: received %2")
                       .arg(at.position + 1)
                       .arg(hex(b)));
    }
};

TraceReplay::TraceReplay(const ParsedTrace &trace, const ReplayOptions &options)
    : d(std::make_unique<Private>())
{
    d->options = options;
    // A chosen number changes only the port served; the events are still picked by the recorded
    // port.
    d->port = options.comNumber > 0 ? options.comNumber : devicePortOf(trace.events);
    const int recorded = devicePortOf(trace.events);
    bool inside = false;
    for (const TraceEvent &e : trace.events) {
        // An open decides for all events up to the next open, so those of other ports and of
        // failed opens fall out. With no successful open the script is empty and the replay is
        // Done at once.
        if (e.kind == TraceEvent::Open)
            inside = e.result == 0 && e.portNumber == recorded;
        if (inside)
            d->script << e;
    }
}

TraceReplay::~TraceReplay()
{
    // Destroying a std::thread that is still joinable would terminate the process.
    stop();
}

bool TraceReplay::start(QString *error)
{
    if (!d->line.open(d->options.folder, d->port, false, error))
        return false;
    d->thread = std::thread([this] { d->run(); });
    return true;
}

void TraceReplay::stop()
{
    {
        // The lock ends with this block: finish() takes the same mutex, and joining while holding
        // it could deadlock.
        std::lock_guard<std::mutex> lock(d->mutex);
        d->stopping = true;
        d->changed.notify_all();
    }
    // The flag ends a timed pause; this ends a waiting readByte(), which then returns Stopped. The
    // line is closed only after the join, as the thread uses it until then.
    d->line.stop();
    if (d->thread.joinable())
        d->thread.join();
    d->line.close();
}

TraceReplay::State TraceReplay::wait(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(d->mutex);
    const auto left = [this] { return d->state != State::Playing; };
    if (timeoutMs < 0)
        d->changed.wait(lock, left);
    else
        d->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), left);
    return d->state;
}

TraceReplay::State TraceReplay::state() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->state;
}

QString TraceReplay::message() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->message;
}

int TraceReplay::comNumber() const
{
    return d->port;
}

QString TraceReplay::linkPath() const
{
    return d->line.linkPath();
}

} // namespace tirel::sim

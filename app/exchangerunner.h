#pragma once

#include "link/linkstate.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace tirel {

// Runs the main window's exchanges with a device off the window thread, one at a time.
//
// start() hands the link (its port, its fields) to a thread of its own for the length of the
// exchange: the window does not touch the link until the exchange is over. The exchange is an
// ordinary blocking function over the link, the one the command-line tool calls. Its status
// texts and gauge reach the window as queued calls of the window's feedback; a question it
// needs halfway is asked on the window thread through ask() while the exchange waits. When it
// ends the port is handed back to the window thread, the feedback is the window's again, and
// `done` runs on the window thread.
//
// cancel() (the window's "Отмена") raises a flag that the exchange asks between steps and the
// port asks while a read waits, so that the exchange ends at the next byte as a broken link
// does; a question still open is answered with its fallback.
class ExchangeRunner : public QObject {
    Q_OBJECT

public:
    // How often the window hears a transfer's byte count while bytes flow.
    static constexpr int TransferReportMs = 50;

    ExchangeRunner(LinkState &link, QObject *parent = nullptr);
    ~ExchangeRunner() override; // cancels a running exchange and waits for it

    bool isRunning() const { return m_thread != nullptr; }
    // Runs `exchange` on its own thread with `ui` (called on the window thread) as the link's
    // feedback; `done(cancelled)` follows on the window thread. Nothing when one runs already.
    bool start(const Feedback &ui, std::function<void()> exchange,
               std::function<void(bool cancelled)> done);
    void cancel();
    bool cancelRequested() const { return m_cancel.load(); }
    // Ends a running exchange at once: cancels it, waits for its thread and gives the link
    // back, then runs its `done(true)` (the window is closing, or a signal ends the session).
    void cancelAndWait();

    // From the exchange's thread: runs `question` on the window thread and returns its
    // answer; `fallback` when the exchange was cancelled before the answer came.
    template <typename T> T ask(std::function<T()> question, T fallback);

Q_SIGNALS:
    // The window disables its commands and shows "Отмена" while one runs.
    void runningChanged(bool running);

private Q_SLOTS:
    void runPosted();

private:
    // Hands `call` to the window thread. The calls wait in a queue of our own under a standard
    // mutex, so that what the exchange wrote before is visibly the window's afterwards (also to
    // ThreadSanitizer, which does not see inside Qt's event queue).
    void post(std::function<void()> call);
    void finish(quint64 run);
    Feedback queuedFeedback(const Feedback &ui);
    bool waitAnswer(const std::shared_ptr<struct PendingAnswer> &pending);

    LinkState &m_link;
    QThread *m_thread = nullptr;
    quint64 m_run = 0; // which start() a finish belongs to
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_over{false}; // the exchange's thread has done its last step
    std::mutex m_postedMutex;
    std::deque<std::function<void()>> m_posted;
    std::function<void(bool)> m_done;
    Feedback m_savedUi;
    std::function<bool()> m_savedCancelled;
};

struct PendingAnswer {
    std::mutex mutex;
    std::condition_variable answered;
    bool ready = false;
};

template <typename T> T ExchangeRunner::ask(std::function<T()> question, T fallback)
{
    auto pending = std::make_shared<PendingAnswer>();
    auto answer = std::make_shared<T>(fallback);
    post([pending, answer, question] {
        T value = question();
        const std::lock_guard<std::mutex> lock(pending->mutex);
        *answer = std::move(value);
        pending->ready = true;
        pending->answered.notify_all();
    });
    if (!waitAnswer(pending))
        return fallback;
    const std::lock_guard<std::mutex> lock(pending->mutex);
    return *answer;
}

} // namespace tirel

#include "app/exchangerunner.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>

#include <chrono>

namespace tirel {

ExchangeRunner::ExchangeRunner(LinkState &link, QObject *parent) : QObject(parent), m_link(link) {}

ExchangeRunner::~ExchangeRunner()
{
    cancelAndWait();
}

void ExchangeRunner::post(std::function<void()> call)
{
    {
        const std::lock_guard<std::mutex> lock(m_postedMutex);
        m_posted.push_back(std::move(call));
    }
    QMetaObject::invokeMethod(this, "runPosted", Qt::QueuedConnection);
}

void ExchangeRunner::runPosted()
{
    std::function<void()> call;
    {
        const std::lock_guard<std::mutex> lock(m_postedMutex);
        if (m_posted.empty())
            return;
        call = std::move(m_posted.front());
        m_posted.pop_front();
    }
    call();
}

Feedback ExchangeRunner::queuedFeedback(const Feedback &ui)
{
    // Each report is a copy sent to the window thread; the exchange never waits for it,
    // except for the hint, a box that the scan's end waits for as it always has.
    Feedback queued;
    if (ui.status)
        queued.status = [this, status = ui.status](const QString &text) {
            post([status, text] { status(text); });
        };
    if (ui.gauge)
        queued.gauge = [this, gauge = ui.gauge](int value) {
            post([gauge, value] { gauge(value); });
        };
    // The count of a transfer goes out at every byte; the window hears of it every
    // TransferReportMs (and of its last byte), which keeps the bar moving at any line speed
    // without a call per byte in the window's queue.
    if (ui.transferred)
        queued.transferred = [this, transferred = ui.transferred,
                              clock = std::make_shared<QElapsedTimer>()](qint64 received,
                                                                         qint64 total) {
            if (clock->isValid() && clock->elapsed() < TransferReportMs && received < total)
                return;
            clock->start();
            post([transferred, received, total] { transferred(received, total); });
        };
    if (ui.probing)
        queued.probing = [this, probing = ui.probing](quint8 port, quint32 baud, int attempt,
                                                      int attempts) {
            post([probing, port, baud, attempt, attempts] {
                probing(port, baud, attempt, attempts);
            });
        };
    if (ui.busy)
        queued.busy = [this, busy = ui.busy](bool on) { post([busy, on] { busy(on); }); };
    if (ui.hint)
        queued.hint = [this, hint = ui.hint](const QString &text) {
            ask<bool>(
                [hint, text] {
                    hint(text);
                    return true;
                },
                false);
        };
    return queued;
}

bool ExchangeRunner::start(const Feedback &ui, std::function<void()> exchange,
                           std::function<void(bool cancelled)> done)
{
    if (m_thread)
        return false;
    m_cancel = false;
    m_over = false;
    m_done = std::move(done);
    const quint64 run = ++m_run;
    QThread *window = thread();
    m_thread = QThread::create([this, run, window, exchange = std::move(exchange)] {
        exchange();
        // The port goes back before the window hears of the end.
        m_link.port.moveToThread(window);
        post([this, run] { finish(run); });
        m_over.store(true, std::memory_order_release);
    });
    // The link is the exchange's from here on.
    m_savedUi = m_link.ui;
    m_savedCancelled = m_link.cancelled;
    m_link.ui = queuedFeedback(ui);
    m_link.cancelled = [this] { return m_cancel.load(); };
    m_link.port.setCancelFlag(&m_cancel);
    m_link.port.moveToThread(m_thread);
    Q_EMIT runningChanged(true);
    m_thread->start();
    return true;
}

void ExchangeRunner::cancel()
{
    if (m_thread)
        m_cancel = true;
}

void ExchangeRunner::finish(quint64 run)
{
    if (!m_thread || run != m_run)
        return; // cancelAndWait has finished this run already
    m_thread->wait();
    // Everything the exchange's thread did is the window thread's from here on.
    while (!m_over.load(std::memory_order_acquire))
        QThread::yieldCurrentThread();
    delete m_thread;
    m_thread = nullptr;
    m_link.port.setCancelFlag(nullptr);
    m_link.ui = m_savedUi;
    m_link.cancelled = m_savedCancelled;
    m_savedUi = Feedback();
    m_savedCancelled = nullptr;
    const bool cancelled = m_cancel.load();
    const std::function<void(bool)> done = std::move(m_done);
    m_done = nullptr;
    Q_EMIT runningChanged(false);
    if (done)
        done(cancelled);
}

void ExchangeRunner::cancelAndWait()
{
    if (!m_thread)
        return;
    m_cancel = true;
    m_thread->wait();
    // Reports still queued would reach a window that is going: the run ends here.
    {
        const std::lock_guard<std::mutex> lock(m_postedMutex);
        m_posted.clear();
    }
    finish(m_run);
}

bool ExchangeRunner::waitAnswer(const std::shared_ptr<PendingAnswer> &pending)
{
    std::unique_lock<std::mutex> lock(pending->mutex);
    while (!pending->ready) {
        if (m_cancel.load())
            return false;
        pending->answered.wait_for(lock, std::chrono::milliseconds(ComPort::CancelSliceMs));
    }
    return true;
}

} // namespace tirel

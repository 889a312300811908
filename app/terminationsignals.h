#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace tirel {

struct AppState;
class TMainForm;

// SIGTERM, SIGINT and SIGHUP as ordinary events of the window thread: the handler only
// writes the signal's number into a socket pair, whose other end a notifier reads. A second
// signal, or the first one not handled within a second (the window thread held), ends the
// process at once, with the driver endpoint's socket removed.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override; // the earlier handlers come back

    bool isInstalled() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void received(int signalNumber);

private:
    void readSignal();

    struct EarlierActions;

    int m_fds[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
    std::unique_ptr<EarlierActions> m_earlier;
};

// Runs the window's event loop until the operator closes the main window or one of the
// signals arrives (also one that came before the loop started: install `termination` before
// the windows are made), then ends the session as closing the main window does: a running
// logging session stops the unit and closes its file, the port closes, the driver endpoint
// goes. A box or viewer open at the signal ends, and none opens after it.
int RunUntilClosed(TMainForm &mainForm, AppState &app, TerminationSignals &termination);

} // namespace tirel

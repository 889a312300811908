#pragma once

#include "link/comport.h"
#include "protocol/commands.h"

#include <QString>

#include <functional>

namespace tirel {

// How an exchange shows its progress on the main window (or on a terminal).
struct Feedback {
    std::function<void(const QString &)> status; // PanelMsg := text, repainted at once
    std::function<void(int)> gauge;              // -1 hides the bar, 0..100 shows and sets it
    std::function<void(bool)> busy;              // wait cursor on / off
    // After "НЕТ СОЕДИНЕНИЯ": why a port could not be used and how to mend it (a second line
    // under the scan's text). Not called when there is nothing to add.
    std::function<void(const QString &)> hint;
    // Bytes of a transfer's answer received so far, of all it will bring: called at every
    // byte, so the receiver decides how often to show it (the gauge keeps its 1 % steps).
    std::function<void(qint64 received, qint64 total)> transferred;
    // A scan sends its probe on this port at this speed: try `attempt` (from 0) of at most
    // `attempts`. Port 0: the scan is over, whatever it found.
    std::function<void(quint8 port, quint32 baud, int attempt, int attempts)> probing;

    void showStatus(const QString &text) const
    {
        if (status)
            status(text);
    }
    void setGauge(int value) const
    {
        if (gauge)
            gauge(value);
    }
    void setBusy(bool on) const
    {
        if (busy)
            busy(on);
    }
    void showHint(const QString &text) const
    {
        if (hint)
            hint(text);
    }
    void showTransferred(qint64 received, qint64 total) const
    {
        if (transferred)
            transferred(received, total);
    }
    void showProbing(quint8 port, quint32 baud, int attempt, int attempts) const
    {
        if (probing)
            probing(port, baud, attempt, attempts);
    }
};

// State of the serial link, owned by the application and shared by every exchange.
struct LinkState {
    QString WorkDir; // the directory of every work file, fixed at start-up
    quint8 PortNumber = 1;
    quint8 SpeedIndex = 2;
    DeviceKindValue DeviceKind = KindUnknown;
    quint8 LinkResult = 0;
    bool Connected = false;
    ComPort port;
    // Read time-out of the probe and of the exchanges that follow it. Tests shorten it.
    int probeTimeoutMs = 1000;
    Feedback ui;
    // A scan pinned to one known port (1..16) and, for the full scan, one speed index (1..3);
    // 0 scans as usual. With a port the port file is neither read nor, after a failure,
    // deleted.
    quint8 onlyPort = 0;
    quint8 onlySpeedIndex = 0;
    // Asked between steps of a scan and between bytes of a download: true ends the exchange
    // as a broken link does (the command-line tool sets it on SIGINT, SIGTERM and SIGHUP).
    std::function<bool()> cancelled;

    bool cancelRequested() const { return cancelled && cancelled(); }

    // Work file paths are WorkDir + "/" + name, by plain concatenation.
    QString workPath(const QString &name) const { return WorkDir + QLatin1Char('/') + name; }
};

// Closes the port and clears Connected: the one way an exchange gives the link back.
inline void CloseLink(LinkState &link)
{
    link.port.Close();
    link.Connected = false;
}

} // namespace tirel

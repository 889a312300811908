#pragma once

#include "link/comport.h"

#include <QString>

#include <functional>

namespace tirel {

// How an exchange shows its progress on the main window (or on a terminal).
struct Feedback {
    std::function<void(const QString &)> status; // PanelMsg := text, repainted at once
    std::function<void(int)> gauge;              // -1 hides the bar, 0..100 shows and sets it
    std::function<void(bool)> busy;              // wait cursor on / off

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
};

// State of the serial link, owned by the application and shared by every exchange.
struct LinkState {
    QString WorkDir;
    quint8 PortNumber = 1;
    quint8 SpeedIndex = 2;
    quint8 DeviceKind = 0;
    quint8 LinkResult = 0;
    bool Connected = false;
    ComPort port;
    // Read time-out of the probe and of the exchanges that follow it. Tests shorten it.
    int probeTimeoutMs = 1000;
    Feedback ui;

    QString workPath(const QString &name) const { return WorkDir + QLatin1Char('/') + name; }
};

} // namespace tirel

#pragma once

#include "link/linkstate.h"

#include <QByteArray>

namespace tirel {

// Status texts of the scans.
inline const QString &textConnected()
{
    static const QString text = QStringLiteral("СОЕДИНЕНИЕ УСТАНОВЛЕНО");
    return text;
}
inline const QString &textNotConnected()
{
    static const QString text = QStringLiteral("НЕТ СОЕДИНЕНИЯ");
    return text;
}
inline const QString &textCheckingLink()
{
    static const QString text = QStringLiteral("проверка связи");
    return text;
}

// The second line under "НЕТ СОЕДИНЕНИЯ" when the system refused the user a port: which port,
// and how to get access to it.
QString portPermissionHint(const QString &device);

// The port file of state.WorkDir into state.PortNumber and state.SpeedIndex (see portfile.h).
void LoadPortSettings(LinkState &state);
void SavePortSettings(const LinkState &state);

// One probe on the open port: purge the receive side, read time-out probeTimeoutMs, send 0x55,
// read one byte. True when a byte came and is one of `accepted`; the byte goes to *reply.
bool Probe(LinkState &state, const QByteArray &accepted, quint8 *reply = nullptr);

// Both scans honour state.onlyPort / onlySpeedIndex (one known port, no search) and stop early
// when state.cancelRequested(); a failed scan passes a permission problem to state.ui.hint.

// The full scan: 16 ports from PortNumber, each at up to three speeds from SpeedIndex,
// accepting 0xA5, 0xAA and 0xAB. On success the port stays open at the found speed,
// Connected is set, DeviceKind holds the reply, the port file is saved and the status shows
// "СОЕДИНЕНИЕ УСТАНОВЛЕНО"; otherwise "НЕТ СОЕДИНЕНИЯ" and the port file is deleted.
// The caller shows "проверка связи" before it. Returns Connected.
bool FindDevice(LinkState &state);

// The measuring-unit scan: 16 ports from PortNumber at 115200 baud, accepting 0xA5 only.
// Leaves SpeedIndex at 3 and DeviceKind unchanged. Shows only "НЕТ СОЕДИНЕНИЯ" on failure;
// callers show "СОЕДИНЕНИЕ УСТАНОВЛЕНО" when they start their exchange. Returns Connected.
bool FindMeasuringUnit(LinkState &state);

} // namespace tirel

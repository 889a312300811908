/*
 * Searches the serial ports for a device by opening them in turn, sending a probe byte and testing
 * the one-byte reply against an accepted set. Both scans work directly on the caller's LinkState:
 * PortNumber and SpeedIndex are the search position, so what they hold when a probe succeeds is
 * what gets saved. A ScanScope brackets each scan and settles its outcome through found() or
 * failed(). After a success the port is left open for the exchange that follows.
 */
#include "link/discovery.h"

#include "protocol/commands.h"
#include "protocol/portfile.h"

namespace tirel {

namespace {

// Wraps within 1..PortCount: with 16 ports, 16 is followed by 1. Port 0 is kept out because
// showProbing() uses it to say that the scan is over.
quint8 nextPort(quint8 port)
{
    const quint8 next = quint8(port + 1);
    return next > PortCount ? 1 : next;
}

// Cycles 1, 2, 3, 1, so three steps from a valid index lead back to it.
quint8 nextSpeed(quint8 speed)
{
    const quint8 next = quint8(speed + 1);
    return next > 3 ? 1 : next;
}

// What a scan has learnt besides its outcome: the first port that the system refused to the
// user. The machine's ports are listed once for the whole scan.
class ScanScope {
public:
    explicit ScanScope(LinkState &state) : m_state(state) { m_state.port.beginScan(); }
    // Runs on each return path of a scan, cancelled ones included, so endScan() always pairs with
    // beginScan(). The closing progress call comes after the scan's status text.
    ~ScanScope()
    {
        m_state.port.endScan();
        m_state.ui.showProbing(0, 0, 0, 0);
    }
    ScanScope(const ScanScope &) = delete;
    ScanScope &operator=(const ScanScope &) = delete;

    quint8 open(quint8 portNumber, quint32 baud)
    {
        const quint8 result = m_state.port.OpenPort(portNumber, baud);
        // Only the first refusal is kept. The name is taken at once because the next open replaces
        // it.
        if (m_deniedPort.isEmpty() && m_state.port.lastOpenDenied())
            m_deniedPort = m_state.port.lastDeviceName();
        return result;
    }

    bool found()
    {
        m_state.Connected = true;
        SavePortSettings(m_state);
        return true;
    }

    // Returns false so that a scan can return the call itself. The link is closed before the
    // cancel test, so an interrupted scan gives the port back too.
    bool failed()
    {
        CloseLink(m_state);
        // An interrupted scan found nothing out: the port file stays, and nothing is shown.
        if (m_state.cancelRequested())
            return false;
        m_state.ui.showStatus(textNotConnected());
        if (!m_deniedPort.isEmpty())
            m_state.ui.showHint(portPermissionHint(m_deniedPort));
        // A scan pinned to one port did not search; the remembered port stays remembered.
        if (m_state.onlyPort == 0)
            DeletePortSettings(m_state.WorkDir);
        return false;
    }

private:
    LinkState &m_state;
    QString m_deniedPort;
};

} // namespace

void LoadPortSettings(LinkState &state)
{
    LoadPortSettings(state.WorkDir, state.PortNumber, state.SpeedIndex);
}

void SavePortSettings(const LinkState &state)
{
    SavePortSettings(state.WorkDir, state.PortNumber, state.SpeedIndex);
}

bool Probe(LinkState &state, const QByteArray &accepted, quint8 *reply)
{
    ComPort &port = state.port;
    port.PurgeReceive();
    port.SetReadTimeout(state.probeTimeoutMs);
    // A failed write is not tested: it shows as a missing reply.
    port.WriteByte(Cmd::Probe);
    quint8 value = 0;
    // LinkResult tells only whether a byte came: it stays LinkOk when the byte is not an accepted
    // one, so callers must go by the return value.
    state.LinkResult = port.ReadByte(value);
    if (state.LinkResult != LinkOk || !accepted.contains(char(value)))
        return false;
    if (reply)
        *reply = value;
    return true;
}

QString portPermissionHint(const QString &device)
{
#ifdef Q_OS_WIN
    return QStringLiteral("Нет доступа к порту %1").arg(device);
#else
    return QStringLiteral("Нет доступа к порту %1: пользователь должен входить в группу dialout "
                          "(sudo usermod -aG dialout $USER, затем войти в систему заново)")
        .arg(device);
#endif
}

bool FindDevice(LinkState &state)
{
    static const QByteArray accepted = QByteArray::fromRawData("\xA5\xAA\xAB", 3);
    ScanScope scan(state);
    int ports = PortCount;
    int attempts = 3;
    if (state.onlyPort != 0) {
        state.PortNumber = state.onlyPort;
        ports = 1;
    } else {
        LoadPortSettings(state);
    }
    // Independent of onlyPort: a pinned speed alone still searches PortCount ports, with one
    // attempt on each.
    if (state.onlySpeedIndex != 0) {
        state.SpeedIndex = state.onlySpeedIndex;
        attempts = 1;
    }
    state.Connected = false;
    for (int p = 0; p < ports && !state.Connected; ++p) {
        for (int attempt = 0; attempt < attempts; ++attempt) {
            if (state.cancelRequested())
                return scan.failed();
            state.LinkResult = scan.open(state.PortNumber, speedOfIndex(state.SpeedIndex));
            // With three attempts per port, the second try on the third port reports 2 * 3 + 1 = 7
            // of 48. A port that does not open is not reported, and its numbers are skipped.
            if (state.LinkResult == LinkOk)
                state.ui.showProbing(state.PortNumber, speedOfIndex(state.SpeedIndex),
                                     p * attempts + attempt, ports * attempts);
            // On Windows openDevice() can fail with the handle already held, for example when the
            // line settings are refused, so a failed open is closed as well.
            if (state.LinkResult != LinkOk) {
                // A port that cannot be opened costs no waiting, and keeps its speed.
                state.port.Close();
                break;
            }
            quint8 reply = 0;
            if (Probe(state, accepted, &reply)) {
                state.DeviceKind = DeviceKindValue(reply);
                scan.found();
                break;
            }
            // From index 2 the tries run at 2, 3 and 1, and the third miss brings it back to 2 for
            // the next port.
            if (attempts > 1)
                state.SpeedIndex = nextSpeed(state.SpeedIndex);
            state.port.Close();
        }
        // Not advanced after a hit, so PortNumber still names the open port.
        if (!state.Connected && ports > 1)
            state.PortNumber = nextPort(state.PortNumber);
    }
    if (!state.Connected)
        return scan.failed();
    state.ui.showStatus(textConnected());
    return true;
}

bool FindMeasuringUnit(LinkState &state)
{
    static const QByteArray accepted(1, char(KindMeasuringUnit));
    ScanScope scan(state);
    int ports = PortCount;
    if (state.onlyPort != 0) {
        state.PortNumber = state.onlyPort;
        ports = 1;
    } else {
        LoadPortSettings(state);
    }
    // Must follow LoadPortSettings(), which would overwrite it with the remembered speed. found()
    // then saves 3.
    state.SpeedIndex = 3;
    state.Connected = false;
    for (int p = 0; p < ports; ++p) {
        if (state.cancelRequested())
            break;
        state.LinkResult = scan.open(state.PortNumber, speedOfIndex(3));
        if (state.LinkResult == LinkOk)
            state.ui.showProbing(state.PortNumber, speedOfIndex(3), p, ports);
        // A device that answers 0xAA or 0xAB is passed over here and the search goes on.
        if (state.LinkResult == LinkOk && Probe(state, accepted))
            return scan.found();
        state.port.Close();
        if (ports > 1)
            state.PortNumber = nextPort(state.PortNumber);
    }
    return scan.failed();
}

} // namespace tirel

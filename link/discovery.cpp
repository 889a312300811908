#include "link/discovery.h"

#include "link/commands.h"
#include "link/portfile.h"

namespace tirel {

namespace {

quint8 nextPort(quint8 port)
{
    const quint8 next = quint8(port + 1);
    return next > 16 ? 1 : next;
}

quint8 nextSpeed(quint8 speed)
{
    const quint8 next = quint8(speed + 1);
    return next > 3 ? 1 : next;
}

void scanFailed(LinkState &state)
{
    state.Connected = false;
    state.port.Close();
    state.ui.showStatus(textNotConnected());
    DeletePortSettings(state.WorkDir);
}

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
    state.LinkResult = port.ReadByte(value);
    if (state.LinkResult != LinkOk || !accepted.contains(char(value)))
        return false;
    if (reply)
        *reply = value;
    return true;
}

bool FindDevice(LinkState &state)
{
    static const QByteArray accepted = QByteArray::fromRawData("\xA5\xAA\xAB", 3);
    LoadPortSettings(state);
    state.Connected = false;
    for (int p = 0; p < 16 && !state.Connected; ++p) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            state.LinkResult =
                state.port.OpenPort(state.PortNumber, speedOfIndex(state.SpeedIndex));
            if (state.LinkResult != LinkOk) {
                // A port that cannot be opened costs no waiting, and keeps its speed.
                state.port.Close();
                break;
            }
            quint8 reply = 0;
            if (Probe(state, accepted, &reply)) {
                state.Connected = true;
                state.DeviceKind = reply;
                SavePortSettings(state);
                break;
            }
            state.SpeedIndex = nextSpeed(state.SpeedIndex);
            state.port.Close();
        }
        if (!state.Connected)
            state.PortNumber = nextPort(state.PortNumber);
    }
    if (!state.Connected) {
        scanFailed(state);
        return false;
    }
    state.ui.showStatus(textConnected());
    return true;
}

bool FindMeasuringUnit(LinkState &state)
{
    static const QByteArray accepted(1, char(KindMeasuringUnit));
    LoadPortSettings(state);
    state.SpeedIndex = 3;
    state.Connected = false;
    for (int p = 0; p < 16; ++p) {
        state.LinkResult = state.port.OpenPort(state.PortNumber, speedOfIndex(3));
        if (state.LinkResult == LinkOk && Probe(state, accepted)) {
            state.Connected = true;
            SavePortSettings(state);
            return true;
        }
        state.port.Close();
        state.PortNumber = nextPort(state.PortNumber);
    }
    scanFailed(state);
    return false;
}

} // namespace tirel

#pragma once

#include <QByteArray>

namespace tirel {

// Command bytes of the serial protocol shared by the flow meter and the measuring unit.
// Every exchange starts with one of them from the PC.
namespace Cmd {
constexpr quint8 Probe = 0x55;         // both devices answer with their kind byte
constexpr quint8 SendArchives = 0x1A;  // both devices
constexpr quint8 SendPlaceList = 0x1B; // measuring unit, older software: 20 propeller numbers
constexpr quint8 LoadTable = 0x1C;     // measuring unit: place + table (older), table "*" (current)
constexpr quint8 StartResults = 0x1D;  // measuring unit: start the live result stream
constexpr quint8 StopResults = 0x1E;   // measuring unit: stop it
constexpr quint8 SendResultArray = 0x1F; // measuring unit: the stored result array
constexpr quint8 SendTableCh = 0x20;     // measuring unit: table of the propeller Ч
constexpr quint8 SendTableK = 0x21;      // measuring unit: table of the propeller К
constexpr quint8 LoadTableCh = 0x22;     // measuring unit: load the table of the propeller Ч
constexpr quint8 LoadTableK = 0x23;      // measuring unit: load the table of the propeller К
} // namespace Cmd

// The only byte the measuring unit sends outside a data block: "accepted".
constexpr quint8 Ack = 0x30;

// Probe replies, kept in DeviceKind after a full scan (KindUnknown before one).
enum DeviceKindValue : quint8 {
    KindUnknown = 0,
    KindMeasuringUnit = 0xA5,
    KindFlowMeter3 = 0xAA, // 3-byte length field, 3-byte addresses
    KindFlowMeter2 = 0xAB, // 2-byte length field, 2-byte addresses
};

// Size of the result array answer to 0x1F, without its guard byte.
constexpr int ResultArrayBytes = 64512;

// Guard byte of the downloads: the sum of the data bytes modulo 256.
quint8 Sum8(const char *data, qint64 size);
inline quint8 Sum8(const QByteArray &data)
{
    return Sum8(data.constData(), data.size());
}

} // namespace tirel

#pragma once

// Framing of the driver program's messages on the local endpoint, used where there is no
// WM_COPYDATA. Header only, so that any driver program can take it as it stands.
//
// The driver connects to the local socket whose full path is the first argument it was
// started with (a random name in the user's private runtime folder) and sends any
// number of messages, one after another, each:
//
//   offset  width  content
//   0       8      kind, unsigned, little-endian     (WM_COPYDATA dwData)
//   8       4      size, unsigned, little-endian     (WM_COPYDATA cbData)
//   12      size   the data block                    (WM_COPYDATA lpData)
//
// As with WM_COPYDATA the block is exactly `size` bytes long. Kind 1 (status): the block is
// the decimal status code and a terminating zero byte, e.g. "3\0" with size 2. Kind 6
// (progress): `size` is the progress value 0..100 and the block holds that many bytes of any
// content. Blocks larger than DriverFrameMaxData end the connection.

#include <QByteArray>
#include <QtEndian>

#include <optional>

namespace tirel {

inline constexpr int DriverFrameHeaderBytes = 12;
inline constexpr quint32 DriverFrameMaxData = 1u << 20;

struct DriverFrame {
    quint64 kind = 0;
    quint32 size = 0;
    QByteArray data;
};

inline QByteArray encodeDriverFrame(quint64 kind, quint32 size, const QByteArray &data)
{
    QByteArray out(DriverFrameHeaderBytes, '\0');
    qToLittleEndian<quint64>(kind, out.data());
    qToLittleEndian<quint32>(size, out.data() + 8);
    out += data.left(size);
    if (quint32(data.size()) < size)
        out += QByteArray(size - quint32(data.size()), '\0');
    return out;
}

// Splits frames off the front of the bytes received so far.
class DriverFrameReader {
public:
    // Appends received bytes. False when a frame declares a block beyond the limit.
    bool append(const QByteArray &bytes)
    {
        m_buffer += bytes;
        return !oversized();
    }
    // The next complete frame, if one has fully arrived.
    std::optional<DriverFrame> next()
    {
        if (m_buffer.size() < DriverFrameHeaderBytes || oversized())
            return std::nullopt;
        const quint32 size = qFromLittleEndian<quint32>(m_buffer.constData() + 8);
        if (quint64(m_buffer.size()) < quint64(DriverFrameHeaderBytes) + size)
            return std::nullopt;
        DriverFrame frame;
        frame.kind = qFromLittleEndian<quint64>(m_buffer.constData());
        frame.size = size;
        frame.data = m_buffer.mid(DriverFrameHeaderBytes, qsizetype(size));
        m_buffer.remove(0, DriverFrameHeaderBytes + qsizetype(size));
        return frame;
    }

private:
    bool oversized() const
    {
        return m_buffer.size() >= DriverFrameHeaderBytes &&
               qFromLittleEndian<quint32>(m_buffer.constData() + 8) > DriverFrameMaxData;
    }
    QByteArray m_buffer;
};

} // namespace tirel

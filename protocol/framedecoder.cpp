#include "protocol/framedecoder.h"

namespace tirel {

bool ResultFrameDecoder::feed(quint8 byte, quint16 &result)
{
    const bool marker = (byte & 0x80) != 0;
    const quint8 bits = byte & 0x7F;
    switch (m_state) {
    case WaitingFirst:
        if (marker) {
            m_low = bits;
            m_state = ExpectSecond;
        }
        return false;
    case ExpectSecond:
        if (marker) {
            m_state = WaitingFirst; // the breaking byte does not start a new frame
            return false;
        }
        m_mid = bits;
        m_state = ExpectThird;
        return false;
    case ExpectThird:
        m_state = WaitingFirst;
        if (marker)
            return false;
        // Only the two lowest bits of the high group reach a 16-bit result.
        result = quint16(quint32(m_low) + 128u * m_mid + 16384u * bits);
        return true;
    }
    return false;
}

} // namespace tirel

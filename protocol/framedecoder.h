#pragma once

#include <QtGlobal>

namespace tirel {

// Decoder of the measuring unit's 3-byte live result frames; keeps its state between polls.
// A frame is 1lllllll 0mmmmmmm 0hhhhhhh; the result is low + 128*mid + 16384*high, modulo
// 65536. A byte with bit 7 set inside a frame breaks it and is dropped as well, so the
// decoder only resynchronises on the next byte with bit 7 set after that.
class ResultFrameDecoder {
public:
    enum State : quint8 { WaitingFirst, ExpectSecond, ExpectThird };

    void reset()
    {
        m_state = WaitingFirst;
        m_low = m_mid = 0;
    }
    // Feeds one byte; returns true and sets `result` when it completes a frame.
    bool feed(quint8 byte, quint16 &result);
    State state() const { return m_state; }

private:
    State m_state = WaitingFirst;
    quint8 m_low = 0;
    quint8 m_mid = 0;
};

} // namespace tirel

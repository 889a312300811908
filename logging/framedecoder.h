#pragma once

#include <QtGlobal>

namespace tirel {

// Decoder of the measuring unit's 3-byte live result frames; keeps its state between polls.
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

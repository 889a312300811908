#include "logging/framedecoder.h"

namespace tirel {

bool ResultFrameDecoder::feed(quint8 byte, quint16 &result)
{
    Q_UNUSED(byte);
    Q_UNUSED(result);
    return false; // filled in with the logging commands
}

} // namespace tirel

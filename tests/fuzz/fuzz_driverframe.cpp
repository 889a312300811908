// libFuzzer target over the driver message framing, whole and in pieces.
#include "inputchecks.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tirel::fuzz::exerciseDriverFraming(
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}

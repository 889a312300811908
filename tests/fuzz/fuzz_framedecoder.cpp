// libFuzzer target over the live result frame decoder against a plain reading of the frame rule.
#include "inputchecks.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tirel::fuzz::exerciseFrameDecoder(
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}

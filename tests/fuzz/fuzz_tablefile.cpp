// libFuzzer target over characteristic and table files and the readback answer.
#include "inputchecks.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tirel::fuzz::exerciseTableFiles(
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}

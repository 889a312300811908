// libFuzzer target over the port file: loading, checking, saving and reading back.
#include "inputchecks.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tirel::fuzz::exercisePortFile(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)),
                                  tirel::fuzz::fuzzRunFolder());
    return 0;
}

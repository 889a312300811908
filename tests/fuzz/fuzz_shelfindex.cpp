// libFuzzer target over the archive shelf's index: its frame and the entries inside one.
#include "inputchecks.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tirel::fuzz::exerciseShelfIndex(
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)),
        tirel::fuzz::fuzzRunFolder());
    return 0;
}

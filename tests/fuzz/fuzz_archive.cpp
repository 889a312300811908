// libFuzzer target over kind detection, header and record decoding and the saved report.
#include "archivepipeline.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tirel::fuzz::exerciseArchive(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    return 0;
}

// libFuzzer target over the summary rows of a download file.
#include "inputchecks.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tirel::fuzz::exerciseSummaryRows(
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}

// libFuzzer target over the archive shelf's index: its frame and the entries inside one.
#include "inputchecks.h"

#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One folder for the whole run, in memory where the system has a place for it.
    static QTemporaryDir workDir(QDir("/dev/shm").exists()
                                     ? QStringLiteral("/dev/shm/tirel-fuzz-XXXXXX")
                                     : QDir::tempPath() + QStringLiteral("/tirel-fuzz-XXXXXX"));
    if (!workDir.isValid())
        std::abort();
    tirel::fuzz::exerciseShelfIndex(
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), workDir.path());
    return 0;
}

#pragma once

#include <QByteArray>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tirel {

// Writes a text that was asked for on standard output (help, version) and returns the exit
// status: 0 only when standard output took all of it. A failure (`--help >/dev/full`, a closed
// pipe) is said on standard error with the system's reason, as a failed result is.
inline int PrintToStandardOutput(const char *program, const QByteArray &text)
{
    errno = 0;
    if (std::fwrite(text.constData(), 1, size_t(text.size()), stdout) == size_t(text.size()) &&
        std::fflush(stdout) == 0)
        return 0;
    const int error = errno;
    std::clearerr(stdout);
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program,
                 error != 0 ? std::strerror(error) : "write failed");
    return 1;
}

} // namespace tirel

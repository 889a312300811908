#pragma once

#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tirel::cli {

// One line in the terminal's own encoding, flushed so that a running count shows at once.
// False when the line could not be written (a reader that went away, a full disk).
inline bool printLine(std::FILE *to, const QString &text)
{
    const QByteArray line = text.toLocal8Bit() + '\n';
    return std::fwrite(line.constData(), 1, size_t(line.size()), to) == size_t(line.size()) &&
           std::fflush(to) == 0;
}

// Results go to standard output in pieces; a failed write fails the command. Call
// finishStdout() once at the end: the last buffered bytes are only written there.
inline bool writeStdout(const char *data, size_t size)
{
    return size == 0 || std::fwrite(data, 1, size, stdout) == size;
}
inline bool finishStdout() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

// Whether standard output is a terminal, where text is shown in the terminal's encoding
// instead of the bytes a saved file would hold.
inline bool stdoutIsTerminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(fileno(stdout)) != 0;
#endif
}

// The system's reason for the last failed write, for the line on standard error.
inline QString lastSystemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// A reader that went away (`tirel list | head`) ended the output because it had what it
// wanted: that is not reported, as a program ended by SIGPIPE says nothing either. Every other
// failed write of standard output is, with the system's reason. The command still fails.
inline bool readerWentAway() { return errno == EPIPE; }
inline void reportOutputFailure(const QString &prefix = QString())
{
    if (!readerWentAway())
        printLine(stderr, prefix + QStringLiteral("standard output: ") + lastSystemError());
}

} // namespace tirel::cli

#pragma once

#include "archive/consoletext.h"
#include "archive/cp1251.h"
#include "archive/namebytes.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringDecoder>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tirel::cli {

#ifdef Q_OS_WIN
// The console window behind a stream, or null when the stream goes to a file or a pipe. A
// console shows bytes in its own code page (866 in a Russian cmd), never the program's
// Windows-1251: it is given the text itself.
inline HANDLE consoleOf(std::FILE *stream)
{
    const HANDLE handle = HANDLE(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

#endif

// A path as the operator's system writes it: backslashes on Windows. A control character
// in a name (a newline would read as two paths) is shown as \n, \t or \xNN, and a backslash
// before one is doubled so that the line still says which name it was.
inline QString shownPath(const QString &path)
{
    QString native = QDir::toNativeSeparators(path);
    bool plain = true;
    for (const QChar c : std::as_const(native))
        plain = plain && c.unicode() >= 0x20 && c.unicode() != 0x7f;
    if (plain)
        return native;
    QString shown;
    for (const QChar c : std::as_const(native)) {
        const ushort u = c.unicode();
        if (u == '\n')
            shown += QLatin1String("\\n");
        else if (u == '\t')
            shown += QLatin1String("\\t");
        else if (u == '\r')
            shown += QLatin1String("\\r");
        else if (u < 0x20 || u == 0x7f)
            shown += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else if (u == '\\' && QDir::separator() != QLatin1Char('\\'))
            shown += QLatin1String("\\\\");
        else
            shown += c;
    }
    return shown;
}

// One line to a console as text, elsewhere in the system's own encoding (Windows-1251 on the
// operators' Windows, UTF-8 on Linux), flushed so that a running count shows at once.
// False when the line could not be written (a reader that went away, a full disk).
inline bool printText(std::FILE *to, const QString &text)
{
#ifdef Q_OS_WIN
    if (const HANDLE console = consoleOf(to))
        return std::fflush(to) == 0 && WriteConsoleText(console, text);
#endif
    const QByteArray bytes = text.toLocal8Bit();
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to) == size_t(bytes.size()) &&
           std::fflush(to) == 0;
}
inline bool printLine(std::FILE *to, const QString &text)
{
    return printText(to, text + QLatin1Char('\n'));
}

// Results go to standard output in pieces; a failed write fails the command. Call
// finishStdout() once at the end: the last buffered bytes are only written there. The pieces
// are the bytes of a saved file, Windows-1251 (the report) or, with `utf8` (the CSV), UTF-8
// read on across pieces by that decoder: a console on Windows is given their text.
inline bool writeStdout(const char *data, size_t size, QStringDecoder *utf8 = nullptr)
{
#ifdef Q_OS_WIN
    if (const HANDLE console = consoleOf(stdout)) {
        const QByteArray bytes = QByteArray::fromRawData(data, qsizetype(size));
        return size == 0 ||
               (std::fflush(stdout) == 0 &&
                WriteConsoleText(console, utf8 ? QString(utf8->decode(bytes)) : fromCp1251(bytes)));
    }
#else
    Q_UNUSED(utf8);
#endif
    return size == 0 || std::fwrite(data, 1, size, stdout) == size;
}
inline bool finishStdout()
{
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

// Whether standard output is a terminal, where text is shown in the terminal's encoding
// instead of the bytes a saved file would hold. On Windows writeStdout itself shows a
// console the text, and everything else gets the saved bytes.
inline bool stdoutIsTerminal()
{
#ifdef Q_OS_WIN
    return false;
#else
    return isatty(fileno(stdout)) != 0;
#endif
}

// The system's reason for the last failed write, for the line on standard error.
// One language a line: the tool's own words are English, and a text of the program (Russian,
// as the window words it) or of the system that follows them is quoted, as it stands:
// tirel export: cannot read big.vlx: "файл слишком велик: 33554432 байт".
inline QString quotedText(const QString &text)
{
    return text.isEmpty() ? text : QLatin1Char('"') + text + QLatin1Char('"');
}

inline QString lastSystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A reader that went away (`tirel list | head`) ended the output because it had what it
// wanted: that is not reported, as a program ended by SIGPIPE says nothing either. Every other
// failed write of standard output is, with the system's reason. The command still fails.
inline bool readerWentAway()
{
    return errno == EPIPE;
}
inline void reportOutputFailure(const QString &prefix = QString())
{
    if (!readerWentAway())
        printLine(stderr,
                  prefix + QStringLiteral("standard output: ") + quotedText(lastSystemError()));
}

} // namespace tirel::cli

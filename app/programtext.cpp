#include "app/programtext.h"

#include "archive/consoletext.h"
#include "archive/standardoutput.h"

#include <cstdio>

namespace tirel {

namespace {

int writeBytes(const QString &text, bool error)
{
    if (!error)
        return PrintToStandardOutput("tirel-gui", text.toUtf8());
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    return 0;
}

#ifdef Q_OS_WIN
bool writeConsole(HANDLE console, const QString &text)
{
    // A console takes CR LF for a new line in every mode.
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return WriteConsoleText(console, lines);
}
#endif

} // namespace

int ShowProgramText(const QString &text, bool error)
{
#ifdef Q_OS_WIN
    const HANDLE stream = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (stream && stream != INVALID_HANDLE_VALUE) {
        if (GetConsoleMode(stream, &mode))
            return writeConsole(stream, text) ? 0 : 1;
        if (GetFileType(stream) != FILE_TYPE_UNKNOWN)
            return writeBytes(text, error); // a file, a pipe, NUL
    }
    // No stream of its own: the console of the program that started this one, if it has one.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        const HANDLE console =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        const bool written = console != INVALID_HANDLE_VALUE && writeConsole(console, text);
        if (console != INVALID_HANDLE_VALUE)
            CloseHandle(console);
        FreeConsole();
        if (written)
            return 0;
    }
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t *>(text.utf16()), L"tirel-gui",
                MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
    return 0;
#else
    return writeBytes(text, error);
#endif
}

} // namespace tirel

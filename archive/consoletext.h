#pragma once

#ifdef Q_OS_WIN
#include <QString>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace tirel {

// Writes `text` into a Windows console as UTF-16 (WriteConsoleW), so that it reads in the
// console's own code page whatever it is; false when the console took not all of it.
inline bool WriteConsoleText(HANDLE console, const QString &text)
{
    const wchar_t *at = reinterpret_cast<const wchar_t *>(text.utf16());
    qsizetype left = text.size();
    while (left > 0) {
        DWORD written = 0;
        const DWORD chunk = DWORD(qMin<qsizetype>(left, 8192));
        if (!WriteConsoleW(console, at, chunk, &written, nullptr) || written == 0)
            return false;
        at += written;
        left -= qsizetype(written);
    }
    return true;
}

} // namespace tirel
#endif

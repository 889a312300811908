#pragma once

#include <QtGlobal>

namespace tirel {

// Call first thing in main(), before any regular expression is compiled.
//
// Qt keeps the JIT stack of its regular expressions in a thread_local with a destructor. In
// the Windows build (MinGW-w64 GCC, emulated TLS over winpthreads) a thread's emulated TLS is
// freed before that destructor runs, so every worker thread that matched a regular expression
// faults as it ends. The fault is swallowed at thread exit but leaves winpthreads' key lock
// taken, and the process then never ends: it hangs in libstdc++'s unload. Without the JIT no
// thread touches that thread_local; the program's expressions are small enough not to miss it.
inline void KeepThreadsClearOfRegexJit()
{
#ifdef Q_OS_WIN
    qputenv("QT_ENABLE_REGEXP_JIT", "0");
#endif
}

} // namespace tirel

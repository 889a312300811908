#pragma once

// A test that wants the bytes a port holds, as they are: what is waiting, at once, else what
// arrives first within the port's read time-out.

#include "link/comport.h"

#include <QByteArray>

#include <cstring>

namespace tirel {

// Up to n of those bytes into `buffer` (any more are dropped). Returns the count read (0 on a
// time-out), -1 on a failed read.
inline qint64 ReadUpTo(ComPort &port, char *buffer, qint64 n)
{
    QByteArray got;
    if (!port.ReadAvailable(got))
        return -1;
    const qint64 count = qMin<qint64>(n, got.size());
    if (count > 0)
        std::memcpy(buffer, got.constData(), size_t(count));
    return qMax<qint64>(count, 0);
}

} // namespace tirel

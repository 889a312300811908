#pragma once

// What two traces must share when the one replays the other: the exchange without its times.

#include "protocol/wiretrace.h"

#include <QStringList>

namespace tirel {

// The exchange of a trace without its times: what a replay must reproduce.
inline QStringList exchangeOf(const ParsedTrace &trace)
{
    QStringList steps;
    for (const TraceEvent &e : trace.events) {
        switch (e.kind) {
        case TraceEvent::Open:
            steps << QStringLiteral("open COM%1 %2 %3").arg(e.portNumber).arg(e.baud).arg(e.result);
            break;
        case TraceEvent::Close:
            steps << QStringLiteral("close");
            break;
        case TraceEvent::Purge:
            steps << (e.both ? QStringLiteral("purge all") : QStringLiteral("purge rx"));
            break;
        case TraceEvent::Timeout:
            steps << QStringLiteral("timeout %1").arg(e.timeoutMs);
            break;
        case TraceEvent::Error:
            steps << QStringLiteral("error");
            break;
        case TraceEvent::Write:
        case TraceEvent::Read: {
            // Lines break where the bytes paused, which differs from run to run: join them.
            const QString dir =
                e.kind == TraceEvent::Write ? QStringLiteral(">") : QStringLiteral("<");
            const QString bytes = QString::fromLatin1(e.bytes.toHex(' '));
            if (!steps.isEmpty() && steps.last().startsWith(dir))
                steps.last() += QLatin1Char(' ') + bytes;
            else
                steps << dir + QLatin1Char(' ') + bytes;
            break;
        }
        }
    }
    return steps;
}

} // namespace tirel

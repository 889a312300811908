#include "archive/archiveyear.h"

#include "archive/recorddecoder.h"

#include <QFileInfo>

#include <algorithm>

namespace tirel {

int AssumedStartYear(const std::array<quint8, 4> &stamp, const QDateTime &archiveTime,
                     const QDateTime &now)
{
    // Record times are naive wall-clock times; the file's time is read on the local clock.
    const QDateTime local = archiveTime.isValid()
                                ? std::min(archiveTime.toLocalTime(), now.toLocalTime())
                                : now.toLocalTime();
    const QDateTime latest(local.date(), local.time(), Qt::UTC);
    const int year = latest.date().year();
    // Eight years back reach a leap year even across 2100.
    for (int y = year; y > year - 9; --y) {
        QDateTime start;
        if (RecordStart(stamp, y, &start, nullptr) && start <= latest)
            return y;
    }
    return year;
}

QDateTime ArchiveFileTime(const QString &path)
{
    return QFileInfo(path).lastModified();
}

} // namespace tirel

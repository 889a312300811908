#pragma once

#include <QDateTime>
#include <QString>

#include <array>

namespace tirel {

// Archives of kinds 1 and 2 keep the day, month, hour and minute of their start but no year.
// An export places them in the latest year in which that start is not after the archive's own
// time (the download's time for a downloaded set, a stored file's modification time), and never
// after `now`: a record is never dated in the future. A 29 February start goes back to the
// latest leap year. A start that is no date in any year gives `archiveTime`'s year, whose
// conversion error then names it.
int AssumedStartYear(const std::array<quint8, 4> &stamp, const QDateTime &archiveTime,
                     const QDateTime &now);

// How the year of a kind 1 or 2 archive came to be, for the exports that say so.
enum class YearOrigin {
    Unstated, // nothing is said (the year of the archive is in its header, or none is asked)
    Assumed,  // AssumedStartYear
    Given,    // set by the operator (tirel export --year)
};

// The archive's own time of a file: its modification time, for a stored archive or a download.
QDateTime ArchiveFileTime(const QString &path);

} // namespace tirel

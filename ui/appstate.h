#pragma once

#include "archive/clock.h"
#include "archive/workfiles.h"
#include "link/linkstate.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace tirel {

// Values of NextView, the byte that moves the operator between the viewers.
enum ViewValue : quint8 { ViewTable = 0, ViewHeader = 1, ViewChart = 2, ViewClose = 3 };

// State shared by the main window and the viewers. The work directory is the link's: the
// windows and the exchanges find the work files in one WorkDir, set once at start-up.
struct AppState {
    explicit AppState(const LinkState &linkState) : link(linkState) {}

    const LinkState &link;
    QString ProgramDir; // where the driver is looked for after WorkDir; empty: the program's
    ViewValue NextView = ViewClose;
    quint8 ArchiveKind = 0; // 0 = not yet known, else 1, 2 or 3
    int CurrentArchive = 1; // archive of the downloaded set that is in smalltmp.dat
    QString ArchiveName;    // name without extension offered for files saved from the viewers
    QDateTime ArchiveTime;  // of an archive opened from a stored file: the file's modification
    std::shared_ptr<const Clock> clock = std::make_shared<Clock>();

    const QString &workDir() const { return link.WorkDir; }
    QString workPath(const QString &name) const { return link.workPath(name); }
    QString bigPath() const { return workPath(QLatin1String(WorkFiles::Download)); }
    QString smallPath() const { return workPath(QLatin1String(WorkFiles::Archive)); }
};

} // namespace tirel

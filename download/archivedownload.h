#pragma once

#include "link/outcome.h"

#include <QString>

namespace tirel {

struct LinkState;

// How a download of the archive memory ended.
enum class DownloadOutcome {
    Good,       // flow meter: bigtmp.dat holds the archive set, its sum is right
    UnitGood,   // measuring unit: os_tmp.lort and s_tmp.lort hold the two blocks
    LinkBroken, // a length, data or sum byte did not come: "Обрыв связи"
    Empty,      // the device holds no archive: "Архив пуст"
    BadFormat, // flow meter length shorter than its address table: "Неверный формат данных"
    Corrupted, // the sum does not match: "Считанные данные искажены"
    FileError, // a work file could not be created or written; the earlier files are kept
    Cancelled, // stopped on request (LinkState::cancelled); the earlier files are kept
};

// The program's text for an outcome (empty for Good).
QString downloadOutcomeText(DownloadOutcome outcome);

// Asked before the device is: a work file of the download that is there but is not a regular
// file (a FIFO, a folder, a device node) is refused, and `reason` names it.
bool CheckDownloadWorkFiles(const LinkState &link, QString *reason);

// How the window and the command-line tool tell the operator: nothing for Good (the summary
// window opens, the tool saves the archives), the status panel for UnitGood, a confirmation
// box for Empty, an error box for the rest (a FileError with its reason).
OutcomeMessage downloadMessage(DownloadOutcome outcome, const QString &fileError = QString());

// "в памяти прибора нет архивов": a good download whose address table lists no archive.
QString noArchivesText();

// Reads the whole archive memory of the device that FindDevice has just found (port open,
// Connected set, DeviceKind known) into the work files of link.WorkDir. Progress goes to
// link.ui: "выполняется считывание", the gauge and the wait cursor; the status panel is
// cleared once the transfer has run. The port is closed and Connected cleared on return,
// whatever the outcome. The data is received into temporaries that replace the work files
// only when complete with a matching sum: any other outcome leaves the earlier files as they
// were. `fileError` receives the reason of a FileError.
DownloadOutcome DownloadArchives(LinkState &link, QString *fileError = nullptr);

// The two halves, for a device whose kind is already known.
DownloadOutcome DownloadFlowMeter(LinkState &link, QString *fileError = nullptr);
DownloadOutcome DownloadMeasuringUnit(LinkState &link, QString *fileError = nullptr);

} // namespace tirel

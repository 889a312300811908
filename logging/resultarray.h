#pragma once

#include "link/linkstate.h"
#include "link/outcome.h"
#include "protocol/commands.h"

namespace tirel {

// Readout of the measuring unit's stored result array into lort_log.txt. The answer to 0x1F
// is 32256 little-endian 16-bit cells (0xFFFF = empty) followed by the Sum8 of those bytes.

inline constexpr int ResultArrayAnswerBytes = ResultArrayBytes + 1;       // with the Sum8
inline constexpr int ResultArrayGaugeStep = ResultArrayAnswerBytes / 100; // 645

enum class ReadoutOutcome {
    Completed,  // every byte arrived and the sum matches
    LinkBroken, // a byte did not arrive within the read time-out
    Corrupted,  // the sum does not match
    FileFailed, // the log file could not be created or written; the earlier log is kept
    Cancelled,  // stopped on request (LinkState::cancelled); the earlier log is kept
};

// "СЧИТЫВАНИЕ ЗАВЕРШЕНО", "СВЯЗЬ ОБОРВАЛАСЬ", "ПРИНЯТЫЕ ДАННЫЕ ИСКАЖЕНЫ"; empty for a file error.
QString readoutText(ReadoutOutcome outcome);

// How the operator is told: the status panel, or an error box naming the log file and the
// system's reason when it could not be written; succeeded only for Completed.
OutcomeMessage readoutMessage(ReadoutOutcome outcome, const QString &logPath,
                              const QString &fileError);

// Runs after a successful FindMeasuringUnit: creates the log file anew, sends 0x1F and
// writes one line per filled cell, showing progress through link.ui. On return the port is
// closed and Connected is false. The lines reach the log file when the transfer has ended,
// broken or not (the status text tells whether they can be trusted); a stop on request or a
// file error keeps the earlier log whole.
// `fileError` receives the reason of a FileFailed outcome.
ReadoutOutcome ReadResultArray(LinkState &link, QString *fileError = nullptr);

} // namespace tirel

#pragma once

#include "link/linkstate.h"
#include "logging/logstate.h"

namespace tirel {

// Live logging of the measuring unit's results into lort_log.txt. The caller has found the
// unit (FindMeasuringUnit) and then drives these steps: begin, a poll every 500 ms, end.

inline constexpr quint32 LiveResultLimit = 1000000;
inline constexpr int LiveReadTimeoutMs = 10;

QString liveLogPath(const LinkState &link);
// "ПРИНЯТО РЕЗУЛЬТАТОВ: n"
QString resultCountText(quint32 count);

// Creates the log file anew, shows "СОЕДИНЕНИЕ УСТАНОВЛЕНО", sets T = 10 ms, purges the port,
// sends 0x1D and zeroes the count and the decoder. When the file cannot be created
// the port is released at once (nothing has been sent yet), `log.fileError` says why, and
// the result is false.
bool BeginLiveLogging(LinkState &link, LoggingState &log);

enum class PollResult {
    Running,      // go on polling
    LimitReached, // the last allowed result was logged; logging has been ended
    WriteFailed,  // the log file could not be written; logging has been ended
    OutputClosed, // LoggingState::echo refused the lines; logging has been ended
};

// One poll: reads everything that has arrived and decodes it.
PollResult PollLiveLogging(LinkState &link, LoggingState &log);
// Decodes bytes as a poll does: each result becomes a line of the log file, the count is
// shown once the bytes are decoded, and the lines reach the file before this returns. At
// the limit the bytes after the last allowed result are not decoded.
PollResult DecodeLiveBytes(LinkState &link, LoggingState &log, const char *bytes, qint64 count);

// The stop steps of a running session: when the port is held, sends 0x1E, logs the results
// that were still on their way, and closes the port; closes the log file. Does nothing when
// no session runs.
void EndLiveLogging(LinkState &link, LoggingState &log);

} // namespace tirel

#include "logging/livelog.h"

#include "archive/workfiles.h"
#include "link/discovery.h"
#include "protocol/commands.h"

#include <QThread>

#include <cerrno>

namespace tirel {

namespace {

constexpr unsigned long StopSettleMs = 30;

// Writes the result in decimal and CR LF at `out`; returns the end of the line.
char *writeLine(char *out, quint16 result)
{
    char digits[5];
    int n = 0;
    unsigned value = result;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        *out++ = digits[--n];
    *out++ = '\r';
    *out++ = '\n';
    return out;
}

} // namespace

QString liveLogPath(const LinkState &link)
{
    return link.workPath(QLatin1String(WorkFiles::ResultLog));
}

QString resultCountText(quint32 count)
{
    return QStringLiteral("ПРИНЯТО РЕЗУЛЬТАТОВ: ") + QString::number(count);
}

bool BeginLiveLogging(LinkState &link, LoggingState &log)
{
    log.fileError.clear();
    auto file = std::make_unique<QFile>();
    if (!OpenWorkFileForWriting(*file, liveLogPath(link), &log.fileError)) {
        log.logFile.reset();
        CloseLink(link);
        return false;
    }
    log.logFile = std::move(file);
    link.ui.showStatus(textConnected());
    // Purge before the start command, not after it: purging the output side right after
    // the write can discard 0x1D before it has left the port, and purging the input side
    // then would throw away the first results.
    link.port.SetReadTimeout(LiveReadTimeoutMs);
    link.port.PurgeAll();
    link.LinkResult = link.port.WriteByte(Cmd::StartResults); // not tested: nothing is answered
    log.ResultCount = 0;
    log.decoder.reset();
    return true;
}

namespace {

enum class Decoded { Written, FileFailed, EchoRefused };

// Decodes the bytes into lines of the log file and counts them; the lines reach the file
// before this returns (log.fileError says why they could not).
Decoded decodeInto(LinkState &link, LoggingState &log, const char *bytes, qint64 count)
{
    const quint32 limit = qMin(log.resultLimit, LiveResultLimit);
    const quint32 countBefore = log.ResultCount;
    // At most one line of "65535\r\n" per three bytes.
    QByteArray lines(qsizetype(count / 3 + 1) * 7, Qt::Uninitialized);
    char *out = lines.data();
    bool limitReached = log.ResultCount >= limit;
    for (qint64 i = 0; i < count && !limitReached; ++i) {
        quint16 result = 0;
        if (!log.decoder.feed(quint8(bytes[i]), result))
            continue;
        out = writeLine(out, result);
        ++log.ResultCount;
        limitReached = log.ResultCount >= limit;
    }
    lines.truncate(out - lines.constData());

    bool written = true;
    qint64 keptBytes = 0;
    if (!lines.isEmpty()) {
        // Each poll's lines reach the file before the poll ends, so a crash or power cut
        // loses at most the results still on the line. A failed write leaves whole lines.
        int error = EBADF;
        qint64 kept = 0;
        written = log.logFile && AppendWhole(*log.logFile, lines, &error, &kept);
        if (!written) {
            log.fileError = systemErrorText(error);
            // Only the lines in the file are counted.
            log.ResultCount = countBefore + quint32(lines.left(kept).count('\n'));
            keptBytes = kept;
        }
    }
    if (log.ResultCount != countBefore)
        link.ui.showStatus(resultCountText(log.ResultCount));
    if (!written) {
        // The whole lines that did reach the file are shown too: the output and the file
        // say the same.
        if (keptBytes > 0 && log.echo)
            log.echo(lines.left(keptBytes));
        return Decoded::FileFailed;
    }
    if (!lines.isEmpty() && log.echo && !log.echo(lines))
        return Decoded::EchoRefused;
    return Decoded::Written;
}

// The stop steps: 0x1E when the port is held, then the port and the log file are closed.
// `drain`: the results that were already on their way when the unit stopped are logged too.
void stopSession(LinkState &link, LoggingState &log, bool drain)
{
    // Only a running session holds the port for logging; after the limit or a failed start
    // there is nothing to stop, and a port held by another command is not ours to close.
    if (!log.logFile)
        return;
    if (link.Connected) {
        link.LinkResult = link.port.WriteByte(Cmd::StopResults);
        // Closing restores the port's earlier line settings at once; give the stop command
        // time to leave the line at the unit's speed first, or the unit never sees it.
        QThread::msleep(StopSettleMs);
        if (drain && log.ResultCount < qMin(log.resultLimit, LiveResultLimit)) {
            QByteArray rest;
            if (link.port.ReadAvailable(rest) && !rest.isEmpty())
                decodeInto(link, log, rest.constData(), rest.size());
        }
        CloseLink(link);
    }
    log.logFile->close();
    log.logFile.reset();
}

} // namespace

PollResult PollLiveLogging(LinkState &link, LoggingState &log)
{
    // Everything that has arrived since the last poll: at the line's full rate a poll every
    // 500 ms finds about 5,800 bytes, and what is left behind would only pile up.
    QByteArray bytes;
    if (!link.port.ReadAvailable(bytes))
        bytes.clear(); // a failed read counts as nothing read
    return DecodeLiveBytes(link, log, bytes.constData(), bytes.size());
}

PollResult DecodeLiveBytes(LinkState &link, LoggingState &log, const char *bytes, qint64 count)
{
    const Decoded decoded = decodeInto(link, log, bytes, count);
    if (decoded == Decoded::FileFailed) {
        stopSession(link, log, false);
        return PollResult::WriteFailed;
    }
    if (decoded == Decoded::EchoRefused) {
        // The unit is stopped as by the operator, and what was on its way still logged.
        stopSession(link, log, true);
        return PollResult::OutputClosed;
    }
    if (log.ResultCount >= qMin(log.resultLimit, LiveResultLimit)) {
        stopSession(link, log, false);
        return PollResult::LimitReached;
    }
    return PollResult::Running;
}

void EndLiveLogging(LinkState &link, LoggingState &log)
{
    stopSession(link, log, true);
}

} // namespace tirel

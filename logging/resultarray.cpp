/*
 * Downloads the stored result array over a link that is already open and turns it into a text log
 * with one decimal number per line. Bytes are paired into cells and summed as they arrive, and the
 * sum is compared with the last byte at the end. The link is closed on every path, so the unit has
 * to be found again before another exchange.
 */
#include "logging/resultarray.h"

#include "archive/workfiles.h"
#include "link/discovery.h"
#include "logging/livelog.h"

#include <QDir>

namespace tirel {

QString readoutText(ReadoutOutcome outcome)
{
    switch (outcome) {
    case ReadoutOutcome::Completed:
        return QStringLiteral("СЧИТЫВАНИЕ ЗАВЕРШЕНО");
    case ReadoutOutcome::LinkBroken:
        return QStringLiteral("СВЯЗЬ ОБОРВАЛАСЬ");
    case ReadoutOutcome::Corrupted:
        return QStringLiteral("ПРИНЯТЫЕ ДАННЫЕ ИСКАЖЕНЫ");
    case ReadoutOutcome::Cancelled:
        return QStringLiteral("считывание прервано");
    // Gives an empty text, because readoutMessage() builds this one from the path and the reason.
    case ReadoutOutcome::FileFailed:
        break;
    }
    return QString();
}

OutcomeMessage readoutMessage(ReadoutOutcome outcome, const QString &logPath,
                              const QString &fileError)
{
    if (outcome == ReadoutOutcome::FileFailed)
        return {MessageKind::Error,
                QDir::toNativeSeparators(logPath) + QLatin1String(": ") + fileError, false};
    return {MessageKind::Status, readoutText(outcome), outcome == ReadoutOutcome::Completed};
}

ReadoutOutcome ReadResultArray(LinkState &link, QString *fileError)
{
    // The lines go to a temporary that replaces the earlier log once the transfer has ended;
    // a stop on request, a file error or a killed run leave the earlier log as it was.
    StagedFile file(liveLogPath(link));
    const auto failedFile = [&] {
        if (fileError)
            *fileError = file.reason();
        return ReadoutOutcome::FileFailed;
    };
    // Opened before anything is sent, so a file that cannot be created costs no transfer.
    if (!file.open()) {
        CloseLink(link);
        return failedFile();
    }
    link.ui.showStatus(textConnected());
    link.port.SetReadTimeout(link.probeTimeoutMs);
    // Purged before the command: a stale byte taken as the first of the answer would shift every
    // pair after it.
    link.port.PurgeAll();
    // The result is not tested. The first ReadByte() overwrites it, and an answer that never comes
    // ends as LinkBroken.
    link.LinkResult = link.port.WriteByte(Cmd::SendResultArray);
    quint8 sum = 0;
    int gauge = 0;
    link.ui.setGauge(gauge);
    link.ui.showStatus(QStringLiteral("выполняется считывание"));

    bool readFailed = false;
    bool writeFailed = false;
    bool cancelled = false;
    quint8 last = 0;
    quint32 cell = 0;
    QByteArray line;
    for (int i = 1; i <= ResultArrayAnswerBytes; ++i) {
        if (link.cancelRequested()) {
            cancelled = true;
            break;
        }
        quint8 byte = 0;
        link.LinkResult = link.port.ReadByte(byte);
        if (link.LinkResult != LinkOk) {
            readFailed = true;
            break;
        }
        last = byte;
        if (i % 2 == 1) {
            cell = byte;
        } else {
            // The low byte comes first: 0x34 then 0x12 gives 52 + 256 * 18 = 4660. A cell of
            // 0xFFFF gets no line, so a line's number need not match its cell's position.
            cell += 256u * byte;
            if (cell != 0xFFFF) {
                line = QByteArray::number(cell);
                line += "\r\n";
                if (file.file().write(line) != line.size()) {
                    writeFailed = true;
                    break;
                }
            }
        }
        // The sum wraps modulo 256: 200 + 100 is kept as 44. Bytes past ResultArrayBytes stay out
        // of it.
        if (i <= ResultArrayBytes)
            sum = quint8(sum + byte);
        link.ui.showTransferred(i, ResultArrayAnswerBytes);
        if (i % ResultArrayGaugeStep == 0)
            link.ui.setGauge(++gauge);
    }

    link.ui.setGauge(-1);
    CloseLink(link);
    if (cancelled) {
        file.discard();
        return ReadoutOutcome::Cancelled;
    }
    // Commits after a broken link or a wrong sum too, so the lines received so far replace the
    // earlier log. A file error is reported ahead of a broken link.
    if (writeFailed || !file.commit())
        return failedFile();
    if (readFailed)
        return ReadoutOutcome::LinkBroken;
    return sum == last ? ReadoutOutcome::Completed : ReadoutOutcome::Corrupted;
}

} // namespace tirel

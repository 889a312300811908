#include "tables/tablereadback.h"

#include "archive/cp1251.h"
#include "archive/workfiles.h"
#include "link/discovery.h"
#include "protocol/commands.h"
#include "protocol/tablefile.h"
#include "tables/tableupload.h"

#include <QDir>

namespace tirel {

QString readbackFileName(bool black)
{
    return QLatin1String(black ? WorkFiles::TableBlack : WorkFiles::TableRed);
}

ReadbackOutcome ReadTableBack(LinkState &link, bool black, QString *errorText)
{
    // Something at the file's name that is no file is refused before the unit is asked.
    const QString path = link.workPath(readbackFileName(black));
    QString refused;
    if (!CheckWorkFile(path, &refused)) {
        if (errorText)
            *errorText = refused;
        return ReadbackOutcome::FileError;
    }
    link.ui.showStatus(textCheckingLink());
    if (!FindMeasuringUnit(link))
        return ReadbackOutcome::NoConnection;

    // The answer goes to a temporary that replaces the earlier file only when all of it came:
    // a broken, failed or killed readback leaves the earlier file as it was.
    StagedFile file(path);
    if (!file.open()) {
        if (errorText)
            *errorText = QDir::toNativeSeparators(path) + QLatin1String(": ") + file.reason();
        CloseLink(link);
        return ReadbackOutcome::FileError;
    }
    link.ui.showStatus(textConnected());

    link.port.SetReadTimeout(link.probeTimeoutMs);
    link.port.PurgeAll();
    link.LinkResult = link.port.WriteByte(black ? Cmd::SendTableCh : Cmd::SendTableK);
    link.ui.showStatus(TableTexts::reading());

    QByteArray answer;
    while (answer.size() < 38) {
        if (link.cancelRequested())
            break;
        quint8 value = 0;
        link.LinkResult = link.port.ReadByte(value);
        if (link.LinkResult != LinkOk)
            break;
        answer.append(char(value));
    }
    CloseLink(link);

    if (answer.size() < 38) {
        link.ui.showStatus(TableTexts::readBroken());
        return ReadbackOutcome::Broken;
    }
    const QByteArray content = readbackFileContent(answer, operatorDecimalSeparator());
    if (file.file().write(content) != content.size() || !file.commit()) {
        if (errorText)
            *errorText = QDir::toNativeSeparators(path) + QLatin1String(": ") + file.reason();
        return ReadbackOutcome::FileError;
    }
    link.ui.showStatus(TableTexts::readDone());
    return ReadbackOutcome::Done;
}

} // namespace tirel

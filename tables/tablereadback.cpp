#include "tables/tablereadback.h"

#include "archive/cp1251.h"
#include "link/commands.h"
#include "link/discovery.h"
#include "tables/tablefile.h"
#include "tables/tableupload.h"

#include <QFile>

namespace tirel {

QString readbackFileName(bool black)
{
    return black ? QStringLiteral("black_vint.txt") : QStringLiteral("red_vint.txt");
}

ReadbackOutcome ReadTableBack(LinkState &link, bool black, QString *errorText)
{
    link.ui.showStatus(textCheckingLink());
    if (!FindMeasuringUnit(link))
        return ReadbackOutcome::NoConnection;

    // The file is made anew before the unit is asked, and stays empty if the answer breaks off.
    QFile file(link.workPath(readbackFileName(black)));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (errorText)
            *errorText = file.errorString();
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
    if (file.write(content) != content.size() || !file.flush()) {
        if (errorText)
            *errorText = file.errorString();
        return ReadbackOutcome::FileError;
    }
    file.close();
    link.ui.showStatus(TableTexts::readDone());
    return ReadbackOutcome::Done;
}

} // namespace tirel

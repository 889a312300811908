/*
 * Keeps the last good port and speed index as a file of two raw bytes, port first. Loading writes
 * to the caller's variables just when both bytes were read, so they must hold usable start values
 * beforehand. The range check comes after that and decides about the file alone.
 */
#include "link/portfile.h"

#include "archive/savefile.h"
#include "archive/workfiles.h"

#include <QFile>

namespace tirel {

QString portFilePath(const QString &workDir)
{
    return workDir + QLatin1Char('/') + QLatin1String(WorkFiles::Port);
}

void LoadPortSettings(const QString &workDir, quint8 &portNumber, quint8 &speedIndex)
{
    QFile file(portFilePath(workDir));
    if (!file.exists())
        return;
    if (file.size() != 2) {
        file.remove();
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.read(2);
    file.close();
    if (bytes.size() != 2)
        return;
    portNumber = quint8(bytes[0]);
    speedIndex = quint8(bytes[1]);
    // Bytes 5 and 4 remove the file yet leave port 5 and index 4 with the caller; speedOfIndex()
    // takes 4 as 115200.
    if (portNumber < 1 || portNumber > 16 || speedIndex < 1 || speedIndex > 3)
        file.remove();
}

bool SavePortSettings(const QString &workDir, quint8 portNumber, quint8 speedIndex)
{
    // Written whole or not at all: a torn file would only be deleted by the next scan.
    const char bytes[2] = {char(portNumber), char(speedIndex)};
    return SaveFileBytes(portFilePath(workDir), QByteArray(bytes, 2), nullptr);
}

void DeletePortSettings(const QString &workDir)
{
    QFile::remove(portFilePath(workDir));
}

quint32 speedOfIndex(quint8 speedIndex)
{
    switch (speedIndex) {
    case 1:
        return 9600;
    case 2:
        return 19200;
    default:
        return 115200;
    }
}

} // namespace tirel

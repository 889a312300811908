#include "protocol/portfile.h"

#include "archive/folderlock.h"
#include "archive/savefile.h"
#include "archive/workfiles.h"

#include <QFile>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tirel {

QString portFilePath(const QString &workDir)
{
    return workDir + QLatin1Char('/') + QLatin1String(WorkFiles::Port);
}

void LoadPortSettings(const QString &workDir, quint8 &portNumber, quint8 &speedIndex)
{
    const QString path = portFilePath(workDir);
    QFile file;
#ifdef Q_OS_WIN
    file.setFileName(path);
    if (!file.exists())
        return;
    if (file.size() != 2) {
        file.remove();
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
        return;
#else
    // In the work folder the run holds, wherever it is now (PathAt); without blocking on a
    // FIFO, which then shows as the wrong size.
    const PathAt at(path);
    const int fd = ::openat(at.dir(), at.name(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return;
    }
    if (file.size() != 2) {
        file.close();
        RemoveWorkFile(path);
        return;
    }
#endif
    const QByteArray bytes = file.read(2);
    file.close();
    if (bytes.size() != 2)
        return;
    portNumber = quint8(bytes[0]);
    speedIndex = quint8(bytes[1]);
    if (portNumber < 1 || portNumber > PortCount || speedIndex < 1 || speedIndex > 3)
        RemoveWorkFile(path);
}

bool SavePortSettings(const QString &workDir, quint8 portNumber, quint8 speedIndex)
{
    // Written whole or not at all: a torn file would only be deleted by the next scan.
    const char bytes[2] = {char(portNumber), char(speedIndex)};
    return SaveFileBytes(portFilePath(workDir), QByteArray(bytes, 2), nullptr);
}

void DeletePortSettings(const QString &workDir)
{
    RemoveWorkFile(portFilePath(workDir));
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

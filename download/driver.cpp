/*
 * Launches the driver program from the work directory and turns the result of the start, and later
 * the driver's messages, into texts for the operator. StartDriver checks the file, launches it
 * detached and passes what it saw to classifyDriverStart, whose verdict driverStartText puts into
 * words. For a status message, driverMessageText cuts the text out of the block, driverStatusCode
 * parses it and driverStatusText words the code. No state is kept between calls.
 */
#include "download/driver.h"

#include <QFileInfo>
#include <QProcess>

#include <cerrno>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace tirel {

QString driverProgramName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("lortdriver.exe");
#else
    return QStringLiteral("lortdriver");
#endif
}

QString driverProgramPath(const QString &workDir)
{
    return workDir + QLatin1Char('/') + driverProgramName();
}

QStringList driverArguments(const QString &identifier)
{
    return {identifier, QStringLiteral("1")};
}

DriverStart classifyDriverStart(bool exists, bool runnable, bool started, int errorNumber)
{
    // Tested first, so the error number counts only after a failed start.
    if (started)
        return DriverStart::Started;
    if (!exists)
        return DriverStart::NotFound;
    // Both conditions are needed: a file that cannot be run is BadCall whatever the error number.
    if (runnable && (errorNumber == ENOMEM || errorNumber == EAGAIN))
        return DriverStart::NoResources;
    return DriverStart::BadCall;
}

DriverStart StartDriver(const QString &workDir, const QString &identifier)
{
    const QString program = driverProgramPath(workDir);
    const QFileInfo info(program);
    const bool exists = info.exists();
    const bool runnable = exists && info.isFile() && info.isExecutable();
    // No launch is tried here, hence error number 0: a missing file gives NotFound, a folder of
    // that name BadCall.
    if (!runnable)
        return classifyDriverStart(exists, runnable, false, 0);
    // An argument list, never a command line for a shell: the work directory may hold any
    // character.
    QProcess process;
    process.setProgram(program);
    process.setArguments(driverArguments(identifier));
    process.setWorkingDirectory(workDir);
#ifdef Q_OS_WIN
    // The driver runs minimised, out of the operator's way.
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *args) {
        args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        args->startupInfo->wShowWindow = SW_SHOWMINIMIZED;
    });
#endif
    // A successful call need not reset errno, so an ENOMEM left by earlier work could otherwise
    // pass for this start's.
    errno = 0;
    const bool started = process.startDetached();
    const int errorNumber = errno;
    return classifyDriverStart(exists, runnable, started, errorNumber);
}

QString driverStartText(DriverStart start)
{
    switch (start) {
    case DriverStart::Started:
        break;
    case DriverStart::NoResources:
        return QStringLiteral("недостаточно памяти");
    case DriverStart::NotFound:
        return QStringLiteral("программа-драйвер не найдена");
    case DriverStart::BadCall:
        return QStringLiteral("некорректный вызов программы-драйвера");
    }
    return QString();
}

QByteArray driverMessageText(const QByteArray &data, quint32 size)
{
    // The smaller bound wins: "5\0xx" with size 4 gives "5", "12" with size 10 gives "12", and
    // size 0 gives an empty text.
    const qsizetype limit = qMin<qsizetype>(data.size(), qsizetype(size));
    qsizetype end = data.indexOf('\0');
    if (end < 0 || end > limit)
        end = limit;
    return data.left(end);
}

std::optional<int> driverStatusCode(const QByteArray &data, quint32 size)
{
    const QByteArray text = driverMessageText(data, size);
    bool ok = false;
    const int code = text.toInt(&ok, 10);
    // An empty or non-numeric text must not come out as 0, which is itself a valid status.
    if (!ok)
        return std::nullopt;
    return code;
}

QString driverStatusText(int code)
{
    switch (code) {
    case 0:
        return QStringLiteral("установлено соединение с ЛОРТ");
    case 1:
        return QStringLiteral("соединение с ЛОРТ не установлено");
    case 2:
        return QStringLiteral("соединение с ЛОРТ разорвалось");
    case 3:
        return QStringLiteral("нет архивных данных");
    case 4:
        return QStringLiteral("принятые данные искажены");
    case 5:
        return QStringLiteral("архивы ЛОРТ считаны");
    default:
        break;
    }
    return QString();
}

} // namespace tirel

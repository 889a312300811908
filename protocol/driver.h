#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace tirel {

// The measuring unit's driver program: found in the work directory, else beside the program
// itself (an installed copy keeps it there), and started with two arguments,
// the identifier of the main window's message endpoint and "1"; it reports back by messages
// of three values (kind, size, data block) that the main window turns into texts and progress.

enum class DriverStart {
    Started,
    NoResources, // "недостаточно памяти"
    NotFound,    // "программа-драйвер не найдена"
    BadCall,     // "некорректный вызов программы-драйвера"
    Refused,     // a driver that someone else could have put there: not started
};

// Message kinds the main window acts on; every other kind is ignored.
inline constexpr quint64 DriverKindStatus = 1;
inline constexpr quint64 DriverKindProgress = 6;

// "lortdriver.exe" on Windows, "lortdriver" elsewhere.
QString driverProgramName();
// WorkDir + "/" + the program name, by plain concatenation as every work file.
QString driverProgramPath(const QString &workDir);
QStringList driverArguments(const QString &identifier);

// The driver to start: the one in the work directory, else the one in `programDir` (empty:
// the folder of the running program); empty when neither folder holds one.
QString FindDriver(const QString &workDir, const QString &programDir = QString());

// Why a driver file must not be started, as the operator reads it; empty when it may be. A
// driver may be started only when the file and its folder belong to the user or to the system
// (root; on Windows also the Administrators, SYSTEM and TrustedInstaller) and no one else
// may write either: another user could have put a program of their own there.
QString DriverRefusal(const QString &program);

// Finds the driver and starts it detached with an argument list (no shell), with WorkDir as
// its working directory. A refused driver is not started; `refusal` receives the reason.
DriverStart StartDriver(const QString &workDir, const QString &identifier,
                        const QString &programDir = QString(), QString *refusal = nullptr);
// How a start that did not succeed is told apart: a missing program, a program that is
// there but cannot be run, and a platform that could not make a process (errno ENOMEM or
// EAGAIN when the start failed).
DriverStart classifyDriverStart(bool exists, bool runnable, bool started, int errorNumber);
// The text of a failed start; empty for Started. For Refused, `refusal` says why.
QString driverStartText(DriverStart start, const QString &refusal = QString());
// The box shown when the main window has no endpoint for the driver's messages.
QString driverNoEndpointText(const QString &why);

// The text of a message's data block: up to its zero byte, but never past the size the
// message declares (nor past the bytes that actually came).
QByteArray driverMessageText(const QByteArray &data, quint32 size);
// The status code of a status message, when its text is a decimal integer.
std::optional<int> driverStatusCode(const QByteArray &data, quint32 size);
// The status text of codes 0..5; empty for any other code.
QString driverStatusText(int code);

} // namespace tirel

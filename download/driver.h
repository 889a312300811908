#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace tirel {

// The measuring unit's driver program: started from the work directory with two arguments,
// the identifier of the main window's message endpoint and "1"; it reports back by messages
// of three values (kind, size, data block) that the main window turns into texts and progress.

enum class DriverStart {
    Started,
    NoResources, // "недостаточно памяти"
    NotFound,    // "программа-драйвер не найдена"
    BadCall,     // "некорректный вызов программы-драйвера"
};

// Message kinds the main window acts on; every other kind is ignored.
inline constexpr quint64 DriverKindStatus = 1;
inline constexpr quint64 DriverKindProgress = 6;

// "lortdriver.exe" on Windows, "lortdriver" elsewhere.
QString driverProgramName();
// WorkDir + "/" + the program name, by plain concatenation as every work file.
QString driverProgramPath(const QString &workDir);
QStringList driverArguments(const QString &identifier);

// Starts the driver detached (no shell), with WorkDir as its working directory.
DriverStart StartDriver(const QString &workDir, const QString &identifier);
// How a start that did not succeed is told apart: a missing program, a program that is
// there but cannot be run, and a platform that could not make a process (errno ENOMEM or
// EAGAIN when the start failed).
DriverStart classifyDriverStart(bool exists, bool runnable, bool started, int errorNumber);
// The text of a failed start; empty for Started.
QString driverStartText(DriverStart start);

// The text of a message's data block: up to its zero byte, but never past the size the
// message declares (nor past the bytes that actually came).
QByteArray driverMessageText(const QByteArray &data, quint32 size);
// The status code of a status message, when its text is a decimal integer.
std::optional<int> driverStatusCode(const QByteArray &data, quint32 size);
// The status text of codes 0..5; empty for any other code.
QString driverStatusText(int code);

} // namespace tirel

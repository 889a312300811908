#include "protocol/driver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <vector>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// after windows.h
#include <aclapi.h>
#include <sddl.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tirel {

namespace {

QString belongsToOther(const QString &path)
{
    return QStringLiteral("%1 принадлежит другому пользователю")
        .arg(QDir::toNativeSeparators(path));
}

QString writableByOthers(const QString &path)
{
    return QStringLiteral("%1 могут изменять другие пользователи")
        .arg(QDir::toNativeSeparators(path));
}

#ifdef Q_OS_WIN
// The accounts a driver may come from: the user and the system's own.
class TrustedAccounts {
public:
    TrustedAccounts()
    {
        HANDLE token = nullptr;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            DWORD size = 0;
            GetTokenInformation(token, TokenUser, nullptr, 0, &size);
            m_user.resize(size);
            if (size == 0 || !GetTokenInformation(token, TokenUser, m_user.data(), size, &size))
                m_user.clear();
            CloseHandle(token);
        }
        for (const WELL_KNOWN_SID_TYPE type : {WinBuiltinAdministratorsSid, WinLocalSystemSid}) {
            std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
            DWORD size = DWORD(sid.size());
            if (CreateWellKnownSid(type, nullptr, sid.data(), &size))
                m_system.push_back(sid);
        }
        PSID installer = nullptr;
        if (ConvertStringSidToSidW(
                L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", &installer)) {
            const auto *bytes = static_cast<const BYTE *>(installer);
            m_system.emplace_back(bytes, bytes + GetLengthSid(installer));
            LocalFree(installer);
        }
    }

    bool trusts(PSID sid) const
    {
        if (!sid || !IsValidSid(sid))
            return false;
        if (!m_user.empty() &&
            EqualSid(sid, reinterpret_cast<const TOKEN_USER *>(m_user.data())->User.Sid))
            return true;
        for (const std::vector<BYTE> &own : m_system)
            if (EqualSid(sid, PSID(own.data())))
                return true;
        return false;
    }

private:
    std::vector<BYTE> m_user;
    std::vector<std::vector<BYTE>> m_system;
};

// Empty when the file or folder belongs to a trusted account and grants no one else a right
// to change it (or, for a folder, to put a file into it).
QString windowsRefusal(const QString &path, const TrustedAccounts &trusted)
{
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return belongsToOther(path);
    QString refusal;
    if (!trusted.trusts(owner)) {
        refusal = belongsToOther(path);
    } else if (!dacl) {
        refusal = writableByOthers(path); // no list at all: everyone may do everything
    } else {
        const ACCESS_MASK changes = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD |
                                    DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
        for (DWORD i = 0; i < dacl->AceCount && refusal.isEmpty(); ++i) {
            void *entry = nullptr;
            if (!GetAce(dacl, i, &entry))
                continue;
            const auto *header = static_cast<const ACE_HEADER *>(entry);
            if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
                continue;
            const auto *allowed = static_cast<const ACCESS_ALLOWED_ACE *>(entry);
            if ((allowed->Mask & changes) && !trusted.trusts(PSID(&allowed->SidStart)))
                refusal = writableByOthers(path);
        }
    }
    LocalFree(descriptor);
    return refusal;
}
#else
// Empty when the file or folder belongs to the user or to root and neither its group nor
// anyone else may write it.
QString unixRefusal(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return belongsToOther(path);
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return belongsToOther(path);
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return writableByOthers(path);
    return QString();
}
#endif

QString pathRefusal(const QString &path)
{
#ifdef Q_OS_WIN
    static const TrustedAccounts trusted;
    return windowsRefusal(path, trusted);
#else
    return unixRefusal(path);
#endif
}

} // namespace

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
    if (started)
        return DriverStart::Started;
    if (!exists)
        return DriverStart::NotFound;
    if (runnable && (errorNumber == ENOMEM || errorNumber == EAGAIN))
        return DriverStart::NoResources;
    return DriverStart::BadCall;
}

QString FindDriver(const QString &workDir, const QString &programDir)
{
    const QString besideProgram =
        programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir;
    for (const QString &candidate :
         {driverProgramPath(workDir), QDir(besideProgram).filePath(driverProgramName())}) {
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return QString();
}

QString DriverRefusal(const QString &program)
{
    // The file and its folder as named, and what a link among them leads to: whoever may
    // change any of them decides what runs.
    const QFileInfo named(program);
    QStringList paths{named.absoluteFilePath(), named.absolutePath()};
    const QString real = named.canonicalFilePath();
    if (!real.isEmpty() && real != named.absoluteFilePath())
        paths << real << QFileInfo(real).absolutePath();
    for (const QString &path : paths) {
        QString refusal = pathRefusal(path);
        if (!refusal.isEmpty())
            return refusal;
    }
    return QString();
}

DriverStart StartDriver(const QString &workDir, const QString &identifier,
                        const QString &programDir, QString *refusal)
{
    const QString program = FindDriver(workDir, programDir);
    const QFileInfo info(program);
    const bool exists = !program.isEmpty();
    const bool runnable = exists && info.isFile() && info.isExecutable();
    if (!runnable)
        return classifyDriverStart(exists, runnable, false, 0);
    const QString why = DriverRefusal(program);
    if (!why.isEmpty()) {
        if (refusal)
            *refusal = why;
        return DriverStart::Refused;
    }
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
    errno = 0;
    const bool started = process.startDetached();
    const int errorNumber = errno;
    return classifyDriverStart(exists, runnable, started, errorNumber);
}

QString driverStartText(DriverStart start, const QString &refusal)
{
    switch (start) {
    case DriverStart::Started:
        break;
    case DriverStart::Refused:
        return QStringLiteral("программа-драйвер не запущена: %1").arg(refusal);
    case DriverStart::NoResources:
        return QStringLiteral("недостаточно памяти");
    case DriverStart::NotFound:
        return QStringLiteral("программа-драйвер не найдена");
    case DriverStart::BadCall:
        return QStringLiteral("некорректный вызов программы-драйвера");
    }
    return QString();
}

QString driverNoEndpointText(const QString &why)
{
    const QString text =
        QStringLiteral("программа-драйвер не запущена: окну некуда получать её сообщения");
    return why.isEmpty() ? text : text + QStringLiteral(" (%1)").arg(why);
}

QByteArray driverMessageText(const QByteArray &data, quint32 size)
{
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

#include "ui/driverendpoint.h"

#include "protocol/driverframe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <memory>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tirel {

DriverEndpoint::DriverEndpoint(QObject *parent) : QObject(parent)
{
    m_server = new QLocalServer(this);
    // No socket options: with them Qt binds in a temporary folder and renames the socket over
    // whatever has the name. Bound directly, a name that is taken fails and stays as it was;
    // the private folder is what keeps other users out.
    m_server->setSocketOptions(QLocalServer::NoOptions);
    connect(m_server, &QLocalServer::newConnection, this, &DriverEndpoint::acceptConnections);
}

DriverEndpoint::~DriverEndpoint()
{
    close();
}

char DriverEndpoint::s_listeningPath[4096] = {};

QString DriverEndpoint::privateFolder(QString *why)
{
#ifdef Q_OS_UNIX
    // Without XDG_RUNTIME_DIR Qt makes "runtime-<user>" in the temporary folder, and with a
    // TMPDIR that names no folder, at the file system's root: refused before that.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString temp = QDir::tempPath();
        const QFileInfo tempInfo(temp);
        if (temp.isEmpty() || !tempInfo.isDir() ||
            tempInfo.canonicalFilePath() == QLatin1String("/")) {
            if (why)
                *why = QStringLiteral("the user has no runtime folder: XDG_RUNTIME_DIR is not set "
                                      "and TMPDIR=%1 is no folder")
                           .arg(qEnvironmentVariable("TMPDIR"));
            return QString();
        }
    }
#endif
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    QString reason;
    if (folder.isEmpty()) {
        reason = QStringLiteral("the user has no runtime folder");
    } else {
#ifdef Q_OS_UNIX
        // Qt checks this too, but differently from version to version: the socket's safety
        // rests on it, so it is checked here on the folder itself, not on a link to it.
        struct stat st {};
        if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
            reason = QStringLiteral("%1: %2").arg(folder, qt_error_string(errno));
        else if (!S_ISDIR(st.st_mode))
            reason = QStringLiteral("%1 is not a folder").arg(folder);
        else if (st.st_uid != ::geteuid())
            reason = QStringLiteral("%1 belongs to another user").arg(folder);
        else if ((st.st_mode & 07777) != 0700)
            reason = QStringLiteral("%1 is open to other users (mode %2)")
                         .arg(folder, QString::number(st.st_mode & 07777, 8));
#endif
    }
    if (why)
        *why = reason;
    return reason.isEmpty() ? folder : QString();
}

QString DriverEndpoint::randomName()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString name = QStringLiteral("tirel-driver-");
    for (const quint32 w : words)
        name += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    return name;
}

bool DriverEndpoint::listen()
{
    close();
    const QString folder = privateFolder(&m_error);
    if (folder.isEmpty())
        return false;
    // A clash of 128 random bits means someone is guessing: try a new name, never take theirs.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (listenAt(folder + QLatin1Char('/') + randomName()))
            return true;
    }
    return false;
}

bool DriverEndpoint::listenAt(const QString &path)
{
    close();
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        m_error = QStringLiteral("%1 already exists").arg(path);
        return false;
    }
#endif
    if (!m_server->listen(path)) {
        m_error = m_server->errorString();
        return false;
    }
    m_identifier = m_server->fullServerName();
    m_error.clear();
    const QByteArray encoded = QFile::encodeName(m_identifier);
    if (encoded.size() < qsizetype(sizeof(s_listeningPath))) {
        s_listeningPath[0] = '\0';
        std::memcpy(s_listeningPath + 1, encoded.constData(), size_t(encoded.size()));
        s_listeningPath[encoded.size() + 1] = '\0';
        s_listeningPath[0] = '/';
    }
    return true;
}

const char *DriverEndpoint::listeningPath()
{
    return s_listeningPath[0] != '\0' ? s_listeningPath + 1 : nullptr;
}

void DriverEndpoint::close()
{
    // Qt removes the socket file when the server closes; a server that never listened
    // removes nothing.
    if (m_server->isListening()) {
        s_listeningPath[0] = '\0';
        m_server->close();
    }
    m_identifier.clear();
}

void DriverEndpoint::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        auto reader = std::make_shared<DriverFrameReader>();
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, reader] {
            if (!reader->append(socket->readAll())) {
                socket->abort(); // a block this large is no driver message
                return;
            }
            while (auto frame = reader->next())
                Q_EMIT messageReceived(frame->kind, frame->size, frame->data);
        });
    }
}

} // namespace tirel

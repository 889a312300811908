/*
 * Receives driver messages over a local socket and re-emits them as messageReceived. listen()
 * claims the name, acceptConnections() pairs each connection with its own frame reader, and
 * arriving bytes pass through that reader to the signal. Delivery depends on a running event loop.
 */
#include "download/driverendpoint.h"

#include "download/driverframe.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>

#include <memory>

namespace tirel {

DriverEndpoint::DriverEndpoint(QObject *parent) : QObject(parent)
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &DriverEndpoint::acceptConnections);
}

DriverEndpoint::~DriverEndpoint() = default;

QString DriverEndpoint::defaultIdentifier()
{
    return QStringLiteral("tirel-driver-%1").arg(QCoreApplication::applicationPid());
}

bool DriverEndpoint::listen(const QString &identifier)
{
    // QLocalServer refuses to listen while already listening, so a repeated call closes the
    // earlier name first.
    m_server->close();
    m_identifier = identifier;
    if (m_server->listen(identifier))
        return true;
    if (m_server->serverError() != QAbstractSocket::AddressInUseError)
        return false;
    // The pid is ours, so whatever holds the name is left over from a dead process.
    QLocalServer::removeServer(identifier);
    return m_server->listen(identifier);
}

void DriverEndpoint::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Shared with the lambda, so a partly received frame survives until the next readyRead; it
        // is freed along with the connection.
        auto reader = std::make_shared<DriverFrameReader>();
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, reader] {
            if (!reader->append(socket->readAll())) {
                socket->abort(); // a block this large is no driver message
                return;
            }
            // One read may complete several frames or none, so the reader is drained each time.
            while (auto frame = reader->next())
                Q_EMIT messageReceived(frame->kind, frame->size, frame->data);
        });
    }
}

} // namespace tirel

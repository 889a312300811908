#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace tirel {

// The main window's receiver of driver messages where there is no WM_COPYDATA: a local
// socket speaking the framing of driverframe.h. It lies in the user's private runtime folder
// under a random name, so that no other user can reach it or take its name first.
class DriverEndpoint : public QObject {
    Q_OBJECT

public:
    explicit DriverEndpoint(QObject *parent = nullptr);
    ~DriverEndpoint() override; // removes the socket

    // The user's runtime folder when it is a folder of this user that no one else may enter
    // (mode 0700); empty otherwise.
    static QString privateFolder(QString *why = nullptr);
    // "tirel-driver-" and 32 hexadecimal digits from the system's random source.
    static QString randomName();

    // Listens under a fresh random name in privateFolder(). False when there is no such
    // folder or the socket cannot be made (errorString() says why).
    bool listen();
    // Listens at exactly this path. A file already there is left alone: false.
    bool listenAt(const QString &path);
    // Stops listening and removes the socket.
    void close();

    // The full path of the socket: the argument the driver is started with.
    QString identifier() const { return m_identifier; }
    QString errorString() const { return m_error; }

    // The socket file of the endpoint listening now, for a signal handler that must remove
    // it before the process ends at once (async-signal-safe); null while none listens.
    static const char *listeningPath();

Q_SIGNALS:
    void messageReceived(quint64 kind, quint32 size, const QByteArray &data);

private:
    // [0] says whether the path from [1] on is valid: set last, cleared first.
    static char s_listeningPath[4096];
    void acceptConnections();

    QLocalServer *m_server = nullptr;
    QString m_identifier;
    QString m_error;
};

} // namespace tirel

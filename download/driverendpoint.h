#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace tirel {

// The main window's receiver of driver messages where there is no WM_COPYDATA: a local
// socket that only the same user can reach, speaking the framing of driverframe.h.
class DriverEndpoint : public QObject {
    Q_OBJECT

public:
    explicit DriverEndpoint(QObject *parent = nullptr);
    ~DriverEndpoint() override;

    // "tirel-driver-<pid>": the name a driver started by this process connects to.
    static QString defaultIdentifier();
    // Starts listening; a socket left behind by an earlier process of the same id is removed.
    bool listen(const QString &identifier);
    QString identifier() const { return m_identifier; }

Q_SIGNALS:
    void messageReceived(quint64 kind, quint32 size, const QByteArray &data);

private:
    void acceptConnections();

    QLocalServer *m_server = nullptr;
    QString m_identifier;
};

} // namespace tirel

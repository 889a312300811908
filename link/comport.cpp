#include "link/comport.h"

#include <QSerialPort>

namespace tirel {

ComPort::ComPort() = default;
ComPort::~ComPort() = default;

QString ComPort::deviceName(int portNumber)
{
    return QStringLiteral("COM%1").arg(portNumber);
}

quint8 ComPort::OpenPort(quint8, quint32) { return LinkOpenFailed; }
bool ComPort::SetReadTimeout(int ms) { m_timeoutMs = ms; return true; }
bool ComPort::PurgeAll() { return false; }
bool ComPort::PurgeReceive() { return false; }
quint8 ComPort::ReadByte(quint8 &) { return LinkIoFailed; }
quint8 ComPort::WriteByte(quint8) { return LinkIoFailed; }
qint64 ComPort::ReadUpTo(char *, qint64) { return -1; }
void ComPort::Close() { m_port.reset(); }
bool ComPort::isOpen() const { return m_port && m_port->isOpen(); }

} // namespace tirel

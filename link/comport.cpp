#include "link/comport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QtGlobal>

#include <algorithm>

namespace tirel {

namespace {

// Order of the serial ports found on the machine: USB adapters first, then CDC-ACM
// devices, then the rest; numerically within each group so that ttyUSB10 follows ttyUSB9.
struct PortOrder {
    int group = 2;
    QString stem;
    int number = -1;
};

PortOrder portOrder(const QString &name)
{
    static const QRegularExpression tail(QStringLiteral("^(.*?)(\\d+)$"));
    PortOrder order;
    const auto match = tail.match(name);
    order.stem = match.hasMatch() ? match.captured(1) : name;
    order.number = match.hasMatch() ? match.captured(2).toInt() : -1;
    if (order.stem == QLatin1String("ttyUSB"))
        order.group = 0;
    else if (order.stem == QLatin1String("ttyACM"))
        order.group = 1;
    return order;
}

bool portLess(const QString &a, const QString &b)
{
    const PortOrder x = portOrder(a);
    const PortOrder y = portOrder(b);
    if (x.group != y.group)
        return x.group < y.group;
    if (x.stem != y.stem)
        return x.stem < y.stem;
    return x.number < y.number;
}

} // namespace

ComPort::ComPort() = default;

QStringList ComPort::orderedPortNames(QStringList names)
{
    std::stable_sort(names.begin(), names.end(), portLess);
    return names;
}
ComPort::~ComPort() = default;

QString ComPort::deviceName(int portNumber)
{
    const QString comName = QStringLiteral("COM%1").arg(portNumber);
#ifdef Q_OS_WIN
    return QStringLiteral("\\\\.\\") + comName;
#else
    const QString dir = qEnvironmentVariable("TIREL_PORT_DIR");
    if (!dir.isEmpty() && QFileInfo(dir).isDir())
        return QDir(dir).absoluteFilePath(comName);
    QStringList names;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports)
        names << info.portName();
    names = orderedPortNames(names);
    if (portNumber >= 1 && portNumber <= names.size())
        return QStringLiteral("/dev/") + names.at(portNumber - 1);
    // No such port: a name that does not exist, so that opening it reports a missing device.
    return QStringLiteral("/dev/") + comName;
#endif
}

// Windows speaks the Win32 serial interface itself: link/comport_win.cpp.
#ifndef Q_OS_WIN
quint8 ComPort::OpenPort(quint8 portNumber, quint32 baudRate)
{
    Close();
    m_port = std::make_unique<QSerialPort>();
    m_port->setPortName(deviceName(portNumber));
    if (!m_port->open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = m_port->error();
        m_port.reset();
        if (error == QSerialPort::DeviceNotFoundError)
            return LinkNoDevice;
        // Another program holds the port: its lock file, or the exclusive open.
        if (error == QSerialPort::PermissionError)
            return LinkNoByte;
        // QSerialPort reads the line settings inside open(); a file that opens but is no
        // serial line (ENOTTY) fails there: its settings could not be read.
        if (error == QSerialPort::UnsupportedOperationError)
            return LinkSettingsUnreadable;
        return LinkOpenFailed;
    }
    // QSerialPort reads the current settings when it opens; a port whose settings
    // cannot be read does not open. The remaining steps keep the codes of each step.
    if (!m_port->setBaudRate(qint32(baudRate)) || !m_port->setDataBits(QSerialPort::Data8) ||
        !m_port->setParity(QSerialPort::NoParity) || !m_port->setStopBits(QSerialPort::OneStop))
        return LinkSettingsRefused;
    if (!SetReadTimeout(3000))
        return LinkTimeoutNotSet;
    if (!PurgeAll())
        return LinkPurgeFailed;
    return LinkOk;
}

bool ComPort::SetReadTimeout(int ms)
{
    if (ms < 0)
        return false;
    m_timeoutMs = ms;
    return true;
}

bool ComPort::PurgeAll()
{
    if (!isOpen())
        return false;
    // Bytes that Qt already took from the driver are dropped as well as the driver's own.
    const bool cleared = m_port->clear(QSerialPort::AllDirections);
    m_port->clearError();
    return cleared;
}

bool ComPort::PurgeReceive()
{
    if (!isOpen())
        return false;
    const bool cleared = m_port->clear(QSerialPort::Input);
    m_port->clearError();
    return cleared;
}

quint8 ComPort::ReadByte(quint8 &value)
{
    if (!isOpen())
        return LinkIoFailed;
    if (m_port->bytesAvailable() == 0 && !m_port->waitForReadyRead(m_timeoutMs)) {
        // Only a plain time-out means "no byte"; a vanished device reports an error or
        // returns at once without one, and must end the exchange instead of being retried.
        const QSerialPort::SerialPortError error = m_port->error();
        m_port->clearError();
        return error == QSerialPort::TimeoutError ? LinkNoByte : LinkIoFailed;
    }
    char c = 0;
    if (!m_port->getChar(&c))
        return LinkIoFailed;
    value = quint8(c);
    return LinkOk;
}

quint8 ComPort::WriteByte(quint8 value)
{
    if (!isOpen())
        return LinkIoFailed;
    if (!m_port->putChar(char(value)))
        return LinkIoFailed;
    // Without an event loop nothing leaves Qt's buffer until a wait call runs.
    while (m_port->bytesToWrite() > 0) {
        if (!m_port->waitForBytesWritten(std::max(m_timeoutMs, 100))) {
            const QSerialPort::SerialPortError error = m_port->error();
            m_port->clearError();
            return error == QSerialPort::TimeoutError ? LinkNoByte : LinkIoFailed;
        }
    }
    return LinkOk;
}

qint64 ComPort::ReadUpTo(char *buffer, qint64 n)
{
    if (!isOpen() || n <= 0)
        return isOpen() ? 0 : -1;
    if (m_port->bytesAvailable() == 0 && !m_port->waitForReadyRead(m_timeoutMs)) {
        const QSerialPort::SerialPortError error = m_port->error();
        m_port->clearError();
        return error == QSerialPort::TimeoutError ? 0 : -1;
    }
    return m_port->read(buffer, n);
}

void ComPort::Close()
{
    if (m_port && m_port->isOpen())
        m_port->close();
    m_port.reset();
}

bool ComPort::isOpen() const
{
    return m_port && m_port->isOpen();
}

#endif // !Q_OS_WIN

} // namespace tirel

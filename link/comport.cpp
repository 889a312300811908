#include "link/comport.h"

#include "protocol/wiretrace.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QtGlobal>

#include <algorithm>

#ifndef Q_OS_WIN
#include <cerrno>
#include <unistd.h>
#endif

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

#ifndef Q_OS_WIN
// The system refuses the user this device (file mode, group), as opposed to a device that
// another program holds.
bool accessDenied(const QString &device)
{
    return ::access(QFile::encodeName(device).constData(), R_OK | W_OK) != 0 && errno == EACCES;
}
#endif

} // namespace

ComPort::ComPort() = default;

QStringList ComPort::orderedPortNames(QStringList names)
{
    std::stable_sort(names.begin(), names.end(), portLess);
    return names;
}
ComPort::~ComPort()
{
    Close();
}

namespace {

#ifndef Q_OS_WIN
// The folder of COMn links, when one is named. A folder that does not exist still counts:
// it holds no port, and the machine's real ports are never used in its place (a test that
// names a folder must not send bytes to real hardware).
bool portFolder(QString *dir)
{
    *dir = qEnvironmentVariable("TIREL_PORT_DIR");
    return !dir->isEmpty();
}
#endif

} // namespace

QStringList ComPort::machinePortNames()
{
#ifdef Q_OS_WIN
    return {};
#else
    QString dir;
    if (portFolder(&dir))
        return {};
    QStringList names;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports)
        names << info.portName();
    return orderedPortNames(names);
#endif
}

QString ComPort::deviceName(int portNumber)
{
    return deviceName(portNumber, machinePortNames());
}

QString ComPort::deviceName(int portNumber, const QStringList &machinePorts)
{
    const QString comName = QStringLiteral("COM%1").arg(portNumber);
#ifdef Q_OS_WIN
    Q_UNUSED(machinePorts);
    return QStringLiteral("\\\\.\\") + comName;
#else
    QString dir;
    if (portFolder(&dir))
        return QDir(dir).absoluteFilePath(comName);
    if (portNumber >= 1 && portNumber <= machinePorts.size())
        return QStringLiteral("/dev/") + machinePorts.at(portNumber - 1);
    // No such port: a name that does not exist, so that opening it reports a missing device.
    return QStringLiteral("/dev/") + comName;
#endif
}

void ComPort::beginScan()
{
    m_scanPorts = machinePortNames();
    m_scanning = true;
}

void ComPort::endScan()
{
    m_scanning = false;
    m_scanPorts.clear();
}

// The primitives as the callers see them: the platform's, recorded when a trace is set.

quint8 ComPort::OpenPort(quint8 portNumber, quint32 baudRate)
{
    Close();
    const quint8 result = openDevice(portNumber, baudRate);
    if (m_trace)
        m_trace->opened(portNumber, baudRate, result);
    return result;
}

bool ComPort::PurgeAll()
{
    if (m_trace && isOpen())
        m_trace->purged(true);
    return purgeDevice(true);
}

bool ComPort::PurgeReceive()
{
    if (m_trace && isOpen())
        m_trace->purged(false);
    return purgeDevice(false);
}

quint8 ComPort::ReadByte(quint8 &value)
{
    if (!m_trace)
        return readDevice(value);
        // A byte that was already waiting costs the trace no clock reading: it came with the
        // bytes before it (the clock is the larger part of the recording's cost).
#ifdef Q_OS_WIN
    const bool waiting = false;
#else
    const bool waiting = m_port && m_port->bytesAvailable() > 0;
#endif
    const quint8 result = readDevice(value);
    if (result == LinkOk)
        m_trace->read(reinterpret_cast<const char *>(&value), 1, !waiting);
    else if (result == LinkNoByte)
        m_trace->timedOut(m_timeoutMs);
    else
        m_trace->failed(true);
    return result;
}

quint8 ComPort::WriteByte(quint8 value)
{
    const quint8 result = writeDevice(value);
    if (m_trace) {
        if (result == LinkOk)
            m_trace->wrote(value);
        else
            m_trace->failed(false);
    }
    return result;
}

bool ComPort::ReadAvailable(QByteArray &out)
{
    const bool ok = readDeviceAvailable(out);
    if (m_trace) {
        if (!ok)
            m_trace->failed(true);
        else if (out.isEmpty())
            m_trace->timedOut(m_timeoutMs);
        else
            m_trace->read(out.constData(), out.size());
    }
    return ok;
}

void ComPort::Close()
{
    // A port that failed its open has its record already: only an open one is closed here.
    if (m_trace && isOpen())
        m_trace->closed();
    closeDevice();
}

void ComPort::setCancelFlag(const std::atomic<bool> *flag)
{
    m_cancel = flag;
#ifdef Q_OS_WIN
    if (isOpen())
        applyTimeouts(m_timeoutMs);
#endif
}

void ComPort::moveToThread(QThread *thread)
{
#ifdef Q_OS_WIN
    Q_UNUSED(thread);
#else
    if (m_port)
        m_port->moveToThread(thread);
#endif
}

// Windows speaks the Win32 serial interface itself: link/comport_win.cpp.
#ifndef Q_OS_WIN
quint8 ComPort::openDevice(quint8 portNumber, quint32 baudRate)
{
    m_lastDenied = false;
    m_lastDevice = m_scanning ? deviceName(portNumber, m_scanPorts) : deviceName(portNumber);
    QString device = m_lastDevice;
#ifndef Q_OS_WIN
    // Open (and lock) the device behind a link, so that a program holding /dev/ttyUSB0 is
    // seen as holding the COMn that links to it; both take the same lock file.
    const QFileInfo info(device);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        if (!target.isEmpty())
            device = target;
    }
    m_lastDevice = device;
#endif
    m_port = std::make_unique<QSerialPort>();
    m_port->setPortName(device);
    if (!m_port->open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = m_port->error();
        m_port.reset();
        if (error == QSerialPort::DeviceNotFoundError)
            return LinkNoDevice;
        // Another program holds the port: its lock file, or the exclusive open. Or the user
        // may not use the device at all, which the operator is told how to mend.
        if (error == QSerialPort::PermissionError) {
            m_lastDenied = accessDenied(device);
            return LinkNoByte;
        }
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
    if (!purgeDevice(true))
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

bool ComPort::purgeDevice(bool both)
{
    if (!isOpen())
        return false;
    // Bytes that Qt already took from the driver are dropped as well as the driver's own.
    const bool cleared = m_port->clear(both ? QSerialPort::AllDirections : QSerialPort::Input);
    m_port->clearError();
    return cleared;
}

quint8 ComPort::readDevice(quint8 &value)
{
    if (!isOpen())
        return LinkIoFailed;
    if (m_port->bytesAvailable() == 0) {
        // Only a plain time-out means "no byte"; a vanished device reports an error or
        // returns at once without one, and must end the exchange instead of being retried.
        const Wait wait = waitForBytes(m_timeoutMs);
        if (wait != Wait::Ready)
            return wait == Wait::TimedOut ? LinkNoByte : LinkIoFailed;
    }
    char c = 0;
    if (!m_port->getChar(&c))
        return LinkIoFailed;
    value = quint8(c);
    return LinkOk;
}

quint8 ComPort::writeDevice(quint8 value)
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

bool ComPort::readDeviceAvailable(QByteArray &out)
{
    out.clear();
    if (!isOpen())
        return false;
    if (m_port->bytesAvailable() == 0) {
        const Wait wait = waitForBytes(m_timeoutMs);
        if (wait != Wait::Ready)
            return wait == Wait::TimedOut;
    }
    // Without an event loop Qt takes bytes from the system only inside a wait: take all that
    // the system holds, not just the first slice of it.
    // Bounded, so that a stream faster than the reader cannot hold the poll forever.
    for (int i = 0; i < 64 && m_port->waitForReadyRead(0); ++i) {
    }
    m_port->clearError();
    out = m_port->readAll();
    return true;
}

ComPort::Wait ComPort::waitForBytes(int timeoutMs)
{
    // Without a Cancel flag: one wait, exactly as long as the time-out.
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (cancelRequested())
            return Wait::TimedOut;
        const int slice =
            m_cancel ? int(qMin<qint64>(deadline.remainingTime(), CancelSliceMs)) : timeoutMs;
        if (m_port->waitForReadyRead(slice))
            return Wait::Ready;
        const QSerialPort::SerialPortError error = m_port->error();
        m_port->clearError();
        if (error != QSerialPort::TimeoutError)
            return Wait::Failed;
        if (!m_cancel || deadline.hasExpired())
            return Wait::TimedOut;
    }
}

void ComPort::closeDevice()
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

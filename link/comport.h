#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class QSerialPort;
class QThread;

namespace tirel {

class WireTrace;

// Outcome of the last serial primitive (LinkResult).
enum LinkCode : quint8 {
    LinkOk = 0,
    LinkNoDevice = 1,           // OpenPort: the port device does not exist
    LinkSettingsUnreadable = 2, // OpenPort
    LinkSettingsRefused = 3,    // OpenPort
    LinkTimeoutNotSet = 4,      // OpenPort
    LinkPurgeFailed = 5,        // OpenPort
    LinkIoFailed = 6,           // ReadByte, WriteByte: the call failed
    LinkNoByte = 7,             // ReadByte, WriteByte: nothing transferred; OpenPort: port busy
    LinkOpenFailed = 8,         // OpenPort: any other reason
};

// The one serial port of the program: open, read time-out, one-byte read and write.
// Blocking calls on the calling thread; every call returns its LinkResult code.
class ComPort {
public:
    ComPort();
    ~ComPort();
    ComPort(const ComPort &) = delete;
    ComPort &operator=(const ComPort &) = delete;

    // Device name of COMn on this machine: "\\.\COMn" on Windows (COM10 and above need the
    // device form), see README for Linux (TIREL_PORT_DIR). With `machinePorts` (from
    // machinePortNames()) the machine's ports are not listed again.
    static QString deviceName(int portNumber);
    static QString deviceName(int portNumber, const QStringList &machinePorts);
    // The machine's serial ports in COM order (orderedPortNames of what the system lists).
    // Listing them takes a while on some machines, so a scan takes the list once.
    static QStringList machinePortNames();
    // Serial port names in the order that numbers them without TIREL_PORT_DIR: ttyUSB* first,
    // then ttyACM*, then the rest, each numerically (ttyUSB10 after ttyUSB9).
    static QStringList orderedPortNames(QStringList names);

    // Opens COMn with 8 data bits, no parity, one stop bit, read time-out 3000 ms,
    // both buffers purged. A port left open after a failure of codes 2..5 is closed by Close().
    quint8 OpenPort(quint8 portNumber, quint32 baudRate);
    // A scan lists the machine's ports once and numbers every open from that list; without
    // it each open lists them itself.
    void beginScan();
    void endScan();
    // The device the last OpenPort opened (behind a COMn link, its target), and whether that
    // open was refused for lack of permission (rather than because another program holds it).
    QString lastDeviceName() const { return m_lastDevice; }
    bool lastOpenDenied() const { return m_lastDenied; }
    bool SetReadTimeout(int ms);
    int readTimeout() const { return m_timeoutMs; }
    bool PurgeAll();     // both directions
    bool PurgeReceive(); // receive side only
    quint8 ReadByte(quint8 &value);
    quint8 WriteByte(quint8 value); // flushed to the driver before it returns
    // Everything that has arrived: what is waiting (also what the system still holds), else
    // what arrives first within the time-out. Empty on a time-out; false on a failed read.
    bool ReadAvailable(QByteArray &out);
    void Close();
    bool isOpen() const;

    // The flag of the window's Cancel (null: none, the default). While it is set a read
    // waits in slices of CancelSliceMs and gives up as soon as the flag is up, returning as a
    // read that got no byte; the time-out that a read observes is unchanged.
    void setCancelFlag(const std::atomic<bool> *flag);
    static constexpr int CancelSliceMs = 50;
    // Gives the port to `thread` (a QSerialPort belongs to the thread that opened it); called
    // on the thread that holds the port now. The Win32 handle belongs to no thread.
    void moveToThread(QThread *thread);

    // Records every open, close, purge, byte and expired read time-out from now on (null:
    // none). The trace belongs to the caller and outlives the port's last use.
    void setTrace(WireTrace *trace) { m_trace = trace; }

private:
    // The primitives of the platform (link/comport.cpp, link/comport_win.cpp); the public
    // ones above add the trace.
    quint8 openDevice(quint8 portNumber, quint32 baudRate);
    bool purgeDevice(bool both);
    quint8 readDevice(quint8 &value);
    quint8 writeDevice(quint8 value);
    bool readDeviceAvailable(QByteArray &out);
    void closeDevice();
    bool cancelRequested() const { return m_cancel && m_cancel->load(); }

#ifdef Q_OS_WIN
    // One ReadFile that waits as the read time-out says; in slices while a Cancel flag is set.
    bool readWaiting(void *buffer, unsigned long wanted, unsigned long &count);
    bool applyTimeouts(int ms);
    // The Win32 handle of the open port, closed with CloseHandle (link/comport_win.cpp).
    struct HandleCloser {
        void operator()(void *handle) const;
    };
    std::unique_ptr<void, HandleCloser> m_handle;
#else
    enum class Wait { Ready, TimedOut, Failed };
    // waitForReadyRead over the read time-out, in slices while a Cancel flag is set.
    Wait waitForBytes(int timeoutMs);
    std::unique_ptr<QSerialPort> m_port;
#endif
    const std::atomic<bool> *m_cancel = nullptr;
    int m_timeoutMs = 3000;
    bool m_scanning = false;
    QStringList m_scanPorts;
    QString m_lastDevice;
    bool m_lastDenied = false;
    WireTrace *m_trace = nullptr;
};

} // namespace tirel

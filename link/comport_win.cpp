// The serial primitives on Windows: the Win32 serial interface, synchronous calls, codes from
// GetLastError(). (QSerialPort's overlapped reads are not used here: one blocking call per byte
// with the read time-out below is the whole model of the link, and it is exact.)
#include "link/comport.h"

#ifdef Q_OS_WIN

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <QDeadlineTimer>

namespace tirel {

void ComPort::HandleCloser::operator()(void *handle) const
{
    CloseHandle(static_cast<HANDLE>(handle));
}

quint8 ComPort::openDevice(quint8 portNumber, quint32 baudRate)
{
    m_lastDenied = false;
    m_lastDevice = m_scanning ? deviceName(portNumber, m_scanPorts) : deviceName(portNumber);
    const std::wstring name = m_lastDevice.toStdWString();
    // Read and write, not shared, an existing device, no overlapped operation.
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
            return LinkNoDevice;
        case ERROR_ACCESS_DENIED: // another program holds the port
            return LinkNoByte;
        default:
            return LinkOpenFailed;
        }
    }
    m_handle.reset(handle);

    DCB dcb;
    ZeroMemory(&dcb, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle, &dcb))
        return LinkSettingsUnreadable;
    // Speed and framing from the caller. The rest of the line is set whole, never kept from
    // an earlier program: a port left with XON/XOFF would swallow every 0x11 and 0x13 of an
    // archive, one left with a handshake would hold the device's bytes back. The special
    // characters and buffer limits stay as the driver reports them; nothing here uses them.
    dcb.BaudRate = baudRate;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(handle, &dcb))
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
    if (!isOpen())
        return true;
    return applyTimeouts(ms);
}

bool ComPort::applyTimeouts(int ms)
{
    // A read returns at once with what is waiting, else with the first byte to arrive, else
    // with nothing after ms milliseconds. Writes have no time-out. While a Cancel flag is set
    // one call waits a slice at most; readWaiting() repeats it up to the whole time-out.
    COMMTIMEOUTS timeouts;
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = DWORD(m_cancel ? qMin(ms, CancelSliceMs) : ms);
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 0;
    return SetCommTimeouts(m_handle.get(), &timeouts);
}

bool ComPort::readWaiting(void *buffer, unsigned long wanted, unsigned long &count)
{
    count = 0;
    if (!m_cancel || m_timeoutMs <= CancelSliceMs)
        return ReadFile(m_handle.get(), buffer, wanted, &count, nullptr);
    const QDeadlineTimer deadline(m_timeoutMs);
    bool shortened = false;
    bool ok = true;
    while (!cancelRequested()) {
        // The last slice only as long as what is left of the time-out.
        const qint64 left = deadline.remainingTime();
        if (left < CancelSliceMs && !shortened) {
            applyTimeouts(int(qMax<qint64>(left, 1)));
            shortened = true;
        }
        ok = left > 0 && ReadFile(m_handle.get(), buffer, wanted, &count, nullptr);
        if (!ok || count > 0 || deadline.hasExpired())
            break;
    }
    if (shortened)
        applyTimeouts(m_timeoutMs);
    // A time-out is no failure; only a failed call is.
    return ok || deadline.hasExpired();
}

bool ComPort::purgeDevice(bool both)
{
    const DWORD flags = both ? PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR
                             : PURGE_RXABORT | PURGE_RXCLEAR;
    return isOpen() && PurgeComm(m_handle.get(), flags);
}

quint8 ComPort::readDevice(quint8 &value)
{
    if (!isOpen())
        return LinkIoFailed;
    unsigned char byte = 0;
    DWORD count = 0;
    if (!readWaiting(&byte, 1, count))
        return LinkIoFailed;
    if (count == 0)
        return LinkNoByte;
    value = byte;
    return LinkOk;
}

quint8 ComPort::writeDevice(quint8 value)
{
    if (!isOpen())
        return LinkIoFailed;
    const unsigned char byte = value;
    DWORD count = 0;
    if (!WriteFile(m_handle.get(), &byte, 1, &count, nullptr))
        return LinkIoFailed;
    return count == 0 ? LinkNoByte : LinkOk;
}

bool ComPort::readDeviceAvailable(QByteArray &out)
{
    out.clear();
    if (!isOpen())
        return false;
    // With the time-outs above a read returns at once with everything the driver holds, or
    // waits for the first byte up to the time-out; what arrives meanwhile is taken after it,
    // as long as the driver reports more queued (bounded, so a fast stream cannot hold the poll).
    char buffer[16384];
    for (int i = 0; i < 64; ++i) {
        DWORD count = 0;
        // Only the first read waits; the ones after it take what has arrived meanwhile.
        if (!(i == 0 ? readWaiting(buffer, DWORD(sizeof buffer), count)
                     : ReadFile(m_handle.get(), buffer, DWORD(sizeof buffer), &count, nullptr)))
            return false;
        out.append(buffer, qsizetype(count));
        COMSTAT status{};
        DWORD errors = 0;
        if (count == 0 || !ClearCommError(m_handle.get(), &errors, &status) || status.cbInQue == 0)
            break;
    }
    return true;
}

void ComPort::closeDevice()
{
    m_handle.reset();
}

bool ComPort::isOpen() const
{
    return m_handle != nullptr;
}

} // namespace tirel

#endif // Q_OS_WIN

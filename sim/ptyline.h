#pragma once

// The line of the simulator: a pseudo-terminal pair whose slave is published as the link
// <folder>/COM<n>, so that the program opens it as a serial port (TIREL_PORT_DIR). The device
// side reads and writes the master; the speed the program set on the slave is seen there.
// POSIX only.

#include <QByteArray>
#include <QString>

namespace tirel::sim {

class PtyLine {
public:
    PtyLine() = default;
    ~PtyLine(); // closes
    PtyLine(const PtyLine &) = delete;
    PtyLine &operator=(const PtyLine &) = delete;

    // Opens the pair in raw mode (or left cooked) and makes the link. On failure returns false with
    // the reason.
    bool open(const QString &folder, int comNumber, bool cooked, QString *error);
    // Removes the link (if it is still ours) and closes everything.
    void close();
    // From any thread: every wait of the line ends with Stopped from now on.
    void stop();

    QString linkPath() const { return m_link; }
    QString slavePath() const { return m_slaveName; }

    // The speed the program set on its end of the line (0 when unknown); after the program
    // closed the port, the speed it had while open. Called by the line's own thread, which
    // should call it whenever it wakes, so that the speed while open is seen.
    int lineBaud() const;

    enum { Stopped = -2, TimedOut = -1 };
    // One byte from the program; timeoutMs < 0 waits without limit.
    int readByte(int timeoutMs);
    // Sends bytes; with pacingBaud > 0 at 10 bits a byte at that speed, in slices of about a
    // millisecond. False when the program stopped taking them for stallMs (it closed the
    // port; the rest is dropped, and what it had not read is flushed) or the line stops.
    bool send(const QByteArray &data, int pacingBaud = 0, int stallMs = 1000);
    // Writes what the line takes at once, without waiting; returns the count written.
    qint64 writeNow(const QByteArray &data);
    // Bytes sent that the program has not read yet.
    int unread() const;

private:
    int waitMaster(short events, int timeoutMs) const;

    int m_master = -1;
    mutable int m_openBaud = 0; // the last speed seen while the program held the port
    int m_slave = -1;
    int m_stopPipe[2] = {-1, -1};
    QString m_link;
    QString m_slaveName;
};

} // namespace tirel::sim

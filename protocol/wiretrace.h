#pragma once

// A record of everything that crossed the serial line, for turning a run against a device into
// a test that replays it (tirel-devsim --replay). Written as text a person can read and diff,
// one event a line, Windows-1251 with CR LF like every text file of the program:
//
//     # tirel wire trace 1
//     # program: tirel 1.0
//     # command: tirel download -o archives --trace download.trace
//     # started: 2026-12-16T10:40:02Z
//     # platform: Debian GNU/Linux 12 (bookworm), Linux 6.1.0, x86_64
//     0 open COM1 19200 0
//     41 purge rx
//     55 > 55
//     1000412 timeout 1000
//     1000430 close
//     ...
//     2001310 < ab
//     2001400 > 1a
//     2001630 < 32 00 f8 01 ff ff 2e 01
//
// Each event line starts with the microseconds since the recording began, then:
//   open COM<n> <baud> <code>   an open of the port; code 0 opened, else its LinkResult
//   close                       the port closed
//   purge all | purge rx        the port's buffers (both, or the receive side) purged
//   > <hex bytes>               bytes written by the program
//   < <hex bytes>               bytes read from the device
//   timeout <ms>                a read that got no byte within its time-out of <ms>
//   error read | error write    a read or write call that failed (LinkResult 6)
// Bytes in one direction share a line while they follow each other within a millisecond (up
// to 32 a line); the time is that of the line's first byte. Lines starting with '#' are the
// header and comments.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <string>

namespace tirel {

class WireTrace {
public:
    // The header: the program with its version, its arguments; the date and the platform are
    // added here. The clock starts now.
    WireTrace(const QString &program, const QStringList &arguments);

    void opened(int portNumber, quint32 baud, quint8 result);
    void closed();
    void purged(bool both);
    void wrote(quint8 byte);
    // `waited`: the first byte was waited for (false: it was already there, and so came
    // together with the bytes read before it).
    void read(const char *bytes, qint64 count, bool waited = true);
    void timedOut(int ms);
    void failed(bool reading);

    // The trace so far, the last line ended.
    QByteArray text();
    // Saved as every file the operator keeps: whole or not at all.
    bool save(const QString &path, QString *reason);

private:
    qint64 now() const { return m_clock.nsecsElapsed() / 1000; }
    void event(const QByteArray &text);
    void bytes(char direction, const char *data, qint64 count, bool timed);
    void endLine();

    QElapsedTimer m_clock;
    std::string m_text;   // appending to it is cheaper than to a QByteArray, byte by byte
    char m_direction = 0; // of the open byte line, 0: none open
    int m_lineBytes = 0;
    char m_hex[3 * 32]; // the open line's bytes, " xx" each, until the line ends
    qint64 m_lastByteUs = 0;
};

// One event of a trace, as read back.
struct TraceEvent {
    enum Kind { Open, Close, Purge, Write, Read, Timeout, Error };
    Kind kind = Close;
    qint64 us = 0;
    int line = 0;       // line number in the file, from 1
    QByteArray bytes;   // Write, Read
    int portNumber = 0; // Open
    quint32 baud = 0;   // Open
    int result = 0;     // Open: its code
    int timeoutMs = 0;  // Timeout
    bool both = false;  // Purge: both directions; Error: true for a read
};

struct ParsedTrace {
    QStringList header; // the '#' lines without their '#'
    QVector<TraceEvent> events;
    QString error; // empty when every line was understood
};

// A trace's lines are short (32 bytes of a direction at most; the header a command line): a
// longer one is no trace, and is refused with its number rather than held in memory.
constexpr int MaxTraceLineLength = 8192;
// The largest trace read back: the whole 16 MiB memory of a flow meter takes about 55 MiB.
constexpr qint64 MaxTraceFileSize = qint64(96) * 1024 * 1024;

// `cancelled` (when given) is asked now and then; when it says so, parsing ends with the
// error "stopped".
ParsedTrace ParseWireTrace(const QByteArray &text, const std::function<bool()> &cancelled = {});

} // namespace tirel

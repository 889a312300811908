/*
 * Turns serial-line activity into a timed text trace and reads such a text back into events. Bytes
 * gather as hex in m_hex under one open line, which endLine() moves into m_text when the direction
 * changes, the line is full, a gap appears, another event comes or the text is asked for.
 * Everything else goes through event(), which closes that line first so the order of events holds.
 * On the way back, ParseWireTrace() cuts the text into lines and readEvent() checks the words of
 * each event line; the first bad line ends the parse.
 */
#include "protocol/wiretrace.h"

#include "archive/cp1251.h"
#include "archive/savefile.h"

#include <QDateTime>
#include <QSysInfo>

namespace tirel {

namespace {

// m_hex has room for 3 * 32 characters, three a byte, so the two must change together.
constexpr int BytesPerLine = 32;
// Bytes further apart than this start a new line, so that the gaps a replay keeps are seen.
constexpr qint64 LineGapUs = 1000;

const char HexDigits[] = "0123456789abcdef";

// An empty argument becomes "" so that it still shows in the joined command line; a"b becomes
// "a\"b".
QString quoted(const QString &argument)
{
    if (!argument.isEmpty() && !argument.contains(QLatin1Char(' ')) &&
        !argument.contains(QLatin1Char('"')))
        return argument;
    QString text = argument;
    text.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

WireTrace::WireTrace(const QString &program, const QStringList &arguments)
{
    QStringList command;
    for (const QString &argument : arguments)
        command << quoted(argument);
    // One arg() call fills all seven places in a single pass, so a "%3" inside an argument stays
    // as typed.
    const QString header =
        QStringLiteral("# tirel wire trace 1\r\n# program: %1\r\n# command: %2\r\n"
                       "# started: %3\r\n# platform: %4, %5 %6, %7\r\n")
            .arg(program, command.join(QLatin1Char(' ')),
                 QDateTime::currentDateTimeUtc().toString(Qt::ISODate),
                 QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion(),
                 QSysInfo::currentCpuArchitecture());
    m_text = toCp1251(header).toStdString();
    // Room for a download's trace without regrowing at every step.
    m_text.reserve(1 << 16);
    // Times in the trace count from here, after the header is made; now() needs the clock running.
    m_clock.start();
}

void WireTrace::endLine()
{
    // With no line open there is nothing to end, so callers need not check first.
    if (m_direction == 0)
        return;
    m_text.append(m_hex, 3 * size_t(m_lineBytes));
    m_text += "\r\n";
    m_direction = 0;
    m_lineBytes = 0;
}

void WireTrace::event(const QByteArray &text)
{
    endLine();
    m_text += std::to_string(now());
    m_text += ' ';
    m_text.append(text.constData(), size_t(text.size()));
    m_text += "\r\n";
}

// Appends bytes to the open line or starts a new one. With `timed` false even the first byte takes
// the time of the last one, so no gap is seen and it joins that line if direction and room allow.
// A timed piece of 40 bytes on a fresh line gives lines of 32 and 8, both with the same time.
void WireTrace::bytes(char direction, const char *data, qint64 count, bool timed)
{
    for (qint64 i = 0; i < count; ++i) {
        // Bytes that came in one piece share the time of the first.
        const qint64 us = timed && i == 0 ? now() : m_lastByteUs;
        // The gap is measured from the previous byte, not the line's start: bytes 600 us apart
        // share a line though it spans more than a millisecond.
        if (m_direction != direction || m_lineBytes >= BytesPerLine ||
            us - m_lastByteUs > LineGapUs) {
            endLine();
            m_text += std::to_string(us);
            m_text += ' ';
            m_text += direction;
            m_direction = direction;
        }
        const quint8 byte = quint8(data[i]);
        char *hex = m_hex + 3 * m_lineBytes;
        hex[0] = ' ';
        hex[1] = HexDigits[byte >> 4];
        hex[2] = HexDigits[byte & 0x0F];
        ++m_lineBytes;
        m_lastByteUs = us;
    }
}

void WireTrace::opened(int portNumber, quint32 baud, quint8 result)
{
    event(QStringLiteral("open COM%1 %2 %3").arg(portNumber).arg(baud).arg(result).toLatin1());
}

void WireTrace::closed()
{
    event(QByteArrayLiteral("close"));
}

void WireTrace::purged(bool both)
{
    event(both ? QByteArrayLiteral("purge all") : QByteArrayLiteral("purge rx"));
}

void WireTrace::wrote(quint8 byte)
{
    const char c = char(byte);
    bytes('>', &c, 1, true);
}

void WireTrace::read(const char *data, qint64 count, bool waited)
{
    // Bytes already there continue an open '<' line without a new time. After any other event
    // m_lastByteUs may be long past, so the clock is read again.
    bytes('<', data, count, waited || m_direction != '<');
}

void WireTrace::timedOut(int ms)
{
    event(QByteArray("timeout ") + QByteArray::number(ms));
}

void WireTrace::failed(bool reading)
{
    event(reading ? QByteArrayLiteral("error read") : QByteArrayLiteral("error write"));
}

QByteArray WireTrace::text()
{
    // The pending hex is only in m_hex until now. Bytes recorded after this call start a new line,
    // even within the same millisecond.
    endLine();
    return QByteArray(m_text.data(), qsizetype(m_text.size()));
}

bool WireTrace::save(const QString &path, QString *reason)
{
    return SaveFileBytes(path, text(), reason);
}

namespace {

// One event line's words (time, what, its values) into `e`; false when they are no event.
bool readEvent(const QList<QByteArray> &words, TraceEvent &e)
{
    bool ok = words.size() >= 2;
    if (ok)
        e.us = words[0].toLongLong(&ok);
    if (!ok)
        return false;
    const QByteArray &what = words[1];
    if (what == ">" || what == "<") {
        e.kind = what == ">" ? TraceEvent::Write : TraceEvent::Read;
        for (int w = 2; w < words.size() && ok; ++w) {
            const uint byte = words[w].toUInt(&ok, 16);
            // Exactly two characters a byte: "05" passes, "5" and "005" are refused.
            ok = ok && words[w].size() == 2 && byte <= 0xFF;
            e.bytes.append(char(byte));
        }
        ok = ok && !e.bytes.isEmpty();
    } else if (what == "open" && words.size() == 5 && words[2].startsWith("COM")) {
        e.kind = TraceEvent::Open;
        bool portOk = false, baudOk = false, resultOk = false;
        e.portNumber = words[2].mid(3).toInt(&portOk);
        e.baud = words[3].toUInt(&baudOk);
        e.result = words[4].toInt(&resultOk);
        ok = portOk && baudOk && resultOk;
    } else if (what == "close" && words.size() == 2) {
        e.kind = TraceEvent::Close;
    } else if (what == "purge" && words.size() == 3 && (words[2] == "all" || words[2] == "rx")) {
        e.kind = TraceEvent::Purge;
        e.both = words[2] == "all";
    } else if (what == "timeout" && words.size() == 3) {
        e.kind = TraceEvent::Timeout;
        e.timeoutMs = words[2].toInt(&ok);
    } else if (what == "error" && words.size() == 3 &&
               (words[2] == "read" || words[2] == "write")) {
        e.kind = TraceEvent::Error;
        // `both` doubles as the read flag here, true for "error read".
        e.both = words[2] == "read";
    } else {
        ok = false;
    }
    return ok;
}

} // namespace

ParsedTrace ParseWireTrace(const QByteArray &text, const std::function<bool()> &cancelled)
{
    ParsedTrace trace;
    // Only the start of the text is trimmed and compared, so a huge foreign file is turned down
    // cheaply. The number after the words is not checked.
    if (!text.left(MaxTraceLineLength).trimmed().startsWith("# tirel wire trace")) {
        trace.error = QStringLiteral("not a tirel wire trace (no \"# tirel wire trace\" line)");
        return trace;
    }
    // Line by line, without a copy of the whole text split up.
    qsizetype from = 0;
    for (int i = 0; from < text.size(); ++i) {
        qsizetype end = text.indexOf('\n', from);
        // A last line without a line feed still counts; `from` then passes the end and the loop
        // stops.
        if (end < 0)
            end = text.size();
        if (end - from > MaxTraceLineLength) {
            trace.error = QStringLiteral("line %1: longer than %2 characters, not a trace line")
                              .arg(i + 1)
                              .arg(MaxTraceLineLength);
            return trace;
        }
        // Asked at the first line and every 4096th after it. Events parsed before a stop or an
        // error stay in the result, so callers must look at `error`.
        if (cancelled && i % 4096 == 0 && cancelled()) {
            trace.error = QStringLiteral("stopped at line %1").arg(i + 1);
            return trace;
        }
        // Refers to the bytes of `text` without copying them, so it must not outlive `text`;
        // trimming also drops the CR.
        const QByteArray line =
            QByteArray::fromRawData(text.constData() + from, end - from).trimmed();
        from = end + 1;
        if (line.isEmpty())
            continue;
        if (line.startsWith('#')) {
            trace.header << fromCp1251(line.mid(1).trimmed());
            continue;
        }
        // simplified() folds runs of blanks into one, so split() yields no empty words.
        const QList<QByteArray> words = line.simplified().split(' ');
        TraceEvent e;
        // Blank and '#' lines count too, so the number matches the one an editor shows.
        e.line = i + 1;
        const bool ok = readEvent(words, e);
        if (!ok) {
            trace.error = QStringLiteral("line %1: not a trace event: %2")
                              .arg(i + 1)
                              .arg(fromCp1251(line.left(60)));
            return trace;
        }
        trace.events << e;
    }
    return trace;
}

} // namespace tirel

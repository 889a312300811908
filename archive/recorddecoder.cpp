/*
 * Turns raw header and record bytes into periods, start times, flow values and their texts. The
 * archive kind selects which header bytes ReadRecordParameters reads; the StartStamp it yields
 * goes to RecordStart, and RecordTimeFrom then steps from that start by whole periods.
 * DecodeRecordValue keeps the raw bytes beside the float because the over-range checks test bytes,
 * not the number. No state is shared between calls.
 */
#include "archive/recorddecoder.h"

#include "archive/decimaltext.h"

#include <cmath>
#include <cstring>

namespace tirel {

namespace {

// Unit texts of the record values; the "c" of "м3/c" and of the kind 3 "л/c" is Latin.
const char *const FlowUnits12[4] = {"м3/ч", "м3/c", "л/с", "л/с"};
const char *const FlowUnits3[4] = {"м3/ч", "м3/c", "л/c", "м3/сут"};

quint16 u16(const ArchiveHeader &h, int at)
{
    // Low byte first: 0x10, 0x0E gives 0x0E10, or 3600.
    return quint16(h[at] | (h[at + 1] << 8));
}

float floatOf(const std::array<quint8, 4> &b)
{
    const quint32 bits =
        quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16) | (quint32(b[3]) << 24);
    // The bits are assembled by shifts, so the host's byte order does not matter, and copied with
    // memcpy because a pointer cast would break the aliasing rules.
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// One nibble as its decimal value: 0xA writes as "10".
void appendNibble(QString &s, int n)
{
    s.append(QString::number(n));
}

bool parseNumber(const QString &text, int *value)
{
    // Nine digits at most keeps the sum within an int; on failure `value` is left untouched.
    if (text.isEmpty() || text.size() > 9)
        return false;
    int v = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + (c.unicode() - '0');
    }
    *value = v;
    return true;
}

QDateTime dateTimeOf(int year, int month, int day, int hour, int minute, int second)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return QDateTime();
    const QDate date(year, month, day);
    if (!date.isValid())
        return QDateTime();
    return QDateTime(date, QTime(hour, minute, second), Qt::UTC);
}

} // namespace

RecordParameters ReadRecordParameters(const ArchiveHeader &h, quint8 kind)
{
    RecordParameters p;
    quint8 flags = 0;
    if (kind == 3) {
        // Kind 3 scatters the stamp over the header; here it is put into the minute, hour, day,
        // month order that RecordStart indexes.
        p.StartStamp = {h[19], h[18], h[15], h[16]};
        quint16 period = u16(h, 13);
        const int minutes = u16(h, 4);
        const int seconds = h[6];
        // A registration shorter than one period has its single step cut to the real duration.
        if (minutes < 167 && minutes * 60 + seconds < period)
            period = quint16(minutes * 60 + seconds);
        p.RecordPeriod = period;
        p.FirstRecordIndex = 1;
        p.RecordWidth = 4;
        flags = h[12];
        p.MaxFlow = floatOf({h[8], h[9], h[10], h[11]});
    } else {
        const int at = kind == 2 ? 14 : 16;
        p.StartStamp = {h[at], h[at + 1], h[at + 2], h[at + 3]};
        if (kind == 2) {
            p.RecordPeriod = u16(h, 12);
        } else {
            // The period text, left-aligned and padded with spaces; a 0 would stall the clock.
            quint16 value = quint16(h[12] - 0x30);
            for (int i = 13; i <= 15 && h[i] != 0x20; ++i)
                value = quint16(value * 10 + (h[i] - 0x30));
            p.RecordPeriod = value == 0 ? 1 : value;
        }
        p.FirstRecordIndex = 0;
        p.RecordWidth = 3;
        flags = h[11];
        // Only the upper three bytes of the float are stored here; the lowest is taken as zero.
        p.MaxFlow = floatOf({0, h[8], h[9], h[10]});
    }
    // Flags 0x60 give 2 decimals and unit code 1. The two-bit masks also keep the code inside the
    // four-entry unit tables.
    p.ValueDecimals = (flags >> 4) & 3;
    p.UnitCode = (flags >> 6) & 3;
    p.FlowUnit = QString::fromUtf8(kind == 3 ? FlowUnits3[p.UnitCode] : FlowUnits12[p.UnitCode]);
    return p;
}

RecordValue DecodeRecordValue(const char *bytes, int width)
{
    RecordValue v;
    if (width >= 4) {
        for (int i = 0; i < 4; ++i)
            v.b[i] = quint8(bytes[i]);
    } else {
        // Three-byte records fill b[1] to b[3], so the top byte is b[3] at either width: 00 80 3F
        // becomes 0x3F800000, which is 1.0.
        v.b[0] = 0;
        for (int i = 0; i < 3; ++i)
            v.b[i + 1] = quint8(bytes[i]);
    }
    v.value = floatOf(v.b);
    return v;
}

OverRange StrictOverRange(const RecordValue &v)
{
    // b[0] is not tested, as it is always zero in a three-byte record.
    if (v.b[1] != 0xFF || v.b[2] != 0xFF)
        return OverRange::None;
    return TopByteOverRange(v);
}

// Looks at the top byte alone, so 00 00 7F counts as above Qmax here but as None in
// StrictOverRange.
OverRange TopByteOverRange(const RecordValue &v)
{
    if (v.b[3] == 0x7F)
        return OverRange::AboveQmax;
    if (v.b[3] == 0xFF)
        return OverRange::BelowMinusQmax;
    return OverRange::None;
}

bool RecordStart(const std::array<quint8, 4> &stamp, int year, QDateTime *start, QString *error)
{
    // The start text is built nibble by nibble; the masks drop the unused bits of day and month.
    QString dayText, monthText, hourText, minuteText;
    // Stamp bytes 00 06 12 04 read as 12.04 06:00. A nibble above 9 adds two digits: hour 0x1A
    // becomes "110" and is rejected by dateTimeOf, while day 0x0A becomes "010" and passes as 10.
    appendNibble(dayText, (stamp[2] >> 4) & 3);
    appendNibble(dayText, stamp[2] & 15);
    appendNibble(monthText, (stamp[3] >> 4) & 1);
    appendNibble(monthText, stamp[3] & 15);
    appendNibble(hourText, stamp[1] >> 4);
    appendNibble(hourText, stamp[1] & 15);
    appendNibble(minuteText, stamp[0] >> 4);
    appendNibble(minuteText, stamp[0] & 15);
    int day = 0, month = 0, hour = 0, minute = 0;
    // The results need no check: each text is two to four digits, which parseNumber accepts.
    parseNumber(dayText, &day);
    parseNumber(monthText, &month);
    parseNumber(hourText, &hour);
    parseNumber(minuteText, &minute);
    const QDateTime at = dateTimeOf(year, month, day, hour, minute, 0);
    if (!at.isValid()) {
        if (error) {
            const QString text = dayText + QLatin1Char('.') + monthText + QLatin1Char(' ') +
                                 hourText + QLatin1Char(':') + minuteText + QStringLiteral(":00");
            *error = QStringLiteral("'%1' is not a valid date and time").arg(text);
        }
        return false;
    }
    if (start)
        *start = at;
    return true;
}

QDateTime RecordTimeFrom(const QDateTime &start, quint16 period, quint32 index)
{
    // Whole days are not cut to an 8-bit count: a registration longer than 256 days keeps
    // its times going forward instead of jumping back to the start.
    const quint64 s = quint64(period) * index;
    return start.addDays(qint64(s / 86400)).addSecs(qint64(s % 86400));
}

QString FormatRecordTime(const std::array<quint8, 4> &stamp, quint16 period, quint32 index,
                         int year, QString *error)
{
    QDateTime start;
    // An invalid stamp ends here with RecordStart's message in `error`; index 0 gives the start
    // itself.
    if (!RecordStart(stamp, year, &start, error))
        return QString();
    return RecordTimeFrom(start, period, index).toString(QStringLiteral("dd.MM hh:mm:ss"));
}

QString FormatRecordValue(double value, int decimals, int width)
{
    QByteArray text;
    appendRecordValue(text, value, decimals, width);
    return QString::fromLatin1(text);
}

} // namespace tirel

/*
 * Turns one archive into CSV text, a row per record, and hands it to a sink in pieces. Each public
 * function that takes an archive goes through startOf, which checks the size, reads the header and
 * fixes the start time, so a check beforehand and the export itself refuse the same archives for
 * the same reason. WriteArchiveCsv then derives each record's time from its index through
 * CsvClock, decodes the value and writes either the number or a state word. The Excel form differs
 * in its byte order mark, semicolons and decimal commas.
 */
#include "archive/csvexport.h"

#include "archive/archivefile.h"
#include "archive/recorddecoder.h"

#include <QDate>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tirel {

namespace {

// The year of the start where the header holds one (kind 3, two BCD digits), else the
// given current year. -1 for digits that are no BCD.
int archiveYear(const ArchiveHeader &h, quint8 kind, int currentYear)
{
    if (kind != 3)
        return currentYear;
    // Each half of the byte is one decimal digit: 0x24 gives 2024, while 0x2A has a units half of
    // 10 and gives -1.
    const int tens = h[17] >> 4, units = h[17] & 15;
    if (tens > 9 || units > 9)
        return -1;
    return 2000 + tens * 10 + units;
}

struct Start {
    QDateTime at;
    RecordParameters params;
};

// Writes to reason without a null check, so the public functions pass a local string and copy it
// out only when their caller wants it.
bool startOf(const QByteArray &archive, const CsvOptions &options, Start *start, QString *reason)
{
    if (archive.size() < HeaderSize) {
        *reason = QStringLiteral("это не архив: %1 байт, меньше заголовка архива (%2 байт)")
                      .arg(archive.size())
                      .arg(HeaderSize);
        return false;
    }
    const ArchiveHeader header = headerAt(archive);
    const quint8 kind = DetectArchiveKind(header);
    start->params = ReadRecordParameters(header, kind);
    const int year = archiveYear(header, kind, options.currentYear);
    if (year < 0) {
        *reason = QStringLiteral("год начала регистрации в заголовке не число (0x%1)")
                      .arg(header[17], 2, 16, QLatin1Char('0'));
        return false;
    }
    return RecordStart(start->params.StartStamp, year, &start->at, reason);
}

// Fills the field from its last digit back, with leading zeros, and moves `at` past it: 7 in two
// digits is "07". The value must not be negative, and digits that do not fit the width are lost
// from the front.
void put(char *&at, int value, int digits)
{
    for (int i = digits - 1; i >= 0; --i) {
        at[i] = char('0' + value % 10);
        value /= 10;
    }
    at += digits;
}

// "YYYY-MM-DD HH:MM:SS" of the start plus `seconds`, the date looked up once a day.
class CsvClock {
public:
    explicit CsvClock(const QDateTime &start)
        : m_startDay(start.date().toJulianDay()),
          m_startSecond(start.time().msecsSinceStartOfDay() / 1000)
    {}

    void text(quint64 seconds, char *&at)
    {
        // Whole days are split off first, and the rest may still carry past midnight. A start at
        // 23:59:50 plus 86420 seconds gives total = 86390 + 20 = 86410, so the day moves on by 1 +
        // 1 and the time is 00:00:10.
        const qint64 total = m_startSecond + qint64(seconds % 86400);
        const qint64 day = m_startDay + qint64(seconds / 86400) + total / 86400;
        const int second = int(total % 86400);
        if (day != m_day) {
            const QDate date = QDate::fromJulianDay(day);
            m_day = day;
            m_year = date.year();
            m_month = date.month();
            m_dayOfMonth = date.day();
        }
        put(at, m_year, 4);
        *at++ = '-';
        put(at, m_month, 2);
        *at++ = '-';
        put(at, m_dayOfMonth, 2);
        *at++ = ' ';
        put(at, second / 3600, 2);
        *at++ = ':';
        put(at, second / 60 % 60, 2);
        *at++ = ':';
        put(at, second % 60, 2);
    }

private:
    qint64 m_startDay;
    qint64 m_startSecond;
    // Matches no real start day, so the first call of text() looks the date up.
    qint64 m_day = -1;
    int m_year = 0, m_month = 0, m_dayOfMonth = 0;
};

// The shortest decimal that reads back to the same single, written out in plain notation:
// 12.5, 0.0001, -3, and 123456790 for a stored 123456792 (eight digits are enough there).
// The shortest digits come from the scientific form; the point is then placed by hand.
char *plainShortest(char *at, char *end, float value)
{
    // The value must be finite: "inf" and "nan" have no exponent to read. WriteArchiveCsv gives
    // those a state word instead of calling this.
    char sci[32];
    const char *sciEnd =
        std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
    const char *p = sci;
    if (*p == '-')
        *at++ = *p++;
    char digits[16];
    int count = 0;
    for (; p < sciEnd && *p != 'e'; ++p)
        if (*p != '.')
            digits[count++] = *p;
    int exponent = 0;
    // from_chars does not accept a plus sign, so it is stepped over; a minus sign is left for it
    // to read.
    std::from_chars(p + 1 + (p[1] == '+'), sciEnd, exponent);
    // 12.5 arrives as 1.25e+01: digits "125" and exponent 1 put two digits before the point.
    // 0.0001 has exponent -4, so before is -3 and three zeros follow "0." ahead of the 1.
    const int before = exponent + 1; // digits before the decimal point
    if (before <= 0) {
        *at++ = '0';
        *at++ = '.';
        for (int i = 0; i < -before; ++i)
            *at++ = '0';
        for (int i = 0; i < count; ++i)
            *at++ = digits[i];
    } else {
        // Runs past the digits when the number is longer than they are, filling with zeros: eight
        // digits with before = 9 get one zero and no point.
        for (int i = 0; i < std::max(before, count); ++i) {
            if (i == before)
                *at++ = '.';
            *at++ = i < count ? digits[i] : '0';
        }
    }
    Q_ASSERT(at <= end);
    Q_UNUSED(end);
    return at;
}

} // namespace

QByteArray csvField(const QByteArray &text, char separator)
{
    if (!text.contains(separator) && !text.contains('"') && !text.contains('\r') &&
        !text.contains('\n'))
        return text;
    QByteArray quoted = text;
    // Inner quotes are doubled before the outer pair is added, so the outer ones stay single: a"b
    // becomes "a""b".
    quoted.replace("\"", "\"\"");
    return '"' + quoted + '"';
}

QByteArray CsvTimeField(quint8 kind, const CsvOptions &options)
{
    if (kind == 3 || options.yearOrigin == YearOrigin::Unstated)
        return "time";
    return "time (start year " + QByteArray::number(options.currentYear) +
           (options.yearOrigin == YearOrigin::Given ? " given)" : " assumed)");
}

bool CheckCsvArchive(const QByteArray &archive, const CsvOptions &options, QString *reason)
{
    Start start;
    QString why;
    const bool ok = startOf(archive, options, &start, &why);
    if (reason)
        *reason = why;
    return ok;
}

bool CsvRecordStart(const QByteArray &archive, const CsvOptions &options, QDateTime *start,
                    RecordParameters *params, QString *reason)
{
    Start s;
    QString why;
    const bool ok = startOf(archive, options, &s, &why);
    if (reason)
        *reason = why;
    // The outputs are written only on success; after a failure they keep what the caller had in
    // them.
    if (ok) {
        *start = s.at;
        *params = s.params;
    }
    return ok;
}

bool WriteArchiveCsv(const QByteArray &archive, const CsvOptions &options, const CsvSink &sink,
                     QString *reason)
{
    Start start;
    QString why;
    if (!startOf(archive, options, &start, &why)) {
        if (reason)
            *reason = why;
        return false;
    }
    const RecordParameters &params = start.params;
    const char separator = options.excel ? ';' : ',';
    QByteArray out;
    // The UTF-8 byte order mark, by which Excel recognises the encoding.
    if (options.excel)
        out.append("\xEF\xBB\xBF");
    const QByteArray time = CsvTimeField(DetectArchiveKind(headerAt(archive)), options);
    // The separators are replaced before the time heading goes in, so the text of that heading is
    // left as it is.
    out.append(
        QByteArray("n,time,flow,unit,state\r\n").replace(',', separator).replace("time", time));
    // Built once with a separator on both sides, since the unit is the same in every row.
    const QByteArray unit = separator + csvField(params.FlowUnit.toUtf8(), separator) + separator;

    const int width = params.RecordWidth;
    const qint64 count = archive.size() > HeaderSize ? (archive.size() - HeaderSize) / width : 0;
    constexpr qsizetype Piece = 64 * 1024;
    out.reserve(Piece + 256);
    CsvClock clock(start.at);
    const char *data = archive.constData() + HeaderSize;
    char line[128]; // the longest: a 20-digit n and the 48 characters of the least single
    for (qint64 r = 0; r < count; ++r) {
        // The record's own time: kind 3 counts its first record one period after the start.
        const quint64 index = quint64(params.FirstRecordIndex) + quint64(r);
        char *at = std::to_chars(line, line + 24, r + 1).ptr;
        *at++ = separator;
        clock.text(quint64(params.RecordPeriod) * index, at);
        *at++ = separator;
        const RecordValue v = DecodeRecordValue(data + r * width, width);
        const char *state = nullptr;
        switch (StrictOverRange(v)) {
        case OverRange::AboveQmax:
            state = "Q>Qmax";
            break;
        case OverRange::BelowMinusQmax:
            state = "Q<-Qmax";
            break;
        case OverRange::None:
            // Looked at only when StrictOverRange reports None. A row with a state word has an
            // empty flow field, so a number in that column is a usable reading.
            if (std::isnan(v.value))
                state = "NaN";
            else if (std::isinf(v.value))
                state = v.value > 0 ? "+Inf" : "-Inf";
            break;
        }
        if (!state) {
            char *const first = at;
            at = plainShortest(at, line + sizeof line, v.value);
            // Starts at the value, so the fields before it are untouched. The decimal comma cannot
            // split the field because the separator is a semicolon in this form.
            if (options.excel)
                std::replace(first, at, '.', ',');
        }
        out.append(line, at - line);
        out.append(unit);
        if (state)
            out.append(state);
        out.append("\r\n", 2);
        // Checked after a whole row, so a piece ends at a row end and may run a little over 64
        // KiB. A false from the sink or from progress stops the export and leaves reason as it
        // was; earlier pieces have already been handed over.
        if (out.size() >= Piece) {
            if (!sink(out.constData(), out.size()))
                return false;
            out.resize(0);
            if (options.progress && !options.progress(r + 1, count))
                return false;
        }
    }
    // Sends what is left. An archive without records still gets its heading row this way, and
    // progress is not called for this last piece.
    return out.isEmpty() || sink(out.constData(), out.size());
}

} // namespace tirel

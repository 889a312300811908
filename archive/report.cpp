/*
 * Builds the measurement report in two forms: styled lines for the screen and a Windows-1251 text
 * file. Both take their records through the same three helpers: wholeRecords counts them,
 * RecordClock makes their times and appendValueText writes the value or an over-range mark. The
 * table text can be made at once by ReportTableText or line by line by ReportTableLines, which
 * must be started first. The saved file goes through a sink in pieces, and SavedReportBytes is the
 * same writer with a sink that collects them in memory.
 */
#include "archive/report.h"

#include "archive/cp1251.h"
#include "archive/decimaltext.h"

#include <QDate>

namespace tirel {

namespace {

const QString ValueIndent(52, QLatin1Char(' '));

QString objectLabel(quint8 kind)
{
    return kind == 2 ? QStringLiteral("     № скважины:") : QStringLiteral("     объект:");
}

QString startLabel(quint8 kind)
{
    return kind == 3 ? QStringLiteral("     Начало регистрации (день/месяц/год/час:минута):")
                     : QStringLiteral("     Начало регистрации (день/месяц/час:минута):");
}

// The record times of one archive, made without a QDateTime per record: the start is split
// once into a day number and a second of the day, and each record adds its offset.
class RecordClock {
public:
    // Has to succeed before timeText is used; on a bad stamp the members keep their earlier
    // values.
    bool start(const RecordParameters &params, int year, QString *error)
    {
        QDateTime at;
        if (!RecordStart(params.StartStamp, year, &at, error))
            return false;
        m_startDay = at.date().toJulianDay();
        m_startSecond = at.time().msecsSinceStartOfDay() / 1000;
        m_period = params.RecordPeriod;
        return true;
    }

    // "dd.MM hh:mm:ss" of record `index` into `out` (14 characters).
    void timeText(quint32 index, char *out)
    {
        const quint64 s = quint64(m_period) * index;
        const qint64 days = qint64(s / 86400);
        // The two parts are each under a day, so at most one more day carries over: a start at
        // 23:30 (84600) plus 3600 gives 88200, which is the next day at 1800 seconds, 00:30.
        const qint64 total = m_startSecond + qint64(s % 86400);
        const qint64 day = m_startDay + days + total / 86400;
        const int second = int(total % 86400);
        // The calendar conversion runs only when the day changes. The key is the absolute day
        // number, so records may be asked for in any order, and a new start needs no reset.
        if (day != m_cachedDay) {
            const QDate date = QDate::fromJulianDay(day);
            m_cachedDay = day;
            m_dayOfMonth = date.day();
            m_month = date.month();
        }
        // Only these 14 characters are written, with no terminating zero, so the caller can place
        // them in the middle of a line.
        put2(out, m_dayOfMonth);
        out[2] = '.';
        put2(out + 3, m_month);
        out[5] = ' ';
        put2(out + 6, second / 3600);
        out[8] = ':';
        put2(out + 9, (second / 60) % 60);
        out[11] = ':';
        put2(out + 12, second % 60);
    }

private:
    // Holds for 0 to 99 only; the day, month, hour, minute and second passed here all fit.
    static void put2(char *at, int v)
    {
        at[0] = char('0' + v / 10);
        at[1] = char('0' + v % 10);
    }

    qint64 m_startDay = 0;
    int m_startSecond = 0;
    quint16 m_period = 0;
    qint64 m_cachedDay = -1;
    int m_dayOfMonth = 0;
    int m_month = 0;
};

qint64 wholeRecords(const QByteArray &archive, int width)
{
    // The width test also guards the division below. A cut-off last record is dropped: 10 bytes
    // after the header with width 3 make 3 records.
    if (width <= 0 || archive.size() <= HeaderSize)
        return 0;
    return (archive.size() - HeaderSize) / width;
}

// Appends the value text of a record, with the over-range marks of the text report.
void appendValueText(QByteArray &out, const char *bytes, const RecordParameters &params, int width)
{
    // Two widths meet here: RecordWidth is the number of stored bytes, `width` the text column for
    // the number. The marks below are appended as they are, without padding to that column.
    const RecordValue v = DecodeRecordValue(bytes, params.RecordWidth);
    switch (StrictOverRange(v)) {
    case OverRange::AboveQmax:
        out.append(" Q>Qmax");
        return;
    case OverRange::BelowMinusQmax:
        out.append(" Q<-Qmax");
        return;
    case OverRange::None:
        break;
    }
    appendRecordValue(out, v.value, params.ValueDecimals, width);
}

} // namespace

QVector<ReportLine> ReportHeaderLines(quint8 kind, const HeaderTexts &texts)
{
    const QString labels[8] = {objectLabel(kind),
                               startLabel(kind),
                               QStringLiteral("     Длительность регистрации, ч:м:с :"),
                               QStringLiteral("     Период регистрации:"),
                               QStringLiteral("     Максимальный расход:"),
                               QStringLiteral("     Тип жидкости:"),
                               QStringLiteral("     Диаметр трубопровода:"),
                               QStringLiteral("     Объем:")};
    // Values pair with labels by position, so the two arrays must be changed together. Each pair
    // makes three lines (blank, bold label, indented value), 24 in all.
    const QString values[8] = {texts.ObjectText,   texts.StartText,   texts.DurationText,
                               texts.PeriodText,   texts.MaxFlowText, texts.LiquidText,
                               texts.DiameterText, texts.VolumeText};
    QVector<ReportLine> lines;
    lines.reserve(24);
    for (int i = 0; i < 8; ++i) {
        lines.append({QString(), false, 12});
        lines.append({labels[i], true, 12});
        lines.append({ValueIndent + values[i], false, 12});
    }
    return lines;
}

QVector<ReportLine> ReportTableHeadLines(const QString &flowUnit)
{
    return {{QString(), true, 12},
            {QStringLiteral("      Дата и время измерения,       Измеренное значение,"), true, 12},
            {QStringLiteral("      месяц/день/час-мин:сек                 ") + flowUnit, true, 12}};
}

QString ReportTableText(const QByteArray &archive, const RecordParameters &params, int year,
                        QString *error)
{
    const int width = params.RecordWidth;
    const qint64 count = wholeRecords(archive, width);
    // Checked before the clock starts, so an archive without whole records gives an empty text and
    // leaves `error` alone even if its stamp is bad.
    if (count == 0)
        return QString();
    RecordClock clock;
    if (!clock.start(params, year, error))
        return QString();
    QByteArray out;
    // A line takes 65 + 8 + 1 = 74 bytes when its number fits the column, so 80 each normally
    // spares regrowth.
    out.reserve(count * 80);
    char line[18 + 14 + 33];
    // The spaces are laid once; each record then overwrites just the 14 time characters at 18. The
    // buffer has no terminating zero, so it is appended by size.
    std::fill(line, line + sizeof line, ' ');
    // `index` counts periods for the clock and may begin at 1, while `r` counts stored records
    // from 0 and finds their bytes.
    quint32 index = quint32(params.FirstRecordIndex);
    const char *data = archive.constData() + HeaderSize;
    for (qint64 r = 0; r < count; ++r, ++index) {
        clock.timeText(index, line + 18);
        out.append(line, sizeof line);
        appendValueText(out, data + r * width, params, 8);
        out.append('\n');
    }
    return QString::fromLatin1(out);
}

bool WriteSavedReport(const QByteArray &archive, quint8 kind, const HeaderTexts &texts,
                      const RecordParameters &params, int year, const ReportSink &sink,
                      QString *error)
{
    const QString labels[6] = {QStringLiteral("     Длительность регистрации, ч:м:с :"),
                               QStringLiteral("     Период регистрации:"),
                               QStringLiteral("     Максимальный расход:"),
                               QStringLiteral("     Тип жидкости:"),
                               QStringLiteral("     Диаметр трубопровода:"),
                               QStringLiteral("     Объем:")};
    const QString values[6] = {texts.DurationText, texts.PeriodText,   texts.MaxFlowText,
                               texts.LiquidText,   texts.DiameterText, texts.VolumeText};
    const QString crlf = QStringLiteral("\r\n");
    QString head;
    // The longest label, the kind 3 start label, is exactly 52 characters; with three spaces the
    // value begins at column 55, the same as in the loop below. Padding is done before the
    // conversion to Windows-1251.
    head += objectLabel(kind).leftJustified(52) + QStringLiteral("   ") + texts.ObjectText + crlf;
    head += startLabel(kind).leftJustified(52) + QStringLiteral("   ") + texts.StartText + crlf;
    for (int i = 0; i < 6; ++i)
        head += labels[i].leftJustified(55) + values[i] + crlf;
    head += QString(72, QLatin1Char('_')) + crlf;
    QByteArray out = toCp1251(head);

    const int width = params.RecordWidth;
    const qint64 count = wholeRecords(archive, width);
    RecordClock clock;
    // The header still goes out when there are no records or the start is invalid. The result then
    // tells only whether the sink took it, so a caller learns of a time error from `error`.
    if (count == 0 || !clock.start(params, year, error))
        return sink(out.constData(), out.size());
    // The unit is the same for every record, so it is converted once.
    const QByteArray unit = ' ' + toCp1251(params.FlowUnit) + "\r\n";
    constexpr qsizetype Piece = 64 * 1024;
    // A piece is sent as soon as it reaches 64 KiB, so it overshoots by no more than its last
    // line; the extra 256 bytes leave room for that.
    out.reserve(Piece + 256);
    char time[14];
    quint32 index = quint32(params.FirstRecordIndex);
    const char *data = archive.constData() + HeaderSize;
    // `out` still holds the header here, so the first piece carries it together with the first
    // records.
    for (qint64 r = 0; r < count; ++r, ++index) {
        clock.timeText(index, time);
        out.append(time, sizeof time);
        appendValueText(out, data + r * width, params, 20);
        out.append(unit);
        if (out.size() >= Piece) {
            if (!sink(out.constData(), out.size()))
                return false;
            // Resizing to zero keeps the reserved buffer for the next piece, where clear would
            // give it up.
            out.resize(0);
        }
    }
    // Sends the remainder; it is empty when the last record has just filled a piece.
    return out.isEmpty() || sink(out.constData(), out.size());
}

QByteArray SavedReportBytes(const QByteArray &archive, quint8 kind, const HeaderTexts &texts,
                            const RecordParameters &params, int year, QString *error)
{
    QByteArray out;
    const qint64 records = wholeRecords(archive, params.RecordWidth);
    // Per record: 14 for the time, 20 for the number, 2 for CR LF, then the unit and the space
    // before it. The 600 is an allowance for the header.
    out.reserve(600 + records * (14 + 20 + 2 + params.FlowUnit.size() + 1));
    // The result is ignored because this sink cannot refuse; a time error still arrives through
    // `error`.
    WriteSavedReport(
        archive, kind, texts, params, year,
        [&out](const char *data, qsizetype size) {
            out.append(data, size);
            return true;
        },
        error);
    return out;
}

// The header can declare a nested class in advance, but not one from the unnamed namespace here;
// this empty subclass joins the two.
class ReportTableLines::Clock : public RecordClock {};

bool ReportTableLines::start(const QByteArray &archive, const RecordParameters &params, int year,
                             QString *error)
{
    m_archive = archive;
    m_params = params;
    // The count is zeroed first and set only at the end, so a failed start leaves no lines.
    m_count = 0;
    // Copies of this object share the clock until one is started again. line() is const but
    // changes the clock's cached day, so such copies must not run it from several threads at once.
    m_clock = std::make_shared<Clock>();
    const qint64 count = wholeRecords(archive, params.RecordWidth);
    if (count == 0)
        return true;
    if (!m_clock->start(params, year, error))
        return false;
    m_count = count;
    return true;
}

QString ReportTableLines::line(qint64 record) const
{
    // Also keeps line() off the null clock before any start, since the count is then 0.
    if (record < 0 || record >= m_count)
        return QString();
    QByteArray out(18 + 14 + 33, ' ');
    // Record 0 of a kind 3 archive asks the clock for index 1, yet its bytes are read from offset
    // 0 after the header.
    m_clock->timeText(quint32(m_params.FirstRecordIndex + record), out.data() + 18);
    appendValueText(out, m_archive.constData() + HeaderSize + record * m_params.RecordWidth,
                    m_params, 8);
    return QString::fromLatin1(out);
}

} // namespace tirel

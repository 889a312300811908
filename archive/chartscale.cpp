#include "archive/chartscale.h"

#include "archive/archivefile.h"
#include "archive/decimaltext.h"
#include "archive/recorddecoder.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tirel {
namespace chartscale {

namespace {

// Beyond this many points per pixel column the series draws a reduced set.
constexpr int PointsPerColumn = 4;
constexpr int MinColumns = 400;

QDateTime timeOf(double ms)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(ms)), Qt::UTC);
}

qint64 wholeRecords(const QByteArray &archive, int width)
{
    if (width <= 0 || archive.size() <= HeaderSize)
        return 0;
    return (archive.size() - HeaderSize) / width;
}

} // namespace

double niceStep(double span)
{
    const double raw = span / 10.0;
    if (!(raw > 0.0) || !std::isfinite(raw))
        return 0.0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 2.5, 5.0})
        if (m * magnitude >= raw * (1.0 - 1e-9))
            return m * magnitude;
    return 10.0 * magnitude;
}

int decimalsOf(double step)
{
    int decimals = 0;
    double scaled = step;
    while (decimals < 6 && std::abs(scaled - std::round(scaled)) > 1e-6 * std::max(1.0, scaled)) {
        scaled *= 10.0;
        ++decimals;
    }
    return decimals;
}

int decimalsOfFormat(const QString &format)
{
    const int dot = format.indexOf(QLatin1Char('.'));
    return dot < 0 ? 0 : int(format.size()) - dot - 1;
}

QString flowLabelFormat(double maxFlow)
{
    if (maxFlow < 0.01)
        return QStringLiteral("0.0000");
    if (maxFlow < 0.1)
        return QStringLiteral("0.000");
    if (maxFlow < 1)
        return QStringLiteral("0.00");
    if (maxFlow < 10)
        return QStringLiteral("0.0");
    return QStringLiteral("####00"); // whole numbers, at least two digits
}

QString flowLabelText(double value, const QString &format, QChar separator)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    const int dot = format.indexOf(QLatin1Char('.'));
    const int decimals = decimalsOfFormat(format);
    const int minDigits = int((dot < 0 ? format : format.left(dot)).count(QLatin1Char('0')));
    // Rounded as the platform writes a number in a format: to nearest, an exact half to even.
    char buf[400];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed, decimals);
    QString digits = QString::fromLatin1(buf, int(res.ptr - buf));
    const bool zero = std::all_of(buf, res.ptr, [](char c) { return c == '0' || c == '.'; });
    const int whole = dot < 0 || decimals == 0 ? int(digits.size()) : int(digits.indexOf('.'));
    if (whole < minDigits)
        digits.prepend(QString(minDigits - whole, QLatin1Char('0')));
    if (decimals > 0)
        digits.replace(QLatin1Char('.'), separator);
    if (value < 0 && !zero)
        digits.prepend(QLatin1Char('-'));
    return digits;
}

qint64 timeStep(double spanSeconds, int maxLabels)
{
    static const qint64 steps[] = {
        1,       2,       5,        10,      15,      30,      // seconds
        60,      120,     300,      600,     900,     1800,    // minutes
        3600,    7200,    10800,    21600,   43200,            // hours
        86400,   172800,  432000,   864000,  1296000, 2592000, // days: 1, 2, 5, 10, 15, 30
        5184000, 7776000, 15552000, 31104000};                 // 60, 90, 180, 360 days
    maxLabels = std::max(maxLabels, 1);
    for (const qint64 step : steps)
        if (spanSeconds / double(step) <= maxLabels)
            return step;
    // Longer still (a registration is at most 65535 periods of 65535 s): 360 days doubled.
    qint64 step = 31104000;
    for (int k = 0; spanSeconds / double(step) > maxLabels && k < 40; ++k)
        step *= 2;
    return step;
}

QString chartTitle(quint8 kind, int unitCode)
{
    // Latin c in "м3/c" and in the kind-3 "л/c"; Cyrillic с in "л/с" of kinds 1 and 2.
    switch (unitCode & 3) {
    case 0:
        return QStringLiteral("Расход, м3/ч");
    case 1:
        return QStringLiteral("Расход, м3/c");
    case 2:
        return kind == 3 ? QStringLiteral("Расход, л/c") : QStringLiteral("Расход, л/с");
    default:
        return kind == 3 ? QStringLiteral("Расход, м3/сут") : QStringLiteral("Расход, л/с");
    }
}

QString timeLabelFormat(double spanSeconds)
{
    return spanSeconds > 86400.0 ? QStringLiteral("dd.MM HH:mm") : QStringLiteral("HH:mm:ss");
}

QString timeLabelSample(double spanSeconds)
{
    QString sample = timeLabelFormat(spanSeconds);
    for (QChar &c : sample)
        if (c.isLetter())
            c = QLatin1Char('0');
    return sample;
}

AxisTicks timeTicks(double fromMs, double toMs, const QDate &startDay, int maxLabels)
{
    AxisTicks out;
    const qint64 step = timeStep((toMs - fromMs) / 1000.0, maxLabels);
    const double anchor = double(QDateTime(startDay, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch());
    const double stepMs = 1000.0 * double(step);
    const QString format = timeLabelFormat((toMs - fromMs) / 1000.0);
    const qint64 first = qint64(std::ceil((fromMs - anchor) / stepMs));
    const qint64 last = qint64(std::floor((toMs - anchor) / stepMs));
    for (qint64 k = first; k <= last && k - first < 100; ++k) {
        const double at = anchor + stepMs * double(k);
        out.ticks.append({at, timeOf(at).toString(format)});
    }
    out.step = double(step);
    out.start = anchor + stepMs * double(first - 1);
    return out;
}

AxisTicks flowTicks(double lo, double hi, double savedIncrement, const QString &savedFormat,
                    QChar separator, double height, double room)
{
    AxisTicks out;
    // The step of the whole scale; a zoomed-in span takes a finer round step so that it
    // keeps several labels.
    double step = savedIncrement;
    const double fine = niceStep(hi - lo);
    if (fine > 0.0 && fine < step * (1.0 - 1e-9))
        step = fine;
    out.step = step;
    if (!(step > 0.0) || !std::isfinite(step))
        return out;
    // The format of the show; a finer step of a zoom gets the decimals it needs.
    QString format = savedFormat;
    const int decimals = std::max(decimalsOfFormat(savedFormat), decimalsOf(step));
    if (step < savedIncrement && decimals > decimalsOfFormat(savedFormat))
        format = QStringLiteral("0.") + QString(decimals, QLatin1Char('0'));
    // The edges of the scale (±1.2 × MaxFlow) are labels like any other.
    const double slack = 1e-9 * (hi - lo);
    const qint64 first = qint64(std::ceil((lo - slack) / step));
    const qint64 last = qint64(std::floor((hi + slack) / step));
    // A low plot has room for fewer labels than steps (the chart would cut every label to
    // "..."): then every second, third or sixth step is labelled, zero and both ends of the
    // full scale among them.
    int every = 1;
    for (const int n : {1, 2, 3, 6, 12}) {
        every = n;
        if (height <= 0 || double(last - first) / n * room <= height)
            break;
    }
    for (qint64 k = first; k <= last && k - first < 200; ++k) {
        if (k % every != 0)
            continue;
        const double value = double(k) * step;
        out.ticks.append({std::clamp(value, lo, hi), flowLabelText(value, format, separator)});
    }
    out.start = lo - step;
    return out;
}

ChartTimes chartTimes(const QDateTime &start, quint16 period, qint64 recordCount)
{
    ChartTimes out;
    out.t0 = start;
    // Naive wall-clock times, as the table writes them: no daylight-saving hour is skipped
    // or repeated, and a registration past 31 December runs on into the next year.
    out.t1 = RecordTimeFrom(start, period, quint32(recordCount));
    out.axisT0 = out.t0;
    out.axisT1 = out.t1 > out.t0 ? out.t1 : out.t0.addSecs(std::max<qint64>(period, 60));
    return out;
}

double largestValue(const QByteArray &archive, int width)
{
    const qint64 count = wholeRecords(archive, width);
    const char *records = archive.constData() + HeaderSize;
    double largest = 0.0;
    for (qint64 i = 0; i < count; ++i) {
        const RecordValue v = DecodeRecordValue(records + i * width, width);
        if (TopByteOverRange(v) == OverRange::None && std::isfinite(v.value))
            largest = std::max(largest, std::abs(double(v.value)));
    }
    return largest;
}

RecordSeries::RecordSeries(const QByteArray &archive, int width, double maxFlow,
                           const QDateTime &t0, quint16 period, int firstIndex)
    : m_x0(double(t0.toMSecsSinceEpoch())), m_stepMs(1000.0 * period), m_firstIndex(firstIndex)
{
    const qint64 count = wholeRecords(archive, width);
    const char *records = archive.constData() + HeaderSize;
    const float above = float(OverRangeFactor * maxFlow);
    m_values.resize(count);
    float *out = m_values.data();
    for (qint64 i = 0; i < count; ++i) {
        const RecordValue v = DecodeRecordValue(records + i * width, width);
        float y = v.value;
        switch (TopByteOverRange(v)) {
        case OverRange::AboveQmax:
            y = above;
            break;
        case OverRange::BelowMinusQmax:
            y = -above;
            break;
        case OverRange::None:
            break;
        }
        out[i] = y;
    }
}

QList<QPointF> RecordSeries::points() const
{
    QList<QPointF> out;
    out.reserve(size());
    for (qint64 i = 0; i < size(); ++i)
        out.append(at(i));
    return out;
}

QList<QPointF> drawnPoints(const RecordSeries &series, double lo, double hi, int plotWidth)
{
    // The first point at or after lo and the first after hi, found on the times themselves
    // (they ascend, equal for a period of 0).
    const auto firstWhere = [&series](auto before) {
        qint64 from = 0, to = series.size();
        while (from < to) {
            const qint64 mid = from + (to - from) / 2;
            if (before(series.x(mid)))
                from = mid + 1;
            else
                to = mid;
        }
        return from;
    };
    qint64 begin = firstWhere([lo](double x) { return x < lo; });
    qint64 end = firstWhere([hi](double x) { return x <= hi; });
    // The neighbours outside the span carry the line on to the edges.
    if (begin > 0)
        --begin;
    if (end < series.size())
        ++end;

    const int columns = std::max(MinColumns, plotWidth);
    QList<QPointF> drawn;
    if (end - begin <= PointsPerColumn * columns) {
        drawn.reserve(end - begin);
        for (qint64 i = begin; i < end; ++i)
            drawn.append(series.at(i));
        return drawn;
    }
    // Per pixel column keep the first, lowest, highest and last point.
    const double columnWidth = hi > lo ? (hi - lo) / columns : 0.0;
    const auto columnOf = [&](qint64 i) {
        return columnWidth > 0.0 ? qint64(std::floor((series.x(i) - lo) / columnWidth)) : 0;
    };
    drawn.reserve(PointsPerColumn * (columns + 2));
    for (qint64 i = begin; i < end;) {
        const qint64 column = columnOf(i);
        qint64 first = i, low = i, high = i, last = i;
        for (++i; i < end && columnOf(i) == column; ++i) {
            if (series.y(i) < series.y(low))
                low = i;
            if (series.y(i) > series.y(high))
                high = i;
            last = i;
        }
        drawn.append(series.at(first));
        const qint64 a = std::min(low, high), b = std::max(low, high);
        if (a != first && a != last)
            drawn.append(series.at(a));
        if (b != first && b != last && b != a)
            drawn.append(series.at(b));
        if (last != first)
            drawn.append(series.at(last));
    }
    return drawn;
}

} // namespace chartscale
} // namespace tirel

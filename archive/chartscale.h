#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QString>
#include <QVector>

namespace tirel {

// The arithmetic of the flow chart apart from its window: round steps, label texts, the
// ticks of both axes as lists of (value, label), the archive's records as points and the
// reduction of dense points to what a pixel column can show. Qt Core only, so that it is
// tested without painting anything.
namespace chartscale {

// Over-range marks are drawn just inside the flow axis (±1.2 × MaxFlow).
constexpr double OverRangeFactor = 1.19;
constexpr double AxisFactor = 1.2;

// A step of 1, 2, 2.5 or 5 times a power of ten that gives about ten labels over `span`;
// 0 for a span of nothing or not a number.
double niceStep(double span);
// Decimals needed to write multiples of `step` exactly (at most 6).
int decimalsOf(double step);
// Decimals of a label format such as "0.000" (0 for "####00").
int decimalsOfFormat(const QString &format);

// Label format for the flow axis of an archive with this maximum flow: "0.0000", "0.000",
// "0.00", "0.0" or "####00".
QString flowLabelFormat(double maxFlow);
// One flow label in `format`: rounded to its decimals, at least two digits for "####00"
// ("-02"), never "-0".
QString flowLabelText(double value, const QString &format, QChar separator);

// The round time step, in seconds, that writes at most `maxLabels` labels over `span`
// seconds: 1, 2, 5, 10, 15, 30 s, the same in minutes, 1, 2, 3, 6, 12 h, then days.
qint64 timeStep(double spanSeconds, int maxLabels);

// Chart title by archive kind and unit code.
QString chartTitle(quint8 kind, int unitCode);

// One labelled tick of an axis.
struct Tick {
    double value = 0.0;
    QString label;
    bool operator==(const Tick &other) const
    {
        return value == other.value && label == other.label;
    }
};

// The ticks of an axis, ascending, with the round step they fall on and the value before
// the first of them (where the axis's first label interval starts).
struct AxisTicks {
    double step = 0.0;
    double start = 0.0;
    QList<Tick> ticks;
};

// The text of the time labels over a shown span of `spanSeconds`: times of day "HH:mm:ss"
// within a day; over a longer span the date and the time, "dd.MM HH:mm", so that the labels
// of different days differ.
QString timeLabelFormat(double spanSeconds);
// A label of that format with zeros for its digits, for measuring the room a label takes.
QString timeLabelSample(double spanSeconds);

// Time axis over [fromMs, toMs] (milliseconds of naive wall-clock time, Qt::UTC): at most
// `maxLabels` labels on round steps counted from the midnight of `startDay`, so that they
// fall on round times of day, written in the time label format of the span. `step` is in
// seconds.
AxisTicks timeTicks(double fromMs, double toMs, const QDate &startDay, int maxLabels);

// Flow axis over [lo, hi]: the step of the whole scale (`savedIncrement`), or a finer round
// step where a zoom leaves too few labels, written in `savedFormat` or with the decimals a
// finer step needs. Each label is its index times the step, so zero is exactly zero. A plot
// of `height` with room for a label every `room` (both in pixels; a height of 0 is not yet
// laid out) labels every second, third, sixth or twelfth step where every step would not fit.
AxisTicks flowTicks(double lo, double hi, double savedIncrement, const QString &savedFormat,
                    QChar separator, double height, double room);

// The time axis of an archive that starts at `start` and holds `recordCount` records taken
// every `period` seconds: the registration runs from t0 to t1 = t0 + N periods; the axis
// shows that, or one period (at least a minute) from the start where the registration has
// no length (no records, or a period of 0).
struct ChartTimes {
    QDateTime t0, t1;
    QDateTime axisT0, axisT1;
};
ChartTimes chartTimes(const QDateTime &start, quint16 period, qint64 recordCount);

// The largest magnitude of the values of the records of `archive` (header included) that are
// finite and not over range; 0 when there is none.
double largestValue(const QByteArray &archive, int width);

// The points of an archive's records: X the record's time in milliseconds, t0 + (firstIndex + i)
// periods, so evenly spaced and ascending; Y its value, or ±OverRangeFactor × maxFlow for the
// top byte's over-range marks. Only the values are kept (4 bytes a record), the times are
// computed, so that the largest archive costs a few tens of megabytes.
class RecordSeries {
public:
    RecordSeries() = default;
    RecordSeries(const QByteArray &archive, int width, double maxFlow, const QDateTime &t0,
                 quint16 period, int firstIndex);

    qint64 size() const { return m_values.size(); }
    bool isEmpty() const { return m_values.isEmpty(); }
    double x(qint64 i) const { return m_x0 + m_stepMs * double(m_firstIndex + i); }
    double y(qint64 i) const { return m_values[i]; }
    QPointF at(qint64 i) const { return QPointF(x(i), y(i)); }
    // Every point, for a look at all of them (tests).
    QList<QPointF> points() const;

private:
    double m_x0 = 0.0;
    double m_stepMs = 0.0;
    qint64 m_firstIndex = 0;
    QVector<float> m_values;
};

// The points of `series` that the line draws for the span [lo, hi] on a plot `plotWidth`
// pixels wide: those in the span and their neighbours outside it, or, where they are denser
// than the pixel columns can show, the first, lowest, highest and last point of each column,
// which draws the same line and envelope.
QList<QPointF> drawnPoints(const RecordSeries &series, double lo, double hi, int plotWidth);

} // namespace chartscale
} // namespace tirel

#include "archive/chartscale.h"

#include <QSet>
#include <QTest>

#include <cmath>
#include <cstring>
#include <limits>

using namespace tirel;
using namespace tirel::chartscale;

namespace {

// Chart times are wall-clock times without a time zone, as the table's.
QDateTime at(int year, int month, int day, int h, int m, int s = 0)
{
    return QDateTime(QDate(year, month, day), QTime(h, m, s), Qt::UTC);
}

double ms(const QDateTime &t)
{
    return double(t.toMSecsSinceEpoch());
}

// An archive of `width`-byte records behind an empty header (the chart's arithmetic reads
// only the records).
QByteArray records(const QList<QByteArray> &bytes)
{
    QByteArray a(27, '\0');
    for (const QByteArray &r : bytes)
        a += r;
    return a;
}

QByteArray value(float v, int width)
{
    QByteArray b(4, '\0');
    std::memcpy(b.data(), &v, 4); // little-endian host
    return width == 4 ? b : b.mid(1);
}

QStringList labelsOf(const AxisTicks &ticks)
{
    QStringList out;
    for (const Tick &t : ticks.ticks)
        out << t.label;
    return out;
}

} // namespace

class TestChartScale : public QObject {
    Q_OBJECT

private slots:
    void niceSteps_data()
    {
        QTest::addColumn<double>("span");
        QTest::addColumn<double>("step");
        QTest::addColumn<int>("decimals");
        QTest::newRow("ten") << 10.0 << 1.0 << 0;
        QTest::newRow("twelve") << 12.0 << 2.0 << 0;
        QTest::newRow("a quarter") << 2.4 << 0.25 << 2;
        QTest::newRow("fifty thousandths") << 0.04 << 0.005 << 3;
        QTest::newRow("nothing") << 0.0 << 0.0 << 0;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.0 << 0;
    }
    // Steps of 1, 2, 2.5 or 5 times a power of ten, and the decimals that write them.
    void niceSteps()
    {
        QFETCH(double, span);
        QFETCH(double, step);
        QFETCH(int, decimals);
        QVERIFY(std::abs(niceStep(span) - step) <= 1e-12 * std::max(1.0, step));
        QCOMPARE(decimalsOf(niceStep(span)), decimals);
    }

    void flowLabelTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::newRow("two digits, negative") << -2.0 << "####00"
                                              << "-02";
        QTest::newRow("two digits, -7.5 to even") << -7.5 << "####00"
                                                  << "-08";
        QTest::newRow("three digits stay three") << -120.0 << "####00"
                                                 << "-120";
        QTest::newRow("zero, whole") << 0.0 << "####00"
                                     << "00";
        QTest::newRow("below zero rounds to zero") << -0.04 << "0.0"
                                                   << "0,0";
        QTest::newRow("negative zero") << -0.0 << "0.000"
                                       << "0,000";
        QTest::newRow("four decimals") << -0.00125 << "0.0000"
                                       << "-0,0013";
    }
    void flowLabelTexts()
    {
        QFETCH(double, value);
        QFETCH(QString, format);
        QFETCH(QString, text);
        QCOMPARE(flowLabelText(value, format, QLatin1Char(',')), text);
    }

    void timeSteps_data()
    {
        QTest::addColumn<double>("span");
        QTest::addColumn<qint64>("step");
        QTest::newRow("2 minutes") << 120.0 << qint64(15);
        QTest::newRow("10 seconds") << 10.0 << qint64(1);
        QTest::newRow("1 hour") << 3600.0 << qint64(600);
        QTest::newRow("1 day") << 86400.0 << qint64(3 * 3600);
        QTest::newRow("45 days") << 45 * 86400.0 << qint64(5 * 86400);
        QTest::newRow("2 years") << 730 * 86400.0 << qint64(90 * 86400);
    }
    // At most ten labels on round steps.
    void timeSteps()
    {
        QFETCH(double, span);
        QFETCH(qint64, step);
        QCOMPARE(timeStep(span, 10), step);
    }

    void timeLabels_data()
    {
        QTest::addColumn<qint64>("span"); // seconds from 05.03 14:30:00
        QTest::addColumn<qint64>("step");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("10 s") << qint64(10) << qint64(1)
                              << QStringList{"14:30:00", "14:30:01", "14:30:02", "14:30:03",
                                             "14:30:04", "14:30:05", "14:30:06", "14:30:07",
                                             "14:30:08", "14:30:09", "14:30:10"};
        QTest::newRow("1 h") << qint64(3600) << qint64(600)
                             << QStringList{"14:30:00", "14:40:00", "14:50:00", "15:00:00",
                                            "15:10:00", "15:20:00", "15:30:00"};
        // Within a day the labels are times of day, past midnight too.
        QTest::newRow("23 h") << qint64(23 * 3600) << qint64(3 * 3600)
                              << QStringList{"15:00:00", "18:00:00", "21:00:00", "00:00:00",
                                             "03:00:00", "06:00:00", "09:00:00", "12:00:00"};
        // Longer than a day: each label says which day.
        QTest::newRow("25 h") << qint64(25 * 3600) << qint64(3 * 3600)
                              << QStringList{"05.03 15:00", "05.03 18:00", "05.03 21:00",
                                             "06.03 00:00", "06.03 03:00", "06.03 06:00",
                                             "06.03 09:00", "06.03 12:00", "06.03 15:00"};
        QTest::newRow("64 days") << qint64(64 * 86400) << qint64(10 * 86400)
                                 << QStringList{"15.03 00:00", "25.03 00:00", "04.04 00:00",
                                                "14.04 00:00", "24.04 00:00", "04.05 00:00"};
        QTest::newRow("455 days, into the next year")
            << qint64(455 * 86400) << qint64(60 * 86400)
            << QStringList{"04.05 00:00", "03.07 00:00", "01.09 00:00", "31.10 00:00",
                           "30.12 00:00", "28.02 00:00", "29.04 00:00"};
    }
    // Round steps from the midnight of the start day, at most ten labels; over more than a
    // day the labels carry the date, and for any room there is no two labels read the same.
    void timeLabels()
    {
        QFETCH(qint64, span);
        QFETCH(qint64, step);
        QFETCH(QStringList, labels);
        const QDateTime from = at(2026, 3, 5, 14, 30);
        const QDateTime to = from.addSecs(span);
        const AxisTicks ticks = timeTicks(ms(from), ms(to), from.date(), 10);
        QCOMPARE(qint64(ticks.step), step);
        QCOMPARE(labelsOf(ticks), labels);
        QCOMPARE(ticks.start, ticks.ticks.first().value - 1000.0 * double(step));
        for (const Tick &t : ticks.ticks)
            QVERIFY(t.value >= ms(from) && t.value <= ms(to));
        QCOMPARE(timeLabelSample(double(span)).size(), labels.first().size());
        for (int room = 2; room <= 10; ++room) {
            const QStringList some = labelsOf(timeTicks(ms(from), ms(to), from.date(), room));
            QCOMPARE(QSet<QString>(some.cbegin(), some.cend()).size(), some.size());
        }
    }

    void flowAxis_data()
    {
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        QTest::addColumn<double>("saved");
        QTest::addColumn<QString>("format");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("step");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("whole scale of 12.5")
            << -15.0 << 15.0 << 2.5 << "####00" << 600.0 << 2.5
            << QStringList{"-15", "-12", "-10", "-08", "-05", "-02", "00",
                           "02",  "05",  "08",  "10",  "12",  "15"};
        // Every third step where the plot is low: zero and both ends keep their labels.
        QTest::newRow("low plot") << -15.0 << 15.0 << 2.5 << "####00" << 100.0 << 2.5
                                  << QStringList{"-15", "-08", "00", "08", "15"};
        // A zoom into a narrow band takes a finer round step and the decimals it needs.
        QTest::newRow("zoomed in") << 1.0 << 2.0 << 2.5 << "####00" << 600.0 << 0.1
                                   << QStringList{"1,0", "1,1", "1,2", "1,3", "1,4", "1,5",
                                                  "1,6", "1,7", "1,8", "1,9", "2,0"};
        QTest::newRow("no scale") << -1.0 << 1.0 << 0.0 << "0.0" << 600.0 << 0.0 << QStringList{};
    }
    void flowAxis()
    {
        QFETCH(double, lo);
        QFETCH(double, hi);
        QFETCH(double, saved);
        QFETCH(QString, format);
        QFETCH(double, height);
        QFETCH(double, step);
        QFETCH(QStringList, labels);
        const AxisTicks ticks = flowTicks(lo, hi, saved, format, QLatin1Char(','), height, 20.0);
        QVERIFY(std::abs(ticks.step - step) <= 1e-12);
        QCOMPARE(labelsOf(ticks), labels);
        for (const Tick &t : ticks.ticks)
            QVERIFY(t.value >= lo && t.value <= hi);
        if (!labels.isEmpty())
            QCOMPARE(ticks.start, lo - step);
    }

    void chartTimesOfRegistration_data()
    {
        QTest::addColumn<int>("period");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QDateTime>("t1");
        QTest::addColumn<QDateTime>("axisEnd");
        QTest::newRow("a day of minutes")
            << 60 << qint64(1440) << at(2026, 3, 6, 14, 30) << at(2026, 3, 6, 14, 30);
        QTest::newRow("past new year, beyond 256 days")
            << 65535 << qint64(400) << at(2026, 3, 5, 14, 30).addSecs(65535LL * 400)
            << at(2026, 3, 5, 14, 30).addSecs(65535LL * 400);
        QTest::newRow("no records")
            << 60 << qint64(0) << at(2026, 3, 5, 14, 30) << at(2026, 3, 5, 14, 31);
        QTest::newRow("no records, an hour's period")
            << 3600 << qint64(0) << at(2026, 3, 5, 14, 30) << at(2026, 3, 5, 15, 30);
        QTest::newRow("period 0") << 0 << qint64(5) << at(2026, 3, 5, 14, 30)
                                  << at(2026, 3, 5, 14, 31);
    }
    // The registration runs N periods from its start; one without length still gets an axis.
    void chartTimesOfRegistration()
    {
        QFETCH(int, period);
        QFETCH(qint64, count);
        QFETCH(QDateTime, t1);
        QFETCH(QDateTime, axisEnd);
        const QDateTime start = at(2026, 3, 5, 14, 30);
        const ChartTimes times = chartTimes(start, quint16(period), count);
        QCOMPARE(times.t0, start);
        QCOMPARE(times.axisT0, start);
        QCOMPARE(times.t1, t1);
        QCOMPARE(times.axisT1, axisEnd);
    }

    void pointsOfRecords_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<double>("y");
        const double edge = 1.19 * 12.5;
        QTest::newRow("+infinity, 4 bytes") << 4 << QByteArray::fromHex("0000807F") << edge;
        QTest::newRow("+infinity, 3 bytes") << 3 << QByteArray::fromHex("00807F") << edge;
        QTest::newRow("all 0xFF, 4 bytes") << 4 << QByteArray::fromHex("FFFFFFFF") << -edge;
        QTest::newRow("all 0xFF, 3 bytes") << 3 << QByteArray::fromHex("FFFFFF") << -edge;
        QTest::newRow("plain -2.5, 4 bytes") << 4 << QByteArray::fromHex("000020C0") << -2.5;
    }
    // One point per whole record, at its time; over-range marks just inside the scale, and
    // the largest plain value (for an archive without a usable maximum flow) passes them by.
    void pointsOfRecords()
    {
        QFETCH(int, width);
        QFETCH(QByteArray, bytes);
        QFETCH(double, y);
        const QByteArray archive =
            records({value(3.0f, width), bytes, value(-4.0f, width), QByteArray(width - 1, 1)});
        const QDateTime t0 = at(2026, 3, 5, 14, 30);
        const QList<QPointF> points = RecordSeries(archive, width, 12.5, t0, 600, 1).points();
        QCOMPARE(points.size(), 3);
        QCOMPARE(points[0], QPointF(ms(t0.addSecs(600)), 3.0));
        QCOMPARE(points[2], QPointF(ms(t0.addSecs(1800)), -4.0));
        QVERIFY2(std::abs(points[1].y() - y) < 1e-4, qPrintable(QString::number(points[1].y())));
        QCOMPARE(largestValue(archive, width), 4.0);
    }

    // Points denser than the pixel columns are drawn by each column's first, lowest, highest
    // and last point: the envelope survives, the count follows the width, not the archive.
    void denseDataKeepsItsExtremes()
    {
        QList<QByteArray> bytes;
        for (int i = 0; i < 100000; ++i)
            bytes << value(float(std::sin(i / 50.0)), 4);
        bytes[54321] = value(9.0f, 4);
        bytes[12345] = value(-9.0f, 4);
        const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
        const RecordSeries series(records(bytes), 4, 12.5, t0, 1, 0); // x = 1000 × index
        QCOMPARE(series.size(), 100000);
        const QList<QPointF> points = series.points();
        QCOMPARE(points[54321], QPointF(54321000.0, 9.0));
        const QList<QPointF> drawn = drawnPoints(series, 0, 99999000.0, 500);
        QVERIFY(drawn.size() < 4 * 502);
        QVERIFY(drawn.contains(points[54321]));
        QVERIFY(drawn.contains(points[12345]));
        QCOMPARE(drawn.first(), points.first());
        QCOMPARE(drawn.last(), points.last());
        for (int i = 1; i < drawn.size(); ++i)
            QVERIFY(drawn[i].x() > drawn[i - 1].x());
        // A span of a few points: those and one neighbour on each side, as they are.
        QCOMPARE(drawnPoints(series, 10500.0, 13500.0, 500), points.mid(10, 5));
        QCOMPARE(drawnPoints(series, 10000.0, 13000.0, 500), points.mid(9, 6));
        // A period of 0: every point at the start, all of them drawn where the start is shown.
        const RecordSeries still(records(bytes.mid(0, 3)), 4, 12.5, t0, 0, 0);
        QCOMPARE(drawnPoints(still, -1000.0, 1000.0, 500), still.points());
        QCOMPARE(drawnPoints(still, 1.0, 1000.0, 500), still.points().mid(2));
    }
};

QTEST_GUILESS_MAIN(TestChartScale)
#include "tst_chartscale.moc"

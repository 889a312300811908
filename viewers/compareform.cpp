#include "viewers/compareform.h"

#include "archive/archivefigures.h"
#include "archive/archivefile.h"
#include "archive/recorddecoder.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QDir>
#include <QLineSeries>
#include <QPainter>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace tirel {

TCompareForm::TCompareForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("сравнение архивов"));
    resize(1000, 600);
    Chart = new QChartView(this);
    Chart->setRenderHint(QPainter::Antialiasing);
    Chart->setRubberBand(QChartView::RectangleRubberBand);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Chart);
}

QChart *TCompareForm::chart() const
{
    return Chart->chart();
}

bool TCompareForm::setArchives(const QVector<ShelfRow> &rows, QString *reason)
{
    auto *chart = new QChart;
    chart->legend()->setVisible(true);
    chart->legend()->setAlignment(Qt::AlignBottom);
    auto *axisX = new QDateTimeAxis;
    axisX->setFormat(QStringLiteral("dd.MM.yyyy hh:mm"));
    axisX->setTitleText(QStringLiteral("Время"));
    auto *axisY = new QValueAxis;
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);
    qint64 first = 0, last = 0;
    double low = 0, high = 0;
    bool any = false;
    QStringList units;
    for (const ShelfRow &row : rows) {
        QByteArray archive;
        QString why;
        if (ReadStoredArchive(row.entry.path, &archive, &why) != ShelfProblem::None) {
            *reason = QDir::toNativeSeparators(row.entry.path) + QStringLiteral(": ") + why;
            delete chart;
            return false;
        }
        const RecordParameters p = ReadRecordParameters(headerAt(archive), row.kind);
        const qint64 count = recordCount(archive.size(), row.kind);
        QList<QPointF> points;
        points.reserve(int(std::min<qint64>(count, 1 << 24)));
        for (qint64 r = 0; r < count; ++r) {
            const RecordValue v = DecodeRecordValue(
                archive.constData() + HeaderSize + r * p.RecordWidth, p.RecordWidth);
            if (!RecordHasFlow(v))
                continue;
            const QDateTime at =
                RecordTimeFrom(row.start, p.RecordPeriod, quint32(r + p.FirstRecordIndex));
            // Record times are wall-clock times: shown as they read, whatever the time zone.
            const qint64 ms = QDateTime(at.date(), at.time()).toMSecsSinceEpoch();
            points << QPointF(double(ms), double(v.value));
            first = any ? std::min(first, ms) : ms;
            last = any ? std::max(last, ms) : ms;
            low = any ? std::min(low, double(v.value)) : double(v.value);
            high = any ? std::max(high, double(v.value)) : double(v.value);
            any = true;
        }
        auto *series = new QLineSeries;
        series->setName(QStringLiteral("%1 (%2)").arg(row.file, p.FlowUnit));
        // replace() takes the points at once; append() on a shown series is quadratic.
        series->replace(points);
        chart->addSeries(series);
        series->attachAxis(axisX);
        series->attachAxis(axisY);
        if (!units.contains(p.FlowUnit))
            units << p.FlowUnit;
    }
    axisY->setTitleText(QStringLiteral("Расход, ") + units.join(QStringLiteral(", ")));
    if (any) {
        axisX->setRange(QDateTime::fromMSecsSinceEpoch(first),
                        QDateTime::fromMSecsSinceEpoch(std::max(last, first + 60000)));
        const double margin = std::max(1e-6, (high - low) * 0.05);
        axisY->setRange(low - margin, high + margin);
    }
    QChart *old = Chart->chart();
    Chart->setChart(chart);
    delete old;
    return true;
}

} // namespace tirel

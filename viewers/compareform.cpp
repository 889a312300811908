/*
 * Reads stored archives and draws their flows as lines on one chart. setArchives() decodes the
 * files into m_archives, and draw() builds a new chart from that list, so switching between
 * calendar and elapsed time needs no second read. Zooming and panning happen in GraphChartView,
 * which reports back through two callbacks that show the button for undoing the zoom or run its
 * handler. Printing takes the chart as it is shown at that moment.
 */
#include "viewers/compareform.h"

#include "archive/archivefigures.h"
#include "archive/archivefile.h"
#include "archive/cp1251.h"
#include "archive/recorddecoder.h"
#include "ui/prompts.h"
#include "viewers/graphchartview.h"

#include <QChart>
#include <QCheckBox>
#include <QDateTimeAxis>
#include <QDir>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace tirel {

TCompareForm::TCompareForm(Prompts &prompts, QWidget *parent)
    : QWidget(parent, Qt::Window), m_prompts(prompts)
{
    setWindowTitle(QStringLiteral("сравнение архивов"));
    resize(1000, 600);
    btnPrint = new QPushButton(QStringLiteral("печать"), this);
    btnUndoZoom = new QPushButton(QStringLiteral("масштаб 1:1"), this);
    btnUndoZoom->hide();
    chbFromStart = new QCheckBox(QStringLiteral("время от начала каждой регистрации"), this);
    auto *commands = new QHBoxLayout;
    commands->addWidget(btnPrint);
    commands->addWidget(btnUndoZoom);
    commands->addSpacing(12);
    commands->addWidget(chbFromStart);
    commands->addStretch();

    Chart = new GraphChartView(this);
    Chart->setRenderHint(QPainter::Antialiasing);
    Chart->setRubberBand(QChartView::RectangleRubberBand);
    // The view knows nothing of this form: a zoom or pan shows the button, and a right click
    // without a drag does the same as pressing it.
    Chart->onZoomed = [this] { btnUndoZoom->show(); };
    Chart->onUndoZoom = [this] { btnUndoZoomClick(); };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addLayout(commands);
    layout->addWidget(Chart, 1);

    connect(btnPrint, &QPushButton::clicked, this, &TCompareForm::btnPrintClick);
    connect(btnUndoZoom, &QPushButton::clicked, this, &TCompareForm::btnUndoZoomClick);
    connect(chbFromStart, &QCheckBox::toggled, this, [this] { draw(); });
}

// Defined here, where QPrinter is a complete type; the header only declares it, and the unique_ptr
// must be able to delete it.
TCompareForm::~TCompareForm() = default;

// The pointer holds only until the next draw(), which deletes this chart and puts in another.
QChart *TCompareForm::chart() const
{
    return Chart->chart();
}

bool TCompareForm::setArchives(const QVector<ShelfRow> &rows, QString *reason)
{
    // Filled apart from m_archives: if the third file fails, the form keeps its former archives
    // and chart, not the first two of the new ones.
    QVector<Drawn> archives;
    for (const ShelfRow &row : rows) {
        QByteArray archive;
        QString why;
        if (ReadStoredArchive(row.entry.path, &archive, &why) != ShelfProblem::None) {
            *reason = QDir::toNativeSeparators(row.entry.path) + QStringLiteral(": ") + why;
            return false;
        }
        const RecordParameters p = ReadRecordParameters(headerAt(archive), row.kind);
        const qint64 count = recordCount(archive.size(), row.kind);
        Drawn drawn;
        drawn.name = QStringLiteral("%1 (%2)").arg(row.file, p.FlowUnit);
        drawn.unit = p.FlowUnit;
        // Record times are wall-clock times: shown as they read, whatever the time zone.
        drawn.startMs = QDateTime(row.start.date(), row.start.time()).toMSecsSinceEpoch();
        // Room for the records that may follow, capped at 1 << 24 (16,777,216) so that the count
        // fits an int. The cap limits only the reservation; a longer list still grows.
        drawn.flows.reserve(int(std::min<qint64>(count, 1 << 24)));
        for (qint64 r = 0; r < count; ++r) {
            const RecordValue v = DecodeRecordValue(
                archive.constData() + HeaderSize + r * p.RecordWidth, p.RecordWidth);
            if (!RecordHasFlow(v))
                continue;
            // The time comes from the record's index, not from the number of points kept, so a
            // record left out does not shift those after it. The line then runs straight between
            // its neighbours.
            const QDateTime at =
                RecordTimeFrom(row.start, p.RecordPeriod, quint32(r + p.FirstRecordIndex));
            drawn.flows.append(
                {QDateTime(at.date(), at.time()).toMSecsSinceEpoch(), double(v.value)});
        }
        archives << drawn;
    }
    // From here nothing can fail, so the new list and its chart replace the old ones together.
    m_archives = archives;
    draw();
    return true;
}

// Builds the chart anew, since the two modes need different types of axis. It also works with no
// archives: the axes then keep their default ranges. Any zoom is lost with the old chart.
void TCompareForm::draw()
{
    const bool fromStart = chbFromStart->isChecked();
    auto *chart = new QChart;
    // Numbers with the operator's decimal separator, as the flow chart writes them.
    QLocale numbers =
        operatorDecimalSeparator() == QLatin1Char(',') ? QLocale(QLocale::Russian) : QLocale::c();
    numbers.setNumberOptions(QLocale::OmitGroupSeparator);
    chart->setLocale(numbers);
    chart->setLocalizeNumbers(true);
    chart->legend()->setVisible(true);
    chart->legend()->setAlignment(Qt::AlignBottom);
    QAbstractAxis *axisX = nullptr;
    if (fromStart) {
        auto *hours = new QValueAxis;
        hours->setTitleText(QStringLiteral("Время от начала, ч"));
        hours->setLabelFormat(QStringLiteral("%.1f"));
        axisX = hours;
    } else {
        auto *calendar = new QDateTimeAxis;
        calendar->setFormat(QStringLiteral("dd.MM.yyyy hh:mm"));
        calendar->setTitleText(QStringLiteral("Время"));
        axisX = calendar;
    }
    auto *axisY = new QValueAxis;
    // The axes must belong to the chart before a series can be attached to them.
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);
    double first = 0, last = 0, low = 0, high = 0;
    // Tells whether first, last, low and high hold real values yet. Their initial zeros must not
    // count, or flows of 50 to 60 would be drawn on an axis reaching down to 0.
    bool any = false;
    QStringList units;
    for (const Drawn &drawn : std::as_const(m_archives)) {
        QList<QPointF> points;
        points.reserve(drawn.flows.size());
        for (const auto &flow : drawn.flows) {
            // Elapsed time is in hours, 3,600,000 ms each: a record 5,400,000 ms after its
            // archive's start is at 1.5. Calendar time stays in milliseconds, the unit
            // QDateTimeAxis works in.
            const double x =
                fromStart ? double(flow.first - drawn.startMs) / 3600000.0 : double(flow.first);
            points << QPointF(x, flow.second);
            first = any ? std::min(first, x) : x;
            last = any ? std::max(last, x) : x;
            low = any ? std::min(low, flow.second) : flow.second;
            high = any ? std::max(high, flow.second) : flow.second;
            any = true;
        }
        auto *series = new QLineSeries;
        series->setName(drawn.name);
        // replace() takes the points at once; append() on a shown series is quadratic.
        series->replace(points);
        chart->addSeries(series);
        // attachAxis() works only for a series already in the chart, hence after addSeries().
        series->attachAxis(axisX);
        series->attachAxis(axisY);
        // The lines share one vertical axis and their values are not converted, so the title lists
        // each distinct unit once.
        if (!units.contains(drawn.unit))
            units << drawn.unit;
    }
    axisY->setTitleText(QStringLiteral("Расход, ") + units.join(QStringLiteral(", ")));
    if (any) {
        if (fromStart) {
            auto *hours = static_cast<QValueAxis *>(axisX);
            // Starts at 0 even when the first flow comes later, and spans at least a minute past
            // the first point: a single point at 2 h gives 0 to about 2.017 before rounding.
            hours->setRange(std::min(0.0, first), std::max(last, first + 1.0 / 60));
            hours->applyNiceNumbers(); // whole steps of hours: 0, 5, 10, ...
        } else {
            // At least 60,000 ms wide, so that a single record does not give an axis of no width.
            static_cast<QDateTimeAxis *>(axisX)->setRange(
                QDateTime::fromMSecsSinceEpoch(qint64(first)),
                QDateTime::fromMSecsSinceEpoch(qint64(std::max(last, first + 60000))));
        }
        // 5% of the span on either side: flows of 10 to 30 give a margin of 1 and an axis from 9
        // to 31. For a constant flow the span is 0, and 1e-6 keeps the range from being empty.
        const double margin = std::max(1e-6, (high - low) * 0.05);
        axisY->setRange(low - margin, high + margin);
    }
    // setChart() hands the former chart back to the caller, so it is deleted here, after the view
    // has let go of it.
    QChart *old = Chart->chart();
    Chart->setChart(chart);
    delete old;
    btnUndoZoom->hide();
}

bool TCompareForm::printChart(QPrinter &printer)
{
    return PrintChartLandscape(Chart, printer);
}

void TCompareForm::btnPrintClick()
{
    // Made at the first print and then kept with its settings for later ones.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // Neither a file nor a printer to print to: reported before any painting starts.
    if (m_printer->outputFileName().isEmpty() && m_printer->printerName().isEmpty()) {
        m_prompts.error(this, QStringLiteral("Принтер по умолчанию не найден"));
        return;
    }
    if (!printChart(*m_printer))
        m_prompts.error(this, QStringLiteral("Printing failed"));
}

void TCompareForm::btnUndoZoomClick()
{
    chart()->zoomReset();
    btnUndoZoom->hide();
}

} // namespace tirel

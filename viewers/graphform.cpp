#include "viewers/graphform.h"

#include "ui/fonts.h"
#include "ui/prompts.h"
#include "archive/archivefile.h"
#include "archive/cp1251.h"
#include "archive/decimaltext.h"
#include "archive/recorddecoder.h"
#include "archive/savefile.h"
#include "viewers/viewerlook.h"

#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

namespace tirel {

namespace {

const QColor GridColor(128, 128, 255);
const QColor SeriesColor(128, 0, 255);
const QColor TitleColor(128, 0, 0); // maroon

// Over-range marks are drawn just inside the flow axis (±1.2 × MaxFlow).
constexpr double OverRangeFactor = 1.19;
constexpr double AxisFactor = 1.2;

// Beyond this many points per pixel column the series draws a reduced set.
constexpr int PointsPerColumn = 4;
constexpr int MinColumns = 400;

// A step of 1, 2, 2.5 or 5 times a power of ten that gives about ten labels over `span`.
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

// Decimals needed to write multiples of `step` exactly (at most 6).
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

// Category labels must differ; equal texts (a day step writes 00:00:00 at every tick) are
// told apart by zero-width spaces that draw nothing.
const QChar Invisible(0x200B);

using Categories = QList<QPair<QString, double>>; // label text and its place, ascending

// Sets the labels of `axis`, leaving it alone when they are the ones it has: every change
// lays the chart out again, which reports a changed plot area, which relabels.
void setCategories(QCategoryAxis *axis, double start, Categories wanted)
{
    QStringList labels;
    for (auto &category : wanted) {
        while (labels.contains(category.first))
            category.first.append(Invisible);
        labels << category.first;
    }
    const QStringList now = axis->categoriesLabels();
    bool same = now == labels && axis->startValue() == start;
    for (int i = 0; same && i < now.size(); ++i)
        same = axis->endValue(now[i]) == wanted[i].second;
    if (same)
        return;
    for (const QString &label : now)
        axis->remove(label);
    axis->setStartValue(start);
    for (const auto &category : wanted)
        axis->append(category.first, category.second);
}

QStringList shownLabels(const QCategoryAxis *shown)
{
    auto *axis = const_cast<QCategoryAxis *>(shown); // endValue() is not const
    QStringList out;
    for (QString label : axis->categoriesLabels()) {
        const double at = axis->endValue(label);
        if (at >= axis->min() && at <= axis->max())
            out << label.remove(Invisible);
    }
    return out;
}

qint64 msOf(const QDateTime &t)
{
    return t.toMSecsSinceEpoch();
}

QDateTime timeOf(double ms)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(ms)), Qt::UTC);
}

} // namespace

// The chart view: rectangle zoom with the left button as QChartView does it; the right
// button pans horizontally when dragged and undoes the zoom when clicked (QChartView would
// zoom out by a factor of two instead).
class GraphChartView : public QChartView {
public:
    using QChartView::QChartView;

    std::function<void()> onZoomed;
    std::function<void()> onUndoZoom;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::RightButton) {
            m_rightDown = true;
            m_panning = false;
            m_panFrom = event->position();
            event->accept();
            return;
        }
        m_before = visibleRanges();
        QChartView::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (m_rightDown) {
            const qreal dx = event->position().x() - m_panFrom.x();
            if (!m_panning && std::abs(dx) < QApplication::startDragDistance()) {
                event->accept();
                return;
            }
            m_panning = true;
            chart()->scroll(-dx, 0); // horizontal only
            m_panFrom = event->position();
            event->accept();
            return;
        }
        QChartView::mouseMoveEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::RightButton && m_rightDown) {
            m_rightDown = false;
            event->accept();
            if (m_panning) {
                if (onZoomed)
                    onZoomed();
            } else if (onUndoZoom) {
                onUndoZoom();
            }
            return;
        }
        QChartView::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && visibleRanges() != m_before && onZoomed)
            onZoomed();
    }

private:
    QList<qreal> visibleRanges() const
    {
        QList<qreal> out;
        for (QAbstractAxis *axis : chart()->axes()) {
            if (auto *v = qobject_cast<QValueAxis *>(axis))
                out << v->min() << v->max();
        }
        return out;
    }

    bool m_rightDown = false;
    bool m_panning = false;
    QPointF m_panFrom;
    QList<qreal> m_before;
};

TGraphForm::TGraphForm(AppState &app, Prompts &prompts, QWidget *parent)
    : QDialog(parent), m_app(app), m_prompts(prompts)
{
    setWindowTitle(QStringLiteral("Графическое представление"));
    setModal(true);
    setWindowState(Qt::WindowMaximized);
    placeViewerWindow(this, QSize(800, 600));
    setSizeGripEnabled(false);

    auto *panelBtn = new QFrame(this);
    panelBtn->setObjectName(QStringLiteral("PanelBtn"));
    panelBtn->setFrameShape(QFrame::StyledPanel);
    auto *buttons = new QHBoxLayout(panelBtn);
    buttons->setContentsMargins(4, 2, 4, 2);
    QStyle *st = style();
    m_btnPrint = addButton(QStringLiteral("btnPrint"), QStringLiteral("печать"),
                           QIcon::fromTheme(QStringLiteral("document-print"), printerGlyph()));
    m_btnSaveChart = addButton(QStringLiteral("btnSaveChart"), QStringLiteral("сохранить график"),
                               QIcon::fromTheme(QStringLiteral("document-save-as"),
                                                st->standardIcon(QStyle::SP_DialogSaveButton)));
    m_btnUndoZoom = addButton(QStringLiteral("btnUndoZoom"), QStringLiteral("масштаб 1:1"),
                              QIcon::fromTheme(QStringLiteral("zoom-original"),
                                               st->standardIcon(QStyle::SP_BrowserReload)));
    m_btnHeading = addButton(QStringLiteral("btnHeading"), QStringLiteral("заголовок"),
                             st->standardIcon(QStyle::SP_FileDialogInfoView));
    m_btnText = addButton(QStringLiteral("btnText"), QStringLiteral("таблица"),
                          st->standardIcon(QStyle::SP_FileDialogDetailedView));
    m_btnClose = addButton(QStringLiteral("btnClose"), QStringLiteral("закрыть"),
                           st->standardIcon(QStyle::SP_DialogCloseButton));
    for (QToolButton *b :
         {m_btnPrint, m_btnSaveChart, m_btnUndoZoom, m_btnHeading, m_btnText, m_btnClose})
        buttons->addWidget(b);
    buttons->addStretch(1);
    m_btnUndoZoom->hide();

    connect(m_btnPrint, &QToolButton::clicked, this, &TGraphForm::btnPrintClick);
    connect(m_btnSaveChart, &QToolButton::clicked, this, &TGraphForm::btnSaveChartClick);
    connect(m_btnUndoZoom, &QToolButton::clicked, this, &TGraphForm::btnUndoZoomClick);
    connect(m_btnHeading, &QToolButton::clicked, this, &TGraphForm::btnHeadingClick);
    connect(m_btnText, &QToolButton::clicked, this, &TGraphForm::btnTextClick);
    connect(m_btnClose, &QToolButton::clicked, this, &TGraphForm::btnCloseClick);

    m_chart = new QChart;
    m_chart->setBackgroundBrush(Qt::white);
    m_chart->setBackgroundRoundness(0);
    m_chart->setDropShadowEnabled(false);
    m_chart->legend()->hide();
    m_chart->setAnimationOptions(QChart::NoAnimation); // 65,535 animated points would crawl
    QFont titleFont = SansFont(-1, QFont::Bold);
    titleFont.setPixelSize(20);
    m_chart->setTitleFont(titleFont);
    m_chart->setTitleBrush(TitleColor);

    // Both axes write their own labels: times of day on round steps, read as the table reads
    // them (no time zone), and flow values computed from their index.
    m_axisX = new QCategoryAxis;
    m_axisX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_axisX->setGridLineColor(GridColor);
    m_chart->addAxis(m_axisX, Qt::AlignBottom);

    m_axisY = new QCategoryAxis;
    m_axisY->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_axisY->setGridLineColor(GridColor);
    m_axisX->setLabelsFont(SansFont(m_axisX->labelsFont().pointSizeF()));
    m_axisY->setLabelsFont(SansFont(10));
    m_chart->addAxis(m_axisY, Qt::AlignLeft);

    // Room on the right for the half of the last time label that lies beyond the plot's edge.
    QMargins margins = m_chart->margins();
    margins.setRight(
        margins.right() +
        QFontMetrics(m_axisX->labelsFont()).horizontalAdvance(QStringLiteral("00:00:00")) / 2);
    m_chart->setMargins(margins);

    m_series = new QLineSeries;
    m_series->setPen(QPen(SeriesColor, 2));
    m_series->setColor(SeriesColor);
    m_series->setPointsVisible(true);
    m_series->setMarkerSize(3);
    m_series->setPointLabelsVisible(false);
    m_chart->addSeries(m_series);
    m_series->attachAxis(m_axisX);
    m_series->attachAxis(m_axisY);

    m_chartView = new GraphChartView(m_chart, this);
    m_chartView->setObjectName(QStringLiteral("Chart"));
    m_chartView->setRenderHint(QPainter::Antialiasing, false);
    m_chartView->setRubberBand(QChartView::RectangleRubberBand);
    m_chartView->onZoomed = [this] { ChartZoom(); };
    m_chartView->onUndoZoom = [this] {
        restoreRanges();
        ChartUndoZoom();
    };

    m_panelMsg = new QLabel(this);
    m_panelMsg->setObjectName(QStringLiteral("PanelMsg"));
    m_panelMsg->setFrameShape(QFrame::Panel);
    m_panelMsg->setFrameShadow(QFrame::Sunken);
    m_panelMsg->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panelBtn);
    layout->addWidget(m_chartView, 1);
    layout->addWidget(m_panelMsg);

    // The drawn points follow the visible time span and the width of the plot.
    connect(m_axisX, &QValueAxis::rangeChanged, this, &TGraphForm::updateDrawnPoints);
    connect(m_chart, &QChart::plotAreaChanged, this, &TGraphForm::updateDrawnPoints);
    connect(m_axisX, &QValueAxis::rangeChanged, this, &TGraphForm::relabelTime);
    connect(m_chart, &QChart::plotAreaChanged, this, &TGraphForm::relabelTime);
    connect(m_axisY, &QValueAxis::rangeChanged, this, &TGraphForm::relabelFlow);
    connect(m_chart, &QChart::plotAreaChanged, this, &TGraphForm::relabelFlow);

    m_timer.setSingleShot(true);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &TGraphForm::TimerTimer);
}

TGraphForm::~TGraphForm()
{
    setBusy(false);
}

QChartView *TGraphForm::chartView() const
{
    return m_chartView;
}

QToolButton *TGraphForm::addButton(const QString &name, const QString &hint, const QIcon &icon)
{
    auto *button = new QToolButton(this);
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    button->setIcon(icon);
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    return button;
}

QString TGraphForm::flowLabelFormat(double maxFlow)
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

QString TGraphForm::flowLabelText(double value, const QString &format, QChar separator)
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

qint64 TGraphForm::timeStep(double spanSeconds, int maxLabels)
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

QString TGraphForm::chartTitle(quint8 kind, int unitCode)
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

QDateTime TGraphForm::recordTime(quint32 index) const
{
    // Naive wall-clock times, as the table writes them: no daylight-saving hour is skipped
    // or repeated, and a registration past 31 December runs on into the next year.
    return m_t0.addSecs(qint64(m_recordPeriod) * index);
}

QDateTime TGraphForm::timeMin() const
{
    return timeOf(m_axisX->min());
}

QDateTime TGraphForm::timeMax() const
{
    return timeOf(m_axisX->max());
}

void TGraphForm::setTimeRange(const QDateTime &from, const QDateTime &to)
{
    m_axisX->setRange(qreal(msOf(from)), qreal(msOf(to)));
}

QStringList TGraphForm::timeLabels() const
{
    return shownLabels(m_axisX);
}

QStringList TGraphForm::flowLabels() const
{
    return shownLabels(m_axisY);
}

QString TGraphForm::archiveNote() const
{
    if (QFile::exists(m_app.bigPath()))
        return QStringLiteral("файл №") + QString::number(m_app.CurrentArchive);
    return m_app.WorkDir;
}

void TGraphForm::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TGraphForm::setFlowAxis(double maxFlow)
{
    m_savedIncrement = maxFlow / 5.0;
    m_savedFormat = flowLabelFormat(maxFlow);
    m_axisY->setRange(-AxisFactor * maxFlow, AxisFactor * maxFlow);
    relabelFlow();
}

int TGraphForm::timeLabelsThatFit() const
{
    const qreal width = m_chart->plotArea().width();
    if (width <= 0)
        return 10;
    const QFontMetricsF metrics(m_axisX->labelsFont());
    const qreal room = 2.0 * metrics.horizontalAdvance(QStringLiteral("00:00:00"));
    return std::clamp(int(width / room), 2, 10);
}

void TGraphForm::relabelTime()
{
    if (m_relabellingTime)
        return;
    const QScopedValueRollback<bool> guard(m_relabellingTime, true);
    m_timeStep = 0;
    if (!m_t0.isValid()) {
        setCategories(m_axisX, 0.0, {});
        return;
    }
    const double lo = m_axisX->min();
    const double hi = m_axisX->max();
    const qint64 step = timeStep((hi - lo) / 1000.0, timeLabelsThatFit());
    // Steps count from the midnight of the start day, so they fall on round times of day.
    const double anchor = double(msOf(QDateTime(m_t0.date(), QTime(0, 0), Qt::UTC)));
    const double stepMs = 1000.0 * double(step);
    const qint64 first = qint64(std::ceil((lo - anchor) / stepMs));
    const qint64 last = qint64(std::floor((hi - anchor) / stepMs));
    Categories labels;
    for (qint64 k = first; k <= last && k - first < 100; ++k) {
        const double at = anchor + stepMs * double(k);
        labels.append({timeOf(at).toString(QStringLiteral("HH:mm:ss")), at});
    }
    setCategories(m_axisX, anchor + stepMs * double(first - 1), labels);
    m_timeStep = step;
}

void TGraphForm::relabelFlow()
{
    if (m_relabellingFlow)
        return;
    const QScopedValueRollback<bool> guard(m_relabellingFlow, true);
    const double lo = m_axisY->min();
    const double hi = m_axisY->max();
    // The step of the whole scale; a zoomed-in span takes a finer round step so that it
    // keeps several labels.
    double step = m_savedIncrement;
    const double fine = niceStep(hi - lo);
    if (fine > 0.0 && fine < step * (1.0 - 1e-9))
        step = fine;
    m_flowStep = step;
    if (!(step > 0.0) || !std::isfinite(step)) {
        setCategories(m_axisY, 0.0, {});
        return;
    }
    // The format of the show; a finer step of a zoom gets the decimals it needs.
    QString format = m_savedFormat;
    const int decimals = std::max(decimalsOfFormat(m_savedFormat), decimalsOf(step));
    if (step < m_savedIncrement && decimals > decimalsOfFormat(m_savedFormat))
        format = QStringLiteral("0.") + QString(decimals, QLatin1Char('0'));
    // Each label is its index times the step: zero is exactly zero, and the edges of the
    // scale (±1.2 × MaxFlow) are labels like any other.
    const double slack = 1e-9 * (hi - lo);
    const qint64 first = qint64(std::ceil((lo - slack) / step));
    const qint64 last = qint64(std::floor((hi + slack) / step));
    // A low plot has room for fewer labels than steps (the chart would cut every label to
    // "..."): then every second, third or sixth step is labelled, zero and both ends of the
    // full scale among them.
    const qreal height = m_chart->plotArea().height();
    const qreal room = 1.5 * QFontMetricsF(m_axisY->labelsFont()).height();
    int every = 1;
    for (const int n : {1, 2, 3, 6, 12}) {
        every = n;
        if (height <= 0 || double(last - first) / n * room <= height)
            break;
    }
    Categories labels;
    for (qint64 k = first; k <= last && k - first < 200; ++k) {
        if (k % every != 0)
            continue;
        const double value = double(k) * step;
        labels.append({flowLabelText(value, format, m_separator), std::clamp(value, lo, hi)});
    }
    setCategories(m_axisY, lo - step, labels);
}

void TGraphForm::restoreRanges()
{
    m_chart->zoomReset();
    if (m_maxFlow > 0.0)
        m_axisY->setRange(-AxisFactor * m_maxFlow, AxisFactor * m_maxFlow);
    if (m_axisT0.isValid()) // not after a failed show
        setTimeRange(m_axisT0, m_axisT1);
}

bool TGraphForm::readShow(QString *error)
{
    QFile file(m_app.smallPath());
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    m_archive = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return false;
    }
    if (m_archive.size() < HeaderSize) {
        *error = QStringLiteral("Read beyond end of file");
        return false;
    }
    const ArchiveHeader header = headerAt(m_archive);
    // Normally set by the text window or the summary; a chart shown first finds it itself.
    if (m_app.ArchiveKind < 1 || m_app.ArchiveKind > 3)
        m_app.ArchiveKind = DetectArchiveKind(header);
    m_kind = m_app.ArchiveKind;
    const RecordParameters p = ReadRecordParameters(header, m_kind);

    m_maxFlow = p.MaxFlow;
    // A maximum flow of zero, below zero or not a number gives no usable scale: the plotting
    // fits the axis to the values instead.
    m_fitFlowAxis = !(std::isfinite(m_maxFlow) && m_maxFlow > 0.0);
    if (m_fitFlowAxis)
        m_maxFlow = 1.0;
    setFlowAxis(m_maxFlow);
    m_chart->setTitle(chartTitle(m_kind, p.UnitCode));

    m_startStamp = p.StartStamp;
    m_recordPeriod = p.RecordPeriod;
    m_firstRecordIndex = p.FirstRecordIndex;
    m_recordWidth = RecordWidth(m_kind);

    QDateTime start;
    if (!RecordStart(m_startStamp, m_app.clock->currentYear(), &start, error))
        return false;
    m_t0 = start; // naive wall-clock time (Qt::UTC), as the table's times
    m_recordCount = (m_archive.size() - HeaderSize) / m_recordWidth;
    m_t1 = recordTime(quint32(m_recordCount));
    // No records, or a period of 0: the registration has no length, so the axis shows one
    // period (at least a minute) from the start instead of a span of nothing.
    m_axisT0 = m_t0;
    m_axisT1 = m_t1 > m_t0 ? m_t1 : m_t0.addSecs(std::max<qint64>(m_recordPeriod, 60));
    setTimeRange(m_axisT0, m_axisT1);
    relabelTime();
    return true;
}

void TGraphForm::FormShow()
{
    m_timer.stop();
    m_chart->zoomReset();
    m_btnUndoZoom->hide();
    m_points.clear();
    m_series->clear();
    m_recordCount = 0;
    m_t0 = m_t1 = m_axisT0 = m_axisT1 = QDateTime();
    // The separator of the header texts, so that the whole program writes one.
    m_separator = operatorDecimalSeparator();
    m_panelMsg->clear();

    QString error;
    if (!readShow(&error)) {
        m_archive.clear();
        m_recordCount = 0;
        // Closing a window that could not show its archive ends the viewing rather than
        // showing the same failure again.
        m_app.NextView = ViewClose;
        m_prompts.error(this, error);
        return;
    }
    setBusy(true);
    m_series->setVisible(false);
    m_timer.start();
    m_panelMsg->setText(QStringLiteral("Выполняется подготовка данных, ждите..."));
    m_app.NextView = ViewClose;
}

void TGraphForm::TimerTimer()
{
    m_timer.stop();
    m_series->setVisible(true);

    const char *records = m_archive.constData() + HeaderSize;
    const int width = m_recordWidth;
    const qint64 count = m_recordCount;

    if (m_fitFlowAxis) {
        double largest = 0.0;
        for (qint64 i = 0; i < count; ++i) {
            const RecordValue v = DecodeRecordValue(records + i * width, width);
            if (TopByteOverRange(v) == OverRange::None && std::isfinite(v.value))
                largest = std::max(largest, std::abs(double(v.value)));
        }
        m_maxFlow = largest > 0.0 ? largest : 1.0;
        setFlowAxis(m_maxFlow);
    }

    const double above = OverRangeFactor * m_maxFlow;
    const double x0 = double(m_t0.toMSecsSinceEpoch());
    const double stepMs = 1000.0 * m_recordPeriod;
    QList<QPointF> points;
    points.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        const RecordValue v = DecodeRecordValue(records + i * width, width);
        double y = v.value;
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
        points.append(QPointF(x0 + stepMs * double(m_firstRecordIndex + i), y));
    }
    m_points = std::move(points);
    updateDrawnPoints();

    setBusy(false);
    m_app.NextView = ViewClose;
    m_panelMsg->setText(archiveNote());
}

void TGraphForm::updateDrawnPoints()
{
    if (m_points.isEmpty()) {
        if (m_series->count() > 0)
            m_series->clear();
        return;
    }
    const double lo = m_axisX->min();
    const double hi = m_axisX->max();
    auto begin = std::lower_bound(m_points.cbegin(), m_points.cend(), lo,
                                  [](const QPointF &p, double x) { return p.x() < x; });
    auto end = std::upper_bound(begin, m_points.cend(), hi,
                                [](double x, const QPointF &p) { return x < p.x(); });
    // The neighbours outside the span carry the line on to the edges.
    if (begin != m_points.cbegin())
        --begin;
    if (end != m_points.cend())
        ++end;

    const int columns = std::max(MinColumns, int(m_chart->plotArea().width()));
    if (end - begin <= PointsPerColumn * columns) {
        // One replace: appending point by point to a series in a chart is quadratic.
        m_series->replace(QList<QPointF>(begin, end));
        return;
    }
    // Denser than the screen can show: per pixel column keep the first, lowest, highest and
    // last point, which draws the same line and envelope with a fraction of the points.
    const double columnWidth = hi > lo ? (hi - lo) / columns : 0.0;
    const auto columnOf = [&](const QPointF &p) {
        return columnWidth > 0.0 ? qint64(std::floor((p.x() - lo) / columnWidth)) : 0;
    };
    QList<QPointF> drawn;
    drawn.reserve(PointsPerColumn * (columns + 2));
    for (auto it = begin; it != end;) {
        const qint64 column = columnOf(*it);
        auto first = it, low = it, high = it, last = it;
        for (++it; it != end && columnOf(*it) == column; ++it) {
            if (it->y() < low->y())
                low = it;
            if (it->y() > high->y())
                high = it;
            last = it;
        }
        drawn.append(*first);
        auto a = std::min(low, high), b = std::max(low, high);
        if (a != first && a != last)
            drawn.append(*a);
        if (b != first && b != last && b != a)
            drawn.append(*b);
        if (last != first)
            drawn.append(*last);
    }
    m_series->replace(drawn);
}

void TGraphForm::ChartZoom()
{
    // The labels of both axes follow the zoomed ranges (relabelTime, relabelFlow).
    m_btnUndoZoom->show();
}

void TGraphForm::ChartUndoZoom()
{
    // Back at the ranges of the show, the flow labels take the step of the show again.
    relabelFlow();
}

void TGraphForm::btnUndoZoomClick()
{
    m_btnUndoZoom->hide();
    restoreRanges();
    ChartUndoZoom();
}

bool TGraphForm::paintChartPage(QPagedPaintDevice &device)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // Lay the chart out in the proportions of the page, so that it fills the page, then
    // put it back as the window shows it.
    const QRectF target(painter.viewport());
    const QSizeF shown = m_chart->size();
    const QPointF shownAt = m_chart->pos();
    const QSizeF page = device.pageLayout().paintRect(QPageLayout::Point).size();
    const QSizeF laidOut = page * (96.0 / 72.0);
    m_chart->setPos(0, 0);
    m_chart->resize(laidOut);
    m_chartView->scene()->render(&painter, target, QRectF(QPointF(0, 0), laidOut),
                                 Qt::KeepAspectRatio);
    m_chart->resize(shown);
    m_chart->setPos(shownAt);
    return painter.end();
}

bool TGraphForm::printChart(QPrinter &printer)
{
    const QPageLayout::Orientation orientation = printer.pageLayout().orientation();
    printer.setPageOrientation(QPageLayout::Landscape);
    const bool ok = paintChartPage(printer);
    printer.setPageOrientation(orientation);
    return ok;
}

QImage TGraphForm::chartImage(qreal scale) const
{
    const QSize size = m_chartView->size();
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Drawn again at the larger size rather than enlarged, so that lines and text stay sharp.
    m_chartView->scene()->render(
        &painter, QRectF(QPointF(0, 0), QSizeF(image.size())),
        m_chartView->mapToScene(m_chartView->viewport()->rect()).boundingRect(),
        Qt::IgnoreAspectRatio);
    painter.end();
    return image;
}

bool TGraphForm::writeChartPdf(QIODevice &out)
{
    QPdfWriter writer(&out);
    writer.setTitle(windowTitle());
    writer.setCreator(QStringLiteral("ТИРЕЛ-01"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(QPageLayout::Landscape);
    writer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    return paintChartPage(writer);
}

void TGraphForm::btnSaveChartClick()
{
    FileRequest request;
    request.filter = saveChartFilter();
    request.defaultSuffix = QStringLiteral("png");
    const QString base = m_app.ArchiveName.isEmpty() ? QStringLiteral("график") : m_app.ArchiveName;
    request.suggestedName = base + QStringLiteral(".png");
    request.caption = QStringLiteral("Сохранить график");
    const QString path = m_prompts.saveFileAs(this, request);
    if (path.isEmpty())
        return;
    // The extension decides the format; the second filter entry asks for the large picture.
    const QString suffix = QFileInfo(path).suffix().toLower();
    SaveWriter write;
    if (suffix == QLatin1String("pdf")) {
        write = [this](QIODevice &out, QString *reason) {
            if (writeChartPdf(out))
                return true;
            *reason = QStringLiteral("PDF не записан");
            return false;
        };
    } else if (suffix == QLatin1String("png")) {
        const QImage image = chartImage(request.filterIndex == 2 ? 2.0 : 1.0);
        write = [image](QIODevice &out, QString *reason) {
            if (image.save(&out, "PNG"))
                return true;
            *reason = QStringLiteral("рисунок не записан");
            return false;
        };
    } else {
        m_prompts.error(this, QStringLiteral("График сохраняется в файл .png (рисунок) или .pdf "
                                             "(документ): укажите одно из этих расширений"));
        return;
    }
    setBusy(true);
    QString reason;
    const bool saved = SaveFileWith(path, write, &reason);
    setBusy(false);
    if (!saved)
        m_prompts.error(this, QStringLiteral("Не удалось сохранить файл %1: %2")
                                  .arg(QDir::toNativeSeparators(path), reason));
}

void TGraphForm::btnPrintClick()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (m_printer->outputFileName().isEmpty() && m_printer->printerName().isEmpty()) {
        // The second line shows the way out without a printer.
        m_prompts.error(this, QStringLiteral("Принтер по умолчанию не найден\n"
                                             "Без принтера график можно сохранить в PDF: "
                                             "кнопка «сохранить график»."));
        return;
    }
    if (!printChart(*m_printer))
        m_prompts.error(this, QStringLiteral("Printing failed"));
}

void TGraphForm::btnHeadingClick()
{
    m_app.NextView = ViewHeader;
    close();
}

void TGraphForm::btnTextClick()
{
    m_app.NextView = ViewTable;
    close();
}

void TGraphForm::btnCloseClick()
{
    close();
}

void TGraphForm::FormClose()
{
    // A plotting still pending would read the work file behind the next view.
    m_timer.stop();
    setBusy(false);
    if (m_app.NextView == ViewClose && QFile::exists(m_app.smallPath()) &&
        !QFile::exists(m_app.bigPath())) {
        QFile small(m_app.smallPath());
        if (!small.remove())
            m_prompts.error(this, small.errorString());
    }
}

void TGraphForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TGraphForm::done(int result)
{
    FormClose();
    QDialog::done(result);
}

} // namespace tirel

#include "viewers/graphform.h"

#include "archive/archivefile.h"
#include "archive/chartscale.h"
#include "archive/cp1251.h"
#include "archive/decimaltext.h"
#include "archive/recorddecoder.h"
#include "archive/savefile.h"
#include "ui/fonts.h"
#include "ui/prompts.h"
#include "viewers/graphchartview.h"
#include "viewers/viewerlook.h"
#include "viewers/workfileview.h"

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
#include <cmath>

namespace tirel {

namespace {

const QColor GridColor(128, 128, 255);
const QColor SeriesColor(128, 0, 255);
const QColor TitleColor(128, 0, 0); // maroon

// Category labels must differ: should two texts ever be equal (the time labels of a long span
// carry their date so that they are not), they are told apart by zero-width spaces.
const QChar Invisible(0x200B);

// Sets the labels of `axis`, leaving it alone when they are the ones it has: every change
// lays the chart out again, which reports a changed plot area, which relabels.
void setCategories(QCategoryAxis *axis, const chartscale::AxisTicks &wanted)
{
    // With two ticks labelled "12:00", the first keeps its text and the second gets one zero-width
    // space; a third would get two.
    QStringList labels;
    for (const chartscale::Tick &tick : wanted.ticks) {
        QString label = tick.label;
        while (labels.contains(label))
            label.append(Invisible);
        labels << label;
    }
    // Equal label lists have equal lengths, so the loop below can index wanted.ticks by the
    // position in `now`.
    const QStringList now = axis->categoriesLabels();
    bool same = now == labels && axis->startValue() == wanted.start;
    for (int i = 0; same && i < now.size(); ++i)
        same = axis->endValue(now[i]) == wanted.ticks[i].value;
    if (same)
        return;
    // The old categories must go first: append() ignores a label the axis already has, and also an
    // end value not above the last one. For the same reason the ticks have to come in ascending
    // order.
    for (const QString &label : now)
        axis->remove(label);
    axis->setStartValue(wanted.start);
    for (int i = 0; i < labels.size(); ++i)
        axis->append(labels[i], wanted.ticks[i].value);
}

QStringList shownLabels(const QCategoryAxis *shown)
{
    auto *axis = const_cast<QCategoryAxis *>(shown); // endValue() is not const
    QStringList out;
    // Works on a copy of each label, and looks up its value before the invisible characters are
    // removed, because the axis knows the label only with them. Ticks outside the visible range
    // are left out.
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

// Zooming and panning leave fractions of a millisecond in the axis range, hence the rounding.
// Qt::UTC keeps the wall-clock reading unshifted, matching msOf() for times that are themselves in
// Qt::UTC.
QDateTime timeOf(double ms)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(ms)), Qt::UTC);
}

} // namespace

TGraphForm::TGraphForm(AppState &app, Prompts &prompts, QWidget *parent)
    : QDialog(parent), m_app(app), m_prompts(prompts)
{
    setWindowTitle(QStringLiteral("Графическое представление"));
    setModal(true);
    setWindowState(Qt::WindowMaximized);
    placeViewerWindow(this, QSize(800, 600));
    setSizeGripEnabled(false);

    QFrame *panelBtn = buildButtonPanel();
    buildChart();
    buildChartView();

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

// Defined here because destroying the unique_ptr needs the complete QPrinter, which the header
// only declares.
TGraphForm::~TGraphForm() = default;

// The tool buttons along the top, each connected to its handler.
QFrame *TGraphForm::buildButtonPanel()
{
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
    return panelBtn;
}

// The chart, its two axes and the one series, before any archive is shown.
void TGraphForm::buildChart()
{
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

    // Room on the right for the half of the last time label that lies beyond the plot's edge,
    // the longer label with a date included.
    QMargins margins = m_chart->margins();
    const int longest = QFontMetrics(m_axisX->labelsFont())
                            .horizontalAdvance(chartscale::timeLabelSample(2 * 86400.0));
    margins.setRight(margins.right() + longest / 2);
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
}

// The view that shows the chart: its rubber band zooms, its undo restores the whole span.
void TGraphForm::buildChartView()
{
    m_chartView = new GraphChartView(m_chart, this);
    m_chartView->setObjectName(QStringLiteral("Chart"));
    m_chartView->setRenderHint(QPainter::Antialiasing, false);
    m_chartView->setRubberBand(QChartView::RectangleRubberBand);
    m_chartView->onZoomed = [this] { ChartZoom(); };
    m_chartView->onUndoZoom = [this] {
        restoreRanges();
        ChartUndoZoom();
    };
}

// Not inline in the header, where GraphChartView is only declared and cannot be converted to its
// base class.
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

// Counts from the start time and period of the last show, so it has a meaning only after a show
// that succeeded.
QDateTime TGraphForm::recordTime(quint32 index) const
{
    return RecordTimeFrom(m_t0, m_recordPeriod, index);
}

QDateTime TGraphForm::timeMin() const
{
    return timeOf(m_axisX->min());
}

QDateTime TGraphForm::timeMax() const
{
    return timeOf(m_axisX->max());
}

// A double holds present-day milliseconds since the epoch exactly (about 1.7e12, far below 2^53),
// so the bounds lose nothing. A changed range also thins the points and relabels the axis through
// rangeChanged.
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

// The increment and format are stored before setRange(), since its signal runs relabelFlow(),
// which reads both. The direct call at the end covers a range equal to the old one, which gives no
// signal although the format or separator may have changed. A maximum of 10 gives an increment of
// 2 and a range symmetric about zero.
void TGraphForm::setFlowAxis(double maxFlow)
{
    m_savedIncrement = maxFlow / 5.0;
    m_savedFormat = chartscale::flowLabelFormat(maxFlow);
    m_axisY->setRange(-chartscale::AxisFactor * maxFlow, chartscale::AxisFactor * maxFlow);
    relabelFlow();
}

// Allows each label twice the width of a sample text for the visible span. With a plot 800 pixels
// wide and a sample of 50, the room is 100 and 8 labels fit; 1500 pixels would give 15, cut to 10,
// and 150 would give 1, raised to 2. A plot not laid out yet has no width and gets 10.
int TGraphForm::timeLabelsThatFit() const
{
    const qreal width = m_chart->plotArea().width();
    if (width <= 0)
        return 10;
    const QFontMetricsF metrics(m_axisX->labelsFont());
    // The axis counts milliseconds, while timeLabelSample() is given seconds.
    const double span = (m_axisX->max() - m_axisX->min()) / 1000.0;
    const qreal room = 2.0 * metrics.horizontalAdvance(chartscale::timeLabelSample(span));
    return std::clamp(int(width / room), 2, 10);
}

// Setting categories can change the plot area, whose signal leads back here; the flag ends that
// loop and the rollback clears it on every return. Without a valid start time the labels are
// removed and the step stays 0.
void TGraphForm::relabelTime()
{
    if (m_relabellingTime)
        return;
    const QScopedValueRollback<bool> guard(m_relabellingTime, true);
    m_timeStep = 0;
    if (!m_t0.isValid()) {
        setCategories(m_axisX, {});
        return;
    }
    const chartscale::AxisTicks ticks =
        chartscale::timeTicks(m_axisX->min(), m_axisX->max(), m_t0.date(), timeLabelsThatFit());
    setCategories(m_axisX, ticks);
    m_timeStep = qint64(ticks.step);
}

// Guarded against re-entry like relabelTime(). The plot height and one and a half text heights go
// in as pixels, so the ticks can depend on the room there is.
void TGraphForm::relabelFlow()
{
    if (m_relabellingFlow)
        return;
    const QScopedValueRollback<bool> guard(m_relabellingFlow, true);
    const chartscale::AxisTicks ticks = chartscale::flowTicks(
        m_axisY->min(), m_axisY->max(), m_savedIncrement, m_savedFormat, m_separator,
        m_chart->plotArea().height(), 1.5 * QFontMetricsF(m_axisY->labelsFont()).height());
    m_flowStep = ticks.step;
    setCategories(m_axisY, ticks);
}

// zoomReset() alone is not enough: it does nothing when no zoom has taken place, so a plain pan
// would remain. Setting the stored ranges afterwards brings back the view of the show in both
// cases.
void TGraphForm::restoreRanges()
{
    m_chart->zoomReset();
    if (m_maxFlow > 0.0)
        m_axisY->setRange(-chartscale::AxisFactor * m_maxFlow, chartscale::AxisFactor * m_maxFlow);
    if (m_axisT0.isValid()) // not after a failed show
        setTimeRange(m_axisT0, m_axisT1);
}

// Reads the work file and sets up the axes, title and times, but no points. It can fail after some
// members have already changed; FormShow() then drops the archive and the record count.
bool TGraphForm::readShow(QString *error)
{
    if (!readWorkFile(m_app, WorkFileReader::ChartWindow, &m_archive, error))
        return false;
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
    // A provisional scale, so that the axis has a proper range until TimerTimer() has looked at
    // the values.
    if (m_fitFlowAxis)
        m_maxFlow = 1.0;
    setFlowAxis(m_maxFlow);
    m_chart->setTitle(chartscale::chartTitle(m_kind, p.UnitCode));

    m_startStamp = p.StartStamp;
    m_recordPeriod = p.RecordPeriod;
    m_firstRecordIndex = p.FirstRecordIndex;
    m_recordWidth = RecordWidth(m_kind);

    QDateTime start;
    if (!RecordStart(m_startStamp, m_app.clock->currentYear(), &start, error))
        return false;
    // Integer division drops an incomplete record at the end: 10 bytes of data at a width of 3
    // count as 3 records.
    m_recordCount = (m_archive.size() - HeaderSize) / m_recordWidth;
    const chartscale::ChartTimes times =
        chartscale::chartTimes(start, m_recordPeriod, m_recordCount);
    // Must be set before setTimeRange(), whose signal runs relabelTime(), which needs a valid m_t0
    // and its date.
    m_t0 = times.t0; // naive wall-clock times (Qt::UTC), as the table's times
    m_t1 = times.t1;
    m_axisT0 = times.axisT0;
    m_axisT1 = times.axisT1;
    setTimeRange(m_axisT0, m_axisT1);
    // Needed when the range equals that of the previous show: no signal comes then, yet the start
    // date may differ.
    relabelTime();
    return true;
}

// Clears what the previous show left before reading, so that a failed read cannot leave old points
// or times on display. On success the points are still missing on return; the timer brings them.
void TGraphForm::FormShow()
{
    m_timer.stop();
    m_chart->zoomReset();
    m_btnUndoZoom->hide();
    m_points = chartscale::RecordSeries();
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
    // Stays on after this method returns; TimerTimer() or FormClose() ends it.
    setBusy(true);
    m_series->setVisible(false);
    m_timer.start();
    m_panelMsg->setText(QStringLiteral("Выполняется подготовка данных, ждите..."));
    // The result for a window closed without choosing another view; the heading and table buttons
    // overwrite it.
    m_app.NextView = ViewClose;
}

void TGraphForm::TimerTimer()
{
    // Matters when this is called directly instead of by the timer: the pending shot would
    // otherwise plot a second time.
    m_timer.stop();
    m_series->setVisible(true);

    // The fitted maximum must be settled before RecordSeries is given it below. If the largest
    // value is 42, the axis is scaled for 42; if no value is above zero, it stays at 1.
    if (m_fitFlowAxis) {
        const double largest = chartscale::largestValue(m_archive, m_recordWidth);
        m_maxFlow = largest > 0.0 ? largest : 1.0;
        setFlowAxis(m_maxFlow);
    }
    m_points = chartscale::RecordSeries(m_archive, m_recordWidth, m_maxFlow, m_t0, m_recordPeriod,
                                        m_firstRecordIndex);
    updateDrawnPoints();

    setBusy(false);
    m_app.NextView = ViewClose;
    m_panelMsg->setText(archiveNote(m_app));
}

// Hands the series only what the visible span and the plot width in pixels call for, while
// m_points keeps every record. It therefore has to run again after each zoom, pan or resize.
void TGraphForm::updateDrawnPoints()
{
    if (m_points.isEmpty()) {
        if (m_series->count() > 0)
            m_series->clear();
        return;
    }
    // One replace: appending point by point to a series in a chart is quadratic.
    m_series->replace(chartscale::drawnPoints(m_points, m_axisX->min(), m_axisX->max(),
                                              int(m_chart->plotArea().width())));
}

// Called after a pan as well as a zoom, so the button offers the way back from both.
void TGraphForm::ChartZoom()
{
    // The labels of both axes follow the zoomed ranges (relabelTime, relabelFlow).
    m_btnUndoZoom->show();
}

// Changes no range itself; callers run restoreRanges() first.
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

bool TGraphForm::printChart(QPrinter &printer)
{
    return PrintChartLandscape(m_chartView, printer);
}

// Leaves the chart's layout untouched, unlike paintChartPage(). A view of 800 by 600 at scale 2
// gives an image of 1600 by 1200 with the same labels and proportions.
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
    return PaintChartPage(m_chartView, writer);
}

void TGraphForm::btnSaveChartClick()
{
    FileRequest request;
    request.filter = saveChartFilter();
    request.defaultSuffix = QStringLiteral("png");
    request.suggestedName = offeredFileName(m_app, QStringLiteral("график"), request.defaultSuffix);
    request.caption = QStringLiteral("Сохранить график");
    const QString path = m_prompts.saveFileAs(this, request);
    // An empty path means that no file was chosen, so nothing is reported.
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
        // The picture is drawn now and captured by value, so the writer only has to encode it. The
        // filter index matters for PNG alone; a .pdf name typed under the second entry still gives
        // a PDF.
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
        m_prompts.error(this, saveFailedText(path, reason));
}

void TGraphForm::btnPrintClick()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // Either name is enough: a printer set to write to a file needs no printer name.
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

// NextView is set before close(), which leads through QDialog's reject() to done() and so to
// FormClose().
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

// Leaves NextView as the show set it, so no other view is asked for.
void TGraphForm::btnCloseClick()
{
    close();
}

void TGraphForm::FormClose()
{
    // A plotting still pending would read the work file behind the next view.
    m_timer.stop();
    // Closing during the wait would otherwise leave the busy state on, as the stopped timer no
    // longer reaches TimerTimer().
    setBusy(false);
    removeOpenedWorkFile(m_app, m_prompts, this);
}

void TGraphForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; reading the archive again then would throw away the zoom.
    if (!event->spontaneous())
        FormShow();
}

// accept(), reject() and closing a visible dialog all arrive here, so the clean-up needs no other
// hook. It runs before QDialog::done() hides the window and ends exec().
void TGraphForm::done(int result)
{
    FormClose();
    QDialog::done(result);
}

} // namespace tirel

#include "viewers/graphform.h"

#include "ui/prompts.h"
#include "archive/archivefile.h"
#include "archive/recorddecoder.h"
#include "archive/savefile.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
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
    return dot < 0 ? 0 : format.mid(dot + 1).chopped(1).toInt();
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
            else if (auto *t = qobject_cast<QDateTimeAxis *>(axis))
                out << qreal(t->min().toMSecsSinceEpoch()) << qreal(t->max().toMSecsSinceEpoch());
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
    setSizeGripEnabled(false);

    auto *panelBtn = new QFrame(this);
    panelBtn->setObjectName(QStringLiteral("PanelBtn"));
    panelBtn->setFrameShape(QFrame::StyledPanel);
    auto *buttons = new QHBoxLayout(panelBtn);
    buttons->setContentsMargins(4, 2, 4, 2);
    QStyle *st = style();
    m_btnPrint = addButton(
        QStringLiteral("btnPrint"), QStringLiteral("печать"),
        QIcon::fromTheme(QStringLiteral("document-print"), st->standardIcon(QStyle::SP_FileIcon)));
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
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setBold(true);
    titleFont.setPixelSize(20);
    m_chart->setTitleFont(titleFont);
    m_chart->setTitleBrush(TitleColor);

    m_axisX = new QDateTimeAxis;
    m_axisX->setFormat(QStringLiteral("HH:mm:ss"));
    m_axisX->setTickCount(9);
    m_axisX->setGridLineColor(GridColor);
    m_chart->addAxis(m_axisX, Qt::AlignBottom);

    m_axisY = new QValueAxis;
    m_axisY->setTickType(QValueAxis::TicksDynamic);
    m_axisY->setTickAnchor(0.0);
    m_axisY->setMinorTickCount(0);
    m_axisY->setGridLineColor(GridColor);
    QFont labelFont = m_axisY->labelsFont();
    labelFont.setPointSize(10);
    m_axisY->setLabelsFont(labelFont);
    m_chart->addAxis(m_axisY, Qt::AlignLeft);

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
    connect(m_axisX, &QDateTimeAxis::rangeChanged, this, &TGraphForm::updateDrawnPoints);
    connect(m_chart, &QChart::plotAreaChanged, this, &TGraphForm::updateDrawnPoints);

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
        return QStringLiteral("%.4f");
    if (maxFlow < 0.1)
        return QStringLiteral("%.3f");
    if (maxFlow < 1)
        return QStringLiteral("%.2f");
    if (maxFlow < 10)
        return QStringLiteral("%.1f");
    return QStringLiteral("%02.0f"); // whole numbers, at least two digits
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
    // Real elapsed time from the start, so a registration past 31 December runs on into
    // the next year instead of folding back into the current one.
    return m_t0.addSecs(qint64(m_recordPeriod) * index);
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
    // Whole-number labels keep their printf padding; fractions take the operator's
    // decimal separator.
    m_chart->setLocalizeNumbers(maxFlow < 10);
    m_axisY->setRange(-AxisFactor * maxFlow, AxisFactor * maxFlow);
    m_axisY->setTickInterval(m_savedIncrement);
    m_axisY->setLabelFormat(m_savedFormat);
}

void TGraphForm::restoreRanges()
{
    m_chart->zoomReset();
    if (m_maxFlow > 0.0)
        m_axisY->setRange(-AxisFactor * m_maxFlow, AxisFactor * m_maxFlow);
    if (m_t0.isValid()) // not after a failed show
        m_axisX->setRange(m_t0, m_t1);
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
    // The time axis writes its labels in local time: keep the start's wall-clock reading.
    m_t0 = QDateTime(start.date(), start.time(), Qt::LocalTime);
    m_recordCount = (m_archive.size() - HeaderSize) / m_recordWidth;
    m_t1 = recordTime(quint32(m_recordCount));
    m_axisX->setRange(m_t0, m_t1);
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
    m_t0 = m_t1 = QDateTime();
    QLocale locale; // the operator's decimal separator, no digit grouping on the scale
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    m_chart->setLocale(locale);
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
    const double lo = double(m_axisX->min().toMSecsSinceEpoch());
    const double hi = double(m_axisX->max().toMSecsSinceEpoch());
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
    m_btnUndoZoom->show();
    // The step of the whole scale would leave a zoomed-in window with one label or none.
    const double step = niceStep(m_axisY->max() - m_axisY->min());
    if (step > 0.0 && step < m_savedIncrement) {
        m_axisY->setTickInterval(step);
        const int decimals = std::max(decimalsOfFormat(m_savedFormat), decimalsOf(step));
        if (decimals > decimalsOfFormat(m_savedFormat)) {
            m_chart->setLocalizeNumbers(true);
            m_axisY->setLabelFormat(QStringLiteral("%.") + QString::number(decimals) +
                                    QLatin1Char('f'));
        }
    }
}

void TGraphForm::ChartUndoZoom()
{
    m_axisY->setTickInterval(m_savedIncrement);
    m_axisY->setLabelFormat(m_savedFormat);
    m_chart->setLocalizeNumbers(m_maxFlow < 10);
}

void TGraphForm::btnUndoZoomClick()
{
    m_btnUndoZoom->hide();
    m_axisY->setTickInterval(m_savedIncrement);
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
        // The box as it always was; its second line shows the way out without a printer.
        m_prompts.error(this, QStringLiteral("There is no default printer currently selected\n"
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

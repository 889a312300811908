/*
 * Adds mouse panning and zoom reports to QChartView, and paints a chart on a page. The right
 * button is kept from the base class, whose own answer to it is to zoom out; here a drag scrolls
 * the chart and a plain click calls onUndoZoom. Other buttons go on to the base class, and a left
 * release is reported through onZoomed only if the ranges saved at the press have changed.
 */
#include "viewers/graphchartview.h"

#include <QApplication>
#include <QChart>
#include <QMouseEvent>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QValueAxis>

#include <cmath>

namespace tirel {

void GraphChartView::mousePressEvent(QMouseEvent *event)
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

void GraphChartView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_rightDown) {
        const qreal dx = event->position().x() - m_panFrom.x();
        // m_panFrom stays at the press until the threshold is passed, so small moves add up: with
        // a threshold of 10, moves to 4 and 8 do nothing and 12 scrolls by 12. After that, each
        // step counts from the last position.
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

void GraphChartView::mouseReleaseEvent(QMouseEvent *event)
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
    // Compared after the base class has applied its rubber band; a click that changes nothing is
    // not reported.
    if (event->button() == Qt::LeftButton && visibleRanges() != m_before && onZoomed)
        onZoomed();
}

QList<qreal> GraphChartView::visibleRanges() const
{
    QList<qreal> out;
    for (QAbstractAxis *axis : chart()->axes()) {
        // Other axis types add nothing, so a chart with a calendar axis is compared by its value
        // axis.
        if (auto *v = qobject_cast<QValueAxis *>(axis))
            out << v->min() << v->max();
    }
    return out;
}

bool PaintChartPage(QChartView *view, QPagedPaintDevice &device)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    QChart *chart = view->chart();
    const QRectF target(painter.viewport());
    const QSizeF shown = chart->size();
    const QPointF shownAt = chart->pos();
    const QSizeF page = device.pageLayout().paintRect(QPageLayout::Point).size();
    // Points to units of 1/96 inch: 720 points become 960 units. The layout thus depends on the
    // paper, not on the printer's resolution, and render() scales it to device pixels.
    const QSizeF laidOut = page * (96.0 / 72.0);
    chart->setPos(0, 0);
    chart->resize(laidOut);
    view->scene()->render(&painter, target, QRectF(QPointF(0, 0), laidOut), Qt::KeepAspectRatio);
    // The chart is the one on screen, so its size and place are put back once it is rendered.
    chart->resize(shown);
    chart->setPos(shownAt);
    return painter.end();
}

bool PrintChartLandscape(QChartView *view, QPrinter &printer)
{
    const QPageLayout::Orientation orientation = printer.pageLayout().orientation();
    // Set before painting, as PaintChartPage() takes the page size from the layout; the caller's
    // orientation returns even when painting fails.
    printer.setPageOrientation(QPageLayout::Landscape);
    const bool ok = PaintChartPage(view, printer);
    printer.setPageOrientation(orientation);
    return ok;
}

} // namespace tirel

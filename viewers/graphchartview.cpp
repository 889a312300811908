/*
 * Sorts mouse input on the chart by button. A right press starts a gesture that turns into a pan
 * once the pointer has moved far enough sideways, and into an undo request if it is released
 * before that. Other buttons go to QChartView; their press stores the axis ranges, so that a left
 * release can tell a zoom from a plain click.
 */
#include "viewers/graphchartview.h"

#include <QApplication>
#include <QChart>
#include <QMouseEvent>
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
        // Short moves leave m_panFrom alone, so slow dragging still adds up to the threshold.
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
    if (event->button() == Qt::LeftButton && visibleRanges() != m_before && onZoomed)
        onZoomed();
}

QList<qreal> GraphChartView::visibleRanges() const
{
    QList<qreal> out;
    for (QAbstractAxis *axis : chart()->axes()) {
        // QCategoryAxis derives from QValueAxis, so it passes this cast.
        if (auto *v = qobject_cast<QValueAxis *>(axis))
            out << v->min() << v->max();
    }
    return out;
}

} // namespace tirel

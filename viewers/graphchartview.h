#pragma once

#include <QChartView>
#include <QList>
#include <QPointF>

#include <functional>

class QMouseEvent;

namespace tirel {

// The chart view: rectangle zoom with the left button as QChartView does it; the right
// button pans horizontally when dragged and undoes the zoom when clicked (QChartView would
// zoom out by a factor of two instead).
class GraphChartView : public QChartView {
public:
    using QChartView::QChartView;

    // After a zoom or a pan by the mouse, and after a right click that asks to undo the zoom.
    std::function<void()> onZoomed;
    std::function<void()> onUndoZoom;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QList<qreal> visibleRanges() const;

    bool m_rightDown = false;
    bool m_panning = false;
    QPointF m_panFrom;
    QList<qreal> m_before;
};

} // namespace tirel

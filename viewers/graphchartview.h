#pragma once

#include <QChartView>
#include <QList>
#include <QPointF>

#include <functional>

class QMouseEvent;
class QPagedPaintDevice;
class QPrinter;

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

// Paints the chart of `view` on one page of `device`, laid out in the page's proportions so
// that it fills the page, then puts it back as the window shows it. False when the device
// cannot be painted on.
bool PaintChartPage(QChartView *view, QPagedPaintDevice &device);

// The chart on one landscape page of `printer`, its orientation left as it was.
bool PrintChartLandscape(QChartView *view, QPrinter &printer);

} // namespace tirel

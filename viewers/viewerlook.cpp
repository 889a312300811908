/*
 * Paints the viewers' button pictures in code and gives a viewer window its first size and
 * position. Each glyph function passes its drawing steps to one helper, which runs them once per
 * pixel density and gathers the results in a single icon. The steps use coordinates of a 48-unit
 * square whatever the density, and later shapes cover earlier ones, so their order is part of the
 * picture. Window placement shares nothing with the drawing.
 */
#include "viewers/viewerlook.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace tirel {

namespace {

// One glyph drawn on a 48-unit square, at 1× and 2× so that neither is scaled from the other.
QIcon drawnIcon(const std::function<void(QPainter &)> &draw)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(48, 48) * ratio);
        // Set before the painter opens, so the 96-pixel pixmap still takes 48-unit coordinates and
        // the glyphs need no scaling of their own.
        pixmap.setDevicePixelRatio(ratio);
        // A new pixmap has undefined contents, so it is cleared before drawing.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
        // Painting has to end before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QIcon chartGlyph()
{
    return drawnIcon([](QPainter &p) {
        p.setPen(QPen(QColor(0x2b, 0x3a, 0x4a), 2.5));
        p.drawLine(QPointF(7, 5), QPointF(7, 42));
        p.drawLine(QPointF(7, 42), QPointF(44, 42));
        p.setPen(QPen(QColor(0x1e, 0x6f, 0xc8), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF(
            {QPointF(10, 34), QPointF(18, 22), QPointF(26, 28), QPointF(34, 12), QPointF(42, 18)}));
    });
}

QIcon printerGlyph()
{
    return drawnIcon([](QPainter &p) {
        const QColor ink(0x2b, 0x3a, 0x4a);
        // The sheet going in at the top.
        p.setPen(QPen(ink, 2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(14, 5, 20, 14));
        // The body.
        p.setBrush(QColor(0x8a, 0x96, 0xa3));
        p.drawRoundedRect(QRectF(5, 17, 38, 18), 4, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x3c, 0xb0, 0x4a));
        p.drawEllipse(QPointF(36, 23), 2, 2);
        // The printed sheet coming out, with its lines.
        p.setPen(QPen(ink, 2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(12, 28, 24, 16));
        p.setPen(QPen(QColor(0x1e, 0x6f, 0xc8), 2));
        p.drawLine(QPointF(16, 34), QPointF(32, 34));
        p.drawLine(QPointF(16, 39), QPointF(28, 39));
    });
}

QIcon fileGlyph(const QString &label, const QColor &band)
{
    // Capturing by reference is sound because the helper calls the lambda before returning and
    // does not keep it.
    return drawnIcon([&](QPainter &p) {
        const QPolygonF page(
            {QPointF(9, 3), QPointF(31, 3), QPointF(40, 12), QPointF(40, 45), QPointF(9, 45)});
        p.setPen(QPen(QColor(0x2b, 0x3a, 0x4a), 2));
        p.setBrush(Qt::white);
        p.drawPolygon(page);
        p.drawPolyline(QPolygonF({QPointF(31, 3), QPointF(31, 12), QPointF(40, 12)}));
        p.setPen(QPen(QColor(0x9a, 0xa4, 0xb0), 2));
        for (int y : {17, 22})
            p.drawLine(QPointF(14, y), QPointF(35, y));
        // Starts at x = 4, left of the page edge at 9, so the band sticks out; the ruled lines at
        // 17 and 22 stay clear above it.
        p.fillRect(QRectF(4, 26, 34, 14), band);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        font.setPixelSize(12);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(4, 26, 34, 14), Qt::AlignCenter, label);
    });
}

void placeViewerWindow(QWidget *window, const QSize &minimum)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        window->resize(minimum);
        return;
    }
    const QRect available = screen->availableGeometry();
    // The screen limit comes last and so wins over the minimum. With a minimum of 800×600, a
    // 1920×1000 area gives 1728×900, while a 640×480 area gives 640×480.
    const QSize wanted = minimum.expandedTo(available.size() * 0.9).boundedTo(available.size());
    window->resize(wanted);
    // Centred on the frame's size as far as it is known before the window is shown.
    const QRect frame(QPoint(), wanted);
    // Subtracting the centres yields the top-left corner and keeps the offset of a screen that
    // does not start at 0,0.
    window->move(available.center() - frame.center());
}

} // namespace tirel

#pragma once

#include <QColor>
#include <QIcon>
#include <QSize>
#include <QString>

class QWidget;

namespace tirel {

// Button pictures that the icon theme may not have, drawn by the program so that every
// viewer shows the same picture for the same meaning and stays sharp at any scale.
QIcon chartGlyph();
QIcon printerGlyph();
// A page with a coloured band naming the kind of file a button saves ("CSV", "PDF").
QIcon fileGlyph(const QString &label, const QColor &band);

// Gives a viewer window a usable normal size on the screen it opens on, centred: the window
// manager maximizes it as asked, but without one (as under Xvfb) this is the size it shows at.
// The size is `minimum` or more, nine tenths of the screen where that is larger, and never
// more than the screen.
void placeViewerWindow(QWidget *window, const QSize &minimum);

} // namespace tirel

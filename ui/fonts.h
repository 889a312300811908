#pragma once

#include <QFont>
#include <QStringList>

namespace tirel {

// The faces the windows are drawn in. Each kind names its family first ("Courier New",
// "Arial"), then faces of the same kind that Linux desktops and Wine prefixes carry, so that a
// machine without the first still gets a face of that kind, whole: one report line never mixes
// a sans Cyrillic face with a serif face for its digits.

// Fixed pitch with Cyrillic: the report and the main window.
QStringList FixedFamilies();
// Sans serif with Cyrillic: the chart.
QStringList SansFamilies();

// "Courier New" and its stand-ins, fixed pitch, the typewriter hint. pointSize < 0: the
// application's size.
QFont FixedFont(qreal pointSize = -1, QFont::Weight weight = QFont::Normal);
// "Arial" and its stand-ins, the sans serif hint.
QFont SansFont(qreal pointSize = -1, QFont::Weight weight = QFont::Normal);

} // namespace tirel

#pragma once

#include "archive/archivefile.h"

#include <QString>

namespace tirel {

// The eight display texts of an archive header, each cut to its maximum length.
struct HeaderTexts {
    QString ObjectText;   // 16
    QString StartText;    // 14
    QString DurationText; // 8
    QString PeriodText;   // 6
    QString MaxFlowText;  // 14
    QString LiquidText;   // 12; left as it was for liquid codes 8..15
    QString DiameterText; // 9
    QString VolumeText;   // 11
};

// Fixed-point rule: at most `precision` significant digits and `decimals` decimals,
// exponent form (1.23457E6) beyond `precision` integer digits. Rounds halves away from zero on
// the number's shortest decimal text; a value that is exactly a float (a flow, a diameter)
// counts as the float's text, so 1.005f gives 1.01 with 2 decimals. Unlike a measured record
// value, these numbers were set in decimal (a maximum flow or a diameter keyed in at the
// device, a volume counter, a table coefficient from a characteristic file): the shortest
// text is the number that was set, the float only carries it.
QString FormatFixed(double value, int precision, int decimals, QChar decimalSeparator);

// Layout B for kind 3, layout A otherwise (kind 2 selects the well fields).
void DecodeArchiveHeader(const ArchiveHeader &header, quint8 kind, HeaderTexts &texts,
                         QChar decimalSeparator);

} // namespace tirel

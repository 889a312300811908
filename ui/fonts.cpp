#include "ui/fonts.h"

namespace tirel {

namespace {

QFont fontOf(const QStringList &families, QFont::StyleHint hint, qreal pointSize,
             QFont::Weight weight)
{
    QFont font(families.constFirst());
    font.setFamilies(families);
    font.setStyleHint(hint, QFont::PreferDefault);
    font.setFixedPitch(hint == QFont::TypeWriter);
    font.setWeight(weight);
    if (pointSize > 0)
        font.setPointSizeF(pointSize);
    return font;
}

} // namespace

QStringList FixedFamilies()
{
    // Liberation Mono and Cousine have Courier New's metrics; DejaVu Sans Mono is on every
    // Debian desktop and in the Windows build's own fonts.
    return {QStringLiteral("Courier New"),    QStringLiteral("Liberation Mono"),
            QStringLiteral("Cousine"),        QStringLiteral("DejaVu Sans Mono"),
            QStringLiteral("Noto Sans Mono"), QStringLiteral("FreeMono")};
}

QStringList SansFamilies()
{
    return {QStringLiteral("Arial"),     QStringLiteral("Liberation Sans"),
            QStringLiteral("Arimo"),     QStringLiteral("DejaVu Sans"),
            QStringLiteral("Noto Sans"), QStringLiteral("FreeSans")};
}

QFont FixedFont(qreal pointSize, QFont::Weight weight)
{
    return fontOf(FixedFamilies(), QFont::TypeWriter, pointSize, weight);
}

QFont SansFont(qreal pointSize, QFont::Weight weight)
{
    return fontOf(SansFamilies(), QFont::SansSerif, pointSize, weight);
}

} // namespace tirel

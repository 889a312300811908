#include "app/progressgauge.h"

#include <QStyleOptionProgressBar>
#include <QStylePainter>

namespace tirel {

namespace {

constexpr int FineRange = 10000;

// 65535 as "65 535", whatever the locale: a count the operator reads at a glance.
QString grouped(qint64 value)
{
    QString digits = QString::number(value);
    for (int at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QChar(0x00A0));
    return digits;
}

} // namespace

ProgressGauge::ProgressGauge(QWidget *parent) : QProgressBar(parent) {}

void ProgressGauge::setDetail(qint64 part, qint64 whole, const QString &text)
{
    if (part == m_part && whole == m_whole && text == m_detail)
        return;
    m_part = part;
    m_whole = whole;
    m_detail = text;
    update();
}

void ProgressGauge::setTransferred(qint64 received, qint64 total)
{
    if (total <= 0)
        return;
    received = qBound<qint64>(0, received, total);
    setDetail(received, total, QStringLiteral("%1 из %2").arg(grouped(received), grouped(total)));
}

void ProgressGauge::setProbing(quint8 port, quint32 baud, int attempt, int attempts)
{
    setDetail(qMax(0, attempt), qMax(1, attempts), QStringLiteral("COM%1 %2").arg(port).arg(baud));
}

void ProgressGauge::clearDetail()
{
    setDetail(0, 0, QString());
}

int ProgressGauge::fineValue() const
{
    if (m_whole <= 0)
        return value() * (FineRange / 100);
    return int(m_part * FineRange / m_whole);
}

void ProgressGauge::paintEvent(QPaintEvent *event)
{
    if (m_detail.isEmpty()) {
        QProgressBar::paintEvent(event);
        return;
    }
    // The bar across the whole widget and the count over its middle, on every style: a style
    // that puts the text beside its bar (Windows) would leave a stub of bar for a count this
    // long.
    QStylePainter painter(this);
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    option.minimum = 0;
    option.maximum = FineRange;
    option.progress = fineValue();
    option.text.clear();
    option.textVisible = false;
    painter.drawControl(QStyle::CE_ProgressBar, option);

    // The text in the colour that reads on each part: on the filled part as on a selection.
    const QRect area = rect();
    const int filled = int(qint64(area.width()) * option.progress / FineRange);
    QRect done = area;
    done.setWidth(filled);
    if (layoutDirection() == Qt::RightToLeft)
        done.moveRight(area.right());
    const QRegion rest = QRegion(area).subtracted(done);
    painter.setClipRegion(rest);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(area, Qt::AlignCenter, m_detail);
    painter.setClipRect(done);
    painter.setPen(palette().color(QPalette::HighlightedText));
    painter.drawText(area, Qt::AlignCenter, m_detail);
}

} // namespace tirel

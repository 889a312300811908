/*
 * Shows a report as read-only text whose lines are made on demand, so no pass runs over all of
 * them. The vertical scroll bar's value is the index of the top line, and painting, hit testing
 * and the geometry queries walk down from it, adding up line heights cached per style. Each line
 * goes through one unwrapped text layout, which gives its width, cursor positions and drawing. The
 * selection is an anchor and a cursor; clamping keeps both inside the report, and the mouse, the
 * keys, the context menu and the auto-scroll timer all work through that pair.
 */
#include "viewers/reportview.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tirel {

namespace {

// The margin a text document keeps around its text, so that the report sits where the
// editor put it.
constexpr qreal Margin = 4.0;

// Packs a style into one hash key: bold in bit 32, the size in the low 32 bits. Bold at 12 points
// gives 0x10000000C, regular at 12 points 0xC, so the two never share a cached height.
quint64 styleKey(const ReportLine &line)
{
    return (quint64(line.bold) << 32) | quint32(line.pointSize);
}

} // namespace

ReportView::ReportView(QWidget *parent) : QAbstractScrollArea(parent)
{
    viewport()->setCursor(Qt::IBeamCursor);
    // The viewport fills itself with the Base colour before each paint, which is why paintEvent
    // draws no background of its own.
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    verticalScrollBar()->setSingleStep(1); // lines, as the editor counts them
    horizontalScrollBar()->setSingleStep(20);
    updateScrollBars();
}

void ReportView::setReport(const QVector<ReportLine> &head, const ReportTableLines &records)
{
    m_head = head;
    m_records = records;
    m_anchor = m_cursor = Position();
    m_selecting = false;
    m_autoScroll.stop();
    // Has to be reset before measuring: widenTo only ever grows the width, so a wide earlier
    // report would otherwise keep its horizontal range.
    m_widest = 0;
    // The header lines and the first and last record lines give the width at the start; a
    // wider line met later widens the view as it is drawn.
    QTextLayout layout;
    const auto measure = [&](qint64 index) {
        layOut(layout, line(index));
        widenTo(layout.lineAt(0).naturalTextWidth());
    };
    for (qint64 i = 0; i < m_head.size(); ++i)
        measure(i);
    for (qint64 i = m_head.size(); i < std::min<qint64>(lineCount(), m_head.size() + 64); ++i)
        measure(i);
    for (qint64 i = std::max<qint64>(m_head.size(), lineCount() - 64); i < lineCount(); ++i)
        measure(i);
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    // widenTo has refreshed the bars only if some line had a width; an empty report still needs
    // its range brought back to zero here.
    updateScrollBars();
    viewport()->update();
}

ReportLine ReportView::line(qint64 index) const
{
    // An index outside the report gives a default line instead of failing; mouseDoubleClickEvent
    // relies on this when the report is empty.
    if (index < 0 || index >= lineCount())
        return {};
    if (index < m_head.size())
        return m_head[int(index)];
    return {m_records.line(index - m_head.size()), false, 8};
}

QString ReportView::toPlainText() const
{
    // The position one past the last line is clamped to the end of the last line, so the whole
    // text is taken.
    return textBetween(Position(), clamped({lineCount(), 0}));
}

void ReportView::setSelection(Position anchor, Position cursor)
{
    m_anchor = clamped(anchor);
    m_cursor = clamped(cursor);
    viewport()->update();
}

QString ReportView::selectedText() const
{
    return textBetween(std::min(m_anchor, m_cursor), std::max(m_anchor, m_cursor));
}

qint64 ReportView::firstVisibleLine() const
{
    return verticalScrollBar()->value();
}

void ReportView::scrollToLine(qint64 index)
{
    // Clamped before the narrowing to int. The scroll bar then applies its own range, so a line
    // within the last screenful ends up on screen but not at the top.
    verticalScrollBar()->setValue(int(std::clamp<qint64>(index, 0, lineCount())));
}

qint64 ReportView::visibleLineCount() const
{
    const qreal height = viewport()->height();
    qreal y = firstVisibleLine() == 0 ? Margin : 0.0;
    qint64 n = 0;
    for (qint64 i = firstVisibleLine(); i < lineCount() && y < height; ++i, ++n)
        y += lineHeight(line(i));
    return n;
}

QRectF ReportView::lineRect(qint64 index) const
{
    const qreal height = viewport()->height();
    qreal y = firstVisibleLine() == 0 ? Margin : 0.0;
    for (qint64 i = firstVisibleLine(); i < lineCount() && y < height; ++i) {
        const qreal h = lineHeight(line(i));
        // The rectangle is as wide as the viewport, whatever the text's length; only its left edge
        // follows the horizontal scrolling.
        if (i == index)
            return QRectF(Margin - horizontalScrollBar()->value(), y, viewport()->width(), h);
        y += h;
    }
    return QRectF();
}

QPointF ReportView::pointOf(Position position) const
{
    const QRectF rect = lineRect(position.line);
    if (rect.isEmpty())
        return QPointF();
    QTextLayout layout;
    layOut(layout, line(position.line));
    return QPointF(rect.left() + layout.lineAt(0).cursorToX(position.column), rect.top());
}

void ReportView::copy()
{
    // Without a selection the clipboard keeps what it holds.
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void ReportView::selectAll()
{
    setSelection(Position(), {lineCount(), 0});
}

QFont ReportView::fontOf(const ReportLine &line) const
{
    QFont f = font();
    f.setWeight(line.bold ? QFont::Bold : QFont::Normal);
    f.setPointSizeF(line.pointSize);
    return f;
}

// Lays the text out as exactly one line, so that callers can take lineAt(0) without asking for a
// count. The layout object may be reused from line to line: the old lines are cleared first, and
// the new one is created between beginLayout and endLayout, as QTextLayout requires.
void ReportView::layOut(QTextLayout &layout, const ReportLine &line) const
{
    layout.clearLayout();
    layout.setText(line.text);
    layout.setFont(fontOf(line));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    textLine.setLeadingIncluded(true);
    textLine.setPosition(QPointF(0, 0));
    layout.endLayout();
}

qreal ReportView::lineHeight(const ReportLine &line) const
{
    // Keyed by weight and size but not by the widget's face, so a change of font must empty the
    // cache; changeEvent does that.
    const quint64 key = styleKey(line);
    auto it = m_heights.constFind(key);
    if (it != m_heights.constEnd())
        return *it;
    // The height of a line depends on its face alone: every line of one style has the same.
    QTextLayout layout;
    layOut(layout,
           {line.text.isEmpty() ? QStringLiteral("0") : line.text, line.bold, line.pointSize});
    const qreal height = layout.lineAt(0).height();
    m_heights.insert(key, height);
    return height;
}

// Called from paintEvent as well, so the horizontal range can grow while the user scrolls down to
// longer lines.
void ReportView::widenTo(qreal width)
{
    if (width <= m_widest)
        return;
    m_widest = width;
    updateScrollBars();
}

void ReportView::updateScrollBars()
{
    // The last line may stand at the bottom of the view, no further: the scroll bar's range
    // ends at the first line of the last screenful.
    const qreal height = viewport()->height();
    qreal room = height - Margin - 1;
    qint64 fit = 0;
    for (qint64 i = lineCount() - 1; i >= 0; --i) {
        const qreal h = lineHeight(line(i)) + (i == 0 ? Margin : 0.0);
        if (h > room)
            break;
        room -= h;
        ++fit;
    }
    QScrollBar *v = verticalScrollBar();
    v->setRange(0, int(std::max<qint64>(0, lineCount() - fit)));
    // A view too low for even one line still pages by one.
    v->setPageStep(int(std::max<qint64>(1, fit)));

    QScrollBar *h = horizontalScrollBar();
    const int width = int(std::ceil(m_widest + 2 * Margin));
    h->setRange(0, std::max(0, width - viewport()->width()));
    h->setPageStep(viewport()->width());
}

ReportView::Position ReportView::clamped(Position p) const
{
    if (lineCount() == 0)
        return {};
    if (p.line >= lineCount())
        return {lineCount() - 1, int(line(lineCount() - 1).text.size())};
    if (p.line < 0)
        return {};
    p.column = std::clamp(p.column, 0, int(line(p.line).text.size()));
    return p;
}

QString ReportView::textBetween(Position from, Position to) const
{
    from = clamped(from);
    to = clamped(to);
    // Equal and reversed ends both give an empty string, so callers put the ends in order first.
    if (!(from < to))
        return QString();
    QString out;
    for (qint64 i = from.line; i <= to.line; ++i) {
        const QString text = line(i).text;
        const int start = i == from.line ? from.column : 0;
        const int end = i == to.line ? to.column : int(text.size());
        out += QStringView(text).mid(start, end - start);
        if (i != to.line)
            out += QLatin1Char('\n');
    }
    return out;
}

ReportView::Position ReportView::positionAt(const QPoint &point) const
{
    if (lineCount() == 0)
        return {};
    qreal y = firstVisibleLine() == 0 ? Margin : 0.0;
    qint64 i = firstVisibleLine();
    if (point.y() < 0) {
        // Above the view the answer is the line just before the top one, which lets a drag upwards
        // extend the selection by a line.
        i = std::max<qint64>(0, i - 1);
    } else {
        // Stops at the last line, so a point below the text falls on it. A point in the top margin
        // falls on the first line, since only the lower edges are compared.
        for (; i < lineCount() - 1; ++i) {
            const qreal h = lineHeight(line(i));
            if (point.y() < y + h)
                break;
            y += h;
        }
    }
    QTextLayout layout;
    layOut(layout, line(i));
    // Undoes the left offset that paintEvent draws with, margin and horizontal scrolling both.
    const qreal x = point.x() + horizontalScrollBar()->value() - Margin;
    return {i, layout.lineAt(0).xToCursor(x)};
}

void ReportView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const qreal height = viewport()->height();
    const qreal left = Margin - horizontalScrollBar()->value();
    const Position from = std::min(m_anchor, m_cursor);
    const Position to = std::max(m_anchor, m_cursor);
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));

    QTextLayout layout;
    qreal y = firstVisibleLine() == 0 ? Margin : 0.0;
    for (qint64 i = firstVisibleLine(); i < lineCount() && y < height; ++i) {
        const ReportLine shown = line(i);
        layOut(layout, shown);
        const QTextLine textLine = layout.lineAt(0);
        widenTo(textLine.naturalTextWidth());
        QVector<QTextLayout::FormatRange> selections;
        if (hasSelection() && from.line <= i && i <= to.line) {
            const int start = i == from.line ? from.column : 0;
            // A selection that goes on past the end of the line covers its line break too.
            const int end = i == to.line ? to.column : int(shown.text.size()) + 1;
            // A selection that ends at column 0 of its last line leaves nothing to highlight
            // there.
            if (end > start)
                selections.append({start, end - start, selected});
        }
        layout.draw(&painter, QPointF(left, y), selections);
        y += textLine.height();
    }
}

void ReportView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void ReportView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Must come before updateScrollBars, which would otherwise count the lines that fit by the
        // old face's heights.
        m_heights.clear();
        updateScrollBars();
        viewport()->update();
    }
}

// The bar counts lines, which differ in height, so the pixel shift is not used and the whole
// viewport is drawn again from the new top line.
void ReportView::scrollContentsBy(int, int)
{
    viewport()->update();
}

void ReportView::keyPressEvent(QKeyEvent *event)
{
    // As a read-only editor: Ctrl+A and Ctrl+C, the space bar pages, Home and End go to
    // the top and the end, the arrows and page keys scroll.
    if (event == QKeySequence::SelectAll) {
        selectAll();
        event->accept();
        return;
    }
    if (event == QKeySequence::Copy) {
        copy();
        event->accept();
        return;
    }
    QScrollBar *v = verticalScrollBar();
    // Only a plain space or Shift with space pages; with another modifier the key goes on to the
    // base class.
    if (event->key() == Qt::Key_Space && !(event->modifiers() & ~Qt::ShiftModifier)) {
        v->triggerAction(event->modifiers() & Qt::ShiftModifier
                             ? QAbstractSlider::SliderPageStepSub
                             : QAbstractSlider::SliderPageStepAdd);
        event->accept();
        return;
    }
    if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_Home) {
        v->triggerAction(QAbstractSlider::SliderToMinimum);
        event->accept();
        return;
    }
    if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_End) {
        v->triggerAction(QAbstractSlider::SliderToMaximum);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void ReportView::wheelEvent(QWheelEvent *event)
{
    // The read-only editor took Ctrl with the wheel for a zoom of its default face, which the
    // report's lines (each with its own size) never showed: the view does not scroll with it
    // either.
    if (event->modifiers() & Qt::ControlModifier) {
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void ReportView::selectTo(const QPoint &point)
{
    const Position at = clamped(positionAt(point));
    if (at != m_cursor) {
        m_cursor = at;
        viewport()->update();
    }
}

void ReportView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const Position at = clamped(positionAt(event->position().toPoint()));
    // With Shift held the old anchor stays, and the click extends the selection from it.
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = at;
    m_cursor = at;
    m_selecting = true;
    m_lastMouse = event->position().toPoint();
    viewport()->update();
    event->accept();
}

void ReportView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selecting || !(event->buttons() & Qt::LeftButton))
        return;
    // Kept for timerEvent, which has no pointer position of its own.
    m_lastMouse = event->position().toPoint();
    selectTo(m_lastMouse);
    // Beyond the top or bottom the view scrolls on while the button is held.
    if (viewport()->rect().contains(m_lastMouse))
        m_autoScroll.stop();
    else if (!m_autoScroll.isActive())
        m_autoScroll.start(50, this);
    event->accept();
}

void ReportView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_selecting) {
        selectTo(event->position().toPoint());
        m_selecting = false;
        m_autoScroll.stop();
        // As on X11 editors, a selection made with the mouse is offered to middle-click paste.
        if (hasSelection() && QGuiApplication::clipboard()->supportsSelection())
            QGuiApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
    }
    event->accept();
}

void ReportView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A double click selects the word under the pointer.
    const Position at = clamped(positionAt(event->position().toPoint()));
    const QString text = line(at.line).text;
    const auto inWord = [&text](int i) { return text.at(i).isLetterOrNumber(); };
    // Grows both ways from the click over letters and digits. In "ab 12,5" a click at column 4
    // gives 3 to 5, the "12". Between two other characters start and end stay equal and nothing is
    // selected.
    int start = at.column, end = at.column;
    while (start > 0 && inWord(start - 1))
        --start;
    while (end < text.size() && inWord(end))
        ++end;
    m_anchor = {at.line, start};
    m_cursor = {at.line, end};
    // Moving the mouse with the button still held then leaves the selected word as it is.
    m_selecting = false;
    viewport()->update();
    event->accept();
}

void ReportView::contextMenuEvent(QContextMenuEvent *event)
{
    // The read-only editor's menu, in the texts of Qt's own translation.
    QMenu menu(this);
    // The tab makes QMenu show what follows it as the shortcut column; it is text only, the keys
    // themselves are handled in keyPressEvent.
    const auto withKey = [](const char *text, QKeySequence::StandardKey key) {
        return QCoreApplication::translate("QWidgetTextControl", text) + QLatin1Char('\t') +
               QKeySequence(key).toString(QKeySequence::NativeText);
    };
    QAction *copyAction = menu.addAction(withKey("&Copy", QKeySequence::Copy));
    copyAction->setEnabled(hasSelection());
    connect(copyAction, &QAction::triggered, this, &ReportView::copy);
    menu.addSeparator();
    QAction *all = menu.addAction(withKey("Select All", QKeySequence::SelectAll));
    all->setEnabled(lineCount() > 0);
    connect(all, &QAction::triggered, this, &ReportView::selectAll);
    menu.exec(event->globalPos());
}

void ReportView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_autoScroll.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    // Each tick scrolls one step, a line vertically or 20 pixels horizontally, on the side where
    // the pointer was last seen.
    QScrollBar *v = verticalScrollBar();
    if (m_lastMouse.y() < 0)
        v->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (m_lastMouse.y() >= viewport()->height())
        v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QScrollBar *h = horizontalScrollBar();
    if (m_lastMouse.x() < 0)
        h->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (m_lastMouse.x() >= viewport()->width())
        h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // Comes after the scrolling, so that the resting pointer is matched against the new top line
    // and the selection grows although the mouse does not move.
    selectTo(m_lastMouse);
}

} // namespace tirel

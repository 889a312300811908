#pragma once

#include "archive/report.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QHash>
#include <QPoint>
#include <QVector>

class QTextLayout;

namespace tirel {

// The read-only report of the text window: the header lines, then one line per record made
// when it is drawn or copied, so that the view costs the same for any archive. It looks and
// answers as a read-only plain text editor: the lines in the widget's face at their own
// weight and size, the scroll bar counting lines, selection with the mouse, Ctrl+A and
// Ctrl+C, the keys that scroll, and the editor's context menu.
class ReportView : public QAbstractScrollArea {
    Q_OBJECT

public:
    // A place in the report: a line and a character position within it.
    struct Position {
        qint64 line = 0;
        int column = 0;
        bool operator==(const Position &o) const { return line == o.line && column == o.column; }
        bool operator!=(const Position &o) const { return !(*this == o); }
        bool operator<(const Position &o) const
        {
            return line < o.line || (line == o.line && column < o.column);
        }
    };

    explicit ReportView(QWidget *parent = nullptr);

    // The report: `head` as it is, then the lines of `records` in regular style at 8 points.
    // The view goes to the top and nothing is selected.
    void setReport(const QVector<ReportLine> &head, const ReportTableLines &records = {});

    qint64 lineCount() const { return m_head.size() + m_records.count(); }
    ReportLine line(qint64 index) const;
    // Every line, joined by '\n' (no '\n' after the last one).
    QString toPlainText() const;

    Position cursorPosition() const { return m_cursor; }
    bool hasSelection() const { return m_cursor != m_anchor; }
    // Selects from `anchor` to `cursor` (either order); equal positions select nothing.
    void setSelection(Position anchor, Position cursor);
    // The selected text, lines joined by '\n'.
    QString selectedText() const;

    // The first line at the top of the view, and scrolling so that `index` is there.
    qint64 firstVisibleLine() const;
    void scrollToLine(qint64 index);
    // The lines that are on screen now, the last one perhaps in part.
    qint64 visibleLineCount() const;
    // Where line `index` is drawn in the viewport (empty when it is not on screen), and where
    // the character position `column` of a line on screen begins.
    QRectF lineRect(qint64 index) const;
    QPointF pointOf(Position position) const;

public Q_SLOTS:
    void copy();
    void selectAll();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QFont fontOf(const ReportLine &line) const;
    qreal lineHeight(const ReportLine &line) const;
    void layOut(QTextLayout &layout, const ReportLine &line) const;
    Position positionAt(const QPoint &point) const;
    Position clamped(Position p) const;
    QString textBetween(Position from, Position to) const;
    void updateScrollBars();
    void widenTo(qreal width);
    void selectTo(const QPoint &point);

    QVector<ReportLine> m_head;
    ReportTableLines m_records;
    Position m_anchor;
    Position m_cursor;
    qreal m_widest = 0; // the widest line drawn so far, as the editor's width grows on layout
    bool m_selecting = false;
    QPoint m_lastMouse;
    QBasicTimer m_autoScroll;
    mutable QHash<quint64, qreal> m_heights; // line height by weight and size
};

} // namespace tirel

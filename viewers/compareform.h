#pragma once

#include "archive/shelf.h"

#include <QVector>
#include <QWidget>

#include <memory>

class QChart;
class QCheckBox;
class QPrinter;
class QPushButton;

namespace tirel {

class GraphChartView;
class Prompts;

// "сравнение архивов": the flows of a few archives of the shelf on one chart, each a line of
// its own named in the legend by its file, so that registrations of one object at different
// times, or of the same time at different objects, can be laid side by side: against the
// calendar, or against the time from each one's start. Zoomed and printed as the flow chart.
class TCompareForm : public QWidget {
    Q_OBJECT

public:
    // Archives beyond this are refused: more lines than colours tell nothing apart.
    static constexpr int MaxArchives = 8;

    explicit TCompareForm(Prompts &prompts, QWidget *parent = nullptr);
    ~TCompareForm() override;

    // Draws the flows of `rows` (whole archives with a start); false with the reason when a
    // file can no longer be read. Records without a flow (over-range marks, NaN, infinities)
    // are left out of the lines.
    bool setArchives(const QVector<ShelfRow> &rows, QString *reason);

    QChart *chart() const;
    // The chart on one landscape page, as the flow chart prints; false when the printer
    // cannot be painted on.
    bool printChart(QPrinter &printer);

    // Controls (public for tests).
    GraphChartView *Chart = nullptr;
    QCheckBox *chbFromStart = nullptr; // hours from each start in place of the calendar
    QPushButton *btnPrint = nullptr;
    QPushButton *btnUndoZoom = nullptr;

public Q_SLOTS:
    void btnPrintClick();
    void btnUndoZoomClick();

private:
    // The chart of m_archives on the time axis the switch asks for.
    void draw();

    struct Drawn {
        QString name; // file (unit)
        QString unit;
        QVector<QPair<qint64, double>> flows; // wall-clock ms of each record with a flow
        qint64 startMs = 0;
    };
    Prompts &m_prompts;
    QVector<Drawn> m_archives;
    std::unique_ptr<QPrinter> m_printer;
};

} // namespace tirel

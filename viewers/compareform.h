#pragma once

#include "archive/shelf.h"

#include <QVector>
#include <QWidget>

class QChart;
class QChartView;

namespace tirel {

// "сравнение архивов": the flows of a few archives of the shelf on one chart against the time,
// each a line of its own named in the legend by its file, so that registrations of one object
// at different times, or of the same time at different objects, can be laid side by side.
class TCompareForm : public QWidget {
    Q_OBJECT

public:
    // Archives beyond this are refused: more lines than colours tell nothing apart.
    static constexpr int MaxArchives = 8;

    explicit TCompareForm(QWidget *parent = nullptr);

    // Draws the flows of `rows` (whole archives with a start); false with the reason when a
    // file can no longer be read. Records without a flow (over-range marks, NaN, infinities)
    // are left out of the lines.
    bool setArchives(const QVector<ShelfRow> &rows, QString *reason);

    QChart *chart() const;
    QChartView *Chart = nullptr;
};

} // namespace tirel

#pragma once

#include "archive/shelf.h"

#include <QString>
#include <QStringList>

namespace tirel {

// The columns of the archive shelf, as the window's grid shows them by default and as the
// register workbook of `tirel list --xlsx` holds them.
struct ShelfColumns {
    enum Column {
        File,
        Folder,
        Object,
        Start,
        Duration,
        Period,
        MaxFlow,
        Liquid,
        Diameter,
        Volume,
        Records,
        MinFlowFigure,
        MaxFlowFigure,
        MeanFlow,
        RecordsVolume,
        StartDate,
        Copies,
        Reason,
        ColumnCount
    };
};

// The title of a column; empty for none.
QString ShelfColumnHead(int column);

// The text a column shows for `row`; `figureTexts` are the row's ShelfFigureTexts, made once
// by the caller for all its columns.
QString ShelfColumnText(const ShelfRow &row, int column, const QStringList &figureTexts);

} // namespace tirel

#pragma once

#include "archive/shelf.h"
#include "xlsx/xlsxexport.h"

#include <QChar>
#include <QVector>

namespace tirel {

// The register workbook "Журнал регистраций": rows of the archive shelf in the given
// ShelfColumns, in the order given, under the columns' titles. The figures are number cells
// (the flows with the archive's decimals, the volume with three), the start with its year a
// time cell, every other cell the text the column shows (its numbers with `decimalSeparator`).
// The window saves its grid as shown through here, `tirel list --xlsx` the shelf it lists.
XlsxTable ShelfJournal(const QVector<const ShelfRow *> &rows, const QVector<int> &columns,
                       QChar decimalSeparator);

} // namespace tirel

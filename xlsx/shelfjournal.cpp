/*
 * Builds the journal sheet from shelf rows: one head per requested column, then one row of cells
 * per shelf row in the same column order. Each cell starts as the displayed text and becomes a
 * number or a time only where the column and the row's state allow it. The decimal separator
 * affects the texts alone, since numeric cells carry a double and a format.
 */
#include "xlsx/shelfjournal.h"

#include "archive/archivefile.h"
#include "archive/recorddecoder.h"
#include "archive/shelfcolumns.h"

namespace tirel {

namespace {

// A cell of the journal: the figures as numbers, the start as a time, the rest as shown.
XlsxCell journalCell(const ShelfRow &row, int column, const QString &shown)
{
    XlsxCell cell;
    cell.text = shown;
    const ArchiveFigures &f = row.entry.figures;
    // Minimum, maximum and mean need at least one value; without any, these cells keep the shown
    // text instead of a made-up zero.
    const bool flows = row.good() && f.values > 0;
    const auto number = [&cell](double value, const QByteArray &format) {
        cell.kind = XlsxCell::Number;
        cell.number = value;
        cell.format = format;
    };
    // The header is decoded only when all its bytes are there; a shorter one gives 0 decimals.
    const int decimals =
        row.entry.header.size() >= HeaderSize
            ? ReadRecordParameters(headerAt(row.entry.header), row.kind).ValueDecimals
            : 0;
    // With 2 decimals the format is "0.00"; with 0 it is "0", without a trailing point.
    const QByteArray flowFormat = decimals > 0 ? "0." + QByteArray(decimals, '0') : "0";
    switch (column) {
    case ShelfColumns::Records:
        if (row.good())
            number(double(f.records), "0");
        break;
    case ShelfColumns::MinFlowFigure:
        if (flows)
            number(f.min, flowFormat);
        break;
    case ShelfColumns::MaxFlowFigure:
        if (flows)
            number(f.max, flowFormat);
        break;
    case ShelfColumns::MeanFlow:
        if (flows)
            number(f.mean(), flowFormat);
        break;
    // Needs only a good row, not values, so a good row without values still gets a numeric volume.
    case ShelfColumns::RecordsVolume:
        if (row.good())
            number(f.volume, "0.000");
        break;
    case ShelfColumns::StartDate:
        cell.kind = XlsxCell::Time;
        cell.time = row.start;
        break;
    default:
        break;
    }
    return cell;
}

} // namespace

XlsxTable ShelfJournal(const QVector<const ShelfRow *> &rows, const QVector<int> &columns,
                       QChar decimalSeparator)
{
    XlsxTable table;
    table.sheet = QStringLiteral("Журнал регистраций");
    for (int column : columns)
        table.heads << ShelfColumnHead(column);
    table.rows.reserve(rows.size());
    for (const ShelfRow *row : rows) {
        // The figure texts are made once per row and shared by all its columns.
        const QStringList figures = ShelfFigureTexts(*row, decimalSeparator);
        QVector<XlsxCell> cells;
        cells.reserve(columns.size());
        for (int column : columns)
            cells << journalCell(*row, column, ShelfColumnText(*row, column, figures));
        table.rows << cells;
    }
    return table;
}

} // namespace tirel

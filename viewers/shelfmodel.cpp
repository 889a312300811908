/*
 * Presents the scanned rows as a table and lets a proxy filter and sort them. The model keeps two
 * parallel lists, the rows and their figure texts, which setRows() replaces together. For sorting
 * it gives typed values under a role of its own, which the proxy is set to use; the filter test
 * reads the rows directly.
 */
#include "viewers/shelfmodel.h"

#include "archive/cp1251.h"

#include <QBrush>
#include <QColor>
#include <QDir>

namespace tirel {

ShelfModel::ShelfModel(QObject *parent) : QAbstractTableModel(parent) {}

void ShelfModel::setRows(QVector<ShelfRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    // Read once per load: a changed decimal sign shows in these texts after the next setRows().
    const QChar separator = operatorDecimalSeparator();
    m_figures.clear();
    m_figures.reserve(m_rows.size());
    for (const ShelfRow &row : std::as_const(m_rows))
        m_figures.append(ShelfFigureTexts(row, separator));
    endResetModel();
}

// A valid parent means a cell, and cells of a flat table have no children, hence 0.
int ShelfModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ShelfModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ShelfModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return ShelfColumnHead(section);
}

QVariant ShelfModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ShelfRow &row = m_rows[index.row()];
    const ArchiveFigures &f = row.entry.figures;
    const int column = index.column();
    if (role == Qt::BackgroundRole) {
        // Tested before the copies, so a bad file keeps the red shade even if it also has copies.
        if (!row.good())
            return QBrush(QColor(255, 225, 225));
        if (row.copies > 0)
            return QBrush(QColor(255, 250, 205));
        return {};
    }
    if (role == Qt::ToolTipRole && column == Copies && !row.original.isEmpty())
        return QDir::toNativeSeparators(row.original);
    // Relies on the figure columns standing next to each other from Records to RecordsVolume; a
    // column added between them is aligned right as well.
    if (role == Qt::TextAlignmentRole && column >= Records && column <= RecordsVolume)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::DisplayRole)
        return ShelfColumnText(row, column, m_figures[index.row()]);
    if (role != SortRole)
        return {};
    // A file without a start sorts after every start, one without figures after every figure.
    const bool figuresShown = row.good() && f.values > 0;
    switch (column) {
    case Object:
        return row.objectNumber;
    case Start:
    case StartDate:
        return row.start.isValid() ? QVariant(row.start) : QVariant();
    case Records:
        // A bad file gives -1 and so sorts below an archive with 0 records.
        return row.good() ? f.records : qint64(-1);
    case MinFlowFigure:
        return figuresShown ? QVariant(f.min) : QVariant();
    case MaxFlowFigure:
        return figuresShown ? QVariant(f.max) : QVariant();
    case MeanFlow:
        return figuresShown ? QVariant(f.mean()) : QVariant();
    case RecordsVolume:
        return row.good() ? QVariant(f.volume) : QVariant();
    case Copies:
        return row.copies;
    default:
        // The remaining columns sort by their displayed text, compared by the locale and without
        // regard to case, as the proxy's constructor sets.
        return ShelfColumnText(row, column, m_figures[index.row()]);
    }
}

ShelfProxy::ShelfProxy(QObject *parent) : QSortFilterProxyModel(parent)
{
    setSortRole(ShelfModel::SortRole);
    setSortCaseSensitivity(Qt::CaseInsensitive);
    setSortLocaleAware(true);
}

void ShelfProxy::setShelfFilter(const ShelfFilter &filter)
{
    m_filter = filter;
    invalidateFilter();
}

// Null for a row outside the view. The pointer leads into the model's list and holds until the
// next setRows().
const ShelfRow *ShelfProxy::rowAt(int proxyRow) const
{
    const auto *shelf = qobject_cast<const ShelfModel *>(sourceModel());
    const QModelIndex source = mapToSource(index(proxyRow, 0));
    if (!shelf || !source.isValid())
        return nullptr;
    return &shelf->rows()[source.row()];
}

bool ShelfProxy::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    Q_UNUSED(sourceParent);
    const auto *shelf = qobject_cast<const ShelfModel *>(sourceModel());
    // With a source that is not a ShelfModel no row passes.
    return shelf && ShelfRowMatches(shelf->rows()[sourceRow], m_filter);
}

} // namespace tirel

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
    const QChar separator = operatorDecimalSeparator();
    m_figures.clear();
    m_figures.reserve(m_rows.size());
    for (const ShelfRow &row : std::as_const(m_rows))
        m_figures.append(ShelfFigureTexts(row, separator));
    endResetModel();
}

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
    switch (section) {
    case File:
        return QStringLiteral("Файл");
    case Folder:
        return QStringLiteral("Папка");
    case Object:
        // The summary grid titles this column by the set's kind; the shelf mixes kinds.
        return QStringLiteral("Объект / № скважины");
    case Start:
        return QStringLiteral("Начало");
    case Duration:
        return QStringLiteral("Длительность");
    case Period:
        return QStringLiteral("Период");
    case MaxFlow:
        return QStringLiteral("Qmax");
    case Liquid:
        return QStringLiteral("Жидкость");
    case Diameter:
        return QStringLiteral("Dy, мм");
    case Volume:
        return QStringLiteral("Объем сумм.");
    case Records:
        return QStringLiteral("Записей");
    case MinFlowFigure:
        return QStringLiteral("Q мин.");
    case MaxFlowFigure:
        return QStringLiteral("Q макс.");
    case MeanFlow:
        return QStringLiteral("Q сред.");
    case RecordsVolume:
        return QStringLiteral("Объем по записям, м3");
    case StartDate:
        return QStringLiteral("Дата начала");
    case Copies:
        return QStringLiteral("Копии");
    case Reason:
        return QStringLiteral("Причина");
    default:
        return {};
    }
}

QVariant ShelfModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ShelfRow &row = m_rows[index.row()];
    const ArchiveFigures &f = row.entry.figures;
    const QStringList &figures = m_figures[index.row()];
    const int column = index.column();
    if (role == Qt::BackgroundRole) {
        if (!row.good())
            return QBrush(QColor(255, 225, 225));
        if (row.copies > 0)
            return QBrush(QColor(255, 250, 205));
        return {};
    }
    if (role == Qt::ToolTipRole && column == Copies && !row.original.isEmpty())
        return QDir::toNativeSeparators(row.original);
    if (role == Qt::TextAlignmentRole && column >= Records && column <= RecordsVolume)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != SortRole)
        return {};
    const bool sorting = role == SortRole;
    const bool figuresShown = row.good() && f.values > 0;
    switch (column) {
    case File:
        return row.file;
    case Folder:
        return row.folder;
    case Object:
        if (sorting)
            return row.objectNumber;
        return row.texts.ObjectText;
    case Start:
        // A file without a start sorts after every start, as one without figures does.
        if (sorting)
            return row.start.isValid() ? QVariant(row.start) : QVariant();
        return row.texts.StartText;
    case Duration:
        return row.texts.DurationText;
    case Period:
        return row.texts.PeriodText;
    case MaxFlow:
        return row.texts.MaxFlowText;
    case Liquid:
        return row.texts.LiquidText;
    case Diameter:
        return row.texts.DiameterText;
    case Volume:
        return row.texts.VolumeText;
    case Records:
        if (sorting)
            return row.good() ? f.records : qint64(-1);
        return figures[0];
    case MinFlowFigure:
        if (sorting)
            return figuresShown ? QVariant(f.min) : QVariant();
        return figures[1];
    case MaxFlowFigure:
        if (sorting)
            return figuresShown ? QVariant(f.max) : QVariant();
        return figures[2];
    case MeanFlow:
        if (sorting)
            return figuresShown ? QVariant(f.mean()) : QVariant();
        return figures[3];
    case RecordsVolume:
        if (sorting)
            return row.good() ? QVariant(f.volume) : QVariant();
        return figures[4];
    case StartDate:
        if (sorting)
            return row.start.isValid() ? QVariant(row.start) : QVariant();
        return row.start.isValid() ? row.start.toString(QStringLiteral("dd.MM.yyyy hh:mm"))
                                   : QString();
    case Copies:
        if (sorting)
            return row.copies;
        if (row.copies == 0)
            return QString();
        return row.original.isEmpty()
                   ? QStringLiteral("копий: %1").arg(row.copies)
                   : QStringLiteral("копия %1").arg(QDir::toNativeSeparators(row.original));
    case Reason:
        return row.entry.reason;
    default:
        return {};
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
    return shelf && ShelfRowMatches(shelf->rows()[sourceRow], m_filter);
}

} // namespace tirel

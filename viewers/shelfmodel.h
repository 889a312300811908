#pragma once

#include "archive/shelf.h"
#include "archive/shelfcolumns.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QVector>

namespace tirel {

// The rows of the archive shelf for a grid: the file, the summary grid's eight header texts,
// the records' figures, the start with its year, the copies and the reason of a bad file;
// its columns are the ShelfColumns.
class ShelfModel : public QAbstractTableModel, public ShelfColumns {
    Q_OBJECT

public:
    // What a column sorts by: numbers as numbers, starts as times.
    static constexpr int SortRole = Qt::UserRole;

    explicit ShelfModel(QObject *parent = nullptr);

    void setRows(QVector<ShelfRow> rows);
    const QVector<ShelfRow> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QVector<ShelfRow> m_rows;
    QVector<QStringList> m_figures; // ShelfFigureTexts of each row, made once
};

// The shelf as the operator filters and sorts it.
class ShelfProxy : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit ShelfProxy(QObject *parent = nullptr);

    void setShelfFilter(const ShelfFilter &filter);
    const ShelfFilter &shelfFilter() const { return m_filter; }
    // The row of the shelf behind a row of the view.
    const ShelfRow *rowAt(int proxyRow) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    ShelfFilter m_filter;
};

} // namespace tirel

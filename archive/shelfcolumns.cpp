/*
 * Turns one shelf row into the cells of a table: a title for a column number and the text under
 * it. Titles, row fields and figure texts are tied together only by the ShelfColumns numbers, so a
 * new column needs a case in both switches. The figures arrive ready formatted from
 * ShelfFigureTexts, and the copies cell relies on MarkDuplicates having run over the rows.
 */
#include "archive/shelfcolumns.h"

#include <QDir>

namespace tirel {

QString ShelfColumnHead(int column)
{
    switch (column) {
    case ShelfColumns::File:
        return QStringLiteral("Файл");
    case ShelfColumns::Folder:
        return QStringLiteral("Папка");
    case ShelfColumns::Object:
        // The summary grid titles this column by the set's kind; the shelf mixes kinds.
        return QStringLiteral("Объект / № скважины");
    case ShelfColumns::Start:
        return QStringLiteral("Начало");
    case ShelfColumns::Duration:
        return QStringLiteral("Длительность");
    case ShelfColumns::Period:
        return QStringLiteral("Период");
    case ShelfColumns::MaxFlow:
        return QStringLiteral("Qmax");
    case ShelfColumns::Liquid:
        return QStringLiteral("Жидкость");
    case ShelfColumns::Diameter:
        return QStringLiteral("Dy, мм");
    case ShelfColumns::Volume:
        return QStringLiteral("Объем сумм.");
    case ShelfColumns::Records:
        return QStringLiteral("Записей");
    case ShelfColumns::MinFlowFigure:
        return QStringLiteral("Q мин.");
    case ShelfColumns::MaxFlowFigure:
        return QStringLiteral("Q макс.");
    case ShelfColumns::MeanFlow:
        return QStringLiteral("Q сред.");
    case ShelfColumns::RecordsVolume:
        return QStringLiteral("Объем по записям, м3");
    case ShelfColumns::StartDate:
        return QStringLiteral("Дата начала");
    case ShelfColumns::Copies:
        return QStringLiteral("Копии");
    case ShelfColumns::Reason:
        return QStringLiteral("Причина");
    // ColumnCount and numbers outside the enum end here with an empty title.
    default:
        return {};
    }
}

QString ShelfColumnText(const ShelfRow &row, int column, const QStringList &figureTexts)
{
    switch (column) {
    case ShelfColumns::File:
        return row.file;
    case ShelfColumns::Folder:
        return row.folder;
    case ShelfColumns::Object:
        return row.texts.ObjectText;
    case ShelfColumns::Start:
        return row.texts.StartText;
    case ShelfColumns::Duration:
        return row.texts.DurationText;
    case ShelfColumns::Period:
        return row.texts.PeriodText;
    case ShelfColumns::MaxFlow:
        return row.texts.MaxFlowText;
    case ShelfColumns::Liquid:
        return row.texts.LiquidText;
    case ShelfColumns::Diameter:
        return row.texts.DiameterText;
    case ShelfColumns::Volume:
        return row.texts.VolumeText;
    case ShelfColumns::Records:
    case ShelfColumns::MinFlowFigure:
    case ShelfColumns::MaxFlowFigure:
    case ShelfColumns::MeanFlow:
    case ShelfColumns::RecordsVolume:
        // The five figure columns must stay adjacent and in the order of ShelfFigureTexts, because
        // the offset from Records is the list index: MeanFlow is 13 and Records 10, so index 3,
        // the mean. value() gives an empty string when the list is shorter.
        return figureTexts.value(column - ShelfColumns::Records);
    case ShelfColumns::StartDate:
        return row.start.isValid() ? row.start.toString(QStringLiteral("dd.MM.yyyy hh:mm"))
                                   : QString();
    case ShelfColumns::Copies:
        // With three identical files a, b and c, each row has copies 2: the first by path shows
        // "копий: 2", the other two "копия" and the path of a.
        if (row.copies == 0)
            return QString();
        return row.original.isEmpty()
                   ? QStringLiteral("копий: %1").arg(row.copies)
                   : QStringLiteral("копия %1").arg(QDir::toNativeSeparators(row.original));
    case ShelfColumns::Reason:
        return row.entry.reason;
    default:
        return {};
    }
}

} // namespace tirel

#pragma once

#include "archive/archiveyear.h"

#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace tirel {

// The records of one archive as an Excel workbook, whose cells carry types instead of text, so
// that it reads the same in every regional setting:
//   "Данные": №, Время (a date-time cell, dd.mm.yyyy hh:mm:ss), Расход (a number cell holding
//     the record's single-precision value, shown with the archive's decimals, empty when
//     Состояние is set) and Состояние ("", "Q>Qmax", "Q<-Qmax", "NaN", "+Inf", "-Inf", as in
//     the CSV); header row frozen, autofilter. Beyond one sheet's rows the records continue on
//     "Данные (2)", "Данные (3)", ...
//   "Сведения": the eight header items with the labels and values of the text report's header
//     view, then the registration's figures as formulas over every data sheet, why the
//     volume summed there can differ from the device's, and for an archive whose header
//     holds no year the year its start was placed in and how that year was found.
//   "График": a chart sheet of the flow against time, titled as the chart window, its time
//     axis at the foot of the plot from the first record to the last; for an archive without
//     records a worksheet saying "нет записей" instead.
// The library keeps one row per sheet in memory (its constant-memory mode): the largest archive
// costs no more than the smallest.

// The records one data sheet takes: all the rows of a sheet but its header row.
constexpr qint64 XlsxRecordsPerSheet = 1048575;

struct XlsxOptions {
    int currentYear = 0; // the year of archives whose header holds none, as in the text report
    QChar decimalSeparator = QLatin1Char(',');    // of the header texts, as the report shows them
    qint64 recordsPerSheet = XlsxRecordsPerSheet; // smaller only to try continuation sheets
    YearOrigin yearOrigin = YearOrigin::Unstated; // how currentYear was found, for "Сведения"
    // Told the records written of all, every few thousand; false abandons the workbook (the
    // operator cancelled, or a stop signal came): nothing reaches the sink, its scratch is
    // removed, and the writing returns false without a reason. The library's own packing of the
    // finished workbook comes after the last call.
    std::function<bool(qint64 done, qint64 total)> progress = nullptr;
};

// Whether the archive can be exported: a whole header and a start that is a valid date.
bool CheckXlsxArchive(const QByteArray &archive, const XlsxOptions &options, QString *reason);

// Takes the workbook's bytes piece by piece; false stops the writing (the output failed).
using XlsxSink = std::function<bool(const char *data, qsizetype size)>;

// Builds the workbook of `archive` (header included) and hands its bytes to `sink`. The
// library writes only files of its own naming: it builds the workbook in a folder of its own
// under the system's temporary folder, which is removed afterwards, and the sink receives
// nothing unless the workbook was complete. False with `reason` when the archive cannot be
// exported or the workbook could not be built (the system's reason where there is one), false
// without a reason when the sink failed.
bool WriteArchiveXlsx(const QByteArray &archive, const XlsxOptions &options, const XlsxSink &sink,
                      QString *reason);

// Removes the scratch folders ("tirel-xlsx-" and six letters or digits) that exports killed
// before they could remove them left in `temp`: only this user's, and only those no live
// export holds. WriteArchiveXlsx calls it before it makes its own.
void RemoveStaleXlsxScratch(const QString &temp);

// The workbook saved at `path` as any file the operator saves (SaveFileWith): an earlier file
// stays as it was unless the new one is complete, and `reason` gives the system's reason.
bool SaveArchiveXlsx(const QByteArray &archive, const XlsxOptions &options, const QString &path,
                     QString *reason);

// A table as a grid shows it, as a workbook of one sheet: numbers and times as typed cells, so
// that a spreadsheet sorts and sums them; the title row frozen, with an autofilter.
struct XlsxCell {
    enum Kind { Text, Number, Time } kind = Text;
    QString text;      // Text
    double number = 0; // Number
    QByteArray format; // of a Number: "0", "0.00"; empty: the spreadsheet's own
    QDateTime time;    // Time, shown dd.mm.yyyy hh:mm; an invalid one gives an empty cell
};

struct XlsxTable {
    QString sheet; // at most 31 characters
    QStringList heads;
    QVector<QVector<XlsxCell>> rows;
};

// Builds the table's workbook and hands its bytes to `sink`, as WriteArchiveXlsx does.
bool WriteTableXlsx(const XlsxTable &table, const XlsxSink &sink, QString *reason);

// The workbook saved at `path` as SaveArchiveXlsx saves one.
bool SaveTableXlsx(const XlsxTable &table, const QString &path, QString *reason);

} // namespace tirel

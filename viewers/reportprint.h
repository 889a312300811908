#pragma once

#include "archive/report.h"

#include <QFont>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class QObject;
class QPagedPaintDevice;
class QTextDocument;

namespace tirel {

// The report as a document, as the window prints it: the header lines, then the record lines
// (each ended by '\n'). Built off any widget in one edit block.
QTextDocument *buildReportDocument(const QVector<ReportLine> &head, const QString &recordLines,
                                   QObject *parent = nullptr);

// Prints the report page by page, each page laid out alone from the lines it holds, so that
// the largest archive costs no more memory than the smallest. The pages are those the report's
// editor prints of the whole document (the same breaks, places, page numbers and margins):
// every page after the first holds as many record lines as the second.
class ReportPrinter {
public:
    ReportPrinter(const QVector<ReportLine> &head, const ReportTableLines &records,
                  const QFont &editorFont);
    ~ReportPrinter();
    ReportPrinter(const ReportPrinter &) = delete;
    ReportPrinter &operator=(const ReportPrinter &) = delete;

    // Sets the device's margins as the editor's printing does and counts the pages it takes.
    qint64 pageCount(QPagedPaintDevice *device);

    // Prints every page on `device`. `progress(printed, pages)` is called after each page;
    // false from it stops the printing. False when stopped or when the device refused a page.
    using Progress = std::function<bool(qint64 printed, qint64 pages)>;
    bool print(QPagedPaintDevice *device, const Progress &progress = {});

private:
    class Pages;
    std::unique_ptr<Pages> m_pages;
};

} // namespace tirel

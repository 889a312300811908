#pragma once

#include "archive/headerdecoder.h"
#include "archive/recorddecoder.h"
#include "archive/report.h"
#include "ui/appstate.h"
#include "viewers/workfileview.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

class QIODevice;
class QLabel;
class QPagedPaintDevice;
class QTextDocument;
class QTimer;
class QToolButton;

namespace tirel {

class Prompts;
class ReportPrinter;
class ReportView;

// The text report window: header view and table view of the archive in smalltmp.dat.
// Shown modally by the viewer loop; it only sets NextView and closes itself.
class TTextForm : public QDialog {
    Q_OBJECT

public:
    TTextForm(AppState &app, Prompts &prompts, QWidget *parent = nullptr);
    ~TTextForm() override;

    // Controls (public for tests).
    QWidget *PanelBtn = nullptr;
    QToolButton *btnPrint = nullptr;
    QToolButton *btnHeading = nullptr;
    QToolButton *btnText = nullptr;
    QToolButton *btnGraph = nullptr;
    QToolButton *btnClose = nullptr;
    QToolButton *btnSave = nullptr;
    QToolButton *btnSavePdf = nullptr;
    QToolButton *btnSaveCsv = nullptr;  // the records as CSV, for spreadsheets
    QToolButton *btnSaveXlsx = nullptr; // the records, figures and chart as an Excel workbook
    ReportView *RichEdit = nullptr;     // the report; its record lines are made as they are shown
    QLabel *PanelMsg = nullptr;
    QTimer *Timer = nullptr; // one-shot, 100 ms, starts the table fill

    // Printing goes to this PDF file instead of the default printer when set.
    void setPrintOutputFile(const QString &path) { m_printOutputFile = path; }

    // Saves show their progress once they are about to take more than a second; tests have
    // it shown after `steps` steps instead (-1: by the time).
    void setSaveProgressAfter(qint64 steps) { m_saveProgressAfter = steps; }

    // True while a table-view fill waits for its timer.
    bool fillPending() const;

    // The report as printed (one A4 document titled "Tirel document"), written as a PDF.
    bool writeReportPdf(QIODevice &out);

public Q_SLOTS:
    void TimerTimer();
    void btnSaveClick();
    void btnSaveCsvClick();
    void btnSaveXlsxClick();
    void btnPrintClick();
    void btnSavePdfClick();
    void btnHeadingClick();
    void btnTextClick();
    void btnGraphClick();
    void btnCloseClick();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override; // every closing passes here: FormClose

private:
    void buildControls();
    void FormShow();
    void FormClose();
    void setReport(const QVector<ReportLine> &head, const ReportTableLines &records = {});
    bool printReport(QPagedPaintDevice *device, qint64 pages, ReportPrinter &printer, bool toFile);
    bool workFileHasRecords() const;
    qint64 archiveRecords() const; // the whole records of the archive shown
    void setBusy(bool on) { m_busy.set(on); }
    void failShow(const QString &text);

    AppState &m_app;
    Prompts &m_prompts;
    QString m_printOutputFile;
    bool m_cancelled = false; // the last print or PDF was cancelled by the operator
    qint64 m_saveProgressAfter = -1;

    // From the last show.
    QByteArray m_archive;
    ArchiveHeader m_header{};
    HeaderTexts m_texts; // decoded afresh at every show
    RecordParameters m_params;
    bool m_shown = false; // header decoded; save and print have something to work on
    BusyCursor m_busy;
    // What the report shows: its header lines and its record lines.
    QVector<ReportLine> m_head;
    ReportTableLines m_records;
};

} // namespace tirel

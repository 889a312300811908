#include "viewers/textform.h"

#include "archive/archivefile.h"
#include "archive/cp1251.h"
#include "archive/csvexport.h"
#include "archive/report.h"
#include "archive/savefile.h"
#include "ui/fonts.h"
#include "ui/prompts.h"
#include "viewers/jobprogress.h"
#include "viewers/reportprint.h"
#include "viewers/reportview.h"
#include "viewers/viewerlook.h"
#include "viewers/workfileview.h"
#include "xlsx/xlsxexport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPixmap>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QShowEvent>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tirel {

namespace {

// Courier New, and where it is missing a fixed-pitch face with Cyrillic that keeps the columns.
QFont reportFont()
{
    return FixedFont(12);
}

// "74 212": thousands apart by a space, as the operator reads a count.
QString groupedNumber(qint64 n)
{
    QString digits = QString::number(n);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(' '));
    return digits;
}

// Prints are shown their progress once they pass a few pages.
constexpr qint64 PagesBeforeProgress = 3;
// A longer printout is asked for first, with its page count.
constexpr qint64 PagesWithoutAsking = 50;

// The report and CSV writers hand their bytes on in pieces; this sink fills the file saved.
auto intoDevice(QIODevice &out)
{
    return [&out](const char *bytes, qsizetype size) { return out.write(bytes, size) == size; };
}

} // namespace

TTextForm::TTextForm(AppState &app, Prompts &prompts, QWidget *parent)
    : QDialog(parent), m_app(app), m_prompts(prompts)
{
    buildControls();
}

TTextForm::~TTextForm() = default;

void TTextForm::buildControls()
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setWindowState(Qt::WindowMaximized);
    placeViewerWindow(this, QSize(800, 600)); // the size without a window manager, or restored

    PanelBtn = new QWidget(this);
    auto *bar = new QHBoxLayout(PanelBtn);
    bar->setContentsMargins(4, 4, 4, 4);
    const QStyle *st = style();
    auto addButton = [&](const QString &hint, const QIcon &icon) {
        auto *button = new QToolButton(PanelBtn);
        button->setIcon(icon);
        button->setIconSize(QSize(24, 24));
        button->setToolTip(hint);
        button->setAutoRaise(true);
        bar->addWidget(button);
        return button;
    };
    btnPrint = addButton(QStringLiteral("печать"),
                         QIcon::fromTheme(QStringLiteral("document-print"), printerGlyph()));
    btnHeading =
        addButton(QStringLiteral("заголовок"), st->standardIcon(QStyle::SP_FileDialogInfoView));
    btnText =
        addButton(QStringLiteral("таблица"), st->standardIcon(QStyle::SP_FileDialogDetailedView));
    btnGraph = addButton(QStringLiteral("график"), chartGlyph());
    btnClose = addButton(QStringLiteral("закрыть"), st->standardIcon(QStyle::SP_DialogCloseButton));
    btnSave = addButton(QStringLiteral("сохранить как текст"),
                        st->standardIcon(QStyle::SP_DialogSaveButton));
    btnSaveCsv = addButton(QStringLiteral("сохранить в CSV"),
                           fileGlyph(QStringLiteral("CSV"), QColor(0x2e, 0x7d, 0x32)));
    btnSaveXlsx = addButton(QStringLiteral("сохранить в Excel"),
                            fileGlyph(QStringLiteral("XLSX"), QColor(0x1d, 0x6f, 0x42)));
    btnSavePdf = addButton(QStringLiteral("сохранить в PDF"),
                           fileGlyph(QStringLiteral("PDF"), QColor(0xc6, 0x28, 0x28)));
    bar->addStretch();

    RichEdit = new ReportView(this);
    RichEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit->setFont(reportFont());
    RichEdit->setToolTip(QStringLiteral("заголовок"));

    PanelMsg = new QLabel(this);
    PanelMsg->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    PanelMsg->setFrameShape(QFrame::StyledPanel);
    PanelMsg->setMinimumHeight(PanelMsg->fontMetrics().height() + 8);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PanelBtn);
    layout->addWidget(RichEdit, 1);
    layout->addWidget(PanelMsg);

    Timer = new QTimer(this);
    Timer->setSingleShot(true);
    Timer->setInterval(100);

    connect(Timer, &QTimer::timeout, this, &TTextForm::TimerTimer);
    connect(btnSave, &QToolButton::clicked, this, &TTextForm::btnSaveClick);
    connect(btnSaveCsv, &QToolButton::clicked, this, &TTextForm::btnSaveCsvClick);
    connect(btnSaveXlsx, &QToolButton::clicked, this, &TTextForm::btnSaveXlsxClick);
    connect(btnPrint, &QToolButton::clicked, this, &TTextForm::btnPrintClick);
    connect(btnSavePdf, &QToolButton::clicked, this, &TTextForm::btnSavePdfClick);
    connect(btnHeading, &QToolButton::clicked, this, &TTextForm::btnHeadingClick);
    connect(btnText, &QToolButton::clicked, this, &TTextForm::btnTextClick);
    connect(btnGraph, &QToolButton::clicked, this, &TTextForm::btnGraphClick);
    connect(btnClose, &QToolButton::clicked, this, &TTextForm::btnCloseClick);
}

bool TTextForm::fillPending() const
{
    return Timer->isActive();
}

void TTextForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TTextForm::setReport(const QVector<ReportLine> &head, const ReportTableLines &records)
{
    m_head = head;
    m_records = records;
    RichEdit->setReport(head, records);
}

// Printed as the report's editor prints it, so that the printout and the PDF stay the same
// page for page, but one page at a time: the largest archive costs no more than the smallest.
// Past a few pages the operator sees the progress and may cancel.
bool TTextForm::printReport(QPagedPaintDevice *device, qint64 pages, ReportPrinter &printer,
                            bool toFile)
{
    // A print shows itself past a few pages, a save to PDF as any save, past a second.
    JobProgress progress(
        this, toFile ? QStringLiteral("Сохранение в PDF...") : QStringLiteral("Печать отчета..."),
        pages, toFile ? m_saveProgressAfter : PagesBeforeProgress);
    const bool done =
        printer.print(device, [&](qint64 printed, qint64) { return progress.step(printed); });
    m_cancelled = progress.cancelled();
    return done;
}

qint64 TTextForm::archiveRecords() const
{
    return m_archive.size() > HeaderSize ? (m_archive.size() - HeaderSize) / m_params.RecordWidth
                                         : 0;
}

bool TTextForm::workFileHasRecords() const
{
    return QFileInfo(m_app.smallPath()).size() > HeaderSize;
}

// A work file that cannot hold a header has nothing to show and no way on to another
// view, so the viewing ends here instead of offering a window that cannot be left.
void TTextForm::failShow(const QString &text)
{
    m_app.NextView = ViewClose;
    PanelMsg->setText(archiveNote(m_app));
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            m_prompts.error(this, text);
            reject();
        },
        Qt::QueuedConnection);
}

void TTextForm::FormShow()
{
    Timer->stop();
    m_shown = false;
    setReport({});

    QString error;
    if (!readWorkFile(m_app, WorkFileReader::TextWindow, &m_archive, &error)) {
        failShow(error);
        return;
    }
    m_header = headerAt(m_archive);
    if (m_app.ArchiveKind == 0)
        m_app.ArchiveKind = DetectArchiveKind(m_header);

    const bool table = m_app.NextView == ViewTable;
    if (!table) {
        setWindowTitle(QStringLiteral("Краткие сведения"));
        btnHeading->hide();
        btnText->show();
        PanelMsg->setText(archiveNote(m_app));
    } else {
        setWindowTitle(QStringLiteral("Табличное представление"));
        btnHeading->show();
        btnText->hide();
        setBusy(true);
    }

    // Each archive is decoded into fresh texts, as `tirel report` and the summary rows do: a
    // liquid code of 8..15 then reads blank, never the liquid of the archive shown before.
    m_texts = HeaderTexts();
    DecodeArchiveHeader(m_header, m_app.ArchiveKind, m_texts, operatorDecimalSeparator());
    m_params = ReadRecordParameters(m_header, m_app.ArchiveKind);
    m_shown = true;

    QVector<ReportLine> lines = ReportHeaderLines(m_app.ArchiveKind, m_texts);
    if (table) {
        lines += ReportTableHeadLines(m_params.FlowUnit);
        Timer->start();
        PanelMsg->setText(QStringLiteral("Выполняется подготовка данных, ждите..."));
    }
    setReport(lines);
    m_app.NextView = ViewClose;
}

void TTextForm::TimerTimer()
{
    Timer->stop();
    if (!m_shown) {
        setBusy(false);
        return;
    }
    setBusy(true);
    QString error;
    // Only the lines on screen are made; the others when they are scrolled to or copied.
    ReportTableLines records;
    if (records.start(m_archive, m_params, m_app.clock->currentYear(), &error)) {
        QVector<ReportLine> lines = ReportHeaderLines(m_app.ArchiveKind, m_texts);
        lines += ReportTableHeadLines(m_params.FlowUnit);
        setReport(lines, records);
    }
    // After a failed fill the window goes back to idle too: the report keeps the header
    // and the column head, the operator can still save, print or move on.
    setBusy(false);
    m_app.NextView = ViewClose;
    PanelMsg->setText(archiveNote(m_app));
    if (!error.isEmpty())
        m_prompts.error(this, error);
}

void TTextForm::btnSaveClick()
{
    if (!m_shown)
        return;
    FileRequest request;
    request.filter = QStringLiteral("текстовые файлы|*.txt");
    request.defaultSuffix = QStringLiteral("txt");
    request.suggestedName = offeredFileName(m_app, QStringLiteral("отчет"), request.defaultSuffix);
    request.caption = QStringLiteral("Сохранить как текст");
    const QString path = m_prompts.saveFileAs(this, request);
    if (path.isEmpty())
        return;
    setBusy(true);
    QString error, reason;
    // The file's length is known within a few bytes a line: its share written is the progress.
    const qint64 lines = archiveRecords();
    const qint64 expected = 640 + lines * (37 + m_params.FlowUnit.size());
    JobProgress progress(this, QStringLiteral("Сохранение отчета..."), expected,
                         m_saveProgressAfter);
    qint64 written = 0;
    // Written in pieces into the checked save: the earlier file stays whole unless every
    // byte reached the disk. A record time that cannot be made abandons the save.
    const bool saved = SaveFileWith(
        path,
        [&](QIODevice &out, QString *why) {
            const auto sink = [&](const char *bytes, qsizetype size) {
                written += size;
                return out.write(bytes, size) == size && progress.step(written);
            };
            const bool done = WriteSavedReport(m_archive, m_app.ArchiveKind, m_texts, m_params,
                                               m_app.clock->currentYear(), sink, &error);
            *why = error;
            return done && error.isEmpty();
        },
        &reason);
    if (!saved && error.isEmpty() && !progress.cancelled())
        error = saveFailedText(path, reason);
    setBusy(false);
    if (!error.isEmpty())
        m_prompts.error(this, error);
}

// Both CSV files are offered: the one for Excel under Russian settings (";" between fields,
// "," as the decimal sign) and the plain one; the operator's own settings' form comes first.
void TTextForm::btnSaveCsvClick()
{
    if (!m_shown)
        return;
    const ExportYear year = exportYearOf(m_app, m_archive);
    CsvOptions options{false, year.year, year.origin};
    QString reason;
    // An archive whose records have no time is not offered a file at all.
    if (!CheckCsvArchive(m_archive, options, &reason)) {
        m_prompts.error(this, reason);
        return;
    }
    const QString excel = QStringLiteral("CSV для Excel (;)|*.csv");
    const QString plain = QStringLiteral("CSV (,)|*.csv");
    const bool excelFirst = operatorDecimalSeparator() == QLatin1Char(',');
    FileRequest request;
    request.filter =
        excelFirst ? excel + QLatin1Char('|') + plain : plain + QLatin1Char('|') + excel;
    request.defaultSuffix = QStringLiteral("csv");
    request.suggestedName = offeredFileName(m_app, QStringLiteral("архив"), request.defaultSuffix);
    request.caption = QStringLiteral("Сохранить в CSV");
    const QString path = m_prompts.saveFileAs(this, request);
    if (path.isEmpty())
        return;
    options.excel = (request.filterIndex == 1) == excelFirst;
    setBusy(true);
    JobProgress progress(this, QStringLiteral("Сохранение в CSV..."), archiveRecords(),
                         m_saveProgressAfter);
    options.progress = [&](qint64 done, qint64) { return progress.step(done); };
    const bool saved = SaveFileWith(
        path,
        [&](QIODevice &out, QString *) {
            return WriteArchiveCsv(m_archive, options, intoDevice(out), nullptr);
        },
        &reason);
    setBusy(false);
    if (!saved && !progress.cancelled())
        m_prompts.error(this, saveFailedText(path, reason));
}

void TTextForm::btnSaveXlsxClick()
{
    if (!m_shown)
        return;
    XlsxOptions options;
    const ExportYear year = exportYearOf(m_app, m_archive);
    options.currentYear = year.year;
    options.yearOrigin = year.origin;
    options.decimalSeparator = operatorDecimalSeparator();
    QString reason;
    // An archive whose records have no time is not offered a file at all.
    if (!CheckXlsxArchive(m_archive, options, &reason)) {
        m_prompts.error(this, reason);
        return;
    }
    FileRequest request;
    request.filter = QStringLiteral("книги Excel|*.xlsx");
    request.defaultSuffix = QStringLiteral("xlsx");
    request.suggestedName = offeredFileName(m_app, QStringLiteral("архив"), request.defaultSuffix);
    request.caption = QStringLiteral("Сохранить в Excel");
    const QString path = m_prompts.saveFileAs(this, request);
    if (path.isEmpty())
        return;
    setBusy(true);
    JobProgress progress(this, QStringLiteral("Сохранение в Excel..."), archiveRecords(),
                         m_saveProgressAfter);
    options.progress = [&](qint64 done, qint64) { return progress.step(done); };
    const bool saved = SaveArchiveXlsx(m_archive, options, path, &reason);
    setBusy(false);
    if (!saved && !progress.cancelled())
        m_prompts.error(this, saveFailedText(path, reason));
}

void TTextForm::btnPrintClick()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Tirel document"));
    if (!m_printOutputFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_printOutputFile);
    } else if (printer.outputFormat() != QPrinter::NativeFormat ||
               printer.printerName().isEmpty() || !printer.isValid()) {
        // Without a printer Qt falls back to a PDF with no file name and prints nothing.
        // The second line shows the way out without a printer.
        m_prompts.error(this, QStringLiteral("Принтер по умолчанию не найден\n"
                                             "Без принтера отчет можно сохранить кнопкой "
                                             "«сохранить в PDF»."));
        return;
    }
#ifndef Q_OS_WIN
    // Qt's CUPS printing hands its job to the queue when the painting ends, a cancelled one
    // too. The pages go to a PDF of our own on the printer's page layout instead, and the
    // queue receives it only whole (lp, as the CUPS client gives it). Windows abandons a
    // cancelled document itself.
    QTemporaryFile spool(QDir::tempPath() + QStringLiteral("/tirel-print-XXXXXX.pdf"));
    const QString lp = m_printOutputFile.isEmpty()
                           ? QStandardPaths::findExecutable(QStringLiteral("lp"))
                           : QString();
    const QString queue = printer.printerName();
    if (!lp.isEmpty()) {
        if (!spool.open()) {
            m_prompts.error(this, saveFailedText(spool.fileTemplate(), spool.errorString()));
            return;
        }
        spool.close();
        const QPageLayout layout = printer.pageLayout();
        printer.setOutputFileName(spool.fileName());
        printer.setPageLayout(layout);
    }
#endif
    setBusy(true);
    ReportPrinter report(m_head, m_records, RichEdit->font());
    const qint64 pages = report.pageCount(&printer);
    setBusy(false);
    // Tens of thousands of pages are no slip of the hand to be found at the printer.
    if (pages > PagesWithoutAsking &&
        m_prompts.ask(
            this,
            QStringLiteral("Будет напечатано %1 страниц. Печатать?").arg(groupedNumber(pages)),
            {Answer::Yes, Answer::No}) != Answer::Yes)
        return;
    setBusy(true);
    // A cancelled job is abandoned whole: nothing of it reaches the printer.
    const bool printed = printReport(&printer, pages, report, false);
#ifdef Q_OS_WIN
    Q_UNUSED(printed);
#else
    if (printed && !lp.isEmpty()) {
        QProcess submit;
        submit.setProcessChannelMode(QProcess::MergedChannels);
        submit.start(lp, {QStringLiteral("-d"), queue, QStringLiteral("-t"),
                          QStringLiteral("Tirel document"), QStringLiteral("-o"),
                          QStringLiteral("media=") + printer.pageLayout().pageSize().key(),
                          spool.fileName()});
        const bool sent = submit.waitForFinished(60000) &&
                          submit.exitStatus() == QProcess::NormalExit && submit.exitCode() == 0;
        if (!sent) {
            setBusy(false);
            const QString said = QString::fromLocal8Bit(submit.readAll()).trimmed();
            m_prompts.error(this, QStringLiteral("Не удалось напечатать отчет: ") +
                                      (said.isEmpty() ? submit.errorString() : said));
            return;
        }
    }
#endif
    setBusy(false);
}

void TTextForm::btnHeadingClick()
{
    m_app.NextView = ViewHeader;
    close();
}

void TTextForm::btnTextClick()
{
    if (!workFileHasRecords()) {
        m_prompts.confirm(this, QStringLiteral("Нет данных"));
        return;
    }
    m_app.NextView = ViewTable;
    close();
}

void TTextForm::btnGraphClick()
{
    if (!workFileHasRecords()) {
        m_prompts.confirm(this, QStringLiteral("Нет данных"));
        return;
    }
    m_app.NextView = ViewChart;
    close();
}

void TTextForm::btnCloseClick()
{
    close();
}

void TTextForm::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TTextForm::FormClose()
{
    // A fill still waiting for its timer would read the work file behind the next view.
    Timer->stop();
    setBusy(false);
    removeOpenedWorkFile(m_app, m_prompts, this);
}

bool TTextForm::writeReportPdf(QIODevice &out)
{
    QPdfWriter writer(&out);
    writer.setTitle(QStringLiteral("Tirel document"));
    writer.setCreator(QStringLiteral("ТИРЕЛ-01"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    ReportPrinter report(m_head, m_records, RichEdit->font());
    return printReport(&writer, report.pageCount(&writer), report, true);
}

void TTextForm::btnSavePdfClick()
{
    if (!m_shown)
        return;
    FileRequest request;
    request.filter = QStringLiteral("документ PDF|*.pdf");
    request.defaultSuffix = QStringLiteral("pdf");
    request.suggestedName = offeredFileName(m_app, QStringLiteral("отчет"), request.defaultSuffix);
    request.caption = QStringLiteral("Сохранить в PDF");
    const QString path = m_prompts.saveFileAs(this, request);
    if (path.isEmpty())
        return;
    setBusy(true);
    QString reason;
    m_cancelled = false;
    const bool saved = SaveFileWith(
        path, [this](QIODevice &out, QString *) { return writeReportPdf(out); }, &reason);
    setBusy(false);
    if (!saved && !m_cancelled)
        m_prompts.error(this, saveFailedText(path, reason));
}

} // namespace tirel

#include "viewers/textform.h"

#include "ui/prompts.h"
#include "archive/archivefile.h"
#include "archive/cp1251.h"
#include "archive/report.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QSaveFile>
#include <QShowEvent>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tirel {

namespace {

const QString kReportFamily = QStringLiteral("Courier New");

QFont reportFont()
{
    QFont font(kReportFamily, 12);
    // Where Courier New is missing, any fixed-pitch face with Cyrillic keeps the columns.
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

QTextCharFormat lineFormat(bool bold, int pointSize)
{
    QTextCharFormat format;
    format.setFontFamilies({kReportFamily});
    format.setFontStyleHint(QFont::TypeWriter);
    format.setFontFixedPitch(true);
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    format.setFontPointSize(pointSize);
    return format;
}

// The report is built off the widget in one edit block and set whole: appending line by
// line to a shown editor lays the document out again for every line.
QTextDocument *buildReport(const QVector<ReportLine> &lines, const QString &recordLines,
                           QObject *parent)
{
    auto *document = new QTextDocument(parent);
    document->setDocumentLayout(new QPlainTextDocumentLayout(document));
    document->setDefaultFont(reportFont());
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    bool first = true;
    for (const ReportLine &line : lines) {
        const QTextCharFormat format = lineFormat(line.bold, line.pointSize);
        if (first) {
            cursor.setBlockCharFormat(format);
            first = false;
        } else {
            cursor.insertBlock(QTextBlockFormat(), format);
        }
        cursor.insertText(line.text, format);
    }
    if (!recordLines.isEmpty()) {
        // The record lines end with '\n'; the last one opens no empty line of its own.
        QStringView text(recordLines);
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        const QTextCharFormat format = lineFormat(false, 8);
        cursor.insertBlock(QTextBlockFormat(), format);
        cursor.insertText(text.toString(), format);
    }
    cursor.endEditBlock();
    return document;
}

// The chart button's picture: the style has no chart icon. The other buttons take the
// style's icons, the same as the chart window's buttons of the same meaning.
QIcon chartGlyph()
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x2b, 0x3a, 0x4a), 2.5));
    p.drawLine(QPointF(7, 5), QPointF(7, 42));
    p.drawLine(QPointF(7, 42), QPointF(44, 42));
    p.setPen(QPen(QColor(0x1e, 0x6f, 0xc8), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF(
        {QPointF(10, 34), QPointF(18, 22), QPointF(26, 28), QPointF(34, 12), QPointF(42, 18)}));
    return QIcon(pixmap);
}

} // namespace

TTextForm::TTextForm(AppState &app, Prompts &prompts, QWidget *parent)
    : QDialog(parent), m_app(app), m_prompts(prompts)
{
    buildControls();
}

TTextForm::~TTextForm()
{
    setBusy(false);
}

void TTextForm::buildControls()
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setWindowState(Qt::WindowMaximized);
    resize(900, 640); // the restored size, when the operator un-maximizes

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
    btnPrint = addButton(
        QStringLiteral("печать"),
        QIcon::fromTheme(QStringLiteral("document-print"), st->standardIcon(QStyle::SP_FileIcon)));
    btnHeading =
        addButton(QStringLiteral("заголовок"), st->standardIcon(QStyle::SP_FileDialogInfoView));
    btnText =
        addButton(QStringLiteral("таблица"), st->standardIcon(QStyle::SP_FileDialogDetailedView));
    btnGraph = addButton(QStringLiteral("график"), chartGlyph());
    btnClose = addButton(QStringLiteral("закрыть"), st->standardIcon(QStyle::SP_DialogCloseButton));
    btnSave = addButton(QStringLiteral("сохранить как текст"),
                        st->standardIcon(QStyle::SP_DialogSaveButton));
    bar->addStretch();

    RichEdit = new QPlainTextEdit(this);
    RichEdit->setReadOnly(true);
    RichEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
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
    connect(btnPrint, &QToolButton::clicked, this, &TTextForm::btnPrintClick);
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

void TTextForm::setReport(QTextDocument *document)
{
    // Asked before setDocument(), which deletes the edit's own first document: reading the old
    // one afterwards read freed memory (a crash on Windows).
    QTextDocument *old = RichEdit->document();
    const bool ours = old && old != document && old->parent() == this;
    RichEdit->setDocument(document);
    if (ours)
        delete old;
    RichEdit->moveCursor(QTextCursor::Start);
}

QString TTextForm::archiveNote() const
{
    if (QFileInfo::exists(m_app.bigPath()))
        return QStringLiteral("файл №") + QString::number(m_app.CurrentArchive);
    return m_app.WorkDir;
}

bool TTextForm::workFileHasRecords() const
{
    return QFileInfo(m_app.smallPath()).size() > HeaderSize;
}

void TTextForm::setBusy(bool on)
{
    if (on == m_busy)
        return;
    m_busy = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// A work file that cannot hold a header has nothing to show and no way on to another
// view, so the viewing ends here instead of offering a window that cannot be left.
void TTextForm::failShow(const QString &text)
{
    m_app.NextView = ViewClose;
    PanelMsg->setText(archiveNote());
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
    setReport(buildReport({}, QString(), this));

    QFile file(m_app.smallPath());
    if (!file.open(QIODevice::ReadOnly)) {
        failShow(QStringLiteral("Не удалось открыть рабочий файл архива %1: %2")
                     .arg(QDir::toNativeSeparators(m_app.smallPath()), file.errorString()));
        return;
    }
    m_archive = file.readAll();
    file.close();
    if (m_archive.size() < HeaderSize) {
        failShow(QStringLiteral("Файл архива повреждён: он короче заголовка архива "
                                "(%1 из %2 байт). Просмотр закончен.")
                     .arg(m_archive.size())
                     .arg(HeaderSize));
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
        PanelMsg->setText(archiveNote());
    } else {
        setWindowTitle(QStringLiteral("Табличное представление"));
        btnHeading->show();
        btnText->hide();
        setBusy(true);
    }

    DecodeArchiveHeader(m_header, m_app.ArchiveKind, m_texts, operatorDecimalSeparator());
    m_params = ReadRecordParameters(m_header, m_app.ArchiveKind);
    m_shown = true;

    QVector<ReportLine> lines = ReportHeaderLines(m_app.ArchiveKind, m_texts);
    if (table) {
        lines += ReportTableHeadLines(m_params.FlowUnit);
        Timer->start();
        PanelMsg->setText(QStringLiteral("Выполняется подготовка данных, ждите..."));
    }
    setReport(buildReport(lines, QString(), this));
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
    const QString records =
        ReportTableText(m_archive, m_params, m_app.clock->currentYear(), &error);
    if (error.isEmpty()) {
        QVector<ReportLine> lines = ReportHeaderLines(m_app.ArchiveKind, m_texts);
        lines += ReportTableHeadLines(m_params.FlowUnit);
        setReport(buildReport(lines, records, this));
    }
    // After a failed fill the window goes back to idle too: the report keeps the header
    // and the column head, the operator can still save, print or move on.
    setBusy(false);
    m_app.NextView = ViewClose;
    PanelMsg->setText(archiveNote());
    if (!error.isEmpty())
        m_prompts.error(this, error);
}

void TTextForm::btnSaveClick()
{
    if (!m_shown)
        return;
    const QString path =
        m_prompts.saveFile(this, QStringLiteral("текстовые файлы|*.txt"), QStringLiteral("txt"));
    if (path.isEmpty())
        return;
    setBusy(true);
    QString error;
    const QByteArray bytes = SavedReportBytes(m_archive, m_app.ArchiveKind, m_texts, m_params,
                                              m_app.clock->currentYear(), &error);
    // QSaveFile writes beside the chosen name and renames at the end, so a failed save
    // never leaves a half-written report under that name.
    QSaveFile out(path);
    if (error.isEmpty()) {
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            error = QStringLiteral("Не удалось сохранить файл %1: %2")
                        .arg(QDir::toNativeSeparators(path), out.errorString());
    }
    if (!error.isEmpty())
        out.cancelWriting();
    setBusy(false);
    if (!error.isEmpty())
        m_prompts.error(this, error);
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
        m_prompts.error(this, QStringLiteral("Принтер по умолчанию не найден"));
        return;
    }
    setBusy(true);
    RichEdit->print(&printer);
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
    if (m_app.NextView == ViewClose && QFileInfo::exists(m_app.smallPath()) &&
        !QFileInfo::exists(m_app.bigPath())) {
        QFile small(m_app.smallPath());
        if (!small.remove())
            m_prompts.error(this, small.errorString());
    }
}

} // namespace tirel

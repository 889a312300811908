#include "viewers/reportprint.h"

#include "ui/fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

// The screen resolution QTextDocument::print() measures its 2 cm margins in; Qt exports it.
Q_GUI_EXPORT int qt_defaultDpiX();
Q_GUI_EXPORT int qt_defaultDpiY();

namespace tirel {

namespace {

QTextCharFormat lineFormat(bool bold, int pointSize)
{
    QTextCharFormat format;
    format.setFontFamilies(FixedFamilies());
    format.setFontStyleHint(QFont::TypeWriter);
    format.setFontFixedPitch(true);
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    format.setFontPointSize(pointSize);
    return format;
}

// The record lines as one text without the last line end, which would open an empty line.
QString joined(QStringView text)
{
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.toString();
}

QTextDocument *newReportDocument(QObject *parent)
{
    auto *document = new QTextDocument(parent);
    document->setDocumentLayout(new QPlainTextDocumentLayout(document));
    document->setDefaultFont(FixedFont(12));
    document->setUndoRedoEnabled(false);
    return document;
}

// A page after the first: its record lines alone, the first of them in the document's first
// block (the whole report's record lines follow its header in blocks of their own).
QTextDocument *recordsDocument(const QString &recordLines, QObject *parent)
{
    QTextDocument *document = newReportDocument(parent);
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    const QTextCharFormat format = lineFormat(false, 8);
    cursor.setBlockCharFormat(format);
    cursor.insertText(joined(recordLines), format);
    cursor.endEditBlock();
    return document;
}

} // namespace

QTextDocument *buildReportDocument(const QVector<ReportLine> &lines, const QString &recordLines,
                                   QObject *parent)
{
    QTextDocument *document = newReportDocument(parent);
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
        const QTextCharFormat format = lineFormat(false, 8);
        cursor.insertBlock(QTextBlockFormat(), format);
        cursor.insertText(joined(recordLines), format);
    }
    cursor.endEditBlock();
    return document;
}

// What QPlainTextEdit::print() does with the whole document, done for the lines of one page:
// the editor's document is cloned, laid out on the device in pages of the device's size within
// 2 cm margins, and each page is drawn moved up by the pages before it, its number at its foot.
class ReportPrinter::Pages {
public:
    Pages(const QVector<ReportLine> &head, const ReportTableLines &records, const QFont &font)
        : m_head(head), m_records(records)
    {
        // The editor the report was printed from: it gives the document its text options.
        m_editor.setReadOnly(true);
        m_editor.setLineWrapMode(QPlainTextEdit::NoWrap);
        m_editor.setFont(font);
        m_idle = newReportDocument(&m_editor);
        m_editor.setDocument(m_idle);
    }

    qint64 count(QPagedPaintDevice *device);
    bool print(QPagedPaintDevice *device, const Progress &progress);

private:
    void setUp(QPagedPaintDevice *device);
    void release();
    std::unique_ptr<QTextDocument> pageDocument(QTextDocument *source, QPagedPaintDevice *device,
                                                bool inEditor);
    std::unique_ptr<QTextDocument> documentOfPage(qint64 page, QPagedPaintDevice *device);
    QString recordLines(qint64 from, qint64 to) const;
    void drawPage(QPainter &painter, QTextDocument &document, qint64 page) const;

    QVector<ReportLine> m_head;
    ReportTableLines m_records;
    QPlainTextEdit m_editor;
    QTextDocument *m_idle = nullptr;         // the editor's document between pages
    std::unique_ptr<QTextDocument> m_source; // the editor's document of the page in hand
    QTextOption m_textOption;                // what the editor set on its document
    QFont m_defaultFont;
    QTextFrameFormat m_rootFrame;
    qreal m_indentWidth = 40;

    QPagedPaintDevice *m_device = nullptr;
    QRectF m_body;
    QPointF m_pageNumberAt;
    int m_horizontalMargin = 0, m_verticalMargin = 0;
    qint64 m_firstPageRecords = 0; // record lines on page 1, after the header
    qint64 m_pageRecords = 1;      // record lines on every later page
    qint64 m_pages = 1;
};

void ReportPrinter::Pages::setUp(QPagedPaintDevice *device)
{
    if (m_device == device)
        return;
    m_device = device;
    // An unpaginated document printed on a device without margins gets 2 mm of them.
    const QMarginsF m = device->pageLayout().margins(QPageLayout::Millimeter);
    if (m.left() == 0. && m.right() == 0. && m.top() == 0. && m.bottom() == 0.)
        device->setPageMargins(QMarginsF(2., 2., 2., 2.), QPageLayout::Millimeter);
    const qreal sourceDpiX = qt_defaultDpiX();
    const qreal sourceDpiY = qt_defaultDpiY();
    const qreal dpiScaleX = qreal(device->logicalDpiX()) / sourceDpiX;
    const qreal dpiScaleY = qreal(device->logicalDpiY()) / sourceDpiY;
    // 2 cm margins in the screen's units, scaled to the device by the layout.
    m_horizontalMargin = int((2 / 2.54) * sourceDpiX);
    m_verticalMargin = int((2 / 2.54) * sourceDpiY);
    m_body = QRectF(0, 0, device->width(), device->height());

    // Measured on a document of the first pages: the header and the records of page 1, then
    // those of page 2, whose count every later page holds too (their lines are alike). Enough
    // records to reach page 3 tell that page 2 is full.
    const qint64 total = m_records.count();
    qint64 measured = std::min<qint64>(total, 256);
    for (;;) {
        std::unique_ptr<QTextDocument> source(
            buildReportDocument(m_head, recordLines(0, measured)));
        std::unique_ptr<QTextDocument> document = pageDocument(source.get(), device, true);
        m_source = std::move(source);
        const int dpiy = device->logicalDpiY();
        m_pageNumberAt =
            QPointF(m_body.width() - m_horizontalMargin * dpiScaleX,
                    m_body.height() - m_verticalMargin * dpiScaleY +
                        QFontMetrics(document->defaultFont(), device).ascent() + 5 * dpiy / 72.0);
        (void)document->pageCount(); // the whole layout, not only what was drawn
        QVector<qint64> perPage;
        qint64 block = 0;
        const qint64 firstRecordBlock = m_head.size() + (m_head.isEmpty() ? 1 : 0);
        for (QTextBlock b = document->begin(); b.isValid(); b = b.next(), ++block) {
            const QTextLayout *layout = b.layout();
            qreal y = layout->position().y();
            if (layout->lineCount() > 0)
                y += layout->lineAt(0).y();
            const qint64 page = qint64(std::floor(y / m_body.height()));
            if (perPage.size() <= page)
                perPage.resize(page + 1);
            if (block >= firstRecordBlock)
                ++perPage[page];
        }
        if (measured == total || perPage.size() >= 3) {
            m_firstPageRecords = perPage.value(0);
            m_pageRecords = std::max<qint64>(1, perPage.value(1));
            break;
        }
        measured = std::min(total, measured * 4);
    }
    m_pages = total <= m_firstPageRecords
                  ? 1
                  : 1 + (total - m_firstPageRecords + m_pageRecords - 1) / m_pageRecords;
    release();
}

// The editor lets go of the page's document before it goes.
void ReportPrinter::Pages::release()
{
    m_editor.setDocument(m_idle);
    m_source.reset();
}

qint64 ReportPrinter::Pages::count(QPagedPaintDevice *device)
{
    setUp(device);
    return m_pages;
}

QString ReportPrinter::Pages::recordLines(qint64 from, qint64 to) const
{
    QString text;
    for (qint64 i = from; i < to; ++i)
        text += m_records.line(i) + QLatin1Char('\n');
    return text;
}

// The clone QTextDocument::print() makes of the editor's document, laid out on the device.
std::unique_ptr<QTextDocument>
ReportPrinter::Pages::pageDocument(QTextDocument *source, QPagedPaintDevice *device, bool inEditor)
{
    // What the editor gives its document is taken once and given to every page's document:
    // setting each of them in the editor would lay it out for the screen for nothing.
    if (inEditor) {
        m_editor.setDocument(source);
        m_textOption = source->defaultTextOption();
        m_defaultFont = source->defaultFont();
        m_rootFrame = source->rootFrame()->frameFormat();
        m_indentWidth = source->indentWidth();
    } else {
        source->setDefaultTextOption(m_textOption);
        source->setDefaultFont(m_defaultFont);
        source->rootFrame()->setFrameFormat(m_rootFrame);
        source->setIndentWidth(m_indentWidth);
    }
    std::unique_ptr<QTextDocument> document(source->clone());
    for (QTextBlock from = source->firstBlock(), to = document->firstBlock();
         from.isValid() && to.isValid(); from = from.next(), to = to.next())
        to.layout()->setFormats(from.layout()->formats());
    document->documentLayout()->setPaintDevice(device);
    QTextFrameFormat frame = document->rootFrame()->frameFormat();
    frame.setLeftMargin(m_horizontalMargin);
    frame.setRightMargin(m_horizontalMargin);
    frame.setTopMargin(m_verticalMargin);
    frame.setBottomMargin(m_verticalMargin);
    document->rootFrame()->setFrameFormat(frame);
    document->setPageSize(m_body.size());
    return document;
}

// The lines of page `page`, and the first line of the next page: the whole document's layout
// moves that line down from the foot of this page, so this page draws it too (outside its
// clip, where it leaves nothing to see but its bytes in a PDF).
std::unique_ptr<QTextDocument> ReportPrinter::Pages::documentOfPage(qint64 page,
                                                                    QPagedPaintDevice *device)
{
    const qint64 total = m_records.count();
    const qint64 from = page == 1 ? 0 : m_firstPageRecords + (page - 2) * m_pageRecords;
    const qint64 to = std::min(total, (page == 1 ? m_firstPageRecords : from + m_pageRecords) + 1);
    std::unique_ptr<QTextDocument> next(page == 1
                                            ? buildReportDocument(m_head, recordLines(from, to))
                                            : recordsDocument(recordLines(from, to), nullptr));
    std::unique_ptr<QTextDocument> document = pageDocument(next.get(), device, false);
    m_source = std::move(next); // the editor's earlier document goes now that it has another
    return document;
}

// As the whole document's page `page`: the painter moved up by the pages before it, and the
// lines drawn where that document has them. Far down a long report those places no longer fit
// the layout's fixed-point numbers; such pages are drawn at their own top instead, alike to
// the eye.
void ReportPrinter::Pages::drawPage(QPainter &painter, QTextDocument &document, qint64 page) const
{
    const qreal height = m_body.height();
    const bool inPlace = (double(page) + 1) * height < double(1 << 25);
    const qreal shift = inPlace ? qreal(page - 1) * height : 0;
    painter.save();
    painter.translate(m_body.left(), m_body.top() - shift);
    const QRectF view(0, shift, m_body.width(), height);
    painter.setClipRect(view);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = view;
    context.palette.setColor(QPalette::Text, Qt::black);
    if (shift == 0) {
        document.documentLayout()->draw(&painter, context);
    } else {
        // The page's lines, each where the whole document lays it out; laid out first, as
        // the document's own drawing would.
        (void)document.documentLayout()->documentSize();
        const QPen pen = painter.pen();
        painter.setPen(context.palette.color(QPalette::Text));
        for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
            b.layout()->draw(&painter, QPointF(0, shift), {}, view);
        painter.setPen(pen);
    }
    painter.setClipping(false);
    painter.setFont(QFont(document.defaultFont()));
    const QString number = QString::number(page);
    painter.drawText(qRound(m_pageNumberAt.x() - painter.fontMetrics().horizontalAdvance(number)),
                     qRound(m_pageNumberAt.y() + view.top()), number);
    painter.restore();
}

bool ReportPrinter::Pages::print(QPagedPaintDevice *device, const Progress &progress)
{
    setUp(device);
    QPainter painter(device);
    if (!painter.isActive())
        return false;
    for (qint64 page = 1; page <= m_pages; ++page) {
        if (page > 1 && !device->newPage()) {
            release();
            return false;
        }
        std::unique_ptr<QTextDocument> document = documentOfPage(page, device);
        drawPage(painter, *document, page);
        if (progress && !progress(page, m_pages)) {
            // Abandoned before the painting ends, which would send the pages so far: the
            // Windows printer drops the document then.
            if (auto *printer = dynamic_cast<QPrinter *>(device))
                printer->abort();
            release();
            return false;
        }
    }
    release();
    return true;
}

ReportPrinter::ReportPrinter(const QVector<ReportLine> &head, const ReportTableLines &records,
                             const QFont &editorFont)
    : m_pages(std::make_unique<Pages>(head, records, editorFont))
{}

ReportPrinter::~ReportPrinter() = default;

qint64 ReportPrinter::pageCount(QPagedPaintDevice *device)
{
    return m_pages->count(device);
}

bool ReportPrinter::print(QPagedPaintDevice *device, const Progress &progress)
{
    return m_pages->print(device, progress);
}

} // namespace tirel

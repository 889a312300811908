// The report printed page by page: the same PDF, byte for byte but its dates, as the report's
// editor prints the whole document, and a page count that is the count of those pages.
#include "archive/headerdecoder.h"
#include "archive/report.h"
#include "ui/fonts.h"
#include "viewers/reportprint.h"

#include "shellfixtures.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>

using namespace tirel;
using namespace shellfixtures;

namespace {

// The input shared by both ways of printing: head holds finished lines, while record lines are
// fetched from records by index.
struct Report {
    QVector<ReportLine> head;
    ReportTableLines records;
};

// Without the table, the head is the header block alone and records is never started, so the
// header view relies on its count being zero.
Report reportOf(const QByteArray &archive, bool table)
{
    Report r;
    const ArchiveHeader header = headerAt(archive);
    const quint8 kind = DetectArchiveKind(header);
    HeaderTexts texts;
    DecodeArchiveHeader(header, kind, texts, QLatin1Char(','));
    const RecordParameters params = ReadRecordParameters(header, kind);
    r.head = ReportHeaderLines(kind, texts);
    if (table) {
        r.head += ReportTableHeadLines(params.FlowUnit);
        r.records.start(archive, params, 2026);
    }
    return r;
}

// A PDF of A4 pages into memory, as "сохранить в PDF" writes it.
template <typename Print> QByteArray pdfOf(Print print)
{
    // The inner block destroys the writer before the buffer is read, so nothing of the PDF can
    // still be pending.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(QStringLiteral("Tirel document"));
        writer.setCreator(QStringLiteral("ТИРЕЛ-01"));
        writer.setPageSize(QPageSize(QPageSize::A4));
        print(writer);
    }
    // The dates of the file are its only difference.
    const QByteArray bytes = buffer.data();
    // Latin-1 maps every byte to one character and back, so the text replacement leaves all other
    // bytes of the PDF as they were.
    static const QRegularExpression date(QStringLiteral("\\(D:[^)]*\\)"));
    return QString::fromLatin1(bytes).replace(date, QStringLiteral("(D:)")).toLatin1();
}

int pagesOf(const QByteArray &pdf)
{
    // The line end after /Page keeps the page tree's /Type /Pages from being counted as a page.
    return int(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r"));
}

} // namespace

class TestReportPrint : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void asTheWholeDocument_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<bool>("table");
        QTest::newRow("header view") << archive(2, 40) << false;
        QTest::newRow("no records") << header(1) << true;
        QTest::newRow("one page") << archive(1, 20) << true;
        QTest::newRow("page 1 just full") << archive(1, 60) << true;
        QTest::newRow("two pages") << archive(2, 120) << true;
        QTest::newRow("kind 3, many pages") << archive(3, 2000) << true;
    }

    void asTheWholeDocument()
    {
        QFETCH(QByteArray, archive);
        QFETCH(bool, table);
        const Report r = reportOf(archive, table);
        const QFont font = FixedFont(12);

        // The whole report in the report's editor, printed by the editor.
        const QByteArray whole = pdfOf([&](QPdfWriter &writer) {
            QPlainTextEdit editor;
            editor.setReadOnly(true);
            editor.setLineWrapMode(QPlainTextEdit::NoWrap);
            editor.setFont(font);
            QString lines;
            // The lines come without a line end, so each record adds its own.
            for (qint64 i = 0; i < r.records.count(); ++i)
                lines += r.records.line(i) + QLatin1Char('\n');
            editor.setDocument(buildReportDocument(r.head, lines, &editor));
            editor.print(&writer);
        });
        qint64 counted = 0;
        const QByteArray paged = pdfOf([&](QPdfWriter &writer) {
            ReportPrinter printer(r.head, r.records, font);
            // Counting uses the same writer that prints next, so the byte comparison also shows
            // that counting leaves no trace in the file.
            counted = printer.pageCount(&writer);
            qint64 last = 0;
            // Returning false cancels the job, so a page total other than pageCount() gave makes
            // print() fail. A failed check leaves only this lambda; the comparisons below still
            // run.
            QVERIFY(printer.print(&writer, [&](qint64 printed, qint64 pages) {
                last = printed;
                return pages == counted;
            }));
            QCOMPARE(last, counted);
        });
        // The expected number is read from the editor's PDF, so the count is checked against
        // something the printer did not produce.
        QCOMPARE(counted, qint64(pagesOf(whole)));
        QCOMPARE(pagesOf(paged), pagesOf(whole));
        if (paged != whole) {
            // The first place they part, for the report; both files beside the test to compare.
            for (const auto &[name, bytes] :
                 {std::pair{"whole.pdf", &whole}, {"paged.pdf", &paged}}) {
                QFile file{QString::fromLatin1(name)};
                if (file.open(QIODevice::WriteOnly))
                    file.write(*bytes);
            }
            qsizetype at = 0;
            while (at < paged.size() && at < whole.size() && paged[at] == whole[at])
                ++at;
            // Shows up to 200 bytes on each side of the difference. Near the start mid() clips the
            // range: at byte 50 it gets position -150 and returns the first 250 bytes. Both
            // excerpts go into one arg() call, because a PDF contains percent signs and a second
            // call could take some of them for place markers.
            QFAIL(qPrintable(QStringLiteral("the PDFs part at byte %1 of %2:\n%3\n---\n%4")
                                 .arg(at)
                                 .arg(whole.size())
                                 .arg(QString::fromLatin1(whole.mid(at - 200, 400)),
                                      QString::fromLatin1(paged.mid(at - 200, 400)))));
        }
    }

    // A cancelled job stops at the page it was cancelled on.
    void cancelStops()
    {
        const Report r = reportOf(archive(1, 2000), true);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        ReportPrinter printer(r.head, r.records, FixedFont(12));
        // More than 5 pages ensure that a stop on page 4 falls inside the job and not at its end.
        QVERIFY(printer.pageCount(&writer) > 5);
        qint64 last = 0;
        // Pages 1 to 3 return true and page 4 returns false. A further report after that would
        // move last past 4.
        QVERIFY(!printer.print(&writer, [&](qint64 printed, qint64) {
            last = printed;
            return printed < 4;
        }));
        QCOMPARE(last, qint64(4));
    }
};

// The reference editor is a widget, so a full QApplication is needed.
QTEST_MAIN(TestReportPrint)
#include "tst_reportprint.moc"

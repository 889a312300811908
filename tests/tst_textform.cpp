/*
 * Drives the report window through QtTest on real work files in a temporary folder, and compares
 * what it shows, copies, prints and saves with results computed from the same archive bytes. A
 * test builds a Fixture, writes an archive and opens the window with show(), waits with fill()
 * when the table view still has record lines to come, then presses buttons or keys. File dialogs,
 * questions and error boxes go to scripted prompts: answers are queued before the click, and the
 * list of what was shown is checked after it. The override cursor and the default locale outlive a
 * Fixture, so they are put back between tests.
 */
#include "archive/cp1251.h"
#include "archive/csvexport.h"
#include "archive/headerdecoder.h"
#include "archive/inputfile.h"
#include "archive/recorddecoder.h"
#include "archive/report.h"
#include "fulldisk.h"
#include "scriptedprompts.h"
#include "shellfixtures.h"
#include "testpaths.h"
#include "viewers/reportview.h"
#include "viewers/textform.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

using namespace tirel;
using namespace shellfixtures;

namespace {
// The year of the Fixture's clock. Expected texts must be built with the same year, because a
// record's day and month become a date only together with it.
const int kYear = 2025;

// The faces a PDF embeds, as pdffonts lists them: the /BaseFont names without the subset tag.
QStringList pdfFaces(const QByteArray &pdf)
{
    // The optional group drops a tag of six capitals and a plus, so "/BaseFont /ABCDEF+Sans-Bold"
    // gives "Sans-Bold". The name ends at white space or a PDF delimiter.
    static const QRegularExpression baseFont(
        QStringLiteral("/BaseFont\\s*/(?:[A-Z]{6}\\+)?([^\\s/<>\\[\\]()]+)"));
    QStringList faces;
    // Latin-1 maps each byte to one character, so the binary streams of the PDF cannot upset the
    // search for the plain-text names.
    for (auto it = baseFont.globalMatch(QString::fromLatin1(pdf)); it.hasNext();) {
        const QString face = it.next().captured(1);
        // Several font objects may name the same face; it is listed once, at its first appearance.
        if (!faces.contains(face))
            faces << face;
    }
    return faces;
}

// The report's labels are bold and its values regular: both faces are embedded.
bool hasRegularAndBold(const QStringList &faces)
{
    // Matches without regard to case, so "Sans-Bold" and "sansbold" both count as bold.
    const auto bold = [](const QString &face) {
        return face.contains(QLatin1String("Bold"), Qt::CaseInsensitive);
    };
    // At least one face is bold and at least one is not: {"Sans", "Sans-Bold"} passes and
    // {"Sans-Bold"} alone fails. An empty list fails too, since any_of finds nothing in it.
    return std::any_of(faces.begin(), faces.end(), bold) &&
           !std::all_of(faces.begin(), faces.end(), bold);
}
} // namespace

// The slots ending in _data supply the rows for the test of the same name, and QtTest runs that
// test once per row. A test that builds its Fixture inside the body therefore starts each row with
// a new folder, state and window.
class TstTextForm : public QObject {
    Q_OBJECT

    struct Fixture {
        // The order of these members matters. The window is built last because it takes app and
        // prompts, and it is destroyed first, while both still exist; the folder is removed last,
        // after anything that could use its files.
        QTemporaryDir dir;
        LinkState link;
        AppState app{link};
        ScriptedPrompts prompts;
        TTextForm form{app, prompts};

        Fixture()
        {
            // Set after app has been built from link: the paths that the tests ask of app later
            // lead into this folder.
            link.WorkDir = dir.path();
            // A fixed date keeps the expected years and record times independent of the day the
            // tests run. Tests that need another year replace the clock before show().
            app.clock = std::make_shared<FixedClock>(QDateTime(QDate(kYear, 6, 1), QTime(12, 0)));
        }
        // Runs also when a failed check returns early from a test. The window is hidden while its
        // state is still alive, and the cursor stack, which belongs to the application, is emptied
        // so that a wait cursor does not reach the next row.
        ~Fixture()
        {
            form.hide();
            while (QApplication::overrideCursor())
                QApplication::restoreOverrideCursor();
        }
        // Shows the window on `bytes` in the given view, as the viewer loop would.
        void show(const QByteArray &bytes, ViewValue view)
        {
            // The archive has to be on disk and NextView set before form.show(), because showing
            // the window is what reads both.
            QVERIFY(writeFile(app.smallPath(), bytes));
            app.NextView = view;
            form.show();
        }
        // QTRY_VERIFY runs the event loop while it waits, which lets the fill timer fire. Where no
        // fill is pending, as in the header view, it returns at once.
        void fill() { QTRY_VERIFY(!form.fillPending()); }
        // The index in this list is the line number in the view. Tests read it mostly with
        // value(), which gives an empty string past the end, where operator[] would assert.
        QStringList lines() const { return form.RichEdit->toPlainText().split(QChar(u'\n')); }
    };

private Q_SLOTS:
    // The expected file filters and decimal signs depend on the default locale, so it is set here
    // and not taken from the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian)); }

    // QtTest calls this after each test row. The loop is needed because override cursors stack:
    // one restore would undo just the topmost.
    void cleanup()
    {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }

    // The enum values are cast to int because QtTest checks that the type of a streamed value
    // matches its column. Kind 2 labels its first field with a well number where kinds 1 and 3
    // have the object.
    void views_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("headingShown");
        QTest::addColumn<QString>("objectLabel");
        QTest::newRow("header kind 1")
            << 1 << int(ViewHeader) << "Краткие сведения" << false << "     объект:";
        QTest::newRow("table kind 1")
            << 1 << int(ViewTable) << "Табличное представление" << true << "     объект:";
        QTest::newRow("header kind 2")
            << 2 << int(ViewHeader) << "Краткие сведения" << false << "     № скважины:";
        QTest::newRow("table kind 3")
            << 3 << int(ViewTable) << "Табличное представление" << true << "     объект:";
    }

    // Caption, buttons, the header block and the table lines with their styles.
    void views()
    {
        QFETCH(int, kind);
        QFETCH(int, view);
        QFETCH(QString, caption);
        QFETCH(bool, headingShown);
        QFETCH(QString, objectLabel);
        Fixture f;
        const int records = 12;
        const QByteArray bytes = archive(kind, records);
        // ArchiveKind has not been set, so the kind compared below is the one the window worked
        // out from the archive bytes.
        f.show(bytes, ViewValue(view));

        QCOMPARE(f.form.windowTitle(), caption);
        QCOMPARE(f.form.btnHeading->isVisible(), headingShown);
        QCOMPARE(f.form.btnText->isVisible(), !headingShown);
        // The requested view has been used up by now. With ViewClose already in place, a window
        // closed by its close box ends the viewing without further work, and the view buttons
        // overwrite it.
        QCOMPARE(f.app.NextView, quint8(ViewClose));
        QCOMPARE(f.app.ArchiveKind, quint8(kind));
        // Just the table view puts off part of its work. Until the fill is done the panel asks the
        // operator to wait and the wait cursor is on; afterwards both are back to idle.
        QCOMPARE(f.form.fillPending(), view == ViewTable);
        if (view == ViewTable) {
            QCOMPARE(f.form.PanelMsg->text(),
                     QStringLiteral("Выполняется подготовка данных, ждите..."));
            QVERIFY(QApplication::overrideCursor());
            f.fill();
            QVERIFY(!QApplication::overrideCursor());
        }
        QCOMPARE(f.form.PanelMsg->text(), QDir::toNativeSeparators(f.app.workDir()));

        // The expected values come from decoding the same header bytes here, with the same decimal
        // separator, so the test checks the placing of the texts and not the decoder.
        HeaderTexts texts;
        DecodeArchiveHeader(headerAt(bytes), quint8(kind), texts, operatorDecimalSeparator());
        const RecordParameters params = ReadRecordParameters(headerAt(bytes), quint8(kind));
        const QStringList lines = f.lines();
        QCOMPARE(lines.value(0), QString());
        QCOMPARE(lines.value(1), objectLabel);
        QCOMPARE(lines.value(2), QString(52, QLatin1Char(' ')) + texts.ObjectText);
        QCOMPARE(lines.value(23), QString(52, QLatin1Char(' ')) + texts.VolumeText);

        // Pairs the two properties so that one comparison covers both and a failure points at the
        // line that was asked for.
        const auto style = [&f](int line) {
            const ReportLine shown = f.form.RichEdit->line(line);
            return qMakePair(shown.bold, shown.pointSize);
        };
        QCOMPARE(style(1), qMakePair(true, 12));
        QCOMPARE(style(2), qMakePair(false, 12));
        if (view == ViewHeader) {
            QCOMPARE(lines.size(), 24);
            return;
        }
        QCOMPARE(lines.size(), 27 + records);
        QCOMPARE(lines.value(25),
                 QStringLiteral("      Дата и время измерения,       Измеренное значение,"));
        QCOMPARE(lines.value(26),
                 QStringLiteral("      месяц/день/час-мин:сек                 ") + params.FlowUnit);
        QCOMPARE(style(25), qMakePair(true, 12));
        QCOMPARE(style(27), qMakePair(false, 8));
        QCOMPARE(style(26 + records), qMakePair(false, 8));
        const QString expected = ReportTableText(bytes, params, kYear);
        // ReportTableText ends each record with a line break, while the text of the view has none
        // after its last line; one is added before comparing.
        QCOMPARE(lines.mid(27).join(QChar(u'\n')) + QChar(u'\n'), expected);
        QVERIFY(lines.value(31).endsWith(QStringLiteral(" Q>Qmax")));
        // The view starts at the top of the report.
        QCOMPARE(f.form.RichEdit->cursorPosition(), ReportView::Position());
        QCOMPARE(f.form.RichEdit->firstVisibleLine(), 0);
    }

    // The view draws the same lines as the report's text: copying everything gives the header
    // block, the column head and the record lines that ReportTableText writes.
    void copyEverything()
    {
        Fixture f;
        const QByteArray bytes = archive(2, 40);
        f.show(bytes, ViewTable);
        f.fill();
        HeaderTexts texts;
        DecodeArchiveHeader(headerAt(bytes), 2, texts, operatorDecimalSeparator());
        const RecordParameters params = ReadRecordParameters(headerAt(bytes), 2);
        QStringList expected;
        // Builds the text that stands above the records from the same line lists the report uses,
        // so the comparison also covers the blank lines among them.
        for (const ReportLine &line :
             ReportHeaderLines(2, texts) + ReportTableHeadLines(params.FlowUnit))
            expected << line.text;
        QString records = ReportTableText(bytes, params, kYear);
        records.chop(1); // no line break after the last line
        const QString all = expected.join(QChar(u'\n')) + QChar(u'\n') + records;

        ReportView *view = f.form.RichEdit;
        // Nothing may be selected before Ctrl+A, and the clipboard is emptied, so the text
        // compared below can have come only from these two keystrokes.
        QVERIFY(!view->hasSelection());
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), all);
        QCOMPARE(view->toPlainText(), all);
    }

    // A selection made with the mouse, extended with Shift and a click, copied with Ctrl+C; the
    // keys of a read-only editor scroll.
    void mouseSelectionAndKeys()
    {
        Fixture f;
        // The size is set before showing: 327 lines cannot fit into a window 400 pixels high,
        // which the scrolling checks further down rely on.
        f.form.resize(800, 400);
        f.show(archive(1, 300), ViewTable);
        f.fill();
        // Mouse positions are computed from the layout, so the window must be on screen at its
        // final size first.
        QVERIFY(QTest::qWaitForWindowExposed(&f.form));
        ReportView *view = f.form.RichEdit;
        QWidget *port = view->viewport();
        // Mouse events go to the viewport, so positions are taken in its coordinates. The small
        // shift moves the point off the corner of the character and into its line, so rounding to
        // whole pixels cannot land on the line above.
        const auto at = [view](qint64 line, int column) {
            return (view->pointOf({line, column}) + QPointF(1, 3)).toPoint();
        };
        QTest::mousePress(port, Qt::LeftButton, {}, at(28, 18));
        QTest::mouseMove(port, at(29, 40));
        QTest::mouseRelease(port, Qt::LeftButton, {}, at(30, 32));
        const QString selected = view->line(28).text.mid(18) + QChar(u'\n') + view->line(29).text +
                                 QChar(u'\n') + view->line(30).text.left(32);
        QCOMPARE(view->selectedText(), selected);
        QTest::mouseClick(port, Qt::LeftButton, Qt::ShiftModifier, at(31, 3));
        QCOMPARE(view->selectedText(), selected + view->line(30).text.mid(32) + QChar(u'\n') +
                                           view->line(31).text.left(3));
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), view->selectedText());
        // A click without Shift starts again with nothing selected.
        QTest::mouseClick(port, Qt::LeftButton, {}, at(29, 5));
        QVERIFY(!view->hasSelection());

        // End must bring the last line fully into view. An empty rectangle would mean that the
        // line is not shown, and the half pixel allows for fractional line heights.
        QTest::keyClick(view, Qt::Key_End);
        const qint64 last = view->firstVisibleLine();
        QVERIFY(last > 0);
        QVERIFY(!view->lineRect(view->lineCount() - 1).isEmpty());
        QVERIFY(view->lineRect(view->lineCount() - 1).bottom() <= port->height() + 0.5);
        QTest::keyClick(view, Qt::Key_Space, Qt::ShiftModifier);
        QVERIFY(view->firstVisibleLine() < last);
        QTest::keyClick(view, Qt::Key_Home);
        QCOMPARE(view->firstVisibleLine(), 0);
        // In an editor with a caret, Down would first move the caret and leave the text in place.
        // Here it scrolls by exactly one line, from 0 to 1.
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->firstVisibleLine(), 1);
        QTest::keyClick(view, Qt::Key_PageDown);
        // Asks for more than half a page and not for an exact count, because the number of visible
        // lines depends on the fonts of the system.
        QVERIFY(view->firstVisibleLine() > 1 + view->visibleLineCount() / 2);
    }

    // The largest archive a file may hold (16 MiB of records): lines anywhere in it as the
    // saved report has them, a selection across a screenful, and a save equal to
    // `tirel report`.
    void largestArchive()
    {
#ifdef TIREL_SANITIZED_BUILD
        QSKIP("the largest archive takes minutes under the sanitizers; the normal build checks it");
#endif
        Fixture f;
        // `tirel report` reads record times in the year of the real clock.
        f.app.clock = std::make_shared<FixedClock>(QDateTime::currentDateTime());
        // The biggest archive the fixture is asked for serves as the building block. Its records,
        // without the header, are appended again and again while a whole block still fits.
        const QByteArray one = archive(1, 65535);
        QByteArray big = one;
        const QByteArray records = one.mid(HeaderSize);
        while (big.size() + records.size() <= MaxArchiveFileSize)
            big += records;
        // Fills the remainder with whole records of 3 bytes: 100 bytes left would take 99. A cut
        // record at the end would upset the count below.
        big += records.left(int((MaxArchiveFileSize - big.size()) / 3 * 3));
        f.show(big, ViewTable);
        f.fill();
        ReportView *view = f.form.RichEdit;
        const qint64 count = (big.size() - HeaderSize) / 3;
        // With 16 MiB of records at 3 bytes each this is about 5.6 million lines, which is why
        // line numbers are qint64 here.
        QCOMPARE(view->lineCount(), 27 + count);

        const QString saved = f.dir.filePath(QStringLiteral("report.txt"));
        // The queued path is the answer to the save dialog that the click opens. The click returns
        // when the save is over, so its result can be checked on the next line.
        f.prompts.savePaths.enqueue(saved);
        f.form.btnSave->click();
        // A second prompt would be an error box. On failure the message lists the texts shown,
        // which tells the reason.
        QVERIFY2(f.prompts.texts().size() == 1 && f.prompts.shown[0].kind == "save",
                 qPrintable(f.prompts.texts().join('|')));
        const QString reference = f.dir.filePath(QStringLiteral("reference.txt"));
        QProcess tirel;
        // Runs the built command on the same work file, so its output is a reference made outside
        // the window's process.
        tirel.start(tirel::test::buildPath(QStringLiteral("/tirel")),
                    {QStringLiteral("report"), f.app.smallPath(), QStringLiteral("-o"), reference});
        QVERIFY(tirel.waitForFinished(50000));
        QCOMPARE(tirel.exitCode(), 0);

        // The saved file equals the command's, piece by piece; on the way, the record lines
        // at the start (an over-range mark among them), in the middle and at the end are
        // taken for the view.
        QFile a(saved), b(reference);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(a.size(), b.size());
        const QList<qint64> wanted{0, 4, count / 2, count - 1};
        QMap<qint64, QByteArray> fileLines;
        // Reads line by line, so neither file is held in memory as a whole. Running to the end of
        // the first file is enough because the sizes were found equal.
        for (qint64 n = 0; !a.atEnd(); ++n) {
            const QByteArray lineA = a.readLine(), lineB = b.readLine();
            if (lineA != lineB)
                QFAIL(qPrintable(QStringLiteral("line %1 differs").arg(n + 1)));
            // Nine lines stand above the records in the saved file, so line n holds record n - 9.
            // The view has 27 lines there, and the two numberings must not be mixed.
            if (n >= 9 && wanted.contains(n - 9))
                fileLines.insert(n - 9, lineA);
        }
        const QString unit = ReadRecordParameters(headerAt(big), 1).FlowUnit;
        for (const qint64 r : wanted) {
            const QString file = fromCp1251(fileLines.value(r)).chopped(2); // CR LF
            // A line of the file is a 14-character time, the value, one separator and the unit.
            // With a 4-character unit, a line of 27 characters leaves 27 - 14 - 1 - 4 = 8 for the
            // value.
            const QString value = file.mid(14, file.size() - 14 - 1 - unit.size());
            // An over-range mark starts with " Q" and is shown as it stands in the file. A number
            // is stripped and set right-aligned in 8 characters, as the view's column has it.
            const QString shown =
                value.startsWith(QStringLiteral(" Q")) ? value : value.trimmed().rightJustified(8);
            QCOMPARE(view->line(27 + r).text,
                     QString(18, QChar(u' ')) + file.left(14) + QString(33, QChar(u' ')) + shown);
            QCOMPARE(view->line(27 + r).pointSize, 8);
        }
        QVERIFY(view->line(27 + 4).text.endsWith(QStringLiteral(" Q>Qmax")));

        // Scrolled to the middle, a selection from one screenful into the next.
        view->scrollToLine(27 + count / 2);
        QCOMPARE(view->firstVisibleLine(), 27 + count / 2);
        QVERIFY(!view->lineRect(27 + count / 2).isEmpty());
        const qint64 top = view->firstVisibleLine();
        const qint64 page = view->visibleLineCount();
        QVERIFY(page > 3);
        // The selection starts on the third visible line and ends ten lines past the page, so part
        // of its text belongs to lines that are not on screen.
        view->setSelection({top + 2, 18}, {top + page + 10, 32});
        QStringList expected{view->line(top + 2).text.mid(18)};
        for (qint64 i = top + 3; i < top + page + 10; ++i)
            expected << view->line(i).text;
        expected << view->line(top + page + 10).text.left(32);
        QCOMPARE(view->selectedText(), expected.join(QChar(u'\n')));
        view->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), view->selectedText());
        QTest::keyClick(view, Qt::Key_End);
        // Repeated at this size because the last line must stay reachable when the report has
        // millions of lines.
        QVERIFY(!view->lineRect(view->lineCount() - 1).isEmpty());
    }

    void archiveNote_data()
    {
        QTest::addColumn<bool>("download");
        QTest::addColumn<QString>("note"); // empty: the work directory
        QTest::newRow("opened file") << false << QString();
        QTest::newRow("downloaded set") << true << QStringLiteral("файл №3");
    }

    void archiveNote()
    {
        QFETCH(bool, download);
        QFETCH(QString, note);
        Fixture f;
        // Set for both rows, so the number alone must not bring up the file note. What differs
        // between the rows is whether the file at bigPath() exists.
        f.app.CurrentArchive = 3;
        if (download)
            QVERIFY(writeFile(f.app.bigPath(), QByteArray(200, '\xFF')));
        f.show(archive(1, 3), ViewHeader);
        QCOMPARE(f.form.PanelMsg->text(),
                 note.isEmpty() ? QDir::toNativeSeparators(f.app.workDir()) : note);
#ifdef Q_OS_WIN
        // The work folder as Windows writes it, never "C:/users/...".
        QVERIFY2(!f.form.PanelMsg->text().contains(QLatin1Char('/')),
                 qPrintable(f.form.PanelMsg->text()));
#endif
    }

    void kindIsKeptOnceKnown()
    {
        Fixture f;
        f.app.ArchiveKind = 2; // set by the summary window for the whole set
        f.show(archive(1, 3), ViewHeader);
        QCOMPARE(f.app.ArchiveKind, quint8(2));
        QCOMPARE(f.lines().value(1), QStringLiteral("     № скважины:"));
    }

    void navigation_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("nextView");
        QTest::newRow("table") << 4 << "text" << true << int(ViewTable);
        QTest::newRow("chart") << 4 << "graph" << true << int(ViewChart);
        QTest::newRow("heading") << 4 << "heading" << true << int(ViewHeader);
        QTest::newRow("close") << 4 << "close" << true << int(ViewClose);
        // Without records the text and chart buttons leave the window open and NextView at
        // ViewClose, while the heading button still works because a header is there to show.
        QTest::newRow("table, no records") << 0 << "text" << false << int(ViewClose);
        QTest::newRow("chart, no records") << 0 << "graph" << false << int(ViewClose);
        QTest::newRow("heading, no records") << 0 << "heading" << true << int(ViewHeader);
        QTest::newRow("close, no records") << 0 << "close" << true << int(ViewClose);
    }

    // "Нет данных" guards the table and chart buttons of an archive of 27 bytes.
    void navigation()
    {
        QFETCH(int, records);
        QFETCH(QString, button);
        QFETCH(bool, closes);
        QFETCH(int, nextView);
        Fixture f;
        QVERIFY(writeFile(f.app.bigPath(), QByteArray(200, '\xFF'))); // keep the work file
        f.show(archive(1, records), ViewTable);
        f.fill();
        // A name other than the first three falls through to the close button, so a new row in the
        // table needs its own branch here.
        QToolButton *b = button == "text"      ? f.form.btnText
                         : button == "graph"   ? f.form.btnGraph
                         : button == "heading" ? f.form.btnHeading
                                               : f.form.btnClose;
        // The text button is hidden in the table view, but click() needs a button to be enabled,
        // not visible, so one starting view serves for the four buttons.
        b->click();
        QCOMPARE(f.form.isVisible(), !closes);
        QCOMPARE(f.app.NextView, quint8(nextView));
        // The message is expected exactly when the window stays open; a successful change of view
        // must show no box at all.
        QCOMPARE(f.prompts.texts(), closes ? QStringList() : QStringList{"Нет данных"});
        if (!closes)
            QCOMPARE(f.prompts.shown.value(0).kind, QStringLiteral("confirm"));
    }

    void workFileDeletion_data()
    {
        QTest::addColumn<bool>("download");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("survives");
        // An opened file's work copy goes when viewing ends, by whichever way the window is
        // closed. It stays on the way to the chart, which is the next view of the same archive,
        // and it stays for a downloaded set.
        QTest::newRow("opened, close box") << false << "closebox" << false;
        QTest::newRow("opened, close button") << false << "close" << false;
        QTest::newRow("opened, Escape") << false << "escape" << false;
        QTest::newRow("opened, to chart") << false << "graph" << true;
        QTest::newRow("downloaded, close box") << true << "closebox" << true;
    }

    void workFileDeletion()
    {
        QFETCH(bool, download);
        QFETCH(QString, how);
        QFETCH(bool, survives);
        Fixture f;
        if (download)
            QVERIFY(writeFile(f.app.bigPath(), QByteArray(200, '\xFF')));
        f.show(archive(1, 5), ViewTable);
        f.fill();
        // Each branch closes the window by a different route, and the chart button is the
        // fallback. The checks below hold for any of them.
        if (how == "closebox")
            f.form.close();
        else if (how == "close")
            f.form.btnClose->click();
        else if (how == "escape")
            QTest::keyClick(&f.form, Qt::Key_Escape);
        else
            f.form.btnGraph->click();
        QVERIFY(!f.form.isVisible());
        QCOMPARE(QFileInfo::exists(f.app.smallPath()), survives);
        // Closing neither removes the file of a downloaded set nor creates one for an opened file.
        QVERIFY(QFileInfo::exists(f.app.bigPath()) == download);
    }

    // Closing before the timer fires must not fill the report later behind the next view.
    void closingCancelsPendingFill()
    {
        Fixture f;
        QVERIFY(writeFile(f.app.bigPath(), QByteArray(200, '\xFF')));
        f.show(archive(1, 20), ViewTable);
        // The fill has to be pending at this point, or the rest would show nothing about
        // cancelling it.
        QVERIFY(f.form.fillPending());
        f.form.btnGraph->click();
        QVERIFY(!f.form.fillPending());
        QVERIFY(!QApplication::overrideCursor());
        // Keeps the event loop running for a while, so that a timer left active would get its
        // chance to fire.
        QTest::qWait(250);
        // The header block and the column head were there from the moment of showing; the 20
        // record lines must not have been added.
        QCOMPARE(f.lines().size(), 27);
    }

    void fillFailure_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("year");
        QTest::addColumn<QString>("error"); // empty: filled
        // Day and month are written as their decimal digits in hexadecimal: 0x29 and 0x02 are 29
        // February. That date exists in 2024 and not in 2025, so the last two rows differ by the
        // clock alone.
        QTest::newRow("day 0") << 0x00 << 0x03 << 2025
                               << QStringLiteral("'00.03 14:30:00' is not a valid date and time");
        QTest::newRow("29 February, common year")
            << 0x29 << 0x02 << 2025
            << QStringLiteral("'29.02 14:30:00' is not a valid date and time");
        QTest::newRow("29 February, leap year") << 0x29 << 0x02 << 2024 << QString();
    }

    // The start is read in the year of the application's clock. A start that is no date gives
    // the error box, and the window comes back to idle all the same.
    void fillFailure()
    {
        QFETCH(int, day);
        QFETCH(int, month);
        QFETCH(int, year);
        QFETCH(QString, error);
        Fixture f;
        // Replaces the Fixture's clock before the window is shown, since the year is taken from it
        // when the records are dated.
        f.app.clock = std::make_shared<FixedClock>(QDateTime(QDate(year, 6, 1), QTime(12, 0)));
        f.show(archive(1, 5, quint8(day), quint8(month)), ViewTable);
        // The pending state must end after a failure as well; otherwise this wait would run out.
        f.fill();
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(f.form.PanelMsg->text(), QDir::toNativeSeparators(f.app.workDir()));
        if (error.isEmpty()) {
            QVERIFY(f.prompts.shown.isEmpty());
            QCOMPARE(f.lines().size(), 27 + 5);
            // The first record has the start time itself. Trimmed of its indent, the line begins
            // with the 14 characters of the stamp.
            QCOMPARE(f.lines().value(27).trimmed().left(14), QStringLiteral("29.02 14:30:00"));
            return;
        }
        QCOMPARE(f.prompts.texts(), QStringList{error});
        QCOMPARE(f.prompts.shown.value(0).kind, QStringLiteral("error"));
        QCOMPARE(f.lines().size(), 27); // header block and column head, no record lines
    }

    void shortWorkFile_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        // One byte short of the 27-byte header, the longest file that still has no complete
        // header.
        QTest::newRow("26 bytes") << 26;
    }

    // No header to show: a box names the problem and the window closes with ViewClose.
    void shortWorkFile()
    {
        QFETCH(int, size);
        Fixture f;
        f.show(QByteArray(size, '\x11'), ViewHeader);
        // Waits in the event loop, which allows the window to close itself a little after it was
        // shown.
        QTRY_VERIFY(!f.form.isVisible());
        QCOMPARE(f.app.NextView, quint8(ViewClose));
        QCOMPARE(f.prompts.shown.size(), 1);
        QCOMPARE(f.prompts.shown[0].kind, QStringLiteral("error"));
        // The number looked for is the size of the header, so the operator learns how long the
        // file has to be.
        QVERIFY(f.prompts.shown[0].text.contains(QStringLiteral("27")));
        // The file counts as opened and viewing has ended, so the work copy is removed as after an
        // ordinary close.
        QVERIFY(!QFileInfo::exists(f.app.smallPath()));
    }

    void save_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("view");
        QTest::newRow("kind 1, header view") << 1 << int(ViewHeader);
        QTest::newRow("kind 2, table view") << 2 << int(ViewTable);
        QTest::newRow("kind 3, table view") << 3 << int(ViewTable);
    }

    // The saved file holds the report bytes, whichever view is shown.
    void save()
    {
        QFETCH(int, kind);
        QFETCH(int, view);
        Fixture f;
        const QByteArray bytes = archive(kind, 40);
        f.show(bytes, ViewValue(view));
        f.fill();
        const QString path = f.dir.filePath(QStringLiteral("отчёт.txt"));
        // The path already exists, so the save has to replace the content and not append to it or
        // refuse.
        QVERIFY(writeFile(path, "old content"));
        f.prompts.savePaths.enqueue(path);
        f.form.btnSaveClick();
        QCOMPARE(f.prompts.shown.value(0).text, QStringLiteral("текстовые файлы|*.txt"));
        QCOMPARE(f.prompts.shown.value(0).caption, QStringLiteral("Сохранить как текст"));

        HeaderTexts texts;
        DecodeArchiveHeader(headerAt(bytes), quint8(kind), texts, operatorDecimalSeparator());
        // The expected bytes include the records even for the header view, which does not show
        // them: the save works from the archive and not from the text on screen.
        const QByteArray expected = SavedReportBytes(
            bytes, quint8(kind), texts, ReadRecordParameters(headerAt(bytes), quint8(kind)), kYear);
        const QByteArray saved = readFile(path);
        QCOMPARE(saved, expected);
        // Nine lines come before the 40 records, and each line ends in CR LF, the last one too,
        // which makes 49.
        QCOMPARE(saved.count("\r\n"), 9 + 40);
        QVERIFY(saved.endsWith("\r\n"));
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(f.prompts.shown.size(), 1); // no error box
    }

    // Every show decodes its archive afresh: after an archive of hot water, one with a liquid
    // code above 7 shows a blank liquid on screen and saves the bytes that a report of that
    // archive alone gives (as `tirel report` writes it), whatever the kind.
    void liquidOfAnArchiveBeforeDoesNotCarryOver_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("kind 1") << 1;
        QTest::newRow("kind 2") << 2;
        QTest::newRow("kind 3") << 3;
    }

    void liquidOfAnArchiveBeforeDoesNotCarryOver()
    {
        QFETCH(int, kind);
        // The byte that holds the liquid code sits one place further on in the header of kind 3.
        const int flagsAt = kind == 3 ? 12 : 11;
        Fixture f;
        QByteArray hot = archive(kind, 3);
        // The two values used in this test, 0x21 and 0x29, differ just in their low half, which is
        // the liquid code: 1 here and 9 for the second archive.
        hot[flagsAt] = char(0x21); // hot water
        f.show(hot, ViewHeader);
        QVERIFY(f.lines().contains(QString(52, QLatin1Char(' ')) + QStringLiteral("гор. вода   ")));
        // The same window is shown again below. A new Fixture would start with empty texts and
        // could not reveal a value left from the first archive.
        f.form.hide();

        QByteArray unnamed = archive(kind, 3);
        unnamed[flagsAt] = char(0x29); // liquid code 9: no name
        f.show(unnamed, ViewTable);
        f.fill();
        QCOMPARE(f.lines().value(17), QString(52, QLatin1Char(' ')));
        QVERIFY(!f.form.RichEdit->toPlainText().contains(QStringLiteral("гор. вода")));

        const QString path = f.dir.filePath(QStringLiteral("report.txt"));
        f.prompts.savePaths.enqueue(path);
        f.form.btnSaveClick();
        // Decoded into new texts, so this expected result cannot contain anything of the first
        // archive.
        HeaderTexts fresh;
        DecodeArchiveHeader(headerAt(unnamed), quint8(kind), fresh, operatorDecimalSeparator());
        QCOMPARE(fresh.LiquidText, QString());
        QCOMPARE(readFile(path),
                 SavedReportBytes(unnamed, quint8(kind), fresh,
                                  ReadRecordParameters(headerAt(unnamed), quint8(kind)), kYear));
    }

    void failedSave_data()
    {
        QTest::addColumn<bool>("badDate");
        QTest::addColumn<bool>("badFolder");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such folder") << false << true << QStringLiteral("Не удалось сохранить");
        QTest::newRow("start is no date")
            << true << false << QStringLiteral("is not a valid date and time");
    }

    // A failed save is reported and leaves nothing under the chosen name.
    void failedSave()
    {
        QFETCH(bool, badDate);
        QFETCH(bool, badFolder);
        QFETCH(QString, message);
        Fixture f;
        // The header view does not date the records, so a bad start causes no box on showing. The
        // two prompts counted below are then the save dialog and the error of the save.
        f.show(archive(1, 5, badDate ? 0x00 : 0x05), ViewHeader);
        const QString path = badFolder ? f.dir.filePath(QStringLiteral("missing/report.txt"))
                                       : f.dir.filePath(QStringLiteral("report.txt"));
        f.prompts.savePaths.enqueue(path);
        f.form.btnSaveClick();
        QCOMPARE(f.prompts.shown.size(), 2);
        QCOMPARE(f.prompts.shown[1].kind, QStringLiteral("error"));
        QVERIFY2(f.prompts.shown[1].text.contains(message), qPrintable(f.prompts.shown[1].text));
        QVERIFY(!QFileInfo::exists(path));
        // The folder holds the work file and nothing else, so no temporary file of the failed save
        // remains either.
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList{"smalltmp.dat"});
        QVERIFY(!QApplication::overrideCursor());
    }

    void cancelledSaveWritesNothing()
    {
        Fixture f;
        f.show(archive(1, 5), ViewHeader);
        // No path was queued, and the scripted dialog then answers as if the operator had
        // cancelled it. The dialog is the single prompt: a cancelled save gives no error.
        f.form.btnSaveClick();
        QCOMPARE(f.prompts.shown.size(), 1);
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList{"smalltmp.dat"});
    }

    // The CSV button offers both files, the one of the operator's settings first, each read
    // back as a spreadsheet in that setting reads it; an archive whose start is no date gets
    // the reason and no dialog.
    void saveCsv_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<int>("chosen"); // the dialog's entry the operator picks
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("excel");
        QTest::addColumn<bool>("badDate");
        // The entries are pairs of a name and a pattern, and the dialog's answer counts pairs from
        // 1. Index 1 therefore means the semicolon file under Russian settings and the comma file
        // under English ones.
        const QString ru = QStringLiteral("CSV для Excel (;)|*.csv|CSV (,)|*.csv");
        const QString en = QStringLiteral("CSV (,)|*.csv|CSV для Excel (;)|*.csv");
        const QLocale russian(QLocale::Russian), english(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("Russian, first entry") << russian << 1 << ru << true << false;
        QTest::newRow("Russian, second entry") << russian << 2 << ru << false << false;
        QTest::newRow("English, first entry") << english << 1 << en << false << false;
        QTest::newRow("English, second entry") << english << 2 << en << true << false;
        QTest::newRow("start is no date") << russian << 1 << ru << true << true;
    }

    void saveCsv()
    {
        QFETCH(QLocale, locale);
        QFETCH(int, chosen);
        QFETCH(QString, filter);
        QFETCH(bool, excel);
        QFETCH(bool, badDate);
        QLocale::setDefault(locale);
        // Failed checks and the bad-date branch return early; the guard puts the Russian locale
        // back on those paths too.
        const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale(QLocale::Russian)); });
        Fixture f;
        f.app.ArchiveName = QStringLiteral("03_05.03_14-30");
        QByteArray bytes = archive(3, 7, badDate ? 0x00 : 0x05);
        // Overwrites the second record: records of kind 3 take 4 bytes and begin after the 27-byte
        // header, so record 1 starts at byte 31.
        bytes.replace(27 + 4, 4, record4(-12.25f)); // a decimal sign to read back
        f.show(bytes, ViewHeader);
        QVERIFY(f.form.btnSaveCsv->isVisible());
        QCOMPARE(f.form.btnSaveCsv->toolTip(), QStringLiteral("сохранить в CSV"));
        const QString path = f.dir.filePath(QStringLiteral("a.csv"));
        f.prompts.savePaths.enqueue(path);
        f.prompts.saveFilterIndexes.enqueue(chosen);
        f.form.btnSaveCsv->click();
        QVERIFY(!QApplication::overrideCursor());
        if (badDate) {
            // The one prompt is the error, so the date is checked before the operator is asked for
            // a name, and the queued path stays unused.
            QCOMPARE(f.prompts.shown.size(), 1);
            QCOMPARE(f.prompts.shown[0].kind, QStringLiteral("error"));
            QVERIFY(f.prompts.shown[0].text.contains(QStringLiteral("is not a valid date")));
            QVERIFY(!QFileInfo::exists(path));
            return;
        }
        QCOMPARE(f.prompts.shown.size(), 1);
        QCOMPARE(f.prompts.shown[0].text, filter);
        QCOMPARE(f.prompts.shown[0].suggestedName, QStringLiteral("03_05.03_14-30.csv"));
        CsvOptions options{excel, kYear};
        QByteArray expected;
        // The writer hands over its output piece by piece. The pieces are collected here, and
        // returning true lets it go on.
        QVERIFY(WriteArchiveCsv(
            bytes, options,
            [&](const char *data, qsizetype size) {
                expected.append(data, size);
                return true;
            },
            nullptr));
        const QByteArray saved = readFile(path);
        QCOMPARE(saved, expected);

        // Read as a spreadsheet set to the file's own conventions reads it: split at its
        // separator, the flow read with its decimal sign.
        const char separator = excel ? ';' : ',';
        // The semicolon file writes -12.25 with a decimal comma and the comma file with a point.
        // Reading each with its matching locale shows that the decimal sign cannot be taken for
        // the separator.
        const QLocale reader = excel ? QLocale(QLocale::Russian) : QLocale::c();
        QList<QByteArray> lines = saved.split('\n');
        QVERIFY(lines.size() > 3);
        // The file for Excel begins with a UTF-8 byte order mark. Trimming removes the carriage
        // return that splitting at the line feed leaves behind.
        QCOMPARE(lines[0].trimmed(), QByteArray(excel ? "\xEF\xBB\xBFn;time;flow;unit;state"
                                                      : "n,time,flow,unit,state"));
        const QList<QByteArray> second = lines[2].trimmed().split(separator);
        QCOMPARE(second.size(), 5);
        QCOMPARE(second[1], QByteArray("2025-03-05 14:32:00"));
        bool ok = false;
        QCOMPARE(reader.toDouble(QString::fromUtf8(second[2]), &ok), -12.25);
        QVERIFY(ok);
        QCOMPARE(second[3], QByteArray("м3/ч"));
    }

    // Kinds 1 and 2 keep no year: the window's CSV takes the latest in which the start is not
    // after the download (bigtmp.dat's time) or the opened file's time, and says so.
    void csvYearFromTheArchivesTime_data()
    {
        QTest::addColumn<bool>("downloaded");
        QTest::newRow("downloaded set") << true;
        QTest::newRow("opened file") << false;
    }

    void csvYearFromTheArchivesTime()
    {
        QFETCH(bool, downloaded);
        Fixture f; // the clock says 01.06.2025
        const QDateTime made(QDate(kYear, 5, 1), QTime(9, 0));
        if (downloaded) {
            QVERIFY(writeFile(f.app.bigPath(), QByteArray(300, '\xFF')));
            QFile big(f.app.bigPath());
            QVERIFY(big.open(QIODevice::ReadWrite));
            // Qt changes the time only of a file that is open, which is why the file just written
            // is opened again.
            QVERIFY(big.setFileTime(made, QFileDevice::FileModificationTime));
        } else {
            f.app.ArchiveTime = made;
        }
        // The start is 21 December. In 2025 that would come after 1 May 2025, the time of the
        // archive, so the year has to be 2024.
        f.show(header(2, 0x21, 0x12) + record3(1.0f), ViewHeader);
        const QString path = f.dir.filePath(QStringLiteral("a.csv"));
        f.prompts.savePaths.enqueue(path);
        f.prompts.saveFilterIndexes.enqueue(2); // "CSV (,)" under Russian settings
        f.form.btnSaveCsv->click();
        // The assumed year is named in the column head, where a reader of the file sees it beside
        // the times.
        QCOMPARE(readFile(path), QByteArray("n,time (start year 2024 assumed),flow,unit,state\r\n"
                                            "1,2024-12-21 14:30:00,1,м3/ч,\r\n"));
    }

    // A save the operator cancels in its progress dialog leaves the earlier file as it was, no
    // temporary beside it or in the system's temporary folder, and no box.
    void cancelledSaveLeavesTheEarlierFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text") << "txt";
        QTest::newRow("CSV") << "csv";
        QTest::newRow("workbook") << "xlsx";
        QTest::newRow("PDF") << "pdf";
    }

    void cancelledSaveLeavesTheEarlierFile()
    {
        QFETCH(QString, kind);
        Fixture f;
        // 20000 records give the save enough work for its progress dialog to appear before it is
        // finished.
        f.show(archive(1, 20000), ViewTable);
        f.fill();
        const QString path = f.dir.filePath(QStringLiteral("saved.") + kind);
        QVERIFY(writeFile(path, "earlier"));
        // Other programs or earlier runs may have left such entries. The list is taken before the
        // save and compared after it, so only what this save adds counts.
        const QStringList temporaries =
            QDir(QDir::tempPath()).entryList({QStringLiteral("tirel-*")}, QDir::AllEntries);
        // Makes the progress dialog come up almost at once, without the usual wait.
        f.form.setSaveProgressAfter(1);
        f.prompts.savePaths.enqueue(path);
        // The operator presses Cancel once the dialog is up.
        bool pressed = false;
        // The click below does not return until the save ends, so Cancel has to be pressed from a
        // timer. At interval 0 it fires whenever the save lets events through, and looks for the
        // visible dialog.
        QTimer cancel;
        connect(&cancel, &QTimer::timeout, this, [&] {
            for (QProgressDialog *dialog : f.form.findChildren<QProgressDialog *>())
                if (dialog->isVisible() && !pressed) {
                    // Set before cancelling, so that further ticks of the timer do not press a
                    // second time.
                    pressed = true;
                    dialog->cancel();
                }
        });
        cancel.start(0);
        QToolButton *button = kind == QLatin1String("txt")    ? f.form.btnSave
                              : kind == QLatin1String("csv")  ? f.form.btnSaveCsv
                              : kind == QLatin1String("xlsx") ? f.form.btnSaveXlsx
                                                              : f.form.btnSavePdf;
        button->click();
        // Without this check a save that finished before the dialog appeared could be mistaken for
        // a cancelled one.
        QVERIFY(pressed);
        QCOMPARE(f.prompts.shown.size(), 1); // the save dialog, no error after it
        QCOMPARE(readFile(path), QByteArray("earlier"));
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files),
                 (QStringList{QStringLiteral("saved.") + kind, QStringLiteral("smalltmp.dat")}));
#ifdef Q_OS_WIN
        // Under Wine the library still holds a scratch file of a workbook cut short, and its
        // emptied folder stays behind.
        if (kind == QLatin1String("xlsx"))
            QEXPECT_FAIL("workbook", "an empty tirel-xlsx-* folder stays in %TEMP%", Continue);
#endif
        // An expected failure set just above applies to the very next check, so nothing may be put
        // between the two.
        QCOMPARE(QDir(QDir::tempPath()).entryList({QStringLiteral("tirel-*")}, QDir::AllEntries),
                 temporaries);
        QVERIFY(!QApplication::overrideCursor());

        // Not cancelled, the same save replaces the file.
        cancel.stop();
        // The first path was used up by the cancelled save. The timer must be stopped by now, or
        // it could cancel this one as well.
        f.prompts.savePaths.enqueue(path);
        button->click();
        QVERIFY(readFile(path) != QByteArray("earlier"));
        QCOMPARE(f.prompts.shown.size(), 2);
    }

    // A print past 50 pages is asked for with its count; a "No" prints nothing.
    void longPrintIsAskedFor()
    {
        Fixture f;
        f.show(archive(1, 20000), ViewTable);
        f.fill();
        const QString pdf = f.dir.filePath(QStringLiteral("printed.pdf"));
        // Sends the print into a file, so the test needs no printer and can tell from the file
        // whether anything was printed.
        f.form.setPrintOutputFile(pdf);
        f.prompts.answers.enqueue(Answer::No);
        f.form.btnPrintClick();
        QCOMPARE(f.prompts.shown.size(), 1);
        QCOMPARE(f.prompts.shown[0].kind, QStringLiteral("ask"));
        // 257 pages here; the fonts of another system may lay out a few more or less.
        static const QRegularExpression asked(
            QStringLiteral("^Будет напечатано (\\d+) страниц\\. Печатать\\?$"));
        const QRegularExpressionMatch count = asked.match(f.prompts.shown[0].text);
        QVERIFY2(count.hasMatch(), qPrintable(f.prompts.shown[0].text));
        // Far above the limit of 50 and well under the expected count, which leaves room for other
        // fonts.
        QVERIFY(count.captured(1).toInt() > 200);
        QVERIFY(!QFileInfo::exists(pdf));
        QVERIFY(!QApplication::overrideCursor());
    }

    // Both saves of the window go through the checked save: on a full disk the operator gets
    // the system's reason and the earlier file stays as it was.
    void fullDiskKeepsTheEarlierFile_data()
    {
        QTest::addColumn<bool>("csv");
        QTest::newRow("text") << false;
        QTest::newRow("csv") << true;
    }

    void fullDiskKeepsTheEarlierFile()
    {
        QFETCH(bool, csv);
        FullDisk disk;
        if (!disk.isMounted())
            QSKIP("a small tmpfs needs root");
        Fixture f;
        f.show(archive(3, 7), ViewHeader);
        const QString path = disk.filePath(QStringLiteral("saved"));
        const QByteArray earlier(6502, 'e');
        QVERIFY(writeFile(path, earlier));
        // The disk is filled after the earlier file is in place, so that file fits and the new one
        // does not.
        QVERIFY(disk.fill());
        f.prompts.savePaths.enqueue(path);
        if (csv)
            f.form.btnSaveCsv->click();
        else
            f.form.btnSave->click();
        QCOMPARE(f.prompts.shown.size(), 2);
        QCOMPARE(f.prompts.shown[1].kind, QStringLiteral("error"));
        QVERIFY2(f.prompts.shown[1].text.contains(FullDisk::reason()),
                 qPrintable(f.prompts.shown[1].text));
        // The old bytes must be complete. Had the save cut the file before writing, they would be
        // lost once the disk refused the new ones.
        QCOMPARE(readFile(path), earlier);
        QCOMPARE(disk.entries(), QStringList{QStringLiteral("saved")});
        QVERIFY(!QApplication::overrideCursor());
    }

    void printToPdf()
    {
        Fixture f;
        f.show(archive(3, 300), ViewTable);
        f.fill();
        const QString pdf = f.dir.filePath(QStringLiteral("report.pdf"));
        f.form.setPrintOutputFile(pdf);
        f.form.btnPrintClick();
        const QByteArray bytes = readFile(pdf);
        QVERIFY(bytes.startsWith("%PDF"));
        QVERIFY(bytes.size() > 2000);
        // The job title is the document title of the PDF, written as UTF-16BE.
        QByteArray title("\xFE\xFF", 2);
        // Each character is written high byte first: "T", U+0054, becomes 00 54. The byte order
        // mark FE FF stands in front.
        for (QChar c : QStringLiteral("Tirel document"))
            title += char(c.unicode() >> 8), title += char(c.unicode());
        QVERIFY(bytes.contains(title));
        // The report is printed with its formatting: the bold face of the labels and the regular
        // face of the values are embedded (a Wine prefix once gave only bold faces).
        QVERIFY2(hasRegularAndBold(pdfFaces(bytes)), qPrintable(pdfFaces(bytes).join(' ')));
        // At roughly 78 lines a page, 20027 lines being 257 pages, these 327 lines stay far below
        // 50 pages, so no question is asked.
        QVERIFY(f.prompts.shown.isEmpty());
        QVERIFY(!QApplication::overrideCursor());
    }

    // "сохранить в PDF" writes the report as the print button prints it.
    void savePdfAsPrinted()
    {
        Fixture f;
        f.app.ArchiveName = QStringLiteral("02_05.03_14-30");
        f.show(archive(1, 400), ViewTable);
        f.fill();
        const QString printed = f.dir.filePath(QStringLiteral("printed.pdf"));
        f.form.setPrintOutputFile(printed);
        f.form.btnPrintClick();

        const QString saved = f.dir.filePath(QStringLiteral("saved.pdf"));
        f.prompts.savePaths.enqueue(saved);
        f.form.btnSavePdf->click();
        QCOMPARE(f.prompts.shown.size(), 1);
        QCOMPARE(f.prompts.shown[0].suggestedName, QStringLiteral("02_05.03_14-30.pdf"));

        // The line end is part of the pattern on purpose: without it "/Type /Pages", the page
        // tree, would be counted as a page.
        const auto pages = [](const QByteArray &pdf) {
            return pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r");
        };
        const QByteArray a = readFile(printed), b = readFile(saved);
        QVERIFY(b.startsWith("%PDF"));
        QVERIFY(pages(b) > 1);
        // Compares the number of pages and not the bytes, since a PDF also records when it was
        // made.
        QCOMPARE(pages(b), pages(a));
        QByteArray title("\xFE\xFF", 2);
        for (QChar c : QStringLiteral("Tirel document"))
            title += char(c.unicode() >> 8), title += char(c.unicode());
        QVERIFY(b.contains(title));
        QVERIFY2(hasRegularAndBold(pdfFaces(b)), qPrintable(pdfFaces(b).join(' ')));
        QVERIFY(!QApplication::overrideCursor());
    }

    void noPrinterBoxPointsToPdf()
    {
        if (!QPrinterInfo::defaultPrinter().isNull())
            QSKIP("this machine has a default printer");
        Fixture f;
        // No output file is set here, unlike in the other print tests, so the button goes looking
        // for the default printer.
        f.show(archive(1, 5), ViewHeader);
        f.form.btnPrintClick();
        QCOMPARE(f.prompts.shown.size(), 1);
        const QStringList lines = f.prompts.shown[0].text.split(QLatin1Char('\n'));
        // The first line gives the problem and the second the way out, naming the PDF button by
        // its caption.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("Принтер по умолчанию не найден"));
        QVERIFY(lines[1].contains(QStringLiteral("«сохранить в PDF»")));
    }
};

QTEST_MAIN(TstTextForm)
#include "tst_textform.moc"

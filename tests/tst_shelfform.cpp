// The window "архивы на диске": opened from the main window over the folder archives were last
// saved to, scanned in the background, filtered, sorted and opened in the viewers.
#include "app/mainform.h"
#include "archive/shelf.h"
#include "scriptedprompts.h"
#include "shelffixture.h"
#include "shellfixtures.h"
#include "testpaths.h"
#include "ui/filelocations.h"
#include "viewers/compareform.h"
#include "viewers/graphform.h"
#include "viewers/shelfform.h"
#include "viewers/shelfmodel.h"
#include "viewers/textform.h"

#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QLineSeries>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QValueAxis>

#include <algorithm>
#include <memory>

using namespace tirel;

namespace {

// Closes each viewer as it is shown, keeping what it was to show (the work file's bytes) and
// the window it stood over.
class ViewerCloser : public QObject {
public:
    // The two lists grow together, one entry for each dialog closed, so the same index in both
    // belongs to the same dialog.
    QList<QByteArray> viewed;
    QList<QWidget *> owners;
    // Has to be set before the first viewer opens, as the file is read at the moment of closing;
    // Fixture does so in its constructor.
    QString smallPath;

    // The filter sits on the application and sees the events of all its objects, so a QApplication
    // must exist before this is built.
    ViewerCloser() { qApp->installEventFilter(this); }
    ~ViewerCloser() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *dialog = qobject_cast<QDialog *>(object);
        // Only dialogs that are windows of their own count; a dialog embedded in another widget
        // would pass by untouched.
        if (event->type() != QEvent::Show || !dialog || !dialog->isWindow())
            return false;
        // The closing waits for the next turn of the event loop, so that the showing is complete
        // and a modal dialog is already in its own loop. With the dialog as context, the call is
        // dropped if the dialog is destroyed first.
        QTimer::singleShot(0, dialog, [this, dialog] {
            viewed << shellfixtures::readFile(smallPath);
            owners << dialog->parentWidget();
            dialog->close();
        });
        // The event is only watched: false lets the dialog receive it and really appear.
        return false;
    }
};

// A main window with its viewers over a shelf of its own. Members are built in the order of
// declaration and destroyed in reverse, so link must stay above app, which refers to it, and the
// temporary folders above what uses them.
struct Fixture {
    QTemporaryDir work;
    QTemporaryDir shelfRoot;
    // Taken by the member initializer, before the constructor's body changes the current folder.
    QString oldCurrent = QDir::currentPath();
    shelffixture::Shelf shelf;
    LinkState link;
    AppState app{link};
    ScriptedPrompts prompts;
    std::unique_ptr<TMainForm> main;
    std::unique_ptr<TTextForm> text;
    std::unique_ptr<TGraphForm> graph;
    ViewerCloser closer;

    Fixture()
    {
        // The current folder belongs to the whole process, so the destructor has to put it back
        // for the next test.
        QDir::setCurrent(work.path());
        shelf = shelffixture::makeShelf(shelfRoot.path());
        main = std::make_unique<TMainForm>(app, link, prompts);
        text = std::make_unique<TTextForm>(app, prompts);
        graph = std::make_unique<TGraphForm>(app, prompts);
        // The main window gets plain pointers; the viewers still belong to the unique_ptr members
        // here.
        main->setViewers(nullptr, text.get(), graph.get());
        closer.smallPath = app.smallPath();
        // The folder the operator last saved archives to.
        FileFolders(app.workDir()).remember(QStringLiteral("vlx"), shelf.cyrillicFolder);
    }
    ~Fixture()
    {
        // The windows go first, while app, link and prompts, which they were given, still exist.
        // The current folder is restored before the members are destroyed, because that is when
        // the work folder is deleted.
        graph.reset();
        text.reset();
        main.reset();
        QDir::setCurrent(oldCurrent);
    }

    // The window as the main window's button opens it, scanning every folder of the shelf.
    TShelfForm *openShelf()
    {
        // The click already starts a scan of the folder last saved to. That one is waited out
        // before the folders are replaced, so that the second wait is surely for the scan of the
        // whole shelf. Returns null if the window is missing or a scan takes over 30 s, so callers
        // check the result.
        main->btnShelfClick();
        TShelfForm *form = main->shelfForm();
        if (!form || !QTest::qWaitFor([form] { return !form->scanning(); }, 30000))
            return nullptr;
        form->setFolders({shelfRoot.path()});
        form->rescan();
        return QTest::qWaitFor([form] { return !form->scanning(); }, 30000) ? form : nullptr;
    }

    // The row of the view that shows `path`.
    static int viewRowOf(TShelfForm *form, const QString &path)
    {
        // Searches the filtered and sorted rows, so the number fits the grid only until the next
        // filter or sort. A row that the filter hides gives -1.
        for (int r = 0; r < form->proxy()->rowCount(); ++r)
            if (form->proxy()->rowAt(r)->entry.path == path)
                return r;
        return -1;
    }
};

// What the test knows a row by for each column: the shelf's own values, not the grid's texts.
QVariant keyOf(const ShelfRow &row, int column)
{
    const ArchiveFigures &f = row.entry.figures;
    // A column added to sorting_data() needs a case here. The default gives an invalid key, and
    // inOrder() accepts two of those in either order, so the test would pass without checking
    // anything.
    switch (column) {
    case ShelfModel::File:
        // Lower case, so that capitals do not count in the order of names.
        return row.file.toLower();
    case ShelfModel::Records:
        // A bad file has a key too, -1, and so stands before an archive with 0 records when
        // ascending.
        return row.good() ? f.records : qint64(-1);
    case ShelfModel::MeanFlow:
        // A good archive can still lack a mean, for example one holding nothing but marks. Its key
        // is invalid, which differs from a mean of 0.
        return row.good() && f.values > 0 ? QVariant(f.mean()) : QVariant();
    case ShelfModel::RecordsVolume:
        return row.good() ? QVariant(f.volume) : QVariant();
    case ShelfModel::StartDate:
        return row.start.isValid() ? QVariant(row.start) : QVariant();
    case ShelfModel::Copies:
        return row.copies;
    default:
        return {};
    }
}

// Ascending with the rows without a value at the end.
bool inOrder(const QVariant &a, const QVariant &b)
{
    // The order of the two checks matters: with both keys missing the first answers true, so
    // neighbours without values are in order. A missing key before a real one reaches the second
    // and fails.
    if (!b.isValid())
        return true;
    if (!a.isValid())
        return false;
    // Names as the operator's language orders them.
    if (a.userType() == QMetaType::QString)
        return QString::localeAwareCompare(a.toString(), b.toString()) <= 0;
    // Equal keys pass as well, so rows with the same value may stand in either order.
    return QVariant::compare(a, b) != QPartialOrdering::Greater;
}

} // namespace

// Each test makes its own Fixture, but m_settings lasts as long as this object, so what is kept in
// QSettings outlives a single test.
class TestShelfForm : public QObject {
    Q_OBJECT

    QTemporaryDir m_settings;

private Q_SLOTS:
    // Qt Test calls this once, ahead of the other slots, so the paths are redirected before any
    // window reads a setting.
    void initTestCase()
    {
        // The shelf index goes to the test's own data folder, the kept folders to settings of
        // this run alone (tst_filelocations clears the test folder's settings meanwhile).
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_settings.isValid());
        // Both formats are redirected, as a QSettings object may use either; the call affects only
        // objects created after it.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
        // Applies to QLocale objects made from now on, so it must come before the first window is
        // built.
        QLocale::setDefault(QLocale(QLocale::Russian));
    }

    void opensOnTheLastSavedFolder()
    {
        Fixture f;
        // isVisible() is false for a child of a window that is not shown, so before show() the
        // second half makes this true; it fails only for a shown window with the button hidden.
        QVERIFY(f.main->btnShelf->isVisible() || !f.main->isVisible());
        QCOMPARE(f.main->btnShelf->text(), QStringLiteral("архивы на диске"));
        f.main->show();
        // Compared after show(), when the layout has given the buttons their places.
        QVERIFY(f.main->btnOpen->x() < f.main->btnShelf->x());
        QVERIFY(f.main->btnShelf->x() < f.main->btnRead->x());
        QVERIFY(!f.main->btnReadLORT->isVisible() && !f.main->btnLog->isVisible());
        f.main->btnShelfClick();
        TShelfForm *form = f.main->shelfForm();
        QVERIFY(form && form->isVisible());
        QCOMPARE(form->windowTitle(), QStringLiteral("архивы на диске"));
        // This is the folder the fixture noted for "vlx"; the test itself never names it to the
        // window.
        QCOMPARE(form->folders(), QStringList{f.shelf.cyrillicFolder});
        QTRY_VERIFY_WITH_TIMEOUT(!form->scanning(), 30000);
        // The Cyrillic folder holds three archives, one of them a copy of a file elsewhere.
        QStringList inFolder;
        // The slash at the end keeps out a sibling folder whose name merely begins the same way.
        for (const QString &path : f.shelf.archives)
            if (path.startsWith(f.shelf.cyrillicFolder + QLatin1Char('/')))
                inFolder << path;
        QCOMPARE(form->proxy()->rowCount(), int(inFolder.size()));
        // A single arg() fills both places marked %1, so three files give "показано 3 из 3":
        // nothing is filtered out.
        QCOMPARE(form->lblCount->text(), QStringLiteral("показано %1 из %1").arg(inFolder.size()));
        QVERIFY2(
            form->PanelMsg->text().startsWith(QStringLiteral("архивов: %1").arg(inFolder.size())),
            qPrintable(form->PanelMsg->text()));

        // A folder added with the button joins the shelf.
        f.prompts.folderPaths.enqueue(f.shelfRoot.path() + QStringLiteral("/2025"));
        // The answer to the folder prompt has to be in the queue before the click, as the click is
        // what asks for it.
        form->btnAddFolder->click();
        QTRY_VERIFY_WITH_TIMEOUT(!form->scanning(), 30000);
        // The new folder is added to the first and does not replace it, so the grid must then show
        // the files of both.
        QCOMPARE(form->folders().size(), 2);
        QStringList both;
        for (const QString &path : f.shelf.archives)
            if (path.startsWith(f.shelf.cyrillicFolder + QLatin1Char('/')) ||
                path.startsWith(f.shelfRoot.path() + QStringLiteral("/2025/")))
                both << path;
        QCOMPARE(form->proxy()->rowCount(), int(both.size()));
    }

    void gridOfTheWholeShelf()
    {
        Fixture f;
        TShelfForm *form = f.openShelf();
        QVERIFY(form);
        QCOMPARE(form->Grid->model()->rowCount(), int(f.shelf.archives.size()));
        QCOMPARE(form->Grid->model()->columnCount(), int(ShelfModel::ColumnCount));
        QAbstractItemModel *grid = form->Grid->model();
        for (int r = 0; r < grid->rowCount(); ++r) {
            // Row r of the grid's model and rowAt(r) have to mean the same row, because opening,
            // comparing and saving find their archive by this number.
            const ShelfRow *row = form->proxy()->rowAt(r);
            QVERIFY(row);
            QCOMPARE(grid->index(r, ShelfModel::File).data().toString(), row->file);
            QCOMPARE(grid->index(r, ShelfModel::Object).data().toString(), row->texts.ObjectText);
            if (f.shelf.copies.contains(row->entry.path))
                QVERIFY(!grid->index(r, ShelfModel::Copies).data().toString().isEmpty());
            else
                QVERIFY(grid->index(r, ShelfModel::Copies).data().toString().isEmpty());
            // Two truth values are compared, so this works both ways: a good archive must have no
            // reason and a bad file must have one.
            QCOMPARE(grid->index(r, ShelfModel::Reason).data().toString().isEmpty(),
                     f.shelf.good.contains(row->entry.path));
        }
    }

    void opensTheChosenArchive_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Enter") << "enter";
        QTest::newRow("double click") << "double";
        QTest::newRow("button") << "button";
    }

    void opensTheChosenArchive()
    {
        // All three ways must end in the same result, so only the triggering differs and the
        // checks below are shared.
        QFETCH(QString, how);
        Fixture f;
        TShelfForm *form = f.openShelf();
        QVERIFY(form);
        const QString path = f.shelf.cyrillicFolder + QStringLiteral("/ещё копия.vlx");
        const int row = Fixture::viewRowOf(form, path);
        QVERIFY(row >= 0);
        const QModelIndex index = form->Grid->model()->index(row, ShelfModel::File);
        // The chosen archive is the grid's current row; Enter and the button carry no path of
        // their own.
        form->Grid->setCurrentIndex(index);
        form->Grid->setFocus();
        if (how == QLatin1String("enter"))
            QTest::keyClick(form->Grid, Qt::Key_Return);
        else if (how == QLatin1String("double"))
            emit form->Grid->doubleClicked(index);
        else
            form->btnOpenArchive->click();
        // Nothing is waited for here. The closer's timer needs an event loop, so the count is 1
        // only if opening the viewer ran one before returning.
        QCOMPARE(f.closer.viewed.size(), 1);
        // The viewers show the work file, so opening must have filled it with exactly the bytes of
        // the chosen archive.
        QCOMPARE(f.closer.viewed[0], shellfixtures::readFile(path));
        // The viewer stands over the shelf window and not over the main one. The cast gives both
        // sides the same type, which QCOMPARE requires.
        QCOMPARE(f.closer.owners[0], static_cast<QWidget *>(form));
        // The name the application goes by is the file's name without its extension.
        QCOMPARE(f.app.ArchiveName, QStringLiteral("ещё копия"));
    }

    void filters_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("liquid");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<bool>("copies");

        QTest::newRow("nothing") << ""
                                 << ""
                                 << "" << QDate() << QDate() << false;
        QTest::newRow("a number") << "*"
                                  << ""
                                  << "" << QDate() << QDate() << false;
        // Text that is no number leaves the condition out: the test's filter keeps its default
        // number, so all the rows are expected and not an empty grid.
        QTest::newRow("not a number") << "abc"
                                      << ""
                                      << "" << QDate() << QDate() << false;
        QTest::newRow("a liquid") << ""
                                  << "*"
                                  << "" << QDate() << QDate() << false;
        // Capitals, so the match with a folder's name has to ignore case.
        QTest::newRow("folder text") << ""
                                     << ""
                                     << "ВЕСНА" << QDate() << QDate() << false;
        QTest::newRow("from") << ""
                              << ""
                              << "" << QDate(2026, 1, 1) << QDate() << false;
        QTest::newRow("to") << ""
                            << ""
                            << "" << QDate() << QDate(2025, 12, 31) << false;
        QTest::newRow("copies") << ""
                                << ""
                                << "" << QDate() << QDate() << true;
        QTest::newRow("text and dates") << ""
                                        << ""
                                        << "0" << QDate(2025, 6, 1) << QDate(2026, 6, 1) << false;
    }

    // The grid shows what the shelf's filter keeps, and says how many.
    void filters()
    {
        QFETCH(QString, number);
        QFETCH(QString, liquid);
        QFETCH(QString, text);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(bool, copies);
        Fixture f;
        TShelfForm *form = f.openShelf();
        QVERIFY(form);
        // Built alongside the controls with the same conditions. ShelfRowMatches() then gives the
        // expected rows, so what is tested is that each control reaches the filter.
        ShelfFilter filter;
        // "*": a value the shelf holds.
        if (number == QLatin1String("*")) {
            // The last number found is the one kept; any number present on the shelf would do.
            for (const ShelfRow &row : form->rows())
                if (row.objectNumber >= 0)
                    filter.objectNumber = row.objectNumber;
            QVERIFY(filter.objectNumber >= 0);
            number = QString::number(filter.objectNumber);
        }
        if (liquid == QLatin1String("*")) {
            // Entry 2 is chosen below, so the list must have at least three entries. The filter
            // takes its text as the box shows it.
            QVERIFY(form->cbLiquid->count() > 2);
            form->cbLiquid->setCurrentIndex(2);
            filter.liquid = form->cbLiquid->currentText();
        }
        form->edNumber->setText(number);
        form->edText->setText(text);
        filter.text = text;
        // A QDateEdit cannot hold an invalid date, so the check box beside it tells whether the
        // date counts. Without a date the box stays unchecked.
        if (from.isValid()) {
            form->deFrom->setDate(from);
            form->chbFrom->setChecked(true);
            filter.from = from;
        }
        if (to.isValid()) {
            form->deTo->setDate(to);
            form->chbTo->setChecked(true);
            filter.to = to;
        }
        form->chbCopies->setChecked(copies);
        filter.duplicatesOnly = copies;
        QStringList expected;
        // rows() gives the whole shelf whatever the filter, while proxy() gives what is left of
        // it.
        for (const ShelfRow &row : form->rows())
            if (ShelfRowMatches(row, filter))
                expected << row.entry.path;
        QStringList shown;
        for (int r = 0; r < form->proxy()->rowCount(); ++r)
            shown << form->proxy()->rowAt(r)->entry.path;
        // The grid has an order of its own, and only the choice of rows matters here.
        shown.sort();
        expected.sort();
        QCOMPARE(shown, expected);
        QCOMPARE(
            form->lblCount->text(),
            QStringLiteral("показано %1 из %2").arg(expected.size()).arg(f.shelf.archives.size()));
    }

    void sorting_data()
    {
        QTest::addColumn<int>("column");
        QTest::newRow("file") << int(ShelfModel::File);
        QTest::newRow("records, as numbers") << int(ShelfModel::Records);
        QTest::newRow("mean flow") << int(ShelfModel::MeanFlow);
        QTest::newRow("volume of the records") << int(ShelfModel::RecordsVolume);
        QTest::newRow("start with its year") << int(ShelfModel::StartDate);
        QTest::newRow("copies") << int(ShelfModel::Copies);
    }

    // A click on a column's title sorts by its values, numbers as numbers, dates as dates;
    // a second click reverses the order.
    void sorting()
    {
        QFETCH(int, column);
        Fixture f;
        TShelfForm *form = f.openShelf();
        QVERIFY(form);
        QHeaderView *header = form->Grid->horizontalHeader();
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            // Moving the indicator makes the grid sort just as a click on the title does, but the
            // order can be named outright.
            header->setSortIndicator(column, order);
            QVector<QVariant> keys;
            for (int r = 0; r < form->proxy()->rowCount(); ++r)
                keys << keyOf(*form->proxy()->rowAt(r), column);
            // No filter is set, so sorting must neither lose nor repeat a row.
            QCOMPARE(keys.size(), f.shelf.archives.size());
            // Turned round, a descending list can be checked by the same inOrder(). For instance
            // 9, 4, none becomes none, 4, 9: the pair with the missing key is skipped and 4, 9 is
            // compared.
            if (order == Qt::DescendingOrder)
                std::reverse(keys.begin(), keys.end());
            for (int i = 1; i < keys.size(); ++i) {
                // Rows without a value stand at the end either way.
                if (order == Qt::DescendingOrder && (!keys[i - 1].isValid() || !keys[i].isValid()))
                    continue;
                QVERIFY2(inOrder(keys[i - 1], keys[i]),
                         qPrintable(QStringLiteral("%1: %2 before %3")
                                        .arg(i)
                                        .arg(keys[i - 1].toString(), keys[i].toString())));
            }
        }
    }

    // "в Excel" saves the grid as the operator sees it: the rows the filter keeps in their
    // order, the columns in theirs without the hidden one, figures as numbers, starts as times.
    void journalAsShown()
    {
#ifndef Q_OS_UNIX
        QSKIP("openpyxl reads the workbook back on Linux only");
#else
        Fixture f;
        TShelfForm *form = f.openShelf();
        QVERIFY(form);
        QCOMPARE(form->btnExcel->text(), QStringLiteral("в Excel"));
        form->edText->setText(QStringLiteral("весна"));
        QHeaderView *header = form->Grid->horizontalHeader();
        header->setSortIndicator(ShelfModel::Records, Qt::DescendingOrder);
        form->Grid->hideColumn(ShelfModel::Folder);
        // moveSection() takes places on the screen and not column numbers, hence the
        // visualIndex().
        header->moveSection(header->visualIndex(ShelfModel::Records), 0);
        const int rows = form->proxy()->rowCount();
        // More than two rows make the order worth checking, and fewer than the whole shelf shows
        // that the filter took effect.
        QVERIFY(rows > 2 && rows < f.shelf.archives.size());
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("Журнал регистраций.xlsx"));
        f.prompts.savePaths.enqueue(path);
        form->btnExcel->click();
        // Other messages are allowed; only an error shown last fails the test, and its text then
        // becomes the failure message.
        QVERIFY2(f.prompts.shown.isEmpty() || f.prompts.shown.last().kind != QLatin1String("error"),
                 qPrintable(f.prompts.shown.isEmpty() ? QString() : f.prompts.shown.last().text));

        QProcess python;
        // The workbook is read back by a separate script, which prints a line for each cell:
        // address, type (s text, n number, d time) and value.
        python.start(QStringLiteral("/usr/bin/python3"),
                     {tirel::test::testDataPath(QStringLiteral("/../xlsxdump.py")), path});
        QVERIFY(python.waitForFinished(120000));
        QCOMPARE(python.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(python.readAllStandardOutput())
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QString sheet = QStringLiteral("Журнал регистраций");
        QVERIFY2(lines.contains(QStringLiteral("sheet %1 worksheet").arg(sheet)),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        // Records was moved to the front and so heads column A; the file and the object follow,
        // with no gap where the hidden folder column stood.
        QVERIFY(lines.contains(QStringLiteral("%1!A1 s 'Записей' bold").arg(sheet)));
        QVERIFY(lines.contains(QStringLiteral("%1!B1 s 'Файл' bold").arg(sheet)));
        QVERIFY(lines.contains(QStringLiteral("%1!C1 s 'Объект / № скважины' bold").arg(sheet)));
        QVERIFY(!lines.join(QLatin1Char('\n')).contains(QStringLiteral("'Папка'")));
        // Column A: the records of each row as shown, from the most on.
        QList<double> records;
        for (int r = 0; r < rows; ++r) {
            // Row 1 holds the titles and sheet rows count from 1, so grid row 0 is sheet row 2.
            // The "n" asks for a real number, as figures saved as text would not match.
            const QString prefix = QStringLiteral("%1!A%2 n ").arg(sheet).arg(r + 2);
            const auto line = std::find_if(lines.begin(), lines.end(), [&prefix](const QString &l) {
                return l.startsWith(prefix);
            });
            QVERIFY2(line != lines.end(), qPrintable(prefix));
            // Takes the word after the prefix, so a line ending in "A2 n 120 ..." yields 120.
            records << line->mid(prefix.size()).section(QLatin1Char(' '), 0, 0).toDouble();
            QCOMPARE(records.last(), double(form->proxy()->rowAt(r)->entry.figures.records));
            const QString file = QStringLiteral("%1!B%2 s '%3'")
                                     .arg(sheet)
                                     .arg(r + 2)
                                     .arg(form->proxy()->rowAt(r)->file);
            QVERIFY2(lines.contains(file), qPrintable(file));
        }
        // Read from the back the numbers must not fall, which means that from the front they must
        // not rise.
        QVERIFY(std::is_sorted(records.rbegin(), records.rend()));
        // The start with its year as a time cell.
        const int startColumn = header->visualIndex(ShelfModel::StartDate) - 1; // Folder hidden
        const QString start = QStringLiteral("%1!%2%3 d ")
                                  .arg(sheet)
                                  .arg(QChar(QLatin1Char('A' + startColumn)))
                                  .arg(2);
        QVERIFY2(std::any_of(lines.begin(), lines.end(),
                             [&start](const QString &l) { return l.startsWith(start); }),
                 qPrintable(start));
        QVERIFY(form->PanelMsg->text().contains(QStringLiteral("журнал сохранен")));
#endif
    }

    void compare_data()
    {
        // The allowed range is tried at both ends, 2 and 8, and just outside them, 1 and 9. In the
        // last row the number is fine and the bad file alone is the cause of the refusal.
        QTest::addColumn<int>("good");
        QTest::addColumn<bool>("withBad");
        QTest::addColumn<QString>("box"); // empty: the chart is drawn

        QTest::newRow("one") << 1 << false << "Выберите для сравнения от 2 до 8 архивов";
        QTest::newRow("two") << 2 << false << "";
        QTest::newRow("eight") << 8 << false << "";
        QTest::newRow("nine") << 9 << false << "Выберите для сравнения от 2 до 8 архивов";
        QTest::newRow("with a file that is no archive") << 2 << true << "Не архивы, их не сравнить";
    }

    // "сравнить": the selected archives' flows as lines of one chart, named in its legend.
    void compare()
    {
        QFETCH(int, good);
        QFETCH(bool, withBad);
        QFETCH(QString, box);
        Fixture f;
        TShelfForm *form = f.openShelf();
        QVERIFY(form);
        QCOMPARE(form->btnCompare->text(), QStringLiteral("сравнить"));
        QItemSelectionModel *selection = form->Grid->selectionModel();
        QVector<const ShelfRow *> chosen;
        for (int r = 0; r < form->proxy()->rowCount(); ++r) {
            const ShelfRow *row = form->proxy()->rowAt(r);
            // Takes good rows from the top until there are enough, and a bad one only while
            // withBad is set. QFETCH made withBad a local variable, so clearing it below does not
            // touch the table.
            const bool take = row->good() ? chosen.size() < good : withBad;
            if (!take)
                continue;
            if (!row->good())
                withBad = false; // one is enough
            else
                chosen << row;
            // Select without Clear adds to the rows already selected, and Rows extends the choice
            // to the whole line.
            selection->select(form->Grid->model()->index(r, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        // Makes sure the shelf had enough good archives; otherwise "nine" could be refused, or
        // not, for a smaller number.
        QCOMPARE(chosen.size(), good);
        form->btnCompare->click();
        if (!box.isEmpty()) {
            QCOMPARE(f.prompts.shown.size(), 1);
            QVERIFY2(f.prompts.shown[0].text.startsWith(box), qPrintable(f.prompts.shown[0].text));
            // The window may not have been made at all, so both states count as not shown.
            QVERIFY(!form->compareForm() || !form->compareForm()->isVisible());
            return;
        }
        QVERIFY(f.prompts.shown.isEmpty());
        TCompareForm *compare = form->compareForm();
        QVERIFY(compare && compare->isVisible());
        QCOMPARE(compare->windowTitle(), QStringLiteral("сравнение архивов"));
        QVERIFY(compare->chart()->legend()->isVisible());
        const QList<QAbstractSeries *> series = compare->chart()->series();
        QCOMPARE(series.size(), good);
        for (int i = 0; i < good; ++i) {
            const auto *line = qobject_cast<QLineSeries *>(series[i]);
            QVERIFY(line);
            // The lines follow the order of the rows in the grid, so chosen[i] belongs to
            // series[i]. The unit is in the name because archives in one chart may differ in it.
            QCOMPARE(line->name(),
                     QStringLiteral("%1 (%2)").arg(chosen[i]->file, chosen[i]->flowUnit));
            // One point for each value: marks and records without a flow leave no point on the
            // line.
            QCOMPARE(qint64(line->count()), chosen[i]->entry.figures.values);
            double low = 0, high = 0;
            for (int p = 0; p < line->count(); ++p) {
                const double y = line->at(p).y();
                // The first point sets both limits, so the zeros they start from cannot pass for a
                // flow.
                low = p == 0 ? y : std::min(low, y);
                high = p == 0 ? y : std::max(high, y);
            }
            QCOMPARE(low, chosen[i]->entry.figures.min);
            QCOMPARE(high, chosen[i]->entry.figures.max);
        }

        // From each start: the same flows, at the hours since each one's own start.
        QVector<QList<QPointF>> calendar;
        // The points are copied before the switch, since the chart may make new series for it; the
        // old pointers are not used afterwards.
        for (QAbstractSeries *s : series)
            calendar << qobject_cast<QLineSeries *>(s)->points();
        compare->chbFromStart->setChecked(true);
        const QList<QAbstractSeries *> fromStart = compare->chart()->series();
        QCOMPARE(fromStart.size(), good);
        // value(0) gives null if there is no horizontal axis, the cast passes that on, and the
        // check that follows reports it.
        const auto *hours = qobject_cast<QValueAxis *>(
            compare->chart()->axes(Qt::Horizontal, fromStart[0]).value(0));
        QVERIFY(hours);
        QCOMPARE(hours->titleText(), QStringLiteral("Время от начала, ч"));
        for (int i = 0; i < good; ++i) {
            const QList<QPointF> points = qobject_cast<QLineSeries *>(fromStart[i])->points();
            QCOMPARE(points.size(), calendar[i].size());
            const QDateTime start = chosen[i]->start;
            // The row's start carries its clock reading in UTC, while the chart places the same
            // reading in local time. Rebuilding it from date and time makes the subtraction come
            // out right in any zone; a point 5400000 ms later then lies at 1.5 h.
            const double startMs =
                double(QDateTime(start.date(), start.time()).toMSecsSinceEpoch());
            // The first and last points suffice to show the shift; the number of points is
            // compared above.
            for (int p : {0, int(points.size()) - 1}) {
                QCOMPARE(points[p].y(), calendar[i][p].y());
                QCOMPARE(points[p].x(), (calendar[i][p].x() - startMs) / 3600000.0);
            }
            QVERIFY(points[0].x() >= 0);
        }

        // Printed on one landscape page as the flow chart is; the printer keeps its own way.
        QTemporaryDir out;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out.filePath(QStringLiteral("сравнение.pdf")));
        QVERIFY(compare->printChart(printer));
        // The page is printed in landscape, but the caller's printer must come back as portrait,
        // so printChart() may not leave its setting behind.
        QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Portrait);
        QFile pdf(printer.outputFileName());
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        // A PDF file begins with these five bytes. Finding them shows that the file was written by
        // the time printChart() returned.
        QVERIFY(pdf.read(5) == "%PDF-");
    }

    // A folder that cannot be reached (a share gone) is named on the status line; the other
    // folders are shown as ever.
    void unreachableFolderOnTheStatusLine()
    {
        Fixture f;
        // Built without the main window, so the opening of archives is replaced by a function that
        // accepts any path.
        TShelfForm form(f.prompts, [](const QString &) { return true; });
        QTemporaryDir data;
        // Set before the scan, so the index goes to this test's own folder and not to the one the
        // other windows share.
        form.setIndexPath(data.filePath(QStringLiteral("shelf.index")));
        const QString gone = f.shelfRoot.filePath(QStringLiteral("сетевой диск"));
        form.setFolders({f.shelf.cyrillicFolder, gone});
        form.rescan();
        QTRY_VERIFY_WITH_TIMEOUT(!form.scanning(), 30000);
        QVERIFY(form.proxy()->rowCount() > 0);
        // The unreachable folders close the message, whatever the counts before them say, and are
        // written with the platform's separators.
        QVERIFY2(form.PanelMsg->text().endsWith(QStringLiteral("; недоступны: ") +
                                                QDir::toNativeSeparators(gone)),
                 qPrintable(form.PanelMsg->text()));
    }

    // A window closed while its scan runs stops the scan.
    void closedWhileScanning()
    {
        Fixture f;
        // Held by a pointer so that the window can be destroyed at a chosen moment, in the middle
        // of its scan.
        auto form = std::make_unique<TShelfForm>(f.prompts, [](const QString &) { return true; });
        form->setFolders({f.shelfRoot.path()});
        QTemporaryDir data;
        form->setIndexPath(data.filePath(QStringLiteral("shelf.index")));
        form->rescan();
        // Without this the test could pass on a scan that was already over and prove nothing.
        QVERIFY(form->scanning());
        // The destructor has to end the background scan itself, as the scan must not report to a
        // window that is gone. The index folder is deleted only after this.
        form.reset();
        QVERIFY(f.closer.viewed.isEmpty());
    }
};

// Creates a QApplication, which the windows and ViewerCloser's event filter need.
QTEST_MAIN(TestShelfForm)
#include "tst_shelfform.moc"

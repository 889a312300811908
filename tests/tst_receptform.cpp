#include "archive/headerdecoder.h"
#include "archive/inputfile.h"
#include "archive/setsave.h"
#include "protocol/summaryrows.h"
#include "scriptedprompts.h"
#include "sim/devicesim.h"
#include "testpaths.h"
#include "viewers/receptform.h"
#include "viewers/workfileview.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>

using namespace tirel;

namespace {

// A file that cannot be opened reads as empty bytes, just like an empty file, so tests that a file
// is gone use QFile::exists() instead.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

// An archive of the given header layout; the other bytes vary with the seed, so that every
// archive of a set has a row of its own.
QByteArray makeArchive(quint8 kind, int records, int seed)
{
    // There are 27 bytes ahead of the records, and a record takes 4 bytes in kind 3 and 3 bytes
    // otherwise: kind 3 with 4 records gives 27 + 16 = 43 bytes.
    QByteArray a(27 + records * (kind == 3 ? 4 : 3), '\0');
    // 17 is odd, so seed * 17 differs modulo 256 for any two seeds below 256; byte 0 alone already
    // tells two archives of a set apart.
    for (int i = 0; i < a.size(); ++i)
        a[i] = char((i * 31 + seed * 17) & 0xFF);
    // This byte and the ones below go in after the fill loop, which would otherwise overwrite
    // them.
    a[26] = char(kind == 3 ? 0x55 : 0x01);
    if (kind == 1) {
        // The period of kind 1 is text in bytes 12 to 15: "60" padded with spaces to four
        // characters, that is 60 seconds.
        a[12] = '6';
        a[13] = '0';
        a[14] = ' ';
        a[15] = ' ';
    } else {
        a[12] = '0'; // not a period text: a binary period
    }
    // Seeds 1 to 9 give 0x11 to 0x19 and seed 10 gives 0x10, so both hex digits stay decimal
    // digits, as a packed decimal field needs.
    a[16] = char(0x10 + seed % 10); // keeps the start fields apart from set to set
    return a;
}

QList<QByteArray> makeArchives(quint8 kind, int count)
{
    QList<QByteArray> list;
    // k is the archive's 1-based number and its seed. The record count 3 + k % 7 runs from 3 to 9,
    // so neighbours differ in length and an archive's place in the set cannot be found by a fixed
    // step.
    for (int k = 1; k <= count; ++k)
        list << makeArchive(kind, 3 + k % 7, k);
    return list;
}

} // namespace

class TestReceptForm : public QObject {
    Q_OBJECT

    QTemporaryDir m_work;
    QTemporaryDir m_data; // the shelf index of the forms
    // Must stay declared ahead of m_app: members are built in declaration order and m_app is
    // constructed from this one.
    LinkState m_link;
    AppState m_app{m_link};
    ScriptedPrompts m_prompts;
    QList<quint8> m_loops; // NextView each time the viewer loop was started

    QString work(const QString &name) const { return m_work.filePath(name); }
    QString shelfIndex() const { return m_data.filePath(QStringLiteral("shelf.index")); }

    // Writes bigtmp.dat as a flow meter of the given kind and speed sends it.
    QList<QByteArray> downloaded(quint8 archiveKind, int count, quint8 deviceKind = 0xAA,
                                 quint8 speedIndex = 2)
    {
        return downloadedSet(makeArchives(archiveKind, count), deviceKind, speedIndex);
    }

    // Writes the set and sets the link to the same kind and speed, so that the form reads the
    // table with the layout it was written in. Call it before show(). It returns the archives
    // unchanged, for comparison with the files the form extracts and saves.
    QList<QByteArray> downloadedSet(const QList<QByteArray> &archives, quint8 deviceKind = 0xAA,
                                    quint8 speedIndex = 2)
    {
        // Index 1 is 9600 baud and 2 is 19200; any other index counts as 115200, and the tests use
        // 3 for it.
        const qint32 baud = speedIndex == 1 ? 9600 : speedIndex == 2 ? 19200 : 115200;
        writeFile(work("bigtmp.dat"), sim::buildArchiveSet(archives, sim::Kind(deviceKind), baud));
        m_link.DeviceKind = DeviceKindValue(deviceKind);
        m_link.SpeedIndex = speedIndex;
        return archives;
    }

    std::unique_ptr<TReceptForm> makeForm()
    {
        auto form =
            std::make_unique<TReceptForm>(m_app, m_prompts, [this] { m_loops << m_app.NextView; });
        form->setShelfIndexPath(shelfIndex());
        return form;
    }

    // Reads the nine columns of a row. A cell without an item gives a null string, which compares
    // equal to "", so a test need not know whether an empty cell has an item.
    QStringList rowTexts(const TReceptForm &form, int row) const
    {
        QStringList out;
        for (int c = 0; c < 9; ++c) {
            const QTableWidgetItem *item = form.HeadingTable->item(row, c);
            out << (item ? item->text() : QString());
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        // The decimal separator of this locale is a comma, the one rows() passes to
        // DecodeArchiveHeader() for its expected texts.
        QLocale::setDefault(QLocale(QLocale::Russian));
        m_link.WorkDir = m_work.path();
    }

    void init()
    {
        for (const QString &name : QDir(m_work.path()).entryList(QDir::Files | QDir::System))
            QFile::remove(work(name));
        m_prompts = ScriptedPrompts();
        m_loops.clear();
        QFile::remove(shelfIndex());
    }

    // One row per archive under one title row; every row decodes its own archive's header
    // with the layout of archive 1.
    void rows_data()
    {
        QTest::addColumn<int>("archiveKind");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("deviceKind");
        QTest::addColumn<int>("speedIndex");
        QTest::addColumn<QString>("title1");

        // The second column's title depends on the archive kind: kinds 1 and 3 expect the same
        // one, kind 2 another. The rows also vary device kind and speed, so that the table is read
        // in more than one layout.
        QTest::newRow("50 archives, kind 1") << 1 << 50 << 0xAA << 2 << "Объект";
        QTest::newRow("kind 2, 9600 baud") << 2 << 3 << 0xAB << 1 << "№ скважины";
        QTest::newRow("kind 3, 2-byte table") << 3 << 5 << 0xAB << 3 << "Объект";
        QTest::newRow("one archive") << 2 << 1 << 0xAA << 3 << "№ скважины";
    }

    void columnWidths_data()
    {
        QTest::addColumn<QList<int>>("needed");
        QTest::addColumn<int>("available");
        QTest::addColumn<QList<int>>("widths");
        QTest::newRow("all narrow: a ninth each") << QList<int>(9, 50) << 900 << QList<int>(9, 100);
        QTest::newRow("the pixels left over go to the first columns")
            << QList<int>(9, 50) << 904 << QList<int>{101, 101, 101, 101, 100, 100, 100, 100, 100};
        QTest::newRow("a wide column keeps its need, the others share the rest")
            << QList<int>{40, 300, 40, 40, 40, 40, 40, 40, 40} << 1100
            << QList<int>{100, 300, 100, 100, 100, 100, 100, 100, 100};
        QTest::newRow("a column just under the share is widened")
            << QList<int>{99, 300, 40, 40, 40, 40, 40, 40, 40} << 1100
            << QList<int>{100, 300, 100, 100, 100, 100, 100, 100, 100};
        QTest::newRow("exactly the width")
            << QList<int>{10, 20, 30} << 60 << QList<int>{10, 20, 30};
        QTest::newRow("too narrow: only the needs")
            << QList<int>{100, 200, 300} << 500 << QList<int>{100, 200, 300};
    }

    // The columns fill the width given, each at least as wide as it needs.
    void columnWidths()
    {
        QFETCH(QList<int>, needed);
        QFETCH(int, available);
        QFETCH(QList<int>, widths);
        QCOMPARE(SummaryColumnWidths(needed, available), widths);
    }

    void columnsFit_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<qreal>("fontScale"); // 1.5: the fonts of 144 DPI without scaling
        QTest::newRow("1280 px") << 1280 << qreal(1);
        QTest::newRow("1280 px, fonts of 144 DPI") << 1280 << qreal(1.5);
        QTest::newRow("1920 px at 144 DPI") << 1920 << qreal(1.5);
        QTest::newRow("1024 px") << 1024 << qreal(1);
    }

    // A full set (with its vertical scroll bar) in a window of the given width: every title and
    // text fits its column ("Объем сумм." unclipped) and no horizontal scroll bar shows.
    void columnsFit()
    {
        QFETCH(int, width);
        QFETCH(qreal, fontScale);
        downloaded(3, 50);
        auto form = makeForm();
        QFont font = form->font();
        font.setPointSizeF(font.pointSizeF() * fontScale);
        form->setFont(font);
        form->resize(width, 600);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCoreApplication::processEvents();
        QTableWidget *grid = form->HeadingTable;
        QHeaderView *header = grid->horizontalHeader();
        QVERIFY(grid->verticalScrollBar()->isVisible());
        const QString volume = QStringLiteral("Объем сумм.");
        QCOMPARE(grid->horizontalHeaderItem(8)->text(), volume);
        QVERIFY2(header->sectionSize(8) > header->fontMetrics().horizontalAdvance(volume),
                 qPrintable(QString::number(header->sectionSize(8))));
        for (int c = 0; c < 9; ++c) {
            QVERIFY2(header->sectionSize(c) >= header->sectionSizeHint(c),
                     qPrintable(QString::number(c)));
            QVERIFY2(header->sectionSize(c) >=
                         static_cast<QAbstractItemView *>(grid)->sizeHintForColumn(c),
                     qPrintable(QString::number(c)));
        }
        QVERIFY2(
            header->length() <= grid->viewport()->width(),
            qPrintable(
                QStringLiteral("%1 > %2").arg(header->length()).arg(grid->viewport()->width())));
        QVERIFY(!grid->horizontalScrollBar()->isVisible());
        // The operator's widths stay when the window is resized.
        header->resizeSection(8, header->sectionSize(8) + 40);
        const int widened = header->sectionSize(8);
        form->resize(width - 100, 600);
        QCOMPARE(header->sectionSize(8), widened);
    }

    void rows()
    {
        QFETCH(int, archiveKind);
        QFETCH(int, count);
        QFETCH(int, deviceKind);
        QFETCH(int, speedIndex);
        QFETCH(QString, title1);

        const QList<QByteArray> archives =
            downloaded(quint8(archiveKind), count, quint8(deviceKind), quint8(speedIndex));
        auto form = makeForm();
        form->show();

        QCOMPARE(form->windowTitle(), QStringLiteral("Краткие сведения о считанном архиве"));
        QCOMPARE(form->HeadingTable->rowCount() + 1, count + 1); // the title row is the header
        QCOMPARE(form->HeadingTable->columnCount(), 9);
        QCOMPARE(form->HeadingTable->horizontalHeaderItem(1)->text(), title1);
        QCOMPARE(form->HeadingTable->horizontalHeaderItem(8)->text(),
                 QStringLiteral("Объем сумм."));
        for (int c = 0; c < 9; ++c)
            QVERIFY(form->HeadingTable->horizontalHeader()->sectionSize(c) >=
                    form->HeadingTable->horizontalHeader()->sectionSizeHint(c));
        QCOMPARE(m_app.ArchiveKind, quint8(archiveKind));
        for (int k = 1; k <= count; ++k) {
            HeaderTexts t;
            DecodeArchiveHeader(headerAt(archives[k - 1]), quint8(archiveKind), t, QChar(','));
            QCOMPARE(rowTexts(*form, k - 1),
                     QStringList({QString::number(k), t.ObjectText, t.StartText, t.DurationText,
                                  t.PeriodText, t.MaxFlowText, t.LiquidText, t.DiameterText,
                                  t.VolumeText}));
        }
        QCOMPARE(readFile(work("smalltmp.dat")), archives[0]);
        QCOMPARE(m_app.CurrentArchive, 1);
        QVERIFY(m_prompts.shown.isEmpty());
    }

    // `tirel list` prints the grid's rows.
    void listMatchesGrid_data()
    {
        QTest::addColumn<int>("archiveKind");
        QTest::addColumn<int>("deviceKind");
        QTest::addColumn<int>("speedIndex");
        QTest::newRow("kind 2, 0xAB, 9600 baud") << 2 << 0xAB << 1;
        QTest::newRow("kind 3, 0xAA") << 3 << 0xAA << 3;
    }

    void listMatchesGrid()
    {
        QFETCH(int, archiveKind);
        QFETCH(int, deviceKind);
        QFETCH(int, speedIndex);
        const QString tool = tirel::test::buildPath(QStringLiteral("/tirel"));
        // The tool is a separate program, so a build without it skips the test and does not fail
        // it.
        if (!QFile::exists(tool))
            QSKIP("the tirel tool is not built");
        downloaded(quint8(archiveKind), 7, quint8(deviceKind), quint8(speedIndex));
        auto form = makeForm();
        form->show();
        // The same texts, but a control character of the device's bytes shows as a space, so
        // that each archive stays one line of tab-separated columns.
        QStringList grid;
        for (int r = 0; r < form->HeadingTable->rowCount(); ++r) {
            QStringList cells = rowTexts(*form, r);
            for (QString &cell : cells) {
                for (QChar &c : cell) {
                    // Covers 0x00 to 0x1F, 0x7F and 0x80 to 0x9F. A tab or line feed left in a
                    // cell would add a column or a line and break the comparison below.
                    if (c.unicode() < 0x20 || c.unicode() == 0x7F ||
                        (c.unicode() >= 0x80 && c.unicode() < 0xA0))
                        c = QLatin1Char(' ');
                }
            }
            grid << cells.join(QLatin1Char('\t'));
        }

        QProcess tirel;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child process does not see the QLocale default set in initTestCase(), so the Russian
        // locale reaches it through the environment; otherwise its numbers could have a different
        // decimal separator from the grid's.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("ru_RU.UTF-8"));
        tirel.setProcessEnvironment(env);
        tirel.start(tool,
                    {QStringLiteral("list"), work("bigtmp.dat"), QStringLiteral("--device-kind"),
                     QStringLiteral("0x%1").arg(deviceKind, 0, 16), QStringLiteral("--speed-index"),
                     QString::number(speedIndex)});
        QVERIFY(tirel.waitForFinished(30000));
        QCOMPARE(tirel.exitCode(), 0);
        const QString out = QString::fromUtf8(tirel.readAllStandardOutput());
        // The line feed after the last row would give an empty last part, hence SkipEmptyParts. No
        // row is lost by it, since each starts with its number.
        QCOMPARE(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), grid);
    }

    void saveSelectedRow()
    {
        const QList<QByteArray> archives = downloaded(1, 6);
        auto form = makeForm();
        form->show();
        // Rows count from 0 and archives from 1: row 3 is archive 4, held in archives[3]. Moving
        // the current cell is enough to extract it again.
        form->HeadingTable->setCurrentCell(3, 2);
        QCOMPARE(m_app.CurrentArchive, 4);
        QCOMPARE(readFile(work("smalltmp.dat")), archives[3]);

        m_prompts.savePaths << work("four.vlx");
        form->btnSave->click();
        QCOMPARE(m_prompts.shown.size(), 1);
        QCOMPARE(m_prompts.shown[0].text, QStringLiteral("файлы данных \"ТИРЕЛ-01\"|*.vlx"));
        QCOMPARE(readFile(work("four.vlx")), archives[3]);
        // Only the archive that was written gets the mark; the other five must still be offered on
        // closing.
        for (int k = 1; k <= 6; ++k)
            QCOMPARE(form->isSaved(k), k == 4);
    }

    // Saving an archive that is stored already says where and saves it all the same; the
    // files of a whole set are known to the next save too, and a stored file changed since
    // holds no copy any more.
    void savedAlreadySaysWhere()
    {
        const QList<QByteArray> archives = downloaded(1, 3);
        auto form = makeForm();
        form->show();
        QDir(m_work.path()).mkdir(QStringLiteral("set"));
        m_prompts.folderPaths << work("set");
        form->btnSaveAll->click();
        QVERIFY(form->isSaved(2));

        form->HeadingTable->setCurrentCell(1, 0);
        const QString inSet = work("set/" + ArchiveFileName(form->archiveSet(), 2));
        const QString stored = QStringLiteral("этот архив уже сохранен: ");
        m_prompts.shown.clear();
        m_prompts.savePaths << work("again.vlx");
        form->btnSave->click();
        QCOMPARE(m_prompts.shown.size(), 2);
        QCOMPARE(m_prompts.shown[0].kind, QStringLiteral("confirm"));
        QCOMPARE(m_prompts.shown[0].text, stored + QDir::toNativeSeparators(inSet));
        QCOMPARE(m_prompts.shown[1].kind, QStringLiteral("save"));
        QCOMPARE(readFile(work("again.vlx")), archives[1]);

        // Both copies now; the set's one changed, then only the other.
        m_prompts.shown.clear();
        form->btnSave->click(); // cancelled at the dialog
        QCOMPARE(m_prompts.shown[0].text, stored + QDir::toNativeSeparators(work("again.vlx")) +
                                              '\n' + QDir::toNativeSeparators(inSet));
        writeFile(inSet, archives[0]);
        m_prompts.shown.clear();
        form->btnSave->click();
        QCOMPARE(m_prompts.shown[0].text, stored + QDir::toNativeSeparators(work("again.vlx")));

        // An archive saved nowhere yet goes straight to the dialog.
        QFile::remove(work("again.vlx"));
        m_prompts.shown.clear();
        form->btnSave->click();
        QCOMPARE(m_prompts.shown.size(), 1);
        QCOMPARE(m_prompts.shown[0].kind, QStringLiteral("save"));
    }

    // The last archive runs to the end of the download file.
    void lastArchiveToEnd()
    {
        // Archive 4 has 3 + 4 % 7 = 7 records, so 27 + 28 = 55 bytes must come out. No later entry
        // marks its end, which makes a length that is off by a few bytes likeliest here.
        const QList<QByteArray> archives = downloaded(3, 4, 0xAB, 1);
        auto form = makeForm();
        form->show();
        form->HeadingTable->setCurrentCell(3, 0);
        QCOMPARE(readFile(work("smalltmp.dat")), archives[3]);
    }

    // Closing asks about every archive not saved, in order; Yes saves it under the chosen
    // name; the work files are gone afterwards.
    void closePrompt_data()
    {
        QTest::addColumn<int>("savedFirst"); // archive saved with btnSave before closing, or 0
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("savePaths");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QList<int>>("savedTo"); // archive in each save path

        // The expected question for archive k; the lists below are in the order in which the
        // prompts must appear.
        const auto ask = [](int k) {
            return QStringLiteral("Файл №%1 не был сохранен. Сохранить?").arg(k);
        };
        const QString filter = TReceptForm::saveFilter();
        QTest::newRow("No to All at 2")
            << 0 << QList<int>{int(Answer::No), int(Answer::NoToAll)} << QStringList()
            << QStringList{ask(1), ask(2)} << QList<int>();
        // No save path is queued, so the save dialog opened by Yes counts as cancelled. Archive 1
        // then stays unsaved without being asked about again, and the closing goes on with archive
        // 2.
        QTest::newRow("Yes then cancel")
            << 0 << QList<int>{int(Answer::Yes), int(Answer::No), int(Answer::Closed)}
            << QStringList() << QStringList{ask(1), filter, ask(2), ask(3)} << QList<int>();
        QTest::newRow("Yes at 2 saves archive 2")
            << 0 << QList<int>{int(Answer::No), int(Answer::Yes), int(Answer::No)}
            << QStringList{"two.vlx"} << QStringList{ask(1), ask(2), filter, ask(3)}
            << QList<int>{2};
        // The filter comes first here because btnSave raises its dialog before the form is closed;
        // the questions then pass over archive 2.
        QTest::newRow("saved with the button is not asked")
            << 2 << QList<int>{int(Answer::No), int(Answer::No)} << QStringList{"b.vlx"}
            << QStringList{filter, ask(1), ask(3)} << QList<int>{2};
    }

    void closePrompt()
    {
        QFETCH(int, savedFirst);
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, savePaths);
        QFETCH(QStringList, shown);
        QFETCH(QList<int>, savedTo);

        const QList<QByteArray> archives = downloaded(2, 3);
        auto form = makeForm();
        form->show();
        for (int a : answers)
            m_prompts.answers << Answer(a);
        for (const QString &p : savePaths)
            m_prompts.savePaths << work(p);
        // 0 means that nothing is saved beforehand. Otherwise the first queued path goes to this
        // click and not to the close prompt.
        if (savedFirst) {
            form->HeadingTable->setCurrentCell(savedFirst - 1, 0);
            form->btnSave->click();
        }
        form->close();

        QVERIFY(form->isHidden());
        QCOMPARE(m_prompts.texts(), shown);
        // savedTo runs parallel to savePaths and holds 1-based archive numbers, hence the - 1.
        for (int i = 0; i < savedTo.size(); ++i)
            QCOMPARE(readFile(work(savePaths[i])), archives[savedTo[i] - 1]);
        // Both files go whatever the answers were, even when archives were left unsaved.
        QVERIFY(!QFile::exists(work("bigtmp.dat")));
        QVERIFY(!QFile::exists(work("smalltmp.dat")));
    }

    // A copy that did not reach its file is reported and the archive is still offered on
    // closing, since closing deletes the only copy.
    void failedSaveNotMarked()
    {
        downloaded(1, 2);
        auto form = makeForm();
        form->show();
        // Nothing creates this folder, so opening the target fails after the dialog has already
        // returned a path.
        m_prompts.savePaths << work("no-such-folder/one.vlx");
        form->btnSave->click();
        QCOMPARE(m_prompts.shown.size(), 2);
        // Entry 0 is the save dialog, entry 1 the report of the failure.
        QCOMPARE(m_prompts.shown[1].kind, QStringLiteral("error"));
        QVERIFY(!form->isSaved(1));

        m_prompts.shown.clear();
        // No to All at archive 1 ends the questions, so archive 2, which is unsaved too, does not
        // appear in the list.
        m_prompts.answers << Answer::NoToAll;
        form->close();
        QCOMPARE(m_prompts.texts(),
                 QStringList{QStringLiteral("Файл №1 не был сохранен. Сохранить?")});
    }

    // A new show reads the new set: marks cleared, the kept row's archive extracted and named.
    void showAgain()
    {
        downloaded(1, 5);
        auto form = makeForm();
        form->show();
        // Row 2 is archive 3. It is saved here so that the check after the second show can tell a
        // cleared mark from one that was never set.
        form->HeadingTable->setCurrentCell(2, 0);
        m_prompts.savePaths << work("x.vlx");
        form->btnSave->click();
        m_prompts.answers << Answer::NoToAll;
        form->close();

        // The same form is shown again with a set of another kind, table layout and count, after
        // close() has deleted the first one.
        const QList<QByteArray> second = downloaded(3, 4, 0xAB, 2);
        // Assigned in place, since the form made above goes on using this same object; it drops
        // the prompts recorded for the first set.
        m_prompts = ScriptedPrompts();
        form->show();
        QCOMPARE(m_app.ArchiveKind, quint8(3));
        QCOMPARE(form->HeadingTable->rowCount(), 4);
        QCOMPARE(form->HeadingTable->currentRow(), 2);
        QCOMPARE(m_app.CurrentArchive, 3);
        QCOMPARE(readFile(work("smalltmp.dat")), second[2]);
        QVERIFY(!form->isSaved(3));

        // A set with fewer rows than the kept one starts again at row 1.
        m_prompts.answers << Answer::NoToAll;
        form->close();
        // The kept row is 2, but two archives give only rows 0 and 1.
        const QList<QByteArray> third = downloaded(1, 2);
        form->show();
        QCOMPARE(m_app.CurrentArchive, 1);
        QCOMPARE(readFile(work("smalltmp.dat")), third[0]);
    }

    void viewButtons_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("view");
        QTest::newRow("btnText") << 0 << int(ViewTable);
        QTest::newRow("btnHead") << 1 << int(ViewHeader);
        QTest::newRow("btnGraph") << 2 << int(ViewChart);
    }

    // A button must set NextView and start the loop exactly once; the comparison with a
    // one-element list checks both. The array order has to match the button column of the data
    // rows.
    void viewButtons()
    {
        QFETCH(int, button);
        QFETCH(int, view);
        downloaded(1, 2);
        auto form = makeForm();
        form->show();
        QToolButton *buttons[] = {form->btnText, form->btnHead, form->btnGraph};
        buttons[button]->click();
        QCOMPARE(m_loops, QList<quint8>{quint8(view)});
    }

    // An empty table shows an empty grid that offers nothing and closes without a prompt.
    void emptyTable()
    {
        // An entry takes three bytes at this kind and speed, as entryOutsideFile() shows by
        // writing the third one at bytes 6 to 8. The 150 bytes of 0xFF are thus 50 unused entries,
        // followed by 40 bytes that belong to no archive.
        writeFile(work("bigtmp.dat"), QByteArray(150, char(0xFF)) + QByteArray(40, '\0'));
        m_link.DeviceKind = KindFlowMeter3;
        m_link.SpeedIndex = 2;
        auto form = makeForm();
        form->show();
        QCOMPARE(form->HeadingTable->rowCount(), 0);
        QVERIFY(!form->btnSave->isEnabled());
        QVERIFY(!form->btnGraph->isEnabled());
        form->close();
        QVERIFY(form->isHidden());
        QVERIFY(m_prompts.shown.isEmpty());
        QVERIFY(!QFile::exists(work("bigtmp.dat")));
    }

    // A table entry that points past the file: its row shows only the number, and selecting
    // or saving it says why instead of writing an empty archive.
    void entryOutsideFile()
    {
        QByteArray set = sim::buildArchiveSet(makeArchives(1, 2), sim::FlowMeter3, 19200);
        // Two archives use entries 1 and 2 in bytes 0 to 5, so the forged entry 3 goes into bytes
        // 6 to 8, low byte first. Its value lies 703 beyond the size of the set, so it points
        // outside the file.
        const quint32 beyond = quint32(set.size()) + 500 + 203;
        set[6] = char(beyond & 0xFF);
        set[7] = char((beyond >> 8) & 0xFF);
        set[8] = char((beyond >> 16) & 0xFF);
        writeFile(work("bigtmp.dat"), set);
        m_link.DeviceKind = KindFlowMeter3;
        m_link.SpeedIndex = 2;
        auto form = makeForm();
        form->show();
        QCOMPARE(form->HeadingTable->rowCount(), 3);
        QCOMPARE(rowTexts(*form, 2), QStringList({"3", "", "", "", "", "", "", "", ""}));
        // Listing a bad entry is silent; the error comes only once the row is selected.
        QVERIFY(m_prompts.shown.isEmpty());

        form->HeadingTable->setCurrentCell(2, 0);
        m_prompts.savePaths << work("three.vlx");
        form->btnSave->click();
        // One error for selecting the row and one for saving it. No save dialog appears, so the
        // queued path stays unused.
        QCOMPARE(m_prompts.shown.size(), 2);
        QCOMPARE(m_prompts.shown[0].kind, QStringLiteral("error"));
        QCOMPARE(m_prompts.shown[1].kind, QStringLiteral("error"));
        QVERIFY(!QFile::exists(work("three.vlx")));
        QVERIFY(!form->isSaved(3));
        m_prompts.answers << Answer::NoToAll;
        form->close();
    }

    // Three kind 1 archives: 1 starts 12.04 06:00, 2 has no valid start, 3 starts 01.01 23:59.
    QList<QByteArray> namedArchives()
    {
        QList<QByteArray> archives = makeArchives(1, 3);
        // Packed decimal minute, hour, day and month for bytes 16 to 19: 0x00 0x06 0x12 0x04 is
        // 12.04 06:00. The second stamp has month 13, which makes its start invalid. They
        // overwrite the byte makeArchive() put at 16.
        const quint8 stamps[3][4] = {
            {0x00, 0x06, 0x12, 0x04}, {0x00, 0x06, 0x12, 0x13}, {0x59, 0x23, 0x01, 0x01}};
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 4; ++i)
                archives[k][16 + i] = char(stamps[k][i]);
        return downloadedSet(archives);
    }

    // The save dialog of the close prompt says which archive it saves and offers a name
    // that tells the archives apart; the viewers are offered the same name.
    void saveDialogNamesArchive()
    {
        namedArchives();
        auto form = makeForm();
        form->show();
        // The name is the two-digit number, then the start with a hyphen for the colon. An archive
        // without a valid start gets the number alone, as archive 2 does below.
        QCOMPARE(m_app.ArchiveName, QStringLiteral("01_12.04_06-00"));
        form->HeadingTable->setCurrentCell(1, 0);
        QCOMPARE(m_app.ArchiveName, QStringLiteral("02"));

        // Yes three times with no save path queued: each dialog is cancelled, which does not stop
        // the questions, so the suggestions for all three archives are recorded.
        m_prompts.answers << Answer::Yes << Answer::Yes << Answer::Yes;
        form->close();
        QList<ScriptedPrompts::Shown> saves;
        // The close questions lie between the save dialogs in the record, so the dialogs are
        // picked out by kind.
        for (const ScriptedPrompts::Shown &shown : m_prompts.shown)
            if (shown.kind == QLatin1String("save"))
                saves << shown;
        QCOMPARE(saves.size(), 3);
        QCOMPARE(saves[0].caption, QStringLiteral("Сохранение файла №1 (начало 12.04 06:00)"));
        QCOMPARE(saves[0].suggestedName, QStringLiteral("01_12.04_06-00.vlx"));
        QCOMPARE(saves[1].caption, QStringLiteral("Сохранение файла №2"));
        QCOMPARE(saves[1].suggestedName, QStringLiteral("02.vlx"));
        QCOMPARE(saves[2].suggestedName, QStringLiteral("03_01.01_23-59.vlx"));
    }

    // "сохранить все": every archive into the chosen folder under its own name; files that
    // are there already are replaced only when the operator says so.
    void saveAll_data()
    {
        QTest::addColumn<QStringList>("present"); // files in the folder before
        QTest::addColumn<int>("answer");          // to the question about replacing them
        QTest::addColumn<QList<int>>("written");  // archives whose files hold them afterwards
        QTest::addColumn<QStringList>("asked");   // the close prompt afterwards

        const QString names[] = {"01_12.04_06-00.vlx", "02.vlx", "03_01.01_23-59.vlx"};
        const auto ask = [](int k) {
            return QStringLiteral("Файл №%1 не был сохранен. Сохранить?").arg(k);
        };
        QTest::newRow("empty folder")
            << QStringList() << -1 << QList<int>{1, 2, 3} << QStringList();
        QTest::newRow("replace") << QStringList{names[1]} << int(Answer::Yes) << QList<int>{1, 2, 3}
                                 << QStringList();
        QTest::newRow("keep the present, save the rest")
            << QStringList{names[0], names[2]} << int(Answer::No) << QList<int>{2}
            << QStringList{ask(1), ask(3)};
        // A folder where the second archive's file would go: the set goes in whole or not at
        // all, and every archive is still offered on closing.
        QTest::newRow("one file cannot be written")
            << QStringList{QStringLiteral("02.vlx/")} << int(Answer::Yes) << QList<int>()
            << QStringList{ask(1), ask(2), ask(3)};
        QTest::newRow("cancel") << QStringList{names[2]} << int(Answer::Cancel) << QList<int>()
                                << QStringList{ask(1), ask(2), ask(3)};
        QTest::newRow("box closed") << QStringList{names[2]} << int(Answer::Closed) << QList<int>()
                                    << QStringList{ask(1), ask(2), ask(3)};
    }

    void saveAll()
    {
        QFETCH(QStringList, present);
        QFETCH(int, answer);
        QFETCH(QList<int>, written);
        QFETCH(QStringList, asked);

        const QList<QByteArray> archives = namedArchives();
        const QStringList names{"01_12.04_06-00.vlx", "02.vlx", "03_01.01_23-59.vlx"};
        QTemporaryDir folder;
        for (const QString &name : present) {
            if (name.endsWith(QLatin1Char('/')))
                QVERIFY(QDir(folder.path()).mkdir(name.chopped(1)));
            else
                writeFile(folder.filePath(name), "old");
        }
        auto form = makeForm();
        form->show();
        m_prompts.folderPaths << folder.path();
        if (answer >= 0)
            m_prompts.answers << Answer(answer);
        form->btnSaveAll->click();

        QCOMPARE(m_prompts.shown[0].kind, QStringLiteral("folder"));
        QCOMPARE(m_prompts.shown[0].text, QStringLiteral("vlx"));
        if (!present.isEmpty()) {
            QCOMPARE(m_prompts.shown[1].kind, QStringLiteral("ask"));
            for (const QString &name : present)
                QVERIFY(m_prompts.shown[1].text.contains(name.chopped(name.endsWith('/'))));
        }
        for (int k = 1; k <= 3; ++k) {
            const QString path = folder.filePath(names[k - 1]);
            if (written.contains(k))
                QCOMPARE(readFile(path), archives[k - 1]);
            else if (present.contains(names[k - 1]))
                QCOMPARE(readFile(path), QByteArray("old"));
            else if (!present.contains(names[k - 1] + QLatin1Char('/')))
                QVERIFY(!QFile::exists(path));
        }
        if (present.contains(QStringLiteral("02.vlx/"))) {
            QCOMPARE(m_prompts.shown.last().kind, QStringLiteral("error"));
            QVERIFY2(
                m_prompts.shown.last().text.startsWith(QStringLiteral("Файл №2 не сохранен: ")),
                qPrintable(m_prompts.shown.last().text));
        }
        QStringList expected = present.filter(QRegularExpression(QStringLiteral("[^/]$")));
        for (int k : written)
            if (!expected.contains(names[k - 1]))
                expected << names[k - 1];
        expected.sort();
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files, QDir::Name), expected);

        m_prompts.shown.clear();
        form->close();
        QStringList closeAsked;
        for (const ScriptedPrompts::Shown &shown : m_prompts.shown)
            closeAsked << shown.text;
        QCOMPARE(closeAsked, asked);
    }

    void saveAllCancelledWritesNothing()
    {
        downloaded(1, 2);
        auto form = makeForm();
        form->show();
        form->btnSaveAll->click(); // no folder chosen
        // Only the folder prompt appears; leaving it without a choice is no error, and no archive
        // gets a mark.
        QCOMPARE(m_prompts.shown.size(), 1);
        QVERIFY(!form->isSaved(1) && !form->isSaved(2));
        form->close();
    }

    // A FIFO at a work file the window opens is refused at once, as the command-line tool
    // refuses it: an error box names it, the FIFO stays, nothing waits for a writer.
    void fifoAtAWorkFile_data()
    {
        QTest::addColumn<QString>("fifo");
        QTest::newRow("bigtmp.dat read by the summary") << "bigtmp.dat";
        QTest::newRow("smalltmp.dat written by the summary") << "smalltmp.dat";
        // "viewer" is a marker and not a file name: the test then puts the FIFO at smalltmp.dat
        // and calls readWorkFile() directly, without a form.
        QTest::newRow("smalltmp.dat read by a viewer") << "viewer";
    }

    void fifoAtAWorkFile()
    {
        QFETCH(QString, fifo);
        downloaded(1, 3);
        const QString path = work(fifo == QLatin1String("viewer") ? "smalltmp.dat" : fifo);
        // mkfifo() fails if the name exists, and downloaded() has just written bigtmp.dat.
        QFile::remove(path);
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        if (fifo == QLatin1String("viewer")) {
            QByteArray archive;
            QString error;
            QVERIFY(!readWorkFile(m_app, WorkFileReader::TextWindow, &archive, &error));
            QVERIFY2(error.contains(notRegularFileText()), qPrintable(error));
        } else {
            auto form = makeForm();
            form->show();
            // Exactly one box: the refused file must not set off further errors while the rest of
            // the summary is built.
            QCOMPARE(m_prompts.shown.size(), 1);
            QCOMPARE(m_prompts.shown[0].kind, QStringLiteral("error"));
            QCOMPARE(m_prompts.shown[0].text, path + QStringLiteral(": ") + notRegularFileText());
        }
        struct stat st {};
        // lstat() looks at the name without opening it, as an open could block on a FIFO. The type
        // check shows that the form neither deleted it nor put a regular file in its place.
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
    }
};

// The form is a widget and needs the application object this macro creates. The moc file is
// included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestReceptForm)
#include "tst_receptform.moc"

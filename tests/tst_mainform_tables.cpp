/*
 * Drives the real main window through its number fields, table loads, place choices and readback,
 * with scripted answers in place of dialogs and a simulated unit at the far end of the link. A
 * test starts a bench, builds a window on it, queues the prompt answers, then acts on a control.
 * Where an exchange follows, the test waits for exchangeDone before it compares the status panel,
 * the recorded prompts and what the unit received. Answers have to be queued before the action,
 * because the prompts come up while it runs. The bench is declared before the window, so the
 * window is destroyed first, while the bench still exists.
 */
#include "scriptedprompts.h"
#include "tablefixtures.h"

#include "app/mainform.h"
#include "exchangewait.h"
#include "protocol/tablefile.h"
#include "ui/appstate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QtTest>

using namespace tirel;
using namespace tablefixtures;

namespace {

// Expected text of the file dialog. Its entries count from 1: 1 is the table file, 2 the
// characteristic file, and the tests' entry values follow this order.
const QString TableFilter =
    QStringLiteral("файл-таблица для ЛОРТ|*.tbl|файл-характеристика винта|*.txt");

// The main window on a bench, with the work directory current while it is made.
struct Window {
    // Declaration order matters: app is constructed from link, and form is given app, link and
    // prompts, so those three are declared ahead of it.
    LinkState link;
    AppState app{link};
    ScriptedPrompts prompts;
    std::unique_ptr<TMainForm> form;
    // Taken by a member initialiser, which runs before the constructor body changes the directory.
    QString startDir = QDir::currentPath();

    explicit Window(const UnitBench &bench)
    {
        QDir::setCurrent(bench.work.path());
        link.probeTimeoutMs = 500;
        form = std::make_unique<TMainForm>(app, link, prompts);
        QDir::setCurrent(startDir);
    }
    ~Window()
    {
        // The form goes while app, link and prompts still exist, and the directory is put back
        // after it, so nothing done during its destruction can leave another directory to the next
        // test.
        form.reset();
        QDir::setCurrent(startDir);
    }
    QString status() const { return form->PanelMsg->text(); }
};

// Records the state of the controls whenever the status panel is painted with a given text.
class PaintWatch : public QObject {
public:
    // The panel's text alone would not prove that it reached the screen during the exchange; a
    // paint event with that text does. The probe may run several times, once for each matching
    // paint.
    PaintWatch(QLabel *panel, QString text, std::function<void()> probe)
        : m_panel(panel), m_text(std::move(text)), m_probe(std::move(probe))
    {
        panel->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The text is compared at the moment of painting, so paints with earlier or later messages
        // are passed over.
        if (watched == m_panel && event->type() == QEvent::Paint && m_panel->text() == m_text)
            m_probe();
        // False lets the event go on to the label, which then paints as usual.
        return false;
    }

private:
    QLabel *m_panel = nullptr;
    QString m_text;
    std::function<void()> m_probe;
};

} // namespace

class TestMainFormTables : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test, so the windows are made under a locale whose decimal
    // separator is the comma, as in the 12,500 that readbackControls expects.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian)); }

    // The rows stand at the edges of the accepted range: 0, 1 and 2 are taken as letter codes and
    // give way to the field's default (100, 101 or 102), 3 is the lowest number accepted and 999
    // the highest that three digits allow. Leading zeros do not change the value, so 001 is
    // refused as 1, while an accepted 003 keeps its spelling.
    void numberField_data()
    {
        QTest::addColumn<int>("field"); // 0 meBN, 1 meRN, 2 meN
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("after");
        QTest::newRow("0 is the code of Ч") << 0 << "0"
                                            << "100";
        QTest::newRow("001 is the code of К") << 1 << "001"
                                              << "101";
        QTest::newRow("002 is the code of *") << 2 << "002"
                                              << "102";
        QTest::newRow("emptied field") << 2 << ""
                                       << "102";
        QTest::newRow("003 is accepted") << 0 << "003"
                                         << "003";
        QTest::newRow("999 is accepted") << 1 << "999"
                                         << "999";
    }

    void numberField()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(QString, after);
        UnitBench bench;
        QVERIFY(bench.start(nullptr, false));
        Window w(bench);
        QLineEdit *edits[] = {w.form->meBN, w.form->meRN, w.form->meN};
        QLineEdit *edit = edits[field];
        QCOMPARE(edit->maxLength(), 3);
        edit->setText(text);
        QCOMPARE(edit->text(), after);
        // An unchanged text means the value was accepted, so the same column also tells whether an
        // error box is expected.
        if (after == text) {
            QVERIFY(w.prompts.shown.isEmpty());
        } else {
            QCOMPARE(w.prompts.shown.size(), 1); // the default itself passes the check
            QCOMPARE(w.prompts.shown[0].kind, QStringLiteral("errorCaptioned"));
            QCOMPARE(w.prompts.shown[0].caption, QStringLiteral("Ошибка"));
            QCOMPARE(w.prompts.shown[0].text, QStringLiteral("недопустимое значение"));
        }
    }

    void numberFieldTakesDigitsOnly()
    {
        UnitBench bench;
        QVERIFY(bench.start(nullptr, false));
        Window w(bench);
        w.form->meRN->clear(); // refused on its own: the default comes back
        // Drops the box caused by clear(), so that the last check counts the typing alone.
        w.prompts.shown.clear();
        w.form->meRN->selectAll();
        // The x and the minus are dropped, 5, 6 and 7 fill the three places, and the 8 finds none
        // left.
        QTest::keyClicks(w.form->meRN, "5x67-8");
        QCOMPARE(w.form->meRN->text(), QStringLiteral("567"));
        QVERIFY(w.prompts.shown.isEmpty());
    }

    // The fields are typed over, as an edit mask is: every text on the way is a whole number
    // of three digits, so no error box comes up.
    void numberFieldOvertypes()
    {
        UnitBench bench;
        QVERIFY(bench.start(nullptr, false));
        Window w(bench);
        QLineEdit *edit = w.form->meN;
        QStringList seen;
        connect(edit, &QLineEdit::textChanged, edit, [&](const QString &t) { seen << t; });
        edit->setFocus();
        // Typing starts on the first digit of the default 102, with nothing selected.
        edit->setCursorPosition(0);
        QTest::keyClicks(edit, "250");
        // Starting from 102, the 2 gives 202, the 5 gives 252 and the 0 gives 250. If the field
        // were emptied first, the lone 2 would be refused as a letter code.
        QCOMPARE(seen, (QStringList{"202", "252", "250"}));
        QCOMPARE(edit->text(), QStringLiteral("250"));
        QVERIFY(w.prompts.shown.isEmpty());
    }

    void checkBoxShowsItsField()
    {
        UnitBench bench;
        QVERIFY(bench.start(nullptr, false));
        Window w(bench);
        const QList<QPair<QCheckBox *, QLineEdit *>> pairs = {{w.form->chbBN, w.form->meBN},
                                                              {w.form->chbRN, w.form->meRN},
                                                              {w.form->chbN, w.form->meN}};
        for (const auto &[box, edit] : pairs) {
            // isHidden() is used because the form is not shown here: isVisible() would be false
            // for its children whether or not their box is checked.
            QVERIFY(edit->isHidden());
            edit->setText("345");
            box->click();
            QVERIFY(!edit->isHidden());
            box->click();
            QVERIFY(edit->isHidden());
            // Hiding the field keeps its number, so unchecking and checking again loses nothing.
            QCOMPARE(edit->text(), QStringLiteral("345"));
        }
    }

    // The three load buttons, the number boxes and the dialog's entry, with a unit attached.
    void loadButtons_data()
    {
        QTest::addColumn<int>("button"); // 0 btnTabLORT, 1 btnBlackLoad, 2 btnRedLoad
        QTest::addColumn<bool>("checkNumber");
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("numberSent");
        QTest::addColumn<QString>("status");
        // The test only checks the box and types nothing, so the number sent is the field's
        // default, 101. With the box unchecked the letter's code goes out instead: 1 for K, 0 for
        // Ч.
        QTest::newRow("red, typed number")
            << 2 << true << 1 << 0x23 << 101 << "ТАБЛИЦА ДЛЯ ВИНТА №101 ЗАГРУЖЕНА";
        // The K in the expected status is the Latin letter, as the row's name says. The Cyrillic
        // one looks the same but would fail the comparison.
        QTest::newRow("red, Latin K")
            << 2 << false << 1 << 0x23 << 1 << "ТАБЛИЦА ДЛЯ ВИНТА K ЗАГРУЖЕНА";
        QTest::newRow("black from a characteristic file")
            << 1 << false << 2 << 0x22 << 0 << "ТАБЛИЦА ДЛЯ ВИНТА Ч ЗАГРУЖЕНА";
        QTest::newRow("star, typed number")
            << 0 << true << 1 << 0x1C << 102 << "ТАБЛИЦА ДЛЯ ВИНТА №102 ЗАГРУЖЕНА";
    }

    void loadButtons()
    {
        QFETCH(int, button);
        QFETCH(bool, checkNumber);
        QFETCH(int, entry);
        QFETCH(int, command);
        QFETCH(int, numberSent);
        QFETCH(QString, status);

        UnitBench bench;
        QVERIFY(bench.start(nullptr));
        QVERIFY(writeFile(bench.workPath("prop.txt"), characteristic("17")));
        BuiltTable built;
        QCOMPARE(BuildTableFile(bench.workPath("prop.txt"), built), BuildOutcome::Built);
        Window w(bench);
        // Both arrays run star, black, red, so one index picks a button and its own check box. The
        // order differs from that of numberField, where the star field comes last.
        QPushButton *buttons[] = {w.form->btnTabLORT, w.form->btnBlackLoad, w.form->btnRedLoad};
        QCheckBox *boxes[] = {w.form->chbN, w.form->chbBN, w.form->chbRN};
        boxes[button]->setChecked(checkNumber);

        w.prompts.openPaths << bench.workPath(entry == 2 ? "prop.txt" : "v17.tbl");
        w.prompts.openFilterIndexes << entry;
        buttons[button]->click();
        QVERIFY(exchangeDone(*w.form));
        QCOMPARE(w.status(), status);
        QCOMPARE(w.prompts.shown.size(), 1);
        QCOMPARE(w.prompts.shown[0].text, TableFilter);
        // The first dialog offers entry 1, whichever entry the script then picks.
        QCOMPARE(w.prompts.offeredFilterIndexes, QList<int>{1});
        QVERIFY(!w.link.Connected);
        const sim::Observed seen = bench.unit->observed();
        QCOMPARE(int(seen.lastLoadCommand), command);
        // The frame begins with the number as two bytes, low byte first: 102 arrives as 0x66 0x00.
        QCOMPARE(int(le16(seen.lastLoadFrame, 0)), numberSent);
        QVERIFY(seen.lastLoadIntact);

        // The dialog opens on the entry chosen last time.
        buttons[button]->click();
        QVERIFY(exchangeDone(*w.form));
        // No path is queued for the second click, so that dialog ends as cancelled, yet the entry
        // it offered is recorded. The row with entry 2 is the one that tells a remembered entry
        // from a fixed 1.
        QCOMPARE(w.prompts.offeredFilterIndexes, (QList<int>{1, entry}));
    }

    // Without a unit: a table file cannot be loaded, a characteristic file is only built;
    // a cancelled dialog does nothing.
    void withoutUnit_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("status"); // "%1": the work folder
        QTest::newRow("table file") << "v17.tbl" << 1 << "Загрузка невозможна"
                                    << "НЕТ СОЕДИНЕНИЯ";
        QTest::newRow("characteristic file")
            << "prop.txt" << 2 << QString() << QStringLiteral("Создан файл%1/v17.tbl");
        // The chosen entry decides how a file is read, not its suffix: the same v17.tbl that
        // passes as a table under entry 1 is a malformed characteristic under entry 2.
        QTest::newRow("table file chosen under entry 2 is read as characteristic")
            << "v17.tbl" << 2 << "Неверный формат файла"
            << "НЕТ СОЕДИНЕНИЯ";
        QTest::newRow("cancelled") << QString() << 1 << QString() << "НЕТ СОЕДИНЕНИЯ";
    }

    void withoutUnit()
    {
        QFETCH(QString, file);
        QFETCH(int, entry);
        QFETCH(QString, box);
        QFETCH(QString, status);
        UnitBench bench;
        QVERIFY(bench.start(nullptr, false));
        QVERIFY(writeFile(bench.workPath("prop.txt"), characteristic("17")));
        BuiltTable built;
        QCOMPARE(BuildTableFile(bench.workPath("prop.txt"), built), BuildOutcome::Built);
        QFile::rename(built.path(), bench.workPath("v17.tbl"));
        Window w(bench);
        // An empty name queues nothing, which the scripted dialog reports as a cancel.
        if (!file.isEmpty()) {
            w.prompts.openPaths << bench.workPath(file);
            w.prompts.openFilterIndexes << entry;
        }
        w.form->btnBlackLoad->click();
        QVERIFY(exchangeDone(*w.form));
        // arg() is applied only where a %1 stands, since QString warns about an argument without a
        // place marker.
        QCOMPARE(w.status(), status.contains("%1") ? status.arg(bench.work.path()) : status);
        // The first recorded prompt is the file dialog itself; what follows are the message boxes.
        const QStringList boxes = w.prompts.texts().mid(1);
        QCOMPARE(boxes, box.isEmpty() ? QStringList() : QStringList{box});
        QVERIFY(!w.link.Connected);
    }

    // Older software with every place taken: the list, "Вы уверены?" answered No, then Yes.
    void placeChoice_data()
    {
        QTest::addColumn<int>("commandReply");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("status");
        QTest::newRow("loaded") << 0x30 << QString() << "ТАБЛИЦА ДЛЯ ВИНТА №17 ЗАГРУЖЕНА";
        QTest::newRow("command refused") << 0x31 << "Связь прервалась"
                                         << "СОЕДИНЕНИЕ УСТАНОВЛЕНО";
    }

    void placeChoice()
    {
        QFETCH(int, commandReply);
        QFETCH(QString, box);
        QFETCH(QString, status);
        UnitBench bench;
        // The places hold 201 to 220. None is free and none holds 17, so the load can neither take
        // an empty place nor ask to replace its own number, and has to offer the list.
        QVERIFY(bench.start([](sim::DeviceConfig &c) {
            c.oldSoftware = true;
            for (int k = 0; k < 20; ++k)
                c.memory.placeNumbers[k] = quint16(201 + k);
        }));
        QVERIFY(writeFile(bench.workPath("prop.txt"), characteristic("17")));
        Window w(bench);
        w.form->CheckBoxOld->setChecked(true);
        w.prompts.openPaths << bench.workPath("prop.txt");
        w.prompts.openFilterIndexes << 2;
        w.form->btnTabLORT->click();
        QVERIFY(exchangeDone(*w.form));

        QCOMPARE(w.prompts.shown.last().kind, QStringLiteral("confirm"));
        QCOMPARE(w.prompts.shown.last().text, QStringLiteral("Выберите номер заменяемого винта"));
        QComboBox *list = w.form->cbNumbers;
        QVERIFY(!list->isHidden());
        QCOMPARE(list->count(), 20);
        QCOMPARE(list->itemText(0), QStringLiteral("201"));
        QCOMPARE(list->itemText(19), QStringLiteral("220"));
        QCOMPARE(list->currentIndex(), 0);
        // The exchange counts as done while the choice is open, but the link stays up, because the
        // load goes on over it once a place is picked.
        QVERIFY(w.link.Connected);

        // Set only now, so that the reply under test meets the load command and not the steps that
        // led to the list.
        bench.unit->setFaults([&] {
            sim::Faults f;
            f.commandReply = commandReply;
            return f;
        }());
        w.prompts.answers << Answer::No;
        // Emitted by hand because QComboBox sends activated() for a user's choice, not when code
        // changes the index. Index 6 is the place holding 207.
        emit list->activated(6);
        QCOMPARE(w.prompts.shown.last().text, QStringLiteral("Вы уверены?"));
        QVERIFY(!list->isHidden());
        QVERIFY(w.link.Connected);
        // The 0x1B was sent before the list came up; after a No it is still the one byte beyond
        // the probe.
        QCOMPARE(bench.afterProbe(), QByteArray("\x1B"));

        // Marks where the second round begins: the prompt at this index must be the confirmation,
        // and those after it are the boxes of the load itself.
        const int before = w.prompts.shown.size();
        w.prompts.answers << Answer::Yes;
        emit list->activated(6);
        QVERIFY(exchangeDone(*w.form));
        QCOMPARE(w.prompts.shown[before].text, QStringLiteral("Вы уверены?"));
        QCOMPARE(w.prompts.texts().mid(before + 1),
                 box.isEmpty() ? QStringList() : QStringList{box});
        QCOMPARE(w.status(), status);
        QVERIFY(list->isHidden());
        QVERIFY(!w.link.Connected);
        QVERIFY(!w.link.port.isOpen());
        // On success place 6 changes from 207 to 17, the number in the characteristic file.
        if (box.isEmpty())
            QCOMPARE(bench.unit->memory().placeNumbers[6], quint16(17));
    }

    // Another command while the place choice waits ends it first, and finds the unit again.
    void commandEndsPendingChoice()
    {
        UnitBench bench;
        QVERIFY(bench.start([](sim::DeviceConfig &c) {
            c.oldSoftware = true;
            for (int k = 0; k < 20; ++k)
                c.memory.placeNumbers[k] = quint16(201 + k);
        }));
        QVERIFY(writeFile(bench.workPath("prop.txt"), characteristic("17")));
        Window w(bench);
        w.form->CheckBoxOld->setChecked(true);
        w.prompts.openPaths << bench.workPath("prop.txt");
        w.prompts.openFilterIndexes << 2;
        w.form->btnTabLORT->click();
        QVERIFY(exchangeDone(*w.form));
        QVERIFY(w.link.Connected);

        // The pending choice still holds the link, so the readback must close it and connect anew
        // before it can write red_vint.txt.
        w.form->btnRed->click();
        QVERIFY(exchangeDone(*w.form));
        QVERIFY(w.form->cbNumbers->isHidden());
        QCOMPARE(w.status(), QStringLiteral("СЧИТЫВАНИЕ ЗАВЕРШЕНО"));
        QVERIFY(!w.link.Connected);
        QVERIFY(QFile::exists(bench.workPath("red_vint.txt")));

        // A late pick of the ended choice sends nothing.
        const QByteArray sent = bench.unit->observed().received;
        emit w.form->cbNumbers->activated(3);
        QCOMPARE(bench.unit->observed().received, sent);
    }

    // The replace question of the older software: No sends nothing further.
    void replaceQuestion_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }

    void replaceQuestion()
    {
        QFETCH(bool, yes);
        UnitBench bench;
        QVERIFY(bench.start([](sim::DeviceConfig &c) {
            c.oldSoftware = true;
            // Place 4 already holds the number of the characteristic file, so the load asks about
            // replacing it instead of offering the list.
            c.memory.placeNumbers[4] = 17;
        }));
        QVERIFY(writeFile(bench.workPath("prop.txt"), characteristic("17")));
        Window w(bench);
        w.form->CheckBoxOld->setChecked(true);
        w.prompts.openPaths << bench.workPath("prop.txt");
        w.prompts.openFilterIndexes << 2;
        w.prompts.answers << (yes ? Answer::Yes : Answer::No);
        w.form->btnRedLoad->click();
        QVERIFY(exchangeDone(*w.form));
        QCOMPARE(w.prompts.texts().mid(1),
                 QStringList{"Таблица для винта №17 уже есть. Заменить?"});
        QVERIFY(!w.link.Connected);
        if (yes) {
            QCOMPARE(w.status(), QStringLiteral("ТАБЛИЦА ДЛЯ ВИНТА №17 ЗАГРУЖЕНА"));
            QCOMPARE(int(bench.unit->observed().lastLoadCommand), 0x23);
            // With the older software the frame begins with the index of the place, here 4, and
            // not with the number 17. The cast to quint8 keeps a byte above 127 from turning
            // negative where char is signed.
            QCOMPARE(int(quint8(bench.unit->observed().lastLoadFrame[0])), 4);
        } else {
            QCOMPARE(w.status(), QStringLiteral("СОЕДИНЕНИЕ УСТАНОВЛЕНО"));
            QCOMPARE(bench.afterProbe(), QByteArray("\x1B"));
        }
    }

    // A checked number field that holds no number (its check was bypassed) stops the load.
    void uploadWithEmptiedNumberField()
    {
        UnitBench bench;
        QVERIFY(bench.start(nullptr));
        QVERIFY(writeFile(bench.workPath("prop.txt"), characteristic("17")));
        Window w(bench);
        w.form->chbN->setChecked(true);
        // clear() would otherwise emit textChanged, and the field's check would put 102 back at
        // once. Signals are let through again before the load, which then has to find the empty
        // field by itself.
        w.form->meN->blockSignals(true);
        w.form->meN->clear();
        w.form->meN->blockSignals(false);
        w.prompts.openPaths << bench.workPath("prop.txt");
        w.prompts.openFilterIndexes << 2;
        w.form->btnTabLORT->click();
        QVERIFY(exchangeDone(*w.form));
        QCOMPARE(w.prompts.shown.last().caption, QStringLiteral("Ошибка"));
        QCOMPARE(w.prompts.shown.last().text, QStringLiteral("недопустимое значение"));
        QCOMPARE(w.form->meN->text(), QStringLiteral("102"));
        // The load stops before any command goes out: the unit has received nothing beyond the
        // probe, and the port is closed again.
        QCOMPARE(bench.afterProbe(), QByteArray());
        QVERIFY(!w.link.Connected);
        QVERIFY(!w.link.port.isOpen());
    }

    // Readback: every command is locked while it runs and unlocked after; btnLog is released.
    void readbackControls()
    {
        UnitBench bench;
        QVERIFY(bench.start([](sim::DeviceConfig &c) {
            // The first value, 12.5, has an exact float form, so the text 12,500 expected in the
            // file involves no rounding.
            c.memory.tableCh = storedTable(0, {12.5f, 1, 2, 3, 4, 5, 6, 7, 8});
        }));
        Window w(bench);
        TMainForm &f = *w.form;
        // A hidden widget gets no paint events, so without showing the form and waiting for it the
        // watch would never fire.
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        f.btnLog->setChecked(true);
        QList<bool> lockedDuring;
        PaintWatch watch(f.PanelMsg, QStringLiteral("выполняется считывание"), [&] {
            // The casts give the list one element type, since the controls are of different
            // classes and a braced list in a range-for needs a single type.
            for (QWidget *c :
                 {static_cast<QWidget *>(f.btnOpen), static_cast<QWidget *>(f.btnRead),
                  static_cast<QWidget *>(f.cbNumbers), static_cast<QWidget *>(f.btnReadLORT),
                  static_cast<QWidget *>(f.btnTabLORT), static_cast<QWidget *>(f.btnLog),
                  static_cast<QWidget *>(f.btnBlack), static_cast<QWidget *>(f.btnRed),
                  static_cast<QWidget *>(f.btnBlackLoad), static_cast<QWidget *>(f.btnRedLoad),
                  static_cast<QWidget *>(f.btnLogRead)})
                lockedDuring << !c->isEnabled();
        });
        f.btnBlackClick();
        QVERIFY(exchangeDone(f));
        QCOMPARE(w.status(), QStringLiteral("СЧИТЫВАНИЕ ЗАВЕРШЕНО"));
        // Without this check an empty list would pass the next one: if the panel were never
        // painted with that text, there would be no false to find.
        QVERIFY(!lockedDuring.isEmpty());
        QVERIFY(!lockedDuring.contains(false));
        for (QWidget *c : {static_cast<QWidget *>(f.btnOpen), static_cast<QWidget *>(f.btnRead),
                           static_cast<QWidget *>(f.cbNumbers), static_cast<QWidget *>(f.btnLog),
                           static_cast<QWidget *>(f.btnRed)})
            QVERIFY(c->isEnabled());
        QVERIFY(!f.btnLog->isChecked());
        // The file is in a single-byte encoding: 0xD7 is Ч in Windows-1251. Three decimals and a
        // comma follow on the second line, and lines end in CR LF.
        QVERIFY(readFile(bench.workPath("black_vint.txt")).startsWith("\xD7\r\n12,500\r\n"));
    }
};

// Widgets need a QApplication, which this macro creates. The moc output is included below because
// the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestMainFormTables)
#include "tst_mainform_tables.moc"

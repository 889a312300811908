#include "app/mainform.h"
#include "app/startup.h"
#include "scriptedprompts.h"
#include "shellfixtures.h"
#include "sim/devicesim.h"
#include "viewers/graphform.h"
#include "viewers/receptform.h"
#include "viewers/textform.h"
#include "viewers/viewerlook.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <sys/stat.h>

#include <functional>
#include <memory>

using namespace tirel;
using namespace shellfixtures;

namespace {

// Plays the operator in front of the modal viewers: each time a viewer window is shown it
// records which one ("text:<caption>" or "chart") and runs the next scripted action on it;
// with no action left it closes the window with its close box.
class ViewerDriver : public QObject {
public:
    using Action = std::function<void(QDialog *)>;
    // Filled in the order the viewers appear; tests compare it with the expected path through the
    // loop.
    QStringList seen;
    QList<Action> actions;
    AppState *app = nullptr;

    // Installed on the application, the filter sees the show events of windows it was not told
    // about, so the viewers need no change for the tests.
    ViewerDriver() { qApp->installEventFilter(this); }
    ~ViewerDriver() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *dialog = qobject_cast<QDialog *>(object);
        // Other events and objects pass through, as do dialogs embedded in another window.
        if (event->type() != QEvent::Show || !dialog || !dialog->isWindow())
            return false;
        // The action is taken at show time, so the first viewer shown gets the first action, the
        // second the next, and so on.
        const Action action = actions.isEmpty() ? Action() : actions.takeFirst();
        // A viewer is shown before its modal loop runs, so the action is put off until that loop
        // handles events. With the dialog as context, the call is dropped if the dialog is
        // destroyed first.
        QTimer::singleShot(0, dialog, [this, dialog, action] {
            auto *text = qobject_cast<TTextForm *>(dialog);
            seen << (text ? QStringLiteral("text:") + dialog->windowTitle()
                          : QStringLiteral("chart"));
            if (seen.size() > 8) // a loop that never ends fails the test instead of hanging
                app->NextView = ViewClose;
            // Eight viewers may run their actions. The ninth has NextView set to close and is
            // shut, which ends a loop that would otherwise go on. This uses app, so it must be set
            // before a viewer opens.
            if (action && seen.size() <= 8)
                action(dialog);
            else
                dialog->close();
        });
        return false;
    }
};

} // namespace

// The macro specializes a Qt template and so has to stand at global scope, outside the unnamed
// namespace. It lets a test data column carry a list of actions.
Q_DECLARE_METATYPE(QList<ViewerDriver::Action>)

namespace {

// The cast is not checked, so a script may use this and clickGraph() only at a step where a text
// window is due.
void clickText(QDialog *d)
{
    static_cast<TTextForm *>(d)->btnText->click();
}
void clickGraph(QDialog *d)
{
    static_cast<TTextForm *>(d)->btnGraph->click();
}

} // namespace

class TstMainForm : public QObject {
    Q_OBJECT

    struct Fixture {
        // link, app and prompts are declared before the windows that use them and so outlive them.
        // The previous current folder is saved here, before the constructor body changes it.
        QTemporaryDir dir;
        QString oldCurrent = QDir::currentPath();
        LinkState link;
        AppState app{link};
        ScriptedPrompts prompts;
        std::unique_ptr<TMainForm> main;
        std::unique_ptr<TReceptForm> recept;
        std::unique_ptr<TTextForm> text;
        std::unique_ptr<TGraphForm> graph;
        ViewerDriver driver;

        Fixture()
        {
            // The folder is changed before the main window is made, because the tests expect the
            // temporary folder as work directory.
            QDir::setCurrent(dir.path());
            main = std::make_unique<TMainForm>(app, link, prompts);
            // The callback reads recept when it is called, not now, so it may be written before
            // the pointer is assigned.
            recept = std::make_unique<TReceptForm>(app, prompts,
                                                   [this] { main->RunViewerLoop(recept.get()); });
            text = std::make_unique<TTextForm>(app, prompts);
            graph = std::make_unique<TGraphForm>(app, prompts);
            // The main window gets plain pointers; the fixture keeps ownership of the viewers.
            main->setViewers(recept.get(), text.get(), graph.get());
            driver.app = &app;
        }
        ~Fixture()
        {
            // Windows go before the state they refer to, the viewers first. A test may already
            // have reset main, and a second reset of an empty pointer does nothing. The current
            // folder is restored before the temporary one is removed with the members.
            graph.reset();
            text.reset();
            recept.reset();
            main.reset();
            QDir::setCurrent(oldCurrent);
        }
        // A stored archive in a folder of its own, away from the work directory.
        QString storedArchive(const QString &name, const QByteArray &bytes)
        {
            QDir(dir.path()).mkpath(QStringLiteral("archives"));
            QString path = dir.filePath(QStringLiteral("archives/") + name);
            writeFile(path, bytes);
            return path;
        }
        // Queues the answer to the file dialog and then presses the button. The call returns after
        // the viewers have closed, so a test that wants to see the work file in use must read it
        // from a viewer action.
        void open(const QString &path)
        {
            prompts.openPaths.enqueue(path);
            main->btnOpenClick();
        }
    };

private Q_SLOTS:
    // Set once before the first test, so that locale-dependent text does not vary with the
    // machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian)); }

    // The viewers open at a usable size, centred, where no window manager maximizes them;
    // the same meaning shows the same picture in every window.
    void viewerWindowsLook()
    {
        Fixture f;
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // On a screen smaller than 800 by 600 the screen itself is the least size: with 640 by 480
        // available, a viewer must fill just that.
        const QSize least = QSize(800, 600).boundedTo(available.size());
        for (QWidget *w :
             {static_cast<QWidget *>(f.recept.get()), static_cast<QWidget *>(f.text.get()),
              static_cast<QWidget *>(f.graph.get())}) {
            QVERIFY2(w->width() >= least.width() && w->height() >= least.height(),
                     qPrintable(w->windowTitle()));
            QVERIFY(w->width() <= available.width() && w->height() <= available.height());
            // Halving odd sizes can put the centre a pixel off in each direction, so a total
            // distance of 2 is allowed.
            QVERIFY((QRect(w->pos(), w->size()).center() - available.center()).manhattanLength() <=
                    2);
        }
        // The summary takes the screen's width, which its nine columns share.
        QCOMPARE(f.recept->width(), available.width());

        // Icons cannot be compared with each other, so they are rendered at one size and their
        // pixels compared.
        const auto image = [](const QIcon &icon) { return icon.pixmap(24, 24).toImage(); };
        QCOMPARE(image(f.recept->btnGraph->icon()), image(f.text->btnGraph->icon()));
        auto *chartPrint = f.graph->findChild<QToolButton *>(QStringLiteral("btnPrint"));
        QVERIFY(chartPrint);
        QCOMPARE(image(chartPrint->icon()), image(f.text->btnPrint->icon()));
        // The drawn printer picture is a fallback, so it is expected only where the icon theme has
        // no printer of its own.
        if (!QIcon::hasThemeIcon(QStringLiteral("document-print")))
            QCOMPARE(image(f.text->btnPrint->icon()), image(printerGlyph()));
    }

    void window()
    {
        Fixture f;
        TMainForm &m = *f.main;
        QCOMPARE(m.windowTitle(), QStringLiteral("ТИРЕЛ 01М"));
        QCOMPARE(m.size(), QSize(507, 299));
        QVERIFY(!(m.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(m.windowFlags() & Qt::WindowMinimizeButtonHint);
        QCOMPARE(m.font().family(), QStringLiteral("Courier New"));
        QCOMPARE(f.app.workDir(), f.dir.path());
        QCOMPARE(m.btnOpen->text(), QStringLiteral("открыть файл"));
        QCOMPARE(m.btnRead->text(), QStringLiteral("считать архив"));
        // Children of an unshown window report themselves invisible, so the checks for hidden
        // controls below mean something only after this call.
        m.show();
        QVERIFY(m.btnOpen->isVisible() && m.btnRead->isVisible() && m.Image1->isVisible());
        // The picture is drawn for the device pixel ratio: at 2× it fills four times the
        // pixels with its own detail.
        const auto drawnPixels = [&m](qreal ratio) {
            QImage image(m.Image1->size() * ratio, QImage::Format_ARGB32);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            m.Image1->render(&image);
            int drawn = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    drawn += qAlpha(image.pixel(x, y)) > 0;
            return drawn;
        };
        const int single = drawnPixels(1);
        QVERIFY(single > 1000);
        // Twice the ratio gives four times the pixels. Asking for more than three times leaves
        // room for edges, while a picture drawn at single size into the corner would fail.
        QVERIFY(drawnPixels(2) > 3 * single);
        QVERIFY(m.btnOpen->x() < m.btnRead->x());
        QVERIFY(!m.Gauge->isVisible());
        QVERIFY(m.PanelMsg->text().isEmpty());
        QCOMPARE(m.Gauge->maximum(), 100);
        const QList<QWidget *> hidden = {m.btnReadLORT, m.btnTabLORT, m.btnLog,       m.btnLogRead,
                                         m.btnBlack,    m.btnRed,     m.btnBlackLoad, m.btnRedLoad,
                                         m.CheckBoxOld, m.cbNumbers,  m.chbBN,        m.chbRN,
                                         m.chbN,        m.meBN,       m.meRN,         m.meN};
        for (QWidget *w : hidden)
            QVERIFY2(!w->isVisible(), qPrintable(w->metaObject()->className()));
        QCOMPARE(m.chbBN->text(), QStringLiteral("ноиер для винта Ч"));
        // The trailing space belongs to the caption a new window starts with.
        QCOMPARE(m.btnLog->text(), QStringLiteral("начать запись результатов измерений ЛОРТ "));
        QCOMPARE(m.meRN->text(), QStringLiteral("101"));
    }

    void openChecksName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("box"); // empty: accepted and viewed
        const QString foreign = QStringLiteral("Указанный файл - \"чужой\"");
        QTest::newRow("a.vlx") << "a.vlx" << QString();
        // The check is for the ending "vlx" in lower case, and the dot is not part of it: xvlx
        // passes, while A.VLX and fooVLX do not.
        QTest::newRow("xvlx, no dot") << "xvlx" << QString();
        QTest::newRow("A.VLX") << "A.VLX" << foreign;
        QTest::newRow("a.Vlx") << "a.Vlx" << foreign;
        QTest::newRow("fooVLX") << "fooVLX" << foreign;
        QTest::newRow("a.vlx.txt") << "a.vlx.txt" << foreign;
        // An empty name stands for a path at which no file is written.
        QTest::newRow("missing") << "" << QStringLiteral("Указанный файл не найден");
    }

    void openChecksName()
    {
        QFETCH(QString, name);
        QFETCH(QString, box);
        Fixture f;
        const QByteArray bytes = archive(1, 10);
        const QString path = name.isEmpty() ? f.dir.filePath(QStringLiteral("gone.vlx"))
                                            : f.storedArchive(name, bytes);
        QByteArray viewed;
        f.driver.actions << [&](QDialog *d) {
            viewed = readFile(f.app.smallPath());
            d->close();
        };
        f.open(path);

        QCOMPARE(f.prompts.shown.value(0).kind, QStringLiteral("open"));
        QCOMPARE(f.prompts.shown.value(0).caption, QStringLiteral("Открыть архив"));
        QCOMPARE(f.prompts.shown.value(0).text, QStringLiteral("файлы данных \"ТИРЕЛ-01\"|*.vlx"));
        if (box.isEmpty()) {
            QCOMPARE(f.prompts.shown.size(), 1);
            QCOMPARE(f.driver.seen, QStringList{"text:Краткие сведения"});
            QCOMPARE(viewed, bytes);
        } else {
            QCOMPARE(f.prompts.shown.size(), 2);
            QCOMPARE(f.prompts.shown[1].kind, QStringLiteral("confirm"));
            QCOMPARE(f.prompts.shown[1].text, box);
            QVERIFY(f.driver.seen.isEmpty());
        }
        QVERIFY(!QFileInfo::exists(f.app.smallPath()));
    }

    void cancelledOpenClearsStatusOnly()
    {
        Fixture f;
        f.main->showStatus(QStringLiteral("старый текст"));
        // No answer is queued, so the file dialog counts as cancelled: the old status text goes,
        // and neither a box nor a viewer appears.
        f.main->btnOpenClick();
        QVERIFY(f.main->PanelMsg->text().isEmpty());
        QCOMPARE(f.prompts.shown.size(), 1);
        QVERIFY(f.driver.seen.isEmpty());
    }

    // An earlier smalltmp.dat is replaced; the archive kind of the last set is forgotten.
    void openReplacesWorkFile()
    {
        Fixture f;
        QVERIFY(writeFile(f.app.smallPath(), archive(2, 50)));
        // Both the old work file and the remembered kind say 2. The opened archive is of kind 3,
        // so a leftover of either would show.
        f.app.ArchiveKind = 2;
        const QByteArray bytes = archive(3, 7);
        QByteArray viewed;
        f.driver.actions << [&](QDialog *d) {
            viewed = readFile(f.app.smallPath());
            d->close();
        };
        f.open(f.storedArchive(QStringLiteral("k3.vlx"), bytes));
        QCOMPARE(viewed, bytes);
        QCOMPARE(f.app.ArchiveKind, quint8(3));
    }

    // A FIFO or a device named *.vlx would block the copy for ever, a folder has no bytes,
    // and nothing larger than a device's whole memory is an archive.
    void openRefusesWhatIsNoArchiveFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("fifo") << "fifo" << QStringLiteral("не обычный файл");
        QTest::newRow("folder") << "folder" << QStringLiteral("не обычный файл");
        QTest::newRow("oversized") << "sparse" << QStringLiteral("слишком велик");
    }

    void openRefusesWhatIsNoArchiveFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        Fixture f;
        QDir(f.dir.path()).mkpath(QStringLiteral("archives"));
        const QString path = f.dir.filePath(QStringLiteral("archives/a.vlx"));
        if (kind == QLatin1String("fifo")) {
            // A FIFO with no writer makes a plain open for reading wait, so a missing check would
            // show as a hanging test.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QFile sparse(path);
            // resize() sets the length without writing data, so the test gets a file of 17 MiB
            // without having to fill it.
            QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.resize(17 * 1024 * 1024));
        }
        f.open(path);
        QCOMPARE(f.prompts.shown.size(), 2);
        QCOMPARE(f.prompts.shown[1].kind, QStringLiteral("error"));
        QVERIFY2(f.prompts.shown[1].text.contains(reason), qPrintable(f.prompts.shown[1].text));
        QVERIFY(f.driver.seen.isEmpty());
        QVERIFY(!QFileInfo::exists(f.app.smallPath()));
    }

    void failedCopyShowsNoViewer()
    {
        Fixture f;
        const QString path = f.storedArchive(QStringLiteral("a.vlx"), archive(1, 3));
        // Changed after the source file was stored, so the source is readable and only the
        // destination of the copy is missing. The box must name smalltmp.dat, the file that could
        // not be written.
        f.link.WorkDir = f.dir.filePath(QStringLiteral("no/such/folder"));
        f.open(path);
        QCOMPARE(f.prompts.shown.size(), 2);
        QCOMPARE(f.prompts.shown[1].kind, QStringLiteral("error"));
        QVERIFY(f.prompts.shown[1].text.contains(QStringLiteral("smalltmp.dat")));
        QVERIFY(f.driver.seen.isEmpty());
    }

    // A stored file too short for a header ends the viewing with one box.
    void shortStoredFileEndsViewing()
    {
        Fixture f;
        f.open(f.storedArchive(QStringLiteral("short.vlx"), QByteArray(10, '\x01')));
        // The name passes and the ten bytes are copied, so one viewer does appear before the
        // error. Without the forced close, the loop would try the same file again.
        QCOMPARE(f.driver.seen.size(), 1);
        QCOMPARE(f.prompts.shown.size(), 2);
        QCOMPARE(f.prompts.shown[1].kind, QStringLiteral("error"));
        QCOMPARE(f.app.NextView, quint8(ViewClose));
        QVERIFY(!QFileInfo::exists(f.app.smallPath()));
    }

    void viewerLoop_data()
    {
        QTest::addColumn<QList<ViewerDriver::Action>>("actions");
        QTest::addColumn<QStringList>("seen");
        const QString header = QStringLiteral("text:Краткие сведения");
        const QString table = QStringLiteral("text:Табличное представление");
        // Each row lists one action fewer than viewers: the last viewer finds the script empty and
        // is closed. Two clicks thus give three windows.
        QTest::newRow("header, close box") << QList<ViewerDriver::Action>{} << QStringList{header};
        QTest::newRow("header, chart, close")
            << QList<ViewerDriver::Action>{clickGraph} << QStringList{header, "chart"};
        QTest::newRow("header, table, chart, close")
            << QList<ViewerDriver::Action>{clickText, clickGraph}
            << QStringList{header, table, "chart"};
        QTest::newRow("header, chart, table header button")
            << QList<ViewerDriver::Action>{clickGraph,
                                           [](QDialog *d) {
                                               // The second action meets the chart, hence the cast
                                               // to TGraphForm. Its text button leads to the table
                                               // and not back to the header where the loop began.
                                               static_cast<TGraphForm *>(d)->btnTextClick();
                                           }}
            << QStringList{header, "chart", table};
    }

    // The viewer loop after opening a file, and the work file rule when no download is there.
    void viewerLoop()
    {
        QFETCH(QList<ViewerDriver::Action>, actions);
        QFETCH(QStringList, seen);
        Fixture f;
        f.driver.actions = actions;
        f.open(f.storedArchive(QStringLiteral("a.vlx"), archive(1, 30)));
        QCOMPARE(f.driver.seen, seen);
        QCOMPARE(f.app.NextView, quint8(ViewClose));
        QVERIFY(!QFileInfo::exists(f.app.smallPath()));
        // A wait cursor set during loading must be taken back, or it would stay over the whole
        // program.
        QVERIFY(!QApplication::overrideCursor());
    }

    // With a download file present the opened archive stays until exit; the download stays.
    void workFileWithDownloadLastsUntilExit()
    {
        Fixture f;
        // The content does not matter here; the mere presence of a download file keeps the work
        // file after the viewers close.
        QVERIFY(writeFile(f.app.bigPath(), QByteArray(300, '\xFF')));
        f.driver.actions << clickGraph;
        f.open(f.storedArchive(QStringLiteral("a.vlx"), archive(1, 30)));
        QCOMPARE(f.driver.seen.size(), 2);
        QVERIFY(QFileInfo::exists(f.app.smallPath()));
        const QString small = f.app.smallPath();
        const QString big = f.app.bigPath();
        f.main.reset(); // FormDestroy
        QVERIFY(!QFileInfo::exists(small));
        QVERIFY(QFileInfo::exists(big));
    }

    // A port held at exit is closed, and nothing is sent to the device on the way out.
    void formDestroyClosesHeldPort()
    {
        Fixture f;
        tirel::sim::DeviceConfig config;
        config.folder = f.dir.filePath(QStringLiteral("ports"));
        tirel::sim::DeviceSimulator device(config);
        QVERIFY(device.start());
        // Points the port lookup at the simulator's folder. It is unset after the window has gone,
        // so that later tests do not inherit it.
        qputenv("TIREL_PORT_DIR", config.folder.toLocal8Bit());
        QCOMPARE(f.link.port.OpenPort(1, 19200), quint8(0));
        // Makes the state look like a session in progress, which is when closing the window might
        // send something.
        f.link.Connected = true;
        f.main.reset();
        qunsetenv("TIREL_PORT_DIR");
        QVERIFY(!f.link.port.isOpen());
        // Bytes written on the way out would need a moment to reach the simulator; without the
        // wait, an empty record would prove little.
        QTest::qWait(50);
        QCOMPARE(device.observed().received, QByteArray());
    }

    void formDestroyWithNothingLeft()
    {
        Fixture f;
        const QString work = f.app.workDir();
        f.main.reset();
        QCOMPARE(QDir(work).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    }

    // The summary window's view buttons run the same loop with their NextView.
    void loopFromSummaryWindow()
    {
        Fixture f;
        QVERIFY(writeFile(f.app.bigPath(), QByteArray(300, '\xFF')));
        QVERIFY(writeFile(f.app.smallPath(), archive(1, 30)));
        f.app.ArchiveKind = 1;
        // The loop starts at whatever NextView holds, so the table comes first with no header
        // before it and no file dialog.
        f.app.NextView = ViewTable;
        f.main->RunViewerLoop();
        QCOMPARE(f.driver.seen, QStringList{"text:Табличное представление"});
        QVERIFY(QFileInfo::exists(f.app.smallPath()));
    }

    // The viewers stand over the window that opened them: the summary window's view buttons
    // make them its own, transient for it; opened by the main window they go back to the
    // parent they were made with (the main window in the program, none here).
    void viewersOverTheirOpener()
    {
        Fixture f;
        QVERIFY(writeFile(f.app.bigPath(), QByteArray(300, '\xFF')));
        QVERIFY(writeFile(f.app.smallPath(), archive(1, 30)));
        f.main->show();
        f.recept->show();
        QWidget *owner = nullptr;
        QWindow *transient = nullptr;
        // Owner and transient parent are read while the viewer is open, because the loop may
        // change the parent again for its next run.
        const ViewerDriver::Action look = [&](QDialog *d) {
            owner = d->parentWidget();
            transient = d->windowHandle() ? d->windowHandle()->transientParent() : nullptr;
            d->close();
        };
        f.driver.actions = {look};
        f.app.ArchiveKind = 1;
        f.app.NextView = ViewHeader;
        f.main->RunViewerLoop(f.recept.get());
        QCOMPARE(owner, static_cast<QWidget *>(f.recept.get()));
        QCOMPARE(transient, f.recept->windowHandle());
        f.driver.actions = {look};
        // The first run left NextView at close, so it has to be set again. A second run without an
        // opener shows that the summary window is not kept as the parent.
        f.app.NextView = ViewHeader;
        f.main->RunViewerLoop();
        QCOMPARE(owner, static_cast<QWidget *>(nullptr));
        QCOMPARE(transient, static_cast<QWindow *>(nullptr));
    }

    // A file dropped on the window goes the way of "открыть файл": the same checks and
    // boxes, then the viewers; the viewers offer the file's own name for what they save.
    void dropOpensLikeOpenButton_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("box"); // empty: accepted and viewed
        QTest::newRow("archive") << "03_12.04_06-00.vlx" << QString();
        QTest::newRow("foreign") << "a.VLX" << QStringLiteral("Указанный файл - \"чужой\"");
    }

    void dropOpensLikeOpenButton()
    {
        QFETCH(QString, name);
        QFETCH(QString, box);
        Fixture f;
        f.main->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.main.get()));
        const QByteArray bytes = archive(1, 10);
        const QString path = f.storedArchive(name, bytes);
        QByteArray viewed;
        f.driver.actions << [&](QDialog *d) {
            viewed = readFile(f.app.smallPath());
            d->close();
        };

        QMimeData mime;
        // A drop carries URLs rather than paths, as a file manager sends them.
        mime.setUrls({QUrl::fromLocalFile(path)});
        const QPoint at = f.main->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.main.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.main.get(), &drop);
        QVERIFY(drop.isAccepted());

        if (box.isEmpty()) {
            // The viewer may open after the drop event has returned, so it is waited for. The
            // driver records the name and runs the action in one step, which makes the bytes ready
            // to compare straight after.
            QTRY_COMPARE(f.driver.seen, QStringList{"text:Краткие сведения"});
            QCOMPARE(viewed, bytes);
            // Only the last suffix is removed; the dot inside the date part stays in the name.
            QCOMPARE(f.app.ArchiveName, QStringLiteral("03_12.04_06-00"));
            QVERIFY(f.prompts.shown.isEmpty()); // no file dialog
        } else {
            QTRY_COMPARE(f.prompts.shown.size(), 1);
            QCOMPARE(f.prompts.shown[0].text, box);
            QVERIFY(f.driver.seen.isEmpty());
        }
    }

    void dropRefusesWhatIsNoFile()
    {
        Fixture f;
        QMimeData mime;
        // The name would pass the check on its ending, so the refusal must come from the URL not
        // being a local file.
        mime.setUrls({QUrl(QStringLiteral("https://example.org/a.vlx"))});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Cleared beforehand, so that the result shows what the window did and not the event's
        // initial state.
        enter.setAccepted(false);
        QApplication::sendEvent(f.main.get(), &enter);
        QVERIFY(!enter.isAccepted());
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("archive");
        QTest::addColumn<bool>("userWorkDir");
        QTest::addColumn<bool>("error");

        QTest::newRow("nothing") << QStringList{"tirel-gui"} << QString() << false << false;
        QTest::newRow("relative file")
            << QStringList{"tirel-gui", "a/b.vlx"} << "/start/a/b.vlx" << false << false;
        // The option takes no value of its own: the path after it is the archive, and being
        // absolute it is not joined to the start folder.
        QTest::newRow("desktop entry") << QStringList{"tirel-gui", "--user-work-dir", "/x/c.vlx"}
                                       << "/x/c.vlx" << true << false;
        QTest::newRow("unknown option")
            << QStringList{"tirel-gui", "--other", "a.vlx"} << QString() << false << true;
        // "offscreen" is the value of -platform and must not be taken for the archive, which would
        // make a.vlx a second file and thus an error.
        QTest::newRow("Qt's options and their values")
            << QStringList{"tirel-gui", "-platform", "offscreen", "--style=fusion", "a.vlx"}
            << "/start/a.vlx" << false << false;
        QTest::newRow("a file that starts with a dash")
            << QStringList{"tirel-gui", "--", "-a.vlx"} << "/start/-a.vlx" << false << false;
        // The first file is still reported along with the error; the second does not replace it.
        QTest::newRow("two files")
            << QStringList{"tirel-gui", "a.vlx", "b.vlx"} << "/start/a.vlx" << false << true;
        // --trace takes its file, which is no archive.
        QTest::newRow("trace") << QStringList{"tirel-gui", "--trace", "s.trace", "a.vlx"}
                               << "/start/a.vlx" << false << false;
        QTest::newRow("trace without its file")
            << QStringList{"tirel-gui", "--trace"} << QString() << false << true;
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, archive);
        QFETCH(bool, userWorkDir);
        QFETCH(bool, error);
        // Set for every row, so the rows without --user-work-dir also prove that the variable
        // alone changes nothing.
        qputenv("TIREL_WORK_DIR", "/data/tirel-work");
        const GuiStartup startup = ParseGuiArguments(arguments, QStringLiteral("/start"));
        qunsetenv("TIREL_WORK_DIR");
        QCOMPARE(startup.archive, archive);
        QCOMPARE(startup.workDir, userWorkDir ? QStringLiteral("/data/tirel-work") : QString());
        QCOMPARE(!startup.error.isEmpty(), error);
        // The trace path is completed from the start folder just as the archive is; rows without
        // s.trace expect it empty, including the one where --trace lacks its file.
        QCOMPARE(startup.trace,
                 arguments.contains("s.trace") ? QStringLiteral("/start/s.trace") : QString());
    }
};

QTEST_MAIN(TstMainForm)
#include "tst_mainform.moc"

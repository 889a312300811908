#include "app/mainform.h"
#include "app/programtext.h"
#include "app/startup.h"
#include "app/terminationsignals.h"
#include "app/workdir.h"
#include "archive/archivefile.h"
#include "archive/workerthreads.h"
#include "protocol/wiretrace.h"
#include "ui/prompts.h"
#include "viewers/compareform.h"
#include "viewers/graphform.h"
#include "viewers/receptform.h"
#include "viewers/shelfform.h"
#include "viewers/shelfmodel.h"
#include "viewers/textform.h"

#include "tirel_version.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Screenshots for the documentation: TIREL_SCREENSHOT_DIR names the folder for the pictures,
// TIREL_SCREENSHOT_ARCHIVE the stored archive to open in place of the file dialog. Without an
// archive the program reads the device and pictures the summary window.
class ScreenshotPrompts : public tirel::DialogPrompts {
public:
    ScreenshotPrompts(const QString &workDir, QString archive)
        : tirel::DialogPrompts(workDir), m_archive(std::move(archive))
    {}
    QString openFile(QWidget *, const QString &, const QString &, int *) override
    {
        return m_archive;
    }
    // The summary's "not saved" questions: nothing is saved.
    tirel::Answer ask(QWidget *parent, const QString &text,
                      const QList<tirel::Answer> &buttons) override
    {
        if (buttons.contains(tirel::Answer::NoToAll))
            return tirel::Answer::NoToAll;
        return tirel::DialogPrompts::ask(parent, text, buttons);
    }

private:
    QString m_archive;
};

// Grabs the main window, then each view of the text window and the chart, then quits. The
// pictures are named with TIREL_SCREENSHOT_PREFIX in front. An archive without records has
// no table view; its chart is shown as the summary window's chart button shows it.
void takeScreenshots(tirel::TMainForm &mainForm, tirel::AppState &app, const QString &dir)
{
    QDir().mkpath(dir);
    const QString prefix = qEnvironmentVariable("TIREL_SCREENSHOT_PREFIX");
    auto grab = [dir, prefix](QWidget *w, const QString &name) {
        w->grab().save(dir + QLatin1Char('/') + prefix + name + QStringLiteral(".png"));
    };
    auto *poll = new QTimer(&mainForm);
    poll->setInterval(300);
    // A paced device gives a picture of the reading too; with TIREL_SCREENSHOT_CANCEL the
    // reading is then cancelled and the window pictured once it has stopped.
    const bool cancel = !qEnvironmentVariableIsEmpty("TIREL_SCREENSHOT_CANCEL");
    QObject::connect(
        poll, &QTimer::timeout, &mainForm, [poll, grab, &app, &mainForm, cancel]() mutable {
            static int step = 0;
            static int reading = 0; // pictures of the reading taken
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal && mainForm.exchangeRunning()) {
                if (!mainForm.Gauge->isHidden() && mainForm.Gauge->value() >= 20 * (reading + 1) &&
                    reading < 2) {
                    ++reading;
                    grab(&mainForm, QStringLiteral("reading%1").arg(reading));
                    if (cancel && reading == 2)
                        mainForm.btnCancel->click();
                }
                return;
            }
            if (cancel && reading == 2) {
                grab(&mainForm, QStringLiteral("cancelled"));
                poll->stop();
                QApplication::quit();
                return;
            }
            if (auto *summary = qobject_cast<tirel::TReceptForm *>(modal)) {
                if (QApplication::overrideCursor())
                    return;
                grab(summary, QStringLiteral("summary"));
                step = 3;
                summary->close();
            } else if (auto *text = qobject_cast<tirel::TTextForm *>(modal)) {
                if (text->fillPending() || QApplication::overrideCursor())
                    return;
                if (step == 0) {
                    grab(text, QStringLiteral("text_header"));
                    step = 1;
                    if (QFileInfo(app.smallPath()).size() <= tirel::HeaderSize) {
                        step = 2;
                        app.NextView = tirel::ViewChart;
                        text->close();
                        return;
                    }
                    text->btnText->click();
                } else if (step == 1) {
                    grab(text, QStringLiteral("text_table"));
                    step = 2;
                    text->btnGraph->click();
                }
            } else if (auto *chart = qobject_cast<tirel::TGraphForm *>(modal); chart && step == 2) {
                if (chart->plotPending() || QApplication::overrideCursor())
                    return;
                grab(modal, QStringLiteral("chart"));
                step = 3;
                modal->close();
            } else if (!modal && step == 3) {
                poll->stop();
                QApplication::quit();
            }
        });
    // TIREL_SCREENSHOT_SHELF: the archive shelf of that folder, pictured once it has read it.
    const QString shelf = qEnvironmentVariable("TIREL_SCREENSHOT_SHELF");
    if (!shelf.isEmpty()) {
        QTimer::singleShot(500, &mainForm, [&mainForm, grab, shelf] {
            grab(&mainForm, QStringLiteral("main"));
            mainForm.btnShelfClick();
            tirel::TShelfForm *form = mainForm.shelfForm();
            // The scan of the default folder that showing started ends first.
            auto *wait = new QTimer(form);
            QObject::connect(wait, &QTimer::timeout, form, [form, grab, wait, shelf] {
                static bool rescanned = false;
                if (form->scanning())
                    return;
                if (!rescanned) {
                    rescanned = true;
                    form->setFolders({shelf});
                    form->rescan();
                    return;
                }
                wait->stop();
                grab(form, QStringLiteral("shelf"));
                // The first three whole archives compared, by the calendar and from each start.
                int chosen = 0;
                for (int r = 0; r < form->proxy()->rowCount() && chosen < 3; ++r) {
                    if (!form->proxy()->rowAt(r)->good())
                        continue;
                    form->Grid->selectionModel()->select(form->proxy()->index(r, 0),
                                                         QItemSelectionModel::Select |
                                                             QItemSelectionModel::Rows);
                    ++chosen;
                }
                form->btnCompareClick();
                if (tirel::TCompareForm *compare = form->compareForm()) {
                    grab(compare, QStringLiteral("compare"));
                    compare->chbFromStart->setChecked(true);
                    grab(compare, QStringLiteral("compare_from_start"));
                }
                form->close();
                QApplication::quit();
            });
            wait->start(200);
        });
        QTimer::singleShot(60000, qApp, &QApplication::quit);
        return;
    }
    QTimer::singleShot(500, &mainForm, [&mainForm, grab, poll] {
        grab(&mainForm, QStringLiteral("main"));
        poll->start();
        if (qEnvironmentVariableIsEmpty("TIREL_SCREENSHOT_ARCHIVE"))
            mainForm.btnReadClick();
        else
            mainForm.btnOpenClick();
    });
    // Whatever happens, the run ends.
    QTimer::singleShot(60000, qApp, &QApplication::quit);
}

} // namespace

// Long on purpose: the start-up steps, in the one order they may come in (options before any
// display, the runtime folder, signals, translations, the work folder, the trace, the windows).
int main(int argc, char *argv[])
{
    tirel::KeepThreadsClearOfRegexJit();
    // Help, version and usage errors are answered before the window system is touched, so
    // that they work without a display. Only the options count here: a file name is taken
    // again from QApplication's arguments, which Windows gives in full Unicode.
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        const tirel::GuiStartup early = tirel::ParseGuiArguments(arguments, QString());
        if (early.help)
            return tirel::ShowProgramText(QString::fromUtf8(tirel::GuiHelpText()), false);
        if (early.version)
            return tirel::ShowProgramText(QStringLiteral("tirel-gui " TIREL_VERSION_TEXT "\n"),
                                          false);
        if (!early.error.isEmpty()) {
            tirel::ShowProgramText(
                early.error + QLatin1Char('\n') + QString::fromUtf8(tirel::GuiUsageText()), true);
            return 2;
        }
    }
#ifdef Q_OS_UNIX
    // Without XDG_RUNTIME_DIR Qt makes its runtime folder in the temporary folder, and with a
    // TMPDIR that names no folder at the file system's root: the system's /tmp is taken then.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && qEnvironmentVariableIsSet("TMPDIR") &&
        !QFileInfo(qEnvironmentVariable("TMPDIR")).isDir()) {
        fprintf(stderr, "tirel-gui: TMPDIR=%s is no folder; /tmp is used\n",
                qgetenv("TMPDIR").constData());
        qunsetenv("TMPDIR");
    }
#endif
    QApplication application(argc, argv);
    // SIGTERM, SIGINT and SIGHUP end the run as closing the main window does; taken before
    // any window exists, so that none comes too early to be handled.
    tirel::TerminationSignals termination;
    // The application's name only: a display name would be appended to every window caption.
    QApplication::setApplicationName(QStringLiteral("TirelVaderuviUSB"));

    // Standard buttons and dialogs in Russian, as the rest of the program.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    const tirel::GuiStartup startup =
        tirel::ParseGuiArguments(QApplication::arguments(), QDir::currentPath());
    if (!startup.error.isEmpty()) {
        tirel::ShowProgramText(startup.error + QLatin1Char('\n'), true);
        return 2;
    }
    // The work directory: the one --user-work-dir chose, else the current directory at
    // start-up. It is handed to the link and the prompts; the process also works in it, for
    // the programs it starts.
    QString workDir = startup.workDir;
    if (!workDir.isEmpty() && !QDir().mkpath(workDir)) {
        fprintf(stderr, "tirel-gui: cannot work in %s\n", qPrintable(workDir));
        return 1;
    }
#ifdef Q_OS_WIN
    // Started from Explorer, a shortcut or a .vlx file the current directory is anyone's
    // guess: the work files go beside the program, or to the user's application data. The
    // arguments were made absolute above, against the directory the program was started in.
    // --user-work-dir has chosen already.
    if (workDir.isEmpty())
        workDir = tirel::chooseWorkDir(
            QApplication::applicationDirPath(),
            QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
#endif
    if (workDir.isEmpty())
        workDir = QDir::currentPath();
    workDir = QDir(workDir).absolutePath();
    if (!QDir::setCurrent(workDir)) {
        fprintf(stderr, "tirel-gui: cannot work in %s\n", qPrintable(workDir));
        return 1;
    }

    const QString screenshotDir = qEnvironmentVariable("TIREL_SCREENSHOT_DIR");
    // --trace: declared before the link, so that it records the port's last close and is
    // saved when every window is gone.
    struct SessionTrace {
        std::unique_ptr<tirel::WireTrace> trace;
        QString path;
        ~SessionTrace()
        {
            QString reason;
            if (trace && !trace->save(path, &reason))
                fprintf(stderr, "tirel-gui: the trace %s was not saved: %s\n", qPrintable(path),
                        qPrintable(reason));
        }
    } sessionTrace;
    if (!startup.trace.isEmpty()) {
        sessionTrace.trace = std::make_unique<tirel::WireTrace>(
            QStringLiteral("tirel-gui " TIREL_VERSION_TEXT), QApplication::arguments());
        sessionTrace.path = startup.trace;
    }
    tirel::LinkState link;
    link.WorkDir = workDir;
    link.port.setTrace(sessionTrace.trace.get());
    tirel::AppState app(link);
    tirel::DialogPrompts dialogPrompts(workDir);
    ScreenshotPrompts screenshotPrompts(workDir, qEnvironmentVariable("TIREL_SCREENSHOT_ARCHIVE"));
    tirel::Prompts &prompts = screenshotDir.isEmpty()
                                  ? static_cast<tirel::Prompts &>(dialogPrompts)
                                  : static_cast<tirel::Prompts &>(screenshotPrompts);

    // The four windows, in this order, live for the whole run.
    tirel::TMainForm mainForm(app, link, prompts);
    tirel::TReceptForm receptForm(
        app, prompts, [&mainForm, &receptForm] { mainForm.RunViewerLoop(&receptForm); }, &mainForm);
    tirel::TTextForm textForm(app, prompts, &mainForm);
    tirel::TGraphForm graphForm(app, prompts, &mainForm);
    mainForm.setViewers(&receptForm, &textForm, &graphForm);
    mainForm.show();
    if (!screenshotDir.isEmpty())
        takeScreenshots(mainForm, app, screenshotDir);
    else if (!startup.archive.isEmpty())
        QTimer::singleShot(0, &mainForm,
                           [&mainForm, &startup] { mainForm.openArchiveFile(startup.archive); });
    return tirel::RunUntilClosed(mainForm, app, termination);
}

#include "app/mainform.h"
#include "app/workdir.h"
#include "ui/prompts.h"
#include "viewers/graphform.h"
#include "viewers/receptform.h"
#include "viewers/textform.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>

#include <functional>

namespace {

// Screenshots for the documentation: TIREL_SCREENSHOT_DIR names the folder for the pictures,
// TIREL_SCREENSHOT_ARCHIVE the stored archive to open in place of the file dialog.
class ScreenshotPrompts : public tirel::DialogPrompts {
public:
    explicit ScreenshotPrompts(QString archive) : m_archive(std::move(archive)) {}
    QString openFile(QWidget *, const QString &, int *) override { return m_archive; }

private:
    QString m_archive;
};

// Grabs the main window, then each view of the text window and the chart, then quits.
void takeScreenshots(tirel::TMainForm &mainForm, const QString &dir)
{
    QDir().mkpath(dir);
    auto grab = [dir](QWidget *w, const QString &name) {
        w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    };
    auto *poll = new QTimer(&mainForm);
    poll->setInterval(300);
    QObject::connect(poll, &QTimer::timeout, &mainForm, [poll, grab]() mutable {
        static int step = 0;
        QWidget *modal = QApplication::activeModalWidget();
        // Without a window manager nothing maximizes the viewers: give them a screen's room.
        if (modal && modal->size() != QSize(1100, 720)) {
            modal->resize(1100, 720);
            return;
        }
        if (auto *text = qobject_cast<tirel::TTextForm *>(modal)) {
            if (text->fillPending() || QApplication::overrideCursor())
                return;
            if (step == 0) {
                grab(text, QStringLiteral("text_header"));
                step = 1;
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
    QTimer::singleShot(500, &mainForm, [&mainForm, grab, poll] {
        grab(&mainForm, QStringLiteral("main"));
        poll->start();
        mainForm.btnOpenClick();
    });
    // Whatever happens, the run ends.
    QTimer::singleShot(60000, qApp, &QApplication::quit);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TirelVaderuviUSB"));
    QApplication::setApplicationDisplayName(QStringLiteral("TirelVaderuviUSB"));
#ifdef Q_OS_WIN
    // Started from Explorer, a shortcut or a .vlx file the current directory is anyone's
    // guess: the work files go beside the program, or to the user's application data.
    const QString workDir = tirel::chooseWorkDir(
        QApplication::applicationDirPath(),
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    if (!workDir.isEmpty())
        QDir::setCurrent(workDir);
#endif

    // Standard buttons and dialogs in Russian, as the rest of the program.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    const QString screenshotDir = qEnvironmentVariable("TIREL_SCREENSHOT_DIR");
    tirel::AppState app;
    tirel::LinkState link;
    tirel::DialogPrompts dialogPrompts;
    ScreenshotPrompts screenshotPrompts(qEnvironmentVariable("TIREL_SCREENSHOT_ARCHIVE"));
    tirel::Prompts &prompts = screenshotDir.isEmpty()
                                  ? static_cast<tirel::Prompts &>(dialogPrompts)
                                  : static_cast<tirel::Prompts &>(screenshotPrompts);

    // The four windows, in this order, live for the whole run.
    tirel::TMainForm mainForm(app, link, prompts);
    tirel::TReceptForm receptForm(
        app, link, prompts, [&mainForm] { mainForm.RunViewerLoop(); }, &mainForm);
    tirel::TTextForm textForm(app, prompts, &mainForm);
    tirel::TGraphForm graphForm(app, prompts, &mainForm);
    mainForm.setViewers(&receptForm, &textForm, &graphForm);
    mainForm.show();
    if (!screenshotDir.isEmpty())
        takeScreenshots(mainForm, screenshotDir);
    return application.exec();
}

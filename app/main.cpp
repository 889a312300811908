#include "app/mainform.h"
#include "app/prompts.h"
#include "viewers/graphform.h"
#include "viewers/receptform.h"
#include "viewers/textform.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TirelVaderuviUSB"));
    QApplication::setApplicationDisplayName(QStringLiteral("TirelVaderuviUSB"));

    // Standard buttons and dialogs in Russian, as the rest of the program.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    tirel::AppState app;
    tirel::LinkState link;
    tirel::DialogPrompts prompts;

    tirel::TMainForm mainForm(app, link, prompts);
    tirel::TReceptForm receptForm(app, link, prompts, [&] { }, &mainForm);
    tirel::TTextForm textForm(app, prompts, &mainForm);
    tirel::TGraphForm graphForm(app, prompts, &mainForm);
    mainForm.setViewers(&receptForm, &textForm, &graphForm);
    mainForm.show();
    return application.exec();
}

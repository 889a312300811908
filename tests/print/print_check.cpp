// Prints an archive as an operator does, to the default printer: the report in the header
// view and in the table view, then the chart, and saves each of them as PDF too
// (OUT/header.pdf, OUT/table.pdf, OUT/chart.pdf). Beside it writes what each printout must
// read: OUT/header.txt and OUT/table.txt (the report's lines), OUT/chart.txt (the chart's title).
// Any box the windows show ends it with that box's text and status 1. Given a large archive
// too, it then prints its table view, says "Yes" to the page count and presses Cancel once
// the progress is shown: nothing of that job may reach the queue.
//
//   print_check ARCHIVE.vlx OUT [LARGE.vlx]
//
// tests/print/print.sh runs it against a private CUPS server and compares.
#include "scriptedprompts.h"
#include "ui/appstate.h"
#include "viewers/graphform.h"
#include "viewers/reportview.h"
#include "viewers/textform.h"

#include <QApplication>
#include <QChart>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

using namespace tirel;

namespace {

bool writeText(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(text.toUtf8()) >= 0 && file.flush();
}

int fail(const QString &why)
{
    std::fprintf(stderr, "print_check: %s\n", why.toUtf8().constData());
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian));
    const QStringList args = QApplication::arguments();
    if (args.size() != 3 && args.size() != 4)
        return fail(QStringLiteral("usage: print_check ARCHIVE.vlx OUT [LARGE.vlx]"));
    const QString &out = args[2];
    QTemporaryDir work;
    LinkState link;
    link.WorkDir = work.path();
    AppState app(link);
    if (!QFile::copy(args[1], app.smallPath()))
        return fail(QStringLiteral("cannot copy ") + args[1]);
    ScriptedPrompts prompts;

    TTextForm text(app, prompts);
    for (const auto &[view, name] : {std::pair{ViewHeader, "header"}, {ViewTable, "table"}}) {
        app.NextView = view;
        text.show();
        if (!QTest::qWaitFor([&] { return !text.fillPending(); }, 60000))
            return fail(QStringLiteral("the report was not filled"));
        text.btnPrintClick();
        if (!prompts.shown.isEmpty())
            return fail(prompts.shown.constFirst().text);
        if (!writeText(QDir(out).filePath(QLatin1String(name) + QLatin1String(".txt")),
                       text.RichEdit->toPlainText()))
            return fail(QStringLiteral("cannot write to ") + out);
        // And "сохранить в PDF", after the printout as an operator may do it.
        prompts.savePaths.enqueue(QDir(out).filePath(QLatin1String(name) + QLatin1String(".pdf")));
        text.btnSavePdf->click();
        if (prompts.shown.size() != 1 || prompts.shown.constFirst().kind != QLatin1String("save"))
            return fail(prompts.shown.constLast().text);
        prompts.shown.clear();
        text.hide();
    }

    TGraphForm chart(app, prompts);
    app.NextView = ViewChart;
    chart.show();
    if (!QTest::qWaitFor([&] { return !chart.plotPending(); }, 60000))
        return fail(QStringLiteral("the chart was not drawn"));
    chart.btnPrintClick();
    if (!prompts.shown.isEmpty())
        return fail(prompts.shown.constFirst().text);
    prompts.savePaths.enqueue(QDir(out).filePath(QStringLiteral("chart.pdf")));
    chart.saveChartButton()->click();
    if (prompts.shown.size() != 1 || prompts.shown.constFirst().kind != QLatin1String("save"))
        return fail(prompts.shown.constLast().text);
    prompts.shown.clear();
    if (!writeText(QDir(out).filePath(QStringLiteral("chart.txt")), chart.chart()->title()))
        return fail(QStringLiteral("cannot write to ") + out);
    chart.hide();
    if (args.size() == 3)
        return 0;

    QFile::remove(app.smallPath());
    if (!QFile::copy(args[3], app.smallPath()))
        return fail(QStringLiteral("cannot copy ") + args[3]);
    app.NextView = ViewTable;
    app.ArchiveKind = 0;
    text.show();
    if (!QTest::qWaitFor([&] { return !text.fillPending(); }, 60000))
        return fail(QStringLiteral("the report was not filled"));
    prompts.answers.enqueue(Answer::Yes);
    bool pressed = false;
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        for (QProgressDialog *dialog : text.findChildren<QProgressDialog *>())
            if (dialog->isVisible() && !pressed) {
                pressed = true;
                dialog->cancel();
            }
    });
    cancel.start(0);
    text.btnPrintClick();
    if (prompts.shown.size() != 1 ||
        !prompts.shown[0].text.startsWith(QStringLiteral("Будет напечатано")))
        return fail(QStringLiteral("the page count was not asked for: ") +
                    (prompts.shown.isEmpty() ? QString() : prompts.shown.constLast().text));
    if (!pressed)
        return fail(QStringLiteral("no progress to cancel"));
    return 0;
}

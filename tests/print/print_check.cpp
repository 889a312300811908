// Prints an archive as an operator does, to the default printer: the report in the header
// view and in the table view, then the chart. Beside it writes what each printout must read:
// OUT/header.txt and OUT/table.txt (the report's lines), OUT/chart.txt (the chart's title).
// Any box the windows show ends it with that box's text and status 1.
//
//   print_check ARCHIVE.vlx OUT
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
#include <QTemporaryDir>
#include <QTest>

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
    if (args.size() != 3)
        return fail(QStringLiteral("usage: print_check ARCHIVE.vlx OUT"));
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
    if (!writeText(QDir(out).filePath(QStringLiteral("chart.txt")), chart.chart()->title()))
        return fail(QStringLiteral("cannot write to ") + out);
    chart.hide();
    return 0;
}

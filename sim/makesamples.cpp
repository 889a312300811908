// Writes the sample archives of sim/samples: stored archive files of the three header kinds
// and download files of both address table forms, all from the archive generator.
#include "archive/standardoutput.h"
#include "devices/archivegen.h"
#include "tirel_version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

bool write(const QDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "tirel-makesamples: cannot write %s: %s\n",
                     qPrintable(file.fileName()), qPrintable(file.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const char *const usage = "usage: tirel-makesamples DIR\n"
                              "       tirel-makesamples --help|-h|--version\n";
    if (args.size() == 2 && (args[1] == QLatin1String("--help") || args[1] == QLatin1String("-h")))
        return tirel::PrintToStandardOutput(
            "tirel-makesamples",
            QByteArray(usage) +
                "\nWrites the sample archives into DIR (created when missing): stored archives of\n"
                "the three header layouts and two download files, as sim/samples holds them.\n");
    if (args.size() == 2 && args[1] == QLatin1String("--version"))
        return tirel::PrintToStandardOutput("tirel-makesamples",
                                            "tirel-makesamples " TIREL_VERSION_TEXT "\n");
    // An option it does not know is a mistake, never the name of the folder to fill.
    if (args.size() != 2 || args[1].startsWith(QLatin1Char('-'))) {
        if (args.size() == 2)
            std::fprintf(stderr, "tirel-makesamples: unknown option '%s'\n", qPrintable(args[1]));
        std::fputs(usage, stderr);
        return 2;
    }
    QDir dir(args[1]);
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "tirel-makesamples: cannot create %s\n", qPrintable(args[1]));
        return 1;
    }

    bool ok = true;
    for (const auto &[name, bytes] : tirel::sim::sampleFiles())
        ok = write(dir, name, bytes) && ok;
    return ok ? 0 : 1;
}

// Writes the sample archives of sim/samples: stored archive files of the three header kinds
// and download files of both address table forms, all from the archive generator.
#include "archive/standardoutput.h"
#include "sim/archivegen.h"
#include "tirel_version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

using tirel::sim::ArchiveSpec;
using tirel::sim::generateArchive;
using tirel::sim::generateDownload;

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

    struct Sample {
        const char *name;
        ArchiveSpec spec;
    };
    const Sample samples[] = {
        {"kind1_object.vlx", {1, 144, 1, 0}},     {"kind2_well.vlx", {2, 288, 2, 0}},
        {"kind3_object.vlx", {3, 96, 3, 0}},      {"kind1_overrange.vlx", {1, 120, 4, 9}},
        {"kind3_overrange.vlx", {3, 200, 5, 17}}, {"header_only.vlx", {2, 0, 6, 0}},
    };
    bool ok = true;
    for (const Sample &s : samples)
        ok = write(dir, QString::fromLatin1(s.name), generateArchive(s.spec)) && ok;

    // Download files: four object archives behind a 2-byte table as a 0xAB meter sends it at
    // 19200 baud, and three kind 3 archives behind a 3-byte table of a 0xAA meter.
    QVector<QByteArray> setAB, setAA;
    for (quint32 seed = 11; seed <= 14; ++seed)
        setAB.append(generateArchive({1, int(40 + 20 * seed), seed, seed == 13 ? 7 : 0}));
    for (quint32 seed = 21; seed <= 23; ++seed)
        setAA.append(generateArchive({3, int(30 * (seed - 20)), seed, 0}));
    ok = write(dir, QStringLiteral("set_ab.dat"), generateDownload(setAB, 2, 0xAB)) && ok;
    ok = write(dir, QStringLiteral("set_aa.dat"), generateDownload(setAA, 2, 0xAA)) && ok;
    return ok ? 0 : 1;
}

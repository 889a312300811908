// The archive shelf of a season: 10,000 generated archives in nested folders. Measures the first
// scan (every file read, the index written), the warm reopen (every file taken from the index)
// and a rescan after 100 files changed, and the peak memory of the process. The goals: the
// window's grid within 1 s on a warm reopen, a first scan within 30 s, at most 200 MiB.
#include "archive/shelf.h"
#include "devices/archivegen.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

using namespace tirel;

namespace {

constexpr int Archives = 10000;
constexpr int Folders = 40;

double peakMiB()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0; // KiB on Linux
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

struct Pass {
    double seconds = 0;
    int rows = 0;
    int read = 0;
};

Pass scanOnce(const QString &root, const QString &index)
{
    ShelfScanOptions options;
    options.indexPath = index;
    options.decimalSeparator = QLatin1Char(',');
    options.now = QDateTime(QDate(2026, 12, 1), QTime(9, 0));
    QElapsedTimer timer;
    timer.start();
    const ShelfScan scan = ScanShelf({root}, options);
    Pass pass;
    pass.seconds = timer.nsecsElapsed() / 1e9;
    pass.rows = int(scan.rows.size());
    pass.read = scan.filesRead;
    return pass;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("архивы"));
    const QString index = dir.filePath(QStringLiteral("data/shelf.index"));
    qint64 bytes = 0;
    for (int i = 0; i < Archives; ++i) {
        const QString folder =
            root + QStringLiteral("/%1/объект %2").arg(2020 + i % 7).arg(i % Folders);
        if (i < Folders * 7)
            QDir().mkpath(folder);
        sim::ArchiveSpec spec;
        spec.kind = quint8(1 + i % 3);
        spec.seed = quint32(i + 1);
        spec.records = 50 + (i * 37) % 3000; // a few minutes to two days at a minute each
        const QByteArray archive = sim::generateArchive(spec);
        QDir().mkpath(folder);
        if (!writeFile(folder + QStringLiteral("/%1.vlx").arg(i, 5, 10, QLatin1Char('0')),
                       archive)) {
            std::fprintf(stderr, "bench_shelf: cannot write the archives\n");
            return 1;
        }
        bytes += archive.size();
    }
    const double afterGeneration = peakMiB();
    std::printf("shelf: %d archives, %.1f MiB, in %d folders\n", Archives, bytes / 1048576.0,
                Folders * 7);

    const Pass first = scanOnce(root, index);
    const Pass warm = scanOnce(root, index);
    // 100 files rewritten: only they are read again.
    for (int i = 0; i < 100; ++i) {
        sim::ArchiveSpec spec;
        spec.kind = 3;
        spec.seed = quint32(50000 + i);
        spec.records = 500;
        const int n = i * (Archives / 100);
        const QString folder =
            root + QStringLiteral("/%1/объект %2").arg(2020 + n % 7).arg(n % Folders);
        writeFile(folder + QStringLiteral("/%1.vlx").arg(n, 5, 10, QLatin1Char('0')),
                  sim::generateArchive(spec));
    }
    const Pass changed = scanOnce(root, index);

    std::printf("first scan:       %6.2f s (%d rows, %d files read)   goal: within 30 s\n",
                first.seconds, first.rows, first.read);
    std::printf("warm reopen:      %6.2f s (%d rows, %d files read)   goal: within 1 s\n",
                warm.seconds, warm.rows, warm.read);
    std::printf("100 changed:      %6.2f s (%d rows, %d files read)\n", changed.seconds,
                changed.rows, changed.read);
    std::printf("index:            %6.2f MiB\n", QFileInfo(index).size() / 1048576.0);
    std::printf("peak memory:      %6.1f MiB (%.1f MiB before the scans)   goal: at most 200 MiB\n",
                peakMiB(), afterGeneration);
    return first.rows == Archives && warm.read == 0 && changed.read == 100 ? 0 : 1;
}

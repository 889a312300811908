// Peak memory and time of `tirel report`, `tirel export` and `tirel export --xlsx` for the
// largest archive a device can give (16 MiB, about 5.6 million three-byte records), printed
// against the largest archive of 65,535 records. The goal: at most 64 MiB of peak memory for
// 16 MiB, as every command writes its output in pieces instead of holding it (the workbook
// through the library's constant-memory mode).
#include "archive/archivefile.h"
#include "archive/inputfile.h"
#include "devices/archivegen.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

using namespace tirel;

namespace {

struct Cost {
    double seconds = 0;
    double peakMiB = 0;
    int status = -1;
};

// Runs the tool with standard output into /dev/null and takes its own peak resident size.
// Linux carries the peak of the process that spawns over an exec, so this runs in a fresh
// copy of the benchmark (`--run`), whose own memory stays small.
Cost spawnAndWait(char **argv)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    Cost cost;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0)
        return cost;
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    cost.seconds = timer.nsecsElapsed() / 1e9;
    cost.peakMiB = usage.ru_maxrss / 1024.0; // KiB on Linux
    cost.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    posix_spawn_file_actions_destroy(&actions);
    return cost;
}

Cost measure(const char *self, const QStringList &args)
{
    QProcess p;
    p.start(QString::fromLocal8Bit(self),
            QStringList{QStringLiteral("--run"), QStringLiteral(TIREL_BINARY_DIR "/tirel")} + args);
    Cost cost;
    if (!p.waitForFinished(-1))
        return cost;
    const QList<QByteArray> fields = p.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() == 3) {
        cost.seconds = fields[0].toDouble();
        cost.peakMiB = fields[1].toDouble();
        cost.status = fields[2].toInt();
    }
    return cost;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 2 && std::strcmp(argv[1], "--run") == 0) {
        const Cost cost = spawnAndWait(argv + 2);
        std::printf("%f %f %d\n", cost.seconds, cost.peakMiB, cost.status);
        return 0;
    }
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("65535.vlx"));
    const QString large = dir.filePath(QStringLiteral("16MiB.vlx"));
    const QByteArray archive = sim::generateArchive({1, 65535, 7, 50});
    // The largest archive: the same header and records repeated up to 16 MiB.
    QByteArray big = archive;
    const QByteArray records = archive.mid(HeaderSize);
    while (big.size() + records.size() <= MaxArchiveFileSize)
        big += records;
    big += records.left(int((MaxArchiveFileSize - big.size()) / 3 * 3));
    if (!writeFile(small, archive) || !writeFile(large, big)) {
        std::fprintf(stderr, "bench_largearchive: cannot write the archives\n");
        return 1;
    }
    std::printf("bench_largearchive: tirel into /dev/null, %lld and %lld records\n",
                static_cast<long long>(recordCount(archive.size(), 1)),
                static_cast<long long>(recordCount(big.size(), 1)));
    // The workbook goes to a file, so that its size can be told too.
    const QString smallBook = dir.filePath(QStringLiteral("65535.xlsx"));
    const QString largeBook = dir.filePath(QStringLiteral("16MiB.xlsx"));
    struct Command {
        const char *label;
        QStringList small, large;
    };
    const Command commands[] = {
        {"report", {QStringLiteral("report"), small}, {QStringLiteral("report"), large}},
        {"export", {QStringLiteral("export"), small}, {QStringLiteral("export"), large}},
        {"xlsx",
         {QStringLiteral("export"), small, QStringLiteral("--xlsx"), QStringLiteral("-o"),
          smallBook},
         {QStringLiteral("export"), large, QStringLiteral("--xlsx"), QStringLiteral("-o"),
          largeBook}},
    };
    for (const Command &command : commands) {
        const Cost a = measure(argv[0], command.small);
        const Cost b = measure(argv[0], command.large);
        std::printf("%-6s 65,535 records: %6.2f s, peak %6.1f MiB | 16 MiB: %6.2f s, peak %6.1f "
                    "MiB (goal <= 64 MiB) | x%.0f time, x%.2f memory%s\n",
                    command.label, a.seconds, a.peakMiB, b.seconds, b.peakMiB,
                    a.seconds > 0 ? b.seconds / a.seconds : 0.0,
                    a.peakMiB > 0 ? b.peakMiB / a.peakMiB : 0.0,
                    a.status == 0 && b.status == 0 ? "" : "  [a run failed]");
    }
    std::printf("xlsx   workbooks: %.1f MiB and %.1f MiB\n",
                QFileInfo(smallBook).size() / 1048576.0, QFileInfo(largeBook).size() / 1048576.0);
    return 0;
}

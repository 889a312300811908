#include "cli/commands.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#ifndef Q_OS_WIN
#include <csignal>
#endif

namespace {

const char *const Usage =
    "usage: tirel COMMAND [ARGS]\n"
    "\n"
    "  report ARCHIVE.vlx [-o OUT.txt]   the archive's report as the text window saves it\n"
    "  list DOWNLOAD-FILE --device-kind 0xAA|0xAB --speed-index 1|2|3\n"
    "                                    one line per archive of a downloaded set\n"
    "  download [-o DIR]                 find the device and download its archives\n"
    "  table build CHARACTERISTIC.txt    make the table file of a propeller characteristic\n"
    "  table check FILE.tbl              check a table file and print its content\n"
    "  table load FILE --propeller black|red|star [--old-software] [--number N] [--place K]\n"
    "  table read black|red              read a table back out of the measuring unit\n"
    "  log [--count N]                   log the measuring unit's live results\n"
    "  log --array                       read the measuring unit's stored result array\n"
    "\n"
    "Files of the work directory (port, bigtmp.dat, lort_log.txt, ...) are those of the\n"
    "current directory.\n";

} // namespace

int main(int argc, char *argv[])
{
#ifndef Q_OS_WIN
    // A reader that goes away (`tirel log | head -1`) shows as a failed write, which each
    // command handles as the end of its output, instead of killing the process mid-exchange.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    QCoreApplication application(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help") ||
        args.first() == QLatin1String("-h")) {
        std::fputs(Usage, args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }
    const QString command = args.takeFirst();
    if (command == QLatin1String("report"))
        return runReport(args);
    if (command == QLatin1String("list"))
        return runList(args);
    if (command == QLatin1String("download"))
        return runDownload(args);
    if (command == QLatin1String("table"))
        return runTable(args);
    if (command == QLatin1String("log"))
        return runLog(args);
    std::fprintf(stderr, "tirel: unknown command '%s'\n%s", qPrintable(command), Usage);
    return 2;
}

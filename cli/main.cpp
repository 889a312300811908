#include "cli/commands.h"

#include "tirel_version.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#ifndef Q_OS_WIN
#include <csignal>
#endif

namespace {

const char *const Usage =
    "usage: tirel COMMAND [ARGS]\n"
    "\n"
    "  report ARCHIVE.vlx [-o OUT.txt]   the archive's report as the text window saves it\n"
    "  export ARCHIVE.vlx [-o OUT.csv] [--excel]\n"
    "                                    the archive's records as CSV\n"
    "  list DOWNLOAD-FILE --device-kind 0xAA|0xAB --speed-index 1|2|3\n"
    "                                    one line per archive of a downloaded set\n"
    "  list ARCHIVE.vlx|FOLDER...        one line per stored archive\n"
    "  download [-o DIR] [--overwrite]   find the device and download its archives\n"
    "  table build CHARACTERISTIC.txt    make the table file of a propeller characteristic\n"
    "  table check FILE.tbl              check a table file and print its content\n"
    "  table load FILE --propeller black|red|star [--old-software] [--number N] [--place K]\n"
    "  table read black|red              read a table back out of the measuring unit\n"
    "  log [--count N]                   log the measuring unit's live results\n"
    "  log --array                       read the measuring unit's stored result array\n"
    "  help COMMAND                      the help of one command (also: tirel COMMAND --help)\n"
    "  --version                         the program's version\n"
    "\n"
    "The commands that talk to a device take --port COMn and --speed 9600|19200|115200 to\n"
    "try one known port or speed only. Files of the work directory (port, bigtmp.dat,\n"
    "lort_log.txt, ...) are those of the current directory. Results go to standard output,\n"
    "status texts and progress to standard error. Exit status: 0 done, 1 failed, 2 wrong\n"
    "arguments; 129, 130 or 143 when a download is ended by SIGHUP, SIGINT or SIGTERM.\n"
    "A Windows console shows every text as it reads. Redirected, reports and CSV are the\n"
    "saved files' bytes (the report Windows-1251, the CSV UTF-8) and status texts are in the\n"
    "system's code page (Windows-1251 on a Russian Windows, UTF-8 on Linux).\n";

struct Command {
    const char *name;
    int (*run)(const QStringList &args);
    const char *help;
};

const Command Commands[] = {
    {"report", runReport,
     "usage: tirel report ARCHIVE.vlx [-o OUT.txt]\n"
     "\n"
     "The report of a stored archive as the text window saves it: the header lines, a rule\n"
     "and one line per record, in Windows-1251 with CR LF. Without -o it goes to standard\n"
     "output: shown in the terminal's encoding when that is a terminal, the saved file's own\n"
     "bytes when redirected. -o never replaces the archive itself, nor anything that is not a\n"
     "regular file; on a failed write the earlier OUT.txt stays as it was.\n"},
    {"export", runExport,
     "usage: tirel export ARCHIVE.vlx [-o OUT.csv] [--excel]\n"
     "       tirel export DIR_OR_FILES... -o FOLDER [--excel]\n"
     "\n"
     "The records of an archive as CSV: UTF-8, CR LF, the header n,time,flow,unit,state and\n"
     "one line per record (position, time YYYY-MM-DD HH:MM:SS, value, unit, and the state\n"
     "Q>Qmax, Q<-Qmax, NaN, +Inf or -Inf in place of a value). Without -o it goes to standard\n"
     "output. With several archives, a folder of them, or an existing folder as -o, -o names\n"
     "the folder that receives one CSV per archive under the archive's base name; their paths\n"
     "are printed.\n"
     "--excel: \";\" between fields, \",\" as the decimal point and a byte order mark, for a\n"
     "spreadsheet set to Russian conventions.\n"},
    {"list", runList,
     "usage: tirel list DOWNLOAD-FILE --device-kind 0xAA|0xAB --speed-index 1|2|3\n"
     "       tirel list ARCHIVE.vlx|FOLDER...\n"
     "\n"
     "One tab-separated line per archive, with the columns of the summary grid. A download\n"
     "file (bigtmp.dat) is read as the device that sent it lays it out: --device-kind is its\n"
     "probe reply and --speed-index the speed it was found at. Stored archives (.vlx, or every\n"
     ".vlx of a folder) are listed with their path in the first column.\n"},
    {"download", runDownload,
     "usage: tirel download [-o DIR] [--overwrite] [--port COMn] [--speed 9600|19200|115200]\n"
     "\n"
     "Finds the device on the serial ports and downloads its archives. From the flow meter\n"
     "every archive is saved as DIR/NN.vlx (default: the current folder) and its path\n"
     "printed; from the measuring unit the two archive block files are written.\n"
     "Archives already in DIR are never replaced: the download then writes nothing, names\n"
     "the first one and keeps bigtmp.dat. --overwrite replaces them and removes the earlier\n"
     "set's archives beyond the new count, so that two sets are never mixed.\n"
     "--port and --speed try only that port or speed.\n"},
    {"table", runTable,
     "usage: tirel table build CHARACTERISTIC.txt\n"
     "       tirel table check FILE.tbl\n"
     "       tirel table load FILE --propeller black|red|star [--old-software] [--number N]"
     " [--place K] [--port COMn]\n"
     "       tirel table read black|red [--port COMn]\n"
     "\n"
     "build: the table file vN.tbl of a characteristic file, beside it; its path is printed.\n"
     "check: checks a table file and prints its number and nine values.\n"
     "load:  loads a table or characteristic file into the measuring unit.\n"
     "read:  reads a loaded table back into black_vint.txt or red_vint.txt.\n"},
    {"log", runLog,
     "usage: tirel log [--count N] [--port COMn]\n"
     "       tirel log --array [--port COMn]\n"
     "\n"
     "Logs the measuring unit's live results into lort_log.txt and prints them, until N\n"
     "results, until interrupted (Ctrl-C, SIGTERM, SIGHUP) or until its reader goes away;\n"
     "the unit is always told to stop. --array reads the unit's stored result array instead.\n"},
};

const Command *findCommand(const QString &name)
{
    for (const Command &c : Commands)
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

// Help and version go to standard output, which must take them.
int printOut(const char *text)
{
    return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
}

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
    if (args.isEmpty()) {
        std::fputs(Usage, stderr);
        return 2;
    }
    const QString first = args.takeFirst();
    if (first == QLatin1String("--help") || first == QLatin1String("-h"))
        return printOut(Usage);
    if (first == QLatin1String("--version"))
        return printOut("tirel " TIREL_VERSION_TEXT "\n");
    if (first == QLatin1String("help")) {
        if (args.isEmpty())
            return printOut(Usage);
        if (const Command *c = findCommand(args.first()))
            return printOut(c->help);
        std::fprintf(stderr, "tirel: unknown command '%s'\n%s", qPrintable(args.first()), Usage);
        return 2;
    }
    const Command *command = findCommand(first);
    if (!command) {
        std::fprintf(stderr, "tirel: unknown command '%s'\n%s", qPrintable(first), Usage);
        return 2;
    }
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h")))
        return printOut(command->help);
    return command->run(args);
}

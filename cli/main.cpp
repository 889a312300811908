/*
 * Starts the command line tool: prepares the process, refuses arguments whose bytes cannot be used
 * as names, answers help and version requests, and hands the rest to a subcommand. The Commands
 * table drives both dispatch and help, so a name is looked up in one place. The first argument
 * picks the command and the remaining ones are passed to it untouched. Its status goes through
 * finishTrace, which changes it only when a requested trace cannot be saved. Requested help goes
 * to standard output with the printing's own status, while mistakes go to standard error with
 * status 2.
 */
#include "archive/standardoutput.h"
#include "archive/workerthreads.h"
#include "cli/commands.h"
#include "cli/devicecli.h"
#include "cli/output.h"
#include "cli/terminal.h"

#include "tirel_version.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>
#ifndef Q_OS_WIN
#include <csignal>
#endif

namespace {

// One literal in two variants: the shared part stops in the middle of a sentence, after "2 wrong",
// and each platform branch continues it with "arguments;". A change to either side must keep that
// join. The branches differ because the stop statuses, port naming and text encodings differ
// between Windows and the other systems.
const char *const Usage =
    "usage: tirel COMMAND [ARGS]\n"
    "\n"
    "  report ARCHIVE.vlx [-o OUT.txt]   the archive's report as the text window saves it\n"
    "  export ARCHIVE.vlx [-o OUT.csv] [--excel | --xlsx]\n"
    "                                    the archive's records as CSV or an Excel workbook\n"
    "  list DOWNLOAD-FILE --device-kind 0xAA|0xAB --speed-index 1|2|3\n"
    "                                    one line per archive of a downloaded set\n"
    "  list ARCHIVE.vlx|FOLDER...        one line per stored archive\n"
    "  list FOLDER... [--figures] [--object N] [--from DATE] [--to DATE] [--duplicates]\n"
    "       [--xlsx FILE]                the archive shelf: with subfolders, figures, copies;\n"
    "                                    --xlsx: as the register workbook\n"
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
    "try one known port or speed only, and --trace FILE to record every byte of the exchange\n"
    "into FILE (for tirel-devsim --replay; /dev/stderr for standard error, - refused).\n"
    "Files of the work directory (port, bigtmp.dat, lort_log.txt, ...) are those of the\n"
    "current directory. Results go to standard output, status texts and progress to\n"
    "standard error. Exit status: 0 done, 1 failed, 2 wrong\n"
#ifdef Q_OS_WIN
    "arguments; 3 when table load finds every place taken; 130 when a download or log\n"
    "--array is ended by Ctrl-C; 141 when log's reader goes away. Ports are COM1 to COM16.\n"
    "A console shows every text as it reads. Redirected, reports and CSV are the saved\n"
    "files' bytes (the report Windows-1251, the CSV UTF-8) and status texts are in the\n"
    "system's code page (Windows-1251 on a Russian Windows).\n";
#else
    "arguments; 3 when table load finds every place taken; 129, 130 or 143 when a download\n"
    "or log --array is ended by SIGHUP, SIGINT or SIGTERM; 141 when log's reader goes away.\n"
    "COMn (COM1 to COM16) is the link COMn in TIREL_PORT_DIR when that is set, else the\n"
    "machine's n-th serial port (USB adapters first).\n"
    "Reports and CSV on standard output are the saved files' bytes (the report\n"
    "Windows-1251, the CSV UTF-8); status texts are in the locale's encoding (UTF-8).\n";
#endif

// One row of the dispatch table. The name is what the operator types, run receives the arguments
// after it and returns the exit status, and help is the complete text printed for that command.
// The pointers refer to string literals and free functions, so nothing here is owned or released.
struct Command {
    const char *name;
    int (*run)(const QStringList &args);
    const char *help;
};

// A subcommand exists for the operator only through a row here, because dispatch and `tirel help
// NAME` both search this table. The size is deduced, so a new row needs no count changed, but the
// general usage text above is separate and has to be extended by hand. The order of rows has no
// effect, as the names are distinct.
const Command Commands[] = {
    {"report", runReport,
     "usage: tirel report ARCHIVE.vlx [-o OUT.txt]\n"
     "\n"
     "The report of a stored archive as the text window saves it: the header lines, a rule\n"
     "and one line per record, in Windows-1251 with CR LF. Without -o it goes to standard\n"
     "output: shown in the terminal's encoding when that is a terminal, the saved file's own\n"
     "bytes when redirected. -o never replaces the archive itself nor a folder; on a failed\n"
     "write the earlier OUT.txt stays as it was. -o - and -o /dev/stdout are standard output;\n"
     "/dev/stderr, /dev/fd/N, a pipe or a terminal are written where they stand, appending\n"
     "as the shell opened them (2>>app.log).\n"},
    {"export", runExport,
     "usage: tirel export ARCHIVE.vlx [-o OUT.csv] [--excel] [--year YYYY]\n"
     "       tirel export ARCHIVE.vlx --xlsx [-o OUT.xlsx] [--year YYYY]\n"
     "       tirel export DIR_OR_FILES... -o FOLDER [--excel | --xlsx] [--year YYYY]\n"
     "\n"
     "The records of an archive as CSV: UTF-8, CR LF, the header n,time,flow,unit,state and\n"
     "one line per record (position, time YYYY-MM-DD HH:MM:SS, value, unit, and the state\n"
     "Q>Qmax, Q<-Qmax, NaN, +Inf or -Inf in place of a value). Without -o it goes to standard\n"
     "output. With several archives, a folder of them, or an existing folder as -o, -o names\n"
     "the folder that receives one CSV per archive under the archive's base name; their paths\n"
     "are printed.\n"
     "--excel: \";\" between fields, \",\" as the decimal point and a byte order mark, for a\n"
     "spreadsheet set to Russian conventions.\n"
     "--xlsx: an Excel workbook instead, one per archive (.xlsx in a folder): the sheet\n"
     "\"Данные\" with a date-time and a number cell per record, \"Сведения\" with the header\n"
     "items and the registration's figures as formulas, and the chart sheet \"График\".\n"
     "Without -o (or with -o -) it goes to standard output, but never to a terminal.\n"
     "--year YYYY: the year of the start for archives of the flow meter (header layouts 1\n"
     "and 2), which keep none. Without it the year is the latest in which the start is not\n"
     "after the file's modification time, nor after now; the CSV header's time field says\n"
     "it: \"time (start year 2026 assumed)\" or \"... given)\", \"Сведения\" likewise.\n"
     "\n"
     "Which file for which regional settings: the plain CSV reads right with English\n"
     "settings, or in any program that asks for the separators; the --excel CSV in Excel\n"
     "with Russian settings; the --xlsx workbook in every setting, as its cells carry\n"
     "numbers and dates, not text.\n"},
    {"list", runList,
     "usage: tirel list DOWNLOAD-FILE --device-kind 0xAA|0xAB --speed-index 1|2|3\n"
     "       tirel list ARCHIVE.vlx|FOLDER...\n"
     "       tirel list ARCHIVE.vlx|FOLDER... [--figures] [--object N] [--from DATE] [--to DATE]"
     " [--duplicates]\n"
     "                  [--xlsx FILE]\n"
     "\n"
     "One tab-separated line per archive, with the columns of the summary grid. A download\n"
     "file (bigtmp.dat) is read as the device that sent it lays it out: --device-kind is its\n"
     "probe reply and --speed-index the speed it was found at. Stored archives (.vlx, or every\n"
     ".vlx of a folder) are listed with their path in the first column.\n"
     "\n"
     "With any of the options below the folders are searched with their subfolders, as the\n"
     "window \"архивы на диске\" does, and each line has nine more columns after the nine:\n"
     "records, smallest, largest and mean flow, the volume of the records in m3, the start\n"
     "with its year (yyyy-MM-dd hh:mm:ss; for the flow meter's archives the year as the exports\n"
     "take it), the SHA-256 of the file, the first file with the same bytes (for every other\n"
     "copy) and the reason of a file that is no whole archive; such a file is a line too,\n"
     "without figures. Numbers have \".\" as the decimal point. What is learnt of each file is\n"
     "kept in the shelf index of the user's data folder, so that a second run reads only the\n"
     "files that changed. A folder or file that cannot be read is named on standard error\n"
     "and makes the exit status 1; the rest is listed.\n"
     "--figures: every archive, with the figures.\n"
     "--object N: only the archives of object or well number N.\n"
     "--from DATE, --to DATE: only registrations started on or after, on or before the day\n"
     "(YYYY-MM-DD or DD.MM.YYYY).\n"
     "--duplicates: only the files whose bytes another file has too.\n"
     "--xlsx FILE: instead of the lines, the same archives as the register workbook\n"
     "\"Журнал регистраций\" that the window's \"в Excel\" saves: one sheet, every column of the\n"
     "window's grid in its order, the figures as number cells and the start as a date-time\n"
     "cell, so that it reads the same in every regional setting. The file is replaced only by\n"
     "a complete workbook, and nothing is printed; FILE - is standard output, never a\n"
     "terminal.\n"},
    {"download", runDownload,
     "usage: tirel download [-o DIR] [--overwrite] [--port COMn] [--speed 9600|19200|115200]\n"
     "\n"
     "Finds the device on the serial ports and downloads its archives. From the flow meter\n"
     "every archive is saved as DIR/NN_dd.MM_hh-mm.vlx, its number and start, as the\n"
     "summary window names it (default DIR: the current folder), and its path printed;\n"
     "from the measuring unit the two archive block files are written.\n"
     "A saved set already in DIR (also one named NN.vlx) is never replaced: the download\n"
     "then writes nothing, names its first file and keeps bigtmp.dat. --overwrite replaces\n"
     "the earlier set whole, or on a failure not at all, removing its other files, so that\n"
     "two sets are never mixed. One run at a time uses a work folder or writes into DIR: a second "
     "one\n"
     "is refused at once, naming the first; DIR is held from before the scan to the end. A\n"
     "set killed while put in place is finished by the next run into DIR. A failed or\n"
     "interrupted download keeps the earlier bigtmp.dat as it was.\n"
     "--port and --speed try only that port or speed. --trace FILE records every byte of the\n"
     "exchange into FILE, for tirel-devsim --replay; a FILE that is one of the run's own files\n"
     "is refused before the device is asked. --trace /dev/stderr writes it to standard\n"
     "error; --trace - is refused.\n"},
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
     "read:  reads a loaded table back into black_vint.txt or red_vint.txt.\n"
     "load and read take --trace FILE: every byte of the exchange recorded into FILE.\n"},
    {"log", runLog,
     "usage: tirel log [--count N] [--port COMn]\n"
     "       tirel log --array [--port COMn]\n"
     "\n"
     "Logs the measuring unit's live results into lort_log.txt and prints them, until N\n"
     "results, until interrupted (Ctrl-C, SIGTERM, SIGHUP) or until its reader goes away;\n"
     "the unit is always told to stop. --array reads the unit's stored result array instead.\n"
     "--trace FILE records every byte of the exchange into FILE.\n"},
};

// Looks for an exact, case-sensitive match: "table" is found, while "Table" and "tab" are not. The
// result points into the static table, so it stays valid for the whole run and must not be
// deleted.
const Command *findCommand(const QString &name)
{
    for (const Command &c : Commands)
        if (name == QLatin1String(c.name))
            return &c;
    // Null is the normal answer for an unknown name; the callers test it and word the error
    // themselves.
    return nullptr;
}

// Help and version go to standard output, which must take them; a failure says why.
int printOut(const char *text)
{
    // The result is used directly as the exit status by main, so help that could not be written
    // makes the process fail instead of ending with 0.
    return tirel::PrintToStandardOutput("tirel", text);
}

} // namespace

// The order of the steps matters: process-wide settings first, then the application object, then
// the check of the raw arguments, and only after that any interpretation of them. No command runs
// before all of these have passed.
int main(int argc, char *argv[])
{
    // Stands before the application object is constructed, so that it takes effect ahead of any
    // other work in the process.
    tirel::KeepThreadsClearOfRegexJit();
#ifndef Q_OS_WIN
    // A reader that goes away (`tirel log | head -1`) shows as a failed write, which each
    // command handles as the end of its output, instead of killing the process mid-exchange.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // Must exist before arguments() is called, here and in takePortOptions, which puts the command
    // line into the trace. It lives to the end of main, so it also covers the saving of the trace.
    QCoreApplication application(argc, argv);
#ifndef Q_OS_WIN
    // A name in another code page (a Windows-1251 name from a Windows zip) would reach the
    // command as replacement characters and name no file: it is named as it is instead.
    for (int i = 1; i < argc; ++i) {
        // The bytes are taken from argv, not from the decoded argument list, because decoding
        // would already have replaced what it could not read. The loop starts at 1 and so leaves
        // out the program's own name.
        const QByteArray bytes(argv[i]);
        // Applied to every argument, not only to those that turn out to be file names, since at
        // this point nothing is known about which is which.
        if (!tirel::nameIsReachable(bytes)) {
            tirel::cli::printLine(
                stderr, QStringLiteral("tirel: ") +
                            tirel::cli::unreachableNameText(tirel::shownNameBytes(bytes)));
            // The first bad argument ends the run before any command starts. The status is 1, a
            // failure, and not the 2 used for a wrong command line.
            return 1;
        }
    }
#endif
    // Drops the program name, so from here on index 0 is the command.
    QStringList args = QCoreApplication::arguments().mid(1);
    // Running the tool bare counts as a mistake: the same text that --help prints goes to standard
    // error, and the status is 2. This also protects takeFirst below, which needs a list that is
    // not empty.
    if (args.isEmpty()) {
        std::fputs(Usage, stderr);
        return 2;
    }
    // Takes the word out of the list, so that args holds just what the subcommand should see. For
    // `tirel table check v5.tbl` it leaves [check, v5.tbl].
    const QString first = args.takeFirst();
    // Here these options ask for the general text, because they stand where a command is expected.
    // After a command name they are handled further down and give that command's help.
    if (first == QLatin1String("--help") || first == QLatin1String("-h"))
        return printOut(Usage);
    // The pieces are joined at compile time, so TIREL_VERSION_TEXT has to be a string literal.
    if (first == QLatin1String("--version"))
        return printOut("tirel " TIREL_VERSION_TEXT "\n");
    // "help" is handled here and has no row in the table. `tirel help` prints the general text,
    // `tirel help log` the text of log, and an unknown name is an error with status 2. Words after
    // the first name are ignored.
    if (first == QLatin1String("help")) {
        if (args.isEmpty())
            return printOut(Usage);
        if (const Command *c = findCommand(args.first()))
            return printOut(c->help);
        // The temporary behind qPrintable lives until the end of this statement, long enough for
        // the call but not to be kept in a variable.
        std::fprintf(stderr, "tirel: unknown command '%s'\n%s", qPrintable(args.first()), Usage);
        return 2;
    }
    const Command *command = findCommand(first);
    // Tested before the help options, so `tirel nosuch --help` reports the unknown command with
    // status 2, and command can be used without a further check below.
    if (!command) {
        std::fprintf(stderr, "tirel: unknown command '%s'\n%s", qPrintable(first), Usage);
        return 2;
    }
    // Found at any position, so `tirel table load --help` prints the help of table. The command
    // itself is not run: no port is opened and no file is written. The match is on the whole
    // argument, which means that it also applies where the word stands as another option's value.
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h")))
        return printOut(command->help);
    // A --trace of the command is saved once its port is closed.
    return tirel::cli::finishTrace(command->run(args));
}

/*
 * Implements the four table subcommands, turning each outcome into an exit status, with results on
 * standard output and messages on standard error. Build and check work on files alone. Load and
 * read talk to the unit through a local LinkState, and both keep one order: port options out of
 * the arguments, work directory set, folder lock taken, paths checked, and only then the exchange.
 * Status 2 means wrong arguments, 1 a failure, and 3 that load needs a place to be chosen.
 */
#include "cli/commands.h"
#include "cli/devicecli.h"
#include "cli/terminal.h"

#include "archive/cp1251.h"
#include "archive/folderlock.h"
#include "archive/workfiles.h"
#include "link/discovery.h"
#include "link/linkstate.h"
#include "protocol/tablefile.h"
#include "tables/placeselection.h"
#include "tables/tablereadback.h"
#include "tables/tableupload.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <optional>

using namespace tirel;
using namespace tirel::cli;

namespace {

// Shown whole whichever subcommand was mistyped. A bad --number or port option prints its own line
// instead, still with status 2.
const char *const TableUsage =
    "usage: tirel table build CHARACTERISTIC.txt\n"
    "       tirel table check FILE.tbl\n"
    "       tirel table load FILE --propeller black|red|star [--old-software] [--number N]"
    " [--place K] [--port COMn]\n"
    "       tirel table read black|red [--port COMn]\n";

// Returns the status as well as printing, so that a caller can end with `return usage();`.
int usage()
{
    std::fputs(TableUsage, stderr);
    return 2;
}

int runBuild(const QStringList &args)
{
    if (args.size() != 1)
        return usage();
    BuiltTable built;
    switch (BuildTableFile(args[0], built)) {
    case BuildOutcome::Built:
        // The path is the command's result: a path that no one can read fails it.
        if (!printLine(stdout, QDir::toNativeSeparators(built.path()))) {
            reportOutputFailure(QStringLiteral("tirel table build: "));
            return 1;
        }
        return 0;
    case BuildOutcome::FormatError:
        printLine(stderr, TableTexts::formatError());
        return 1;
    case BuildOutcome::FileError:
        printLine(stderr, built.errorText);
        return 1;
    }
    // Reached only for a value outside the enumerators above. Leaving out a default label lets a
    // compiler warn when a new outcome is not handled.
    return 1;
}

int runCheck(const QStringList &args)
{
    if (args.size() != 1)
        return usage();
    PropellerTable table{};
    QString reason;
    switch (ReadTableFile(args[0], table, &reason)) {
    case TableFileOutcome::Unreadable:
        printLine(stderr, args[0] + QLatin1String(": ") + reason);
        return 1;
    case TableFileOutcome::WrongSize:
        printLine(stderr, TableTexts::formatError());
        return 1;
    case TableFileOutcome::Corrupted:
        printLine(stderr, TableTexts::corrupted());
        return 1;
    case TableFileOutcome::Ok:
        break;
    }
    // The number, then the nine values as a readback file writes them.
    const QByteArray answer(reinterpret_cast<const char *>(table.data()), 38);
    QStringList lines = readbackLines(answer, operatorDecimalSeparator());
    // Replaces the first line with the number taken from the table itself, so readbackLines must
    // return at least one line here.
    lines[0] = QString::number(tableNumber(table));
    for (const QString &line : lines) {
        if (!printLine(stdout, line)) {
            reportOutputFailure(QStringLiteral("tirel table check: "));
            return 1;
        }
    }
    return 0;
}

// The load's own arguments: the file, its propeller, a typed number and a place. An exit
// status when they are wrong.
std::optional<int> readLoadArguments(const QStringList &args, UploadRequest &request, int &place)
{
    // The propeller has no default for the operator: this flag records that one was named, which
    // the request's own field could not show.
    bool propellerGiven = false;
    QString number;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // An option standing last, without its value, fails this test and the similar ones below.
        // It then reaches the final branch, because it starts with a dash, and gets the usage
        // text.
        if (a == QLatin1String("--propeller") && i + 1 < args.size()) {
            const QString &p = args[++i];
            if (p == QLatin1String("black"))
                request.propeller = Propeller::Black;
            else if (p == QLatin1String("red"))
                request.propeller = Propeller::Red;
            else if (p == QLatin1String("star"))
                request.propeller = Propeller::Star;
            else
                return usage();
            propellerGiven = true;
        } else if (a == QLatin1String("--old-software")) {
            request.oldSoftware = true;
        } else if (a == QLatin1String("--number") && i + 1 < args.size()) {
            number = args[++i];
            // Only checked here; the text is handed on as typed in request.typed.
            if (!typedNumberValue(number, nullptr)) {
                printLine(stderr, TableTexts::badValue());
                return 2;
            }
        } else if (a == QLatin1String("--place") && i + 1 < args.size()) {
            bool ok = false;
            place = args[++i].toInt(&ok);
            // Zero is refused, so a place of 0 in runLoad can only mean that --place was not
            // given.
            if (!ok || place < 1 || place > 20)
                return usage();
        } else if (request.path.isEmpty() && !a.startsWith(QLatin1Char('-'))) {
            // Only the first bare argument is the path; a second one finds it filled and ends in
            // the usage text.
            request.path = a;
        } else {
            return usage();
        }
    }
    if (request.path.isEmpty() || !propellerGiven)
        return usage();
    // Here the file's extension stands for the dialog's filter entry.
    request.characteristic =
        QFileInfo(request.path).suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0;
    request.typed = {!number.isEmpty(), number};
    return std::nullopt;
}

// Connects, uploads, and sends a place choice when the upload asks for one. Statuses: 0 loaded, 1
// failed, 2 wrong arguments, 3 when a place is needed and none was given.
int runLoad(const QStringList &arguments)
{
    LinkState link;
    QStringList args = arguments;
    // Must come before readLoadArguments, which knows nothing of the port options and would answer
    // --port with the usage text.
    if (!takePortOptions(args, link, true))
        return 2;
    UploadRequest request;
    int place = 0;
    if (const std::optional<int> wrong = readLoadArguments(args, request, place))
        return *wrong;

    // The lock and the path check below both work from this folder, so it is set before either.
    link.WorkDir = QDir::currentPath();
    feedbackToTerminal(link);
    FolderLock workLock;
    QString refused;
    if (!workLock.acquire(link.WorkDir, &refused)) {
        printLine(stderr, refused);
        return 1;
    }
    // The table file built from a characteristic file is written too, under the name the file
    // gives: it is read now, before the unit is asked, so that the name is checked with the
    // run's other paths. One that cannot be read or parsed is said by the build as before.
    QStringList written;
    if (request.characteristic) {
        if (const QString table = TableFileOfCharacteristic(request.path); !table.isEmpty())
            written << table;
    }
    if (!checkRunPaths(link, written, {request.path}))
        return 1;
    // A failed connection is reported but does not end the run: UploadTable is still called, and
    // its outcome decides the exit status.
    if (!ConnectMeasuringUnit(link))
        printLine(stderr, textNotConnected());

    TablesState tables;
    const UploadResult result = UploadTable(link, tables, request, [](quint16 n) {
        // A technician who names the file means to replace the table the unit holds.
        printLine(stderr, TableTexts::replaceQuestion(n) + QStringLiteral(" Да"));
        return true;
    });
    // A table file built from a characteristic file is a file written: its path is the result.
    bool outputFailed = false;
    // The path is printed even when the upload failed after the build, since the table file exists
    // by then. If it cannot be printed, the run goes on but ends with status 1.
    if (request.characteristic && !result.built.fileName.isEmpty() &&
        result.outcome != UploadOutcome::FormatError &&
        result.outcome != UploadOutcome::FileError &&
        !printLine(stdout, QDir::toNativeSeparators(result.built.path()))) {
        reportOutputFailure(QStringLiteral("tirel table load: "));
        outputFailed = true;
    }

    const OutcomeMessage message = uploadMessage(result, request.oldSoftware);
    // Every outcome except a pending place choice is final and ends the command here.
    if (result.outcome != UploadOutcome::PlaceChoicePending) {
        if (!message.text.isEmpty())
            printLine(stderr, message.text);
        return message.succeeded && !outputFailed ? 0 : 1;
    }

    // Without --place the command does not wait for an answer: it closes the link, lists the
    // twenty slots with the numbers they hold, and returns 3, so that the operator can run it
    // again with a place.
    if (place == 0) {
        CloseLink(link);
        printLine(stderr, TableTexts::choosePlace() + QStringLiteral(" (--place 1..20):"));
        for (int k = 0; k < 20; ++k)
            printLine(stderr, QStringLiteral("%1\t%2").arg(k + 1).arg(tables.SlotNumbers[k]));
        return 3;
    }
    // Places are typed from 1 but sent from 0: --place 1 sends 0 and --place 20 sends 19. The same
    // link and tables that UploadTable worked on are needed here.
    const OutcomeMessage placed = placeMessage(SendPlaceChoice(link, tables, place - 1), tables);
    printLine(stderr, placed.text);
    return placed.succeeded && !outputFailed ? 0 : 1;
}

int runRead(const QStringList &arguments)
{
    LinkState link;
    QStringList args = arguments;
    if (!takePortOptions(args, link, true))
        return 2;
    if (args.size() != 1 || (args[0] != QLatin1String("black") && args[0] != QLatin1String("red")))
        return usage();
    const bool black = args[0] == QLatin1String("black");
    link.WorkDir = QDir::currentPath();
    feedbackToTerminal(link);
    QString errorText;
    FolderLock workLock;
    if (!workLock.acquire(link.WorkDir, &errorText)) {
        printLine(stderr, errorText);
        return 1;
    }
    // Done only once the lock is held, so that the leftovers of another run holding it are not
    // touched. A returned text is information, and the readback continues.
    if (const QString finished = RemoveStaleTemporaries(link.WorkDir); !finished.isEmpty())
        printLine(stderr, finished);
    if (!checkRunPaths(link, {}, {}))
        return 1;
    // Ctrl-C, SIGTERM or SIGHUP end the readback with the earlier file kept.
    const StopSignals stop(&link);
    switch (ReadTableBack(link, black, &errorText)) {
    case ReadbackOutcome::Done:
        if (!printLine(stdout, shownPath(link.workPath(readbackFileName(black))))) {
            reportOutputFailure();
            return 1;
        }
        return 0;
    case ReadbackOutcome::NoConnection:
        printLine(stderr, textNotConnected());
        return 1;
    case ReadbackOutcome::Broken:
        // A stop signal ends the exchange like a broken link, so the flag tells the two apart:
        // SIGINT, number 2, gives 130, while a real break gives 1.
        if (StopSignals::received())
            return StopSignals::exitStatus();
        return 1; // "СВЯЗЬ ОБОРВАЛАСЬ" was shown as the exchange's status
    case ReadbackOutcome::FileError:
        printLine(stderr, errorText);
        return 1;
    }
    return 1;
}

} // namespace

int runTable(const QStringList &args)
{
    // Needed before first(), which must not be called on an empty list.
    if (args.isEmpty())
        return usage();
    const QString &sub = args.first();
    const QStringList rest = args.mid(1);
    if (sub == QLatin1String("build"))
        return runBuild(rest);
    if (sub == QLatin1String("check"))
        return runCheck(rest);
    if (sub == QLatin1String("load"))
        return runLoad(rest);
    if (sub == QLatin1String("read"))
        return runRead(rest);
    return usage();
}

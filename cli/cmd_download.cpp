#include "cli/commands.h"
#include "cli/devicecli.h"
#include "cli/terminal.h"

#include "archive/folderlock.h"
#include "archive/inputfile.h"
#include "archive/setsave.h"
#include "archive/shelfindex.h"
#include "archive/workfiles.h"
#include "download/archivedownload.h"
#include "link/discovery.h"
#include "link/linkstate.h"
#include "protocol/summaryrows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <memory>
#include <vector>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace tirel;
using namespace tirel::cli;

namespace {

int usage(const char *text)
{
    std::fprintf(stderr, "usage: %s\n", text);
    return 2;
}

// Every archive of the downloaded set in DIR under the name that tells it apart
// (ArchiveFileName: "01_12.04_06-00.vlx"), as the summary window's "сохранить все" names them.
// An earlier set in DIR (SavedSetFiles, also one named "01.vlx" as sets once were) is never
// mixed with this one: without `overwrite` nothing is written when one is there; with it the
// new set replaces the earlier one whole, its other files removed, in one step that a run
// killed in the middle leaves for the next run to finish. On any other failure the earlier
// set stays complete. bigtmp.dat goes only once every archive is safely in its file. The
// caller holds DIR's lock (and the work folder's): every file is reached through the folders
// the run took, so a folder renamed or moved during the download still receives the set,
// while the messages name it as it was called at the start.
int saveArchives(const LinkState &link, const QString &dir, bool overwrite)
{
    const QString bigPath = link.workPath(QLatin1String(WorkFiles::Download));
    QByteArray download;
    QString readReason;
    if (!ReadInputFile(bigPath, MaxArchiveFileSize, &download, &readReason)) {
        printLine(stderr, shownPath(bigPath) + QLatin1String(": ") + readReason);
        return 1;
    }
    const ArchiveSet set = readArchiveSet(download, link.SpeedIndex, link.DeviceKind);
    const QString kept = QStringLiteral("данные считывания сохранены в ") + shownPath(bigPath);
    if (set.ArchiveCount() == 0) {
        printLine(stderr, noArchivesText());
        printLine(stderr, kept);
        return 1;
    }
    const QStringList earlier = SavedSetFiles(dir);
    if (!earlier.isEmpty() && !overwrite) {
        printLine(stderr, shownPath(earlier.first()) +
                              QStringLiteral(": файл уже существует; архивы не записаны "
                                             "(--overwrite заменяет прежний набор)"));
        printLine(stderr, kept);
        return 1;
    }

    SetSaveRequest request;
    request.dir = dir;
    request.removeEarlierSet = true;
    request.shelfIndexPath = DefaultShelfIndexPath();
    const SetSaveResult result = SaveArchiveSet(set, request);
    if (!result.saved) {
        if (!result.outside.isEmpty())
            printLine(stderr, archiveOutsideText(result.outside.constFirst()));
        else if (!result.failedPath.isEmpty())
            printLine(stderr, shownPath(result.failedPath) + QLatin1String(": ") + result.reason);
        else
            printLine(stderr, shownPath(result.reason));
        printLine(stderr, kept);
        return 1;
    }
    for (const QString &path : result.removed)
        printLine(stderr, QStringLiteral("удалён архив прежнего набора ") + shownPath(path));
    // The set is in its files now; the download file has served its purpose.
    RemoveWorkFile(bigPath);
    for (const QString &path : result.written) {
        if (!printLine(stdout, shownPath(path))) {
            // The archives are saved; the paths just have no reader.
            reportOutputFailure();
            return 1;
        }
    }
    return 0;
}

class OutputFolder {
public:
    ~OutputFolder()
    {
        // Only the folder this run made, still at its name: one renamed meanwhile may have
        // left its name to another folder that is not the run's to remove.
        const bool here = m_made && stillAtItsName();
        m_lock.release();
        if (here)
            QDir().rmdir(m_dir);
    }
    bool take(const QString &dir)
    {
        m_dir = dir;
        if (!QFileInfo(dir).isDir()) {
            if (!QDir().mkpath(dir)) {
                printLine(stderr, QStringLiteral("Не удалось создать папку ") + shownPath(dir));
                return false;
            }
            m_made = true;
        }
        QString reason;
        if (!m_lock.acquire(dir, &reason)) {
            printLine(stderr, reason);
            return false;
        }
        return true;
    }

private:
    bool stillAtItsName() const
    {
#ifdef Q_OS_WIN
        return true; // there the run's folders are named by their paths throughout
#else
        const int held = HeldFolderDescriptor(m_dir);
        if (held < 0)
            return false;
        struct stat taken {
        }, named{};
        const bool same = ::fstat(held, &taken) == 0 &&
                          ::stat(QFile::encodeName(m_dir).constData(), &named) == 0 &&
                          taken.st_dev == named.st_dev && taken.st_ino == named.st_ino;
        ::close(held);
        return same;
#endif
    }

    QString m_dir;
    bool m_made = false;
    FolderLock m_lock;
};

void sayFinished(const QString &text)
{
    if (!text.isEmpty())
        printLine(stderr, text);
}

} // namespace

int runDownload(const QStringList &args)
{
    const QByteArray text =
        QByteArray("tirel download [-o DIR] [--overwrite] ") + portOptionsUsage();
    LinkState link;
    QStringList rest = args;
    if (!takePortOptions(rest, link, false))
        return 2;
    QString outDir = QStringLiteral(".");
    bool overwrite = false;
    for (int i = 0; i < rest.size(); ++i) {
        if (rest[i] == QLatin1String("-o") && i + 1 < rest.size())
            outDir = rest[++i];
        else if (rest[i] == QLatin1String("--overwrite"))
            overwrite = true;
        else
            return usage(text.constData());
    }

    link.WorkDir = QDir::currentPath();
    feedbackToTerminal(link);
    // The whole exchange owns the work folder: a second run there would replace bigtmp.dat
    // under this one.
    FolderLock workLock;
    QString refused;
    if (!workLock.acquire(link.WorkDir, &refused) || !CheckDownloadWorkFiles(link, &refused)) {
        printLine(stderr, refused);
        return 1;
    }
    // The output folder too, for the whole run: two runs into one folder would otherwise both
    // download, and the second set would replace the first.
    OutputFolder output;
    if (!output.take(outDir))
        return 1;
    sayFinished(RemoveStaleTemporaries(link.WorkDir));
    sayFinished(RemoveStaleTemporaries(outDir));
    // The set's names are known only from the archives; the files of an earlier set there,
    // which the new one may replace, and every name of its form stand in for them.
    const auto traceAmongTheSet = [&outDir](const QString &trace) {
        const QFileInfo file(trace);
        if (!IsSavedSetName(file.fileName()) || !IsSameFile(file.absolutePath(), outDir))
            return QString();
        return QStringLiteral("%1: имя архива набора в папке %2; запуск отменён, ничего не "
                              "записано")
            .arg(shownPath(trace), shownPath(outDir));
    };
    if (!checkRunPaths(link, SavedSetFiles(outDir), {}, traceAmongTheSet))
        return 1;
    // Ctrl-C, SIGTERM or SIGHUP end the download as a failed one: port closed, the earlier
    // work files as they were.
    const StopSignals stop(&link);
    link.ui.showStatus(textCheckingLink());
    if (!FindDevice(link)) {
        if (StopSignals::received())
            return StopSignals::exitStatus();
        printLine(stderr, textNotConnected());
        return 1;
    }

    QString fileError;
    const DownloadOutcome outcome = DownloadArchives(link, &fileError);
    if (outcome == DownloadOutcome::Cancelled) {
        printLine(stderr, downloadOutcomeText(outcome));
        return StopSignals::exitStatus();
    }
    if (outcome == DownloadOutcome::Good)
        return saveArchives(link, outDir, overwrite);
    const OutcomeMessage message = downloadMessage(outcome, fileError);
    printLine(stderr, message.text);
    if (!message.succeeded)
        return 1;
    // The measuring unit's two blocks are the files written.
    for (const char *name : {WorkFiles::UnitFirst, WorkFiles::UnitSecond}) {
        if (!printLine(stdout, shownPath(link.workPath(QLatin1String(name))))) {
            reportOutputFailure();
            return 1;
        }
    }
    return 0;
}

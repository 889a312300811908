#include "cli/commands.h"
#include "cli/devicecli.h"
#include "cli/terminal.h"

#include "archive/folderlock.h"
#include "archive/inputfile.h"
#include "archive/workfiles.h"
#include "download/archivedownload.h"
#include "download/summaryrows.h"
#include "link/discovery.h"
#include "link/linkstate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <memory>
#include <vector>

using namespace tirel;
using namespace tirel::cli;

namespace {

int usage(const char *text)
{
    std::fprintf(stderr, "usage: %s\n", text);
    return 2;
}

QString archiveFileName(int k)
{
    return QStringLiteral("%1.vlx").arg(k, 2, 10, QLatin1Char('0'));
}

// NN.vlx files of an earlier set in the folder, in number order.
QStringList earlierArchives(const QString &dir)
{
    QStringList found;
    for (int k = 1; k <= 50; ++k) {
        const QString path = QDir(dir).filePath(archiveFileName(k));
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            found << path;
    }
    return found;
}

// Every archive of the downloaded set as DIR/NN.vlx, as the summary window saves them. An
// earlier set in DIR is never mixed with this one: without `overwrite` nothing is written
// when any NN.vlx is there; with it the whole new set is written to temporaries first and
// moved into place only once every one of them is on the disk, then the earlier archives
// beyond this set's count go. On any failure the earlier set stays complete. bigtmp.dat goes
// only once every archive is safely in its file.
int saveArchives(const LinkState &link, const QString &dir, bool overwrite)
{
    const QString bigPath = link.workPath(QLatin1String(WorkFiles::Download));
    QByteArray download;
    QString readReason;
    if (!ReadInputFile(bigPath, MaxArchiveFileSize, &download, &readReason)) {
        printLine(stderr, bigPath + QLatin1String(": ") + readReason);
        return 1;
    }
    const ArchiveSet set = readArchiveSet(download, link.SpeedIndex, link.DeviceKind);
    const QString kept = QStringLiteral("данные считывания сохранены в ") + bigPath;
    if (set.ArchiveCount() == 0) {
        printLine(stderr, noArchivesText());
        printLine(stderr, kept);
        return 1;
    }
    if (!QDir().mkpath(dir)) {
        printLine(stderr, QStringLiteral("Не удалось создать папку ") + dir);
        printLine(stderr, kept);
        return 1;
    }
    // One run writes a set into a folder at a time; a second one would mix the two.
    FolderLock outputLock;
    QString lockReason;
    if (!outputLock.acquire(dir, &lockReason)) {
        printLine(stderr, lockReason);
        printLine(stderr, kept);
        return 1;
    }
    RemoveStaleTemporaries(dir);
    const QStringList earlier = earlierArchives(dir);
    if (!earlier.isEmpty() && !overwrite) {
        printLine(stderr,
                  earlier.first() + QStringLiteral(": файл уже существует; архивы не записаны "
                                                   "(--overwrite заменяет прежний набор)"));
        printLine(stderr, kept);
        return 1;
    }

    for (int k = 1; k <= set.ArchiveCount(); ++k) {
        if (!set.isInside(k)) {
            printLine(stderr, archiveOutsideText(k));
            printLine(stderr, kept);
            return 1;
        }
    }
    std::vector<std::unique_ptr<StagedFile>> staged;
    for (int k = 1; k <= set.ArchiveCount(); ++k) {
        const QString path = QDir(dir).filePath(archiveFileName(k));
        QString reason;
        if (!CheckWorkFile(path, &reason)) {
            printLine(stderr, reason);
            printLine(stderr, kept);
            return 1;
        }
        auto file = std::make_unique<StagedFile>(path);
        const QByteArray bytes = set.archive(k);
        if (!file->open() || file->file().write(bytes) != bytes.size() || !file->ready()) {
            // The staged files go with `staged`; the earlier set is untouched.
            printLine(stderr, path + QLatin1String(": ") + file->reason());
            printLine(stderr, kept);
            return 1;
        }
        staged.push_back(std::move(file));
    }
    int status = 0;
    QStringList written;
    for (const auto &file : staged) {
        if (!file->place(overwrite)) {
            printLine(stderr, file->finalPath() + QLatin1String(": ") + file->reason());
            status = 1;
            continue;
        }
        written << file->finalPath();
    }
    if (status != 0) {
        printLine(stderr, kept);
        return 1;
    }
    // What is left of a larger earlier set would pass for part of this one.
    for (int k = set.ArchiveCount() + 1; k <= 50; ++k) {
        const QString path = QDir(dir).filePath(archiveFileName(k));
        if (earlier.contains(path)) {
            if (QFile::remove(path)) {
                printLine(stderr, QStringLiteral("удалён архив прежнего набора ") + path);
            } else {
                printLine(stderr, path + QStringLiteral(": не удалось удалить"));
                status = 1;
            }
        }
    }
    // The set is in its files now; the download file has served its purpose.
    QFile::remove(bigPath);
    for (const QString &path : written) {
        if (!printLine(stdout, shownPath(path))) {
            // The archives are saved; the paths just have no reader.
            reportOutputFailure();
            return 1;
        }
    }
    return status;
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
    RemoveStaleTemporaries(link.WorkDir);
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

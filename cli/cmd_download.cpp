#include "cli/commands.h"
#include "cli/terminal.h"

#include "archive/cp1251.h"
#include "download/archivedownload.h"
#include "download/summaryrows.h"
#include "link/discovery.h"
#include "link/linkstate.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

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

bool writeFile(const QString &path, const QByteArray &bytes, QString *reason)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    *reason = path + QLatin1String(": ") + file.errorString();
    return false;
}

// Every archive of the downloaded set as DIR/NN.vlx, as the summary window saves them.
int saveArchives(const LinkState &link, const QString &dir)
{
    const QString bigPath = link.workPath(QStringLiteral("bigtmp.dat"));
    QFile big(bigPath);
    if (!big.open(QIODevice::ReadOnly)) {
        printLine(stderr, bigPath + QLatin1String(": ") + big.errorString());
        return 1;
    }
    const ArchiveSet set = readArchiveSet(big.readAll(), link.SpeedIndex, link.DeviceKind);
    big.close();
    if (!QDir().mkpath(dir)) {
        printLine(stderr, QStringLiteral("Не удалось создать папку ") + dir);
        return 1;
    }
    int status = 0;
    for (int k = 1; k <= set.ArchiveCount(); ++k) {
        if (!set.isInside(k)) {
            printLine(stderr, archiveOutsideText(k));
            status = 1;
            continue;
        }
        const QString path = QDir(dir).filePath(archiveFileName(k));
        QString reason;
        if (!writeFile(path, set.archive(k), &reason)) {
            printLine(stderr, reason);
            status = 1;
            continue;
        }
        printLine(stdout, path);
    }
    // The set is in its files now; the download file has served its purpose.
    if (status == 0)
        QFile::remove(bigPath);
    return status;
}

} // namespace

int runDownload(const QStringList &args)
{
    QString outDir = QStringLiteral(".");
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("-o") && i + 1 < args.size())
            outDir = args[++i];
        else
            return usage("tirel download [-o DIR]");
    }

    LinkState link;
    link.WorkDir = QDir::currentPath();
    statusToTerminal(link);
    link.ui.showStatus(textCheckingLink());
    if (!FindDevice(link)) {
        printLine(stderr, textNotConnected());
        return 1;
    }

    QString fileError;
    const DownloadOutcome outcome = DownloadArchives(link, &fileError);
    switch (outcome) {
    case DownloadOutcome::Good:
        return saveArchives(link, outDir);
    case DownloadOutcome::UnitGood:
        printLine(stdout, downloadOutcomeText(outcome));
        return 0;
    case DownloadOutcome::FileError:
        printLine(stderr, downloadOutcomeText(outcome) + QLatin1String(" ") + fileError);
        return 1;
    case DownloadOutcome::Empty:
    case DownloadOutcome::LinkBroken:
    case DownloadOutcome::BadFormat:
    case DownloadOutcome::Corrupted:
        printLine(stderr, downloadOutcomeText(outcome));
        return 1;
    }
    return 1;
}

// `tirel list`: one line per archive, as the summary grid shows it, of a downloaded set or of
// stored archive files.
#include "cli/commands.h"
#include "cli/output.h"
#include "cli/terminal.h"

#include "archive/cp1251.h"
#include "archive/headerdecoder.h"
#include "archive/inputfile.h"
#include "download/summaryrows.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

using namespace tirel;
using namespace tirel::cli;

namespace {

const char *const ListUsage = "tirel list DOWNLOAD-FILE --device-kind 0xAA|0xAB "
                              "--speed-index 1|2|3\n"
                              "       tirel list ARCHIVE.vlx|FOLDER...";

int usage()
{
    std::fprintf(stderr, "usage: %s\n", ListUsage);
    return 2;
}

// Whole-number option value in [low, high], written in decimal or with 0x.
bool parseByte(const QString &text, int low, int high, quint8 *value)
{
    bool ok = false;
    const int v = text.toInt(&ok, 0);
    if (!ok || v < low || v > high)
        return false;
    *value = quint8(v);
    return true;
}

// Header fields are the device's raw bytes: a tab or a line end among them would split one
// archive over several columns or lines, so every control character shows as a space.
QString oneLine(QString text)
{
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            c = QLatin1Char(' ');
    }
    return text;
}

QString rowText(const QStringList &cells)
{
    QStringList shown;
    for (const QString &cell : cells)
        shown << oneLine(cell);
    return shown.join(QLatin1Char('\t'));
}

bool printRow(const QStringList &cells)
{
    if (printLine(stdout, rowText(cells)))
        return true;
    reportOutputFailure(QStringLiteral("tirel list: "));
    return false;
}

int listDownload(const QString &path, quint8 deviceKind, quint8 speedIndex)
{
    QByteArray download;
    QString reason;
    if (!ReadInputFile(path, MaxArchiveFileSize, &download, &reason)) {
        printLine(stderr, path + QLatin1String(": ") + reason);
        return 1;
    }
    if (download.isEmpty()) {
        // Nothing to list is no listing: a script must not take it for an empty device.
        printLine(stderr, path + QStringLiteral(": файл пуст, в нём нет архивов"));
        return 1;
    }
    const ArchiveSet set = readArchiveSet(download, speedIndex, deviceKind);
    const QChar separator = operatorDecimalSeparator();
    int status = 0;
    for (int k = 1; k <= set.ArchiveCount(); ++k) {
        if (!printRow(summaryRow(set, k, separator)))
            return 1;
        if (!set.isInside(k)) {
            printLine(stderr, archiveOutsideText(k));
            status = 1;
        }
    }
    return finishStdout() ? status : 1;
}

// Stored archives: the path in place of the set's number, then the eight header texts, each
// archive decoded by its own header layout.
int listArchives(const QStringList &paths)
{
    QStringList archives;
    QStringList unreachable;
    for (const QString &path : paths) {
        if (QFileInfo(path).isDir())
            archives << archivesInFolder(path, &unreachable);
        else
            archives << path;
    }
    const QChar separator = operatorDecimalSeparator();
    int status = 0;
    // Never fewer archives in silence: each one that cannot be opened is named.
    for (const QString &shown : unreachable) {
        printLine(stderr, unreachableNameText(shown));
        status = 1;
    }
    for (const QString &path : archives) {
        QByteArray archive;
        QString reason;
        if (!ReadInputFile(path, MaxArchiveFileSize, &archive, &reason)) {
            printLine(stderr, shownPath(path) + QLatin1String(": ") + reason);
            status = 1;
            continue;
        }
        if (archive.size() < HeaderSize) {
            printLine(stderr, QStringLiteral("%1: это не архив: %2 байт, меньше заголовка "
                                             "архива (%3 байт)")
                                  .arg(path)
                                  .arg(archive.size())
                                  .arg(HeaderSize));
            status = 1;
            continue;
        }
        warnIfCut(path, archive);
        const ArchiveHeader header = headerAt(archive);
        HeaderTexts t;
        DecodeArchiveHeader(header, DetectArchiveKind(header), t, separator);
        if (!printRow({QDir::toNativeSeparators(path), t.ObjectText, t.StartText, t.DurationText,
                       t.PeriodText, t.MaxFlowText, t.LiquidText, t.DiameterText, t.VolumeText}))
            return 1;
    }
    return finishStdout() ? status : 1;
}

} // namespace

int runList(const QStringList &args)
{
    QStringList paths;
    quint8 deviceKind = 0;
    quint8 speedIndex = 0;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--device-kind") && i + 1 < args.size()) {
            if (!parseByte(args[++i], 0, 255, &deviceKind) ||
                (deviceKind != 0xAA && deviceKind != 0xAB))
                return usage();
        } else if (a == QLatin1String("--speed-index") && i + 1 < args.size()) {
            if (!parseByte(args[++i], 1, 3, &speedIndex))
                return usage();
        } else if (!a.startsWith(QLatin1Char('-'))) {
            paths << a;
        } else {
            return usage();
        }
    }
    if (paths.isEmpty())
        return usage();
    if (deviceKind != 0 || speedIndex != 0) {
        if (paths.size() != 1 || deviceKind == 0 || speedIndex == 0)
            return usage();
        return listDownload(paths.first(), deviceKind, speedIndex);
    }
    // A download file is only read with the layout its device gave it.
    for (const QString &path : paths) {
        if (!QFileInfo(path).isDir() &&
            QFileInfo(path).suffix().compare(QLatin1String("vlx"), Qt::CaseInsensitive) != 0)
            return usage();
    }
    return listArchives(paths);
}

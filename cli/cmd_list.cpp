// `tirel list`: one line per archive of a downloaded set, as the summary grid shows it.
#include "cli/commands.h"
#include "cli/terminal.h"

#include "archive/cp1251.h"
#include "download/summaryrows.h"

#include <QFile>

#include <cstdio>

using namespace tirel;
using namespace tirel::cli;

namespace {

int usage(const char *text)
{
    std::fprintf(stderr, "usage: %s\n", text);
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

} // namespace

int runList(const QStringList &args)
{
    const char *const text = "tirel list DOWNLOAD-FILE --device-kind 0xAA|0xAB "
                             "--speed-index 1|2|3";
    QString path;
    quint8 deviceKind = 0;
    quint8 speedIndex = 0;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--device-kind") && i + 1 < args.size()) {
            if (!parseByte(args[++i], 0, 255, &deviceKind) ||
                (deviceKind != 0xAA && deviceKind != 0xAB))
                return usage(text);
        } else if (a == QLatin1String("--speed-index") && i + 1 < args.size()) {
            if (!parseByte(args[++i], 1, 3, &speedIndex))
                return usage(text);
        } else if (path.isEmpty() && !a.startsWith(QLatin1Char('-'))) {
            path = a;
        } else {
            return usage(text);
        }
    }
    if (path.isEmpty() || deviceKind == 0 || speedIndex == 0)
        return usage(text);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        printLine(stderr, path + QLatin1String(": ") + file.errorString());
        return 1;
    }
    const ArchiveSet set = readArchiveSet(file.readAll(), speedIndex, deviceKind);
    const QChar separator = operatorDecimalSeparator();
    int status = 0;
    for (int k = 1; k <= set.ArchiveCount(); ++k) {
        printLine(stdout, summaryRow(set, k, separator).join(QLatin1Char('\t')));
        if (!set.isInside(k)) {
            printLine(stderr, archiveOutsideText(k));
            status = 1;
        }
    }
    return status;
}

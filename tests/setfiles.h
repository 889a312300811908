#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

// The file of archive k of a set saved in `dir`: "NN_dd.MM_hh-mm.vlx" as sets are named, else
// "NN.vlx" as they once were (where a test puts an earlier set). A path that does not exist
// when neither is there.
inline QString setFile(const QString &dir, int k)
{
    const QString number = QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0'));
    const QStringList named =
        QDir(dir).entryList({number + QStringLiteral("_*.vlx")}, QDir::Files, QDir::Name);
    if (!named.isEmpty())
        return QDir(dir).filePath(named.constFirst());
    return QDir(dir).filePath(number + QStringLiteral(".vlx"));
}

// The archive files of a saved set in `dir` (either form), in number order.
inline QStringList setFiles(const QString &dir)
{
    QStringList found;
    for (int k = 1; k <= 50; ++k)
        if (QFile::exists(setFile(dir, k)))
            found << setFile(dir, k);
    return found;
}

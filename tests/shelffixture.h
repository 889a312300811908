#pragma once

// A shelf of stored archives as an operator's folders hold them after a season: nested
// folders (one of them Cyrillic), copies of the same file, a copy cut short and files that are
// no archives.

#include "devices/archivegen.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace shelffixture {

inline bool put(const QString &path, const QByteArray &bytes, const QDateTime &modified = {})
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    // A fixed time: the year of kinds 1 and 2 follows from it.
    const QDateTime at =
        modified.isValid() ? modified : QDateTime(QDate(2026, 11, 1), QTime(12, 0));
    return f.open(QIODevice::ReadWrite) && f.setFileTime(at, QFileDevice::FileModificationTime);
}

struct Shelf {
    QStringList archives;   // every *.vlx path written, good or bad
    QStringList good;       // the whole archives among them
    QString truncated;      // cut in the middle of a record
    QStringList foreign;    // no archives
    QStringList copies;     // files whose bytes another file has too
    QString cyrillicFolder; // "весна 2026"
};

// Writes the shelf under `root`: 30 generated archives of the three kinds in five folders,
// two more copies of one of them and one of another, a copy cut short, a text file and a
// 10-byte file named .vlx, and a .txt file that is no part of the shelf.
inline Shelf makeShelf(const QString &root)
{
    Shelf s;
    s.cyrillicFolder = root + QStringLiteral("/2026/весна 2026");
    const QStringList folders = {root + QStringLiteral("/2025"),
                                 root + QStringLiteral("/2025/лето"), s.cyrillicFolder,
                                 root + QStringLiteral("/2026/осень/скв"), root};
    for (int i = 0; i < 30; ++i) {
        tirel::sim::ArchiveSpec spec;
        spec.kind = quint8(1 + i % 3);
        spec.seed = quint32(100 + i);
        spec.records = 20 + 7 * i;
        spec.overRangeEvery = i % 4 == 0 ? 9 : 0;
        const QString path = folders[i % folders.size()] +
                             QStringLiteral("/%1.vlx").arg(i + 1, 2, 10, QLatin1Char('0'));
        put(path, tirel::sim::generateArchive(spec));
        s.archives << path;
        s.good << path;
    }
    const auto copy = [&](const QString &from, const QString &to) {
        QFile source(from);
        source.open(QIODevice::ReadOnly);
        put(to, source.readAll());
        s.archives << to;
        s.good << to;
    };
    copy(s.archives[0], root + QStringLiteral("/2026/копия/01.vlx"));
    copy(s.archives[0], s.cyrillicFolder + QStringLiteral("/ещё копия.vlx"));
    copy(s.archives[7], root + QStringLiteral("/2026/осень/08 - копия.VLX"));
    s.copies << s.archives[0] << s.archives[30] << s.archives[31] << s.archives[7]
             << s.archives[32];

    tirel::sim::ArchiveSpec cut;
    cut.kind = 3;
    cut.seed = 7;
    cut.records = 40;
    s.truncated = root + QStringLiteral("/2025/лето/обрыв.vlx");
    put(s.truncated, tirel::sim::generateArchive(cut).chopped(2));
    s.foreign << root + QStringLiteral("/2026/заметки.vlx") << root + QStringLiteral("/short.vlx");
    put(s.foreign[0],
        QByteArray("Это текстовый файл, а не архив прибора; переименован в vlx.\r\n"));
    put(s.foreign[1], QByteArray(10, '\x01'));
    s.archives << s.truncated << s.foreign;
    put(root + QStringLiteral("/2025/notes.txt"), "not an archive");
    s.archives.sort();
    s.good.sort();
    return s;
}

} // namespace shelffixture

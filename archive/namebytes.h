#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>

#ifndef Q_OS_WIN
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace tirel {

// A file name as the system's bytes, for a message: valid UTF-8 as its text, every other byte
// (a Windows-1251 name copied from Windows) and every control character as \xNN.
inline QString shownNameBytes(const QByteArray &bytes)
{
    QString shown;
    for (qsizetype i = 0; i < bytes.size();) {
        const uchar lead = uchar(bytes[i]);
        const int length = lead < 0x80             ? 1
                           : (lead & 0xE0) == 0xC0 ? 2
                           : (lead & 0xF0) == 0xE0 ? 3
                           : (lead & 0xF8) == 0xF0 ? 4
                                                   : 0;
        bool valid = length > 0 && i + length <= bytes.size();
        for (int k = 1; valid && k < length; ++k)
            valid = (uchar(bytes[i + k]) & 0xC0) == 0x80;
        if (valid && length == 1 && (lead < 0x20 || lead == 0x7f))
            valid = false;
        if (valid) {
            const QString piece = QString::fromUtf8(bytes.constData() + i, length);
            if (!piece.contains(QChar::ReplacementCharacter)) {
                shown += piece;
                i += length;
                continue;
            }
        }
        shown += QStringLiteral("\\x%1").arg(lead, 2, 16, QLatin1Char('0'));
        ++i;
    }
    return shown;
}

// Whether a name given as the system's bytes survives Qt's file names (UTF-8 on Linux): one
// that does not cannot be opened by a path the program makes from it.
inline bool nameIsReachable(const QByteArray &bytes)
{
    return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

#ifndef Q_OS_WIN
// One folder's entries by the system's own listing, each name as its bytes: Qt's listing would
// turn a name in another code page into replacement characters, a name that opens nothing.
// `archive` hears of every stored archive (*.vlx in any case: a regular file or a link to
// one), `folder` of every subfolder (a link to a folder is none). False when the folder
// cannot be listed.
inline bool ListFolderBytes(const QByteArray &dir,
                            const std::function<void(const QByteArray &name)> &archive,
                            const std::function<void(const QByteArray &name)> &folder)
{
    DIR *listing = ::opendir(dir.constData());
    if (!listing)
        return false;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray path = dir + '/' + name;
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            folder(name);
            continue;
        }
        if (name.size() < 4 || name.right(4).toLower() != ".vlx")
            continue;
        if (S_ISLNK(st.st_mode) && ::stat(path.constData(), &st) != 0)
            continue;
        if (S_ISREG(st.st_mode))
            archive(name);
    }
    ::closedir(listing);
    return true;
}
#endif

// Why a file so named is not read.
inline QString NameNotUtf8Text()
{
    return QStringLiteral("имя файла не в кодировке UTF-8, файл не прочитан "
                          "(переименуйте его, например convmv -f cp1251 -t utf-8)");
}

} // namespace tirel

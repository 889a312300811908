#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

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

// Why a file so named is not read.
inline QString NameNotUtf8Text()
{
    return QStringLiteral("имя файла не в кодировке UTF-8, файл не прочитан "
                          "(переименуйте его, например convmv -f cp1251 -t utf-8)");
}

} // namespace tirel

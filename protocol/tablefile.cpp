#include "protocol/tablefile.h"

#include "archive/cp1251.h"
#include "archive/headerdecoder.h"
#include "archive/inputfile.h"
#include "archive/savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cmath>
#include <cstring>
#include <limits>

namespace tirel {

void ComputeCRC(quint8 value, quint16 &crc)
{
    crc ^= value;
    for (int bit = 0; bit < 8; ++bit) {
        const bool out = crc & 1u;
        crc >>= 1;
        if (out)
            crc ^= 0xA001;
    }
}

quint16 tableCrc(const quint8 *data, int count)
{
    quint16 crc = 0xFFFF;
    for (int i = 0; i < count; ++i)
        ComputeCRC(data[i], crc);
    return crc;
}

quint16 tableNumber(const PropellerTable &table)
{
    return quint16(table[0] | (table[1] << 8));
}

void setTableNumber(PropellerTable &table, quint16 number)
{
    table[0] = quint8(number & 0xFF);
    table[1] = quint8(number >> 8);
    const quint16 crc = tableCrc(table.data(), 38);
    table[38] = quint8(crc & 0xFF);
    table[39] = quint8(crc >> 8);
}

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A value line keeps its digits and commas; the comma counts only when it is the operator's
// decimal separator. The result must fit a single.
bool convertValue(const QByteArray &kept, QChar separator, float &value)
{
    if (kept.isEmpty())
        return false;
    const int commas = kept.count(',');
    if (commas > 1 || (commas == 1 && separator != QLatin1Char(',')))
        return false;
    if (kept == ",")
        return false;
    QByteArray text = kept;
    text.replace(',', '.');
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v > double(std::numeric_limits<float>::max()))
        return false;
    value = float(v);
    return true;
}

void putSingle(PropellerTable &table, int offset, float value)
{
    quint32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i)
        table[offset + i] = quint8(bits >> (8 * i));
}

float getSingle(const QByteArray &bytes, int offset)
{
    quint32 bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= quint32(quint8(bytes[offset + i])) << (8 * i);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

BuildOutcome ParseCharacteristic(const QByteArray &content, QChar decimalSeparator, BuiltTable &out)
{
    if (content.count('\n') != 10)
        return BuildOutcome::FormatError;
    const QList<QByteArray> lines = content.split('\n'); // 11 parts, the last one ignored

    QByteArray numberText;
    for (char c : lines[0])
        if (isDigit(c))
            numberText += c;
    // No digit, or more than a signed 32-bit number holds: no number to store.
    bool ok = false;
    const qlonglong number = numberText.toLongLong(&ok);
    if (numberText.isEmpty() || !ok || number > std::numeric_limits<qint32>::max())
        return BuildOutcome::FormatError;

    PropellerTable table{};
    table[0] = quint8(number & 0xFF);
    table[1] = quint8((number >> 8) & 0xFF);
    for (int line = 1; line <= 9; ++line) {
        QByteArray kept;
        for (char c : lines[line])
            if (isDigit(c) || c == ',')
                kept += c;
        float value = 0;
        if (!convertValue(kept, decimalSeparator, value))
            return BuildOutcome::FormatError;
        putSingle(table, 2 + 4 * (line - 1), value);
    }
    const quint16 crc = tableCrc(table.data(), 38);
    table[38] = quint8(crc & 0xFF);
    table[39] = quint8(crc >> 8);

    out.fileName = QStringLiteral("v") + QString::fromLatin1(numberText) + QStringLiteral(".tbl");
    out.table = table;
    return BuildOutcome::Built;
}

namespace {

// The table of a characteristic file and where it goes, nothing written yet.
BuildOutcome readCharacteristic(const QString &characteristicPath, BuiltTable &built,
                                QString *errorText)
{
    // Ten short lines: anything near this bound is no characteristic file.
    QByteArray content;
    // Every failure names its file: the operator may not know which one the table went to.
    QString reason;
    if (!ReadInputFile(characteristicPath, 64 * 1024, &content, &reason)) {
        *errorText = QDir::toNativeSeparators(characteristicPath) + QLatin1String(": ") + reason;
        return BuildOutcome::FileError;
    }
    if (ParseCharacteristic(content, operatorDecimalSeparator(), built) != BuildOutcome::Built)
        return BuildOutcome::FormatError;
    built.directory = QFileInfo(characteristicPath).absolutePath();
    return BuildOutcome::Built;
}

} // namespace

QString TableFileOfCharacteristic(const QString &characteristicPath)
{
    BuiltTable built;
    QString ignored;
    return readCharacteristic(characteristicPath, built, &ignored) == BuildOutcome::Built
               ? built.path()
               : QString();
}

BuildOutcome BuildTableFile(const QString &characteristicPath, BuiltTable &out)
{
    // The whole table is made before anything is written, so a bad line leaves no file.
    BuiltTable built;
    const BuildOutcome read = readCharacteristic(characteristicPath, built, &out.errorText);
    if (read != BuildOutcome::Built)
        return read;

    // A characteristic file that already bears the table's name (or a link to one) would be
    // replaced by its own table.
    if (IsSameFile(characteristicPath, built.path())) {
        out.errorText = QStringLiteral("%1: это входной файл %2, он не будет перезаписан")
                            .arg(QDir::toNativeSeparators(built.path()),
                                 QDir::toNativeSeparators(characteristicPath));
        return BuildOutcome::FileError;
    }
    const QByteArray bytes(reinterpret_cast<const char *>(built.table.data()),
                           qsizetype(built.table.size()));
    QString reason;
    if (!SaveFileBytes(built.path(), bytes, &reason)) {
        out.errorText = QDir::toNativeSeparators(built.path()) + QLatin1String(": ") + reason;
        return BuildOutcome::FileError;
    }
    out = built;
    return BuildOutcome::Built;
}

TableFileOutcome CheckTableBytes(const QByteArray &content, PropellerTable &out)
{
    if (content.size() != 40)
        return TableFileOutcome::WrongSize;
    PropellerTable table{};
    std::memcpy(table.data(), content.constData(), table.size());
    const quint16 crc = tableCrc(table.data(), 38);
    if (table[38] != quint8(crc & 0xFF) || table[39] != quint8(crc >> 8))
        return TableFileOutcome::Corrupted;
    out = table;
    return TableFileOutcome::Ok;
}

TableFileOutcome ReadTableFile(const QString &path, PropellerTable &out, QString *reason)
{
    // Only a regular file is read, so a FIFO or a device cannot block or flood the read.
    QByteArray content;
    QString why;
    if (!ReadInputFile(path, 40, &content, &why)) {
        // A regular file too large for a table is of the wrong format; anything else could
        // not be read at all, and the system says why.
        const QFileInfo info(path);
        if (info.isFile() && info.isReadable() && info.size() > 40)
            return TableFileOutcome::WrongSize;
        if (reason)
            *reason = why;
        return TableFileOutcome::Unreadable;
    }
    return CheckTableBytes(content, out);
}

QString BuiltTable::path() const
{
    return QDir(directory).filePath(fileName);
}

QString createdFileText(const BuiltTable &built)
{
    // The folder, "/" and the name by plain concatenation, as every path the program shows.
    return QStringLiteral("Создан файл") + built.directory + QLatin1Char('/') + built.fileName;
}

QString readbackValue(float value, QChar decimalSeparator)
{
    // The archive texts' fixed-point rule, so a value reads the same everywhere in the program
    // (values that are no number or infinite included).
    return FormatFixed(double(value), 6, 3, decimalSeparator);
}

QStringList readbackLines(const QByteArray &answer, QChar decimalSeparator)
{
    QStringList lines;
    if (answer.size() < 38)
        return lines;
    const quint16 number = quint16(quint8(answer[0]) | (quint8(answer[1]) << 8));
    switch (number) {
    case 0:
        lines << QStringLiteral("Ч");
        break;
    case 1:
        lines << QStringLiteral("К"); // Cyrillic, as the unit's captions write it
        break;
    case 2:
        lines << QStringLiteral("*");
        break;
    default:
        lines << QString::number(number);
    }
    for (int i = 1; i <= 9; ++i)
        lines << readbackValue(getSingle(answer, 4 * i - 2), decimalSeparator);
    return lines;
}

QByteArray readbackFileContent(const QByteArray &answer, QChar decimalSeparator)
{
    QString text;
    for (const QString &line : readbackLines(answer, decimalSeparator))
        text += line + QStringLiteral("\r\n");
    return toCp1251(text);
}

} // namespace tirel

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>

namespace tirel {

// The 40-byte propeller table: number (16 bits), nine singles, CRC over bytes 0..37.
using PropellerTable = std::array<quint8, 40>;

// One step of CRC-16/MODBUS (reflected 0xA001); the caller starts the sum at 0xFFFF.
void ComputeCRC(quint8 value, quint16 &crc);
// The CRC of `count` bytes from `data`, started at 0xFFFF.
quint16 tableCrc(const quint8 *data, int count);

// Number field of a table (bytes 0 and 1, low byte first).
quint16 tableNumber(const PropellerTable &table);
// Replaces the number field and recomputes the CRC of the table.
void setTableNumber(PropellerTable &table, quint16 number);

enum class BuildOutcome {
    Built,       // the table file is written
    FormatError, // "Неверный формат файла"; no table file was written
    FileError,   // a file could not be read or written; BuiltTable::errorText says why
};

struct BuiltTable {
    QString directory; // folder of the characteristic file, where the table file went
    QString fileName;  // "v" + the digits of line 1 + ".tbl"
    PropellerTable table{};
    QString errorText; // of a FileError

    QString path() const; // the table file (a drive root gives no doubled separator)
};

// The table of a characteristic file (ten lines: number, nine values), without writing it.
// `decimalSeparator` is the operator's; only a comma can survive the filtering of the values.
BuildOutcome ParseCharacteristic(const QByteArray &content, QChar decimalSeparator,
                                 BuiltTable &out);
// Reads the characteristic file and writes its table file beside it, replacing one of the
// same name. A file with a format error leaves the folder as it was.
BuildOutcome BuildTableFile(const QString &characteristicPath, BuiltTable &out);

// The table file BuildTableFile would write for a characteristic file, read and parsed but
// nothing written, so that a run can check it among its other outputs before it starts; empty
// when the file cannot be read or has a format error (the build says so then).
QString TableFileOfCharacteristic(const QString &characteristicPath);

enum class TableFileOutcome {
    Ok,
    WrongSize,  // "Неверный формат файла"
    Corrupted,  // "Содержимое файла искажено"
    Unreadable, // the file could not be opened or read: the system's reason
};

TableFileOutcome CheckTableBytes(const QByteArray &content, PropellerTable &out);
// A file that cannot be opened or read (a folder, no permission) is Unreadable with the
// system's reason in *reason, as a characteristic file that cannot be read.
TableFileOutcome ReadTableFile(const QString &path, PropellerTable &out, QString *reason = nullptr);

// Status text after a table file was built with no unit to load it into.
QString createdFileText(const BuiltTable &built);

// Texts of the table commands, shared by the window and the command-line tool.
namespace TableTexts {
inline QString formatError()
{
    return QStringLiteral("Неверный формат файла");
}
inline QString corrupted()
{
    return QStringLiteral("Содержимое файла искажено");
}
} // namespace TableTexts

// Readback: the 38 bytes the unit sends back (a table without CRC), as the readback file's
// ten lines (Windows-1251 text is made by the caller). Line 1 is "Ч", "К", "*" or the number.
QStringList readbackLines(const QByteArray &answer, QChar decimalSeparator);
// One value of a readback line: 6 significant digits, exactly 3 decimals.
QString readbackValue(float value, QChar decimalSeparator);
// The readback file's content: Windows-1251, CR LF after every line.
QByteArray readbackFileContent(const QByteArray &answer, QChar decimalSeparator);

} // namespace tirel

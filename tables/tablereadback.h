#pragma once

#include "link/linkstate.h"

#include <QString>

namespace tirel {

enum class ReadbackOutcome {
    NoConnection, // no unit answered; the scan showed "НЕТ СОЕДИНЕНИЯ", no file touched
    Broken,    // fewer than 38 bytes came: "СВЯЗЬ ОБОРВАЛАСЬ", the earlier file kept
    Done,      // "СЧИТЫВАНИЕ ЗАВЕРШЕНО", the file holds the ten lines
    FileError, // the readback file is no regular file, or could not be written (earlier kept)
};

// "black_vint.txt" for the propeller Ч, "red_vint.txt" for К.
QString readbackFileName(bool black);

// Reads the table of the propeller Ч (0x20) or К (0x21) back into WorkDir/<file>, showing the
// status texts through link.ui. The link is closed when it returns.
ReadbackOutcome ReadTableBack(LinkState &link, bool black, QString *errorText = nullptr);

namespace TableTexts {
inline QString reading()
{
    return QStringLiteral("выполняется считывание");
}
inline QString readBroken()
{
    return QStringLiteral("СВЯЗЬ ОБОРВАЛАСЬ");
}
inline QString readDone()
{
    return QStringLiteral("СЧИТЫВАНИЕ ЗАВЕРШЕНО");
}
} // namespace TableTexts

} // namespace tirel

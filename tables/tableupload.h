#pragma once

#include "link/outcome.h"

#include "link/linkstate.h"
#include "protocol/tablefile.h"
#include "tables/tablestate.h"

#include <QString>

#include <functional>

namespace tirel {

// The propeller a load is for; the entry point of the upload decides it.
enum class Propeller {
    Star,  // btnTabLORT, command 0x1C, code 2, mark "*"
    Black, // btnBlackLoad, command 0x22, code 0, mark "Ч"
    Red,   // btnRedLoad, command 0x23, code 1, mark "K" (Latin)
};

quint8 loadCommandFor(Propeller propeller);

// A typed propeller number: its check box and the text of its field.
struct TypedNumber {
    bool checked = false;
    QString text;
};

// The value of a number field's text: true for 3..999 written in up to three digits.
// Anything else (0, 1, 2, an empty or non-numeric text) is refused like a value below 3.
bool typedNumberValue(const QString &text, int *value);

struct UploadRequest {
    QString path;
    bool characteristic = false; // filter entry 2: the file is read as a characteristic file
    Propeller propeller = Propeller::Star;
    bool oldSoftware = false; // CheckBoxOld
    TypedNumber typed;        // the number box of this propeller
};

enum class UploadOutcome {
    TableFileCreated,   // no unit: the table file was built; status "Создан файл..."
    LoadImpossible,     // no unit, table file chosen: box "Загрузка невозможна"
    FormatError,        // box "Неверный формат файла"
    Corrupted,          // box "Содержимое файла искажено"
    FileError,          // a file could not be read or written; errorText says why
    BadTypedNumber,     // the checked number field holds no number of 3..999
    ListBroken,         // the place list came incomplete: box "Связь прервалась"
    ReplaceDeclined,    // No to the replace question: nothing shown
    PlaceChoicePending, // every place taken: the link stays open for the place choice
    CommandNotAcknowledged, // box "Связь прервалась"
    DataCorrupted, // status "ЛОРТ ИЗВЕЩАЕТ ОБ ИСКАЖЕНИИ ПРИНЯТЫХ ДАННЫХ"
    NoConfirmation, // status "НЕТ ПОДТВЕРЖДЕНИЯ ОТ ЛОРТ"
    Loaded,         // status "ТАБЛИЦА ДЛЯ ВИНТА ... ЗАГРУЖЕНА"
};

struct UploadResult {
    UploadOutcome outcome = UploadOutcome::FormatError;
    BuiltTable built;   // the table file made from a characteristic file
    quint16 number = 0; // the table's number as loaded
    QString mark;       // TableMark of the current unit software
    QString errorText;  // of a FileError
};

// Is this outcome shown in a message box (else in the status panel, or not at all)?
bool outcomeIsBox(UploadOutcome outcome);
// The operator's text of an outcome (empty for ReplaceDeclined and PlaceChoicePending).
QString uploadText(const UploadResult &result, bool oldSoftware);
// Both together: an error box, the status panel, or nothing (ReplaceDeclined and
// PlaceChoicePending); succeeded only when the table was loaded.
OutcomeMessage uploadMessage(const UploadResult &result, bool oldSoftware);

namespace TableTexts {
inline QString loadImpossible()
{
    return QStringLiteral("Загрузка невозможна");
}
inline QString linkBroken()
{
    return QStringLiteral("Связь прервалась");
}
inline QString choosePlace()
{
    return QStringLiteral("Выберите номер заменяемого винта");
}
inline QString areYouSure()
{
    return QStringLiteral("Вы уверены?");
}
inline QString badValue()
{
    return QStringLiteral("недопустимое значение");
}
inline QString badValueCaption()
{
    return QStringLiteral("Ошибка");
}
inline QString dataCorrupted()
{
    return QStringLiteral("ЛОРТ ИЗВЕЩАЕТ ОБ ИСКАЖЕНИИ ПРИНЯТЫХ ДАННЫХ");
}
inline QString noConfirmation()
{
    return QStringLiteral("НЕТ ПОДТВЕРЖДЕНИЯ ОТ ЛОРТ");
}
QString replaceQuestion(quint16 number);
QString loadedNumber(quint16 number);
QString loadedMark(const QString &mark);
} // namespace TableTexts

// Shows "проверка связи", runs the measuring-unit scan and shows "СОЕДИНЕНИЕ УСТАНОВЛЕНО"
// when the unit answered (the scan itself shows "НЕТ СОЕДИНЕНИЯ"). Returns Connected.
bool ConnectMeasuringUnit(LinkState &link);

// The upload after the scan and the file choice: builds or checks the table, prepares the
// frame for the unit's software and loads it. `confirmReplace` answers the question whether
// the table held at a place is to be replaced. The link is closed on every outcome except
// PlaceChoicePending, when TableFrame and SlotNumbers hold the upload for SendPlaceChoice.
UploadResult UploadTable(LinkState &link, TablesState &tables, const UploadRequest &request,
                         const std::function<bool(quint16 number)> &confirmReplace);

// Stores the CRC of TableFrame bytes 0..38 (place byte and table bytes 0..37) in bytes 39, 40.
void storeFrameCrc(TablesState &tables);

} // namespace tirel

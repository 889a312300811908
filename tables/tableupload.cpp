#include "tables/tableupload.h"

#include "link/discovery.h"
#include "protocol/commands.h"

#include <cstring>

namespace tirel {

quint8 loadCommandFor(Propeller propeller)
{
    switch (propeller) {
    case Propeller::Black:
        return Cmd::LoadTableCh;
    case Propeller::Red:
        return Cmd::LoadTableK;
    case Propeller::Star:
        break;
    }
    return Cmd::LoadTable;
}

// Accepts one to three ASCII digits with a value of 3 to 999, ignoring spaces around them; 0, 1
// and 2 are refused because UploadTable() uses them as codes of the propeller marks. The text 007
// gives 7. With a null value the text is only tested.
bool typedNumberValue(const QString &text, int *value)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 3)
        return false;
    for (QChar c : trimmed)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    const int number = trimmed.toInt();
    if (number < 3)
        return false;
    if (value)
        *value = number;
    return true;
}

namespace TableTexts {

QString replaceQuestion(quint16 number)
{
    return QStringLiteral("Таблица для винта №%1 уже есть. Заменить?").arg(number);
}

QString loadedNumber(quint16 number)
{
    return QStringLiteral("ТАБЛИЦА ДЛЯ ВИНТА №%1 ЗАГРУЖЕНА").arg(number);
}

QString loadedMark(const QString &mark)
{
    return QStringLiteral("ТАБЛИЦА ДЛЯ ВИНТА ") + mark + QStringLiteral(" ЗАГРУЖЕНА");
}

} // namespace TableTexts

// Outcomes not listed count as status texts; uploadMessage() sorts out the two silent ones before
// asking here.
bool outcomeIsBox(UploadOutcome outcome)
{
    switch (outcome) {
    case UploadOutcome::LoadImpossible:
    case UploadOutcome::FormatError:
    case UploadOutcome::Corrupted:
    case UploadOutcome::FileError:
    case UploadOutcome::BadTypedNumber:
    case UploadOutcome::ListBroken:
    case UploadOutcome::CommandNotAcknowledged:
        return true;
    default:
        return false;
    }
}

QString uploadText(const UploadResult &result, bool oldSoftware)
{
    switch (result.outcome) {
    case UploadOutcome::TableFileCreated:
        return createdFileText(result.built);
    case UploadOutcome::LoadImpossible:
        return TableTexts::loadImpossible();
    case UploadOutcome::FormatError:
        return TableTexts::formatError();
    case UploadOutcome::Corrupted:
        return TableTexts::corrupted();
    case UploadOutcome::FileError:
        return result.errorText;
    case UploadOutcome::BadTypedNumber:
        return TableTexts::badValue();
    case UploadOutcome::ListBroken:
    case UploadOutcome::CommandNotAcknowledged:
        return TableTexts::linkBroken();
    case UploadOutcome::ReplaceDeclined:
    case UploadOutcome::PlaceChoicePending:
        return {};
    case UploadOutcome::DataCorrupted:
        return TableTexts::dataCorrupted();
    case UploadOutcome::NoConfirmation:
        return TableTexts::noConfirmation();
    // The mark is filled only on the newer-software path, so oldSoftware must be the flag the
    // upload was requested with.
    case UploadOutcome::Loaded:
        return oldSoftware ? TableTexts::loadedNumber(result.number)
                           : TableTexts::loadedMark(result.mark);
    }
    return {};
}

OutcomeMessage uploadMessage(const UploadResult &result, bool oldSoftware)
{
    OutcomeMessage message;
    message.text = uploadText(result, oldSoftware);
    message.succeeded = result.outcome == UploadOutcome::Loaded;
    if (result.outcome == UploadOutcome::ReplaceDeclined ||
        result.outcome == UploadOutcome::PlaceChoicePending)
        message.kind = MessageKind::None;
    else
        message.kind = outcomeIsBox(result.outcome) ? MessageKind::Error : MessageKind::Status;
    return message;
}

bool ConnectMeasuringUnit(LinkState &link)
{
    link.ui.showStatus(textCheckingLink());
    if (!FindMeasuringUnit(link))
        return false;
    link.ui.showStatus(textConnected());
    return true;
}

void storeFrameCrc(TablesState &tables)
{
    // The sum covers the place byte and the table's number and values, bytes 0 to 38, and replaces
    // the table's own CRC in bytes 39 and 40. It must be renewed after any change to the place
    // byte.
    const quint16 crc = tableCrc(tables.TableFrame.data(), 39);
    tables.TableFrame[39] = quint8(crc & 0xFF);
    tables.TableFrame[40] = quint8(crc >> 8);
}

namespace {

bool readOne(LinkState &link, quint8 &value)
{
    link.LinkResult = link.port.ReadByte(value);
    return link.LinkResult == LinkOk;
}

// The data bytes go out one after another; a failed write shows in the read that follows.
void writeAll(LinkState &link, const quint8 *data, int count)
{
    for (int i = 0; i < count; ++i)
        link.LinkResult = link.port.WriteByte(data[i]);
}

// Sends the command byte and waits for its acknowledgement.
bool commandAccepted(LinkState &link, quint8 command)
{
    link.LinkResult = link.port.WriteByte(command);
    quint8 answer = 0;
    return readOne(link, answer) && answer == Ack;
}

// 0x1B: the 20 numbers held, two bytes each, low byte first.
bool readSlotNumbers(LinkState &link, TablesState &tables)
{
    // A stale byte left in the buffer would shift every number of the list.
    link.port.PurgeReceive();
    link.LinkResult = link.port.WriteByte(Cmd::SendPlaceList);
    for (int k = 0; k < 20; ++k) {
        quint8 low = 0;
        quint8 high = 0;
        if (!readOne(link, low) || !readOne(link, high))
            return false;
        // Bytes 0x2C, 0x01 give 300. A read that fails midway leaves the earlier entries new and
        // the later ones old.
        tables.SlotNumbers[k] = quint16(low | (high << 8));
    }
    return true;
}

UploadResult ended(LinkState &link, UploadResult result, UploadOutcome outcome)
{
    CloseLink(link);
    result.outcome = outcome;
    return result;
}

// The newer software's table goes under the typed number, else under the propeller's code.
// False when the typed number is none.
bool numberTable(const UploadRequest &request, PropellerTable &table, TablesState &tables,
                 UploadResult &result)
{
    static const QString codeMarks[] = {QStringLiteral("*"), QStringLiteral("Ч"),
                                        QStringLiteral("K")};
    static const quint16 codes[] = {2, 0, 1};
    const int which = int(request.propeller);
    if (request.typed.checked) {
        int value = 0;
        if (!typedNumberValue(request.typed.text, &value))
            return false;
        result.number = quint16(value);
        result.mark = QStringLiteral("№") + request.typed.text.trimmed();
    } else {
        result.number = codes[which];
        result.mark = codeMarks[which];
    }
    setTableNumber(table, result.number);
    std::memcpy(tables.TableFrame.data() + 1, table.data(), table.size());
    return true;
}

} // namespace

UploadResult UploadTable(LinkState &link, TablesState &tables, const UploadRequest &request,
                         const std::function<bool(quint16 number)> &confirmReplace)
{
    UploadResult result;
    QString tablePath = request.path;

    if (request.characteristic) {
        const BuildOutcome built = BuildTableFile(request.path, result.built);
        if (built == BuildOutcome::FileError) {
            result.errorText = result.built.errorText;
            return ended(link, result, UploadOutcome::FileError);
        }
        if (built != BuildOutcome::Built)
            return ended(link, result, UploadOutcome::FormatError);
        if (!link.Connected)
            return ended(link, result, UploadOutcome::TableFileCreated);
        tablePath = result.built.path();
    } else if (!link.Connected) {
        return ended(link, result, UploadOutcome::LoadImpossible);
    }

    PropellerTable table{};
    switch (ReadTableFile(tablePath, table, &result.errorText)) {
    case TableFileOutcome::Unreadable:
        return ended(link, result, UploadOutcome::FileError);
    case TableFileOutcome::WrongSize:
        return ended(link, result, UploadOutcome::FormatError);
    case TableFileOutcome::Corrupted:
        return ended(link, result, UploadOutcome::Corrupted);
    case TableFileOutcome::Ok:
        break;
    }
    tables.TableFrame[0] = 0;
    std::memcpy(tables.TableFrame.data() + 1, table.data(), table.size());
    result.number = tableNumber(table);

    if (request.oldSoftware) {
        if (!readSlotNumbers(link, tables))
            return ended(link, result, UploadOutcome::ListBroken);
        int place = -1;
        for (int k = 0; k < 20 && place < 0; ++k) {
            if (tables.SlotNumbers[k] == result.number) {
                if (!confirmReplace || !confirmReplace(result.number))
                    return ended(link, result, UploadOutcome::ReplaceDeclined);
                place = k;
            }
        }
        for (int k = 0; k < 20 && place < 0; ++k)
            if (tables.SlotNumbers[k] == 0)
                place = k;
        if (place < 0) {
            // The link stays open: the operator's pick of a place finishes the load.
            result.outcome = UploadOutcome::PlaceChoicePending;
            return result;
        }
        tables.TableFrame[0] = quint8(place);
        storeFrameCrc(tables);
    } else if (!numberTable(request, table, tables, result)) {
        return ended(link, result, UploadOutcome::BadTypedNumber);
    }

    link.port.PurgeReceive();
    if (!commandAccepted(link, loadCommandFor(request.propeller)))
        return ended(link, result, UploadOutcome::CommandNotAcknowledged);
    if (request.oldSoftware)
        writeAll(link, tables.TableFrame.data(), 41);
    else
        writeAll(link, tables.TableFrame.data() + 1, 40);

    quint8 answer = 0;
    if (!readOne(link, answer))
        return ended(link, result, UploadOutcome::NoConfirmation);
    return ended(link, result,
                 answer == Ack ? UploadOutcome::Loaded : UploadOutcome::DataCorrupted);
}

} // namespace tirel

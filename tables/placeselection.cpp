#include "tables/placeselection.h"

#include "protocol/commands.h"
#include "tables/tableupload.h"

namespace tirel {

PlaceOutcome SendPlaceChoice(LinkState &link, TablesState &tables, int entry)
{
    // The place byte is the 0-based place, as a load into a free place sends it.
    tables.TableFrame[0] = quint8(entry);
    // Must follow the place byte, which the CRC covers.
    storeFrameCrc(tables);

    PlaceOutcome outcome = PlaceOutcome::NoConfirmation;
    link.LinkResult = link.port.WriteByte(Cmd::LoadTable);
    quint8 answer = 0;
    link.LinkResult = link.port.ReadByte(answer);
    if (link.LinkResult != LinkOk || answer != Ack) {
        outcome = PlaceOutcome::CommandNotAcknowledged;
    } else {
        for (quint8 byte : tables.TableFrame)
            link.LinkResult = link.port.WriteByte(byte);
        link.LinkResult = link.port.ReadByte(answer);
        if (link.LinkResult == LinkOk && answer == Ack)
            outcome = PlaceOutcome::Loaded;
    }
    CloseLink(link);
    return outcome;
}

quint16 pendingTableNumber(const TablesState &tables)
{
    // Byte 0 is the place, so the number starts at byte 1: 0x2C, 0x01 give 300.
    return quint16(tables.TableFrame[1] | (tables.TableFrame[2] << 8));
}

OutcomeMessage placeMessage(PlaceOutcome outcome, const TablesState &tables)
{
    switch (outcome) {
    case PlaceOutcome::CommandNotAcknowledged:
        return {MessageKind::Error, TableTexts::linkBroken(), false};
    case PlaceOutcome::NoConfirmation:
        return {MessageKind::Status, TableTexts::noConfirmation(), false};
    case PlaceOutcome::Loaded:
        break;
    }
    return {MessageKind::Status, TableTexts::loadedNumber(pendingTableNumber(tables)), true};
}

} // namespace tirel

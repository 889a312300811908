#pragma once

#include "link/outcome.h"

#include "link/linkstate.h"
#include "tables/tablestate.h"

namespace tirel {

enum class PlaceOutcome {
    CommandNotAcknowledged, // box "Связь прервалась"
    NoConfirmation, // status "НЕТ ПОДТВЕРЖДЕНИЯ ОТ ЛОРТ", also for a wrong answer byte
    Loaded, // status "ТАБЛИЦА ДЛЯ ВИНТА №N ЗАГРУЖЕНА"
};

// Finishes a pending place choice of the older unit software with list entry `entry`
// (0..19, standing for place entry + 1): the place byte, the CRC over 39 bytes, 0x1C without
// a purge, then the 41-byte frame. Closes the link whatever the outcome.
PlaceOutcome SendPlaceChoice(LinkState &link, TablesState &tables, int entry);

// The number of the table waiting in TableFrame.
quint16 pendingTableNumber(const TablesState &tables);

// The operator's message of a place choice: an error box when the command was not taken, the
// status panel otherwise.
OutcomeMessage placeMessage(PlaceOutcome outcome, const TablesState &tables);

} // namespace tirel

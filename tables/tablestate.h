#pragma once

#include <QtGlobal>

#include <array>

namespace tirel {

// State of the table commands that outlives one click: the frame and the place list
// that a pending place choice finishes with, and the file dialog's last entry.
struct TablesState {
    std::array<quint8, 41> TableFrame{}; // place byte, then the 40-byte table
    std::array<quint16, 20> SlotNumbers{};
    int lastFilterIndex = 1; // entry of OpenDialog1 chosen last time
    // An older-software load waits for the operator's pick in cbNumbers, with the link open.
    bool placeChoicePending = false;
};

} // namespace tirel

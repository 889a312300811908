#pragma once

#include <QString>

namespace tirel {

// How the operator is told the outcome of an exchange. The window shows a status text in the
// status panel, a confirmation box or an error box; the command-line tool prints the text on
// standard error and sets its exit status from `succeeded`. Each exchange maps its outcomes
// to one of these in one place, next to the exchange.
enum class MessageKind {
    None,         // nothing to tell (the caller goes on: the summary window, a place choice)
    Status,       // the status panel
    Confirmation, // a confirmation box
    Error,        // an error box
};

struct OutcomeMessage {
    MessageKind kind = MessageKind::None;
    QString text;
    bool succeeded = false;
};

} // namespace tirel

#pragma once

#include "link/linkstate.h"

namespace tirel {

// Gives the link a window's feedback for the length of one handler; whatever was there before
// comes back, so that no callback into a window outlives the handler that set it.
class FeedbackScope {
public:
    FeedbackScope(LinkState &link, Feedback ui) : m_link(link), m_saved(link.ui)
    {
        m_link.ui = std::move(ui);
    }
    ~FeedbackScope() { m_link.ui = m_saved; }
    FeedbackScope(const FeedbackScope &) = delete;
    FeedbackScope &operator=(const FeedbackScope &) = delete;

private:
    LinkState &m_link;
    Feedback m_saved;
};

} // namespace tirel

#pragma once

#include "app/appstate.h"
#include "link/linkstate.h"

#include <QDialog>

#include <functional>

namespace tirel {

class Prompts;

// The summary window of a downloaded set: one grid row per archive, saving, the viewers.
class TReceptForm : public QDialog {
    Q_OBJECT

public:
    TReceptForm(AppState &app, const LinkState &link, Prompts &prompts,
                std::function<void()> runViewerLoop, QWidget *parent = nullptr);

private:
    AppState &m_app;
    const LinkState &m_link;
    Prompts &m_prompts;
    std::function<void()> m_runViewerLoop;
};

} // namespace tirel

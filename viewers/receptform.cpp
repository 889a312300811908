#include "viewers/receptform.h"

namespace tirel {

TReceptForm::TReceptForm(AppState &app, const LinkState &link, Prompts &prompts,
                         std::function<void()> runViewerLoop, QWidget *parent)
    : QDialog(parent), m_app(app), m_link(link), m_prompts(prompts),
      m_runViewerLoop(std::move(runViewerLoop))
{
}

} // namespace tirel

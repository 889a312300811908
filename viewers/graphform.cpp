#include "viewers/graphform.h"

namespace tirel {

TGraphForm::TGraphForm(AppState &app, Prompts &prompts, QWidget *parent)
    : QDialog(parent), m_app(app), m_prompts(prompts)
{
}

} // namespace tirel

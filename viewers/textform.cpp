#include "viewers/textform.h"

namespace tirel {

TTextForm::TTextForm(AppState &app, Prompts &prompts, QWidget *parent)
    : QDialog(parent), m_app(app), m_prompts(prompts)
{
}

} // namespace tirel

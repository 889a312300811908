#pragma once

#include "app/appstate.h"

#include <QDialog>

namespace tirel {

class Prompts;

// The flow chart window of the archive in smalltmp.dat.
class TGraphForm : public QDialog {
    Q_OBJECT

public:
    TGraphForm(AppState &app, Prompts &prompts, QWidget *parent = nullptr);

private:
    AppState &m_app;
    Prompts &m_prompts;
};

} // namespace tirel

#pragma once

#include "app/appstate.h"

#include <QDialog>

namespace tirel {

class Prompts;

// The text report window: header view and table view of the archive in smalltmp.dat.
class TTextForm : public QDialog {
    Q_OBJECT

public:
    TTextForm(AppState &app, Prompts &prompts, QWidget *parent = nullptr);

private:
    AppState &m_app;
    Prompts &m_prompts;
};

} // namespace tirel

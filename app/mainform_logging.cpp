#include "app/mainform.h"

namespace tirel {

void TMainForm::connectLogging() {}

void TMainForm::btnLogClick() {}
void TMainForm::TimerTimer() {}
void TMainForm::btnLogReadClick() {}

} // namespace tirel

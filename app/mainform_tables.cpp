#include "app/mainform.h"

namespace tirel {

void TMainForm::connectTables() {}

void TMainForm::btnTabLORTClick(QObject *sender) { Q_UNUSED(sender); }
void TMainForm::btnBlackLoadClick() {}
void TMainForm::btnRedLoadClick() {}
void TMainForm::btnRedClick(QObject *sender) { Q_UNUSED(sender); }
void TMainForm::btnBlackClick() {}
void TMainForm::chbBNClick() {}
void TMainForm::chbRNClick() {}
void TMainForm::chbNClick() {}
void TMainForm::meBNChange() {}
void TMainForm::meRNChange() {}
void TMainForm::meNChange() {}
void TMainForm::cbNumbersSelect(int index) { Q_UNUSED(index); }

} // namespace tirel

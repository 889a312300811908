#include "app/mainform.h"

namespace tirel {

void TMainForm::connectDownload() {}

void TMainForm::btnReadClick() {}

} // namespace tirel

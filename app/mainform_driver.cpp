#include "app/mainform.h"

namespace tirel {

void TMainForm::connectDriver() {}

void TMainForm::btnReadLORTClick() {}

void TMainForm::MessageReceiver(quint64 kind, quint32 size, const QByteArray &data)
{
    Q_UNUSED(kind);
    Q_UNUSED(size);
    Q_UNUSED(data);
}

#ifdef Q_OS_WIN
bool TMainForm::nativeEvent(const QByteArray &eventType, void *message, qintptr *result)
{
    return QWidget::nativeEvent(eventType, message, result);
}
#endif

} // namespace tirel

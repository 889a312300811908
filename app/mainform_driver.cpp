#include "app/mainform.h"

#include "protocol/driver.h"
#include "ui/driverendpoint.h"
#include "ui/prompts.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include "protocol/driverframe.h"
#include <windows.h>
#endif

namespace tirel {

void TMainForm::connectDriver()
{
    connect(btnReadLORT, &QPushButton::clicked, this, &TMainForm::btnReadLORTClick);
#ifndef Q_OS_WIN
    // Without WM_COPYDATA the driver reports to a local socket whose full path is its first
    // argument: a random name in the user's private runtime folder.
    auto *endpoint = new DriverEndpoint(this);
    if (!endpoint->listen())
        qWarning("driver messages cannot be received: %s", qPrintable(endpoint->errorString()));
    connect(endpoint, &DriverEndpoint::messageReceived, this, &TMainForm::MessageReceiver);
    m_driverEndpoint = endpoint;
#endif
}

void TMainForm::btnReadLORTClick()
{
#ifdef Q_OS_WIN
    const QString identifier = QString::number(quintptr(winId()));
#else
    auto *endpoint = static_cast<DriverEndpoint *>(m_driverEndpoint);
    const QString identifier = endpoint->identifier();
    if (identifier.isEmpty()) {
        // A driver with nowhere to report would run unseen.
        m_prompts.errorCaptioned(this, QStringLiteral("Ошибка"),
                                 driverNoEndpointText(endpoint->errorString()));
        PanelMsg->clear();
        return;
    }
#endif
    QString refusal;
    const DriverStart start = StartDriver(m_link.WorkDir, identifier, m_app.ProgramDir, &refusal);
    repaint();
    if (start == DriverStart::Started)
        return;
    m_prompts.errorCaptioned(this, QStringLiteral("Ошибка"), driverStartText(start, refusal));
    PanelMsg->clear();
}

void TMainForm::MessageReceiver(quint64 kind, quint32 size, const QByteArray &message)
{
    if (kind == DriverKindStatus) {
        // A text that is no decimal number, or a code without a text, changes nothing.
        if (const auto code = driverStatusCode(message, size)) {
            const QString text = driverStatusText(*code);
            if (!text.isEmpty()) {
                PanelMsg->setText(text);
                if (*code != 0) // a final status ends the run's progress
                    Gauge->hide();
            }
        }
    } else if (kind == DriverKindProgress) {
        Gauge->setValue(int(qMin<quint32>(size, 100)));
        Gauge->show();
    }
    repaint();
}

#ifdef Q_OS_WIN
bool TMainForm::nativeEvent(const QByteArray &eventType, void *message, qintptr *result)
{
    if (eventType == "windows_generic_MSG") {
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->message == WM_COPYDATA) {
            const auto *copy = reinterpret_cast<const COPYDATASTRUCT *>(msg->lParam);
            if (copy) {
                // For progress cbData is the value, not a size: never read past a sane block.
                QByteArray bytes;
                if (copy->lpData && copy->cbData > 0)
                    bytes = QByteArray(static_cast<const char *>(copy->lpData),
                                       qsizetype(qMin<DWORD>(copy->cbData, DriverFrameMaxData)));
                MessageReceiver(quint64(copy->dwData), quint32(copy->cbData), bytes);
            }
            *result = 0;
            return true;
        }
    }
    return QWidget::nativeEvent(eventType, message, result);
}
#endif

} // namespace tirel

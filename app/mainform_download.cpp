#include "app/mainform.h"

#include "app/prompts.h"
#include "download/archivedownload.h"
#include "link/discovery.h"
#include "viewers/receptform.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace tirel {

namespace {

// The main window's status panel, progress bar and cursor, as a download reports to them.
Feedback mainWindowFeedback(TMainForm &form)
{
    Feedback ui;
    ui.status = [&form](const QString &text) { form.showStatus(text); };
    ui.gauge = [&form](int value) {
        if (value < 0) {
            form.Gauge->hide();
            return;
        }
        form.Gauge->setValue(qMin(value, 100));
        form.Gauge->show();
        form.Gauge->repaint();
    };
    ui.busy = [](bool on) {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    return ui;
}

} // namespace

void TMainForm::connectDownload()
{
    m_link.ui = mainWindowFeedback(*this);
    connect(btnRead, &QPushButton::clicked, this, &TMainForm::btnReadClick);
}

void TMainForm::btnReadClick()
{
    // A table place choice still holds the port; the scan needs it free.
    endPendingPlaceChoice();
    // Other commands may have left their own feedback on the shared link state.
    m_link.ui = mainWindowFeedback(*this);
    showStatus(textCheckingLink());
    repaint();
    if (!FindDevice(m_link))
        return;

    QString fileError;
    const DownloadOutcome outcome = DownloadArchives(m_link, &fileError);
    switch (outcome) {
    case DownloadOutcome::Good:
        if (m_recept)
            m_recept->showModal();
        return;
    case DownloadOutcome::UnitGood:
        showStatus(downloadOutcomeText(outcome));
        return;
    case DownloadOutcome::Empty:
        m_prompts.confirm(this, downloadOutcomeText(outcome));
        break;
    case DownloadOutcome::FileError:
        m_prompts.error(this, downloadOutcomeText(outcome) + QLatin1String(" ") + fileError);
        break;
    case DownloadOutcome::LinkBroken:
    case DownloadOutcome::BadFormat:
    case DownloadOutcome::Corrupted:
        m_prompts.error(this, downloadOutcomeText(outcome));
        break;
    }
    showStatus(QString());
}

} // namespace tirel

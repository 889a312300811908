#include "app/mainform.h"

#include "app/feedbackscope.h"
#include "ui/prompts.h"
#include "download/archivedownload.h"
#include "link/discovery.h"
#include "viewers/receptform.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace tirel {

void TMainForm::connectDownload()
{
    connect(btnRead, &QPushButton::clicked, this, &TMainForm::btnReadClick);
}

void TMainForm::btnReadClick()
{
    // A table place choice still holds the port; the scan needs it free.
    endPendingPlaceChoice();
    const FeedbackScope feedback(m_link, windowFeedback());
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

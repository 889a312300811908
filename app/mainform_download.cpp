#include "app/mainform.h"

#include "app/feedbackscope.h"
#include "archive/workfiles.h"
#include "download/archivedownload.h"
#include "link/discovery.h"
#include "ui/prompts.h"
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
    // The folder stays this run's until the summary window has closed: bigtmp.dat is in use.
    FolderLock workLock;
    if (!takeWorkFolder(workLock,
                        {QLatin1String(WorkFiles::Download), QLatin1String(WorkFiles::UnitFirst),
                         QLatin1String(WorkFiles::UnitSecond)}))
        return;
    const FeedbackScope feedback(m_link, windowFeedback());
    showStatus(textCheckingLink());
    repaint();
    if (!FindDevice(m_link))
        return;

    QString fileError;
    const DownloadOutcome outcome = DownloadArchives(m_link, &fileError);
    if (outcome == DownloadOutcome::Good) {
        if (m_recept)
            m_recept->showModal();
        return;
    }
    const OutcomeMessage message = downloadMessage(outcome, fileError);
    showOutcome(message);
    // After a box the status panel goes back to rest.
    if (message.kind != MessageKind::Status)
        showStatus(QString());
}

bool TMainForm::takeWorkFolder(FolderLock &lock, const QStringList &workFiles)
{
    QString refused;
    bool taken = lock.acquire(m_link.WorkDir, &refused);
    for (const QString &name : workFiles) {
        if (taken && !CheckWorkFile(m_link.workPath(name), &refused))
            taken = false;
    }
    if (!taken) {
        lock.release();
        m_prompts.error(this, refused);
        return false;
    }
    // A set a killed run was putting in place is finished first, and the operator told.
    const QString finished = RemoveStaleTemporaries(m_link.WorkDir);
    if (!finished.isEmpty())
        m_prompts.confirm(this, finished);
    return true;
}

void TMainForm::showOutcome(const OutcomeMessage &message)
{
    switch (message.kind) {
    case MessageKind::None:
        return;
    case MessageKind::Status:
        showStatus(message.text);
        return;
    case MessageKind::Confirmation:
        m_prompts.confirm(this, message.text);
        break;
    case MessageKind::Error:
        m_prompts.error(this, message.text);
        break;
    }
}

} // namespace tirel

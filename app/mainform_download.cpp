#include "app/mainform.h"

#include "archive/workfiles.h"
#include "download/archivedownload.h"
#include "link/discovery.h"
#include "ui/prompts.h"
#include "viewers/receptform.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <memory>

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
    auto workLock = std::make_shared<FolderLock>();
    if (!takeWorkFolder(*workLock,
                        {QLatin1String(WorkFiles::Download), QLatin1String(WorkFiles::UnitFirst),
                         QLatin1String(WorkFiles::UnitSecond)}))
        return;
    showStatus(textCheckingLink());

    struct Result {
        bool found = false;
        DownloadOutcome outcome = DownloadOutcome::LinkBroken;
        QString fileError;
    };
    auto result = std::make_shared<Result>();
    runExchange(
        [this, result] {
            if (!FindDevice(m_link))
                return;
            result->found = true;
            result->outcome = DownloadArchives(m_link, &result->fileError);
        },
        [this, result, workLock](bool cancelled) {
            const bool good = result->found && (result->outcome == DownloadOutcome::Good ||
                                                result->outcome == DownloadOutcome::UnitGood);
            if (cancelled && !good) {
                showCancelled();
                return;
            }
            if (!result->found) // the scan has said "НЕТ СОЕДИНЕНИЯ"
                return;
            if (result->outcome == DownloadOutcome::Good) {
                if (m_recept && !closing())
                    m_recept->showModal();
                return;
            }
            const OutcomeMessage message = downloadMessage(result->outcome, result->fileError);
            if (closing() && message.kind != MessageKind::Status)
                return;
            showOutcome(message);
            // After a box the status panel goes back to rest.
            if (message.kind != MessageKind::Status)
                showStatus(QString());
        });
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

#include "app/mainform.h"

#include "app/feedbackscope.h"
#include "archive/workfiles.h"
#include "link/discovery.h"
#include "logging/livelog.h"
#include "logging/resultarray.h"
#include "ui/prompts.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace tirel {

namespace {

const QString &captionLogging()
{
    static const QString text = QStringLiteral("закончить запись результатов измерений ЛОРТ");
    return text;
}

const QString &captionIdle()
{
    static const QString text = QStringLiteral("начать запись результатов измерений ЛОРТ");
    return text;
}

// The controls that would need the port, less the one of the running command. The table
// commands are among them: one of them during logging would take the port from the session
// and leave the unit streaming.
void enableOthers(TMainForm &form, bool enabled, QWidget *running)
{
    for (QWidget *w :
         {static_cast<QWidget *>(form.btnOpen), static_cast<QWidget *>(form.btnRead),
          static_cast<QWidget *>(form.cbNumbers), static_cast<QWidget *>(form.btnReadLORT),
          static_cast<QWidget *>(form.btnTabLORT), static_cast<QWidget *>(form.btnLog),
          static_cast<QWidget *>(form.btnLogRead), static_cast<QWidget *>(form.btnBlack),
          static_cast<QWidget *>(form.btnRed), static_cast<QWidget *>(form.btnBlackLoad),
          static_cast<QWidget *>(form.btnRedLoad)}) {
        if (w != running)
            w->setEnabled(enabled);
    }
}

} // namespace

void TMainForm::connectLogging()
{
    connect(btnLog, &QPushButton::clicked, this, &TMainForm::btnLogClick);
    connect(Timer, &QTimer::timeout, this, &TMainForm::TimerTimer);
    connect(btnLogRead, &QPushButton::clicked, this, &TMainForm::btnLogReadClick);
}

void TMainForm::btnLogClick()
{
    const auto stopSteps = [this] {
        EndLiveLogging(m_link, m_logging);
        m_loggingLock.release();
        Timer->stop();
        btnLog->setText(captionIdle());
        enableOthers(*this, true, btnLog);
        btnLog->setChecked(false);
    };
    if (!btnLog->isChecked()) {
        stopSteps();
        return;
    }

    endPendingPlaceChoice();
    if (!takeWorkFolder(m_loggingLock, {QLatin1String(WorkFiles::ResultLog)})) {
        stopSteps(); // as after a failed start: nothing was asked of the unit
        return;
    }
    const FeedbackScope feedback(m_link, windowFeedback());
    btnLog->setText(captionLogging());
    enableOthers(*this, false, btnLog);
    showStatus(textCheckingLink());
    repaint();
    if (!FindMeasuringUnit(m_link)) {
        stopSteps();
        return;
    }
    if (!BeginLiveLogging(m_link, m_logging)) {
        stopSteps();
        m_prompts.error(this, m_logging.fileError);
        return;
    }
    Timer->start();
}

void TMainForm::TimerTimer()
{
    if (!m_logging.logFile) { // nothing to log into: the timer outlived its run
        Timer->stop();
        return;
    }
    const FeedbackScope feedback(m_link, windowFeedback());
    switch (PollLiveLogging(m_link, m_logging)) {
    case PollResult::Running:
    case PollResult::OutputClosed: // the window copies the lines nowhere
        break;
    case PollResult::LimitReached:
        // btnLog stays down with its caption and btnLogRead stays disabled until the
        // operator releases btnLog, whose stop steps then send nothing.
        Timer->stop();
        m_loggingLock.release();
        enableOthers(*this, true, btnLog);
        btnLogRead->setEnabled(false);
        break;
    case PollResult::WriteFailed:
        Timer->stop();
        m_loggingLock.release();
        btnLog->setText(captionIdle());
        enableOthers(*this, true, btnLog);
        btnLog->setChecked(false);
        m_prompts.error(this, m_logging.fileError);
        break;
    }
}

void TMainForm::stopLoggingForExit()
{
    Timer->stop();
    EndLiveLogging(m_link, m_logging);
    m_loggingLock.release();
}

void TMainForm::btnLogReadClick()
{
    endPendingPlaceChoice();
    FolderLock workLock;
    if (!takeWorkFolder(workLock, {QLatin1String(WorkFiles::ResultLog)}))
        return;
    const FeedbackScope feedback(m_link, windowFeedback());
    enableOthers(*this, false, btnLogRead);
    showStatus(textCheckingLink());
    repaint();
    if (FindMeasuringUnit(m_link)) {
        QString fileError;
        const ReadoutOutcome outcome = ReadResultArray(m_link, &fileError);
        showOutcome(readoutMessage(outcome, liveLogPath(m_link), fileError));
    }
    enableOthers(*this, true, btnLogRead);
    btnLog->setChecked(false);
}

} // namespace tirel

#include "app/mainform.h"

#include "app/feedbackscope.h"
#include "archive/workfiles.h"
#include "link/discovery.h"
#include "logging/livelog.h"
#include "logging/resultarray.h"
#include "ui/prompts.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <memory>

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
        const FeedbackScope feedback(m_link, windowFeedback());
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
    btnLog->setText(captionLogging());
    enableOthers(*this, false, btnLog);
    showStatus(textCheckingLink());
    // The scan and the start run off the window thread; the polls, each a short read of what
    // has arrived, and the stop run on it, the port being the window's between exchanges.
    enum class Start { NoUnit, FileFailed, Started };
    auto started = std::make_shared<Start>(Start::NoUnit);
    QThread *window = thread();
    runExchange(
        [this, started, window] {
            if (!FindMeasuringUnit(m_link))
                return;
            *started = BeginLiveLogging(m_link, m_logging) ? Start::Started : Start::FileFailed;
            // The log file, made here, is written by the polls: it goes with the port.
            if (m_logging.logFile)
                m_logging.logFile->moveToThread(window);
        },
        [this, started, stopSteps](bool cancelled) {
            if (*started == Start::Started && !cancelled) {
                Timer->start();
                return;
            }
            // A cancelled start that had reached the unit stops it as the operator's stop does.
            stopSteps();
            if (cancelled)
                showCancelled();
            else if (*started == Start::FileFailed && !closing())
                m_prompts.error(this, m_logging.fileError);
        });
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
    auto workLock = std::make_shared<FolderLock>();
    if (!takeWorkFolder(*workLock, {QLatin1String(WorkFiles::ResultLog)}))
        return;
    enableOthers(*this, false, btnLogRead);
    showStatus(textCheckingLink());
    struct Result {
        bool found = false;
        ReadoutOutcome outcome = ReadoutOutcome::LinkBroken;
        QString fileError;
    };
    auto result = std::make_shared<Result>();
    runExchange(
        [this, result] {
            if (!FindMeasuringUnit(m_link))
                return;
            result->found = true;
            result->outcome = ReadResultArray(m_link, &result->fileError);
        },
        [this, result, workLock](bool cancelled) {
            enableOthers(*this, true, btnLogRead);
            btnLog->setChecked(false);
            if (cancelled && !(result->found && result->outcome == ReadoutOutcome::Completed)) {
                showCancelled();
                return;
            }
            if (!result->found)
                return;
            const OutcomeMessage message =
                readoutMessage(result->outcome, liveLogPath(m_link), result->fileError);
            if (!closing() || message.kind == MessageKind::Status)
                showOutcome(message);
        });
}

} // namespace tirel

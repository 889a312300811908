#pragma once

#include "app/progressgauge.h"
#include "archive/folderlock.h"
#include "link/linkstate.h"
#include "link/outcome.h"
#include "logging/logstate.h"
#include "tables/tablestate.h"
#include "ui/appstate.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace tirel {

class ExchangeRunner;
class Prompts;
class TReceptForm;
class TTextForm;
class TGraphForm;
class TShelfForm;

// The main window: the two operator commands, the status panel and progress bar, and the
// measuring-unit commands that are created hidden. Each click handler shows its status text
// and starts its exchange with the device on a thread of its own (runExchange); when the
// exchange is over its outcome becomes texts and boxes on the window thread.
class TMainForm : public QWidget {
    Q_OBJECT

public:
    TMainForm(AppState &app, LinkState &link, Prompts &prompts, QWidget *parent = nullptr);
    ~TMainForm() override; // runs FormDestroy

    // The viewers are created after the main window; it runs them through RunViewerLoop.
    void setViewers(TReceptForm *recept, TTextForm *text, TGraphForm *graph);

    // PanelMsg := text, repainted at once.
    void showStatus(const QString &text);

    // The status panel, progress bar and wait cursor as an exchange reports to them.
    Feedback windowFeedback();

    // Opens a stored archive file as "открыть файл" does once its dialog has given the name:
    // the same checks and boxes, then the viewers. A file dropped on the window or named on
    // the command line comes here.
    // `opener` is the window the viewers then stand over (the main window when none).
    void openArchiveFile(const QString &name, QWidget *opener = nullptr);

    // Shows the viewers as NextView asks until it holds ViewClose; the caller sets NextView.
    // The summary window's view buttons run it too, as the viewers' `opener` (else the main
    // window is), which the viewers stand over.
    void RunViewerLoop(QWidget *opener = nullptr);

    // Ends live logging when the window closes: sends 0x1E and closes the log file.
    void stopLoggingForExit();
    // Ends the session as closing the window does, also when it never closed (a termination
    // signal): live logging stops, a pending place choice ends, the port closes, the driver
    // endpoint goes. Safe to run more than once.
    void endSession();
    // An exchange with a device is running (its commands are disabled, "Отмена" is shown).
    bool exchangeRunning() const;
    // "Отмена" and Esc: the running exchange stops at its next byte.
    void cancelExchange();
    // The live logging state between polls (tests look into it).
    LoggingState &loggingState() { return m_logging; }

    // Ends a pending place choice of a table load (list hidden, link closed), so that a
    // command that needs the port starts its scan with Connected clear. Does nothing otherwise.
    void endPendingPlaceChoice();

    // Controls, named as the operator's documentation names them (public for tests).
    QPushButton *btnOpen = nullptr;
    QPushButton *btnRead = nullptr;
    QPushButton *btnShelf = nullptr; // "архивы на диске"
    QLabel *PanelMsg = nullptr;
    ProgressGauge *Gauge = nullptr;
    QLabel *Image1 = nullptr;
    QTimer *Timer = nullptr;          // 500 ms, live logging poll
    QPushButton *btnCancel = nullptr; // "Отмена" beside the gauge while an exchange runs
    QPushButton *btnReadLORT = nullptr;
    QPushButton *btnTabLORT = nullptr;
    QPushButton *btnLog = nullptr; // toggle
    QPushButton *btnLogRead = nullptr;
    QPushButton *btnBlack = nullptr;
    QPushButton *btnRed = nullptr;
    QPushButton *btnBlackLoad = nullptr;
    QPushButton *btnRedLoad = nullptr;
    QCheckBox *CheckBoxOld = nullptr;
    QComboBox *cbNumbers = nullptr;
    QCheckBox *chbBN = nullptr;
    QCheckBox *chbRN = nullptr;
    QCheckBox *chbN = nullptr;
    QLineEdit *meBN = nullptr;
    QLineEdit *meRN = nullptr;
    QLineEdit *meN = nullptr;

    // The window "архивы на диске", once it has been opened (tests look into it).
    TShelfForm *shelfForm() const { return m_shelf; }

public Q_SLOTS:
    // Shell (app/mainform.cpp)
    void btnOpenClick();
    // Shows the window "архивы на диске" over the folder archives were last saved to or
    // opened from.
    void btnShelfClick();

    // Archive download (app/mainform_download.cpp)
    void btnReadClick();

    // Driver program (app/mainform_driver.cpp)
    void btnReadLORTClick();
    // A driver message: kind, size field (the progress value for kind 6), data block.
    void MessageReceiver(quint64 kind, quint32 size, const QByteArray &message);

    // Propeller tables (app/mainform_tables.cpp)
    void btnTabLORTClick(QObject *sender);
    void btnBlackLoadClick();
    void btnRedLoadClick();
    void btnRedClick(QObject *sender);
    void btnBlackClick();
    void chbBNClick();
    void chbRNClick();
    void chbNClick();
    void meBNChange();
    void meRNChange();
    void meNChange();
    void cbNumbersSelect(int index);

    // Measurement logging (app/mainform_logging.cpp)
    void btnLogClick();
    void TimerTimer();
    void btnLogReadClick();

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;
#endif

private:
    void FormCreate();
    void FormDestroy();
    void buildControls();

    // Runs `exchange` (blocking calls over m_link) off the window thread with the window's
    // feedback, the other commands disabled and "Отмена" shown; `done` follows on the window
    // thread once the link is back. A cancelled exchange has its port closed; `done` learns
    // that it was cancelled and says so with showCancelled() unless it ended well anyway.
    void runExchange(std::function<void()> exchange, std::function<void(bool cancelled)> done);
    void showCancelled();
    // The second half of a table load, once the scan is over: the file dialog, the upload.
    void uploadChosenTable(QObject *sender, const std::shared_ptr<FolderLock> &workLock);
    // The window closes once the running exchange has stopped: no box or viewer opens now.
    bool closing() const
    {
        return m_closeWhenDone;
    }

    // An exchange's outcome as its message says: status panel, confirmation or error box.
    void showOutcome(const OutcomeMessage &message);
    // Takes the work folder for a command, and refuses the named work files that are no
    // regular file; false after an error box saying why (another run holds the folder).
    bool takeWorkFolder(FolderLock &lock, const QStringList &workFiles = {});

    // Each command group wires its own controls from the constructor.
    void connectDownload();
    void connectDriver();
    void connectTables();
    void connectLogging();

    AppState &m_app;
    LinkState &m_link;
    Prompts &m_prompts;
    TReceptForm *m_recept = nullptr;
    TTextForm *m_text = nullptr;
    QPointer<QWidget> m_viewerParent; // the viewers' own parent, when no other window opens them
    TGraphForm *m_graph = nullptr;
    TShelfForm *m_shelf = nullptr;

    // --- the running exchange
    ExchangeRunner *m_exchange = nullptr;
    QList<QWidget *> m_heldByExchange; // the commands it disabled
    bool m_closeWhenDone = false;
    bool m_gaugeForScan = false; // the bar shows only the scan's probes, not a transfer

    // --- propeller tables
    TablesState m_tables;

    // --- measurement logging
    LoggingState m_logging;
    FolderLock m_loggingLock; // the work folder while live logging runs

    // --- driver program
    QObject *m_driverEndpoint = nullptr; // receives driver messages where there is no WM_COPYDATA
};

} // namespace tirel

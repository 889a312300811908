#include "app/mainform.h"

#include "app/exchangerunner.h"
#include "archive/inputfile.h"
#include "link/discovery.h"
#include "ui/driverendpoint.h"

#include "ui/filelocations.h"
#include "ui/fonts.h"
#include "ui/prompts.h"
#include "viewers/graphform.h"
#include "viewers/shelfform.h"
#include "viewers/textform.h"

#include <QApplication>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace tirel {

namespace {

const QSize PictureSize(260, 160);

// The picture of the main window: a flow meter on a pipe section, in a 260 × 160 frame.
void drawFlowMeter(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The pipe with its two flanges.
    QLinearGradient steel(0, 104, 0, 144);
    steel.setColorAt(0, QColor(0xd8, 0xdd, 0xe3));
    steel.setColorAt(0.5, QColor(0x9a, 0xa4, 0xb0));
    steel.setColorAt(1, QColor(0x5f, 0x69, 0x75));
    p.setPen(QPen(QColor(0x3c, 0x44, 0x4e), 1.5));
    p.setBrush(steel);
    p.drawRect(QRectF(8, 110, 244, 30));
    p.drawRoundedRect(QRectF(40, 100, 12, 50), 2, 2);
    p.drawRoundedRect(QRectF(208, 100, 12, 50), 2, 2);

    // The flow arrow along the pipe.
    p.setPen(QPen(QColor(0x1e, 0x6f, 0xc8), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(70, 125), QPointF(186, 125));
    QPainterPath head;
    head.moveTo(194, 125);
    head.lineTo(180, 117);
    head.lineTo(180, 133);
    head.closeSubpath();
    p.fillPath(head, QColor(0x1e, 0x6f, 0xc8));

    // The meter body on its neck, with the display.
    p.setPen(QPen(QColor(0x3c, 0x44, 0x4e), 1.5));
    p.setBrush(QColor(0x7d, 0x87, 0x93));
    p.drawRect(QRectF(120, 86, 20, 26));
    p.setBrush(QColor(0x25, 0x5c, 0x99));
    p.drawRoundedRect(QRectF(70, 12, 120, 76), 10, 10);
    p.setBrush(QColor(0xc9, 0xe8, 0xc0));
    p.drawRoundedRect(QRectF(82, 24, 96, 30), 4, 4);
    p.setFont(FixedFont(13, QFont::Bold));
    p.setPen(QColor(0x1b, 0x3a, 0x1b));
    p.drawText(QRectF(82, 24, 96, 30), Qt::AlignCenter, QStringLiteral("12.35"));
    p.setFont(FixedFont(9, QFont::Bold));
    p.setPen(Qt::white);
    p.drawText(QRectF(70, 58, 120, 24), Qt::AlignCenter, QStringLiteral("ТИРЕЛ-01"));
}

// The picture is drawn as lines and text at every paint, so it is sharp at any scaling of
// the screen (a pixmap made at 1× would be blown up at 2×).
class FlowMeterPicture : public QLabel {
public:
    using QLabel::QLabel;
    QSize sizeHint() const override { return PictureSize; }
    QSize minimumSizeHint() const override { return PictureSize; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRect frame = contentsRect();
        p.translate(frame.center() - QRect(QPoint(), PictureSize).center());
        drawFlowMeter(p);
    }
};

} // namespace

TMainForm::TMainForm(AppState &app, LinkState &link, Prompts &prompts, QWidget *parent)
    : QWidget(parent), m_app(app), m_link(link), m_prompts(prompts)
{
    buildControls();
    FormCreate();
    connectDownload();
    connectDriver();
    connectTables();
    connectLogging();
}

TMainForm::~TMainForm()
{
    // An exchange still running stops first: its port comes back and is closed below.
    m_exchange->cancelAndWait();
    FormDestroy();
}

void TMainForm::setViewers(TReceptForm *recept, TTextForm *text, TGraphForm *graph)
{
    m_recept = recept;
    m_text = text;
    m_graph = graph;
    m_viewerParent = text ? text->parentWidget() : nullptr;
}

// Long on purpose: one control after another, each set up where it is made.
void TMainForm::buildControls()
{
    // The caption as given: a space, not the hyphen of ТИРЕЛ-01, and a Cyrillic М.
    setWindowTitle(QStringLiteral("ТИРЕЛ 01М"));
    // System menu and minimise box only: the window has no use for more room.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(FixedFont());
    resize(507, 299);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    auto *top = new QHBoxLayout;
    btnOpen = new QPushButton(QStringLiteral("открыть файл"), this);
    btnRead = new QPushButton(QStringLiteral("считать архив"), this);
    btnShelf = new QPushButton(QStringLiteral("архивы на диске"), this);
    top->addWidget(btnOpen);
    top->addWidget(btnShelf);
    top->addStretch();
    top->addWidget(btnRead);

    Image1 = new FlowMeterPicture(this);

    btnReadLORT = new QPushButton(QStringLiteral("считать архивы ЛОРТ"), this);
    btnTabLORT = new QPushButton(QStringLiteral("характеристика винта"), this);
    // The first caption ends in a space, the one after a stop does not: both as given.
    btnLog = new QPushButton(QStringLiteral("начать запись результатов измерений ЛОРТ "), this);
    btnLog->setCheckable(true);
    btnLogRead = new QPushButton(QStringLiteral("считать массив результатов измерений ЛОРТ"), this);
    btnBlack = new QPushButton(QStringLiteral("считать таблицу винта Ч"), this);
    btnRed = new QPushButton(QStringLiteral("считать таблицу винта К"), this);
    btnBlackLoad = new QPushButton(QStringLiteral("загрузить таблицу винта Ч"), this);
    btnRedLoad = new QPushButton(QStringLiteral("загрузить таблицу винта К"), this);
    CheckBoxOld = new QCheckBox(QStringLiteral("старая версия ПО ЛОРТ"), this);
    cbNumbers = new QComboBox(this);
    chbBN = new QCheckBox(QStringLiteral("ноиер для винта Ч"), this); // "ноиер": as given
    chbRN = new QCheckBox(QStringLiteral("номер для винта К"), this);
    chbN = new QCheckBox(QStringLiteral("номер для винта *"), this);
    meBN = new QLineEdit(QStringLiteral("100"), this);
    meRN = new QLineEdit(QStringLiteral("101"), this);
    meN = new QLineEdit(QStringLiteral("102"), this);

    auto *middle = new QVBoxLayout;
    middle->addWidget(Image1, 1);
    for (QWidget *w : {static_cast<QWidget *>(btnReadLORT), static_cast<QWidget *>(btnTabLORT),
                       static_cast<QWidget *>(btnLog), static_cast<QWidget *>(btnLogRead),
                       static_cast<QWidget *>(btnBlack), static_cast<QWidget *>(btnRed),
                       static_cast<QWidget *>(btnBlackLoad), static_cast<QWidget *>(btnRedLoad),
                       static_cast<QWidget *>(CheckBoxOld), static_cast<QWidget *>(cbNumbers),
                       static_cast<QWidget *>(chbBN), static_cast<QWidget *>(meBN),
                       static_cast<QWidget *>(chbRN), static_cast<QWidget *>(meRN),
                       static_cast<QWidget *>(chbN), static_cast<QWidget *>(meN)})
        middle->addWidget(w);

    // The status panel along the bottom, the progress bar at its right end.
    auto *status = new QFrame(this);
    status->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto *bottom = new QHBoxLayout(status);
    bottom->setContentsMargins(4, 2, 2, 2);
    PanelMsg = new QLabel(status);
    PanelMsg->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    PanelMsg->setMinimumHeight(PanelMsg->fontMetrics().height() + 6);
    Gauge = new ProgressGauge(status);
    Gauge->setRange(0, 100);
    Gauge->setValue(0);
    Gauge->setFixedWidth(150);
    Gauge->hide();
    btnCancel = new QPushButton(QStringLiteral("Отмена"), status);
    btnCancel->hide();
    bottom->addWidget(PanelMsg, 1);
    bottom->addWidget(Gauge);
    bottom->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 4);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addWidget(status);

    Timer = new QTimer(this);
    Timer->setInterval(500);

    connect(btnOpen, &QPushButton::clicked, this, &TMainForm::btnOpenClick);
    connect(btnShelf, &QPushButton::clicked, this, &TMainForm::btnShelfClick);
    setAcceptDrops(true);

    m_exchange = new ExchangeRunner(m_link, this);
    connect(btnCancel, &QPushButton::clicked, this, &TMainForm::cancelExchange);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &TMainForm::cancelExchange);
}

bool TMainForm::exchangeRunning() const
{
    return m_exchange->isRunning();
}

void TMainForm::cancelExchange()
{
    m_exchange->cancel();
}

void TMainForm::runExchange(std::function<void()> exchange, std::function<void(bool)> done)
{
    if (exchangeRunning())
        return; // its commands are disabled; a direct call finds the link taken
    // Every command waits, whatever enabled it; each gets its state back afterwards.
    for (QWidget *w : {static_cast<QWidget *>(btnOpen), static_cast<QWidget *>(btnRead),
                       static_cast<QWidget *>(btnReadLORT), static_cast<QWidget *>(btnTabLORT),
                       static_cast<QWidget *>(btnLog), static_cast<QWidget *>(btnLogRead),
                       static_cast<QWidget *>(btnBlack), static_cast<QWidget *>(btnRed),
                       static_cast<QWidget *>(btnBlackLoad), static_cast<QWidget *>(btnRedLoad),
                       static_cast<QWidget *>(cbNumbers), static_cast<QWidget *>(CheckBoxOld),
                       static_cast<QWidget *>(chbBN), static_cast<QWidget *>(chbRN),
                       static_cast<QWidget *>(chbN), static_cast<QWidget *>(meBN),
                       static_cast<QWidget *>(meRN), static_cast<QWidget *>(meN)}) {
        if (w->isEnabled()) {
            w->setEnabled(false);
            m_heldByExchange << w;
        }
    }
    btnCancel->show();
    m_exchange->start(windowFeedback(), std::move(exchange),
                      [this, done = std::move(done)](bool cancelled) {
                          for (QWidget *w : std::as_const(m_heldByExchange))
                              w->setEnabled(true);
                          m_heldByExchange.clear();
                          btnCancel->hide();
                          if (cancelled || m_gaugeForScan) {
                              Gauge->clearDetail();
                              Gauge->hide();
                          }
                          m_gaugeForScan = false;
                          if (done)
                              done(cancelled);
                          // Whatever a cancelled exchange left open is given back (after
                          // `done`, which may stop the unit first); its work files are as a
                          // failed run leaves them.
                          if (cancelled)
                              CloseLink(m_link);
                          if (m_closeWhenDone)
                              close();
                      });
}

void TMainForm::showCancelled()
{
    showStatus(QStringLiteral("ОПЕРАЦИЯ ПРЕРВАНА"));
}

void TMainForm::FormCreate()
{
    m_link.Connected = false;
    // The program hands its work directory over; a window made without one (a test's)
    // works in the current directory.
    if (m_link.WorkDir.isEmpty())
        m_link.WorkDir = QDir::currentPath();
    for (QWidget *w :
         {static_cast<QWidget *>(cbNumbers), static_cast<QWidget *>(btnReadLORT),
          static_cast<QWidget *>(btnTabLORT), static_cast<QWidget *>(btnLog),
          static_cast<QWidget *>(btnLogRead), static_cast<QWidget *>(CheckBoxOld),
          static_cast<QWidget *>(btnBlack), static_cast<QWidget *>(btnRed),
          static_cast<QWidget *>(btnRedLoad), static_cast<QWidget *>(btnBlackLoad),
          static_cast<QWidget *>(chbBN), static_cast<QWidget *>(meBN), static_cast<QWidget *>(meRN),
          static_cast<QWidget *>(chbRN), static_cast<QWidget *>(chbN), static_cast<QWidget *>(meN)})
        w->hide();
}

void TMainForm::FormDestroy()
{
    if (m_link.Connected)
        CloseLink(m_link);
    const QString small = m_app.smallPath();
    if (QFileInfo::exists(small))
        QFile::remove(small);
}

Feedback TMainForm::windowFeedback()
{
    Feedback ui;
    ui.status = [this](const QString &text) { showStatus(text); };
    ui.gauge = [this](int value) {
        m_gaugeForScan = false;
        if (value <= 0)
            Gauge->clearDetail(); // a transfer starts, or the bar goes
        if (value < 0) {
            Gauge->hide();
            return;
        }
        Gauge->setValue(qMin(value, 100));
        Gauge->show();
        Gauge->repaint();
    };
    ui.transferred = [this](qint64 received, qint64 total) {
        if (!Gauge->isHidden())
            Gauge->setTransferred(received, total);
    };
    // A scan shows on the bar which port and speed it probes, and leaves it as it found it.
    ui.probing = [this](quint8 port, quint32 baud, int attempt, int attempts) {
        if (port == 0) {
            if (m_gaugeForScan) {
                Gauge->clearDetail();
                Gauge->hide();
            }
            m_gaugeForScan = false;
            return;
        }
        if (Gauge->isHidden()) {
            m_gaugeForScan = true;
            Gauge->setValue(0);
            Gauge->show();
        }
        if (m_gaugeForScan)
            Gauge->setProbing(port, baud, attempt, attempts);
    };
    ui.busy = [](bool on) {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    // A scan that found nothing because a port was refused says so in a box of two lines.
    ui.hint = [this](const QString &text) {
        m_prompts.error(this, textNotConnected() + QLatin1Char('\n') + text);
    };
    return ui;
}

void TMainForm::showStatus(const QString &text)
{
    PanelMsg->setText(text);
    PanelMsg->repaint();
}

void TMainForm::btnOpenClick()
{
    showStatus(QString());
    int filterIndex = 1;
    const QString name =
        m_prompts.openFile(this, QStringLiteral("Открыть архив"),
                           QStringLiteral("файлы данных \"ТИРЕЛ-01\"|*.vlx"), &filterIndex);
    if (name.isEmpty())
        return;
    openArchiveFile(name);
}

void TMainForm::btnShelfClick()
{
    if (!m_shelf) {
        m_shelf = new TShelfForm(
            m_prompts,
            [this](const QString &path) {
                // Only when "открыть файл" could be pressed: not during an exchange or live
                // logging, which hold the work files and the window's commands.
                if (!btnOpen->isEnabled() || exchangeRunning())
                    return false;
                openArchiveFile(path, m_shelf);
                return true;
            },
            this);
        // The folder the file dialogs of archives start in: the one last saved to or opened.
        m_shelf->setFolders({FileFolders(m_app.workDir()).startFolder(QStringLiteral("vlx"))});
    }
    m_shelf->show();
    m_shelf->raise();
    m_shelf->activateWindow();
}

void TMainForm::openArchiveFile(const QString &name, QWidget *opener)
{
    showStatus(QString());
    if (!QFileInfo::exists(name)) {
        m_prompts.confirm(this, QStringLiteral("Указанный файл не найден"));
        return;
    }
    // The name alone decides, as it always has: exactly "vlx" at the end, no dot required.
    if (name.right(3) != QLatin1String("vlx")) {
        m_prompts.confirm(this, QStringLiteral("Указанный файл - \"чужой\""));
        return;
    }
    // A FIFO or a device would block the copy or never end it; no archive is that large.
    const QFileInfo info(name);
    if (!info.isFile() || info.size() > MaxArchiveFileSize) {
        m_prompts.error(this, QStringLiteral("Не удалось открыть файл %1: %2")
                                  .arg(QDir::toNativeSeparators(name),
                                       info.isFile() ? QStringLiteral("файл слишком велик")
                                                     : notRegularFileText()));
        return;
    }

    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString small = m_app.smallPath();
    QString error;
    QFile source(name);
    if (QFileInfo::exists(small) && !QFile::remove(small))
        error = QStringLiteral("Не удалось заменить рабочий файл %1")
                    .arg(QDir::toNativeSeparators(small));
    else if (!source.copy(small))
        error = QStringLiteral("Не удалось скопировать файл %1 в рабочий файл %2: %3")
                    .arg(QDir::toNativeSeparators(name), QDir::toNativeSeparators(small),
                         source.errorString());
    QApplication::restoreOverrideCursor();
    // Viewing whatever an earlier run left in the work file would show the wrong archive.
    if (!error.isEmpty()) {
        m_prompts.error(this, error);
        return;
    }

    m_app.NextView = ViewHeader;
    m_app.ArchiveKind = 0;
    m_app.ArchiveName = QFileInfo(name).completeBaseName();
    m_app.ArchiveTime = info.lastModified();
    RunViewerLoop(opener);
}

void TMainForm::RunViewerLoop(QWidget *opener)
{
    if (!m_text || !m_graph)
        return;
    // The viewers stand over the window that opened them, also where no window manager
    // orders the windows: they are its children, transient for it.
    QWidget *owner = opener ? opener->window() : m_viewerParent.data();
    for (QDialog *viewer : {static_cast<QDialog *>(m_text), static_cast<QDialog *>(m_graph)})
        if (viewer->parentWidget() != owner)
            viewer->setParent(owner, viewer->windowFlags());
    do {
        if (m_app.NextView == ViewTable || m_app.NextView == ViewHeader)
            m_text->exec();
        if (m_app.NextView == ViewChart)
            m_graph->exec();
        // Only the four values are ever stored; anything else would never end the loop.
        if (m_app.NextView > ViewClose)
            m_app.NextView = ViewClose;
    } while (m_app.NextView != ViewClose);
}

namespace {

// The one local file of a drop, or empty.
QString droppedFile(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1)
        return {};
    const QUrl url = mime->urls().constFirst();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

} // namespace

void TMainForm::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedFile(event->mimeData()).isEmpty() && !QApplication::activeModalWidget() &&
        !exchangeRunning())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent *event)
{
    const QString name = droppedFile(event->mimeData());
    if (name.isEmpty() || QApplication::activeModalWidget() || exchangeRunning())
        return;
    event->acceptProposedAction();
    // The viewers run modally; the drop itself ends first, so the file manager is not held.
    QMetaObject::invokeMethod(
        this, [this, name] { openArchiveFile(name); }, Qt::QueuedConnection);
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // A running exchange is cancelled first; the window closes when it has stopped.
    if (exchangeRunning()) {
        m_closeWhenDone = true;
        m_exchange->cancel();
        event->ignore();
        return;
    }
    m_closeWhenDone = false;
    stopLoggingForExit();
    QWidget::closeEvent(event);
}

void TMainForm::endSession()
{
    m_exchange->cancelAndWait();
    stopLoggingForExit();
    endPendingPlaceChoice();
    CloseLink(m_link);
    if (auto *endpoint = qobject_cast<DriverEndpoint *>(m_driverEndpoint))
        endpoint->close();
}

} // namespace tirel

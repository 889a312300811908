#include "app/mainform.h"

#include "app/prompts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tirel {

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
    FormDestroy();
}

void TMainForm::setViewers(TReceptForm *recept, TTextForm *text, TGraphForm *graph)
{
    m_recept = recept;
    m_text = text;
    m_graph = graph;
}

void TMainForm::buildControls()
{
    setWindowTitle(QStringLiteral("ТИРЕЛ 01М"));
    resize(507, 299);

    auto *top = new QHBoxLayout;
    btnOpen = new QPushButton(QStringLiteral("открыть файл"), this);
    btnRead = new QPushButton(QStringLiteral("считать архив"), this);
    top->addWidget(btnOpen);
    top->addStretch();
    top->addWidget(btnRead);

    Image1 = new QLabel(this);
    Image1->setAlignment(Qt::AlignCenter);

    btnReadLORT = new QPushButton(QStringLiteral("считать архивы ЛОРТ"), this);
    btnTabLORT = new QPushButton(QStringLiteral("характеристика винта"), this);
    btnLog = new QPushButton(QStringLiteral("начать запись результатов измерений ЛОРТ "), this);
    btnLog->setCheckable(true);
    btnLogRead = new QPushButton(QStringLiteral("считать массив результатов измерений ЛОРТ"), this);
    btnBlack = new QPushButton(QStringLiteral("считать таблицу винта Ч"), this);
    btnRed = new QPushButton(QStringLiteral("считать таблицу винта К"), this);
    btnBlackLoad = new QPushButton(QStringLiteral("загрузить таблицу винта Ч"), this);
    btnRedLoad = new QPushButton(QStringLiteral("загрузить таблицу винта К"), this);
    CheckBoxOld = new QCheckBox(QStringLiteral("старая версия ПО ЛОРТ"), this);
    cbNumbers = new QComboBox(this);
    chbBN = new QCheckBox(QStringLiteral("ноиер для винта Ч"), this);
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

    auto *bottom = new QHBoxLayout;
    PanelMsg = new QLabel(this);
    PanelMsg->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Gauge = new QProgressBar(this);
    Gauge->setRange(0, 100);
    Gauge->setValue(0);
    Gauge->hide();
    bottom->addWidget(PanelMsg, 1);
    bottom->addWidget(Gauge);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);

    Timer = new QTimer(this);
    Timer->setInterval(500);
}

void TMainForm::FormCreate()
{
    m_link.Connected = false;
    m_app.WorkDir = QDir::currentPath();
    m_link.WorkDir = m_app.WorkDir;
    for (QWidget *w : {static_cast<QWidget *>(cbNumbers), static_cast<QWidget *>(btnReadLORT),
                       static_cast<QWidget *>(btnTabLORT), static_cast<QWidget *>(btnLog),
                       static_cast<QWidget *>(btnLogRead), static_cast<QWidget *>(CheckBoxOld),
                       static_cast<QWidget *>(btnBlack), static_cast<QWidget *>(btnRed),
                       static_cast<QWidget *>(btnRedLoad), static_cast<QWidget *>(btnBlackLoad),
                       static_cast<QWidget *>(chbBN), static_cast<QWidget *>(meBN),
                       static_cast<QWidget *>(meRN), static_cast<QWidget *>(chbRN),
                       static_cast<QWidget *>(chbN), static_cast<QWidget *>(meN)})
        w->hide();
}

void TMainForm::FormDestroy()
{
    if (m_link.Connected)
        m_link.port.Close();
}

void TMainForm::showStatus(const QString &text)
{
    PanelMsg->setText(text);
    PanelMsg->repaint();
}

void TMainForm::btnOpenClick() {}

void TMainForm::RunViewerLoop() {}

void TMainForm::closeEvent(QCloseEvent *event)
{
    stopLoggingForExit();
    QWidget::closeEvent(event);
}

} // namespace tirel

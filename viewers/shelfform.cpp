/*
 * Shows the archives found in a list of folders in a filtered, sortable grid and opens, exports or
 * compares them. A scan runs on a worker thread that shares with the window just a
 * reference-counted block of counters, a cancel flag and the result. A timer on the window's
 * thread polls that block, and once the thread has ended the rows go into the model, the liquid
 * list is rebuilt and the filter is applied again. Opening, exporting and comparing read rows
 * through the proxy, so they follow the filter and the order on screen.
 */
#include "viewers/shelfform.h"

#include "archive/cp1251.h"
#include "archive/shelfindex.h"
#include "ui/prompts.h"
#include "viewers/compareform.h"
#include "viewers/shelfmodel.h"
#include "viewers/workfileview.h"
#include "xlsx/shelfjournal.h"
#include "xlsx/xlsxexport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tirel {

// The index path starts at the default, and nothing is scanned here. The caller can still set the
// folders, the index path and the pinned time before the first show starts a scan.
TShelfForm::TShelfForm(Prompts &prompts, std::function<bool(const QString &)> open, QWidget *parent)
    : QWidget(parent, Qt::Window), m_prompts(prompts), m_open(std::move(open)),
      m_indexPath(DefaultShelfIndexPath())
{
    buildControls();
}

TShelfForm::~TShelfForm()
{
    if (!m_thread)
        return;
    // The flag is seen at the scan's next progress call, where the callback returns false.
    // Deleting a QThread that still runs aborts the program, hence the bounded wait and the two
    // ways of disposal below.
    m_share->cancel.store(true);
    // The scan stops at its next file. A read that hangs (a share gone mid-read) must not
    // hold the window: the thread then ends on its own and takes its object with it. It
    // holds nothing of the window's, only its share of the counters and the result.
    if (m_thread->wait(QDeadlineTimer(2000))) {
        delete m_thread;
        return;
    }
    QThread *thread = m_thread;
    // Connected before isFinished() is asked: a thread that ends between the failed wait and this
    // line has already emitted its signal, and the direct check then schedules the deletion. In
    // the other order such a thread could slip through both and never be deleted.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    if (thread->isFinished())
        thread->deleteLater();
}

void TShelfForm::buildControls()
{
    setWindowTitle(QStringLiteral("архивы на диске"));
    resize(1100, 600);

    btnAddFolder = new QPushButton(QStringLiteral("добавить папку"), this);
    btnRescan = new QPushButton(QStringLiteral("обновить"), this);
    btnOpenArchive = new QPushButton(QStringLiteral("открыть"), this);
    btnExcel = new QPushButton(QStringLiteral("в Excel"), this);
    btnCompare = new QPushButton(QStringLiteral("сравнить"), this);
    auto *commands = new QHBoxLayout;
    commands->addWidget(btnAddFolder);
    commands->addWidget(btnRescan);
    commands->addStretch();
    commands->addWidget(btnCompare);
    commands->addWidget(btnExcel);
    commands->addWidget(btnOpenArchive);

    edNumber = new QLineEdit(this);
    edNumber->setPlaceholderText(QStringLiteral("№ объекта или скважины"));
    // Wide enough for its placeholder in the operator's font, and no wider.
    edNumber->setFixedWidth(edNumber->fontMetrics().horizontalAdvance(edNumber->placeholderText()) +
                            4 * edNumber->fontMetrics().averageCharWidth());
    cbLiquid = new QComboBox(this);
    // This entry stays at index 0 for the window's life. scanDone() removes and refills the
    // entries from index 1 on and falls back to this one.
    cbLiquid->addItem(QStringLiteral("любая жидкость"), QString());
    edText = new QLineEdit(this);
    edText->setPlaceholderText(QStringLiteral("текст"));
    edText->setClearButtonEnabled(true);
    // The two dates are read by applyFilter() only while their boxes are ticked, so the defaults
    // of a year ago and today limit nothing at first.
    chbFrom = new QCheckBox(QStringLiteral("с"), this);
    deFrom = new QDateEdit(QDate::currentDate().addYears(-1), this);
    chbTo = new QCheckBox(QStringLiteral("по"), this);
    deTo = new QDateEdit(QDate::currentDate(), this);
    for (QDateEdit *d : {deFrom, deTo}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    chbCopies = new QCheckBox(QStringLiteral("только копии"), this);
    lblCount = new QLabel(this);
    auto *filters = new QHBoxLayout;
    filters->addWidget(edNumber);
    filters->addWidget(cbLiquid);
    filters->addWidget(edText, 1);
    filters->addWidget(chbFrom);
    filters->addWidget(deFrom);
    filters->addWidget(chbTo);
    filters->addWidget(deTo);
    filters->addWidget(chbCopies);
    filters->addWidget(lblCount);

    m_model = new ShelfModel(this);
    m_proxy = new ShelfProxy(this);
    m_proxy->setSourceModel(m_model);
    Grid = new QTableView(this);
    Grid->setModel(m_proxy);
    Grid->setSortingEnabled(true);
    Grid->sortByColumn(-1, Qt::AscendingOrder); // the scan's path order until a click
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->setSectionsMovable(true);
    // Key presses go to the focused grid, not to this window, so Enter has to be caught through
    // the filter.
    Grid->installEventFilter(this);

    PanelMsg = new QLabel(this);
    PanelMsg->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_poll = new QTimer(this);
    m_poll->setInterval(50);
    connect(m_poll, &QTimer::timeout, this, &TShelfForm::pollScan);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(commands);
    layout->addLayout(filters);
    layout->addWidget(Grid, 1);
    layout->addWidget(PanelMsg);

    connect(btnAddFolder, &QPushButton::clicked, this, &TShelfForm::btnAddFolderClick);
    connect(btnRescan, &QPushButton::clicked, this, &TShelfForm::rescan);
    connect(btnOpenArchive, &QPushButton::clicked, this, &TShelfForm::openCurrent);
    connect(btnExcel, &QPushButton::clicked, this, &TShelfForm::btnExcelClick);
    connect(btnCompare, &QPushButton::clicked, this, &TShelfForm::btnCompareClick);
    connect(Grid, &QTableView::doubleClicked, this, &TShelfForm::openCurrent);
    connect(edNumber, &QLineEdit::textChanged, this, &TShelfForm::applyFilter);
    connect(edText, &QLineEdit::textChanged, this, &TShelfForm::applyFilter);
    connect(cbLiquid, &QComboBox::currentIndexChanged, this, &TShelfForm::applyFilter);
    connect(deFrom, &QDateEdit::dateChanged, this, &TShelfForm::applyFilter);
    connect(deTo, &QDateEdit::dateChanged, this, &TShelfForm::applyFilter);
    for (QCheckBox *c : {chbFrom, chbTo, chbCopies})
        connect(c, &QCheckBox::toggled, this, &TShelfForm::applyFilter);
    // The signals fire on changes only, so the proxy's filter and the count label get their first
    // values from this call.
    applyFilter();
}

const QVector<ShelfRow> &TShelfForm::rows() const
{
    return m_model->rows();
}

// Replaces the list and starts no scan. Paths are cleaned before they are compared, so "D:/vlx/"
// and "D:/vlx" are kept once, in the place of the first. Empty names are dropped.
void TShelfForm::setFolders(const QStringList &folders)
{
    m_folders.clear();
    for (const QString &f : folders)
        if (!f.isEmpty() && !m_folders.contains(QDir::cleanPath(f)))
            m_folders << QDir::cleanPath(f);
}

void TShelfForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later shows keep the rows already there. rescan() sets the same flag, so a scan started
    // before the window is first shown is not repeated by the show.
    if (!m_shownOnce) {
        m_shownOnce = true;
        rescan();
    }
}

bool TShelfForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            openCurrent();
            // The key is consumed here, so the table does not act on it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TShelfForm::btnAddFolderClick()
{
    const QString folder =
        m_prompts.chooseFolder(this, QStringLiteral("папка с архивами"), QStringLiteral("vlx"));
    if (folder.isEmpty())
        return;
    // A folder already in the list adds no second entry, but the scan still runs.
    setFolders(m_folders + QStringList{folder});
    rescan();
}

void TShelfForm::rescan()
{
    if (m_thread)
        return; // the commands are disabled meanwhile; a direct call waits for the end
    m_shownOnce = true;
    btnRescan->setEnabled(false);
    btnAddFolder->setEnabled(false);
    PanelMsg->setText(QStringLiteral("поиск архивов..."));
    // A new block for each scan: the counters start at zero and the cancel flag is clear, whatever
    // the previous scan left behind.
    m_share = std::make_shared<ScanShare>();
    ShelfScanOptions options;
    options.indexPath = m_indexPath;
    options.decimalSeparator = operatorDecimalSeparator();
    options.now = m_now.isValid() ? m_now : QDateTime::currentDateTime();
    // The callback and the thread's function capture this copy and not the window. The copy keeps
    // the block alive when the destructor has given up waiting and the window is gone.
    const std::shared_ptr<ScanShare> share = m_share;
    options.progress = [share](int done, int total) {
        share->done.store(done);
        share->total.store(total);
        return !share->cancel.load();
    };
    // The thread works on its own copy of the list, so setFolders() during a scan does not touch
    // the one in use.
    const QStringList folders = m_folders;
    m_thread =
        QThread::create([share, folders, options] { share->result = ScanShelf(folders, options); });
    m_thread->start();
    m_poll->start();
}

void TShelfForm::pollScan()
{
    if (!m_thread)
        return;
    if (!m_thread->isFinished()) {
        // The total stays 0 until the scan first reports progress. Until then the panel keeps the
        // search message set by rescan().
        if (m_share->total.load() > 0)
            PanelMsg->setText(QStringLiteral("чтение архивов: %1 из %2")
                                  .arg(m_share->done.load())
                                  .arg(m_share->total.load()));
        return;
    }
    m_poll->stop();
    // The result is an ordinary, unlocked object. It is touched only after the thread has ended,
    // which wait() guarantees before the thread object is deleted.
    m_thread->wait();
    delete m_thread;
    // Cleared before scanDone(), so that scanning() is already false for whoever receives
    // scanFinished(), and a receiver may start the next scan at once.
    m_thread = nullptr;
    const ShelfScan scan = std::move(m_share->result);
    m_share.reset();
    scanDone(scan);
}

void TShelfForm::scanDone(const ShelfScan &scan)
{
    btnRescan->setEnabled(true);
    btnAddFolder->setEnabled(true);
    m_model->setRows(scan.rows);

    // The liquids of the shelf, for the filter; the chosen one stays chosen.
    const QString chosen = cbLiquid->currentData().toString();
    QStringList liquids;
    for (const ShelfRow &row : scan.rows)
        if (!row.liquid.isEmpty() && !liquids.contains(row.liquid))
            liquids << row.liquid;
    std::sort(liquids.begin(), liquids.end());
    {
        // Each removal or insertion could change the current index and run the filter on a
        // half-built list. The signals are held back for this block, and applyFilter() is called
        // once after it.
        const QSignalBlocker quiet(cbLiquid);
        while (cbLiquid->count() > 1)
            cbLiquid->removeItem(1);
        for (const QString &liquid : std::as_const(liquids))
            cbLiquid->addItem(liquid, liquid);
        // findData() gives -1 when the chosen liquid is no longer on the shelf, and max() turns
        // that into 0, the entry for any liquid.
        cbLiquid->setCurrentIndex(std::max(0, cbLiquid->findData(chosen)));
    }
    applyFilter();
    Grid->resizeColumnsToContents();

    int bad = 0, copies = 0;
    for (const ShelfRow &row : scan.rows) {
        // Both counts come from the whole scan, before any filter. A copy is a row that names its
        // original, so of three rows where two name the third, two are counted.
        bad += row.good() ? 0 : 1;
        copies += row.original.isEmpty() ? 0 : 1;
    }
    QStringList shown;
    for (const QString &f : std::as_const(m_folders))
        shown << QDir::toNativeSeparators(f);
    PanelMsg->setText(QStringLiteral("архивов: %1, прочитано заново: %2, не архивов: %3, "
                                     "копий: %4; папки: %5")
                          .arg(scan.rows.size())
                          .arg(scan.filesRead)
                          .arg(bad)
                          .arg(copies)
                          .arg(shown.join(QStringLiteral("; "))));
    if (!scan.unreachable.isEmpty()) {
        QStringList gone;
        for (const QString &f : scan.unreachable)
            gone << QDir::toNativeSeparators(f);
        PanelMsg->setText(PanelMsg->text() + QStringLiteral("; недоступны: ") +
                          gone.join(QStringLiteral("; ")));
    }
    emit scanFinished();
}

void TShelfForm::applyFilter()
{
    ShelfFilter filter;
    bool ok = false;
    const int number = edNumber->text().trimmed().toInt(&ok);
    // Any text that is not a whole number from 0 up becomes -1: an empty field, "12a" and "-5"
    // alike. "0" remains a real number to look for.
    filter.objectNumber = ok && number >= 0 ? number : -1;
    filter.liquid = cbLiquid->currentData().toString();
    filter.text = edText->text();
    if (chbFrom->isChecked())
        filter.from = deFrom->date();
    if (chbTo->isChecked())
        filter.to = deTo->date();
    filter.duplicatesOnly = chbCopies->isChecked();
    m_proxy->setShelfFilter(filter);
    lblCount->setText(
        QStringLiteral("показано %1 из %2").arg(m_proxy->rowCount()).arg(m_model->rowCount()));
}

void TShelfForm::openCurrent()
{
    const QModelIndex current = Grid->currentIndex();
    // The grid's index belongs to the proxy, and rowAt() maps it back to the shelf's row. With no
    // current row nothing is opened.
    const ShelfRow *row = current.isValid() ? m_proxy->rowAt(current.row()) : nullptr;
    if (!row || !m_open)
        return;
    if (!m_open(row->entry.path))
        PanelMsg->setText(QStringLiteral("архив не открыт: идет обмен с прибором"));
}

void TShelfForm::btnExcelClick()
{
    FileRequest request;
    request.filter = QStringLiteral("книги Excel|*.xlsx");
    request.defaultSuffix = QStringLiteral("xlsx");
    request.suggestedName = QStringLiteral("Журнал регистраций.xlsx");
    request.caption = QStringLiteral("Сохранить в Excel");
    const QString path = m_prompts.saveFileAs(this, request);
    if (path.isEmpty())
        return;
    // The columns in the order the operator sees them, without those hidden.
    const QHeaderView *header = Grid->horizontalHeader();
    QVector<int> columns;
    // Walks the columns by their place on screen and collects model numbers. If the operator has
    // dragged column 4 to the front, visual 0 yields 4 and the workbook starts with it.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            columns << logical;
    }
    // The rows as filtered and sorted.
    QVector<const ShelfRow *> rows;
    // These pointers lead into the model's own rows, which a finished scan replaces. They are
    // collected after the file dialog has closed and used up by ShelfJournal() in the next step.
    for (int r = 0; r < m_proxy->rowCount(); ++r)
        rows << m_proxy->rowAt(r);
    const XlsxTable table = ShelfJournal(rows, columns, operatorDecimalSeparator());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString reason;
    const bool saved = SaveTableXlsx(table, path, &reason);
    // Restored before the result is looked at, so that an error message does not appear under the
    // wait cursor.
    QApplication::restoreOverrideCursor();
    if (!saved) {
        m_prompts.error(this, saveFailedText(path, reason));
        return;
    }
    PanelMsg->setText(QStringLiteral("журнал сохранен: %1 (%2 строк)")
                          .arg(QDir::toNativeSeparators(path))
                          .arg(table.rows.size()));
}

void TShelfForm::btnCompareClick()
{
    QVector<ShelfRow> chosen;
    QStringList refused;
    // In the grid's order, as the operator sees them.
    QModelIndexList selected = Grid->selectionModel()->selectedRows();
    // selectedRows() promises no order by row; rows picked with Ctrl may come as they were
    // clicked.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    for (const QModelIndex &index : std::as_const(selected)) {
        const ShelfRow *row = m_proxy->rowAt(index.row());
        if (!row)
            continue;
        // A readable archive without a valid start is refused too. One refused row stops the whole
        // comparison, and the message lists every refused file.
        if (row->good() && row->start.isValid())
            chosen << *row;
        else
            refused << row->file;
    }
    if (!refused.isEmpty()) {
        m_prompts.confirm(this, QStringLiteral("Не архивы, их не сравнить: %1")
                                    .arg(refused.join(QStringLiteral(", "))));
        return;
    }
    if (chosen.size() < 2 || chosen.size() > TCompareForm::MaxArchives) {
        m_prompts.confirm(this, QStringLiteral("Выберите для сравнения от 2 до %1 архивов")
                                    .arg(TCompareForm::MaxArchives));
        return;
    }
    // Created on first use and kept as a child of this window, so later comparisons reuse it and
    // it is destroyed together with the shelf.
    if (!m_compare)
        m_compare = new TCompareForm(m_prompts, this);
    QString reason;
    if (!m_compare->setArchives(chosen, &reason)) {
        m_prompts.error(this, reason);
        return;
    }
    m_compare->show();
    m_compare->raise();
}

} // namespace tirel

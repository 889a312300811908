/*
 * Shows a downloaded set of archives as a table with one row per archive, and lets the operator
 * save one or all of them or open them in the viewers. Showing the window reads the big work file
 * into m_set and fills the table; selecting a row writes that archive to the small work file, from
 * which single saves are then copied. Archives are numbered from 1 while table rows count from 0,
 * so the code converts between them. SavedFlags records which archives reached a file, and closing
 * asks about the others before both work files are deleted.
 */
#include "viewers/receptform.h"

#include "archive/cp1251.h"
#include "archive/inputfile.h"
#include "archive/recorddecoder.h"
#include "archive/savefile.h"
#include "archive/setsave.h"
#include "archive/shelf.h"
#include "archive/shelfindex.h"
#include "archive/workfiles.h"
#include "ui/filelocations.h"
#include "ui/prompts.h"
#include "viewers/viewerlook.h"
#include "viewers/workfileview.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace tirel {

namespace {

// Shared by the table's construction, its filling and fitColumns, so the three agree on the number
// of columns.
constexpr int GridColumns = 9;

// The button belongs to `parent`, which deletes it; the caller still has to put it in a layout and
// connect it.
QToolButton *makeButton(QWidget *parent, QStyle::StandardPixmap icon, const QString &hint)
{
    auto *button = new QToolButton(parent);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setIconSize(QSize(32, 32));
    return button;
}

// "сохранить все": the save picture three times over, a stack of files.
QIcon saveAllGlyph(const QIcon &save)
{
    // The copies start at 2, 10 and 18 pixels, and 18 + 30 = 48, so the last one just reaches the
    // edge of the pixmap. Later copies cover earlier ones, which gives the look of a stack.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const QPixmap one = save.pixmap(30, 30);
    for (int i = 0; i < 3; ++i)
        p.drawPixmap(2 + 8 * i, 2 + 8 * i, one);
    return QIcon(pixmap);
}

// The saved file appears under its name only once it is complete.
bool copyToFile(const QString &from, const QString &to, QString *reason)
{
    // The whole source is in memory before the target is touched, so a failed read leaves an
    // existing target as it was. The path put before the reason tells the operator which of the
    // two files failed.
    QByteArray bytes;
    if (!ReadInputFile(from, MaxArchiveFileSize, &bytes, reason)) {
        *reason = QDir::toNativeSeparators(from) + QLatin1String(": ") + *reason;
        return false;
    }
    if (!SaveFileBytes(to, bytes, reason)) {
        *reason = QDir::toNativeSeparators(to) + QLatin1String(": ") + *reason;
        return false;
    }
    return true;
}

} // namespace

// Widens columns to fill `available`, never giving one less than it needs. If the needs already
// reach or exceed the width they are returned unchanged, and the table then scrolls horizontally.
QList<int> SummaryColumnWidths(const QList<int> &needed, int available)
{
    const int total = std::accumulate(needed.begin(), needed.end(), 0);
    if (needed.isEmpty() || total >= available)
        return needed;
    // The widest needs first: a column that needs more than an even share of what is left keeps
    // its need, and the others share the rest evenly.
    QList<int> order(needed.size());
    // Sorts column indexes, not widths, so that the results can be written back to the columns
    // they belong to.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&needed](int a, int b) { return needed[a] > needed[b]; });
    int rest = available;
    int sharing = int(needed.size());
    int kept = 0;
    // Needs of 50, 200 and 60 in 361 pixels: the even share is 120, so the 200 is kept and 161
    // remain for two columns. The next share is 80, which covers 60, and the loop ends. Since the
    // needs add up to less than `available`, the last column always fits in what is left, so
    // `sharing` never drops to zero.
    while (kept < order.size() && needed[order[kept]] > rest / sharing) {
        rest -= needed[order[kept]];
        --sharing;
        ++kept;
    }
    QList<int> widths = needed;
    QList<int> shared = order.mid(kept);
    // Back to left-to-right order, so that the spare pixels of the division go to the leftmost
    // sharing columns. In the example above 161 gives 81 and 80, and the widths become 81, 200 and
    // 80, exactly 361 in all.
    std::sort(shared.begin(), shared.end());
    for (int i = 0; i < shared.size(); ++i)
        widths[shared[i]] = rest / sharing + (i < rest % sharing ? 1 : 0);
    return widths;
}

// Builds the widgets only; no archive is read until the window is shown. `runViewerLoop` is what
// the three view buttons start and may be empty.
TReceptForm::TReceptForm(AppState &app, Prompts &prompts, std::function<void()> runViewerLoop,
                         QWidget *parent)
    : QDialog(parent), m_app(app), m_prompts(prompts), m_runViewerLoop(std::move(runViewerLoop)),
      m_shelfIndex(DefaultShelfIndexPath())
{
    setWindowTitle(QStringLiteral("Краткие сведения о считанном архиве"));
    // Done before the window is first shown, because changing the flags of a visible window hides
    // it.
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    setModal(true);

    PanelBtn = new QWidget(this);
    btnSave = makeButton(PanelBtn, QStyle::SP_DialogSaveButton, QStringLiteral("сохранить файл"));
    btnSaveAll = makeButton(PanelBtn, QStyle::SP_DialogSaveButton, QStringLiteral("сохранить все"));
    btnSaveAll->setIcon(saveAllGlyph(btnSaveAll->icon()));
    btnHead = makeButton(PanelBtn, QStyle::SP_FileDialogInfoView, QStringLiteral("заголовок"));
    btnText = makeButton(PanelBtn, QStyle::SP_FileDialogDetailedView, QStringLiteral("таблица"));
    btnGraph = makeButton(PanelBtn, QStyle::SP_FileDialogContentsView, QStringLiteral("график"));
    btnGraph->setIcon(chartGlyph()); // the same picture as the text window's chart button
    auto *buttons = new QHBoxLayout(PanelBtn);
    buttons->setContentsMargins(2, 2, 2, 2);
    for (QToolButton *b : {btnSave, btnSaveAll, btnHead, btnText, btnGraph})
        buttons->addWidget(b);
    buttons->addStretch();

    HeadingTable = new QTableWidget(0, GridColumns, this);
    HeadingTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    HeadingTable->setSelectionMode(QAbstractItemView::SingleSelection);
    HeadingTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    HeadingTable->verticalHeader()->hide();
    HeadingTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    HeadingTable->horizontalHeader()->setStretchLastSection(false);
    // Titles for kind 0, as no set has been read yet; FormShow replaces them with those of the
    // real kind.
    HeadingTable->setHorizontalHeaderLabels(summaryTitles(0));
    // The header reports resizes by the program and by the operator alike. m_fitting marks the
    // program's own, so only a dragged column turns off the automatic fitting.
    connect(HeadingTable->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (!m_fitting)
            m_widthsByOperator = true;
    });

    PanelMsg = new QLabel(this);
    PanelMsg->setFrameShape(QFrame::Panel);
    PanelMsg->setFrameShadow(QFrame::Sunken);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PanelBtn);
    layout->addWidget(HeadingTable, 1);
    layout->addWidget(PanelMsg);

    // The width of the screen, as maximized: the columns share it (fitColumns), also where no
    // window manager maximizes the window.
    placeViewerWindow(this, QSize(QWIDGETSIZE_MAX, 480));

    connect(btnSave, &QToolButton::clicked, this, &TReceptForm::btnSaveClick);
    connect(btnSaveAll, &QToolButton::clicked, this, &TReceptForm::btnSaveAllClick);
    connect(btnHead, &QToolButton::clicked, this, &TReceptForm::btnHeadClick);
    connect(btnText, &QToolButton::clicked, this, &TReceptForm::btnTextClick);
    connect(btnGraph, &QToolButton::clicked, this, &TReceptForm::btnGraphClick);
    // Moving between cells of one row must not write the work file again, and a row of -1 means
    // that no cell is current. While FormShow fills the table the signal is ignored, since
    // FormShow extracts the selected archive itself at the end.
    connect(HeadingTable, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previousRow, int) {
                if (!m_filling && row >= 0 && row != previousRow)
                    HeadingTableSelectCell(row + 1);
            });
}

// exec() shows the window, and that leads through showEvent to FormShow; the call returns after
// done() has finished with the files.
int TReceptForm::showModal()
{
    setWindowState(windowState() | Qt::WindowMaximized);
    return exec();
}

void TReceptForm::showEvent(QShowEvent *event)
{
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Loading again then would clear SavedFlags and the operator's column widths.
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TReceptForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // A maximized window gets its final size after it is shown; columns the operator set stay.
    if (isVisible() && !m_widthsByOperator)
        fitColumns();
}

void TReceptForm::fitColumns()
{
    // What each column needs from the fonts' metrics (its title with the header's margins, its
    // widest text), as the screen's DPI makes them; then the columns fill the grid's width
    // beside the vertical scroll bar, and no horizontal one is needed where they fit.
    QHeaderView *header = HeadingTable->horizontalHeader();
    QList<int> needed;
    // QTableView makes sizeHintForColumn protected while its base class has it public. The call is
    // virtual, so the table's own version still runs through the cast.
    for (int c = 0; c < GridColumns; ++c)
        needed << qMax(header->sectionSizeHint(c),
                       static_cast<QAbstractItemView *>(HeadingTable)->sizeHintForColumn(c));
    // The size the viewport would have without scroll bars, so the result does not depend on
    // whether one is showing now. The hidden vertical header still knows the total height of the
    // rows, which tells whether the vertical bar will be needed.
    const QSize room = HeadingTable->maximumViewportSize();
    int available = room.width();
    if (HeadingTable->verticalHeader()->length() > room.height())
        available -= HeadingTable->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                        HeadingTable->verticalScrollBar());
    const QList<int> widths = SummaryColumnWidths(needed, available);
    // Each resizeSection emits sectionResized; without this flag the program's own widths would
    // count as the operator's and later window resizes would no longer fit the columns.
    m_fitting = true;
    for (int c = 0; c < GridColumns; ++c)
        header->resizeSection(c, widths[c]);
    m_fitting = false;
}

// Loads the set afresh on each show. A failed read is reported only at the end, once the table,
// the buttons and the flags match whatever was read.
void TReceptForm::FormShow()
{
    // Changing the rows and the current cell below emits currentCellChanged, which would otherwise
    // extract archives from a half-filled table.
    m_filling = true;

    // Read as the command-line tool reads it: a FIFO or a device at the name is refused at
    // once instead of hanging the window.
    QByteArray download;
    QString unreadable;
    const bool readable =
        ReadInputFile(m_app.bigPath(), MaxArchiveFileSize, &download, &unreadable);
    m_set = readArchiveSet(download, m_app.link.SpeedIndex, m_app.link.DeviceKind);
    // Indexed by archive number, from 1, not by table row. A newly read set starts with nothing
    // saved.
    SavedFlags.fill(false);
    m_app.ArchiveKind = m_set.ArchiveKind;

    const int count = m_set.ArchiveCount();
    HeadingTable->setUpdatesEnabled(false);
    HeadingTable->clearContents();
    HeadingTable->setRowCount(count);
    HeadingTable->setHorizontalHeaderLabels(summaryTitles(m_set.ArchiveKind));
    const QChar separator = operatorDecimalSeparator();
    for (int k = 1; k <= count; ++k) {
        // value(c) yields an empty text where a row has fewer entries than the grid has columns.
        // The table takes ownership of the items.
        const QStringList row = summaryRow(m_set, k, separator);
        for (int c = 0; c < GridColumns; ++c)
            HeadingTable->setItem(k - 1, c, new QTableWidgetItem(row.value(c)));
    }
    HeadingTable->setUpdatesEnabled(true);

    // The selection kept from the last show, when the new set still has that row.
    if (m_selectedRow < 1 || m_selectedRow > count)
        m_selectedRow = 1;
    // Only moves the highlight, as m_filling is still set; the extraction follows below, after the
    // read has been checked.
    if (count > 0)
        HeadingTable->setCurrentCell(m_selectedRow - 1, 0);
    for (QToolButton *b : {btnSave, btnSaveAll, btnHead, btnText, btnGraph})
        b->setEnabled(count > 0);
    m_filling = false;
    // Widths dragged for the previous set are given up, and the new contents are fitted from the
    // start.
    m_widthsByOperator = false;
    fitColumns();

    if (!readable) {
        m_prompts.error(this, QDir::toNativeSeparators(m_app.bigPath()) + QLatin1String(": ") +
                                  unreadable);
        return;
    }
    if (count > 0) {
        // The viewers' status panels name the archive they show.
        m_app.CurrentArchive = m_selectedRow;
        extractArchive(m_selectedRow);
    }
}

// `row` is the archive number, counted from 1. The choice is stored even if the extraction fails,
// so it matches the highlighted row.
void TReceptForm::HeadingTableSelectCell(int row)
{
    m_selectedRow = row;
    m_app.CurrentArchive = row;
    extractArchive(row);
}

// Writes archive `k` to the small work file and sets the name that goes with it. False means the
// operator has already been told why, so callers simply stop.
bool TReceptForm::extractArchive(int k)
{
    // Opened without blocking and only as a regular file: a FIFO planted at the name is
    // refused, not waited on.
    OutputFile small;
    if (!small.create(m_app.smallPath(), OutputFile::Open::Replace)) {
        m_prompts.error(this, QDir::toNativeSeparators(m_app.smallPath()) + QLatin1String(": ") +
                                  small.reason());
        return false;
    }
    const QByteArray bytes = m_set.archive(k);
    m_app.ArchiveName = archiveBaseName(k);
    // finish() is reached only after a complete write, and its failure counts as a failed
    // extraction too.
    if (small.write(bytes) != bytes.size() || !small.finish()) {
        m_prompts.error(this, QDir::toNativeSeparators(m_app.smallPath()) + QLatin1String(": ") +
                                  small.reason());
        return false;
    }
    // Checked after writing, so the work file has been replaced by this point even when false is
    // returned.
    if (!m_set.isInside(k)) {
        m_prompts.error(this, archiveOutsideText(k));
        return false;
    }
    return true;
}

// Copies the small work file, so archive `k` must have been extracted just before: by the row
// selection for the save button, by FormCloseQuery on closing.
void TReceptForm::saveArchive(int k)
{
    if (!m_set.isInside(k)) {
        m_prompts.error(this, archiveOutsideText(k));
        return;
    }
    FileRequest request;
    request.filter = saveFilter();
    request.defaultSuffix = QStringLiteral("vlx");
    request.suggestedName = archiveBaseName(k) + QStringLiteral(".vlx");
    // The close prompt asks about one archive after another: the dialog says which it saves.
    const QString start = ArchiveStartText(
        ReadRecordParameters(headerAt(m_set.archive(k)), m_set.ArchiveKind).StartStamp);
    request.caption = start.isEmpty()
                          ? QStringLiteral("Сохранение файла №%1").arg(k)
                          : QStringLiteral("Сохранение файла №%1 (начало %2)").arg(k).arg(start);
    const QByteArray bytes = m_set.archive(k);
    // Looks for earlier copies by content, not by name. The message only informs, and the save
    // dialog follows whatever the operator does with it. With 7 copies, 5 paths are listed and
    // then a line for the other 2.
    const QStringList copies = ShelfCopiesOf(m_shelfIndex, bytes);
    if (!copies.isEmpty()) {
        QStringList shown;
        for (const QString &copy : copies.mid(0, 5))
            shown << QDir::toNativeSeparators(copy);
        if (copies.size() > shown.size())
            shown << QStringLiteral("и еще %1").arg(copies.size() - shown.size());
        m_prompts.confirm(this, QStringLiteral("этот архив уже сохранен: ") +
                                    shown.join(QLatin1Char('\n')));
    }
    // An empty path means the dialog was cancelled; the archive then stays marked as not saved.
    const QString path = m_prompts.saveFileAs(this, request);
    if (path.isEmpty())
        return;
    QString reason;
    bool saved = false;
    {
        // The inner block ends the wait cursor before an error prompt can open. The shelf index
        // learns of the file only after the copy has succeeded.
        BusyCursor wait(true);
        saved = copyToFile(m_app.smallPath(), path, &reason);
        if (saved)
            RememberStoredArchives(m_shelfIndex, {{path, bytes}});
    }
    // An archive that did not reach its file must still be offered on closing, since
    // closing deletes the only copy.
    if (!saved) {
        m_prompts.error(this, QStringLiteral("Файл №%1 не сохранен: ").arg(k) + reason);
        return;
    }
    SavedFlags[k] = true;
}

// The selected row's archive is the one in the small work file, as selecting it extracted it.
void TReceptForm::btnSaveClick()
{
    if (m_set.ArchiveCount() > 0)
        saveArchive(m_selectedRow);
}

// Drops only the last extension, so dots inside the name stay. Used both as the offered file name
// and as the name the viewers get in m_app.
QString TReceptForm::archiveBaseName(int k) const
{
    return QFileInfo(ArchiveFileName(m_set, k)).completeBaseName();
}

// Saves straight from m_set in memory, so the small work file and the selection stay as they are.
void TReceptForm::btnSaveAllClick()
{
    const int count = m_set.ArchiveCount();
    if (count == 0)
        return;
    const QString folder = m_prompts.chooseFolder(
        this, QStringLiteral("Сохранить все архивы в папку"), FileKind(saveFilter()));
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    QStringList present;
    for (int k = 1; k <= count; ++k) {
        const QString name = ArchiveFileName(m_set, k);
        // Archives reaching outside the download are skipped by the save, so a file with such a
        // name is not in danger and is not asked about.
        if (m_set.isInside(k) && QFileInfo::exists(dir.filePath(name)))
            present << name;
    }
    SetSaveRequest request;
    request.dir = folder;
    request.skipOutside = true;
    request.shelfIndexPath = m_shelfIndex;
    if (!present.isEmpty()) {
        // With 12 files present, 10 are named and a last line counts the other 2, which keeps the
        // prompt to a readable size.
        QStringList shownNames = present.mid(0, 10);
        if (present.size() > shownNames.size())
            shownNames << QStringLiteral("и еще %1").arg(present.size() - shownNames.size());
        const Answer answer = m_prompts.ask(
            this,
            QStringLiteral("В папке %1 уже есть файлы:\n%2\nЗаменить их?\n"
                           "(\"Нет\" - сохранить только остальные архивы)")
                .arg(QDir::toNativeSeparators(folder), shownNames.join(QLatin1Char('\n'))),
            {Answer::Yes, Answer::No, Answer::Cancel});
        // Only an explicit yes or no goes on; cancelling leaves the folder untouched.
        if (answer != Answer::Yes && answer != Answer::No)
            return;
        request.replaceExisting = answer == Answer::Yes;
    }

    // The set goes in whole or not at all: a failure leaves the folder as it was, and every
    // archive is still offered on closing.
    SetSaveResult result;
    {
        BusyCursor wait(true);
        result = SaveArchiveSet(m_set, request);
    }
    // Skipped archives are listed here even when the rest were saved, so an error message does not
    // by itself mean that nothing was written.
    QStringList failures;
    for (int k : std::as_const(result.outside))
        failures << archiveOutsideText(k);
    if (result.saved) {
        // Only the numbers reported as written are marked; those skipped or left out by the answer
        // "Нет" are asked about on closing.
        for (int k : std::as_const(result.numbers))
            SavedFlags[k] = true;
    } else if (result.failedNumber > 0) {
        // Path and reason go into one arg() call, so a percent sign followed by a digit in the
        // path is not taken for a placeholder.
        failures << QStringLiteral("Файл №%1 не сохранен: %2: %3")
                        .arg(result.failedNumber)
                        .arg(QDir::toNativeSeparators(result.failedPath), result.reason);
    } else {
        failures << result.reason; // the folder: busy, or not to be written
    }
    // A set that a killed run had left half in place there was finished first.
    const QString finished =
        result.finished.isEmpty() ? QString() : result.finished + QLatin1Char('\n');
    if (!failures.isEmpty())
        m_prompts.error(this, finished + failures.join(QLatin1Char('\n')));
    else
        m_prompts.confirm(this, finished + QStringLiteral("Сохранено архивов: %1 в папке %2")
                                               .arg(result.numbers.size())
                                               .arg(QDir::toNativeSeparators(folder)));
}

// Opens the viewers at `view`. An empty set has no extracted archive to show, and the check on
// m_runViewerLoop matters because calling an empty std::function throws.
void TReceptForm::runViews(ViewValue view)
{
    if (m_set.ArchiveCount() == 0)
        return;
    m_app.NextView = view;
    if (m_runViewerLoop)
        m_runViewerLoop();
}

void TReceptForm::btnHeadClick()
{
    runViews(ViewHeader);
}

void TReceptForm::btnTextClick()
{
    runViews(ViewTable);
}

void TReceptForm::btnGraphClick()
{
    runViews(ViewChart);
}

// Goes through the archives not yet marked as saved: with 2 of 3 saved, it asks about the third
// alone. "No" passes on to the next one, "no to all" ends the questions.
void TReceptForm::FormCloseQuery()
{
    for (int k = 1; k <= m_set.ArchiveCount(); ++k) {
        if (SavedFlags[k])
            continue;
        const Answer answer =
            m_prompts.ask(this, QStringLiteral("Файл №%1 не был сохранен. Сохранить?").arg(k),
                          {Answer::Yes, Answer::No, Answer::NoToAll});
        if (answer == Answer::NoToAll)
            break;
        // Extraction comes first because saveArchive copies the small work file, which still holds
        // another archive. If it fails, the message has been shown and the save is skipped.
        if (answer == Answer::Yes && extractArchive(k))
            saveArchive(k);
    }
}

// Must follow FormCloseQuery: after this neither the work files nor m_set hold the archives any
// more.
void TReceptForm::FormClose()
{
    QFile::remove(m_app.bigPath());
    QFile::remove(m_app.smallPath());
    m_set = ArchiveSet();
}

// Accepting, rejecting and closing the dialog all end up here, so the questions are asked however
// the window is left.
void TReceptForm::done(int result)
{
    // QDialog::done hides the window, so a further call finds it invisible and neither asks nor
    // deletes a second time. The questions come before hiding, while the window can still be their
    // parent on screen.
    if (isVisible()) {
        FormCloseQuery();
        FormClose();
    }
    QDialog::done(result);
}

} // namespace tirel

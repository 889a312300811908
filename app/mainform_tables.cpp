/*
 * Loads a table or propeller characteristic file into the measuring unit and reads tables back
 * from it. The three upload buttons share one path: connect to the unit, choose a file, upload it.
 * Work with the unit goes through runExchange as two callbacks, one that talks over m_link and one
 * that then updates the window. If the upload ends with a place still to be chosen, the link stays
 * open and m_tables.placeChoicePending is set, and cbNumbersSelect finishes the job over that same
 * link. Starting another upload or a readback first drops such a waiting choice.
 */
#include "app/mainform.h"

#include "app/exchangerunner.h"
#include "tables/placeselection.h"
#include "tables/tablereadback.h"
#include "tables/tableupload.h"
#include "ui/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace tirel {

namespace {

// The order of the two filters matters: the dialog's index counts from 1, and uploadChosenTable
// takes index 2 (*.txt) as a characteristic.
const QString &tableDialogFilter()
{
    static const QString filter =
        QStringLiteral("файл-таблица для ЛОРТ|*.tbl|файл-характеристика винта|*.txt");
    return filter;
}

} // namespace

void TMainForm::connectTables()
{
    // Three digit places and nothing else, typed over as in an edit mask: typing over "102"
    // gives 202, 252, 250, never a fourth digit or a shorter number on the way. text() leaves
    // out the blanks of empty places.
    for (QLineEdit *edit : {meBN, meRN, meN}) {
        // Read before the mask goes on and written back after it, so that the text already in the
        // field passes through the mask.
        const QString text = edit->text();
        edit->setInputMask(QStringLiteral("000; "));
        edit->setText(text);
    }
    cbNumbers->setEditable(false);

    // Connected only after the masks are set, so the setText above raises no bad-value message.
    // The button is passed on as sender, which is how the shared handlers tell the propellers
    // apart.
    connect(btnTabLORT, &QPushButton::clicked, this, [this] { btnTabLORTClick(btnTabLORT); });
    connect(btnBlackLoad, &QPushButton::clicked, this, &TMainForm::btnBlackLoadClick);
    connect(btnRedLoad, &QPushButton::clicked, this, &TMainForm::btnRedLoadClick);
    connect(btnRed, &QPushButton::clicked, this, [this] { btnRedClick(btnRed); });
    connect(btnBlack, &QPushButton::clicked, this, &TMainForm::btnBlackClick);
    connect(chbBN, &QCheckBox::toggled, this, &TMainForm::chbBNClick);
    connect(chbRN, &QCheckBox::toggled, this, &TMainForm::chbRNClick);
    connect(chbN, &QCheckBox::toggled, this, &TMainForm::chbNClick);
    connect(meBN, &QLineEdit::textChanged, this, &TMainForm::meBNChange);
    connect(meRN, &QLineEdit::textChanged, this, &TMainForm::meRNChange);
    connect(meN, &QLineEdit::textChanged, this, &TMainForm::meNChange);
    // activated comes from the operator's pick alone, also when the current entry is picked again;
    // filling the list and setting its index in code do not start a place choice.
    connect(cbNumbers, &QComboBox::activated, this, &TMainForm::cbNumbersSelect);
}

// Drops a place choice that was left waiting and closes the link kept open for it. Without a
// waiting choice it does nothing, so both operations can call it first.
void TMainForm::endPendingPlaceChoice()
{
    if (!m_tables.placeChoicePending)
        return;
    m_tables.placeChoicePending = false;
    cbNumbers->hide();
    CloseLink(m_link);
}

void TMainForm::btnTabLORTClick(QObject *sender)
{
    endPendingPlaceChoice();
    // The callbacks hold copies of this pointer, so the lock object lives through the scan, the
    // file dialog and the upload.
    auto workLock = std::make_shared<FolderLock>();
    if (!takeWorkFolder(*workLock))
        return;
    // First the unit, then the file: the scan runs before the dialog opens.
    runExchange([this] { ConnectMeasuringUnit(m_link); },
                [this, sender, workLock](bool cancelled) {
                    if (cancelled) {
                        showCancelled();
                        return;
                    }
                    if (!closing())
                        uploadChosenTable(sender, workLock);
                });
}

// Second half of an upload, entered with the link already connected: a return before the exchange
// starts must close the link itself.
void TMainForm::uploadChosenTable(QObject *sender, const std::shared_ptr<FolderLock> &workLock)
{
    // A local copy: the remembered filter changes only when a file is really chosen.
    int filterIndex = m_tables.lastFilterIndex;
    const QString path =
        m_prompts.openFile(this, QStringLiteral("Открыть таблицу или характеристику винта"),
                           tableDialogFilter(), &filterIndex);
    if (path.isEmpty()) {
        CloseLink(m_link);
        return;
    }
    m_tables.lastFilterIndex = filterIndex;

    // Widget values are copied into the request here, so the exchange callback reads no widget,
    // and a later change in the window does not alter a running upload.
    UploadRequest request;
    request.path = path;
    request.characteristic = filterIndex == 2;
    request.oldSoftware = CheckBoxOld->isChecked();
    // The defaults must agree with those of the change handlers: 100 for meBN, 101 for meRN, 102
    // for meN.
    QLineEdit *numberEdit = meN;
    QString numberDefault = QStringLiteral("102");
    if (sender == btnBlackLoad) {
        request.propeller = Propeller::Black;
        request.typed = {chbBN->isChecked(), meBN->text()};
        numberEdit = meBN;
        numberDefault = QStringLiteral("100");
    } else if (sender == btnRedLoad) {
        request.propeller = Propeller::Red;
        request.typed = {chbRN->isChecked(), meRN->text()};
        numberEdit = meRN;
        numberDefault = QStringLiteral("101");
    } else {
        request.propeller = Propeller::Star;
        request.typed = {chbN->isChecked(), meN->text()};
    }

    auto result = std::make_shared<UploadResult>();
    runExchange(
        [this, request, result] {
            // The replace question is the window's: the upload waits for its answer.
            *result = UploadTable(m_link, m_tables, request, [this](quint16 number) {
                return m_exchange->ask<bool>(
                    [this, number] {
                        // Any answer but Yes counts as a refusal.
                        return m_prompts.ask(this, TableTexts::replaceQuestion(number),
                                             {Answer::Yes, Answer::No}) == Answer::Yes;
                    },
                    false);
            });
        },
        [this, request, result, numberEdit, numberDefault, workLock](bool cancelled) {
            // A cancel that arrives after the table was loaded or its file created is too late to
            // matter: the real result is reported instead.
            if (cancelled && result->outcome != UploadOutcome::Loaded &&
                result->outcome != UploadOutcome::TableFileCreated) {
                showCancelled();
                return;
            }
            // The cases that return have had their say or need none; the remaining outcomes go on
            // to the common message below.
            switch (result->outcome) {
            case UploadOutcome::PlaceChoicePending:
                // With the window closing nobody can pick a place, so the link is closed instead
                // of being kept for the choice.
                if (closing()) {
                    CloseLink(m_link);
                    return;
                }
                m_prompts.confirm(this, TableTexts::choosePlace());
                cbNumbers->clear();
                // Entries keep the order of SlotNumbers, because the index picked, not the number
                // shown, is what cbNumbersSelect sends.
                for (quint16 number : m_tables.SlotNumbers)
                    cbNumbers->addItem(QString::number(number));
                cbNumbers->setCurrentIndex(0);
                cbNumbers->show();
                m_tables.placeChoicePending = true;
                return;
            case UploadOutcome::BadTypedNumber:
                // Nothing was sent; the field gets its default back, as a value below 3 does.
                numberEdit->setText(numberDefault);
                m_prompts.errorCaptioned(this, TableTexts::badValueCaption(),
                                         TableTexts::badValue());
                return;
            case UploadOutcome::ReplaceDeclined:
                return;
            default:
                break;
            }
            const OutcomeMessage message = uploadMessage(*result, request.oldSoftware);
            // While the window closes, only a status message is still shown; other kinds are
            // dropped.
            if (!closing() || message.kind == MessageKind::Status)
                showOutcome(message);
        });
}

void TMainForm::btnBlackLoadClick()
{
    btnTabLORTClick(btnBlackLoad);
}

void TMainForm::btnRedLoadClick()
{
    btnTabLORTClick(btnRedLoad);
}

// Reads a table back from the unit. Only btnBlack as sender selects the black one; any other
// sender means red.
void TMainForm::btnRedClick(QObject *sender)
{
    endPendingPlaceChoice();
    auto workLock = std::make_shared<FolderLock>();
    if (!takeWorkFolder(*workLock))
        return;
    struct Result {
        // This value stands if the exchange ends before ReadTableBack has returned.
        ReadbackOutcome outcome = ReadbackOutcome::NoConnection;
        QString errorText;
    };
    auto result = std::make_shared<Result>();
    const bool black = sender == btnBlack;
    runExchange([this, result,
                 black] { result->outcome = ReadTableBack(m_link, black, &result->errorText); },
                [this, result, workLock](bool cancelled) {
                    // Done first, so the button comes up after a cancel or a failure too.
                    btnLog->setChecked(false);
                    if (cancelled && result->outcome != ReadbackOutcome::Done) {
                        showCancelled();
                        return;
                    }
                    if (result->outcome == ReadbackOutcome::FileError && !closing())
                        m_prompts.error(this, result->errorText);
                });
}

void TMainForm::btnBlackClick()
{
    btnRedClick(btnBlack);
}

// Only the visibility changes here. The field keeps its text while hidden, and the upload request
// carries the box's state together with that text.
void TMainForm::chbBNClick()
{
    meBN->setVisible(chbBN->isChecked());
}

void TMainForm::chbRNClick()
{
    meRN->setVisible(chbRN->isChecked());
}

void TMainForm::chbNClick()
{
    meN->setVisible(chbN->isChecked());
}

namespace {

// A field below 3 (0, 1 and 2 are the codes of Ч, К and "*") or without a number gets its
// default back. Setting the default is a change of its own, and passes.
bool numberFieldAccepted(QLineEdit *edit, const QString &defaultText)
{
    if (typedNumberValue(edit->text(), nullptr))
        return true;
    // textChanged fires inside setText, so the change handler runs again nested in this call. The
    // default passes there, which ends the recursion after one round and leaves a single message,
    // shown when the field is already corrected.
    edit->setText(defaultText);
    return false;
}

} // namespace

void TMainForm::meBNChange()
{
    if (!numberFieldAccepted(meBN, QStringLiteral("100")))
        m_prompts.errorCaptioned(this, TableTexts::badValueCaption(), TableTexts::badValue());
}

void TMainForm::meRNChange()
{
    if (!numberFieldAccepted(meRN, QStringLiteral("101")))
        m_prompts.errorCaptioned(this, TableTexts::badValueCaption(), TableTexts::badValue());
}

void TMainForm::meNChange()
{
    if (!numberFieldAccepted(meN, QStringLiteral("102")))
        m_prompts.errorCaptioned(this, TableTexts::badValueCaption(), TableTexts::badValue());
}

void TMainForm::cbNumbersSelect(int index)
{
    // Valid picks are 0 to 19, and only while an upload is waiting for its place.
    if (!m_tables.placeChoicePending || index < 0 || index >= 20)
        return;
    // Any answer but Yes leaves the list and the link as they are; the operator may pick again.
    if (m_prompts.ask(this, TableTexts::areYouSure(), {Answer::Yes, Answer::No}) != Answer::Yes)
        return;
    cbNumbers->hide();
    // Cleared before the exchange starts: the link is now in use, and endPendingPlaceChoice would
    // close it if the choice still counted as waiting.
    m_tables.placeChoicePending = false;

    // Starts as a failure, so an exchange that ends before SendPlaceChoice returns is never taken
    // for a loaded table.
    auto outcome = std::make_shared<PlaceOutcome>(PlaceOutcome::CommandNotAcknowledged);
    runExchange([this, outcome, index] { *outcome = SendPlaceChoice(m_link, m_tables, index); },
                [this, outcome](bool cancelled) {
                    if (cancelled && *outcome != PlaceOutcome::Loaded) {
                        showCancelled();
                        return;
                    }
                    const OutcomeMessage message = placeMessage(*outcome, m_tables);
                    if (!closing() || message.kind == MessageKind::Status)
                        showOutcome(message);
                });
}

} // namespace tirel

/*
 * Shows the modal message boxes and file dialogs behind the Prompts interface. A file dialog takes
 * a "text|*.ext" filter, which is used twice: FileKind() makes it the key of the remembered
 * folder, and qtFilters() makes it the entries Qt shows. The dialog starts in the folder m_folders
 * gives for that key, and an accepted choice goes back through remember(), so the next dialog of
 * that kind opens there. A cancelled dialog returns an empty string and leaves both the remembered
 * folder and the caller's filter index as they were.
 */
#include "ui/prompts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

namespace tirel {

namespace {

// "text|*.ext|text|*.ext" -> Qt's "text (*.ext);;text (*.ext)".
QStringList qtFilters(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Takes the parts in pairs: "PNG|*.png|PDF|*.pdf" has four, giving "PNG (*.png)" and "PDF
    // (*.pdf)". A last text without a pattern is dropped. One entry comes out per pair, in order,
    // which is what lets callers use a 1-based filter index on the list.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + QLatin1String(" (") + parts[i + 1] + QLatin1Char(')');
    return out;
}

// "text (*.pdf)" -> "pdf"; empty for a pattern without one extension.
QString filterSuffix(const QString &qtFilter)
{
    const int at = qtFilter.lastIndexOf(QLatin1String("(*."));
    if (at < 0 || !qtFilter.endsWith(QLatin1Char(')')))
        return {};
    // For "text (*.pdf)" the match is at 5, mid(8) is "pdf)" and chopped(1) leaves "pdf".
    // "(*.png;*.jpg)" leaves "png;*.jpg", whose star marks it as more than one extension, so the
    // result is empty, as it is for "(*.*)".
    const QString suffix = qtFilter.mid(at + 3).chopped(1);
    return suffix.contains(QLatin1Char('*')) || suffix.contains(QLatin1Char(' ')) ? QString()
                                                                                  : suffix;
}

QFileDialog::Options dialogOptions()
{
    // Native dialogs cannot be driven without a desktop session.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return QFileDialog::DontUseNativeDialog;
    return {};
}

void showBox(QWidget *parent, QMessageBox::Icon icon, const QString &caption, const QString &text)
{
    // exec() runs the box modally, so the caller goes on only after it is closed.
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace

// The work directory is the current directory at start-up, as the main window fixes it.
DialogPrompts::DialogPrompts(const QString &workDir) : m_folders(workDir) {}

// An acknowledgement only: there is one button and no result. A real choice goes through ask().
void DialogPrompts::confirm(QWidget *parent, const QString &text)
{
    showBox(parent, QMessageBox::Question, QStringLiteral("Confirm"), text);
}

void DialogPrompts::error(QWidget *parent, const QString &text)
{
    showBox(parent, QMessageBox::Critical, QStringLiteral("Error"), text);
}

void DialogPrompts::errorCaptioned(QWidget *parent, const QString &caption, const QString &text)
{
    showBox(parent, QMessageBox::Critical, caption, text);
}

Answer DialogPrompts::ask(QWidget *parent, const QString &text, const QList<Answer> &buttons)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), text, QMessageBox::NoButton,
                    parent);
    for (Answer a : buttons) {
        switch (a) {
        case Answer::Yes:
            box.addButton(QMessageBox::Yes);
            break;
        case Answer::No:
            box.addButton(QMessageBox::No);
            break;
        case Answer::NoToAll:
            box.addButton(QMessageBox::NoToAll);
            break;
        case Answer::Ok:
            box.addButton(QMessageBox::Ok);
            break;
        case Answer::Cancel:
            box.addButton(QMessageBox::Cancel);
            break;
        // Closed is a result, not a button, so it adds nothing to the box.
        case Answer::Closed:
            break;
        }
    }
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    // Read after exec(), as there is no clicked button before. Null is tested first because
    // standardButton() is then asked about the button itself.
    if (!clicked)
        return Answer::Closed;
    switch (box.standardButton(clicked)) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::NoToAll:
        return Answer::NoToAll;
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    default:
        return Answer::Closed;
    }
}

QString DialogPrompts::openFile(QWidget *parent, const QString &caption, const QString &filter,
                                int *filterIndex)
{
    const QString kind = FileKind(filter);
    const QStringList filters = qtFilters(filter);
    QFileDialog dialog(parent, caption);
    // Qt wants the options set before other properties, DontUseNativeDialog above all, as they
    // decide which kind of dialog receives those properties.
    dialog.setOptions(dialogOptions());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDirectory(m_folders.startFolder(kind));
    dialog.setNameFilters(filters);
    // A null filterIndex means the first entry. An index outside 1..size selects nothing, so the
    // dialog keeps its own default.
    const int start = filterIndex ? *filterIndex : 1;
    if (start >= 1 && start <= filters.size())
        dialog.selectNameFilter(filters[start - 1]);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // Back to 1-based: the second entry is found at 1 and reported as 2. An entry not found in the
    // list gives -1 + 1 = 0.
    if (filterIndex)
        *filterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    QString chosen = dialog.selectedFiles().constFirst();
    m_folders.remember(kind, chosen);
    return chosen;
}

QString DialogPrompts::saveFile(QWidget *parent, const QString &filter,
                                const QString &defaultSuffix)
{
    // The request is local, so the entry the user picks is not reported; callers that need it use
    // saveFileAs().
    FileRequest request;
    request.filter = filter;
    request.defaultSuffix = defaultSuffix;
    return saveFileAs(parent, request);
}

SaveStart DialogPrompts::saveStart(const FileRequest &request) const
{
    // fileName() drops any folder in the suggestion: "out/a.vlx" offers "a.vlx", in the remembered
    // folder rather than in "out". An empty suggestion stays empty, and saveFileAs() then fills in
    // no name.
    return {QDir::toNativeSeparators(m_folders.startFolder(FileKind(request.filter))),
            QFileInfo(request.suggestedName).fileName()};
}

QString DialogPrompts::saveFileAs(QWidget *parent, FileRequest &request)
{
    const QString kind = FileKind(request.filter);
    const QStringList filters = qtFilters(request.filter);
    QFileDialog dialog(parent);
    dialog.setOptions(dialogOptions());
    if (!request.caption.isEmpty())
        dialog.setWindowTitle(request.caption);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
        dialog.selectNameFilter(filters[request.filterIndex - 1]);
    dialog.setDefaultSuffix(request.defaultSuffix);
    // Picking another entry (PNG or PDF) changes the extension of the name in the box with it.
    // A native dialog does that itself, and any name given to it while it runs would reach its
    // name box with the folder in front.
    if (dialog.testOption(QFileDialog::DontUseNativeDialog)) {
        // The lambda refers to the local dialog, which is also the connection's context, so it
        // cannot run once the dialog is gone. The filters are copied into it.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog, filters](const QString &picked) {
                             const QString suffix = filterSuffix(picked);
                             if (suffix.isEmpty())
                                 return;
                             // Set before the name is looked at, so that a name typed later
                             // without an extension also gets the new one.
                             dialog.setDefaultSuffix(suffix);
                             const QStringList typed = dialog.selectedFiles();
                             // With nothing typed, selectedFiles() can give the folder shown; its
                             // name must not be taken for a file name.
                             if (typed.isEmpty() || QFileInfo(typed.constFirst()).isDir())
                                 return;
                             const QString name = QFileInfo(typed.constFirst()).fileName();
                             for (const QString &f : filters) {
                                 const QString old = QLatin1Char('.') + filterSuffix(f);
                                 // Only an extension the filters list is replaced: with PNG and
                                 // PDF entries and PDF picked, "flow.PNG" loses 4 characters and
                                 // becomes "flow.pdf", while "flow.v2" is left alone. The size
                                 // test skips entries without a single extension, for which old is
                                 // just ".".
                                 if (old.size() > 1 && name.endsWith(old, Qt::CaseInsensitive)) {
                                     dialog.selectFile(name.chopped(old.size()) + QLatin1Char('.') +
                                                       suffix);
                                     return;
                                 }
                             }
                         });
    }
    const SaveStart start = saveStart(request);
    // Folder first, then the bare name, so that the name is taken relative to this folder.
    dialog.setDirectory(start.folder);
    if (!start.name.isEmpty())
        dialog.selectFile(start.name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    request.filterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    QString chosen = dialog.selectedFiles().constFirst();
    m_folders.remember(kind, chosen);
    return chosen;
}

// The key comes straight from the caller here, as there is no filter to derive it from. It shares
// its entry with the file dialogs of the same kind, so choosing a folder moves their start too.
QString DialogPrompts::chooseFolder(QWidget *parent, const QString &caption, const QString &kind)
{
    QFileDialog dialog(parent, caption);
    dialog.setOptions(dialogOptions() | QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDirectory(m_folders.startFolder(kind));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    QString chosen = dialog.selectedFiles().constFirst();
    // remember() keeps a folder as it is, where for a file it would keep the parent.
    m_folders.remember(kind, chosen);
    return chosen;
}

} // namespace tirel

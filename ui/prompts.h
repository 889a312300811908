#pragma once

#include "ui/filelocations.h"

#include <QList>
#include <QString>

class QWidget;

namespace tirel {

enum class Answer { Ok, Yes, No, NoToAll, Cancel, Closed };

// A file dialog with more to say than its filter: the name it offers, its caption, and the
// filter entry it opens on (which receives the entry chosen). The dialog starts in the folder
// last used for this kind of file (the extension of the filter's first entry).
struct FileRequest {
    QString filter;        // "text|*.ext|text|*.ext"
    QString defaultSuffix; // added to a name typed without one
    QString suggestedName; // file name offered by a save dialog, no folder
    QString caption;       // empty: the platform's own
    int filterIndex = 1;   // 1-based
};

// Every modal message box and file dialog goes through here, so tests can script them.
class Prompts {
public:
    virtual ~Prompts() = default;
    // Confirmation box: question icon, caption "Confirm", one OK button.
    virtual void confirm(QWidget *parent, const QString &text) = 0;
    // Error box: error icon, caption "Error", one OK button.
    virtual void error(QWidget *parent, const QString &text) = 0;
    // Error icon with a caption of its own (the driver start error, "недопустимое значение").
    virtual void errorCaptioned(QWidget *parent, const QString &caption, const QString &text) = 0;
    // Confirmation box with the given buttons (Yes, No, NoToAll, Ok); Closed when dismissed.
    virtual Answer ask(QWidget *parent, const QString &text, const QList<Answer> &buttons) = 0;
    // File-open dialog with the program's caption. `filter` in the form "text|*.ext|text|*.ext";
    // `filterIndex` is the 1-based entry to select first and receives the entry chosen. Empty
    // when cancelled.
    virtual QString openFile(QWidget *parent, const QString &caption, const QString &filter,
                             int *filterIndex) = 0;
    // File-save dialog that asks before replacing a file. Empty when cancelled.
    virtual QString saveFile(QWidget *parent, const QString &filter,
                             const QString &defaultSuffix) = 0;
    // File-save dialog as above, offering a name, with a caption. Empty when cancelled.
    virtual QString saveFileAs(QWidget *parent, FileRequest &request)
    {
        return saveFile(parent, request.filter, request.defaultSuffix);
    }
    // Folder dialog for a kind of file ("vlx"). Empty when cancelled.
    virtual QString chooseFolder(QWidget *parent, const QString &caption, const QString &kind)
    {
        Q_UNUSED(parent);
        Q_UNUSED(caption);
        Q_UNUSED(kind);
        return {};
    }
};

// Where a save dialog starts: the folder kept for the kind of file, in the platform's own form
// ("C:\\Users\\...\\Documents" on Windows), and the name it offers alone, with no folder.
// The two go to the dialog separately: a native dialog given a path as the name puts the path
// into its name box, where Windows refuses the forward slashes.
struct SaveStart {
    QString folder;
    QString name;
};

// The real boxes and dialogs (QMessageBox, QFileDialog). The dialogs start in the folder
// last used for their kind of file and remember the folder chosen.
class DialogPrompts : public Prompts {
public:
    // `workDir`: the program's work directory, where no dialog starts.
    explicit DialogPrompts(const QString &workDir);
    SaveStart saveStart(const FileRequest &request) const;
    void confirm(QWidget *parent, const QString &text) override;
    void error(QWidget *parent, const QString &text) override;
    void errorCaptioned(QWidget *parent, const QString &caption, const QString &text) override;
    Answer ask(QWidget *parent, const QString &text, const QList<Answer> &buttons) override;
    QString openFile(QWidget *parent, const QString &caption, const QString &filter,
                     int *filterIndex) override;
    QString saveFile(QWidget *parent, const QString &filter, const QString &defaultSuffix) override;
    QString saveFileAs(QWidget *parent, FileRequest &request) override;
    QString chooseFolder(QWidget *parent, const QString &caption, const QString &kind) override;

    FileFolders &folders() { return m_folders; }

private:
    FileFolders m_folders;
};

} // namespace tirel

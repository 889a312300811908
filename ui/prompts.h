#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace tirel {

enum class Answer { Ok, Yes, No, NoToAll, Cancel, Closed };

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
    // File-open dialog. `filter` in the form "text|*.ext|text|*.ext"; `filterIndex` is the
    // 1-based entry to select first and receives the entry chosen. Empty when cancelled.
    virtual QString openFile(QWidget *parent, const QString &filter, int *filterIndex) = 0;
    // File-save dialog that asks before replacing a file. Empty when cancelled.
    virtual QString saveFile(QWidget *parent, const QString &filter,
                             const QString &defaultSuffix) = 0;
};

// The real boxes and dialogs (QMessageBox, QFileDialog).
class DialogPrompts : public Prompts {
public:
    void confirm(QWidget *parent, const QString &text) override;
    void error(QWidget *parent, const QString &text) override;
    void errorCaptioned(QWidget *parent, const QString &caption, const QString &text) override;
    Answer ask(QWidget *parent, const QString &text, const QList<Answer> &buttons) override;
    QString openFile(QWidget *parent, const QString &filter, int *filterIndex) override;
    QString saveFile(QWidget *parent, const QString &filter, const QString &defaultSuffix) override;
};

} // namespace tirel

#pragma once

#include "ui/prompts.h"

#include <QQueue>
#include <QStringList>

// Prompts for tests: records every box and answers from queues filled by the test.
class ScriptedPrompts : public tirel::Prompts {
public:
    struct Shown {
        QString kind; // "confirm", "error", "errorCaptioned", "ask", "open", "save", "folder"
        QString caption;
        QString text;
        QString suggestedName; // the name a save dialog offered

        Shown() = default;
        Shown(const QString &k, const QString &c, const QString &t, const QString &name = {})
            : kind(k), caption(c), text(t), suggestedName(name)
        {}
    };
    QList<Shown> shown;
    QQueue<tirel::Answer> answers;   // for ask(); Closed when empty
    QQueue<QString> openPaths;       // for openFile(); cancelled when empty
    QQueue<int> openFilterIndexes;   // entry the operator picks; the offered one when empty
    QQueue<QString> savePaths;       // for saveFile(); cancelled when empty
    QList<int> offeredFilterIndexes; // entry each open dialog was opened on
    QQueue<int> saveFilterIndexes;   // entry the operator picks in a save dialog
    QQueue<QString> folderPaths;     // for chooseFolder(); cancelled when empty

    void confirm(QWidget *, const QString &text) override
    {
        shown.append({"confirm", "Confirm", text});
    }
    void error(QWidget *, const QString &text) override { shown.append({"error", "Error", text}); }
    void errorCaptioned(QWidget *, const QString &caption, const QString &text) override
    {
        shown.append({"errorCaptioned", caption, text});
    }
    tirel::Answer ask(QWidget *, const QString &text, const QList<tirel::Answer> &) override
    {
        shown.append({"ask", "Confirm", text});
        return answers.isEmpty() ? tirel::Answer::Closed : answers.dequeue();
    }
    QString openFile(QWidget *, const QString &caption, const QString &filter,
                     int *filterIndex) override
    {
        shown.append({"open", caption, filter});
        offeredFilterIndexes.append(filterIndex ? *filterIndex : 0);
        if (openPaths.isEmpty())
            return {};
        if (filterIndex && !openFilterIndexes.isEmpty())
            *filterIndex = openFilterIndexes.dequeue();
        return openPaths.dequeue();
    }
    QString saveFile(QWidget *, const QString &filter, const QString &) override
    {
        shown.append({"save", QString(), filter});
        return savePaths.isEmpty() ? QString() : savePaths.dequeue();
    }

    QString saveFileAs(QWidget *, tirel::FileRequest &request) override
    {
        shown.append({"save", request.caption, request.filter, request.suggestedName});
        if (savePaths.isEmpty())
            return {};
        if (!saveFilterIndexes.isEmpty())
            request.filterIndex = saveFilterIndexes.dequeue();
        return savePaths.dequeue();
    }
    QString chooseFolder(QWidget *, const QString &caption, const QString &kind) override
    {
        shown.append({"folder", caption, kind});
        return folderPaths.isEmpty() ? QString() : folderPaths.dequeue();
    }

    QStringList texts() const
    {
        QStringList out;
        for (const Shown &s : shown)
            out << s.text;
        return out;
    }
};

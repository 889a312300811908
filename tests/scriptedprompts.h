#pragma once

#include "ui/prompts.h"

#include <QQueue>
#include <QStringList>

// Prompts for tests: records every box and answers from queues filled by the test.
class ScriptedPrompts : public tirel::Prompts {
public:
    struct Shown {
        QString kind; // "confirm", "error", "errorCaptioned", "ask", "open", "save"
        QString caption;
        QString text;
    };
    QList<Shown> shown;
    QQueue<tirel::Answer> answers;   // for ask(); Closed when empty
    QQueue<QString> openPaths;       // for openFile(); cancelled when empty
    QQueue<int> openFilterIndexes;   // entry the operator picks; the offered one when empty
    QQueue<QString> savePaths;       // for saveFile(); cancelled when empty
    QList<int> offeredFilterIndexes; // entry each open dialog was opened on

    void confirm(QWidget *, const QString &text) override { shown.append({"confirm", "Confirm", text}); }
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
    QString openFile(QWidget *, const QString &filter, int *filterIndex) override
    {
        shown.append({"open", QString(), filter});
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

    QStringList texts() const
    {
        QStringList out;
        for (const Shown &s : shown)
            out << s.text;
        return out;
    }
};

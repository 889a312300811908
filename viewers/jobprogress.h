#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

class QProgressDialog;
class QWidget;

namespace tirel {

// The progress of a long print or save from a viewer, with Cancel: a window-modal progress
// dialog that appears once the job has done `showAfter` steps (a print past a few pages), or
// sooner when it is about to take more than a second (a save). Steps outside a job's own
// count are ignored.
class JobProgress {
public:
    JobProgress(QWidget *parent, const QString &text, qint64 total, qint64 showAfter = -1);
    ~JobProgress();
    JobProgress(const JobProgress &) = delete;
    JobProgress &operator=(const JobProgress &) = delete;

    // `done` of the total; false once the operator has pressed Cancel.
    bool step(qint64 done);
    bool cancelled() const { return m_cancelled; }
    // The dialog, once it is shown (tests press its Cancel).
    QProgressDialog *dialog() const { return m_dialog.get(); }

private:
    QWidget *m_parent;
    QString m_text;
    qint64 m_total;
    qint64 m_showAfter;
    bool m_cancelled = false;
    int m_scale = 1; // the dialog counts in int
    std::unique_ptr<QProgressDialog> m_dialog;
};

} // namespace tirel

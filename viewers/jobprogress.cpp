#include "viewers/jobprogress.h"

#include <QProgressDialog>

#include <limits>

namespace tirel {

JobProgress::JobProgress(QWidget *parent, const QString &text, qint64 total, qint64 showAfter)
    : m_parent(parent), m_text(text), m_total(std::max<qint64>(1, total)), m_showAfter(showAfter)
{
    while (m_total / m_scale > std::numeric_limits<int>::max() / 2)
        m_scale *= 2;
    m_dialog = std::make_unique<QProgressDialog>(m_text, QStringLiteral("Отмена"), 0,
                                                 int(m_total / m_scale), m_parent);
    m_dialog->setWindowTitle(QStringLiteral("TirelVaderuviUSB"));
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setAutoReset(false);
    m_dialog->setAutoClose(false);
    // A save shows itself when it is about to take more than a second; a print by its pages.
    m_dialog->setMinimumDuration(m_showAfter >= 0 ? std::numeric_limits<int>::max() : 1000);
    m_dialog->setValue(0);
}

JobProgress::~JobProgress() = default;

bool JobProgress::step(qint64 done)
{
    if (m_cancelled)
        return false;
    if (m_showAfter >= 0 && done >= m_showAfter && !m_dialog->isVisible() && done < m_total)
        QMetaObject::invokeMethod(m_dialog.get(), "forceShow"); // a protected slot
    // setValue lets the dialog's Cancel be pressed while the job goes on.
    m_dialog->setValue(int(std::min(done, m_total) / m_scale));
    m_cancelled = m_dialog->wasCanceled();
    return !m_cancelled;
}

} // namespace tirel

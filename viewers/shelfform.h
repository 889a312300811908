#pragma once

#include "archive/shelf.h"

#include <QStringList>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QThread;
class QTimer;

namespace tirel {

class Prompts;
class ShelfModel;
class ShelfProxy;
class TCompareForm;

// The window "архивы на диске": every stored archive of the operator's folders and their
// subfolders in one grid, to be sorted, filtered and opened in the viewers. The folders are
// scanned on a thread of their own, so that the window answers while thousands of files are
// read; the shelf index keeps the next scan to the files that changed.
class TShelfForm : public QWidget {
    Q_OBJECT

public:
    // `open` shows a stored archive in the viewers, as "открыть файл" does; false when the
    // program cannot open one now.
    TShelfForm(Prompts &prompts, std::function<bool(const QString &path)> open,
               QWidget *parent = nullptr);
    ~TShelfForm() override; // stops a running scan; waits for its end up to 2 s

    void setFolders(const QStringList &folders);
    const QStringList &folders() const { return m_folders; }
    // The index between scans; by default the one in the user's data folder.
    void setIndexPath(const QString &path) { m_indexPath = path; }
    // "Now" of the years of kinds 1 and 2 (tests pin it).
    void setNow(const QDateTime &now) { m_now = now; }

    bool scanning() const { return m_thread != nullptr; }
    // The rows of the last scan (before any filter) and the view's model.
    const QVector<ShelfRow> &rows() const;
    ShelfProxy *proxy() const { return m_proxy; }

    // Controls (public for tests).
    QPushButton *btnAddFolder = nullptr;
    QPushButton *btnRescan = nullptr;
    QPushButton *btnOpenArchive = nullptr;
    QPushButton *btnExcel = nullptr;   // "в Excel": the grid as shown, as a workbook
    QPushButton *btnCompare = nullptr; // "сравнить": the selected archives on one chart
    QLineEdit *edNumber = nullptr;
    QComboBox *cbLiquid = nullptr;
    QLineEdit *edText = nullptr;
    QCheckBox *chbFrom = nullptr;
    QDateEdit *deFrom = nullptr;
    QCheckBox *chbTo = nullptr;
    QDateEdit *deTo = nullptr;
    QCheckBox *chbCopies = nullptr;
    QTableView *Grid = nullptr;
    QLabel *lblCount = nullptr;
    QLabel *PanelMsg = nullptr;

public Q_SLOTS:
    // Scans the folders again (also on the first show).
    void rescan();
    void btnAddFolderClick();
    // Opens the archive of the grid's current row.
    void openCurrent();
    // Saves the grid as shown (its rows, order and columns) as the workbook
    // "Журнал регистраций".
    void btnExcelClick();
    // Draws the flows of the 2 to 8 selected archives on one chart.
    void btnCompareClick();
    // The comparison window, once it has been opened (tests look into it).
    TCompareForm *compareForm() const { return m_compare; }

Q_SIGNALS:
    void scanFinished();

protected:
    void showEvent(QShowEvent *event) override;
    // Enter on the grid opens its current row.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void applyFilter();
    // The timer's look at the running scan: its progress, or its end.
    void pollScan();
    void scanDone(const ShelfScan &scan);

    Prompts &m_prompts;
    std::function<bool(const QString &)> m_open;
    QStringList m_folders;
    QString m_indexPath;
    QDateTime m_now;
    ShelfModel *m_model = nullptr;
    ShelfProxy *m_proxy = nullptr;
    // The scan's thread and what it shares with the window: the window only reads the
    // counters (its timer looks at them) and takes the result once the thread has ended, so
    // that nothing is posted from the thread to the window.
    struct ScanShare {
        std::atomic<bool> cancel{false};
        std::atomic<int> done{0};
        std::atomic<int> total{0};
        ShelfScan result;
    };
    QThread *m_thread = nullptr;
    std::shared_ptr<ScanShare> m_share;
    QTimer *m_poll = nullptr;
    TCompareForm *m_compare = nullptr;
    bool m_shownOnce = false;
};

} // namespace tirel

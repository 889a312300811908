#pragma once

#include "protocol/summaryrows.h"
#include "ui/appstate.h"

#include <QDialog>
#include <QList>

#include <array>
#include <functional>

class QLabel;
class QTableWidget;
class QToolButton;

namespace tirel {

class Prompts;

// The summary window of a downloaded set: one grid row per archive, saving, the viewers.
// Widths of the summary grid's columns that fill `available` pixels: each column at least what
// it `needed`, the rest shared out so that the columns are as even as they can be (a ninth of
// the width each, where every column needs less). Only the needs when they do not fit.
QList<int> SummaryColumnWidths(const QList<int> &needed, int available);

class TReceptForm : public QDialog {
    Q_OBJECT

public:
    TReceptForm(AppState &app, Prompts &prompts, std::function<void()> runViewerLoop,
                QWidget *parent = nullptr);

    // Shows the window maximized and modal over the downloaded set in bigtmp.dat.
    int showModal();

    // Whether archive k was saved to a file during this show.
    bool isSaved(int k) const { return k >= 1 && k <= ArchiveTableEntries && SavedFlags[k]; }
    const ArchiveSet &archiveSet() const { return m_set; }
    // The archive shelf's index, which a save asks where the archive is stored already and
    // which learns of every file saved; by default the one in the user's data folder.
    void setShelfIndexPath(const QString &path) { m_shelfIndex = path; }

    // Controls (public for tests).
    QWidget *PanelBtn = nullptr;
    QToolButton *btnSave = nullptr;
    QToolButton *btnSaveAll = nullptr;
    QToolButton *btnHead = nullptr;
    QToolButton *btnText = nullptr;
    QToolButton *btnGraph = nullptr;
    QTableWidget *HeadingTable = nullptr;
    QLabel *PanelMsg = nullptr;

    // File name without extension that tells archive k apart ("03_12.04_06-00").
    QString archiveBaseName(int k) const;

    static QString saveFilter() { return QStringLiteral("файлы данных \"ТИРЕЛ-01\"|*.vlx"); }

public Q_SLOTS:
    void HeadingTableSelectCell(int row); // row of the set, 1-based
    void btnSaveClick();
    void btnSaveAllClick();
    void btnHeadClick();
    void btnTextClick();
    void btnGraphClick();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Every way of closing (close box, Esc) ends here: the close prompt, then the clean-up.
    void done(int result) override;

private:
    void FormShow();
    // Column widths from the fonts' metrics that fill the grid's width (SummaryColumnWidths).
    void fitColumns();
    void FormCloseQuery();
    void FormClose();

    void runViews(ViewValue view);
    // smalltmp.dat := archive k of the set; an archive outside the file is reported.
    bool extractArchive(int k);
    // Asks for a name and copies smalltmp.dat (archive k) there; marks k only on success.
    // Where the shelf holds the same archive already, the operator is told where first.
    void saveArchive(int k);

    AppState &m_app;
    Prompts &m_prompts;
    std::function<void()> m_runViewerLoop;

    QString m_shelfIndex;
    ArchiveSet m_set;
    std::array<bool, ArchiveTableEntries + 1> SavedFlags{}; // indexed 1..50
    int m_selectedRow = 1;                                  // kept from one show to the next
    bool m_filling = false;
    bool m_fitting = false;          // fitColumns is sizing the columns
    bool m_widthsByOperator = false; // the operator sized a column since the show
};

} // namespace tirel

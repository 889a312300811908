/*
 * Checks where file dialogs start and what they offer, from the stored folder per file kind up to
 * the real dialog on screen. FileKind turns a filter string into a kind, FileFolders maps that
 * kind to a folder through QSettings, and DialogPrompts combines both when it builds a dialog. Qt
 * Test runs the private slots, pairing a slot with its _data slot for the rows. State passes
 * between objects through settings, so tests that use the shared "tirel" settings first clear them
 * or write the entry they need.
 */
#include "ui/filelocations.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tirel;

class TstFileLocations : public QObject {
    Q_OBJECT

    static QString documents()
    {
        // Works out the expected default folder independently of the code under test. A documents
        // path that is empty or is no existing directory gives way to the home directory, and that
        // to the root, so the comparisons also hold on a bare build machine with no documents
        // folder.
        QString d = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (!d.isEmpty() && QFileInfo(d).isDir())
            return d;
        return QFileInfo(QDir::homePath()).isDir() ? QDir::homePath() : QDir::rootPath();
    }

private Q_SLOTS:
    // The program's own settings file stays out of the user's.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Each kind of file starts where it was last taken from, across runs (a new FileFolders
    // on the same settings); the documents folder otherwise, never the work directory.
    void foldersPerKind()
    {
        QTemporaryDir dir;
        const QString work = dir.filePath(QStringLiteral("work"));
        const QString archives = dir.filePath(QStringLiteral("archives"));
        const QString reports = dir.filePath(QStringLiteral("reports"));
        // The folders have to exist on disk: a remembered folder that is missing is not offered,
        // as the last part of this test shows, so without this step the comparisons with archives
        // and reports would fail.
        for (const QString &d : {work, archives, reports})
            QVERIFY(QDir().mkpath(d));
        const QString ini = dir.filePath(QStringLiteral("settings.ini"));
        // Opens a new QSettings object on the same ini file at each call, so what a later
        // FileFolders knows can come only through the stored settings and not from a shared
        // object.
        const auto settings = [&] {
            return std::make_shared<QSettings>(ini, QSettings::IniFormat);
        };

        {
            FileFolders folders(work, settings());
            QCOMPARE(folders.startFolder(QStringLiteral("vlx")), documents());
            // A file path is remembered by its folder: "archives/01.vlx" gives back "archives"
            // below. The file itself is not created here, so remembering does not depend on it
            // being there.
            folders.remember(QStringLiteral("vlx"), archives + QStringLiteral("/01.vlx"));
            folders.remember(QStringLiteral("txt"), reports); // a chosen folder itself
            // A file of the work directory (or below it) is not remembered.
            folders.remember(QStringLiteral("pdf"), work + QStringLiteral("/sub/x.pdf"));
        }
        FileFolders next(work, settings());
        QCOMPARE(next.startFolder(QStringLiteral("vlx")), archives);
        QCOMPARE(next.startFolder(QStringLiteral("txt")), reports);
        QCOMPARE(next.startFolder(QStringLiteral("pdf")), documents());

        // Kept folders that went away, or that are the work directory, are not offered.
        QSettings(ini, QSettings::IniFormat).setValue(QStringLiteral("folders/png"), work);
        // The entry for "txt" stays in the settings while its directory goes, so the fallback has
        // to be decided when the folder is asked for, not when it is stored. The "png" entry is
        // written past remember(), which refuses folders of the work directory, to prove that
        // startFolder checks this too.
        QVERIFY(QDir(reports).removeRecursively());
        FileFolders after(work, settings());
        QCOMPARE(after.startFolder(QStringLiteral("png")), documents());
        QCOMPARE(after.startFolder(QStringLiteral("txt")), documents());
    }

    void kindOfFilter_data()
    {
        // A filter alternates label and pattern, separated by "|". The kind is the extension of
        // the first pattern in lower case, so "PDF|*.PDF" gives "pdf", and a text without a
        // pattern gives "other". String literals in the rows arrive as QString, which the column
        // types must match.
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("kind");
        QTest::newRow("archives") << "файлы данных \"ТИРЕЛ-01\"|*.vlx"
                                  << "vlx";
        QTest::newRow("first entry decides")
            << "файл-таблица для ЛОРТ|*.tbl|файл-характеристика винта|*.txt"
            << "tbl";
        QTest::newRow("upper case") << "PDF|*.PDF"
                                    << "pdf";
        QTest::newRow("no pattern") << "всё"
                                    << "other";
    }

    void kindOfFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QString, kind);
        QCOMPARE(FileKind(filter), kind);
    }

    // Names that tell archives apart: number, day.month and time of the start, all fixed width.
    // Every save dialog gets its folder and its name apart: the folder kept for the kind of
    // file (the documents folder the first time) in the platform's form, the name with no folder.
    void saveStartsInFolderWithBareName_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("kept"); // folder kept for the kind, under a temporary folder
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("folder"); // expected; empty: the documents folder
        QTest::addColumn<QString>("name");

        const QString archives = QStringLiteral("файлы данных \"ТИРЕЛ-01\"|*.vlx");
        QTest::newRow("archive, kept folder") << archives << "Архивы"
                                              << "01_04.12_06-00.vlx"
                                              << "Архивы"
                                              << "01_04.12_06-00.vlx";
        QTest::newRow("chart, first save") << "PNG|*.png|PDF|*.pdf"
                                           << ""
                                           << "03_05.03_10-00.png"
                                           << ""
                                           << "03_05.03_10-00.png";
        QTest::newRow("report as PDF, first save") << "PDF|*.pdf"
                                                   << ""
                                                   << "02_05.03_14-30.pdf"
                                                   << ""
                                                   << "02_05.03_14-30.pdf";
        QTest::newRow("text, no name offered") << "текстовые файлы|*.txt"
                                               << "отчёты"
                                               << ""
                                               << "отчёты"
                                               << "";
        // The directory part of a suggested name must not override the start folder:
        // "/somewhere/else/02.vlx" yields the name "02.vlx" and, with nothing kept for the kind,
        // the documents folder.
        QTest::newRow("a name with a folder loses the folder") << archives << ""
                                                               << "/somewhere/else/02.vlx"
                                                               << ""
                                                               << "02.vlx";
    }

    void saveStartsInFolderWithBareName()
    {
        QFETCH(QString, filter);
        QFETCH(QString, kept);
        QFETCH(QString, suggested);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QTemporaryDir dir;
        // Empties the user-scope settings before DialogPrompts is made, so that a row with an
        // empty "kept" column really meets a kind without a stored folder, whatever ran before it.
        QSettings(QSettings::UserScope, QStringLiteral("tirel"), QStringLiteral("tirel-gui"))
            .clear();
        DialogPrompts prompts(QDir::currentPath());
        if (!kept.isEmpty()) {
            QVERIFY(QDir().mkpath(dir.filePath(kept)));
            // Stores the folder under the kind taken from the same filter as the request below.
            // Under another kind, saveStart would not find it.
            prompts.folders().remember(FileKind(filter), dir.filePath(kept));
        }
        FileRequest request;
        request.filter = filter;
        request.suggestedName = suggested;
        const SaveStart start = prompts.saveStart(request);
        // The separators are converted for the comparison because saveStart returns the platform's
        // form: backslashes on Windows, the path unchanged elsewhere.
        const QString expected = folder.isEmpty() ? documents() : dir.filePath(folder);
        QCOMPARE(start.folder, QDir::toNativeSeparators(expected));
#ifdef Q_OS_WIN
        QVERIFY2(!start.folder.contains(QLatin1Char('/')), qPrintable(start.folder));
#endif
        QCOMPARE(start.name, name);
    }

    void dialogsHaveCaptions_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("caption");
        QTest::newRow("open") << "open"
                              << "Открыть архив";
        QTest::newRow("save") << "save"
                              << "Сохранить в PDF";
        QTest::newRow("folder") << "folder"
                                << "Сохранить все архивы в папку";
    }

    // Each real file dialog shows the caption the program gives it, not the platform's own.
    void dialogsHaveCaptions()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, caption);
        QSettings(QSettings::UserScope, QStringLiteral("tirel"), QStringLiteral("tirel-gui"))
            .clear();
        DialogPrompts prompts(QDir::currentPath());
        QString shown;
        // The dialog call further down blocks in its own event loop, so the check has to be queued
        // before it. The zero timer fires inside that loop, when the dialog is the active modal
        // widget. Capturing locals by reference works because this function is still waiting in
        // the call at that moment.
        QTimer::singleShot(0, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            QVERIFY(qobject_cast<QFileDialog *>(modal));
            // The title is read before reject(), which ends the dialog's event loop and lets the
            // blocked call return. The static_cast relies on the qobject_cast check just above.
            shown = modal->windowTitle();
            static_cast<QFileDialog *>(modal)->reject();
        });
        const QString filter = QStringLiteral("файлы данных \"ТИРЕЛ-01\"|*.vlx");
        QString chosen;
        if (dialog == QLatin1String("open")) {
            int index = 1;
            chosen = prompts.openFile(nullptr, caption, filter, &index);
        } else if (dialog == QLatin1String("save")) {
            FileRequest request;
            request.filter = filter;
            request.caption = caption;
            chosen = prompts.saveFileAs(nullptr, request);
        } else {
            chosen = prompts.chooseFolder(nullptr, caption, FileKind(filter));
        }
        // A rejected dialog is reported as an empty string by openFile, saveFileAs and
        // chooseFolder alike.
        QVERIFY(chosen.isEmpty());
        QCOMPARE(shown, caption);
    }

    // The real save dialog: it offers the name in the folder kept for the kind, and picking
    // another entry of the filter changes the extension of the name with it.
    void saveDialogOffersNameAndFollowsFilter()
    {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("charts"))));
        // Writes the entry directly under "folders/" plus the kind. The first filter pattern below
        // is *.png, so "png" is the key the dialog looks up.
        QSettings(QSettings::UserScope, QStringLiteral("tirel"), QStringLiteral("tirel-gui"))
            .setValue(QStringLiteral("folders/png"), dir.filePath(QStringLiteral("charts")));
        DialogPrompts prompts(QDir::currentPath());

        QStringList names;
        QString folder;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            folder = dialog->directory().absolutePath();
            // These are the object names inside Qt's own widget-based file dialog. A native
            // platform dialog has no such children, so the test also depends on the Qt dialog
            // being used.
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            QVERIFY(name && types);
            names << name->text();
            // Setting the index from code does not emit activated(), which QComboBox sends for a
            // user's choice, so the signal is emitted by hand. Index 2 is the PDF entry and index
            // 1 the second PNG entry, hence the names end in .png, .pdf and .png.
            types->setCurrentIndex(2);
            types->activated(2);
            names << name->text();
            types->setCurrentIndex(1);
            types->activated(1);
            names << name->text();
            dialog->reject();
        });
        FileRequest request;
        request.filter = QStringLiteral("PNG|*.png|PNG 2x|*.png|PDF|*.pdf");
        request.defaultSuffix = QStringLiteral("png");
        request.suggestedName = QStringLiteral("01_12.04_06-00.png");
        QVERIFY(prompts.saveFileAs(nullptr, request).isEmpty());
        QCOMPARE(folder, dir.filePath(QStringLiteral("charts")));
        QCOMPARE(names,
                 (QStringList{"01_12.04_06-00.png", "01_12.04_06-00.pdf", "01_12.04_06-00.png"}));
    }
};

QTEST_MAIN(TstFileLocations)
#include "tst_filelocations.moc"

#pragma once

#include "archive/archiveyear.h"
#include "ui/appstate.h"

#include <QByteArray>
#include <QString>

class QWidget;

namespace tirel {

class Prompts;

// What the viewer windows (the text report and the chart) do alike with the work file
// smalltmp.dat, kept in one place.

// The window that reads the work file: the two windows word a failed read differently, each
// as its own operator documentation gives it.
enum class WorkFileReader {
    // "Не удалось открыть рабочий файл архива …" and "Файл архива повреждён: …".
    TextWindow,
    // The system's own error text, and "Read beyond end of file" for a file shorter than the
    // archive header (the platform's input/output error of a short read).
    ChartWindow,
};

// Reads the whole work file into `archive`. False, with the text for the operator in `error`,
// when it cannot be read or is shorter than the archive header.
bool readWorkFile(const AppState &app, WorkFileReader reader, QByteArray *archive, QString *error);

// The status line of an idle viewer: "файл №" and the downloaded archive's number while a
// download is in the work folder, the work folder itself for an opened stored archive.
QString archiveNote(const AppState &app);

// On the closing of a viewer that ends the viewing (NextView is ViewClose) of an archive
// opened from a stored file (no download in the work folder): removes smalltmp.dat. A file
// that cannot be removed is reported with the system's reason.
void removeOpenedWorkFile(const AppState &app, Prompts &prompts, QWidget *parent);

// The file name a save dialog offers for what is made of the archive shown: the archive's
// name, or `fallback` when it has none, with the extension `suffix` (no dot).
QString offeredFileName(const AppState &app, const QString &fallback, const QString &suffix);

// The year the exports place an archive's start in, and how it was found: kinds 1 and 2 keep
// no year, so theirs is assumed from the archive's own time (the download's, bigtmp.dat's,
// while a downloaded set is viewed; the stored file's for an opened one) and never after now.
struct ExportYear {
    int year = 0;
    YearOrigin origin = YearOrigin::Unstated;
};
ExportYear exportYearOf(const AppState &app, const QByteArray &archive);

// "Не удалось сохранить файл <path>: <reason>", the path as the system writes it.
QString saveFailedText(const QString &path, const QString &reason);

// The busy cursor (hourglass) for the whole application, held by one object: set any number
// of times it is set once, and it never outlives its holder.
class BusyCursor {
public:
    explicit BusyCursor(bool on = false) { set(on); }
    ~BusyCursor() { set(false); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

    void set(bool on);

private:
    bool m_on = false;
};

} // namespace tirel

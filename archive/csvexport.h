#pragma once

#include "archive/archiveyear.h"
#include "archive/recorddecoder.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

namespace tirel {

// The records of one archive as CSV, for spreadsheets and other programs:
//   UTF-8 without BOM, CR LF, RFC 4180 quoting; header "n,time,flow,unit,state", then one
//   line per whole record: its 1-based position, its time "YYYY-MM-DD HH:MM:SS", the stored
//   value as the shortest decimal that reads back to the same single (plain notation), the
//   unit as the text report writes it, and the state: empty, "Q>Qmax", "Q<-Qmax", "NaN",
//   "+Inf" or "-Inf" (the flow is then empty).
// The header keeps its five fields for every reader; for an archive whose header holds no
// year (kinds 1 and 2) the time field says which year its start was placed in and how:
// "time (start year 2026 assumed)" or "time (start year 2026 given)".
// The Excel form has ";" between fields, "," as the decimal point and a UTF-8 BOM, so that a
// spreadsheet set to Russian conventions opens it as it stands.
struct CsvOptions {
    bool excel = false;
    int currentYear = 0; // the year of archives whose header holds none, as in the text report
    YearOrigin yearOrigin = YearOrigin::Unstated; // how currentYear was found, said in the header
    // Told the records written of all, a piece at a time; false abandons the writing (the
    // operator cancelled), which then returns false without a reason.
    std::function<bool(qint64 done, qint64 total)> progress = nullptr;
};

// The time field of the header: "time", or for an archive without a year of its own, the year
// and its origin as the header says them.
QByteArray CsvTimeField(quint8 kind, const CsvOptions &options);

// Takes the CSV piece by piece; false stops the writing (the output failed).
using CsvSink = std::function<bool(const char *data, qsizetype size)>;

// Whether the archive can be exported: a whole header and a start that is a valid date.
// `reason` says why not.
bool CheckCsvArchive(const QByteArray &archive, const CsvOptions &options, QString *reason);

// The time of the archive's record index 0 (kind 3's year where its header holds one, else
// `options.currentYear`) and its record parameters, for other writers that must place every
// record at the CSV's own time. False with `reason` as CheckCsvArchive.
bool CsvRecordStart(const QByteArray &archive, const CsvOptions &options, QDateTime *start,
                    RecordParameters *params, QString *reason);

// Writes the CSV of `archive` (header included) into `sink` in pieces of a few tens of KiB.
// False with `reason` when the archive cannot be exported (nothing is written then), false
// without a reason when the sink failed.
bool WriteArchiveCsv(const QByteArray &archive, const CsvOptions &options, const CsvSink &sink,
                     QString *reason);

// One field as RFC 4180 writes it: in double quotes, quotes doubled, when it holds the
// separator, a quote or a line end.
QByteArray csvField(const QByteArray &text, char separator);

} // namespace tirel

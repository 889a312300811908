#pragma once

#include "archive/headerdecoder.h"
#include "archive/recorddecoder.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

namespace tirel {

// One line of the on-screen report with its style.
struct ReportLine {
    QString text;
    bool bold = false;
    int pointSize = 12;
};

// Lines 1..24 of the report: the header block.
QVector<ReportLine> ReportHeaderLines(quint8 kind, const HeaderTexts &texts);

// Lines 25..27: the column header of the table view.
QVector<ReportLine> ReportTableHeadLines(const QString &flowUnit);

// The record lines of the table view (18 spaces, time, 33 spaces, value), each ended by '\n',
// for the records of `archive` (header included). Stops at the first record whose time
// cannot be made and sets `error` to the conversion message.
QString ReportTableText(const QByteArray &archive, const RecordParameters &params, int year,
                        QString *error = nullptr);

// The record lines of the table view one at a time, each as ReportTableText writes it (without
// its '\n'): a view of the largest archive makes the lines it shows instead of the whole text.
class ReportTableLines {
public:
    // False, with the conversion message in `error`, when the record times cannot be made;
    // there are no lines then, as ReportTableText gives none.
    bool start(const QByteArray &archive, const RecordParameters &params, int year,
               QString *error = nullptr);
    // The whole records of the archive (0 before a good start).
    qint64 count() const { return m_count; }
    // The line of record `record` (0 is the first record of the file).
    QString line(qint64 record) const;

private:
    class Clock;
    QByteArray m_archive; // shared with the caller's copy, not copied
    RecordParameters m_params;
    std::shared_ptr<Clock> m_clock;
    qint64 m_count = 0;
};

// The saved text file of the report, Windows-1251 with CR LF. On a time error it holds the
// header lines and the rule line, and `error` is set.
// Takes the saved file piece by piece; false stops the writing (the output failed).
using ReportSink = std::function<bool(const char *data, qsizetype size)>;

// The saved text file of the report written in pieces of a few tens of KiB, so that the
// largest archive is reported without holding its text. False when `sink` failed; a time
// error sets `error` after the header lines and the rule line, as SavedReportBytes.
bool WriteSavedReport(const QByteArray &archive, quint8 kind, const HeaderTexts &texts,
                      const RecordParameters &params, int year, const ReportSink &sink,
                      QString *error = nullptr);

QByteArray SavedReportBytes(const QByteArray &archive, quint8 kind, const HeaderTexts &texts,
                            const RecordParameters &params, int year, QString *error = nullptr);

} // namespace tirel

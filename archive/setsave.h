#pragma once

#include "protocol/summaryrows.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

namespace tirel {

// The name that tells a downloaded archive apart: its number and start, "01_12.04_06-00"
// (day.month_hour-minute), or the number alone when the start stamp is no valid time.
// `stamp` holds BCD minute, hour, day, month. Two registrations of one device never share
// it unless they began in the same minute of the year.
QString ArchiveFileBase(int number, const std::array<quint8, 4> &stamp);

// "12.04 06:00", or empty when the stamp is no valid time.
QString ArchiveStartText(const std::array<quint8, 4> &stamp);

// The stored archive file name of archive k of a downloaded set: "01_12.04_06-00.vlx".
QString ArchiveFileName(const ArchiveSet &set, int k);

// Files in `dir` that a saved set left: "NN_dd.MM_hh-mm.vlx", and "NN.vlx" as sets were once
// named, NN from 01 to 50; in number order.
QStringList SavedSetFiles(const QString &dir);
// Whether `name` has one of those forms.
bool IsSavedSetName(const QString &name);

// How a downloaded set goes into a folder. Whatever is asked, the set is written whole or not
// at all: every archive to a temporary first, then all moved into place in one step, which a
// run killed in the middle leaves for the next run in the folder to finish.
struct SetSaveRequest {
    QString dir;
    // A file of the set's own name already there: replaced, or kept and its archive not saved.
    bool replaceExisting = true;
    // The files of an earlier set (SavedSetFiles) that this one does not replace are removed,
    // so that the folder holds one set.
    bool removeEarlierSet = false;
    // An archive whose table entry points outside the download is left out; otherwise
    // nothing is saved.
    bool skipOutside = false;
    // The archive shelf's index, which learns of every file saved (RememberStoredArchives);
    // empty: none.
    QString shelfIndexPath;
};

struct SetSaveResult {
    bool saved = false; // the set (what was not left out) is in its files
    QList<int> numbers; // the archives saved, with their paths
    QStringList written;
    QStringList removed;  // files of an earlier set that went
    QList<int> outside;   // archives left out, or with skipOutside false the one that stopped it
    QList<int> kept;      // archives whose file was there and kept
    int failedNumber = 0; // the archive whose file could not be written (0: none, or the folder)
    QString failedPath;
    QString reason;   // why nothing was saved: the system's reason, or the folder's
    QString finished; // what the folder's earlier interrupted placement needed, if anything
};

// Saves the archives of `set` as ArchiveFileName names in the request's folder, holding the
// folder (a run of the other program there makes it "busy" and nothing is written).
SetSaveResult SaveArchiveSet(const ArchiveSet &set, const SetSaveRequest &request);

} // namespace tirel

#pragma once

#include "archive/archivefile.h"

#include <QByteArray>
#include <QChar>
#include <QStringList>

namespace tirel {

// A downloaded archive set as the summary grid and `tirel list` show it.
struct ArchiveSet {
    QByteArray download; // content of bigtmp.dat
    ArchiveTable table;
    quint8 ArchiveKind = 0; // recognised from archive 1, held for the whole set

    int ArchiveCount() const { return table.ArchiveCount(); }
    ArchiveSpan span(int k) const { return archiveSpan(table, k, download.size()); }
    // Whether the table entry of archive k points into the downloaded bytes.
    bool isInside(int k) const;
    QByteArray archive(int k) const;
};

// Reads the address table and recognises the header layout of the set.
ArchiveSet readArchiveSet(const QByteArray &download, quint8 speedIndex, quint8 deviceKind);

// Titles of the nine grid columns; column 1 names a well only for kind 2 sets.
QStringList summaryTitles(quint8 archiveKind);

// Row k (1-based): the number and the eight header texts. An archive whose table entry
// points outside the file shows its number only.
QStringList summaryRow(const ArchiveSet &set, int k, QChar decimalSeparator);

// Text of the error box for an archive whose table entry points outside the file.
QString archiveOutsideText(int k);

} // namespace tirel

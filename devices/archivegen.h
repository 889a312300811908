#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <utility>

namespace tirel::sim {

// Realistic archives for the simulator, the samples and the tests.
struct ArchiveSpec {
    quint8 kind = 1;        // header layout 1, 2 or 3
    int records = 100;      // measurement records after the header
    quint32 seed = 1;       // varies object, start, period, liquid, unit, flows
    int overRangeEvery = 0; // every n-th record an over-range mark (0: none)
};

// One archive: a 27-byte header of the asked kind and `records` records. The same spec
// always gives the same bytes.
QByteArray generateArchive(const ArchiveSpec &spec);

// A download file as the flow meter sends it: the 50-entry address table in the form that
// `speedIndex` and `deviceKind` (0xAA three-byte, 0xAB two-byte addresses) select, then the
// archives back to back. At most 50 archives are placed.
QByteArray generateDownload(const QVector<QByteArray> &archives, quint8 speedIndex,
                            quint8 deviceKind);

// The sample files of sim/samples, name and bytes: stored archives of the three header kinds
// and download files of both address table forms. tirel-makesamples writes them; the tests
// check that the committed files are these.
QVector<std::pair<QString, QByteArray>> sampleFiles();

} // namespace tirel::sim

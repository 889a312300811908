#pragma once

#include <QByteArray>
#include <QVector>

namespace tirel::sim {

// Realistic archives for the simulator, the samples and the tests.
struct ArchiveSpec {
    quint8 kind = 1;      // header layout 1, 2 or 3
    int records = 100;    // measurement records after the header
    quint32 seed = 1;     // varies object, start, period, liquid, unit, flows
    int overRangeEvery = 0; // every n-th record an over-range mark (0: none)
};

QByteArray generateArchive(const ArchiveSpec &spec);

} // namespace tirel::sim

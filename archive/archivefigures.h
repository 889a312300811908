#pragma once

#include "archive/recorddecoder.h"

#include <QByteArray>

namespace tirel {

// The figures of a registration taken from its records, as the workbook's "Сведения" gives
// them: only records that carry a flow count (an over-range mark, NaN or an infinity carries
// none), and the volume is the sum of those flows times the period.
struct ArchiveFigures {
    qint64 records = 0; // whole records of the archive
    qint64 values = 0;  // of them, the records with a flow
    qint64 marks = 0;   // Q>Qmax and Q<-Qmax marks
    double min = 0;     // of the flows; 0 when there is none
    double max = 0;
    double sum = 0;
    double volume = 0; // m3

    double mean() const { return values > 0 ? sum / double(values) : 0.0; }
};

// Seconds of one unit of flow per unit of volume: the volume in m3 is the sum of the flows
// times the period divided by this.
double VolumeDivisor(quint8 kind, int unitCode);

// Whether a record carries a flow: not an over-range mark of the text report, and a number.
bool RecordHasFlow(const RecordValue &v);

// The figures of `archive` (header included), of header layout `kind` with `params`.
ArchiveFigures ComputeArchiveFigures(const QByteArray &archive, quint8 kind,
                                     const RecordParameters &params);

} // namespace tirel

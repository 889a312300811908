/*
 * Reduces one archive's records to its flow figures in a single pass. RecordHasFlow sifts out the
 * records without a flow, and VolumeDivisor scales the sum at the end. The record count comes from
 * kind but the stride from params, so both must describe the same layout.
 */
#include "archive/archivefigures.h"

#include "archive/archivefile.h"

#include <algorithm>
#include <cmath>

namespace tirel {

double VolumeDivisor(quint8 kind, int unitCode)
{
    switch (unitCode) {
    case 0: // м3/ч
        return 3600;
    case 1: // м3/c
        return 1;
    case 2: // л/с, л/c
        return 1000;
    default: // л/с for kinds 1 and 2, м3/сут for kind 3
        return kind == 3 ? 86400 : 1000;
    }
}

bool RecordHasFlow(const RecordValue &v)
{
    return StrictOverRange(v) == OverRange::None && std::isfinite(v.value);
}

ArchiveFigures ComputeArchiveFigures(const QByteArray &archive, quint8 kind,
                                     const RecordParameters &params)
{
    ArchiveFigures f;
    f.records = recordCount(archive.size(), kind);
    const int width = params.RecordWidth;
    const char *data = archive.constData() + HeaderSize;
    double low = 0, high = 0;
    for (qint64 r = 0; r < f.records; ++r) {
        const RecordValue v = DecodeRecordValue(data + r * width, width);
        if (!RecordHasFlow(v)) {
            if (StrictOverRange(v) != OverRange::None)
                ++f.marks;
            continue;
        }
        const double value = double(v.value);
        // The first flow seeds both ends; starting from 0 would give all-negative flows a maximum
        // of 0.
        low = f.values == 0 ? value : std::min(low, value);
        high = f.values == 0 ? value : std::max(high, value);
        ++f.values;
        f.sum += value;
    }
    f.min = low;
    f.max = high;
    // With unit code 0, flows summing to 720 at a 10 s period give 720 * 10 / 3600 = 2 m3.
    f.volume = f.sum * params.RecordPeriod / VolumeDivisor(kind, params.UnitCode);
    return f;
}

} // namespace tirel

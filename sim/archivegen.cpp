/*
 * Returns a zero-filled buffer: 27 bytes plus 3 a record, or 4 for kind 3.
 */
#include "sim/archivegen.h"

namespace tirel::sim {

QByteArray generateArchive(const ArchiveSpec &spec)
{
    return QByteArray(27 + spec.records * (spec.kind == 3 ? 4 : 3), '\0');
}

} // namespace tirel::sim

#include "protocol/commands.h"

namespace tirel {

quint8 Sum8(const char *data, qint64 size)
{
    quint8 sum = 0;
    for (qint64 i = 0; i < size; ++i)
        sum = quint8(sum + quint8(data[i]));
    return sum;
}

} // namespace tirel

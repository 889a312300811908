#include "devices/archivegen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tirel::sim {

namespace {

constexpr double Pi = 3.14159265358979323846;

// splitmix64: the same sequence on every platform and library, unlike the std distributions.
class Random {
public:
    explicit Random(quint64 seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 0x1234567ull) {}

    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return int(next() % quint64(n)); }
    double unit() { return double(next() >> 11) / double(1ull << 53); } // [0, 1)
    double between(double lo, double hi) { return lo + (hi - lo) * unit(); }
    template <typename T, size_t N> T pick(const T (&items)[N]) { return items[below(int(N))]; }

private:
    quint64 m_state;
};

quint8 bcd(int v)
{
    return quint8(((v / 10) % 10) << 4 | (v % 10));
}

quint32 floatBits(float f)
{
    quint32 bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

void putFloat(QByteArray &a, int at, float f)
{
    const quint32 bits = floatBits(f);
    for (int i = 0; i < 4; ++i)
        a[at + i] = char((bits >> (8 * i)) & 0xFF);
}

// The upper three bytes of the single, as the 3-byte records and layout A flows hold it.
void putFloat3(QByteArray &a, int at, float f)
{
    const quint32 bits = floatBits(f);
    for (int i = 0; i < 3; ++i)
        a[at + i] = char((bits >> (8 * (i + 1))) & 0xFF);
}

void putU16(QByteArray &a, int at, quint32 v)
{
    a[at] = char(v & 0xFF);
    a[at + 1] = char((v >> 8) & 0xFF);
}

// Layout A volume: 8 BCD digits, exponent e (value = mantissa × 10^(e − 2)) and sign in byte 7.
void putVolumeA(QByteArray &a, double volume)
{
    double magnitude = std::fabs(volume);
    int e = 0;
    while (e < 15 && std::llround(magnitude * std::pow(10.0, 2 - e)) > 99999999)
        ++e;
    qint64 mantissa = std::min<qint64>(std::llround(magnitude * std::pow(10.0, 2 - e)), 99999999);
    for (int i = 0; i < 4; ++i) {
        a[i] = char(bcd(int(mantissa % 100)));
        mantissa /= 100;
    }
    a[7] = char(e | (volume < 0 ? 0x80 : 0));
}

// Layout B volume: 31-bit magnitude with the sign in bit 31, value = magnitude × 10^(e − 3).
void putVolumeB(QByteArray &a, double volume)
{
    const double magnitude = std::fabs(volume);
    int e = 0;
    while (e < 15 && std::llround(magnitude * std::pow(10.0, 3 - e)) > 0x7FFFFFFF)
        ++e;
    quint32 raw =
        quint32(std::min<qint64>(std::llround(magnitude * std::pow(10.0, 3 - e)), 0x7FFFFFFF));
    if (volume < 0)
        raw |= 0x80000000u;
    for (int i = 0; i < 4; ++i)
        a[i] = char((raw >> (8 * i)) & 0xFF);
    a[7] = char(e);
}

// What the header of a generated archive tells, drawn from the archive's sequence in this
// order: the records and the rest of the header draw after it.
struct Look {
    int period = 0;
    int month = 0, day = 0, hour = 0, minute = 0;
    int unitCode = 0;
    int decimals = 0;
    int liquid = 0;
    int diameter = 0;
    float maxFlow = 0;

    int flags() const { return liquid | (decimals << 4) | (unitCode << 6); }
};

// A maximum flow that suits the unit: m3/h, m3/s, l/s, and l/s or m3/day.
float pickMaxFlow(Random &rnd, int unitCode, quint8 kind)
{
    static const float PerHour[] = {10, 25, 50, 100, 200, 500};
    static const float PerSecond[] = {0.05f, 0.1f, 0.5f, 1, 2};
    static const float LitresPerSecond[] = {5, 10, 25, 50, 100};
    static const float PerDay[] = {100, 500, 1000, 5000, 20000};
    switch (unitCode) {
    case 0:
        return rnd.pick(PerHour);
    case 1:
        return rnd.pick(PerSecond);
    case 2:
        return rnd.pick(LitresPerSecond);
    default:
        return kind == 3 ? rnd.pick(PerDay) : rnd.pick(LitresPerSecond);
    }
}

Look drawLook(Random &rnd, quint8 kind)
{
    static const int Periods[] = {1, 2, 5, 10, 30, 60, 60, 120, 300, 600, 600, 900, 1800, 3600};
    static const int Diameters[] = {15, 25, 32, 50, 80, 100, 150, 200, 300, 500, 800};
    Look look;
    look.period = rnd.pick(Periods);
    look.month = 1 + rnd.below(12);
    look.day = 1 + rnd.below(28);
    look.hour = rnd.below(24);
    look.minute = rnd.below(60);
    look.unitCode = rnd.below(4);
    look.decimals = 1 + rnd.below(3) - (rnd.below(5) == 0 ? 1 : 0);
    look.liquid = rnd.below(8);
    look.diameter = rnd.pick(Diameters);
    look.maxFlow = pickMaxFlow(rnd, look.unitCode, kind);
    return look;
}

// The records after the header: a daily curve around a base load, with noise; now and then a
// little reverse flow. Returns the volume they make, in the volume unit of the header.
double putRecords(QByteArray &a, Random &rnd, const Look &look, quint8 kind, int records,
                  int overRangeEvery)
{
    const int width = kind == 3 ? 4 : 3;
    const float maxFlow = look.maxFlow;
    const int period = look.period;
    const double base = maxFlow * rnd.between(0.15, 0.6);
    const double swing = maxFlow * rnd.between(0.1, 0.3);
    const double phase = rnd.between(0, 2 * Pi);
    const double noise = maxFlow * 0.03;
    const int startSecond = look.hour * 3600 + look.minute * 60;
    const int firstIndex = kind == 3 ? 1 : 0;
    double volume = 0;
    const bool litres = kind == 3 ? look.unitCode == 2 : look.unitCode >= 2;
    const double toVolume = look.unitCode == 0   ? 1.0 / 3600
                            : look.unitCode == 1 ? 1.0
                            : litres             ? 1.0
                                                 : 1.0 / 86400; // m3/day
    for (int i = 0; i < records; ++i) {
        const double t = startSecond + double(period) * (i + firstIndex);
        double q = base + swing * std::sin(2 * Pi * t / 86400 + phase) +
                   noise * (rnd.unit() + rnd.unit() - 1);
        q = std::clamp(q, -0.98 * maxFlow, 0.98 * maxFlow);
        const int at = 27 + i * width;
        if (overRangeEvery > 0 && i % overRangeEvery == overRangeEvery - 1) {
            // Both marks, in turn: above Qmax, then below -Qmax.
            const bool above = (i / overRangeEvery) % 2 == 0;
            const char mark[4] = {char(0xFF), char(0xFF), char(0xFF), above ? '\x7F' : char(0xFF)};
            std::memcpy(a.data() + at, mark + (4 - width), size_t(width));
            volume += (above ? maxFlow : -maxFlow) * period * toVolume;
            continue;
        }
        const float value = float(q);
        if (width == 4)
            putFloat(a, at, value);
        else
            putFloat3(a, at, value);
        volume += q * period * toVolume;
    }
    return volume;
}

// The header of layout B (kind 3): binary volume, duration and period, the year of the start,
// the object's type and number.
void putHeaderB(QByteArray &a, Random &rnd, const Look &look, double volume, qint64 duration)
{
    putVolumeB(a, volume);
    const qint64 minutes = std::min<qint64>(duration / 60, 65535);
    putU16(a, 4, quint32(minutes));
    a[6] = char(duration % 60);
    putFloat(a, 8, look.maxFlow);
    a[12] = char(look.flags());
    putU16(a, 13, quint32(look.period));
    a[15] = char(bcd(look.day));
    a[16] = char(bcd(look.month));
    a[17] = char(bcd(5 + rnd.below(21)));
    a[18] = char(bcd(look.hour));
    a[19] = char(bcd(look.minute));
    putFloat(a, 20, float(look.diameter));
    static const int Types[] = {1, 1, 2, 3, 0xFF};
    const int type = rnd.pick(Types);
    const int number = rnd.below(4) == 0 ? 256 + rnd.below(1744) : 1 + rnd.below(255);
    a[24] = char(type);
    a[25] = char(number & 0xFF);
    if (type == 0xFF) {
        a[26] = char(0xFF);
    } else if (number > 255) {
        // The high byte of the number shares byte 8 with the lowest byte of the flow.
        a[26] = char(0xA5);
        a[8] = char(number >> 8);
    } else {
        a[26] = char(0x55);
    }
}

// The header of layout A (kinds 1 and 2): BCD volume and duration, the period as text (kind 1)
// or binary with a well number (kind 2).
void putHeaderA(QByteArray &a, Random &rnd, const Look &look, quint8 kind, double volume,
                qint64 duration)
{
    putVolumeA(a, volume);
    const qint64 hours = std::min<qint64>(duration / 3600, 99);
    a[4] = char(bcd(hours == 99 && duration >= 100 * 3600 ? 59 : int(duration % 60)));
    a[5] = char(bcd(hours == 99 && duration >= 100 * 3600 ? 59 : int((duration / 60) % 60)));
    a[6] = char(bcd(int(hours)));
    putFloat3(a, 8, look.maxFlow);
    a[11] = char(look.flags());
    const QByteArray diameterText = QByteArray::number(look.diameter).leftJustified(6, ' ');
    if (kind == 1) {
        const QByteArray periodText = QByteArray::number(look.period).leftJustified(4, ' ');
        std::memcpy(a.data() + 12, periodText.constData(), 4);
        a[16] = char(bcd(look.minute));
        a[17] = char(bcd(look.hour));
        a[18] = char(bcd(look.day));
        a[19] = char(bcd(look.month));
        std::memcpy(a.data() + 20, diameterText.constData(), 6);
        a[26] = 0;
    } else {
        putU16(a, 12, quint32(look.period));
        a[14] = char(bcd(look.minute));
        a[15] = char(bcd(look.hour));
        a[16] = char(bcd(look.day));
        a[17] = char(bcd(look.month));
        std::memcpy(a.data() + 18, diameterText.constData(), 6);
        // Well numbers stay below 0x550000, so byte 26 never reads as a kind 3 marker.
        const int well = rnd.below(6) == 0 ? 0 : 1 + rnd.below(99999);
        a[24] = char(well & 0xFF);
        a[25] = char((well >> 8) & 0xFF);
        a[26] = char((well >> 16) & 0xFF);
    }
}

} // namespace

QByteArray generateArchive(const ArchiveSpec &spec)
{
    const quint8 kind = spec.kind >= 1 && spec.kind <= 3 ? spec.kind : 1;
    const int records = std::max(spec.records, 0);
    const int width = kind == 3 ? 4 : 3;
    // One sequence for the whole archive, drawn in a fixed order: the same spec, the same bytes.
    Random rnd(quint64(spec.seed) * 3 + kind);
    QByteArray a(27 + records * width, '\0');
    const Look look = drawLook(rnd, kind);
    const double volume = putRecords(a, rnd, look, kind, records, spec.overRangeEvery);
    const qint64 duration = qint64(records) * look.period;
    if (kind == 3)
        putHeaderB(a, rnd, look, volume, duration);
    else
        putHeaderA(a, rnd, look, kind, volume, duration);
    return a;
}

QByteArray generateDownload(const QVector<QByteArray> &archives, quint8 speedIndex,
                            quint8 deviceKind)
{
    const bool threeByte = deviceKind == 0xAA;
    const int tableSize = threeByte ? 150 : 100;
    // The device's own addressing, written here apart from the program's reading of it
    // (ReadArchiveTable), as its sum and CRC are: a fault in one is then not mirrored by the other.
    const quint32 base = (speedIndex == 1 ? 181 : 202) + (threeByte ? 1 : 0);
    QByteArray table(tableSize, char(0xFF));
    QByteArray bodies;
    const int count = std::min<int>(int(archives.size()), 50);
    // Addresses of all 0xFF would end the list: an archive that would need one is left out.
    const quint32 maxAddress = (threeByte && speedIndex != 1) ? 0xFFFFFEu : 0xFFFEu;
    for (int k = 0; k < count; ++k) {
        const quint32 address = base + quint32(tableSize + bodies.size());
        if (address > maxAddress)
            break;
        if (speedIndex == 1) {
            // At 9600 baud the table is read as 2-byte entries, high byte first.
            table[2 * k] = char((address >> 8) & 0xFF);
            table[2 * k + 1] = char(address & 0xFF);
        } else if (threeByte) {
            table[3 * k] = char(address & 0xFF);
            table[3 * k + 1] = char((address >> 8) & 0xFF);
            table[3 * k + 2] = char((address >> 16) & 0xFF);
        } else {
            table[2 * k] = char(address & 0xFF);
            table[2 * k + 1] = char((address >> 8) & 0xFF);
        }
        bodies.append(archives[k]);
    }
    return table + bodies;
}

QVector<std::pair<QString, QByteArray>> sampleFiles()
{
    struct Sample {
        const char *name;
        ArchiveSpec spec;
    };
    const Sample archives[] = {
        {"kind1_object.vlx", {1, 144, 1, 0}},     {"kind2_well.vlx", {2, 288, 2, 0}},
        {"kind3_object.vlx", {3, 96, 3, 0}},      {"kind1_overrange.vlx", {1, 120, 4, 9}},
        {"kind3_overrange.vlx", {3, 200, 5, 17}}, {"header_only.vlx", {2, 0, 6, 0}},
    };
    QVector<std::pair<QString, QByteArray>> files;
    for (const Sample &s : archives)
        files.append({QString::fromLatin1(s.name), generateArchive(s.spec)});

    // Download files: four object archives behind a 2-byte table as a 0xAB meter sends it at
    // 19200 baud, and three kind 3 archives behind a 3-byte table of a 0xAA meter.
    QVector<QByteArray> setAB, setAA;
    for (quint32 seed = 11; seed <= 14; ++seed)
        setAB.append(generateArchive({1, int(40 + 20 * seed), seed, seed == 13 ? 7 : 0}));
    for (quint32 seed = 21; seed <= 23; ++seed)
        setAA.append(generateArchive({3, int(30 * (seed - 20)), seed, 0}));
    files.append({QStringLiteral("set_ab.dat"), generateDownload(setAB, 2, 0xAB)});
    files.append({QStringLiteral("set_aa.dat"), generateDownload(setAA, 2, 0xAA)});
    return files;
}

} // namespace tirel::sim

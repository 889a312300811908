/*
 * Turns the raw bytes of an archive header into the short texts shown for it. The kind selects one
 * of two byte layouts: B mixes binary integers, floats and packed decimal dates, while A is
 * largely packed decimal with some character fields. Flows and volumes of both go through
 * fixedPointText, which rounds decimal digits rather than the binary value. No state is kept
 * between calls; results go straight into the caller's HeaderTexts.
 */
#include "archive/headerdecoder.h"

#include "archive/archivefile.h"
#include "archive/cp1251.h"
#include "archive/decimaltext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tirel {

namespace {

// Each name padded with spaces to twelve characters, as the device's own texts are.
const char *const LiquidNamesA[8] = {"хол. вода   ", "гор. вода   ", "сточ. воды  ",
                                     "мазут       ", "бензин      ", "диз. топливо",
                                     "раст. масло ", "нефть       "};
const char *const LiquidNamesB[8] = {"хол. вода   ", "гор. вода   ", "сточ. воды  ",
                                     "мазут       ", "бензин      ", "диз. топливо",
                                     "нефть       ", "спец. среда "};
// " м3/c" and the layout B " л/c" end in a Latin c; the layout A " л/с" in a Cyrillic с.
const char *const FlowUnitsA[4] = {" м3/ч", " м3/c", " л/с", " л/с"};
// Code 3 is cubic metres per day here but litres per second in layout A, so the two decoders
// choose the volume unit by different tests.
const char *const FlowUnitsB[4] = {" м3/ч", " м3/c", " л/c", " м3/сут"};

QString cut(QString text, int maximum)
{
    text.truncate(maximum);
    return text;
}

// Packed decimal: 0x26 gives "26". A nibble above 9 prints as two digits, so 0x1A gives "110".
QString nibbles(quint8 b)
{
    return QString::number(b >> 4) + QString::number(b & 15);
}

quint16 u16(const ArchiveHeader &h, int at)
{
    return quint16(h[at] | (h[at + 1] << 8));
}

// Each byte is widened before its shift: a quint8 promotes to int, and a top byte of 0x80 or more
// shifted by 24 would not fit one.
quint32 u32(const ArchiveHeader &h, int at)
{
    return quint32(h[at]) | (quint32(h[at + 1]) << 8) | (quint32(h[at + 2]) << 16) |
           (quint32(h[at + 3]) << 24);
}

float floatOf(quint8 b0, quint8 b1, quint8 b2, quint8 b3)
{
    const quint32 bits =
        quint32(b0) | (quint32(b1) << 8) | (quint32(b2) << 16) | (quint32(b3) << 24);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The header's own character fields are Windows-1251 bytes.
QString charsOf(const ArchiveHeader &h, int at, int count)
{
    return fromCp1251(QByteArray(reinterpret_cast<const char *>(h.data()) + at, count));
}

// mantissa × 10^shift, dividing by an exact power of ten for negative shifts so that a
// value such as 2500 × 10^-3 comes out as exactly 2.5.
double scaled(double mantissa, int shift)
{
    if (shift >= 0)
        return mantissa * std::pow(10.0, shift);
    return mantissa / std::pow(10.0, -shift);
}

} // namespace

QString fixedPointText(double value, int precision, int decimals, QChar decimalSeparator,
                       bool asFloat)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    precision = std::max(precision, 1);
    decimals = std::max(decimals, 0);
    DecimalDigits d = decimalDigits(value, asFloat);
    // The exponent counts the digits before the point: 1.005 has digits 1005 and exponent 1, so
    // with precision 6 and 2 decimals min(6, 3) = 3 digits stay, giving 1.01.
    roundDigits(d, std::min(precision, d.exponent + decimals));
    QString text;
    if (d.count == 0) {
        text = fixedText(d, decimals, decimalSeparator);
        return text; // a value that rounds to zero carries no sign
    }
    // Tested after rounding. With precision 6, 1234567 is now 123457 with exponent 7; the digits
    // stand for 0.123457 × 10^7, so the power printed after the first digit is one less, 6.
    if (d.exponent > precision) {
        text.append(QLatin1Char(d.digits[0]));
        if (d.count > 1) {
            text.append(decimalSeparator);
            text.append(QString::fromLatin1(d.digits + 1, d.count - 1));
        }
        text.append(QLatin1Char('E'));
        text.append(QString::number(d.exponent - 1));
    } else {
        text = fixedText(d, decimals, decimalSeparator);
    }
    if (d.negative)
        text.prepend(QLatin1Char('-'));
    return text;
}

QString FormatFixed(double value, int precision, int decimals, QChar decimalSeparator)
{
    return fixedPointText(value, precision, decimals, decimalSeparator, true);
}

namespace {

// Layout B, the kind 3 header.
void decodeLayoutB(const ArchiveHeader &h, HeaderTexts &texts, QChar decimalSeparator)
{
    if (h[24] == 0xFF) {
        texts.ObjectText = QStringLiteral("...");
    } else {
        QString word;
        switch (h[24]) {
        case 1:
            word = QStringLiteral("трубопровод №");
            break;
        case 2:
            word = QStringLiteral("скважина №");
            break;
        case 3:
            word = QStringLiteral("КНС №");
            break;
        default:
            word = QStringLiteral("№");
            break;
        }
        // With the marker, h[8] supplies the high byte: h[25] = 44 and h[8] = 1 make 300.
        const int number = h[26] == HeaderMarkerLongObject ? h[25] + 256 * h[8] : h[25];
        texts.ObjectText = cut(word + QString::number(number), 16);
    }
    texts.StartText =
        cut(nibbles(h[15]) + QLatin1Char('/') + nibbles(h[16]) + QLatin1Char('/') + nibbles(h[17]) +
                QLatin1Char('-') + nibbles(h[18]) + QLatin1Char(':') + nibbles(h[19]),
            14);
    // Whole minutes, with the seconds in a byte of their own: 125 and 7 give "2:05:07". The hours
    // are not padded.
    const int w = u16(h, 4);
    const int s = h[6];
    texts.DurationText =
        cut(QString::number(w / 60) + QLatin1Char(':') + QString::number((w % 60) / 10) +
                QString::number((w % 60) % 10) + QLatin1Char(':') + QString::number(s / 10) +
                QString::number(s % 10),
            8);
    texts.PeriodText = cut(QString::number(u16(h, 13)) + QStringLiteral(" c"), 6);
    // h[12] packs three codes: bits 6-7 the flow unit, bits 4-5 the decimals of the maximum flow,
    // bits 0-3 the liquid. 0x93 reads as unit 2, one decimal, liquid 3.
    const int unitCode = (h[12] >> 6) & 3;
    texts.MaxFlowText =
        cut(FormatFixed(floatOf(h[8], h[9], h[10], h[11]), 6, (h[12] >> 4) & 3, decimalSeparator) +
                QString::fromUtf8(FlowUnitsB[unitCode]),
            14);
    // The test keeps the index inside the eight names. For other codes a reused HeaderTexts still
    // holds the liquid of the header before.
    if ((h[12] & 15) < 8)
        texts.LiquidText = QString::fromUtf8(LiquidNamesB[h[12] & 15]);
    texts.DiameterText =
        cut(FormatFixed(floatOf(h[20], h[21], h[22], h[23]), 6, 1, decimalSeparator) +
                QStringLiteral(" мм"),
            9);
    // Sign and magnitude, not two's complement: the top bit is the sign, the other 31 bits the
    // count. A count of 2500 with h[7] = 0 is scaled by 10^-3 to 2.5.
    const quint32 raw = u32(h, 0);
    const double magnitude = double(raw & 0x7FFFFFFFu);
    double volume = scaled(magnitude, (h[7] & 15) - 3);
    if (raw & 0x80000000u)
        volume = -volume;
    const int decimals = h[7] == 0 ? 3 : h[7] == 1 ? 2 : h[7] == 2 ? 1 : 0;
    // Not taken as a float, because a 31-bit count can have more digits than a single holds.
    texts.VolumeText = cut(fixedPointText(volume, 8, decimals, decimalSeparator, false) +
                               (unitCode == 2 ? QStringLiteral(" л") : QStringLiteral(" м3")),
                           11);
}

// Layout A, of kinds 1 and 2; a well archive (kind 2) keeps its number and period elsewhere.
void decodeLayoutA(const ArchiveHeader &h, bool well, HeaderTexts &texts, QChar decimalSeparator)
{
    if (well) {
        const quint32 number = quint32(h[24]) | (quint32(h[25]) << 8) | (quint32(h[26]) << 16);
        texts.ObjectText = number == 0 ? QStringLiteral("...") : QString::number(number);
    } else {
        texts.ObjectText = QStringLiteral("...");
    }
    // The period at byte 12 takes two bytes for a well and four characters otherwise, so the start
    // and the diameter after it sit two bytes earlier for a well.
    const int at = well ? 14 : 16; // minute, hour, day, month
    const quint8 minute = h[at], hour = h[at + 1], day = h[at + 2], month = h[at + 3];
    // The masks keep just the bits a tens digit needs, one for the month and two for the day: 0x12
    // gives "12", 0x31 gives "31".
    texts.StartText =
        cut(QString::number((month >> 4) & 1) + QString::number(month & 15) + QLatin1Char('/') +
                QString::number((day >> 4) & 3) + QString::number(day & 15) + QLatin1Char('/') +
                nibbles(hour) + QLatin1Char(':') + nibbles(minute),
            14);
    texts.DurationText =
        cut(nibbles(h[6]) + QLatin1Char(':') + nibbles(h[5]) + QLatin1Char(':') + nibbles(h[4]), 8);
    if (well)
        texts.PeriodText = cut(QString::number(u16(h, 12)) + QStringLiteral(" c"), 6);
    else
        texts.PeriodText = cut(charsOf(h, 12, 4) + QStringLiteral(" c"), 6);
    const quint8 flags = h[11];
    // Three bytes of the single are stored; its lowest mantissa byte is taken as zero.
    texts.MaxFlowText =
        cut(FormatFixed(floatOf(0, h[8], h[9], h[10]), 6, (flags >> 4) & 3, decimalSeparator) +
                QString::fromUtf8(FlowUnitsA[(flags >> 6) & 3]),
            14);
    if ((flags & 15) < 8)
        texts.LiquidText = QString::fromUtf8(LiquidNamesA[flags & 15]);
    texts.DiameterText = cut(charsOf(h, well ? 18 : 20, 6) + QStringLiteral(" мм"), 9);
    // Four packed decimal bytes, lowest pair first: 0x56, 0x34, 0x12, 0x00 give 56 + 3400 + 120000
    // = 123456, which exponent code 0 scales by 10^-2 to 1234.56.
    double mantissa = 0;
    double place = 1;
    for (int i = 0; i < 4; ++i) {
        mantissa += (10 * (h[i] >> 4) + (h[i] & 15)) * place;
        place *= 100;
    }
    const int e = h[7] & 15;
    double volume = scaled(mantissa, e - 2);
    if (h[7] & 0x80)
        volume = -volume;
    const int decimals = e == 0 ? 2 : e == 1 ? 1 : 0;
    // Bit 7 is set for unit codes 2 and 3, both litres per second in layout A.
    texts.VolumeText = cut(fixedPointText(volume, 8, decimals, decimalSeparator, false) +
                               ((flags & 0x80) ? QStringLiteral(" л") : QStringLiteral(" м3")),
                           11);
}

} // namespace

void DecodeArchiveHeader(const ArchiveHeader &h, quint8 kind, HeaderTexts &texts,
                         QChar decimalSeparator)
{
    // Kind 2 is a well archive; anything but 2 and 3 reads as kind 1.
    if (kind == 3)
        decodeLayoutB(h, texts, decimalSeparator);
    else
        decodeLayoutA(h, kind == 2, texts, decimalSeparator);
}

} // namespace tirel

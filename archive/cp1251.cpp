#include "archive/cp1251.h"

#include <QLocale>

#include <array>

namespace tirel {

namespace {

// The upper half of Windows-1251 (0x80..0xFF) as Unicode. The code page leaves 0x98 without a
// character; like the Windows converters we pass it through as the C1 control U+0098, so that
// every byte survives a decode and encode unchanged.
constexpr std::array<char16_t, 128> UpperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // 0xB8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // 0xC0: А..Я
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // 0xE0: а..я
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443,
    0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

char encodeChar(char16_t c)
{
    if (c < 0x80)
        return char(c);
    // А..я, the bulk of every text, without a search.
    if (c >= 0x0410 && c <= 0x044F)
        return char(0xC0 + (c - 0x0410));
    for (int i = 0; i < 0x40; ++i) {
        if (UpperHalf[size_t(i)] == c)
            return char(0x80 + i);
    }
    return '?';
}

} // namespace

// Our own table rather than QStringEncoder: a Qt built without ICU (the Windows build) has no
// Windows-1251 codec at all, and both builds must write the same bytes.
QByteArray toCp1251(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A character outside the 16-bit range is one character, so one "?".
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            out += '?';
            ++i;
            continue;
        }
        out += encodeChar(c);
    }
    return out;
}

QString fromCp1251(const QByteArray &bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *dst = out.data();
    for (const char b : bytes) {
        const auto byte = quint8(b);
        *dst++ = byte < 0x80 ? QChar(byte) : QChar(UpperHalf[byte - 0x80]);
    }
    return out;
}

QChar operatorDecimalSeparator()
{
    const QLocale locale;
    if (locale.language() == QLocale::C)
        return QLatin1Char(',');
    const QString sep = locale.decimalPoint();
    return sep.isEmpty() ? QLatin1Char(',') : sep.front();
}

} // namespace tirel

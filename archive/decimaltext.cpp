#include "archive/decimaltext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace tirel {

DecimalDigits decimalDigits(double value, bool asFloat)
{
    DecimalDigits d;
    d.negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    if (magnitude == 0.0 || !std::isfinite(magnitude))
        return d;
    char buf[64] = {};
    std::to_chars_result res;
    const float single = float(magnitude);
    if (asFloat && double(single) == magnitude)
        res = std::to_chars(buf, buf + sizeof buf - 1, single, std::chars_format::scientific);
    else
        res = std::to_chars(buf, buf + sizeof buf - 1, magnitude, std::chars_format::scientific);
    // "d.ddde±XX": the digits around the point, then the exponent of the first digit.
    const char *p = buf;
    const char *end = res.ptr;
    while (p < end && *p != 'e') {
        if (*p != '.' && d.count < int(sizeof d.digits))
            d.digits[d.count++] = *p;
        ++p;
    }
    int exp10 = 0;
    if (p < end) {
        ++p;
        const bool minus = *p == '-';
        if (*p == '-' || *p == '+')
            ++p;
        std::from_chars(p, end, exp10);
        if (minus)
            exp10 = -exp10;
    }
    while (d.count > 0 && d.digits[d.count - 1] == '0')
        --d.count;
    d.exponent = exp10 + 1;
    return d;
}

void roundDigits(DecimalDigits &d, int keep)
{
    if (d.count == 0 || keep >= d.count)
        return;
    if (keep < 0) {
        d.count = 0;
        return;
    }
    const bool up = d.digits[keep] >= '5';
    d.count = keep;
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[i] == '9')
            --i;
        if (i >= 0) {
            d.digits[i] = char(d.digits[i] + 1);
            d.count = i + 1;
        } else {
            // All nines: 0.99..9 rounds to 1.0, one place up.
            d.digits[0] = '1';
            d.count = 1;
            ++d.exponent;
        }
    }
    while (d.count > 0 && d.digits[d.count - 1] == '0')
        --d.count;
}

int fixedChars(const DecimalDigits &d, int decimals, char separator, char *out)
{
    const auto digitAt = [&](int i) { return (i >= 0 && i < d.count) ? d.digits[i] : '0'; };
    int n = 0;
    if (d.exponent <= 0 || d.count == 0) {
        out[n++] = '0';
    } else {
        for (int i = 0; i < d.exponent; ++i)
            out[n++] = digitAt(i);
    }
    if (decimals > 0) {
        out[n++] = separator;
        for (int k = 0; k < decimals; ++k)
            out[n++] = d.count == 0 ? '0' : digitAt(d.exponent + k);
    }
    return n;
}

QString fixedText(const DecimalDigits &d, int decimals, QChar separator)
{
    std::vector<char> buf(size_t(std::max(d.exponent, 1) + std::max(decimals, 0) + 2));
    const int n = fixedChars(d, decimals, '.', buf.data());
    QString text = QString::fromLatin1(buf.data(), n);
    if (decimals > 0)
        text[text.size() - decimals - 1] = separator;
    return text;
}

void appendRecordValue(QByteArray &out, double value, int decimals, int width)
{
    char local[64];
    std::vector<char> big;
    char *buf = local;
    int n = 0;
    if (!std::isfinite(value)) {
        const char *text = std::isnan(value) ? "Nan" : value > 0 ? "+Inf" : "-Inf";
        for (; text[n]; ++n)
            local[n] = text[n];
    } else {
        decimals = std::max(decimals, 0);
        DecimalDigits d = decimalDigits(value);
        roundDigits(d, d.exponent + decimals);
        const size_t need = size_t(std::max(d.exponent, 1) + decimals + 3);
        if (need > sizeof local) {
            big.resize(need);
            buf = big.data();
        }
        if (d.negative && d.count > 0)
            buf[n++] = '-';
        n += fixedChars(d, decimals, '.', buf + n);
    }
    for (int pad = width - n; pad > 0; --pad)
        out.append(' ');
    out.append(buf, n);
}

QString nonFiniteText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("Nan");
    return value > 0 ? QStringLiteral("+Inf") : QStringLiteral("-Inf");
}

} // namespace tirel

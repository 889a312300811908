#include "archive/decimaltext.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tirel {

DecimalDigits decimalDigits(double value)
{
    DecimalDigits d;
    d.negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    if (magnitude == 0.0 || !std::isfinite(magnitude))
        return d;
    char buf[64] = {};
    std::to_chars_result res;
    const float asFloat = float(magnitude);
    if (double(asFloat) == magnitude)
        res = std::to_chars(buf, buf + sizeof buf - 1, asFloat, std::chars_format::scientific);
    else
        res = std::to_chars(buf, buf + sizeof buf - 1, magnitude, std::chars_format::scientific);
    // "d.ddde±XX": the digits around the point, then the exponent of the first digit.
    // to_chars writes no terminating zero, and the exponent is read as a C string.
    *res.ptr = '\0';
    const char *p = buf;
    const char *end = res.ptr;
    while (p < end && *p != 'e') {
        if (*p != '.')
            d.digits.append(*p);
        ++p;
    }
    int exp10 = 0;
    if (p < end)
        exp10 = std::atoi(p + 1);
    while (d.digits.endsWith('0'))
        d.digits.chop(1);
    d.exponent = exp10 + 1;
    return d;
}

void roundDigits(DecimalDigits &d, int keep)
{
    if (d.digits.isEmpty())
        return;
    if (keep >= d.digits.size())
        return;
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    const bool up = d.digits[keep] >= '5';
    d.digits.truncate(keep);
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[i] == '9') {
            d.digits[i] = '0';
            --i;
        }
        if (i >= 0) {
            d.digits[i] = char(d.digits[i] + 1);
        } else {
            d.digits.prepend('1');
            ++d.exponent;
        }
    }
    while (d.digits.endsWith('0'))
        d.digits.chop(1);
}

QString fixedText(const DecimalDigits &d, int decimals, QChar separator)
{
    QString text;
    const int n = int(d.digits.size());
    const auto digitAt = [&](int i) { return (i >= 0 && i < n) ? QChar(d.digits[i]) : QChar('0'); };
    if (d.exponent <= 0 || n == 0) {
        text = QStringLiteral("0");
    } else {
        text.reserve(d.exponent + decimals + 1);
        for (int i = 0; i < d.exponent; ++i)
            text.append(digitAt(i));
    }
    if (decimals > 0) {
        text.append(separator);
        for (int k = 0; k < decimals; ++k)
            text.append(n == 0 ? QChar('0') : digitAt(d.exponent + k));
    }
    return text;
}

QString nonFiniteText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("Nan");
    return value > 0 ? QStringLiteral("+Inf") : QStringLiteral("-Inf");
}

} // namespace tirel

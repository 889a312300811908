/*
 * Turns numbers into decimal text by two separate routes. Header numbers are broken into their
 * shortest decimal digits, rounded on those digits and then laid out around the point, so
 * decimalDigits, roundDigits and fixedChars run in that order on one DecimalDigits. Record values
 * skip that structure: appendRecordValue expands the binary value in full and rounds the expansion
 * in its own buffer.
 */
#include "archive/decimaltext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace tirel {

// Zero, infinities and NaN return with count 0 and only the sign set, so callers must sort out
// non-finite values first.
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
    // The shorter float text is taken only when the narrowing loses nothing; any other value keeps
    // its double digits even with asFloat set.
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
        // from_chars accepts no leading "+", so the sign is skipped by hand and a minus applied
        // afterwards.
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
    // The text has one digit before the point, the structure none, hence the one more: 0.05 prints
    // as "5e-02" and becomes digits "5" with exponent -1.
    d.exponent = exp10 + 1;
    return d;
}

void roundDigits(DecimalDigits &d, int keep)
{
    if (d.count == 0 || keep >= d.count)
        return;
    // The first digit lies at least one place below the first dropped one, so the value cannot
    // reach half a unit and becomes zero.
    if (keep < 0) {
        d.count = 0;
        return;
    }
    const bool up = d.digits[keep] >= '5';
    d.count = keep;
    if (up) {
        // Nines that carry would become trailing zeros, which are not stored, so they are cut off:
        // "1299" kept to 3 digits becomes "13". With keep 0 the loop does not run and a first
        // digit of 5 or more becomes a single "1" one place up.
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
    // Positions outside the stored digits read as zero. This fills both ends: "12" with exponent 4
    // gives 1200, "5" with exponent -1 gives 0.05.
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
    // The separator is put in only here because a QChar need not fit the char that fixedChars
    // writes.
    if (decimals > 0)
        text[text.size() - decimals - 1] = separator;
    return text;
}

void appendRecordValue(QByteArray &out, double value, int decimals, int width)
{
    char local[256];
    std::vector<char> big;
    char *buf = local;
    int n = 0;
    if (!std::isfinite(value)) {
        const char *text = std::isnan(value) ? "Nan" : value > 0 ? "+Inf" : "-Inf";
        for (; text[n]; ++n)
            local[n] = text[n];
    } else {
        // The stored float itself decides, not a shorter text that reads back as it: its exact
        // expansion ends within 149 decimals (a double's within 1074), so this many decimals
        // write it with no rounding at all, and the first dropped digit is the true one.
        decimals = std::max(decimals, 0);
        const double magnitude = std::fabs(value);
        // The precision passed to to_chars is also at least decimals + 1, so the digit that
        // decides the rounding is always present in the buffer.
        const int exact = double(float(magnitude)) == magnitude ? 150 : 1075;
        const int needed = 310 + exact + decimals + 8;
        const size_t need = size_t(needed);
        if (need > sizeof local) {
            big.resize(need);
            buf = big.data();
        }
        // buf: [sign][kept digits...] built in place after the full expansion.
        char *digits = buf + 1;
        const std::to_chars_result res =
            std::to_chars(digits, buf + need - 1, magnitude, std::chars_format::fixed,
                          std::max(exact, decimals + 1));
        const char *point = std::find(digits, res.ptr, '.');
        const int whole = int(point - digits);
        // Keep the whole part and `decimals` decimals; the point moves behind them.
        const bool up = point[1 + decimals] >= '5';
        std::memmove(digits + whole, point + 1, size_t(decimals));
        int kept = whole + decimals;
        if (up) {
            int i = kept - 1;
            while (i >= 0 && digits[i] == '9')
                digits[i--] = '0';
            if (i >= 0) {
                ++digits[i];
            } else {
                // 9.99 rounds to 10.00: one digit more in front.
                std::memmove(digits + 1, digits, size_t(kept));
                digits[0] = '1';
                ++kept;
            }
        }
        const int wholeDigits = kept - decimals;
        // Tested after rounding, so -0.001 with 2 decimals is written as 0.00.
        const bool zero = std::all_of(digits, digits + kept, [](char c) { return c == '0'; });
        // "-" only for values that do not round to zero.
        if (value < 0 && !zero)
            buf[n++] = '-';
        std::memmove(buf + n, digits, size_t(wholeDigits));
        n += wholeDigits;
        if (decimals > 0) {
            // The decimals move before the point is written: with a minus sign the point's place
            // still holds the first decimal.
            std::memmove(buf + n + 1, digits + wholeDigits, size_t(decimals));
            buf[n] = '.';
            n += decimals + 1;
        }
    }
    // Width is a minimum; a longer text is appended whole.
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

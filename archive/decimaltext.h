#pragma once

#include <QString>

namespace tirel {

// A finite number as decimal digits: value = 0.digits × 10^exponent, sign apart.
// The digits are the shortest text that reads back as the same number, taken as a float when
// the value is one (every flow the device records is), so 1.005f counts as 1.005 and not as
// the binary 1.00499999523 it really is. Rounding then works on these digits, halves away
// from zero, as an operator rounds the number he reads.
struct DecimalDigits {
    bool negative = false;
    QByteArray digits; // no leading zeros; empty for zero
    int exponent = 0;
};

DecimalDigits decimalDigits(double value);

// Rounds in place to keep the digits whose place value is at least 10^(exponent - keep).
void roundDigits(DecimalDigits &d, int keep);

// The integer and decimal parts of rounded digits in fixed notation, no sign.
QString fixedText(const DecimalDigits &d, int decimals, QChar separator);

// "Nan", "+Inf", "-Inf" for values that are not finite.
QString nonFiniteText(double value);

} // namespace tirel

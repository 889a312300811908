#pragma once

#include <QString>

namespace tirel {

// A finite number as decimal digits: value = 0.digits × 10^exponent, sign apart.
// The digits are the shortest text that reads back as the same number, taken as a float when
// the value is one, so 1.005f counts as 1.005 and not as the binary 1.00499999523 it really
// is. The header texts round on these digits, halves away from zero: their numbers were set
// in decimal. Record values do not use them (see appendRecordValue).
struct DecimalDigits {
    bool negative = false;
    char digits[24] = {}; // no leading or trailing zeros; count 0 for zero
    int count = 0;
    int exponent = 0;
};

// `asFloat` false takes the double's own shortest text: for values computed in double
// precision, such as a volume of 67108872 that a float would read as 67108870.
DecimalDigits decimalDigits(double value, bool asFloat = true);

// The fixed-point rule of the header texts (see FormatFixed).
QString fixedPointText(double value, int precision, int decimals, QChar separator, bool asFloat);

// Rounds in place to keep the digits whose place value is at least 10^(exponent - keep).
void roundDigits(DecimalDigits &d, int keep);

// Writes the rounded digits in fixed notation with `decimals` decimals, no sign, into `out`
// (room for exponent + decimals + 2 characters is enough); returns the length.
int fixedChars(const DecimalDigits &d, int decimals, char separator, char *out);

// The same as a QString with any separator.
QString fixedText(const DecimalDigits &d, int decimals, QChar separator);

// Record values: x rounded to `decimals` on its exact binary value (a measured float has no
// decimal text of its own), halves away from zero, "." as the point, "-" for negatives that
// do not round to zero, right-aligned to `width`; "Nan", "+Inf", "-Inf" when not finite.
// Appends to `out`.
void appendRecordValue(QByteArray &out, double value, int decimals, int width);

// "Nan", "+Inf", "-Inf" for values that are not finite.
QString nonFiniteText(double value);

} // namespace tirel

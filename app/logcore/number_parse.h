// Number texts as operators and old files write them: tolerant readers that
// take "," for "." and ignore stray blanks, the strict reader of the
// settings, and the two output formats the windows show (general format and
// coordinate text). Everything here uses "." as the decimal separator
// whatever the desktop locale says.
#pragma once

#include <QString>

// Trims the text, removes no-break, narrow no-break, figure and thin spaces,
// tabs, CR, LF and blanks, turns the minus sign U+2212 into "-" and "," into
// "." and reads the rest as a number. A leading "-" is taken off before the
// rest is read and put back afterwards. `defecto` when nothing readable is
// left.
double ParseLooseFloatDef(const QString &texto, double defecto);

// The cleaning of ParseLooseFloatDef (without the minus-sign change); the
// cleaned text when it is digits with at most one "." that is neither first
// nor last, otherwise the empty text.
QString CleanDecimalText(const QString &texto);
// True when CleanDecimalText gives a non-empty text.
bool IsDecimalText(const QString &texto);
// True for a non-empty text of ASCII digits only.
bool EsSoloDigitos(const QString &texto);

// Trims, removes U+00A0, U+202F, blanks and tabs, turns "," into "." and
// reads the whole rest as a number. False (value 0) for an empty or
// unreadable text.
bool TryParseLooseFloat(const QString &texto, double &value);

// The strict reader used for stored settings and calculator fields: the
// text, trimmed, must be a plain decimal number with "." as separator
// (optional sign and exponent). False when it is not.
bool StrictParseFloat(const QString &texto, double &value);

// Rounds to a whole number, exact halves to the even neighbour.
double RoundHalfEven(double x);

// General number format: up to 15 significant digits, no needless zeros or
// decimal point ("12", "43.0208333333333", "0").
QString FormatGeneral(double x);

// Coordinate text: rounded to five significant digits but to no more than
// three decimals, always written with three decimals (43.0208 -> "43.021",
// 123.4583 -> "123.460", 0 -> "0.000").
QString CoordText(double x);

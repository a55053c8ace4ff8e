#pragma once

// The texts of field values: the numbers and dates a field reads from a text, and the text form of a
// decimal number, as the dataset layer and the transfer file use them.

#include <QDate>
#include <QDateTime>
#include <QString>

namespace mero {

// The number a decimal field reads from a text ("12,5", "1 200.5"); false when it is none.
bool parseDecimalText(const QString& text, double* out);
// The text form of a decimal number (as Field::asString gives it): up to 15 significant digits, the
// point, an exponent as "E20" or "E-7".
QString formatDecimalText(double value);
// The exponent form of formatShortDecimal: "1.5E-7", "1E20" as decimal fields write it, or "1.5e-07",
// "1e+20" as printf's "%.15g" writes it.
enum class DecimalExponent { Field, Printf };
constexpr int kShortDecimalSize = 48;
// Writes to out (kShortDecimalSize bytes) the text of a normal number whose shortest round-trip form
// has at most 15 significant digits and returns its length; 0 (nothing written) for any other number.
// Such a number's shortest form is also its nearest 15-digit decimal, so the text equals the 'g'
// formatting with precision 15 (in the given exponent form) without its cost: that formatting takes a
// slow exact path for most numbers.
int formatShortDecimal(double value, char* out, DecimalExponent style);
// The date a date field reads from a text: "yyyy-mm-dd" with an optional time after a space or 'T',
// or "d.M.yyyy" with an optional time after a space; an invalid QDate when it is none.
QDate parseDateText(const QString& text);
// The moment a date-time field reads from a text ("yyyy-mm-dd hh:mm:ss", "d.M.yyyy H:mm", ISO 8601
// with milliseconds, ...); an invalid QDateTime when it is none.
QDateTime parseDateTimeText(const QString& text);

} // namespace mero

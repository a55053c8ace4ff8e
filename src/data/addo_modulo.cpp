/*
 * Checks IsValidICO by weighting the first seven digits 8 down to 2 and comparing the check digit;
 * for example, 1234567 sums to 112, 112 % 11 = 2, so the check digit is 9 and "12345679" passes.
 */
#include "data/addo_modulo.h"

namespace mero {

namespace {

bool isDecimalDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

bool IsValidICO(const QString& text) {
    if (text.size() != 8)
        return false;
    if (!isDecimalDigit(text.at(7)))
        return false;
    int sum = 0;
    for (int i = 0; i < 7; ++i) {
        const QChar c = text.at(i);
        if (!isDecimalDigit(c))
            return false;
        sum += (c.unicode() - '0') * (8 - i);
    }
    const int r = sum % 11;
    int check;
    if (r == 0 || r == 10)
        check = 1;
    else if (r == 1)
        check = 0;
    else
        check = 11 - r;
    return text.at(7).unicode() - '0' == check;
}

} // namespace mero

#pragma once

#include <QString>

namespace mero {

// Whether a text is a valid IČO (identification number of an organisation): exactly eight decimal
// digits, the last one the modulo-11 check digit of the first seven (weights 8 down to 2). The text is
// taken as it is: callers decide whether to trim it first.
bool IsValidICO(const QString& text);

} // namespace mero

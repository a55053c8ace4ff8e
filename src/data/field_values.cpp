/*
 * Converts field texts to numbers and dates and formats decimals as their field text.
 * formatDecimal first tries formatShortDecimal, which builds 'g'-style text from the shortest
 * round-trip digits. It falls back to Qt's 'g' formatting with 15 digits and rewrites the
 * exponent. The parse functions strip and normalise the text before handing it to Qt, and the
 * functions at the end expose the dataset_detail versions under public names.
 */
#include "data/field_values.h"

#include "data/dataset_internal.h"

namespace mero {

int formatShortDecimal(double d, char* out, DecimalExponent style) {
    // Zero, subnormals, infinities and NaN have no fast form; returning 0 sends callers to the
    // slow path.
    if (!std::isnormal(d))
        return 0;
    char buf[40];
    // With only a format and no precision, to_chars gives the shortest round-trip digits; one byte
    // is held back for the terminator written next.
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf - 1, d, std::chars_format::scientific);
    if (r.ec != std::errc())
        return 0;
    *r.ptr = 0;
    const char* p = buf;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    char digits[24];
    int count = 0;
    for (; *p && *p != 'e'; ++p) {
        if (*p == '.')
            continue;
        // A 16th digit means the shortest form needs more than 15 significant digits, where 'g'
        // with precision 15 would round, so the fast path gives up.
        if (count == 15)
            return 0;
        digits[count++] = *p;
    }
    if (*p != 'e')
        return 0;
    const int exponent = std::atoi(p + 1);
    while (count > 1 && digits[count - 1] == '0')
        --count;
    int o = 0;
    if (negative)
        out[o++] = '-';
    // This is the switch %g makes at precision 15: 1.5e-7 gives digits "15" and exponent -7, so
    // "1.5E-7" in Field style or "1.5e-07" in Printf style.
    if (exponent < -4 || exponent >= 15) {
        out[o++] = digits[0];
        if (count > 1) {
            out[o++] = '.';
            for (int i = 1; i < count; ++i)
                out[o++] = digits[i];
        }
        if (style == DecimalExponent::Field) {
            out[o++] = 'E';
            if (exponent < 0)
                out[o++] = '-';
            o += std::snprintf(out + o, size_t(kShortDecimalSize - o), "%d", std::abs(exponent));
        } else {
            o += std::snprintf(out + o, size_t(kShortDecimalSize - o), "e%c%02d", exponent < 0 ? '-' : '+',
                               std::abs(exponent));
        }
    } else if (exponent < 0) {
        // For example 0.00125 gives digits "125" and exponent -3, so "0." then two zeros then
        // "125".
        out[o++] = '0';
        out[o++] = '.';
        for (int i = 0; i < -exponent - 1; ++i)
            out[o++] = '0';
        for (int i = 0; i < count; ++i)
            out[o++] = digits[i];
    } else {
        // For example 12.5 gives digits "125" and exponent 1, so "12" then ".5"; 1200 gives digits
        // "12" and exponent 3, padded with zeros to "1200".
        for (int i = 0; i <= exponent; ++i)
            out[o++] = i < count ? digits[i] : '0';
        if (count > exponent + 1) {
            out[o++] = '.';
            for (int i = exponent + 1; i < count; ++i)
                out[o++] = digits[i];
        }
    }
    return o;
}

namespace {

// formatShortDecimal in the form of formatDecimal, as a string; empty when the number has no short form.
QString shortDecimalText(double d) {
    char out[kShortDecimalSize];
    return QString::fromLatin1(out, formatShortDecimal(d, out, DecimalExponent::Field));
}

} // namespace

namespace dataset_detail {

QString formatDecimal(double d) {
    if (d == 0)
        return QStringLiteral("0");
    // The fallback handles numbers needing more than 15 digits, subnormals and non-finite values.
    if (QString fast = shortDecimalText(d); !fast.isEmpty())
        return fast;
    QString s = QString::number(d, 'g', 15);
    // "1e+20" -> "1E20", "1e-05" -> "1E-5"
    const int e = s.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        QString mant = s.left(e);
        QString exp = s.mid(e + 1);
        bool neg = exp.startsWith(QLatin1Char('-'));
        if (exp.startsWith(QLatin1Char('+')) || neg)
            exp.remove(0, 1);
        while (exp.size() > 1 && exp.startsWith(QLatin1Char('0')))
            exp.remove(0, 1);
        s = mant + QLatin1Char('E') + (neg ? QStringLiteral("-") : QString()) + exp;
    }
    return s;
}

bool parseInteger(const QString& text, qlonglong* out) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    for (int i = 0; i < t.size(); ++i) {
        const ushort u = t.at(i).unicode();
        if (u >= '0' && u <= '9')
            continue;
        // A sign is allowed only first and never alone, so "+" fails; toLongLong also reports
        // failure on overflow.
        if (i == 0 && (u == '-' || u == '+') && t.size() > 1)
            continue;
        return false;
    }
    bool ok = false;
    *out = t.toLongLong(&ok);
    return ok;
}

bool parseDecimal(const QString& text, double* out) {
    QString t = text.trimmed();
    // Spaces, including no-break and narrow no-break ones, are dropped as group separators, and a
    // comma becomes the point, so "1 200,5" parses as 1200.5.
    t.remove(QChar(0x00A0));
    t.remove(QChar(0x202F));
    t.remove(QLatin1Char(' '));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty())
        return false;
    for (QChar c : t) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || u == '.' || u == '-' || u == '+' || u == 'e' || u == 'E'))
            return false;
    }
    bool ok = false;
    // The C locale accepts no group separators, so only the normalised form passes.
    const double d = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(d))
        return false;
    *out = d;
    return true;
}

QDate parseDate(const QString& text) {
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    // The ISO date counts only when the text ends there or a time follows after a space or 'T';
    // otherwise the part before the first space is read as d.M.yyyy.
    if (d.isValid() && (t.size() == 10 || t.at(10) == QLatin1Char(' ') || t.at(10) == QLatin1Char('T')))
        return d;
    const QString datePart = t.section(QLatin1Char(' '), 0, 0);
    d = QDate::fromString(datePart, QStringLiteral("d.M.yyyy"));
    return d;
}

QDateTime parseDateTime(const QString& text) {
    const QString t = text.trimmed();
    static const char* formats[] = {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-ddThh:mm:ss", "yyyy-MM-dd hh:mm", "yyyy-MM-dd",
                                    "d.M.yyyy H:mm:ss",    "d.M.yyyy H:mm",       "d.M.yyyy"};
    // Each format must match the whole text, and the first valid result wins; ISO with
    // milliseconds is the last resort.
    for (const char* f : formats) {
        QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(f));
        if (dt.isValid())
            return dt;
    }
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    return dt;
}

} // namespace dataset_detail

// These wrappers give the dataset_detail functions their public names unchanged.
bool parseDecimalText(const QString& text, double* out) {
    return parseDecimal(text, out);
}

QString formatDecimalText(double value) {
    return formatDecimal(value);
}

QDate parseDateText(const QString& text) {
    return parseDate(text);
}

QDateTime parseDateTimeText(const QString& text) {
    return parseDateTime(text);
}

} // namespace mero

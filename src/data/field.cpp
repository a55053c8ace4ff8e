/*
 * Converts between the typed cells kept in dataset rows and the QVariant values that callers read
 * and write, and implements the Field accessors on top of that conversion. coerce turns an
 * incoming value into a Cell of the field's type, or throws FieldValueError or EncodingError.
 * canAccept runs coerce only as a check, while setValue stores its result in the edit buffer.
 * Readers go through value(), which reads the current row's cell or, for lookup fields, asks
 * another dataset. The as* and text helpers then convert that variant. setValue recomputes
 * calculated fields and signals the written field, any calculated fields that changed and any
 * dependent lookups.
 */
#include "data/dataset_internal.h"

namespace mero {

namespace dataset_detail {

// Gives the storage text of a cell: Y/N for yes/no, ISO dates rebuilt from the Julian day number
// held in i(), and numbers through formatDecimal. A null cell yields a null QString.
QString canonicalText(const Cell& c) {
    switch (c.tag()) {
    case Cell::Null:
        return QString();
    case Cell::Int:
        return QString::number(c.i());
    case Cell::Real:
        return formatDecimal(c.d());
    case Cell::Bool:
        return c.i() ? QStringLiteral("Y") : QStringLiteral("N");
    case Cell::Date:
        return QDate::fromJulianDay(c.i()).toString(QStringLiteral("yyyy-MM-dd"));
    case Cell::DateTime:
        return c.toVariant().toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case Cell::Text:
        return c.s();
    case Cell::Blob:
        return c.toVariant().toString();
    }
    // Reached only if the tag is outside the enumerated cases.
    return QString();
}

QString describe(const QVariant& v) {
    return v.toString();
}

Cell coerce(const Field& f, const QVariant& v) {
    // Null or invalid variants become an empty cell for every field type.
    if (!v.isValid() || v.isNull())
        return Cell();
    const int id = v.typeId();
    const bool isString = id == QMetaType::QString;
    // A blank or whitespace-only string clears a non-text field, so "  " in a number column stores
    // null instead of failing to parse. Text fields keep such a string.
    if (isString && !f.isText() && v.toString().trimmed().isEmpty())
        return Cell();
    switch (f.type()) {
    case FieldType::Integer: {
        switch (id) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            return Cell::integer(v.toLongLong());
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = v.toDouble();
            // Doubles are taken only when finite, whole and below 9e18 in magnitude, which keeps
            // them inside qlonglong range. For example, 3.0 becomes 3, while 3.5 breaks out to the
            // error below.
            if (std::isfinite(d) && std::floor(d) == d && std::abs(d) < 9e18)
                return Cell::integer(qlonglong(d));
            break;
        }
        default: {
            qlonglong i;
            // Anything else, strings included, is parsed as text with parseInteger.
            if (parseInteger(v.toString(), &i))
                return Cell::integer(i);
        }
        }
        // Also reached by doubles rejected above through the break.
        throw FieldValueError(QStringLiteral("'%1' není platné celé číslo.").arg(describe(v)));
    }
    case FieldType::Decimal: {
        switch (id) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float: {
            // Integer variants are converted through double as well; infinities and NaN are
            // rejected.
            const double d = v.toDouble();
            if (std::isfinite(d))
                return Cell::real(d);
            break;
        }
        default: {
            double d;
            if (parseDecimal(v.toString(), &d))
                return Cell::real(d);
        }
        }
        throw FieldValueError(QStringLiteral("'%1' není platné číslo.").arg(describe(v)));
    }
    case FieldType::YesNo: {
        if (id == QMetaType::Bool)
            return Cell::boolean(v.toBool());
        // Only the integers 0 and 1 are accepted, so 2 falls through to the error. Strings must be
        // exactly Y or N after trimming, matched case-sensitively.
        if (id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::UInt) {
            const qlonglong i = v.toLongLong();
            if (i == 0 || i == 1)
                return Cell::boolean(i == 1);
        } else if (isString) {
            const QString s = v.toString().trimmed();
            if (s == QLatin1String("Y"))
                return Cell::boolean(true);
            if (s == QLatin1String("N"))
                return Cell::boolean(false);
        }
        throw FieldValueError(QStringLiteral("'%1' není platná hodnota ano/ne.").arg(describe(v)));
    }
    case FieldType::Date: {
        if (id == QMetaType::QDate && v.toDate().isValid())
            return Cell::date(v.toDate());
        // A date-time keeps only its date part.
        if (id == QMetaType::QDateTime && v.toDateTime().isValid())
            return Cell::date(v.toDateTime().date());
        if (isString) {
            const QDate d = parseDate(v.toString());
            if (d.isValid())
                return Cell::date(d);
        }
        throw FieldValueError(QStringLiteral("'%1' není platné datum.").arg(describe(v)));
    }
    case FieldType::DateTime: {
        if (id == QMetaType::QDateTime && v.toDateTime().isValid())
            return Cell::dateTime(v.toDateTime());
        // A plain date becomes the start of that day in local time.
        if (id == QMetaType::QDate && v.toDate().isValid())
            return Cell::dateTime(v.toDate().startOfDay());
        if (isString) {
            const QDateTime d = parseDateTime(v.toString());
            if (d.isValid())
                return Cell::dateTime(d);
        }
        throw FieldValueError(QStringLiteral("'%1' není platné datum a čas.").arg(describe(v)));
    }
    case FieldType::Text:
    case FieldType::Memo: {
        QString s;
        // Non-text variants get the same text forms canonicalText uses: Y/N, formatDecimal and ISO
        // dates.
        switch (id) {
        case QMetaType::Bool:
            s = v.toBool() ? QStringLiteral("Y") : QStringLiteral("N");
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            s = formatDecimal(v.toDouble());
            break;
        case QMetaType::QDate:
            s = v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
            break;
        default:
            s = v.toString();
        }
        // A size of 0 means no limit. Overlong text is silently cut for any kind other than Data
        // but rejected for data fields; with size 10, a 12-character text throws for a data field
        // and is cut to 10 for a calculated one.
        if (f.size() > 0 && s.size() > f.size()) {
            if (f.kind() != FieldKind::Data)
                s.truncate(f.size());
            else
                throw FieldValueError(QStringLiteral("Text je delší než %1 znaků.").arg(f.size()));
        }
        // Checked after truncation, so only the part that is actually stored must be encodable.
        if (!TextCodec::canEncode(s))
            throw EncodingError(TextCodec::unencodableMessage(s));
        return Cell::text(s);
    }
    }
    return Cell();
}

} // namespace dataset_detail

// ------------------------------------------------------------------------------------------------
// Field

QVariant Field::value() const {
    const Dataset::Impl& d = *m_dataset->d;
    // Lookup fields hold no cell of their own. The values of keyFields, in their listed order, are
    // passed to the lookup dataset together with lookupKeyFields joined by ';'. A key field name
    // that does not exist contributes a null.
    if (m_kind == FieldKind::Lookup) {
        if (!lookupDataset || lookupResultField.isEmpty())
            return QVariant();
        QVariantList keys;
        for (const QString& k : keyFields) {
            Field* f = m_dataset->findField(k);
            keys.append(f ? f->value() : QVariant());
        }
        return lookupDataset->lookup(lookupKeyFields.join(QLatin1Char(';')), keys, lookupResultField);
    }
    // Without a current row, data and calculated fields read as null.
    const Row* r = d.currentRow();
    if (!r)
        return QVariant();
    return r->cells[size_t(m_index)].toVariant();
}

bool Field::isNull() const {
    if (m_kind == FieldKind::Lookup)
        return value().isNull();
    const Row* r = m_dataset->d->currentRow();
    return !r || r->cells[size_t(m_index)].isNull();
}

QString dataset_detail::textOfVariant(const QVariant& v) {
    // Produces the same text forms as canonicalText, but starting from a variant; asString uses
    // it.
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Double:
        return formatDecimal(v.toDouble());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("Y") : QStringLiteral("N");
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    default:
        return v.toString();
    }
}

QString Field::asString() const {
    return textOfVariant(value());
}

QString dataset_detail::displayOf(const QVariant& v) {
    // Builds the text shown to the user: a decimal comma unless the number is in E notation,
    // ano/ne for booleans, and d.M.yyyy dates. For example, 2.5 shows as 2,5.
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Double: {
        QString s = formatDecimal(v.toDouble());
        if (!s.contains(QLatin1Char('E')))
            s.replace(QLatin1Char('.'), QLatin1Char(','));
        return s;
    }
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("ano") : QStringLiteral("ne");
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("d.M.yyyy"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("d.M.yyyy H:mm:ss"));
    default:
        return v.toString();
    }
}

QString Field::displayText() const {
    return displayOf(value());
}

qlonglong Field::asInteger() const {
    const QVariant v = value();
    // Null reads as 0 and doubles are truncated toward zero. Strings are tried as an integer, then
    // as a decimal, then give 0, so "7.9" returns 7.
    if (!v.isValid() || v.isNull())
        return 0;
    switch (v.typeId()) {
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::Double:
        return qlonglong(v.toDouble());
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    default: {
        qlonglong i;
        if (parseInteger(v.toString(), &i))
            return i;
        double d;
        if (parseDecimal(v.toString(), &d))
            return qlonglong(d);
        return 0;
    }
    }
}

double Field::asFloat() const {
    // Numbers straight from the cell; the checks read many.
    if (m_kind != FieldKind::Lookup) {
        const Row* r = m_dataset->d->currentRow();
        if (!r)
            return 0;
        const Cell* c = &r->cells[size_t(m_index)];
        switch (c->tag()) {
        case Cell::Null:
            return 0;
        case Cell::Int:
        case Cell::Bool:
            return double(c->i());
        case Cell::Real:
            return c->d();
        default:
            break;
        }
    }
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return 0;
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Double:
        return v.toDouble();
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    default: {
        double d;
        return parseDecimal(v.toString(), &d) ? d : 0;
    }
    }
}

bool Field::asBoolean() const {
    // Same fast path as asFloat; any nonzero number counts as true.
    if (m_kind != FieldKind::Lookup) {
        const Row* r = m_dataset->d->currentRow();
        if (!r)
            return false;
        const Cell* c = &r->cells[size_t(m_index)];
        switch (c->tag()) {
        case Cell::Null:
            return false;
        case Cell::Int:
        case Cell::Bool:
            return c->i() != 0;
        case Cell::Real:
            return c->d() != 0;
        default:
            break;
        }
    }
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return false;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::LongLong:
    case QMetaType::Double:
        return v.toDouble() != 0;
    default: {
        // Text is true only for Y, y, 1 or true in any letter case; anything else, N included, is
        // false.
        const QString s = v.toString().trimmed();
        return s == QLatin1String("Y") || s == QLatin1String("y") || s == QLatin1String("1") ||
               s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    }
}

QDate Field::asDate() const {
    const QVariant v = value();
    // Null or non-date variants give an invalid QDate, and strings go through parseDate.
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate();
    case QMetaType::QDateTime:
        return v.toDateTime().date();
    case QMetaType::QString:
        return parseDate(v.toString());
    default:
        return QDate();
    }
}

// Runs the full conversion and discards the cell, so the message matches the conversion error
// setValue would raise for the same value.
bool Field::canAccept(const QVariant& value, QString* message) const {
    try {
        coerce(*this, value);
        return true;
    } catch (const MeroError& e) {
        if (message)
            *message = e.message();
        return false;
    }
}

void Field::setValue(const QVariant& value) {
    Dataset::Impl& d = *m_dataset->d;
    // While calcTarget is set, writes go straight into that row and skip the edit-mode checks, the
    // modified flag, recalculation and signals. Only calculated fields may be written then.
    if (d.calcTarget) {
        // Inside the calculation event: calculated fields of the row under calculation.
        if (m_kind != FieldKind::Calculated)
            throw DbError(QStringLiteral("Pole %1 nelze měnit při výpočtu.").arg(m_name));
        d.calcTarget->cells[size_t(m_index)] = coerce(*this, value);
        return;
    }
    // Outside calculation, only writable data fields can change, and only in edit mode. These
    // checks run before conversion, so a read-only field reports that error even for invalid
    // input.
    if (m_kind != FieldKind::Data)
        throw DbError(QStringLiteral("Pole %1 je počítané a nelze je měnit.").arg(m_name));
    if (m_readOnly)
        throw DbError(QStringLiteral("Pole %1 je jen pro čtení.").arg(m_name));
    if (!m_dataset->isEditing())
        throw DbError(QStringLiteral("Datová sada %1 není v režimu úprav.").arg(m_dataset->name()));
    Cell c = coerce(*this, value);
    Cell& slot = d.buffer.cells[size_t(m_index)];
    // Writing an equal value does nothing: the modified flag stays unset, nothing is recalculated
    // and no signal is sent.
    if (slot == c)
        return;
    slot = std::move(c);
    d.modified = true;
    // Calculated values are copied in field order before recomputing, so that afterwards only the
    // ones that really changed are signalled. k walks this copy in the same order.
    std::vector<Cell> calcBefore;
    if (d.hasCalc && d.autoCalc) {
        for (size_t i = 0; i < d.fields.size(); ++i)
            if (d.fields[i]->kind() == FieldKind::Calculated)
                calcBefore.push_back(d.buffer.cells[i]);
        d.computeCalcs(d.buffer);
    }
    // With signals off, the buffer is already updated and a single pending reset is recorded
    // instead of per-field notifications.
    if (!d.signalsOn()) {
        d.pendingReset = true;
        return;
    }
    Q_EMIT m_dataset->valueChanged(this);
    if (!calcBefore.empty()) {
        size_t k = 0;
        for (size_t i = 0; i < d.fields.size(); ++i) {
            if (d.fields[i]->kind() != FieldKind::Calculated)
                continue;
            if (calcBefore[k++] != d.buffer.cells[i])
                Q_EMIT m_dataset->valueChanged(d.fields[i].get());
        }
    }
    // Signals lookup fields whose keyFields name this field, compared case-insensitively, since
    // their looked-up value may now differ.
    if (d.hasLookup)
        for (auto& f : d.fields)
            if (f->kind() == FieldKind::Lookup && f->keyFields.contains(m_name, Qt::CaseInsensitive))
                Q_EMIT m_dataset->valueChanged(f.get());
}

void Field::setAsString(const QString& text) {
    // Blank text clears a non-text field, matching coerce; text fields keep the text as given,
    // spaces included.
    if (!isText() && text.trimmed().isEmpty()) {
        setValue(QVariant());
        return;
    }
    setValue(QVariant(text));
}

} // namespace mero

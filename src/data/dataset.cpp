/*
 * Keeps a table or query result in memory as a row list, optionally narrowed by a filter to
 * visible rows, with a cursor and bof/eof flags that walk the visible rows. Editing goes through a
 * buffer: append or edit fills it, post writes it through the insert or update statement and
 * stores it back, and cancel drops it. An appended row holds a slot at the end of rows until it is
 * posted or cancelled. Each change emits fine-grained signals, or sets pendingReset when signalsOn
 * is false; enableControls later emits one reset for all of them. The helper namespace maps
 * declared column types and database values to field types and cells.
 */
#include "data/dataset_internal.h"

namespace mero {

namespace dataset_detail {

// Wraps the name in double quotes and doubles each embedded quote, so a"b becomes "a""b"; an empty
// name gives "".
QString quoteIdent(const QString& name) {
    QString out = QStringLiteral("\"");
    for (QChar c : name) {
        if (c == QLatin1Char('"'))
            out += QLatin1Char('"');
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

// Maps a declared column type to a field type by tests in a fixed order. size is reset to 0 and
// set only for sized text types. INT is matched anywhere, so BIGINT and POINT are both Integer.
// VARCHAR(40) gives Text with size 40; VARCHAR with no size, or CHAR(0), falls through to Memo.
FieldType typeOfDeclared(const QString& declared, int* size) {
    *size = 0;
    const QString t = declared.trimmed().toUpper();
    // A column with no declared type is Memo.
    if (t.isEmpty())
        return FieldType::Memo;
    if (t.contains(QLatin1String("INT")))
        return FieldType::Integer;
    if (t.startsWith(QLatin1String("BOOL")))
        return FieldType::YesNo;
    if (t == QLatin1String("DATE"))
        return FieldType::Date;
    if (t.startsWith(QLatin1String("DATETIME")) || t.startsWith(QLatin1String("TIMESTAMP")))
        return FieldType::DateTime;
    // These prefixes are reached only after the DATE and DATETIME tests, so DOUBLE PRECISION
    // becomes Decimal.
    static const char* numeric[] = {"NUMERIC", "DECIMAL", "REAL", "FLOAT", "DOUBLE", "NUMBER", "MONEY", "CURRENCY"};
    for (const char* n : numeric)
        if (t.startsWith(QLatin1String(n)))
            return FieldType::Decimal;
    const int open = t.indexOf(QLatin1Char('('));
    // open > 0 requires a base name before the parenthesis; a lone "(10)" is Memo.
    if (open > 0) {
        const QString base = t.left(open).trimmed();
        const int close = t.indexOf(QLatin1Char(')'), open);
        bool ok = false;
        const int n = t.mid(open + 1, close - open - 1).trimmed().toInt(&ok);
        // The size must parse as a positive number, and the base must be a character type, so
        // NVARCHAR(10) and TEXT(10) qualify but BLOB(10) does not.
        if (ok && n > 0 &&
            (base.endsWith(QLatin1String("CHAR")) || base == QLatin1String("TEXT") ||
             base == QLatin1String("CHARACTER") || base.endsWith(QLatin1String("VARCHAR")))) {
            *size = n;
            return FieldType::Text;
        }
    }
    return FieldType::Memo;
}

// Converts a database value to a cell for the field's type. A null or invalid value gives the
// empty cell, and a byte array is a blob whatever the type. A value that does not fit the type is
// kept as text instead of being lost.
Cell cellFromDb(const QVariant& v, FieldType type) {
    if (!v.isValid() || v.isNull())
        return Cell();
    const int id = v.typeId();
    if (id == QMetaType::QByteArray)
        return Cell::blob(v.toByteArray());
    switch (type) {
    case FieldType::Integer:
        if (id == QMetaType::LongLong)
            return Cell::integer(v.toLongLong());
        if (id == QMetaType::Double) {
            const double d = v.toDouble();
            // A double becomes an integer only when it is whole and within ±9e18, safely below the
            // qlonglong limit of about 9.22e18; 3.0 becomes 3, but 3.5 stays real.
            if (std::floor(d) == d && std::abs(d) < 9e18)
                return Cell::integer(qlonglong(d));
            return Cell::real(d);
        }
        {
            qlonglong i;
            // Text such as "42" is parsed into an integer; any other text stays text.
            if (parseInteger(v.toString(), &i))
                return Cell::integer(i);
        }
        return Cell::text(v.toString());
    case FieldType::Decimal:
        if (id == QMetaType::LongLong || id == QMetaType::Double)
            return Cell::real(v.toDouble());
        {
            double d;
            if (parseDecimal(v.toString(), &d))
                return Cell::real(d);
        }
        return Cell::text(v.toString());
    // A YesNo column keeps an integer as it is and turns the letters Y and N into booleans.
    // Anything else, such as "yes", stays text.
    case FieldType::YesNo: {
        if (id == QMetaType::LongLong)
            return Cell::integer(v.toLongLong());
        const QString s = v.toString();
        if (s == QLatin1String("Y"))
            return Cell::boolean(true);
        if (s == QLatin1String("N"))
            return Cell::boolean(false);
        return Cell::text(s);
    }
    case FieldType::Date: {
        // Date text that parses becomes a date; numbers stay numbers and are not read as dates.
        if (id == QMetaType::QString) {
            const QDate d = parseDate(v.toString());
            if (d.isValid())
                return Cell::date(d);
            return Cell::text(v.toString());
        }
        if (id == QMetaType::Double || id == QMetaType::LongLong)
            return id == QMetaType::Double ? Cell::real(v.toDouble()) : Cell::integer(v.toLongLong());
        return Cell::text(v.toString());
    }
    case FieldType::DateTime: {
        if (id == QMetaType::QString) {
            const QDateTime d = parseDateTime(v.toString());
            if (d.isValid())
                return Cell::dateTime(d);
            return Cell::text(v.toString());
        }
        if (id == QMetaType::Double || id == QMetaType::LongLong)
            return id == QMetaType::Double ? Cell::real(v.toDouble()) : Cell::integer(v.toLongLong());
        return Cell::text(v.toString());
    }
    // Text and memo fields always give text; a double is formatted with formatDecimal, not with
    // QString::number.
    case FieldType::Text:
    case FieldType::Memo:
        if (id == QMetaType::QString)
            return Cell::text(v.toString());
        if (id == QMetaType::LongLong)
            return Cell::text(QString::number(v.toLongLong()));
        if (id == QMetaType::Double)
            return Cell::text(formatDecimal(v.toDouble()));
        return Cell::text(v.toString());
    }
    return Cell();
}

// A statement parameter is bound as the cell's variant form.
QVariant bindValue(const Cell& c) {
    return c.toVariant();
}

} // namespace dataset_detail

// ------------------------------------------------------------------------------------------------
// Dataset

Dataset::Dataset(QString name, QObject* parent) : QObject(parent), d(std::make_unique<Impl>(this)), m_name(std::move(name)) {
    setObjectName(m_name);
}

// Unlinks the dataset both ways, so no master or detail keeps a pointer to it after destruction.
Dataset::~Dataset() {
    if (d->master)
        d->master->d->details.removeAll(this);
    for (Dataset* det : d->details)
        det->d->master = nullptr;
}

void Dataset::setConnection(Connection* connection) { d->conn = connection; }
Connection* Dataset::connection() const { return d->conn; }
void Dataset::setTableName(const QString& table) { d->table = table; }
const QString& Dataset::tableName() const { return d->table; }
void Dataset::setSql(const QString& sql) { d->sql = sql; }
const QString& Dataset::sql() const { return d->sql; }
void Dataset::setInsertSql(const QString& sql) { d->insertSql = sql; }
void Dataset::setModifySql(const QString& sql) { d->modifySql = sql; }
void Dataset::setDeleteSql(const QString& sql) { d->deleteSql = sql; }
void Dataset::setReadOnly(bool readOnly) { d->readOnly = readOnly; }
// A query with none of the three write statements is read-only even without the flag; one
// statement, even just the delete, is enough to make it writable.
bool Dataset::isReadOnly() const { return d->readOnly || (d->isQuery() && d->insertSql.isEmpty() && d->modifySql.isEmpty() && d->deleteSql.isEmpty()); }
// The key fields come as one ;-separated string: "ID_KS;ID_INST_KS" gives two names, and empty
// parts are dropped.
void Dataset::setKeyFields(const QString& fields) { d->keyFields = fields.split(QLatin1Char(';'), Qt::SkipEmptyParts); }
void Dataset::setInsertRowIdField(const QString& field) { d->insertRowIdField = field; }

// Opening an already active dataset does nothing, so refresh is the way to reload it. After
// loading, the cursor is on the first visible row, or -1 when there is none. The signals fire
// before AfterOpen, and scrolled runs after it.
void Dataset::open() {
    if (d->active)
        return;
    d->load();
    d->active = true;
    d->state = DatasetState::Browse;
    d->insertAbs = -1;
    d->rebuildVisible();
    d->cur = d->visibleCount() > 0 ? 0 : -1;
    d->bof = true;
    d->eof = d->cur < 0;
    d->emitState();
    d->emitReset();
    if (AfterOpen)
        AfterOpen(*this);
    d->scrolled();
}

// Drops the rows, the cursor and any pending insert. Fields built from the source are discarded
// and fieldsVersion is increased; fields added explicitly survive the close and are kept for the
// next open.
void Dataset::close() {
    if (!d->active)
        return;
    d->active = false;
    d->state = DatasetState::Inactive;
    d->rows.clear();
    d->vis.clear();
    d->allVisible = true;
    d->cur = -1;
    d->insertAbs = -1;
    d->modified = false;
    d->invalidateIndexes();
    d->fieldListCache.clear();
    if (!d->explicitFields) {
        d->fields.clear();
        ++d->fieldsVersion;
        d->sourceColumn.clear();
        d->hasCalc = d->hasLookup = false;
    }
    d->emitState();
    d->emitReset();
    d->followDetails();
}

bool Dataset::isActive() const { return d->active; }

// On a closed dataset this is simply open. Otherwise it needs browse state, remembers the current
// row's identity, reloads, and returns to the row with that identity. If that row is gone, the old
// record number is clamped to the new range: row 7 of a set now holding 5 rows becomes row 4.
void Dataset::refresh() {
    if (!d->active) {
        open();
        return;
    }
    d->checkBrowse();
    const Impl::Identity id = d->identity();
    d->load();
    d->insertAbs = -1;
    d->rebuildVisible();
    int row = d->findIdentity(id);
    if (row < 0)
        row = d->visibleCount() == 0 ? -1 : std::clamp(id.recNo, 0, d->visibleCount() - 1);
    d->cur = row;
    // After a refresh, bof is set on row 0 or on an empty set, and eof only on an empty set.
    d->bof = d->cur <= 0;
    d->eof = d->cur < 0;
    d->emitReset();
    if (AfterRefresh)
        AfterRefresh(*this);
    d->followDetails();
}

int Dataset::fieldCount() const { return int(d->fields.size()); }
quint64 Dataset::fieldsVersion() const { return d->fieldsVersion; }

Field* Dataset::field(int index) const {
    if (index < 0 || index >= int(d->fields.size()))
        return nullptr;
    return d->fields[size_t(index)].get();
}

// The search is linear and case-insensitive, and the first match wins.
Field* Dataset::findField(const QString& name) const {
    for (const auto& f : d->fields)
        if (f->name().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

// Like findField, but raises DbError naming the dataset and the field instead of returning
// nullptr.
Field* Dataset::fieldByName(const QString& name) const {
    Field* f = findField(name);
    if (!f)
        throw DbError(QStringLiteral("%1: pole '%2' nebylo nalezeno.").arg(m_name, name));
    return f;
}

bool Dataset::hasExplicitFields() const { return d->explicitFields; }

// Works only on a closed dataset and for a name not yet present (compared case-insensitively). The
// dataset's fields then count as explicit, so close keeps them.
Field* Dataset::addField(const QString& name, FieldType type, FieldKind kind, int size) {
    if (d->active)
        throw DbError(QStringLiteral("Datová sada %1 je otevřena; pole nelze přidat.").arg(m_name));
    if (findField(name))
        throw DbError(QStringLiteral("%1: pole '%2' již existuje.").arg(m_name, name));
    d->explicitFields = true;
    return d->makeField(name, type, kind, size);
}

// Prepares the select statement and steps it once; the field list is built from its columns, with
// hasRow telling whether a first row came back.
void Dataset::createSourceFields() {
    if (d->active)
        throw DbError(QStringLiteral("Datová sada %1 je otevřena; pole nelze přidat.").arg(m_name));
    d->requireConnection();
    Statement stmt = d->conn->prepare(d->selectSql());
    const bool hasRow = stmt.step();
    d->createFieldsFromSource(stmt, true, hasRow);
    d->explicitFields = true;
}

// A closed dataset reports 0 rows and record number -1.
int Dataset::recordCount() const { return d->active ? d->visibleCount() : 0; }
int Dataset::recNo() const { return d->active ? d->cur : -1; }

// Moving to the current row outside an edit does nothing. Any other move needs browse state. bof
// is set for row 0 or below, and eof only for an empty set.
void Dataset::setRecNo(int row) {
    d->requireActive();
    if (row == d->cur && !isEditing())
        return;
    d->checkBrowse();
    d->bof = row <= 0;
    d->eof = d->visibleCount() == 0;
    d->moveTo(row);
}

// bof is always set, and eof only when the set is empty; last mirrors this.
void Dataset::first() {
    d->requireActive();
    d->checkBrowse();
    d->moveTo(0);
    d->bof = true;
    d->eof = d->visibleCount() == 0;
}

void Dataset::last() {
    d->requireActive();
    d->checkBrowse();
    d->moveTo(d->visibleCount() - 1);
    d->eof = true;
    d->bof = d->visibleCount() == 0;
}

// At the last row the cursor does not move and only eof is set. A loop of the form while (!eof())
// { …; next(); } therefore handles the last row once and then stops.
void Dataset::next() {
    d->requireActive();
    d->checkBrowse();
    if (d->cur + 1 < d->visibleCount()) {
        d->moveTo(d->cur + 1);
        d->bof = false;
        d->eof = false;
    } else {
        d->eof = true;
    }
}

// Mirrors next: at row 0 the cursor stays and only bof is set.
void Dataset::prior() {
    d->requireActive();
    d->checkBrowse();
    if (d->cur > 0) {
        d->moveTo(d->cur - 1);
        d->bof = false;
        d->eof = false;
    } else {
        d->bof = true;
    }
}

// A closed dataset reports both bof and eof.
bool Dataset::eof() const { return !d->active || d->eof; }
bool Dataset::bof() const { return !d->active || d->bof; }

// Moves to the first visible row whose ;-listed fields equal the values and clears bof and eof.
// When nothing matches, it returns false and the cursor stays. The exact search goes through the
// matching index and skips rows the filter hides. The case-insensitive search scans visible rows
// in order and compares canonical text.
bool Dataset::locate(const QString& fields, const QVariantList& values, bool caseInsensitive) {
    d->requireActive();
    const std::vector<int> idx = d->fieldIndexes(fields);
    int found = -1;
    if (!caseInsensitive) {
        d->checkBrowse();
        const auto* hits = d->matching(idx, values);
        if (hits)
            for (int p : *hits) {
                const int v = d->visibleOfAbs(p);
                if (v >= 0) {
                    found = v;
                    break;
                }
            }
    } else {
        // If the number of values differs from the number of fields, the case-insensitive search
        // finds nothing.
        if (int(values.size()) != int(idx.size()))
            return false;
        d->checkBrowse();
        for (int v = 0; v < d->visibleCount() && found < 0; ++v) {
            const Row& r = d->rows[size_t(d->absOf(v))];
            bool all = true;
            for (size_t i = 0; i < idx.size() && all; ++i) {
                const Cell& c = r.cells[size_t(idx[i])];
                const QVariant& want = values.at(qsizetype(i));
                // NULL matches only NULL: a null or invalid wanted value matches only a null cell,
                // and a null cell matches only such a value.
                if (c.isNull() || !want.isValid() || want.isNull())
                    all = c.isNull() && (!want.isValid() || want.isNull());
                else
                    all = canonicalText(c).compare(textOfVariant(want), Qt::CaseInsensitive) == 0;
            }
            if (all)
                found = v;
        }
    }
    if (found < 0)
        return false;
    d->bof = d->eof = false;
    d->moveTo(found);
    return true;
}

// Like the exact locate, but the cursor does not move and checkBrowse is not called. It returns
// the visible position, or -1, which is also the result on a closed dataset.
int Dataset::indexOf(const QString& fields, const QVariantList& values) const {
    if (!d->active)
        return -1;
    const auto* hits = d->matching(d->fieldIndexes(fields), values);
    if (hits)
        for (int p : *hits) {
            const int v = d->visibleOfAbs(p);
            if (v >= 0)
                return v;
        }
    return -1;
}

// Returns resultField from the first visible matching row; an unknown resultField raises through
// fieldByName. For a lookup field, value() is read with override pointing at the matching row, and
// the previous override is put back afterwards.
QVariant Dataset::lookup(const QString& fields, const QVariantList& values, const QString& resultField) const {
    if (!d->active)
        return QVariant();
    const std::vector<int> idx = d->fieldIndexes(fields);
    const Field* result = fieldByName(resultField);
    const auto* hits = d->matching(idx, values);
    if (!hits)
        return QVariant();
    for (int p : *hits) {
        if (d->visibleOfAbs(p) < 0)
            continue;
        if (result->kind() == FieldKind::Lookup) {
            const Row* saved = d->override;
            d->override = &d->rows[size_t(p)];
            const QVariant v = result->value();
            d->override = saved;
            return v;
        }
        return d->rows[size_t(p)].cells[size_t(result->index())].toVariant();
    }
    return QVariant();
}

// Returns QVariant() for an unknown field, a closed dataset or an out-of-range row. While a filter
// tests a candidate row (override set, calcTarget unset), row is an index into rows rather than a
// visible position, since that row is not visible yet.
QVariant Dataset::valueAt(int row, int fieldIndex) const {
    const Field* f = field(fieldIndex);
    if (!f || !d->active)
        return QVariant();
    const Row* r = nullptr;
    if (d->override && !d->calcTarget && d->filter && row >= 0 && row < int(d->rows.size()) &&
        d->override == &d->rows[size_t(row)])
        r = d->override; // the candidate row of a filter
    else
        r = d->visibleRow(row);
    if (!r)
        return QVariant();
    if (f->kind() == FieldKind::Lookup) {
        const Row* saved = d->override;
        d->override = r;
        const QVariant v = f->value();
        d->override = saved;
        return v;
    }
    return r->cells[size_t(fieldIndex)].toVariant();
}

QString Dataset::displayTextAt(int row, int fieldIndex) const {
    return displayOf(valueAt(row, fieldIndex));
}

DatasetState Dataset::state() const { return d->state; }

// Adds an empty row at the end and makes it current in Insert state. This needs an insert
// statement. prevCur records where cancel should return. Buffer and original both start empty, so
// isModified stays false until a field is set.
void Dataset::append() {
    d->requireActive();
    d->requireWritable(d->insertSql);
    d->checkBrowse();
    d->prevCur = d->cur;
    Row r;
    r.cells.resize(d->fields.size());
    if (d->signalsOn())
        Q_EMIT rowAboutToBeInserted(d->visibleCount());
    // The slot is pushed with empty cells and rowid 0; post later moves the buffered row into it.
    d->rows.push_back(Row{r.cells, 0});
    d->insertAbs = int(d->rows.size()) - 1;
    // vis is extended only when allVisible is false.
    if (!d->allVisible)
        d->vis.push_back(d->insertAbs);
    d->buffer = std::move(r);
    d->original = d->buffer;
    d->state = DatasetState::Insert;
    d->modified = false;
    // The new row is current at the end of the visible rows, whatever the sort fields.
    d->cur = d->visibleCount() - 1;
    d->bof = d->eof = false;
    // A detail row takes the master's key values.
    if (d->master && d->master->isActive() && !d->master->isEmpty()) {
        // Only data fields take master values, each converted by coerce to the detail field's
        // type. A pair with a missing field is skipped, and names beyond the shorter list are
        // ignored.
        for (int i = 0; i < d->detailFieldNames.size() && i < d->masterFieldNames.size(); ++i) {
            Field* df = findField(d->detailFieldNames.at(i));
            Field* mf = d->master->findField(d->masterFieldNames.at(i));
            if (df && mf && df->kind() == FieldKind::Data)
                d->buffer.cells[size_t(df->index())] = coerce(*df, mf->value());
        }
    }
    // Calculated fields are computed for the buffer straight away, before any field is edited.
    d->computeCalcs(d->buffer);
    if (d->signalsOn()) {
        Q_EMIT rowInserted(d->cur);
        Q_EMIT stateChanged(d->state);
        Q_EMIT currentRowChanged(d->cur);
    } else {
        // While signalsOn is false, the three signals are replaced by one pending reset.
        d->pendingReset = true;
    }
    if (AfterInsert)
        AfterInsert(*this);
}

// Does nothing while editing already, and on an empty dataset it appends instead. BeforeEdit runs
// after the writability check and before the current row is copied. The copy kept in original is
// later passed to writeUpdate with the new row.
void Dataset::edit() {
    d->requireActive();
    if (isEditing())
        return;
    if (isEmpty()) {
        append();
        return;
    }
    d->requireWritable(d->modifySql);
    if (BeforeEdit)
        BeforeEdit(*this);
    d->buffer = d->rows[size_t(d->absOf(d->cur))];
    d->original = d->buffer;
    d->state = DatasetState::Edit;
    d->modified = false;
    d->emitState();
    if (AfterEdit)
        AfterEdit(*this);
}

void Dataset::post() {
    if (!isEditing())
        return;
    // A failed post leaves the row as the user left it: values the events set on the way (such as a
    // key handed out for it) go back, so a retry asks for them again.
    const Row before = d->buffer;
    const bool inserting = d->state == DatasetState::Insert;
    Row row;
    try {
        if (BeforePost)
            BeforePost(*this);
        // BeforePost may itself post or cancel, so the state is checked again before writing.
        if (!isEditing())
            return;
        row = d->buffer;
        if (inserting)
            d->writeInsert(row);
        else
            d->writeUpdate(row, d->original);
    } catch (...) {
        // The buffer is put back only when still editing with the same number of cells; the
        // exception is rethrown in every case.
        if (isEditing() && d->buffer.cells.size() == before.cells.size()) {
            // rowChanged is emitted only when a handler actually altered the buffer.
            const bool changed = !std::equal(before.cells.begin(), before.cells.end(), d->buffer.cells.begin());
            d->buffer = before;
            if (changed && d->signalsOn())
                Q_EMIT rowChanged(d->cur);
        }
        throw;
    }
    // Calculated fields are computed on the row only after the write succeeded.
    d->computeCalcs(row);
    // A posted insert goes to its slot at insertAbs; an edited row goes to the absolute position
    // of the cursor.
    const int abs = inserting ? d->insertAbs : d->absOf(d->cur);
    d->rows[size_t(abs)] = std::move(row);
    d->insertAbs = -1;
    d->state = DatasetState::Browse;
    d->modified = false;
    d->buffer = Row();
    d->original = Row();
    d->invalidateIndexes();
    if (d->signalsOn()) {
        Q_EMIT stateChanged(d->state);
        Q_EMIT rowChanged(d->cur);
    } else {
        d->pendingReset = true;
    }
    if (AfterPost)
        AfterPost(*this);
    d->followDetails();
}

// Outside an edit nothing happens. Cancelling an edit drops the buffer and leaves the stored row
// untouched. Cancelling an insert erases its slot, and the last entry of vis when filtered, then
// returns to prevCur clamped to the remaining rows. Example: append from row 2 of 3 rows, then
// cancel, and the cursor is back on row 2; on an empty set it is back at -1.
void Dataset::cancel() {
    if (!isEditing())
        return;
    const bool inserting = d->state == DatasetState::Insert;
    d->state = DatasetState::Browse;
    d->modified = false;
    d->buffer = Row();
    d->original = Row();
    if (inserting) {
        const int removed = d->cur;
        if (d->signalsOn())
            Q_EMIT rowAboutToBeRemoved(removed);
        d->rows.erase(d->rows.begin() + d->insertAbs);
        if (!d->allVisible)
            d->vis.pop_back();
        d->insertAbs = -1;
        d->invalidateIndexes();
        const int count = d->visibleCount();
        d->cur = count == 0 ? -1 : std::clamp(d->prevCur, 0, count - 1);
        d->bof = d->cur <= 0;
        d->eof = d->cur < 0;
        if (d->signalsOn()) {
            Q_EMIT rowRemoved(removed);
            Q_EMIT stateChanged(d->state);
            Q_EMIT currentRowChanged(d->cur);
        } else {
            d->pendingReset = true;
        }
    } else {
        if (d->signalsOn()) {
            Q_EMIT stateChanged(d->state);
            Q_EMIT rowChanged(d->cur);
        } else {
            d->pendingReset = true;
        }
    }
    if (AfterCancel)
        AfterCancel(*this);
    // scrolled runs only after an insert is cancelled, because only that moves the cursor.
    if (inserting)
        d->scrolled();
}

// The snapshot that pendingEdit takes and restorePendingEdit puts back: state, cursor, buffers and
// the stored row.
struct Dataset::PendingEdit::Data {
    DatasetState state = DatasetState::Inactive;
    int cur = -1;
    int abs = -1;      // position in rows of the current row (of the pending insert)
    int prevCur = -1;
    Row stored;        // the row as held in rows (for a pending insert, its slot)
    Row buffer;
    Row original;
    bool modified = false;
};

// Copies share a single snapshot, which pendingEdit creates with make_shared.
Dataset::PendingEdit::PendingEdit() = default;
Dataset::PendingEdit::~PendingEdit() = default;
Dataset::PendingEdit::PendingEdit(const PendingEdit&) = default;
Dataset::PendingEdit& Dataset::PendingEdit::operator=(const PendingEdit&) = default;

// Without an active dataset or a current row, abs stays -1, and such a snapshot restores nothing.
Dataset::PendingEdit Dataset::pendingEdit() const {
    PendingEdit edit;
    auto data = std::make_shared<PendingEdit::Data>();
    data->state = d->state;
    data->cur = d->cur;
    data->prevCur = d->prevCur;
    if (d->active && d->cur >= 0) {
        data->abs = d->state == DatasetState::Insert ? d->insertAbs : d->absOf(d->cur);
        data->stored = d->rows[size_t(data->abs)];
    }
    data->buffer = d->buffer;
    data->original = d->original;
    data->modified = d->modified;
    edit.d = std::move(data);
    return edit;
}

// Restores only while the snapshot still fits: the dataset is active, the slot index is inside
// rows, and the cursor is inside the visible rows. Otherwise it silently does nothing, for example
// after a refresh shrank the rows. Writing stored back undoes a post made after the snapshot,
// because post had replaced that slot. A restored insert takes its slot back as insertAbs.
void Dataset::restorePendingEdit(const PendingEdit& edit) {
    const PendingEdit::Data* s = edit.d.get();
    if (!s || !d->active || s->abs < 0 || size_t(s->abs) >= d->rows.size() || s->cur >= d->visibleCount())
        return;
    d->rows[size_t(s->abs)] = s->stored;
    d->state = s->state;
    d->cur = s->cur;
    d->prevCur = s->prevCur;
    d->insertAbs = s->state == DatasetState::Insert ? s->abs : -1;
    d->buffer = s->buffer;
    d->original = s->original;
    d->modified = s->modified;
    d->bof = d->cur <= 0;
    d->eof = d->cur < 0;
    d->invalidateIndexes();
    if (d->signalsOn()) {
        Q_EMIT stateChanged(d->state);
        Q_EMIT rowChanged(d->cur);
    } else {
        d->pendingReset = true;
    }
}

// During an insert, deleting means cancel. An empty dataset raises DbError, and an edit in
// progress is cancelled before BeforeDelete runs. The row is first deleted through writeDelete and
// removed from memory only when that returns. The cursor keeps its position, now showing the next
// row; deleting index 4 of five rows leaves it on index 3.
void Dataset::deleteRecord() {
    d->requireActive();
    if (d->state == DatasetState::Insert) {
        cancel();
        return;
    }
    if (isEmpty())
        throw DbError(QStringLiteral("Datová sada %1 je prázdná.").arg(m_name));
    d->requireWritable(d->deleteSql);
    if (d->state == DatasetState::Edit)
        cancel();
    if (BeforeDelete)
        BeforeDelete(*this);
    const int abs = d->absOf(d->cur);
    d->writeDelete(d->rows[size_t(abs)]);
    const int removed = d->cur;
    if (d->signalsOn())
        Q_EMIT rowAboutToBeRemoved(removed);
    d->rows.erase(d->rows.begin() + abs);
    // With a filter, the deleted row's entry leaves vis, and every later absolute index moves down
    // by one to match the erased row.
    if (!d->allVisible) {
        d->vis.erase(d->vis.begin() + removed);
        for (int& p : d->vis)
            if (p > abs)
                --p;
    }
    d->invalidateIndexes();
    const int count = d->visibleCount();
    d->cur = count == 0 ? -1 : std::min(removed, count - 1);
    d->bof = d->cur <= 0;
    d->eof = d->cur < 0;
    if (d->signalsOn()) {
        Q_EMIT rowRemoved(removed);
        Q_EMIT currentRowChanged(d->cur);
    } else {
        d->pendingReset = true;
    }
    if (AfterDelete)
        AfterDelete(*this);
    d->scrolled();
}

// True only while editing and after a field has changed.
bool Dataset::isModified() const { return isEditing() && d->modified; }

bool Dataset::autoCalcFields() const { return d->autoCalc; }
void Dataset::setAutoCalcFields(bool on) { d->autoCalc = on; }

// Needs browse state even on a closed dataset. On an open one it rebuilds the visible rows and
// returns to the first. An empty filter, as clearFilter passes, shows every row.
void Dataset::setFilter(RowFilter filter) {
    d->checkBrowse();
    d->filter = std::move(filter);
    if (!d->active)
        return;
    d->rebuildVisible();
    d->cur = d->visibleCount() > 0 ? 0 : -1;
    d->bof = true;
    d->eof = d->cur < 0;
    d->emitReset();
    d->scrolled();
}

void Dataset::clearFilter() { setFilter(RowFilter()); }
bool Dataset::isFiltered() const { return bool(d->filter); }

// Moves the dataset from the old master's detail list to the new one's; a null master also clears
// both field lists. On an open dataset masterMoved is called right away.
void Dataset::setMasterLink(Dataset* master, const QStringList& detailFields, const QStringList& masterFields) {
    if (d->master)
        d->master->d->details.removeAll(this);
    d->master = master;
    d->detailFieldNames = master ? detailFields : QStringList();
    d->masterFieldNames = master ? masterFields : QStringList();
    if (master)
        master->d->details.append(this);
    if (d->active)
        d->masterMoved();
}

Dataset* Dataset::master() const { return d->master; }
QList<Dataset*> Dataset::details() const { return d->details; }

// Reorders an open dataset while keeping the current row. Before sorting, each row's rowid is
// replaced by its position, and the original rowids are kept in savedIds. After sortRows, the row
// whose marker equals the old position becomes the current one, and each rowid is restored from
// savedIds through its marker. Example: the current row at abs 3 lands at abs 0 with marker 3, so
// newAbs is 0.
void Dataset::setSortFields(const QStringList& fields) {
    d->sortFields = fields;
    if (!d->active)
        return;
    d->checkBrowse();
    const Impl::Identity id = d->identity();
    const int keepAbs = d->cur >= 0 ? d->absOf(d->cur) : -1;
    qint64 keepRowid = keepAbs >= 0 ? d->rows[size_t(keepAbs)].rowid : 0;
    Q_UNUSED(keepRowid);
    // Remember the current row by address through a marker in rowid for queries.
    std::vector<qint64> savedIds;
    if (keepAbs >= 0) {
        savedIds.reserve(d->rows.size());
        for (auto& r : d->rows)
            savedIds.push_back(r.rowid);
        for (size_t i = 0; i < d->rows.size(); ++i)
            d->rows[i].rowid = qint64(i);
    }
    if (fields.isEmpty())
        d->load(); // source order again
    else
        d->sortRows();
    int newAbs = -1;
    if (keepAbs >= 0 && !fields.isEmpty()) {
        for (size_t i = 0; i < d->rows.size(); ++i) {
            const qint64 original = d->rows[i].rowid;
            if (original == keepAbs)
                newAbs = int(i);
            d->rows[i].rowid = savedIds[size_t(original)];
        }
    }
    d->invalidateIndexes();
    d->rebuildVisible();
    int row = newAbs >= 0 ? d->visibleOfAbs(newAbs) : d->findIdentity(id);
    // When the row cannot be found, the cursor goes to the first row.
    if (row < 0)
        row = d->visibleCount() > 0 ? 0 : -1;
    d->cur = row;
    d->emitReset();
}

// Calls nest: every disableControls needs a matching enableControls.
void Dataset::disableControls() { ++d->disableCount; }

void Dataset::enableControls() {
    // Only the call that brings the count back to zero emits anything, and only when something was
    // held back. It then emits one dataReset, stateChanged and currentRowChanged in place of all
    // the skipped signals.
    if (d->disableCount > 0 && --d->disableCount == 0 && d->pendingReset) {
        d->pendingReset = false;
        Q_EMIT dataReset();
        Q_EMIT stateChanged(d->state);
        Q_EMIT currentRowChanged(d->cur);
    }
}

bool Dataset::controlsDisabled() const { return d->disableCount > 0; }

} // namespace mero

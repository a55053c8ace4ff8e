/*
 * Holds in memory everything a Dataset shows: each value is a Cell with a one-byte tag, each row a
 * Row of cells in field order. Impl keeps the source, the fields, every row in sort order and the
 * positions of the visible ones, with the current row counted among the visible rows only. load()
 * prepares the select, maps fields to result columns, reads all rows, computes calculated fields,
 * sorts, and drops the key indexes. Locate, master-detail and refresh find rows through hashed key
 * indexes built on first use. Table writes are built here and addressed by rowid; query writes run
 * the dataset's own statements with named parameters.
 */
#pragma once

// The dataset layer's own parts shared by its files (dataset.cpp, field.cpp, field_values.cpp): the
// cells and rows held in memory, the conversions of values between the file, the fields and their
// texts, and the dataset's private state. Nothing outside the dataset layer includes this header.

#include "data/dataset.h"
#include "data/field_values.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/text_codec.h"

#include <QCollator>
#include <QHash>
#include <QLocale>

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <limits>

namespace mero {

namespace dataset_detail {

// One value of a row, 9 bytes: numbers, yes/no and dates inline, text and blobs on the heap. The
// value and its tag are packed without padding: rows of a large database hold millions of cells
// (most of them empty), and the padding would take almost half of their memory.
class __attribute__((packed)) Cell {
public:
    // The tag decides which union member is live: Int, Bool, Date and DateTime all use i, Real
    // uses d, Text and Blob own a heap object.
    enum Tag : quint8 { Null, Int, Real, Bool, Date, DateTime, Text, Blob };

    // The tag starts as Null through its member initializer; zeroing i gives every fresh cell the
    // same bits.
    Cell() { m_u.i = 0; }
    ~Cell() { release(); }
    Cell(const Cell& o) { copyFrom(o); }
    // The source is left Null with a zero payload, so its destructor does not free the string or
    // byte array now owned here.
    Cell(Cell&& o) noexcept : m_tag(o.m_tag) {
        m_u = o.m_u;
        o.m_tag = Null;
        o.m_u.i = 0;
    }
    // The self check matters: release() would otherwise delete the very string that copyFrom is
    // about to copy.
    Cell& operator=(const Cell& o) {
        if (this != &o) {
            release();
            copyFrom(o);
        }
        return *this;
    }
    Cell& operator=(Cell&& o) noexcept {
        if (this != &o) {
            release();
            m_tag = o.m_tag;
            m_u = o.m_u;
            o.m_tag = Null;
            o.m_u.i = 0;
        }
        return *this;
    }

    static Cell integer(qlonglong v) {
        Cell c;
        c.m_tag = Int;
        c.m_u.i = v;
        return c;
    }
    static Cell real(double v) {
        Cell c;
        c.m_tag = Real;
        c.m_u.d = v;
        return c;
    }
    static Cell boolean(bool v) {
        Cell c;
        c.m_tag = Bool;
        c.m_u.i = v ? 1 : 0;
        return c;
    }
    // A date is kept as its Julian day number, so dates compare and hash as plain integers.
    static Cell date(const QDate& v) {
        Cell c;
        c.m_tag = Date;
        c.m_u.i = v.toJulianDay();
        return c;
    }
    static Cell dateTime(const QDateTime& v) {
        Cell c;
        c.m_tag = DateTime;
        // Milliseconds counted from Julian day 0: day 2 at 00:00:01 gives 2 * 86400000 + 1000 =
        // 172801000. Only the date and the time of day are kept; the time spec is not stored.
        c.m_u.i = v.date().toJulianDay() * 86400000LL + v.time().msecsSinceStartOfDay();
        return c;
    }
    // Text and blob cells own a heap copy, freed by release() when the cell is destroyed or
    // overwritten.
    static Cell text(const QString& v) {
        Cell c;
        c.m_tag = Text;
        c.m_u.s = new QString(v);
        return c;
    }
    static Cell blob(const QByteArray& v) {
        Cell c;
        c.m_tag = Blob;
        c.m_u.b = new QByteArray(v);
        return c;
    }

    Tag tag() const { return m_tag; }
    bool isNull() const { return m_tag == Null; }
    qlonglong i() const { return m_u.i; }
    double d() const { return m_u.d; }
    // s() dereferences the pointer without checking the tag; callers must check for Text first.
    const QString& s() const { return *m_u.s; }

    QVariant toVariant() const {
        switch (m_tag) {
        case Null:
            return QVariant();
        case Int:
            return QVariant(qlonglong(m_u.i));
        case Real:
            return QVariant(m_u.d);
        case Bool:
            return QVariant(m_u.i != 0);
        case Date:
            return QVariant(QDate::fromJulianDay(m_u.i));
        case DateTime: {
            // Floor division, so negative counts fall into the previous day. With i = -1, day =
            // (-1 - 86399999) / 86400000 = -1 and ms = 86399999, the last millisecond of that day;
            // plain division would give day 0 and ms -1.
            const qint64 day = m_u.i >= 0 ? m_u.i / 86400000LL : (m_u.i - 86399999LL) / 86400000LL;
            const qint64 ms = m_u.i - day * 86400000LL;
            return QVariant(QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(ms))));
        }
        case Text:
            return QVariant(*m_u.s);
        case Blob:
            return QVariant(*m_u.b);
        }
        return QVariant();
    }

    // Equality needs equal tags: Int 1, Real 1.0 and Bool true are all unequal here, although
    // appendKey gives them the same key.
    bool operator==(const Cell& o) const {
        if (m_tag != o.m_tag)
            return false;
        switch (m_tag) {
        case Null:
            return true;
        case Real:
            return m_u.d == o.m_u.d;
        case Text:
            return *m_u.s == *o.m_u.s;
        case Blob:
            return *m_u.b == *o.m_u.b;
        default:
            return m_u.i == o.m_u.i;
        }
    }
    bool operator!=(const Cell& o) const { return !(*this == o); }

    // A text that identifies the value within its type, for hashing.
    void appendKey(QString& out) const {
        // Int, Bool, Date and DateTime all write 'i' and the integer, so true, Int 1 and Real 1.0
        // all give "i1" and match each other in index lookups.
        switch (m_tag) {
        case Null:
            out += QLatin1Char('n');
            break;
        case Int:
        case Bool:
        case Date:
        case DateTime:
            out += QLatin1Char('i');
            out += QString::number(m_u.i);
            break;
        case Real:
            // Integral reals meet integers of the same value.
            if (std::floor(m_u.d) == m_u.d && std::abs(m_u.d) < 9e15) {
                // 3.0 gives "i3" like Int 3. The bound stays below 2^53, where every integral
                // double converts to qlonglong exactly.
                out += QLatin1Char('i');
                out += QString::number(qlonglong(m_u.d));
            } else {
                // 17 significant digits reproduce any double exactly, so distinct reals get
                // distinct keys: 2.5 gives "r2.5".
                out += QLatin1Char('r');
                out += QString::number(m_u.d, 'g', 17);
            }
            break;
        case Text:
            // Text goes in unchanged, so key lookups compare text exactly and case-sensitively.
            out += QLatin1Char('t');
            out += *m_u.s;
            break;
        case Blob:
            out += QLatin1Char('b');
            out += QString::fromLatin1(m_u.b->toHex());
            break;
        }
        // The separator ends every value, so keys of several fields do not run together: "ab","c"
        // and "a","bc" give different keys.
        out += QChar(0x1E);
    }

private:
    // Setting the tag to Null after freeing keeps a later release() or the destructor from freeing
    // the same object again.
    void release() {
        if (m_tag == Text)
            delete m_u.s;
        else if (m_tag == Blob)
            delete m_u.b;
        m_tag = Null;
    }
    // copyFrom overwrites without freeing, so the cell must hold no heap payload: it is either
    // freshly built or just released.
    void copyFrom(const Cell& o) {
        m_tag = o.m_tag;
        if (m_tag == Text)
            m_u.s = new QString(*o.m_u.s);
        else if (m_tag == Blob)
            m_u.b = new QByteArray(*o.m_u.b);
        else
            m_u = o.m_u;
    }

    union {
        qint64 i;
        double d;
        QString* s;
        QByteArray* b;
    } m_u;
    Tag m_tag = Null;
};
// An 8-byte union plus the 1-byte tag; compilation fails here if the packing is lost.
static_assert(sizeof(Cell) == 9);

// cells is indexed by Field::index(); rowid is read only for table datasets and stays 0 for
// queries.
struct Row {
    std::vector<Cell> cells;
    qint64 rowid = 0;
};

QString quoteIdent(const QString& name);
FieldType typeOfDeclared(const QString& declared, int* size);
QString formatDecimal(double d);
QString canonicalText(const Cell& c);
bool parseInteger(const QString& text, qlonglong* out);
bool parseDecimal(const QString& text, double* out);
QDate parseDate(const QString& text);
QDateTime parseDateTime(const QString& text);
QString describe(const QVariant& v);
// The canonical text (Field::asString) and the display text (Field::displayText) of a field's value.
QString textOfVariant(const QVariant& v);
QString displayOf(const QVariant& v);
// A value read from the file, stored by the field's type; a value that the type cannot read stays as
// it was read so that nothing is lost.
Cell cellFromDb(const QVariant& v, FieldType type);
// The variant a cell binds as.
QVariant bindValue(const Cell& c);
// The value a program writes into a field, converted to the field's type; throws when it cannot be.
// A calculated text is cut to the field's width, a data text that is too long is refused.
Cell coerce(const Field& f, const QVariant& v);

} // namespace dataset_detail

using namespace dataset_detail;

// ------------------------------------------------------------------------------------------------

struct Dataset::Impl {
    // The owning Dataset, used for its events, signals and the field lookups that throw.
    Dataset* q;
    Connection* conn = nullptr;
    QString table, sql, insertSql, modifySql, deleteSql;
    bool readOnly = false;
    bool active = false;
    QStringList keyFields;
    QString insertRowIdField;

    // Fields are owned here; a field's index is its position in this vector, and makeField only
    // appends.
    std::vector<std::unique_ptr<Field>> fields;
    quint64 fieldsVersion = 0; // changes whenever fields are added or removed
    bool explicitFields = false;
    // Parallel to fields and filled by mapColumns; readRow leaves the cells of -1 entries Null.
    std::vector<int> sourceColumn; // per field: the result column, -1 for calculated and lookup
    bool hasCalc = false;
    bool hasLookup = false;

    std::vector<Row> rows;   // every row held, in sort order (a pending insert at the end)
    // Positions into rows in ascending order; visibleOfAbs relies on this for its binary search.
    std::vector<int> vis;    // visible rows (positions into rows) when not allVisible
    bool allVisible = true;
    // cur counts visible rows, not positions in rows: absOf turns it into a position.
    int cur = -1;            // current visible row
    bool eof = true, bof = true;

    DatasetState state = DatasetState::Inactive;
    Row buffer;   // the row being edited or inserted
    Row original; // the row as it was when editing started
    bool modified = false;
    // The pending insert is left out of the key indexes and out of an unlinked visible list.
    int insertAbs = -1;   // position in rows of the pending insert
    int prevCur = -1;     // current row before append

    bool autoCalc = true;
    RowFilter filter;
    Dataset* master = nullptr;
    QStringList detailFieldNames, masterFieldNames;
    QList<Dataset*> details;
    QStringList sortFields;
    int disableCount = 0;
    bool pendingReset = false;

    // When set, currentRow() returns this row and visibleRow(-2) returns it, so field reads during
    // a filter or OnCalcFields see the candidate row.
    const Row* override = nullptr; // a row read during calculation or filtering
    // The row whose calculated fields OnCalcFields is filling.
    Row* calcTarget = nullptr;

    // Key indexes over rows: field list -> value key -> positions ascending.
    mutable QHash<QString, QHash<QString, std::vector<int>>> indexes;

    explicit Impl(Dataset* dataset) : q(dataset) {}

    int visibleCount() const { return allVisible ? int(rows.size()) : int(vis.size()); }
    int absOf(int visibleRow) const { return allVisible ? visibleRow : vis[size_t(visibleRow)]; }

    bool signalsOn() const { return disableCount == 0; }

    // Precedence is override, then the edit buffer while editing or inserting, then the row at
    // cur; nullptr when there is none.
    const Row* currentRow() const {
        if (override)
            return override;
        if (state == DatasetState::Edit || state == DatasetState::Insert)
            return &buffer;
        if (cur < 0 || cur >= visibleCount())
            return nullptr;
        return &rows[size_t(absOf(cur))];
    }

    // While editing, the current visible row reads from the buffer, so grids show the pending
    // values.
    const Row* visibleRow(int row) const {
        if (override && row == -2)
            return override;
        if (row < 0 || row >= visibleCount())
            return nullptr;
        if (row == cur && (state == DatasetState::Edit || state == DatasetState::Insert))
            return &buffer;
        return &rows[size_t(absOf(row))];
    }

    void invalidateIndexes() { indexes.clear(); }

    bool isQuery() const { return table.isEmpty(); }

    void requireConnection() const {
        if (!conn || !conn->isOpen())
            throw DbError(QStringLiteral("Databáze není připojena."));
    }

    // A table select puts rowid first as column 0, which is why column scans elsewhere start at 1
    // for tables.
    QString selectSql() const {
        if (!table.isEmpty())
            return QStringLiteral("SELECT rowid AS \"__rowid__\", * FROM ") + quoteIdent(table);
        return sql;
    }

    // The field cache is cleared and the version bumped, so holders of field lists or Field
    // pointers can tell the field set changed.
    Field* makeField(const QString& name, FieldType type, FieldKind kind, int size) {
        fieldListCache.clear();
        ++fieldsVersion;
        auto* f = new Field(q, name, type, kind, size, int(fields.size()));
        fields.emplace_back(f);
        if (kind == FieldKind::Calculated)
            hasCalc = true;
        if (kind == FieldKind::Lookup)
            hasLookup = true;
        return f;
    }

    // Creates data fields for the source columns (reads only the first row, to type expression columns
    // of a query that have no declared type).
    void createFieldsFromSource(Statement& stmt, bool stepped, bool hasRow) {
        // Column 0 of a table select is the rowid and gets no field.
        const int first = table.isEmpty() ? 0 : 1;
        for (int c = first; c < stmt.columnCount(); ++c) {
            int size = 0;
            const QString decl = stmt.declaredType(c);
            FieldType type = typeOfDeclared(decl, &size);
            // A column without a declared type takes its type from the first row: a 64-bit integer
            // gives Integer, a double gives Decimal, anything else keeps what typeOfDeclared
            // returned.
            if (decl.isEmpty() && stepped && hasRow) {
                const QVariant v = stmt.value(c);
                if (v.typeId() == QMetaType::LongLong)
                    type = FieldType::Integer;
                else if (v.typeId() == QMetaType::Double)
                    type = FieldType::Decimal;
            }
            makeField(stmt.columnName(c), type, FieldKind::Data, size);
        }
    }

    // Columns are scanned from last to first so that, on duplicate names, the earliest column
    // wins: ID at columns 0 and 3 maps to 0. Matching ignores case, and a data field without a
    // column throws.
    void mapColumns(Statement& stmt) {
        QHash<QString, int> byName;
        const int first = table.isEmpty() ? 0 : 1;
        for (int c = stmt.columnCount() - 1; c >= first; --c)
            byName.insert(stmt.columnName(c).toUpper(), c);
        sourceColumn.assign(fields.size(), -1);
        for (size_t i = 0; i < fields.size(); ++i) {
            if (fields[i]->kind() != FieldKind::Data)
                continue;
            auto it = byName.constFind(fields[i]->name().toUpper());
            if (it == byName.constEnd())
                throw DbError(QStringLiteral("%1: pole '%2' nebylo nalezeno.").arg(q->name(), fields[i]->name()));
            sourceColumn[i] = it.value();
        }
    }

    // Only data fields are read; calculated and lookup cells stay Null until computed.
    Row readRow(Statement& stmt) const {
        Row r;
        r.cells.resize(fields.size());
        for (size_t i = 0; i < fields.size(); ++i) {
            const int c = sourceColumn[i];
            if (c >= 0)
                r.cells[i] = cellFromDb(stmt.value(c), fields[i]->type());
        }
        if (!table.isEmpty())
            r.rowid = stmt.value(0).toLongLong();
        return r;
    }

    // Calculated cells are reset to Null before every computation, so OnCalcFields never sees
    // stale results. Both pointers are saved and restored, also when the handler throws, so a
    // computation nested in a filter or another computation leaves the outer one intact.
    void computeCalcs(Row& row) {
        if (!hasCalc)
            return;
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i]->kind() == FieldKind::Calculated)
                row.cells[i] = Cell();
        if (!q->OnCalcFields)
            return;
        const Row* savedOverride = override;
        Row* savedTarget = calcTarget;
        override = &row;
        calcTarget = &row;
        try {
            q->OnCalcFields(*q);
        } catch (...) {
            override = savedOverride;
            calcTarget = savedTarget;
            throw;
        }
        override = savedOverride;
        calcTarget = savedTarget;
    }

    // Reads every row of the source.
    void load() {
        // The new rows replace the old ones only after all were read, so a failing step keeps the
        // rows held before.
        requireConnection();
        Statement stmt = conn->prepare(selectSql());
        // With no fields yet, the first step types the untyped columns and reset() makes the loop
        // below start again at the first row.
        if (fields.empty()) {
            const bool hasRow = stmt.step();
            createFieldsFromSource(stmt, true, hasRow);
            stmt.reset();
        }
        mapColumns(stmt);
        std::vector<Row> fresh;
        while (stmt.step())
            fresh.push_back(readRow(stmt));
        rows.swap(fresh);
        for (Row& r : rows)
            computeCalcs(r);
        sortRows();
        invalidateIndexes();
    }

    // NULL sorts before everything; two texts use the collator; numbers compare by value, so Int 2
    // and Real 2.5 give -1. Equal non-real tags compare as integers, keeping precision beyond
    // 2^53; other mixes compare their canonical text.
    int compareCells(const Cell& a, const Cell& b, const QCollator& collator) const {
        if (a.isNull() || b.isNull())
            return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
        if (a.tag() == Cell::Text && b.tag() == Cell::Text)
            return collator.compare(a.s(), b.s());
        auto num = [](const Cell& c, double* out) {
            switch (c.tag()) {
            case Cell::Int:
            case Cell::Bool:
            case Cell::Date:
            case Cell::DateTime:
                *out = double(c.i());
                return true;
            case Cell::Real:
                *out = c.d();
                return true;
            default:
                return false;
            }
        };
        double x, y;
        if (num(a, &x) && num(b, &y)) {
            if (a.tag() == b.tag() && a.tag() != Cell::Real)
                return a.i() < b.i() ? -1 : (a.i() > b.i() ? 1 : 0);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        return collator.compare(canonicalText(a), canonicalText(b));
    }

    // Unknown sort field names are skipped. The sort is stable, so equal rows keep source order,
    // and text is compared case-insensitively.
    void sortRows() {
        if (sortFields.isEmpty())
            return;
        std::vector<int> idx;
        for (const QString& name : sortFields) {
            Field* f = q->findField(name);
            if (f)
                idx.push_back(f->index());
        }
        if (idx.empty())
            return;
        QCollator collator{QLocale(QLocale::Czech, QLocale::CzechRepublic)};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
            for (int i : idx) {
                const int c = compareCells(a.cells[size_t(i)], b.cells[size_t(i)], collator);
                if (c != 0)
                    return c < 0;
            }
            return false;
        });
    }

    // Value keys -------------------------------------------------------------------------------
    QString keyOf(const Row& r, const std::vector<int>& idx) const {
        QString k;
        for (int i : idx)
            r.cells[size_t(i)].appendKey(k);
        return k;
    }

    // Built on first use over every row except the pending insert. Positions are added in
    // ascending order, so each list stays ascending. The index is reused until invalidateIndexes.
    const QHash<QString, std::vector<int>>& indexFor(const std::vector<int>& idx) const {
        QString sig;
        for (int i : idx)
            sig += QString::number(i) + QLatin1Char(';');
        auto it = indexes.find(sig);
        if (it != indexes.end())
            return it.value();
        QHash<QString, std::vector<int>> index;
        index.reserve(qsizetype(rows.size()));
        for (int p = 0; p < int(rows.size()); ++p) {
            if (p == insertAbs)
                continue;
            index[keyOf(rows[size_t(p)], idx)].push_back(p);
        }
        return indexes.insert(sig, std::move(index)).value();
    }

    // Keyed by the names string exactly as given, so "A;B" and "a; b" are cached separately. An
    // unknown name throws in fieldByName, and nothing is cached.
    mutable QHash<QString, std::vector<int>> fieldListCache; // field names -> indexes (fields are fixed while open)

    std::vector<int> fieldIndexes(const QString& names) const {
        auto it = fieldListCache.constFind(names);
        if (it != fieldListCache.constEnd())
            return it.value();
        std::vector<int> idx;
        // Empty parts are skipped and names trimmed: "A;;B " gives A and B.
        const QStringList list = names.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString& n : list)
            idx.push_back(q->fieldByName(n.trimmed())->index());
        fieldListCache.insert(names, idx);
        return idx;
    }
    std::vector<int> fieldIndexes(const QStringList& names) const { return fieldIndexes(names.join(QLatin1Char(';'))); }

    // The key of search values; false when a value cannot be of its field's type (no row can match).
    bool searchKey(const std::vector<int>& idx, const QVariantList& values, QString* key) const {
        if (int(values.size()) != int(idx.size()))
            return false;
        key->clear();
        for (size_t i = 0; i < idx.size(); ++i) {
            const Field& f = *fields[size_t(idx[i])];
            Cell c;
            try {
                const QVariant& v = values.at(qsizetype(i));
                if (f.isText() && v.isValid() && !v.isNull())
                    c = Cell::text(v.toString());
                else
                    c = coerce(f, v);
            } catch (const std::exception&) {
                return false;
            }
            c.appendKey(*key);
        }
        return true;
    }

    // Positions in rows of the rows whose fields equal the values, ascending.
    const std::vector<int>* matching(const std::vector<int>& idx, const QVariantList& values) const {
        QString key;
        if (!searchKey(idx, values, &key))
            return nullptr;
        const auto& index = indexFor(idx);
        auto it = index.constFind(key);
        if (it == index.constEnd())
            return nullptr;
        return &it.value();
    }

    int visibleOfAbs(int abs) const {
        if (allVisible)
            return abs;
        auto it = std::lower_bound(vis.begin(), vis.end(), abs);
        if (it != vis.end() && *it == abs)
            return int(it - vis.begin());
        return -1;
    }

    // Visible rows -----------------------------------------------------------------------------
    bool passesFilter(int abs) {
        if (!filter)
            return true;
        const Row* saved = override;
        override = &rows[size_t(abs)];
        bool ok = false;
        try {
            ok = filter(*q, abs);
        } catch (...) {
            override = saved;
            throw;
        }
        override = saved;
        return ok;
    }

    // Without link and filter every row is visible. A linked detail shows nothing while its master
    // is closed or empty; otherwise the detail-field index yields the rows, and the filter then
    // checks each.
    void rebuildVisible() {
        const bool linked = master && !detailFieldNames.isEmpty();
        if (!linked && !filter) {
            allVisible = true;
            vis.clear();
            return;
        }
        allVisible = false;
        vis.clear();
        if (linked) {
            if (!master->isActive() || master->isEmpty()) {
                return;
            }
            QVariantList values;
            for (const QString& m : masterFieldNames)
                values.append(master->fieldByName(m)->value());
            const auto* hits = matching(fieldIndexes(detailFieldNames), values);
            if (hits)
                for (int p : *hits)
                    if (passesFilter(p))
                        vis.push_back(p);
        } else {
            for (int p = 0; p < int(rows.size()); ++p)
                if (p != insertAbs && passesFilter(p))
                    vis.push_back(p);
        }
    }

    // While controls are disabled nothing is emitted; pendingReset records that a reset is owed.
    void emitReset() {
        if (!signalsOn()) {
            pendingReset = true;
            return;
        }
        Q_EMIT q->dataReset();
        Q_EMIT q->currentRowChanged(cur);
    }

    void emitState() {
        if (signalsOn())
            Q_EMIT q->stateChanged(state);
        else
            pendingReset = true;
    }

    // AfterScroll runs before the details follow, so the handler sees them still on their old
    // rows.
    void scrolled() {
        if (q->AfterScroll)
            q->AfterScroll(*q);
        followDetails();
    }

    void followDetails() {
        for (Dataset* d : details)
            d->d->masterMoved();
    }

    // A pending edit is posted first; if post throws, the exception reaches whatever moved the
    // master. The detail then starts on its first visible row.
    void masterMoved() {
        if (!active)
            return;
        if (state == DatasetState::Edit || state == DatasetState::Insert)
            q->post();
        rebuildVisible();
        cur = visibleCount() > 0 ? 0 : -1;
        bof = true;
        eof = cur < 0;
        emitReset();
        scrolled();
    }

    void checkBrowse() {
        if (state == DatasetState::Edit || state == DatasetState::Insert)
            q->post();
    }

    void requireActive() const {
        if (!active)
            throw DbError(QStringLiteral("Datová sada %1 není otevřena.").arg(q->name()));
    }

    // A query dataset is writable only for operations whose statement has been set.
    void requireWritable(const QString& statement) const {
        if (readOnly || (isQuery() && statement.isEmpty()))
            throw DbError(QStringLiteral("Datová sada %1 je jen pro čtení.").arg(q->name()));
    }

    // The row is clamped: with 5 rows, 9 gives 4 and -3 gives 0. Staying on the same row emits
    // nothing and skips AfterScroll. An empty dataset moves to -1 and signals only if it was
    // elsewhere.
    void moveTo(int row) {
        const int count = visibleCount();
        if (count == 0) {
            bof = eof = true;
            if (cur != -1) {
                cur = -1;
                if (signalsOn())
                    Q_EMIT q->currentRowChanged(cur);
            }
            return;
        }
        row = std::clamp(row, 0, count - 1);
        if (row == cur)
            return;
        cur = row;
        if (signalsOn())
            Q_EMIT q->currentRowChanged(cur);
        scrolled();
    }

    // Writing ----------------------------------------------------------------------------------
    void bindNamed(Statement& stmt, const Row& now, const Row& old) {
        const int n = sqlite3_bind_parameter_count(stmt.handle());
        for (int p = 1; p <= n; ++p) {
            const char* raw = sqlite3_bind_parameter_name(stmt.handle(), p);
            if (!raw)
                throw DbError(QStringLiteral("%1: nepojmenovaný parametr příkazu.").arg(q->name()));
            QString name = QString::fromUtf8(raw + 1);
            Field* f = q->findField(name);
            const Row* source = &now;
            if (!f && name.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive)) {
                f = q->findField(name.mid(4));
                source = &old;
            }
            if (!f)
                throw DbError(QStringLiteral("%1: parametr '%2' nemá pole.").arg(q->name(), name));
            stmt.bind(p, bindValue(source->cells[size_t(f->index())]));
        }
    }

    // Stepping runs to completion, so statements that return rows still run fully.
    void runStatement(const QString& text, const Row& now, const Row& old) {
        requireConnection();
        Statement stmt = conn->prepare(text);
        bindNamed(stmt, now, old);
        while (stmt.step()) {
        }
    }

    // A query binds the row as both new and old values. A table insert lists only non-null data
    // columns so database defaults apply, and DEFAULT VALUES when every one is null.
    void writeInsert(Row& row) {
        requireConnection();
        if (isQuery()) {
            runStatement(insertSql, row, row);
            if (!insertRowIdField.isEmpty()) {
                Field* f = q->fieldByName(insertRowIdField);
                row.cells[size_t(f->index())] = Cell::integer(conn->lastInsertRowId());
            }
            return;
        }
        QStringList cols, marks;
        QVariantList values;
        for (size_t i = 0; i < fields.size(); ++i) {
            if (fields[i]->kind() != FieldKind::Data || row.cells[i].isNull())
                continue;
            cols << quoteIdent(fields[i]->name());
            marks << QStringLiteral("?");
            values << bindValue(row.cells[i]);
        }
        QString text = QStringLiteral("INSERT INTO ") + quoteIdent(table);
        if (cols.isEmpty())
            text += QStringLiteral(" DEFAULT VALUES");
        else
            text += QStringLiteral(" (") + cols.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") +
                    marks.join(QLatin1Char(',')) + QLatin1Char(')');
        {
            Statement stmt = conn->prepare(text);
            stmt.bindAll(values);
            stmt.step();
        }
        // Taken right after the insert, so it is this insert's row id.
        row.rowid = conn->lastInsertRowId();
        // Read the row back: the database may have filled keys and defaults.
        Statement back = conn->prepare(selectSql() + QStringLiteral(" WHERE rowid = ?"));
        back.bind(1, row.rowid);
        if (back.step()) {
            Row fresh = readRow(back);
            for (size_t i = 0; i < fields.size(); ++i)
                if (fields[i]->kind() == FieldKind::Data)
                    row.cells[i] = std::move(fresh.cells[i]);
        }
    }

    // Only data columns whose cell differs by Cell equality are set, so a changed tag counts as a
    // change; with none, no statement runs. A query always runs its modify statement.
    void writeUpdate(const Row& row, const Row& old) {
        if (isQuery()) {
            runStatement(modifySql, row, old);
            return;
        }
        QStringList sets;
        QVariantList values;
        for (size_t i = 0; i < fields.size(); ++i) {
            if (fields[i]->kind() != FieldKind::Data || row.cells[i] == old.cells[i])
                continue;
            sets << quoteIdent(fields[i]->name()) + QStringLiteral(" = ?");
            values << bindValue(row.cells[i]);
        }
        if (sets.isEmpty())
            return;
        requireConnection();
        values << QVariant(row.rowid);
        Statement stmt = conn->prepare(QStringLiteral("UPDATE ") + quoteIdent(table) + QStringLiteral(" SET ") +
                                       sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE rowid = ?"));
        stmt.bindAll(values);
        stmt.step();
    }

    void writeDelete(const Row& row) {
        if (isQuery()) {
            runStatement(deleteSql, row, row);
            return;
        }
        requireConnection();
        Statement stmt = conn->prepare(QStringLiteral("DELETE FROM ") + quoteIdent(table) + QStringLiteral(" WHERE rowid = ?"));
        stmt.bind(1, row.rowid);
        stmt.step();
    }

    // Identity of the current record, for refresh.
    struct Identity {
        bool valid = false;
        qint64 rowid = 0;
        QString key;
        int recNo = -1;
    };

    // Read from the held rows, not the edit buffer. Tables use the rowid, queries with key fields
    // their key; a query without key fields gives an invalid identity that carries only recNo.
    Identity identity() const {
        Identity id;
        id.recNo = cur;
        const Row* r = (cur >= 0 && cur < visibleCount()) ? &rows[size_t(absOf(cur))] : nullptr;
        if (!r)
            return id;
        if (!table.isEmpty()) {
            id.valid = true;
            id.rowid = r->rowid;
        } else if (!keyFields.isEmpty()) {
            id.valid = true;
            id.key = keyOf(*r, fieldIndexes(keyFields));
        }
        return id;
    }

    // A table scans the visible rows for the rowid. A query looks the key up in its index and
    // returns the first held position that is visible; -1 when none is.
    int findIdentity(const Identity& id) const {
        if (!id.valid)
            return -1;
        if (!table.isEmpty()) {
            for (int v = 0; v < visibleCount(); ++v)
                if (rows[size_t(absOf(v))].rowid == id.rowid)
                    return v;
            return -1;
        }
        const auto idx = fieldIndexes(keyFields);
        const auto& index = indexFor(idx);
        auto it = index.constFind(id.key);
        if (it == index.constEnd())
            return -1;
        for (int p : it.value()) {
            const int v = visibleOfAbs(p);
            if (v >= 0)
                return v;
        }
        return -1;
    }
};

} // namespace mero

#include "transfer/export.h"

#include "data/dataset.h"
#include "data/errors.h"
#include "data/sql_utils.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include <sqlite3.h>

namespace mero {

namespace {

// How a column's values are written, by the field type its declared type gives (the same mapping
// the datasets use): the literal of a field depends on the value its field reads, not only on how
// SQLite stored it. Yes/no fields write what is stored.
enum class ColumnRule { Plain, Integer, Decimal, Date, DateTime, Text };

ColumnRule ruleForDeclaredType(const QString& declared) {
    const QString t = declared.trimmed().toUpper();
    // A column without a declared type has no affinity: what it holds is written as it is.
    if (t.isEmpty())
        return ColumnRule::Plain;
    if (t.contains(QLatin1String("INT")))
        return ColumnRule::Integer;
    if (t.startsWith(QLatin1String("BOOL")))
        return ColumnRule::Plain;
    if (t == QLatin1String("DATE"))
        return ColumnRule::Date;
    if (t.startsWith(QLatin1String("DATETIME")) || t.startsWith(QLatin1String("TIMESTAMP")))
        return ColumnRule::DateTime;
    for (const char* n : {"NUMERIC", "DECIMAL", "REAL", "FLOAT", "DOUBLE", "NUMBER", "MONEY", "CURRENCY"})
        if (t.startsWith(QLatin1String(n)))
            return ColumnRule::Decimal;
    return ColumnRule::Text;
}

// From this magnitude on an integer may have more than 15 significant digits, more than a decimal
// number's literal keeps.
constexpr qint64 kLongDecimalInteger = 1000000000000000;

// The text a value is written as, when that differs from the value as stored. Every such text is
// short: a number or a date.
struct LiteralText {
    char data[kShortDecimalSize];
    int size = 0;

    void assign(const QByteArray& bytes) {
        size = int(std::min<qsizetype>(bytes.size(), sizeof data));
        std::memcpy(data, bytes.constData(), size_t(size));
    }
};

// A decimal number as its literal writes it: 15 significant digits, as text, so that the column's
// affinity turns it into the number the literal would give. Most numbers have a short form that gives
// the same text at a fraction of the cost of the general formatting.
void decimalLiteral(double value, LiteralText* text) {
    text->size = formatShortDecimal(value, text->data, DecimalExponent::Printf);
    if (text->size == 0)
        text->size = int(
            std::to_chars(text->data, text->data + sizeof text->data, value, std::chars_format::general, 15)
                .ptr -
            text->data);
}

// Whether a text is a date in the form the literal writes ("yyyy-mm-dd", a valid day of a year of
// four digits): such a text is written as it is, without the general date parsing.
bool isLiteralDate(const char* data, int size) {
    if (size != 10 || data[4] != '-' || data[7] != '-')
        return false;
    int parts[3] = {0, 0, 0};
    const int starts[3] = {0, 5, 8};
    const int lengths[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p)
        for (int i = starts[p]; i < starts[p] + lengths[p]; ++i) {
            if (data[i] < '0' || data[i] > '9')
                return false;
            parts[p] = parts[p] * 10 + (data[i] - '0');
        }
    return parts[0] >= 1000 && QDate(parts[0], parts[1], parts[2]).isValid();
}

// The text a value is written as under its column's rule, when that differs from the value as
// stored; false when the value is written as it is.
bool literalText(ColumnRule rule, const Statement::Stored& v, LiteralText* text) {
    using SC = Statement::StorageClass;
    switch (rule) {
    case ColumnRule::Plain:
        return false;
    case ColumnRule::Integer:
        // A fraction in an integer column reads as a decimal number.
        if (v.type == SC::Real && std::isfinite(v.real)) {
            decimalLiteral(v.real, text);
            return true;
        }
        return false;
    case ColumnRule::Decimal:
        if (v.type == SC::Real && std::isfinite(v.real)) {
            decimalLiteral(v.real, text);
            return true;
        }
        if (v.type == SC::Integer &&
            (v.integer >= kLongDecimalInteger || v.integer <= -kLongDecimalInteger)) {
            decimalLiteral(double(v.integer), text);
            return true;
        }
        if (v.type == SC::Text) {
            double d = 0;
            if (parseDecimalText(QString::fromLatin1(v.data, v.size), &d)) {
                decimalLiteral(d, text);
                return true;
            }
        }
        return false;
    case ColumnRule::Text:
        // A number in a column read as text (a declared type without text affinity, such as BLOB or
        // MEMO) is its text form, quoted.
        if (v.type == SC::Integer) {
            text->size =
                int(std::to_chars(text->data, text->data + sizeof text->data, v.integer).ptr - text->data);
            return true;
        }
        if (v.type == SC::Real) {
            text->assign(formatDecimalText(v.real).toLatin1());
            return true;
        }
        return false;
    case ColumnRule::Date:
    case ColumnRule::DateTime:
        // Dates are written as yyyy-mm-dd, read as a date field reads them; a time of day is dropped.
        if (v.type == SC::Text) {
            if (isLiteralDate(v.data, v.size))
                return false;
            const QString t = QString::fromLatin1(v.data, v.size);
            const QDate d = rule == ColumnRule::Date ? parseDateText(t) : parseDateTimeText(t).date();
            if (d.isValid()) {
                text->assign(d.toString(QStringLiteral("yyyy-MM-dd")).toLatin1());
                return true;
            }
        }
        return false;
    }
    return false;
}

// The SQL function mero_literal(value, rule): the value as its column's rule writes it, for copies
// that the engine makes itself.
void literalFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
    sqlite3_value* value = arguments[0];
    Statement::Stored v;
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        v.type = Statement::StorageClass::Integer;
        v.integer = sqlite3_value_int64(value);
        break;
    case SQLITE_FLOAT:
        v.type = Statement::StorageClass::Real;
        v.real = sqlite3_value_double(value);
        break;
    case SQLITE_TEXT:
        v.type = Statement::StorageClass::Text;
        v.data = reinterpret_cast<const char*>(sqlite3_value_text(value));
        v.size = sqlite3_value_bytes(value);
        break;
    default:
        sqlite3_result_value(context, value);
        return;
    }
    LiteralText text;
    if (literalText(ColumnRule(sqlite3_value_int(arguments[1])), v, &text))
        sqlite3_result_text(context, text.data, text.size, SQLITE_TRANSIENT);
    else
        sqlite3_result_value(context, value);
}

// The expression that gives the column's value as its literal rule writes it, in a copy the engine
// makes. The function is called only for values the rule may change: the values that already are
// what the rule writes are told apart by the engine's own operators, which cost far less than a
// function call per value.
QString engineExpression(const QString& column, const QString& declared) {
    const ColumnRule rule = ruleForDeclaredType(declared);
    const QString literal = QStringLiteral("mero_literal(%1, %2)").arg(column).arg(int(rule));
    switch (rule) {
    case ColumnRule::Plain:
        return column;
    case ColumnRule::Integer:
        // Whole numbers are written as they are, and so is NULL (CAST gives NULL, which IS NULL).
        return QStringLiteral("CASE WHEN %1 IS CAST(%1 AS INTEGER) THEN %1 ELSE %2 END").arg(column, literal);
    case ColumnRule::Decimal:
        // So are whole numbers of up to 15 digits: the remainder after dividing by 10^15 is the
        // number itself only for those. NULL, the most common value, is told apart first.
        return QStringLiteral(
                   "CASE WHEN %1 IS NULL THEN NULL WHEN %1 = CAST(%1 AS INTEGER) % %3 THEN %1 ELSE %2 END")
            .arg(column, literal)
            .arg(kLongDecimalInteger);
    case ColumnRule::Text: {
        // A column with text affinity holds no numbers: its values are written as they are.
        const QString t = declared.toUpper();
        if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) ||
            t.contains(QLatin1String("TEXT")))
            return column;
        return literal;
    }
    case ColumnRule::Date:
    case ColumnRule::DateTime:
        return literal;
    }
    return literal;
}

// Rows read from the local table and waiting to be written, with copies of their bytes: the source
// moves on while a batch fills, and the rows are written several at a time.
class RowBuffer {
public:
    RowBuffer(int columns, std::vector<ColumnRule> rules) : m_columns(columns), m_rules(std::move(rules)) {}

    // Takes the current row of the source, as the literal rules would store each value.
    void take(const Statement& select) {
        LiteralText text;
        for (int c = 0; c < m_columns; ++c) {
            const Statement::Stored v = select.stored(c);
            if (literalText(m_rules[size_t(c)], v, &text))
                appendText(text);
            else
                append(v);
        }
        ++m_rows;
    }

    int rows() const { return m_rows; }

    // Binds rows [first, first + count) to the statement's parameters from 1, steps it once and
    // makes it ready for the next use.
    void write(Statement& insert, int first, int count) {
        const size_t begin = size_t(first) * size_t(m_columns);
        const size_t end = begin + size_t(count) * size_t(m_columns);
        for (size_t i = begin; i < end; ++i) {
            Statement::Stored v = m_values[i];
            if (v.type == Statement::StorageClass::Null)
                continue; // cleared after the previous step
            if (v.type == Statement::StorageClass::Text || v.type == Statement::StorageClass::Blob)
                v.data = m_bytes.data() + m_offsets[i];
            insert.bindStored(int(i - begin) + 1, v);
        }
        insert.step();
        insert.reset();
        insert.clearBindings();
    }

    void clear() {
        m_values.clear();
        m_offsets.clear();
        m_bytes.clear();
        m_rows = 0;
    }

private:
    void appendText(const LiteralText& text) {
        Statement::Stored v;
        v.type = Statement::StorageClass::Text;
        v.data = text.data;
        v.size = text.size;
        append(v);
    }
    void append(const Statement::Stored& v) {
        m_offsets.push_back(m_bytes.size());
        if (v.type == Statement::StorageClass::Text || v.type == Statement::StorageClass::Blob)
            m_bytes.insert(m_bytes.end(), v.data, v.data + v.size);
        m_values.push_back(v);
    }

    int m_columns;
    std::vector<ColumnRule> m_rules;
    std::vector<Statement::Stored> m_values;
    std::vector<size_t> m_offsets;
    std::vector<char> m_bytes;
    int m_rows = 0;
};

QString insertStatement(const QString& table, int columns, int rows) {
    QString row = QStringLiteral("(");
    for (int c = 0; c < columns; ++c)
        row += c == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    row += QLatin1Char(')');
    QStringList values;
    for (int r = 0; r < rows; ++r)
        values.append(row);
    return QStringLiteral("INSERT OR IGNORE INTO %1 VALUES %2").arg(table, values.join(QLatin1Char(',')));
}

} // namespace

const QStringList& TExport::TransferredTables() {
    static const QStringList tables = {
        QStringLiteral("INST"),      QStringLiteral("SUBJ"),     QStringLiteral("ODVINTER1"),
        QStringLiteral("ODVINTER2"), QStringLiteral("REGINTER"), QStringLiteral("CININTER"),
        QStringLiteral("ZOOS"),      QStringLiteral("KS"),       QStringLiteral("EPKS"),
        QStringLiteral("EVKS"),      QStringLiteral("SPOLUP"),   QStringLiteral("MZN"),
        QStringLiteral("MZT"),       QStringLiteral("PRIPLAT"),  QStringLiteral("ODMENY"),
        QStringLiteral("PRDOBA"),    QStringLiteral("PREKAZKY"), QStringLiteral("SF"),
        QStringLiteral("ZAMEST")};
    return tables;
}

const QStringList& TExport::ContentTables() {
    static const QStringList tables = {QStringLiteral("KS"),      QStringLiteral("SPOLUP"),
                                       QStringLiteral("MZN"),     QStringLiteral("MZT"),
                                       QStringLiteral("PRIPLAT"), QStringLiteral("ODMENY"),
                                       QStringLiteral("PRDOBA"),  QStringLiteral("PREKAZKY"),
                                       QStringLiteral("SF"),      QStringLiteral("ZAMEST")};
    return tables;
}

QString TExport::YearCondition(const QString& yearText) {
    return TSQL::Combine(QStringLiteral("EPKS") + QStringLiteral(".ROK = ") + yearText,
                         QStringLiteral("EPKS") + QStringLiteral(".PLATNOST = 'Y'"), QStringLiteral("AND"));
}

TExport::TExport(Connection* local, const QString& path) : m_local(local), m_path(path) {
    // A journal left beside an old file would be replayed into the new one: remove it too.
    for (const QString& suffix :
         {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (QFile::exists(path + suffix))
            QFile::remove(path + suffix);
}

TExport::~TExport() {
    Disconnect();
}

void TExport::Connect() {
    m_target.open(m_path, Connection::OpenMode::Create);
    // The file is a scratch copy that is built in one go and thrown away when anything fails: it
    // needs no crash journal on disk and no flush after every table.
    m_target.execute(QStringLiteral("PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF;"));
}

void TExport::Disconnect() {
    if (m_copier.isOpen()) {
        if (m_copier.inTransaction()) {
            try {
                m_copier.execute(QStringLiteral("ROLLBACK"));
            } catch (const DbError&) {
            }
        }
        m_copier.close();
    }
    if (m_target.isOpen()) {
        // A table left inside its transaction by a failed copy is discarded, not half committed.
        if (m_target.inTransaction()) {
            try {
                m_target.execute(QStringLiteral("ROLLBACK"));
            } catch (const DbError&) {
            }
        }
        m_target.close();
    }
}

void TExport::CreateStructure() {
    if (!m_local || !m_local->isOpen())
        throw DbError(QStringLiteral("Databáze není připojena."));
    QStringList quoted;
    for (const QString& t : TransferredTables())
        quoted.append(QLatin1Char('\'') + t + QLatin1Char('\''));
    Statement catalogue =
        m_local->prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name IN (") +
                         quoted.join(QStringLiteral(", ")) + QStringLiteral(")"));
    QStringList statements;
    while (catalogue.step())
        statements.append(catalogue.value(0).toString());
    // One transaction for the whole structure: either every table is there or none.
    TDB::StartTransaction(&m_target, IsolationLevel::ReadCommitted);
    try {
        for (const QString& sql : statements)
            TDB::Execute(&m_target, sql);
        TDB::Execute(&m_target, QStringLiteral("CREATE TABLE CIS_SUBJ AS SELECT * FROM SUBJ;"));
        TDB::Execute(&m_target, QStringLiteral("CREATE TABLE CIS_ZOOS AS SELECT * FROM ZOOS;"));
        TDB::Commit(&m_target);
    } catch (...) {
        try {
            TDB::Rollback(&m_target);
        } catch (const MeroError&) {
        }
        throw;
    }

    const QVariant version = TDB::QueryValue(m_local, QStringLiteral("PRAGMA user_version"));
    try {
        TDB::Execute(&m_target, QStringLiteral("PRAGMA user_version = ") + version.toString());
    } catch (const MeroError&) {
        // The header value is informative; a failure to set it does not stop the export.
    }
}

void TExport::CopyTable(const QString& table, const QString& condition) {
    if (!m_local || !m_local->isOpen())
        throw DbError(QStringLiteral("Databáze není připojena."));
    if (!m_target.isOpen())
        throw DbError(QStringLiteral("Databáze není otevřena."));
    QString source = table;
    if (source.startsWith(QLatin1String("CIS_"), Qt::CaseInsensitive))
        source = source.mid(4);
    if (engineCanCopy())
        copyByEngine(source, table, condition);
    else
        copyByRows(source, table, condition);
}

bool TExport::engineCanCopy() const {
    const QString local = m_local->path();
    return !local.isEmpty() && local != QLatin1String(":memory:") && QFileInfo(local).isFile() &&
           !m_local->inTransaction();
}

void TExport::copyByEngine(const QString& source, const QString& table, const QString& condition) {
    if (!m_copier.isOpen()) {
        try {
            m_copier.open(QString(), Connection::OpenMode::Memory);
            m_copier.attach(m_local->path(), QStringLiteral("src"), true);
            m_copier.attach(m_path, QStringLiteral("dst"), false);
            // The same file settings as the transfer file's own connection.
            m_copier.execute(
                QStringLiteral("PRAGMA dst.journal_mode = MEMORY; PRAGMA dst.synchronous = OFF;"));
            const int rc = sqlite3_create_function_v2(m_copier.handle(), "mero_literal", 2,
                                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                                      nullptr, literalFunction, nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK)
                throw DbError(m_copier.lastError(), rc);
        } catch (...) {
            m_copier.close();
            throw;
        }
    }
    const QString selection = QStringLiteral(" FROM ") + source + TSQL::Where(condition);
    // The columns of the source in their order, each through its literal rule.
    QStringList columns;
    {
        Statement shape = m_copier.prepare(QStringLiteral("SELECT *") + selection);
        for (int c = 0; c < shape.columnCount(); ++c) {
            QString name = shape.columnName(c);
            name =
                QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
            columns.append(engineExpression(name, shape.declaredType(c)));
        }
    }
    TDB::StartTransaction(&m_copier, IsolationLevel::ReadCommitted);
    try {
        TDB::Execute(&m_copier, QStringLiteral("INSERT OR IGNORE INTO dst.") + table +
                                    QStringLiteral(" SELECT ") + columns.join(QStringLiteral(", ")) +
                                    selection);
        TDB::Commit(&m_copier);
    } catch (...) {
        try {
            TDB::Rollback(&m_copier);
        } catch (const MeroError&) {
        }
        throw;
    }
}

void TExport::copyByRows(const QString& source, const QString& table, const QString& condition) {
    // A selection that cannot be read is an error, not an empty table: a transfer file silently
    // missing rows must never be reported as a successful export.
    Statement select = m_local->prepare(QStringLiteral("SELECT * FROM ") + source + TSQL::Where(condition));
    if (!select.step())
        return;

    const int columns = select.columnCount();
    std::vector<ColumnRule> rules;
    rules.reserve(size_t(columns));
    for (int c = 0; c < columns; ++c)
        rules.push_back(ruleForDeclaredType(select.declaredType(c)));

    // Several rows per statement: each row still goes in on its own, in order, skipped when its key
    // is there already, but the statement runs once per batch.
    const int batch = std::clamp(16000 / columns, 1, 256);
    Statement insertBatch = m_target.prepare(insertStatement(table, columns, batch));
    Statement insertOne = m_target.prepare(insertStatement(table, columns, 1));
    RowBuffer buffer(columns, std::move(rules));

    TDB::StartTransaction(&m_target, IsolationLevel::ReadCommitted);
    try {
        do {
            buffer.take(select);
            if (buffer.rows() == batch) {
                buffer.write(insertBatch, 0, batch);
                buffer.clear();
            }
        } while (select.step());
        for (int r = 0; r < buffer.rows(); ++r)
            buffer.write(insertOne, r, 1);
        TDB::Commit(&m_target);
    } catch (...) {
        try {
            TDB::Rollback(&m_target);
        } catch (const MeroError&) {
        }
        throw;
    }
}

void TExport::ExportInstallations() {
    CopyTable(QStringLiteral("INST"), QString());
}

QString TExport::ReferencedBy(const QString& table, const QString& keyName, const QString& condition) {
    // The rows of the table whose key pair (ID_<key>, ID_INST_<key>) a selected EPKS row names:
    // the same rows as EXISTS(SELECT * FROM EPKS WHERE (EPKS.ID_x = T.ID_x AND EPKS.ID_INST_x =
    // T.ID_INST_x) AND (condition)), in the same order (the table's own order). Written as one
    // uncorrelated selection so that the engine runs it once instead of once per row: with an index
    // on a column the condition names (EPKS.ROK), the correlated form searches that index for every
    // row of the table and grows with the square of the number of agreements.
    const QString id = QStringLiteral("ID_") + keyName;
    const QString inst = QStringLiteral("ID_INST_") + keyName;
    return QStringLiteral("(+%1.%2, +%1.%3) IN (SELECT EPKS.%2, EPKS.%3 FROM EPKS%4)")
        .arg(table, id, inst, TSQL::Where(condition));
}

void TExport::ExportAgreements(const QString& condition) {
    CopyTable(QStringLiteral("ZOOS"),
              ReferencedBy(QStringLiteral("ZOOS"), QStringLiteral("ZOOS"), condition));
    CopyTable(QStringLiteral("SUBJ"),
              ReferencedBy(QStringLiteral("SUBJ"), QStringLiteral("SUBJ"), condition));
    for (const QString& t : ContentTables())
        CopyTable(t, ReferencedBy(t, QStringLiteral("KS"), condition));
    CopyTable(QStringLiteral("EPKS"), condition);
}

void BuildTransferFile(Connection* local, const QString& path, const QString& condition) {
    TExport exporter(local, path);
    exporter.Connect();
    exporter.CreateStructure();
    exporter.ExportInstallations();
    exporter.ExportAgreements(condition);
    exporter.Disconnect();
}

} // namespace mero

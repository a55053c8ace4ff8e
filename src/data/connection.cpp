/*
 * Wraps one SQLite connection and its prepared statements. Connection opens, attaches and closes
 * the database and runs SQL text converted by TextCodec. Statement owns one compiled statement and
 * moves values between QVariant or raw stored form and its parameters and columns. Every engine
 * failure becomes a DbError carrying the engine message and extended result code. After failures
 * that may have half-written a transaction, the file is first put back in its prior state. open
 * must succeed before execute, attach or prepare, which otherwise throw.
 */
#include "data/connection.h"

#include "data/errors.h"
#include "data/text_codec.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QTime>

#include <sqlite3.h>

namespace mero {

namespace {

// The message of the last failure on db, decoded with TextCodec; without a handle there is no
// engine to ask.
QString engineMessage(sqlite3* db) {
    return db ? TextCodec::decode(QByteArray(sqlite3_errmsg(db))) : QStringLiteral("no connection");
}

// Failures after which the engine may have written part of a transaction into the file: a full
// disk or page limit, an I/O error, no memory, a damaged page.
bool isWriteFailure(int code) {
    // Masking with 0xff reduces an extended code such as SQLITE_IOERR_WRITE to its primary code,
    // so every variant of these failures matches.
    switch (code & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_NOMEM:
    case SQLITE_CORRUPT:
        return true;
    default:
        return false;
    }
}

// Puts the file back in its state before the failed write, in this process: rolls back the open
// transaction and then reads the file, which replays a journal the engine had to leave behind (after
// an I/O error it refuses to roll back until the next read). Without this the file stays
// half-written, with a hot journal beside it, until some later program opens it; a copy of the file
// alone would be damaged. Errors here are ignored: the caller reports the original failure.
void restoreAfterWriteFailure(sqlite3* db, int code) {
    if (!db || !isWriteFailure(code))
        return;
    // Autocommit off means a transaction is still open; in autocommit mode there is nothing to
    // roll back.
    if (sqlite3_get_autocommit(db) == 0)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    // Reading the schema version needs no table, so it works on any database file; only the file
    // read it causes matters, not its result.
    sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
}

} // namespace

Connection::~Connection() {
    // Closing here finalizes leftover statements and rolls back an open transaction, so an owner
    // may drop a Connection without calling close.
    close();
}

void Connection::open(const QString& path, OpenMode mode) {
    // Reopening first closes the current database, so one Connection holds at most one handle; if
    // the new open then fails, the object is left closed.
    close();
    int flags = 0;
    switch (mode) {
    case OpenMode::ReadWrite:
        flags = SQLITE_OPEN_READWRITE;
        break;
    case OpenMode::ReadOnly:
        flags = SQLITE_OPEN_READONLY;
        break;
    case OpenMode::Create:
        flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    case OpenMode::Memory:
        // File names of ATTACH may then be URIs ("file:...?mode=ro"). The name ":memory:" makes the
        // database; the flag SQLITE_OPEN_MEMORY would also make every attached file one in memory.
        flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI;
        break;
    }
    sqlite3* db = nullptr;
    const QByteArray file = mode == OpenMode::Memory ? QByteArray(":memory:") : QFile::encodeName(path);
    // SQLITE_OPEN_NOMUTEX lets the engine skip its per-connection locking, so a Connection and its
    // statements must be used from one thread at a time.
    int rc = sqlite3_open_v2(file.constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    // sqlite3_open_v2 may return a handle even on failure; its message is read first and the
    // handle then closed so it is not leaked.
    if (rc != SQLITE_OK) {
        QString msg = engineMessage(db);
        sqlite3_close(db);
        throw DbError(msg, rc);
    }
    // With extended codes, DbError carries the precise failure, for example SQLITE_IOERR_WRITE
    // rather than SQLITE_IOERR.
    sqlite3_extended_result_codes(db, 1);
    // A locked database is retried for up to 2000 milliseconds before a statement fails with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db, 2000);
    m_db = db;
    // m_path keeps the path as the caller gave it, not the encoded bytes; for a memory database it
    // is ":memory:".
    m_path = mode == OpenMode::Memory ? QStringLiteral(":memory:") : path;
    // Opening is lazy in SQLite: read the schema now so that a file that is not a database fails here.
    rc = sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        QString msg = engineMessage(m_db);
        // close clears m_db and m_path again, so a file that is not a database leaves the
        // Connection closed.
        close();
        throw DbError(msg, rc);
    }
}

void Connection::close() {
    if (!m_db)
        return;
    // Finalize anything left behind so that the close always succeeds.
    while (sqlite3_stmt* stmt = sqlite3_next_stmt(m_db, nullptr))
        sqlite3_finalize(stmt);
    // An unfinished transaction is rolled back here, while the connection can still replay its
    // journal, rather than left for the next program that opens the file.
    if (sqlite3_get_autocommit(m_db) == 0) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_exec(m_db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    }
    sqlite3_close(m_db);
    // Clearing m_db makes a second close, or the destructor after close, return at once.
    m_db = nullptr;
    m_path.clear();
}

void Connection::fail(const QString& context) const {
    // With no open handle the failure is reported as SQLITE_MISUSE; fail never returns, so callers
    // use it wherever the failing path must stop.
    int rc = m_db ? sqlite3_extended_errcode(m_db) : SQLITE_MISUSE;
    QString msg = engineMessage(m_db);
    if (!context.isEmpty())
        msg = context + QStringLiteral(": ") + msg;
    // The restore runs only after the message and code are taken, since its rollback and schema
    // read replace the connection's last error.
    restoreAfterWriteFailure(m_db, rc);
    throw DbError(msg, rc);
}

// Runs each statement of a script in turn, stepping it to its end; statements before a failing one
// keep their effects, as no transaction wraps the script.
void Connection::execute(const QString& sql) {
    if (!m_db)
        throw DbError(QStringLiteral("Databáze není otevřena."));
    const QByteArray bytes = TextCodec::encode(sql);
    // The text is converted once; next marks where the following statement starts in the byte
    // buffer.
    const char* tail = bytes.constData();
    const char* end = tail + bytes.size();
    while (tail < end) {
        sqlite3_stmt* stmt = nullptr;
        const char* next = nullptr;
        // The byte count stops the parse at the buffer's end rather than at a terminating zero.
        int rc = sqlite3_prepare_v2(m_db, tail, int(end - tail), &stmt, &next);
        if (rc != SQLITE_OK)
            fail(QString());
        tail = next;
        if (!stmt) // whitespace or a comment only
            continue;
        // Rows returned by a SELECT inside a script are stepped through and discarded.
        do {
            rc = sqlite3_step(stmt);
        } while (rc == SQLITE_ROW);
        if (rc != SQLITE_DONE) {
            // Take the message before finalize resets it.
            int code = sqlite3_extended_errcode(m_db);
            QString msg = engineMessage(m_db);
            // The statement is finalized before the throw so that none is left behind when the
            // exception leaves the loop.
            sqlite3_finalize(stmt);
            restoreAfterWriteFailure(m_db, code);
            throw DbError(msg, code);
        }
        sqlite3_finalize(stmt);
    }
}

// Makes another file visible under the schema name, so its tables are reached as schema.NAME.
void Connection::attach(const QString& path, const QString& schema, bool readOnly) {
    if (!m_db)
        throw DbError(QStringLiteral("Databáze není otevřena."));
    // The file name goes in as the bytes the file system knows (not as Windows-1250 SQL text).
    QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    // A read-only file is named by a URI whose mode=ro opens it without write access;
    // percent-encoding leaves '/' and escapes the rest, for example a space becomes %20, so the
    // name cannot end the path early.
    if (readOnly)
        name = "file:" + name.toPercentEncoding("/") + "?mode=ro";
    QString quoted = schema;
    // The schema name becomes a double-quoted identifier with inner quotes doubled, for example
    // a"b becomes "a""b"; the file name is a bound parameter and needs no quoting.
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    Statement statement = prepare(QStringLiteral("ATTACH DATABASE ? AS \"%1\"").arg(quoted));
    // SQLITE_TRANSIENT makes the engine take its own copy of the name bytes.
    const int rc =
        sqlite3_bind_text(statement.handle(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        fail(QString());
    // step runs the ATTACH, which returns no row, and throws DbError when it fails.
    statement.step();
}

// Compiles exactly one statement and gives ownership of it to the returned Statement.
Statement Connection::prepare(const QString& sql) {
    if (!m_db)
        throw DbError(QStringLiteral("Databáze není otevřena."));
    const QByteArray bytes = TextCodec::encode(sql);
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(m_db, bytes.constData(), int(bytes.size()), &stmt, &tail);
    if (rc != SQLITE_OK)
        fail(QString());
    // SQL made only of whitespace or comments compiles to no statement and is refused.
    if (!stmt)
        throw DbError(QStringLiteral("Prázdný příkaz SQL."));
    // The Statement is built before the tail check, so a throw there finalizes the compiled
    // statement through its destructor.
    Statement result(this, stmt);
    // Only spaces and semicolons may follow: "SELECT 1;" passes, while "SELECT 1; SELECT 2" or a
    // trailing comment throws.
    for (const char* p = tail; p && *p; ++p)
        if (!QChar::isSpace(uchar(*p)) && *p != ';')
            throw DbError(QStringLiteral("Příkaz SQL obsahuje více než jeden příkaz."));
    return result;
}

bool Connection::inTransaction() const {
    // A closed connection counts as having no transaction.
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

qint64 Connection::lastInsertRowId() const {
    // The rowid of the latest successful INSERT on this handle; 0 when closed.
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int Connection::changes() const {
    // Rows changed by the latest finished INSERT, UPDATE or DELETE on this handle; 0 when closed.
    return m_db ? sqlite3_changes(m_db) : 0;
}

QString Connection::lastError() const {
    return engineMessage(m_db);
}

Statement::~Statement() {
    // A moved-from Statement holds no handle and so finalizes nothing.
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

Statement::Statement(Statement&& other) noexcept : m_connection(other.m_connection), m_stmt(other.m_stmt) {
    // Only the handle is taken; the source ends empty, while both keep the same connection
    // pointer.
    other.m_stmt = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    // Self-assignment is skipped, since it would finalize the handle being kept.
    if (this != &other) {
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        m_connection = other.m_connection;
        m_stmt = other.m_stmt;
        other.m_stmt = nullptr;
    }
    return *this;
}

void Statement::bind(int index, const QVariant& value) {
    int rc = SQLITE_OK;
    // Invalid and null variants both bind NULL; parameter indexes count from 1.
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
            // Booleans are stored as the one-letter texts "Y" and "N", not as integers;
            // SQLITE_STATIC suits these literals, which never go away.
            rc = sqlite3_bind_text(m_stmt, index, value.toBool() ? "Y" : "N", 1, SQLITE_STATIC);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::ULongLong:
        case QMetaType::ULong:
            // The conversion keeps the bits, so values above the signed range wrap, for example
            // 2^64 - 1 binds as -1.
            rc = sqlite3_bind_int64(m_stmt, index, qint64(value.toULongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = value.toByteArray();
            // SQLITE_TRANSIENT makes the engine copy the bytes, since each local buffer dies at
            // the end of its case.
            rc =
                sqlite3_bind_blob64(m_stmt, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDate: {
            // Dates, times and timestamps are bound as text in these fixed formats, which sort in
            // time order when compared as strings.
            const QByteArray t = value.toDate().toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
            rc = sqlite3_bind_text(m_stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDateTime: {
            const QByteArray t =
                value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1();
            rc = sqlite3_bind_text(m_stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QTime: {
            const QByteArray t = value.toTime().toString(QStringLiteral("hh:mm:ss")).toLatin1();
            rc = sqlite3_bind_text(m_stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            // Any other type, QString included, binds the TextCodec encoding of its toString text.
            const QByteArray t = TextCodec::encode(value.toString());
            rc = sqlite3_bind_text(m_stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    // A bind failure, for example an index beyond the parameter count, throws with the handle's
    // message; binding writes nothing, so no restore is needed.
    if (rc != SQLITE_OK)
        throw DbError(engineMessage(sqlite3_db_handle(m_stmt)), rc);
}

void Statement::bindAll(const QVariantList& values) {
    // Value i goes to parameter i + 1; parameters beyond the list keep their earlier binding.
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values.at(i));
}

void Statement::clearBindings() {
    // Every parameter becomes NULL again; reset alone would keep the bindings.
    sqlite3_clear_bindings(m_stmt);
}

bool Statement::step() {
    // step returns true while a row is ready and false at the end; any other code throws.
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3* db = sqlite3_db_handle(m_stmt);
    int code = sqlite3_extended_errcode(db);
    QString msg = engineMessage(db);
    // The code and message are read before the reset; the reset lets the statement run again from
    // the start after the exception.
    sqlite3_reset(m_stmt);
    restoreAfterWriteFailure(db, code);
    throw DbError(msg, code);
}

void Statement::reset() {
    sqlite3_reset(m_stmt);
}

int Statement::columnCount() const {
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int column) const {
    // Column names are decoded with TextCodec, like all text from the engine.
    return TextCodec::decode(QByteArray(sqlite3_column_name(m_stmt, column)));
}

QString Statement::declaredType(int column) const {
    const char* t = sqlite3_column_decltype(m_stmt, column);
    // The type as written in the table declaration; empty for an expression column, which has
    // none.
    return t ? QString::fromLatin1(t) : QString();
}

QVariant Statement::value(int column) const {
    // Conversion follows the storage class of this row's value, so one column can yield different
    // QVariant types from row to row; NULL gives an invalid QVariant.
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_BLOB: {
        // The pointer is taken before the size, the order the engine asks for, so the size counts
        // the same bytes.
        const void* data = sqlite3_column_blob(m_stmt, column);
        int size = sqlite3_column_bytes(m_stmt, column);
        return QVariant(QByteArray(static_cast<const char*>(data), size));
    }
    default: {
        // Text follows the same order: the pointer first, then its byte count.
        const unsigned char* text = sqlite3_column_text(m_stmt, column);
        int size = sqlite3_column_bytes(m_stmt, column);
        return QVariant(TextCodec::decode(reinterpret_cast<const char*>(text), size));
    }
    }
}

Statement::StorageClass Statement::storageClass(int column) const {
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_NULL:
        return StorageClass::Null;
    case SQLITE_INTEGER:
        return StorageClass::Integer;
    case SQLITE_FLOAT:
        return StorageClass::Real;
    case SQLITE_BLOB:
        return StorageClass::Blob;
    default:
        return StorageClass::Text;
    }
}

Statement::Stored Statement::stored(int column) const {
    Stored out;
    // The value is read with its own type and data in one go, without TextCodec; its pointers
    // belong to the engine and hold only until the statement steps, resets or is finalized. A NULL
    // column leaves the Stored as constructed.
    sqlite3_value* value = sqlite3_column_value(m_stmt, column);
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        out.type = StorageClass::Integer;
        out.integer = sqlite3_value_int64(value);
        break;
    case SQLITE_FLOAT:
        out.type = StorageClass::Real;
        out.real = sqlite3_value_double(value);
        break;
    case SQLITE_TEXT:
        out.type = StorageClass::Text;
        out.data = reinterpret_cast<const char*>(sqlite3_value_text(value));
        out.size = sqlite3_value_bytes(value);
        break;
    case SQLITE_BLOB:
        out.type = StorageClass::Blob;
        out.data = static_cast<const char*>(sqlite3_value_blob(value));
        out.size = sqlite3_value_bytes(value);
        break;
    default:
        break;
    }
    return out;
}

void Statement::bindStored(int index, const Stored& value) {
    int rc = SQLITE_OK;
    // Writes a raw value back without conversion; SQLITE_STATIC requires value.data to stay valid
    // for as long as the binding is used.
    switch (value.type) {
    case StorageClass::Null:
        rc = sqlite3_bind_null(m_stmt, index);
        break;
    case StorageClass::Integer:
        rc = sqlite3_bind_int64(m_stmt, index, value.integer);
        break;
    case StorageClass::Real:
        rc = sqlite3_bind_double(m_stmt, index, value.real);
        break;
    case StorageClass::Text:
        // Text without data binds an empty string, not NULL.
        rc = sqlite3_bind_text(m_stmt, index, value.data ? value.data : "", value.size, SQLITE_STATIC);
        break;
    case StorageClass::Blob:
        rc = sqlite3_bind_blob(m_stmt, index, value.data, value.size, SQLITE_STATIC);
        break;
    }
    if (rc != SQLITE_OK)
        throw DbError(engineMessage(sqlite3_db_handle(m_stmt)), rc);
}

bool Statement::isNull(int column) const {
    // Looks only at this row's storage class, so a column holding empty text is not null.
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

QByteArray Statement::rawText(int column) const {
    // The bytes exactly as stored, without TextCodec; a NULL column gives an empty array.
    const unsigned char* text = sqlite3_column_text(m_stmt, column);
    int size = sqlite3_column_bytes(m_stmt, column);
    return QByteArray(reinterpret_cast<const char*>(text), size);
}

} // namespace mero

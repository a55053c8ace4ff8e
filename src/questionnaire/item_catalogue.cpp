/*
 * Builds a flat catalogue with one row per questionnaire column and inserts it into the POLOZKA
 * table. Each row holds the column's table, column, resolved name, its item code in each of
 * variants 1 to 4 and a type label. rows() walks the description's columns in their recorded order
 * and looks each one up per variant. write() turns those rows into inserts that are applied all
 * together or not at all, and the one-argument overload does this for the delivered description.
 */
#include "questionnaire/item_catalogue.h"

#include "data/connection.h"
#include "data/errors.h"
#include "questionnaire/questionnaire_description.h"

namespace mero {

namespace {

// Maps a control kind to the catalogue's type label. Kinds without a label (info, flag, none) give
// an empty string, which rows() treats as "not set yet".
QString typeName(ControlKind kind) {
    switch (kind) {
    case ControlKind::YesNo:
        return QStringLiteral("ano/ne");
    case ControlKind::Number:
        return QStringLiteral("číslo");
    case ControlKind::Memo:
        return QStringLiteral("text");
    case ControlKind::Date:
        return QStringLiteral("datum");
    case ControlKind::Lookup:
        return QStringLiteral("klíč");
    default:
        return QString();
    }
}

} // namespace

QList<ItemCatalogue::Row> ItemCatalogue::rows(const QuestionnaireDescription& description) {
    QList<Row> out;
    int id = 0;
    for (const ColumnRef& column : description.columns()) {
        Row row;
        // Ids run 1, 2, 3… in the description's column order, so they depend only on that order.
        row.id = ++id;
        row.table = column.table;
        row.column = column.column;
        row.name = description.name(column);
        // The parser accepts only variants 1 to 4. codes[variant - 1] stays empty where a variant
        // does not show the column. The type comes from the first variant whose item yields a
        // non-empty label: an info item in variant 1 and a number item in variant 2 give the
        // number label.
        for (int variant = 1; variant <= 4; ++variant) {
            if (const Item* item = description.item(variant, column.table, column.column)) {
                row.codes[variant - 1] = item->code;
                if (row.type.isEmpty())
                    row.type = typeName(item->control);
            }
        }
        out.append(row);
    }
    return out;
}

void ItemCatalogue::write(Connection& connection, const QuestionnaireDescription& description) {
    const QList<Row> all = rows(description);
    // Counts the existing rows before anything is written or any transaction is opened.
    const QVariant existing = [&] {
        Statement s = connection.prepare(QStringLiteral("SELECT COUNT(*) FROM POLOZKA"));
        s.step();
        return s.value(0);
    }();
    // The catalogue is written only into an empty table. Any existing row aborts the write, and
    // the message reports the row count.
    if (existing.toLongLong() != 0)
        throw DbError(QStringLiteral("Katalog položek (POLOZKA) již obsahuje %1 řádků; generovaný katalog "
                                     "do něj nelze vložit.")
                          .arg(existing.toLongLong()));
    Statement insert = connection.prepare(QStringLiteral(
        "INSERT INTO POLOZKA (ID_POLOZKA, TABULKA, POLE, NAZEV, SUBJ01, SUBJ02, SUBJ03, SUBJ04, TYP) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // All rows or none: inside the caller's transaction, or in one of our own.
    const bool own = !connection.inTransaction();
    if (own)
        connection.execute(QStringLiteral("BEGIN"));
    try {
        for (const Row& row : all) {
            // The one prepared statement is reused for every row. It is reset and its bindings
            // cleared each time, so no value from the previous row carries over.
            insert.reset();
            insert.clearBindings();
            insert.bindAll({row.id, row.table, row.column, row.name, row.codes[0], row.codes[1], row.codes[2],
                            row.codes[3], row.type});
            insert.step();
        }
    } catch (...) {
        // A failed write has been rolled back by the connection already.
        if (own && connection.inTransaction())
            connection.execute(QStringLiteral("ROLLBACK"));
        // Rethrows after any rollback, so the caller sees the original failure.
        throw;
    }
    // Commits only a transaction opened here. Inside the caller's transaction, the commit is left
    // to the caller.
    if (own)
        connection.execute(QStringLiteral("COMMIT"));
}

// Writes the catalogue built from the bundled four-variant description.
void ItemCatalogue::write(Connection& connection) {
    write(connection, QuestionnaireDescription::delivered());
}

} // namespace mero

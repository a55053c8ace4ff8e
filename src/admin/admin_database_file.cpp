/*
 * Opens the single database path given to an admin command and tells whether it is one of the
 * program's databases. openDatabaseArgument refuses any option and requires exactly one positional
 * path that names an existing file; it then opens that file in the requested mode and forces a
 * read of the catalogue. isProgramDatabase then looks for the AUTOINC and EPKS tables. Each
 * failure prints a message and returns false instead of throwing.
 */
#include "admin/admin_database_file.h"

#include "admin/admin_command.h"
#include "data/errors.h"
#include "data/sql_utils.h"

#include <QDir>
#include <QFileInfo>

namespace mero::admin {

bool openDatabaseArgument(const QString& command, const QStringList& args, Connection::OpenMode mode,
                          Connection* connection) {
    const Arguments arguments(args);
    // An empty list of allowed names makes every option unknown.
    const QStringList unknown = arguments.unknown({});
    if (!unknown.isEmpty()) {
        printErr(QStringLiteral("Neznámá volba: %1").arg(unknown.join(QStringLiteral(", "))));
        return false;
    }
    if (arguments.positional().size() != 1) {
        printErr(QStringLiteral("Zadejte právě jednu cestu k databázi (mero-admin %1 CESTA).").arg(command));
        return false;
    }
    const QString path = arguments.positional().first();
    const QFileInfo fi(path);
    if (!fi.exists()) {
        printErr(QStringLiteral("Databáze neexistuje: %1").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    if (!fi.isFile()) {
        printErr(QStringLiteral("Cesta nevede k souboru: %1").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    try {
        connection->open(path, mode);
        // Reading the catalogue tells a database from another kind of file.
        connection->execute(QStringLiteral("SELECT COUNT(*) FROM sqlite_master;"));
    } catch (const MeroError& e) {
        // The connection is closed before returning, so the caller is not left holding a
        // half-opened handle.
        connection->close();
        printErr(QStringLiteral("Soubor nelze otevřít jako databázi SQLite: %1\n[%2]")
                     .arg(QDir::toNativeSeparators(path), e.message()));
        return false;
    }
    return true;
}

bool isProgramDatabase(Connection* connection) {
    // The tables are checked in order and the first missing one is named, so a file that lacks
    // both reports AUTOINC.
    for (const char* table : {"AUTOINC", "EPKS"}) {
        const QVariant found = TDB::QueryValue(
            connection, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = %1")
                            .arg(TDB::QuotedString(QString::fromLatin1(table))));
        if (found.isNull()) {
            printErr(QStringLiteral("Soubor není databází programu MERO: chybí tabulka %1.").arg(table));
            return false;
        }
    }
    return true;
}

} // namespace mero::admin

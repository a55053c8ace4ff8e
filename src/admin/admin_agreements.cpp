/*
 * Shared helpers for the commands that walk the agreement list. They parse the --year and
 * --agreement options into an AgreementSelection, check the database and target paths, open the
 * data module read-only, and test each list row against the selection. The check command calls
 * them in that order: readAgreementSelection, then checkDatabaseAndTarget, then openReadOnly, then
 * matches on every row it visits.
 */
#include "admin/admin_agreements.h"

#include "data/connection.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/errors.h"

#include <QDir>
#include <QFileInfo>

namespace mero::admin {

// The two filters combine with AND, and with neither set every row matches. The agreement filter
// needs both ID_EPKS and ID_INST_EPKS to equal the pair, so 12:3 rejects a row 12:4.
bool AgreementSelection::matches(const Dataset* list) const {
    if (agreement &&
        (list->fieldByName(QStringLiteral("ID_EPKS"))->asInteger() != agreement->id ||
         list->fieldByName(QStringLiteral("ID_INST_EPKS"))->asInteger() != agreement->installation))
        return false;
    return !year || list->fieldByName(QStringLiteral("ROK"))->asInteger() == *year;
}

bool readAgreementSelection(const Arguments& arguments, AgreementSelection* selection) {
    if (arguments.has(QStringLiteral("year"))) {
        const QString text = arguments.option(QStringLiteral("year"));
        bool ok = false;
        const int y = text.toInt(&ok);
        // The round-trip comparison rejects forms that toInt accepts but that are not the bare
        // digits of the year, such as "+2023" or "02023".
        if (!ok || y < 1900 || y > 9999 || text != QString::number(y)) {
            printErr(QStringLiteral("Rok „%1“ není platný rok.").arg(text));
            return false;
        }
        selection->year = y;
    }
    if (arguments.has(QStringLiteral("agreement"))) {
        const QString text = arguments.option(QStringLiteral("agreement"));
        // Exactly two colon-separated parts are required; "5" and "5:6:7" give nullopt for both
        // keys and are refused.
        const QStringList parts = text.split(QLatin1Char(':'));
        const std::optional<qlonglong> id =
            parts.size() == 2 ? KeyText::ParseInteger(parts[0]) : std::nullopt;
        const std::optional<qlonglong> inst =
            parts.size() == 2 ? KeyText::ParseInteger(parts[1]) : std::nullopt;
        if (!id || !inst) {
            printErr(QStringLiteral("Smlouva „%1“ není zadána jako ID_EPKS:ID_INST_EPKS.").arg(text));
            return false;
        }
        selection->agreement = KeyText::Pair{*id, *inst};
    }
    return true;
}

int checkDatabaseAndTarget(const QString& dbPath, const QString& outPath, const QString& sameFile) {
    if (!QFileInfo(dbPath).isFile()) {
        printErr(QStringLiteral("Databáze %1 neexistuje.").arg(QDir::toNativeSeparators(dbPath)));
        return 1;
    }
    const QFileInfo outInfo(outPath);
    if (outInfo.isDir()) {
        printErr(QStringLiteral("Cíl %1 je složka, zadejte název souboru.")
                     .arg(QDir::toNativeSeparators(outPath)));
        return 2;
    }
    // Canonical paths resolve links and relative parts, so "./db" and "db" compare equal.
    // canonicalFilePath is empty for a missing file, which is why the comparison is made only when
    // the target exists.
    if (outInfo.exists() && outInfo.canonicalFilePath() == QFileInfo(dbPath).canonicalFilePath()) {
        printErr(sameFile);
        return 2;
    }
    return 0;
}

void openReadOnly(TData& data, const QString& dbPath) {
    try {
        // The three steps run in this order, and an exception from any of them is rethrown as one
        // MeroError that carries the cause's ErrorText.
        data.DataBase->open(dbPath, Connection::OpenMode::ReadOnly);
        data.CreateFields();
        data.OpenAll();
    } catch (const std::exception& e) {
        throw MeroError(QStringLiteral("Databázi nelze otevřít.\n[%1]").arg(ErrorText(e)));
    }
}

} // namespace mero::admin

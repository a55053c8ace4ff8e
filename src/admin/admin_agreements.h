#pragma once

// What the commands working on the agreements of the agreement list (check, print) share: the
// --year and --agreement options, the database and target checks, opening the data module read-only.

#include "admin/admin_command.h"
#include "data/key_text.h"

#include <optional>

namespace mero {
class Dataset;
class TData;
} // namespace mero

namespace mero::admin {

struct AgreementSelection {
    std::optional<int> year;
    std::optional<KeyText::Pair> agreement; // ID_EPKS:ID_INST_EPKS
    // Whether the current row of the agreement list is selected.
    bool matches(const Dataset* list) const;
};

// Reads --year ROK and --agreement ID_EPKS:ID_INST_EPKS; on a bad value prints why and returns false
// (exit code 2).
bool readAgreementSelection(const Arguments& arguments, AgreementSelection* selection);

// 0 when the database file exists and the target names a file other than the database; otherwise
// prints why and returns the exit code (1 for a missing database, 2 for a wrong target).
// sameFile: the message when the target is the database itself.
int checkDatabaseAndTarget(const QString& dbPath, const QString& outPath, const QString& sameFile);

// Opens the database read-only with every dataset of the data module; MeroError "Databázi nelze
// otevřít." with the cause in brackets.
void openReadOnly(TData& data, const QString& dbPath);

} // namespace mero::admin

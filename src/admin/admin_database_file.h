#pragma once

#include "data/connection.h"

#include <QString>
#include <QStringList>

namespace mero::admin {

// Takes the one database path of a command's arguments and opens it. On failure it prints a clear
// message and returns false (the command then ends with exit code 1).
bool openDatabaseArgument(const QString& command, const QStringList& args, Connection::OpenMode mode,
                          Connection* connection);

// True when the open database is one of this program (it has the tables AUTOINC and EPKS); otherwise
// prints which table is missing and returns false.
bool isProgramDatabase(Connection* connection);

} // namespace mero::admin

#pragma once

#include <QString>
#include <QStringList>

namespace mero {

class Connection;

// The pieces of sending the data of one agreement year that need no window: the year list, the
// transfer file in the private temporary folder, and the subject and body of the message.
class TSending {
public:
    TSending() = delete;

    // The distinct years of valid agreements, newest first, as texts.
    static QStringList ValidYears(Connection* local);

    // The transfer file's path for a given file name: the private temporary folder and the name
    // part of `name` with the extension ".db3". MeroError when there is no temporary folder.
    static QString TransferFilePath(const QString& name);

    // Builds the transfer file of the year's valid agreements under TransferFilePath(name), with the
    // wait window "export tabulky EPKS" shown while the agreements are copied, and returns its path.
    // Errors of the export reach the caller; a partly written file is removed before they do.
    static QString BuildTransferFile(Connection* local, const QString& name, const QString& yearText);

    // Removes a transfer file and the journal SQLite may have left beside it; true when nothing of
    // it is left.
    static bool RemoveTransferFile(const QString& path);

    // "Data MERO, <year>, <IČO>, <name>" with IČO and name of the first employer row of SUBJ, both
    // from that one row (empty texts when there is none).
    static QString Subject(Connection* local, const QString& yearText);

    // The message lines, each ending with CR LF: the message (its own line breaks kept), then the name
    // and the telephone, each only when it is not blank.
    static QString Body(const QString& message, const QString& name, const QString& telephone);
};

} // namespace mero

#include "transfer/sending.h"

#include "app/core/messages.h"
#include "app/core/system.h"
#include "data/connection.h"
#include "data/errors.h"
#include "transfer/export.h"

#include <QFile>
#include <QFileInfo>

namespace mero {

QStringList TSending::ValidYears(Connection* local) {
    QStringList years;
    Statement query = local->prepare(
        QStringLiteral("SELECT DISTINCT ROK FROM EPKS WHERE PLATNOST = 'Y' ORDER BY ROK DESC"));
    while (query.step()) {
        // A valid registration without a year cannot be selected by year: it is not offered.
        const QVariant year = query.value(0);
        if (!year.isNull() && !year.toString().trimmed().isEmpty())
            years.append(year.toString());
    }
    return years;
}

QString TSending::TransferFilePath(const QString& name) {
    const QString folder = TSystem::TempPath();
    if (folder.isEmpty())
        throw MeroError(QStringLiteral("Nelze vytvořit dočasnou složku pro soubor s daty."));
    QString base = QFileInfo(name).completeBaseName();
    // "data.db3" -> "data"; a name made of an extension only keeps it as its name.
    if (base.isEmpty())
        base = QFileInfo(name).fileName();
    if (base.isEmpty())
        base = QStringLiteral("data");
    return folder + base + QStringLiteral(".db3");
}

QString TSending::BuildTransferFile(Connection* local, const QString& name, const QString& yearText) {
    const QString path = TransferFilePath(name);
    try {
        TExport exporter(local, path);
        exporter.Connect();
        exporter.CreateStructure();
        exporter.ExportInstallations();
        ShowInfo(QStringLiteral("export tabulky EPKS"));
        exporter.ExportAgreements(TExport::YearCondition(yearText));
        exporter.Disconnect();
    } catch (...) {
        HideInfo();
        // Never leave a partial copy of the user's data behind.
        RemoveTransferFile(path);
        throw;
    }
    HideInfo();
    return path;
}

bool TSending::RemoveTransferFile(const QString& path) {
    bool clean = true;
    for (const QString& suffix :
         {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString file = path + suffix;
        if (QFileInfo::exists(file) && !QFile::remove(file))
            clean = false;
    }
    return clean;
}

QString TSending::Subject(Connection* local, const QString& yearText) {
    // IČO and name from one and the same row, the first in the table's own order: two separate
    // queries may each read a different row (one of them through an index on its column).
    QString ico, nazev;
    try {
        Statement query =
            local->prepare(QStringLiteral("SELECT ICO, NAZEV FROM SUBJ ORDER BY rowid LIMIT 1"));
        if (query.step()) {
            ico = query.value(0).toString();
            nazev = query.value(1).toString();
        }
    } catch (const MeroError&) {
        // An unreadable employer leaves the texts empty, as a missing one does.
    }
    return QStringLiteral("Data MERO, %1, %2, %3").arg(yearText, ico, nazev);
}

QString TSending::Body(const QString& message, const QString& name, const QString& telephone) {
    static const QString crlf = QStringLiteral("\r\n");
    // The message's own line breaks stay inside its line, as CR LF like every other line break.
    QString text = message;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), crlf);
    QString body = text + crlf;
    if (!name.trimmed().isEmpty())
        body += name + crlf;
    if (!telephone.trimmed().isEmpty())
        body += telephone + crlf;
    return body;
}

} // namespace mero

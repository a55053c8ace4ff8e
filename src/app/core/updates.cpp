/*
 * Applies pending data updates from an updates.xml file beside the database, and starts the
 * external program updater when its check interval has passed. Run reads the current level from
 * the AUTOINC row ID_UPDATE, parses the file with ReadUpdateFile, and for each update above that
 * level makes a backup once and executes the script BuildScript writes, which stores the new level
 * inside the same transaction. The first failing update is rolled back and stops the run.
 * CheckForProgramUpdate reads CheckInterval and LastCheck from the settings store, parses the date
 * with ParseShortDate and launches the updater detached.
 */
#include "app/core/updates.h"

#include "app/core/system.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/settings_store.h"
#include "data/sql_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QXmlStreamReader>

namespace mero {

namespace {

// Surrounding spaces are ignored and any text that is not a whole number gives 0: " 7 " gives 7,
// "x" gives 0.
int toIntOrZero(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

int updateLevel(Connection* connection) {
    const QVariant v =
        TDB::QueryValue(connection, QStringLiteral("SELECT HODNOTA FROM AUTOINC WHERE TABULKA = 'ID_UPDATE'"));
    return v.isNull() ? 0 : toIntOrZero(v.toString());
}

} // namespace

QString TUpdates::UpdateFilePath(const QString& databasePath) {
    return QDir(QFileInfo(databasePath).absolutePath()).filePath(QStringLiteral("updates.xml"));
}

// The backup carries the level before the update: for /d/data.db3 and id 5 it is /d/data.4.db3; a
// name without a suffix, such as /d/data, also gives /d/data.4.db3.
QString TUpdates::BackupPath(const QString& databasePath, int id) {
    const QFileInfo fi(databasePath);
    const QString base = fi.suffix().isEmpty() ? fi.fileName() : fi.completeBaseName();
    return QDir(fi.absolutePath()).filePath(QStringLiteral("%1.%2.db3").arg(base).arg(id - 1));
}

bool TUpdates::ReadUpdateFile(const QString& path, QList<DataUpdate>* updates, QString* error) {
    updates->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Soubor aktualizací nelze otevřít: %1").arg(file.errorString());
        return false;
    }
    // The reader takes the encoding from the XML declaration (UTF-8 when none is named).
    QXmlStreamReader xml(&file);
    QList<DataUpdate> read;
    // The document element may have any name; only its children named update are read, other
    // children are skipped with their contents.
    if (xml.readNextStartElement()) {
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("update")) {
                xml.skipCurrentElement();
                continue;
            }
            DataUpdate u;
            bool seenId = false, seenStructure = false, seenData = false, seenVersion = false;
            while (xml.readNextStartElement()) {
                const QString name = xml.name().toString();
                // Nested elements' text is included, so markup inside a script element does not
                // end the read.
                const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                // The first child element of a name gives the value.
                if (name == QLatin1String("id") && !seenId) {
                    u.id = toIntOrZero(text);
                    seenId = true;
                } else if (name == QLatin1String("structure") && !seenStructure) {
                    u.structure = text;
                    seenStructure = true;
                } else if (name == QLatin1String("data") && !seenData) {
                    u.data = text;
                    seenData = true;
                } else if (name == QLatin1String("version") && !seenVersion) {
                    u.version = toIntOrZero(text);
                    seenVersion = true;
                }
            }
            read.append(u);
        }
    }
    // Read to the end so that anything malformed after the document element is seen too.
    while (!xml.atEnd() && !xml.hasError())
        xml.readNext();
    // On any error the caller's list stays empty, since it was cleared at the start and is filled
    // only on success.
    if (xml.hasError()) {
        *error = QStringLiteral("Soubor aktualizací není platný XML dokument (řádek %1, sloupec %2: %3).")
                     .arg(xml.lineNumber())
                     .arg(xml.columnNumber())
                     .arg(xml.errorString());
        return false;
    }
    *updates = read;
    return true;
}

QString TUpdates::BuildScript(const DataUpdate& update) {
    QStringList lines;
    lines << QStringLiteral("begin;") << update.structure << update.data;
    if (update.version > 0)
        lines << QStringLiteral("PRAGMA user_version = %1;").arg(update.version);
    lines << QStringLiteral("UPDATE AUTOINC SET HODNOTA = %1 WHERE TABULKA = 'ID_UPDATE';").arg(update.id);
    // A database without the level row gets one, so that an applied update is never run again.
    lines << QStringLiteral("INSERT INTO AUTOINC (TABULKA, HODNOTA) SELECT 'ID_UPDATE', %1 WHERE NOT EXISTS "
                            "(SELECT 1 FROM AUTOINC WHERE TABULKA = 'ID_UPDATE');")
                 .arg(update.id);
    lines << QStringLiteral("commit;");
    return lines.join(QStringLiteral("\r\n"));
}

UpdateRun TUpdates::Run(Connection* connection) {
    UpdateRun run;
    // A missing or closed connection fails the run before anything is read.
    if (!connection || !connection->isOpen()) {
        run.ok = false;
        run.error = QStringLiteral("Databáze není otevřena.");
        return run;
    }
    const int level = updateLevel(connection);
    run.levelBefore = level;
    const QString databasePath = connection->path();
    const QString updateFile = UpdateFilePath(databasePath);
    // A database without an update file ends here, with fileFound left unset and nothing applied.
    if (!QFileInfo(updateFile).isFile())
        return run;
    run.fileFound = true;

    QList<DataUpdate> updates;
    if (!ReadUpdateFile(updateFile, &updates, &run.error)) {
        run.ok = false;
        return run;
    }
    for (const DataUpdate& u : updates) {
        // Every update is compared with the level read once before the loop, so updates run in
        // file order and an id at or below the starting level is skipped.
        if (u.id <= level)
            continue;
        const QString backup = BackupPath(databasePath, u.id);
        // An existing backup is kept; only the first run for a given level makes one.
        if (!QFileInfo::exists(backup))
            QFile::copy(databasePath, backup); // a failed copy does not stop the update
        try {
            TDB::Execute(connection, BuildScript(u));
            run.applied.append(u.id);
        } catch (const std::exception& e) {
            run.ok = false;
            run.failedId = u.id;
            run.error = ErrorText(e);
            // The script's transaction must not stay open: the database returns to its state
            // before this update.
            if (connection->inTransaction()) {
                try {
                    connection->execute(QStringLiteral("rollback;"));
                } catch (const std::exception&) {
                }
            }
            break;
        }
    }
    return run;
}

bool TUpdates::ApplyUpdates(Connection* connection) {
    return Run(connection).ok;
}

QString UpdaterFileName() {
    return QStringLiteral("korvaAutoUpdate");
}

QDate ParseShortDate(const QString& text, const QLocale& locale) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QDate();
    // A year read before 1970 from a two-digit form is moved up 100 years; later years stay as
    // read.
    auto thisCentury = [](QDate d) { return d.isValid() && d.year() < 1970 ? d.addYears(100) : d; };
    const QString own = locale.dateFormat(QLocale::ShortFormat);
    if (const QDate d = locale.toDate(t, own); d.isValid())
        return own.contains(QLatin1String("yyyy")) ? d : thisCentury(d);
    for (const char* format : {"d.M.yyyy", "d. M. yyyy"}) {
        const QDate d = QDate::fromString(t, QLatin1String(format));
        if (d.isValid())
            return d;
    }
    for (const char* format : {"d.M.yy", "d. M. yy"}) {
        const QDate d = QDate::fromString(t, QLatin1String(format));
        if (d.isValid())
            return thisCentury(d);
    }
    return QDate();
}

bool StartProgram(const QString& path, const QString& parameters) {
    const QFileInfo fi(path);
    // The parameter text is split with shell-like quoting, and the program runs detached with its
    // own folder as working directory; the result says whether it started.
    const QStringList arguments = QProcess::splitCommand(parameters);
    return QProcess::startDetached(fi.absoluteFilePath(), arguments, fi.absolutePath());
}

void CheckForProgramUpdate(const SettingsStore& store, const QString& key, const QString& programFolder,
                           const QDateTime& now) {
    // -1 means CheckInterval is missing or not a number, in which case no check is made at all.
    int interval = -1;
    QString lastCheck;
    if (const auto k = store.openKey(key)) {
        if (const auto v = k->value(QStringLiteral("CheckInterval"))) {
            bool ok = false;
            const int i = v->trimmed().toInt(&ok);
            interval = ok ? i : -1;
        }
        if (const auto v = k->value(QStringLiteral("LastCheck")))
            lastCheck = *v;
    }
    if (interval < 0)
        return;
    const QDate date = ParseShortDate(lastCheck);
    // An empty or invalid date counts as the earliest date of the scale. The time since the last check
    // is counted on the calendar (whole days between the dates plus the part of today gone), so that a
    // change of clocks in between moves nothing.
    const QDate last = date.isValid() ? date : QDate(1899, 12, 30);
    // For a last check three calendar days before now and a current time of noon, elapsedDays is
    // 3.5: an interval of 4 starts nothing, an interval of 3 starts the updater, and an interval
    // of 0 always starts it.
    const double elapsedDays =
        double(last.daysTo(now.date())) + double(now.time().msecsSinceStartOfDay()) / 86400000.0;
    if (interval != 0 && double(interval) > elapsedDays)
        return;
    StartProgram(QDir(programFolder).filePath(UpdaterFileName()), QStringLiteral("-x -ui:off"));
}

// Uses the default settings store, the program's folder and the current local time.
void CheckForProgramUpdate(const QString& key) {
    CheckForProgramUpdate(SettingsStore(), key, TSystem::ProgramFolder(), QDateTime::currentDateTime());
}

} // namespace mero

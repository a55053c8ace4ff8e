// Export of the transfer file against SQLite copying the same rows itself.
//
// A demo database of N agreements (default 10,000), all of one year and all marked valid, is made
// from the delivered database. Each run then builds the transfer file of that year twice:
//   - export:   TExport as the sending form uses it (the engine copies, values through the literal rules);
//   - baseline: the same structure, then SQLite's own ATTACH and INSERT OR IGNORE ... SELECT of the same
//               rows, one transaction per table in the same order, with the same file settings.
// The figures are the medians of the runs. Target: export / baseline <= 1.5 (CPU time).
//
// Usage: bench_export [--agreements N] [--runs R] [--db DEMO_DATABASE] [--year YEAR]

#include "bench_support.h"
#include "data/connection.h"
#include "data/sql_utils.h"
#include "demo/demo_data.h"
#include "transfer/export.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace mero;
using namespace mero::bench;

namespace {

// Reads /proc/self/status and returns the text after the "VmHWM:" label, trimmed, for example
// "48212 kB". It returns "?" when the file cannot be opened or has no such line.
QString peakMemory() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return QString::fromLatin1(line.mid(6).trimmed());
    return QStringLiteral("?");
}

// Builds the baseline file from localPath into target in two phases. First TExport creates only
// the empty structure. Then a second, read-write connection attaches target as t and copies each
// table with plain SQL.
void baselineCopy(const QString& localPath, const QString& target, const QString& condition) {
    {
        // The same structure as the export makes.
        Connection local;
        // The structure is made inside its own block, so this connection and the TExport object
        // are destroyed before the copying connection opens and attaches the same target file.
        local.open(localPath, Connection::OpenMode::ReadOnly);
        TExport structure(&local, target);
        structure.Connect();
        structure.CreateStructure();
        structure.Disconnect();
    }
    Connection db;
    db.open(localPath, Connection::OpenMode::ReadWrite);
    db.execute(
        QStringLiteral("ATTACH DATABASE %1 AS t; PRAGMA t.journal_mode = MEMORY; PRAGMA t.synchronous = OFF;")
            .arg(TDB::QuotedString(target)));
    // %1 appears twice, so the source and target tables always share a name. TSQL::Where(where) is
    // appended straight after the source table name, and each table gets its own BEGIN and COMMIT.
    auto copy = [&](const QString& table, const QString& where) {
        db.execute(QStringLiteral("BEGIN; INSERT OR IGNORE INTO t.%1 SELECT * FROM main.%1%2; COMMIT;")
                       .arg(table, TSQL::Where(where)));
    };
    // INST gets an empty condition.
    copy(QStringLiteral("INST"), QString());
    // ZOOS and SUBJ pass their own name to ReferencedBy, and each content table below passes "KS".
    // EPKS alone gets the year condition unchanged and is copied last.
    copy(QStringLiteral("ZOOS"),
         TExport::ReferencedBy(QStringLiteral("ZOOS"), QStringLiteral("ZOOS"), condition));
    copy(QStringLiteral("SUBJ"),
         TExport::ReferencedBy(QStringLiteral("SUBJ"), QStringLiteral("SUBJ"), condition));
    for (const QString& t : TExport::ContentTables())
        copy(t, TExport::ReferencedBy(t, QStringLiteral("KS"), condition));
    copy(QStringLiteral("EPKS"), condition);
    // Detaches t before db goes out of scope, once every per-table transaction has been committed.
    db.execute(QStringLiteral("DETACH DATABASE t"));
}

// Tables whose rows differ between the two files (compared as SQL values, both ways).
QStringList differences(const QString& a, const QString& b, qint64* rows) {
    Connection db;
    db.open(a, Connection::OpenMode::ReadOnly);
    // With a as main and b attached, each query can name the same table once per file.
    db.execute(QStringLiteral("ATTACH DATABASE %1 AS b").arg(TDB::QuotedString(b)));
    QStringList out;
    *rows = 0;
    const QStringList tables = QStringList{QStringLiteral("INST"), QStringLiteral("ZOOS"),
                                           QStringLiteral("SUBJ"), QStringLiteral("EPKS")} +
                               TExport::ContentTables();
    // EXCEPT compares distinct rows, so duplicate rows escape the first query, and the row counts
    // are compared as well. For example, if main holds row X twice and b holds it once, both
    // EXCEPTs count 0, but na is 2 and nb is 1, so the table is still listed. rows adds up the
    // counts of file a only.
    for (const QString& t : tables) {
        const int diff =
            TDB::QueryValue(&db, QStringLiteral("SELECT (SELECT count(*) FROM (SELECT * FROM main.%1 EXCEPT "
                                                "SELECT * FROM b.%1)) + (SELECT count(*) FROM (SELECT * FROM "
                                                "b.%1 EXCEPT SELECT * FROM main.%1))")
                                     .arg(t))
                .toInt();
        const qint64 na =
            TDB::QueryValue(&db, QStringLiteral("SELECT count(*) FROM main.%1").arg(t)).toLongLong();
        const qint64 nb =
            TDB::QueryValue(&db, QStringLiteral("SELECT count(*) FROM b.%1").arg(t)).toLongLong();
        if (diff != 0 || na != nb)
            out.append(t);
        *rows += na;
    }
    return out;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    int agreements = 10000;
    int runs = 5;
    QString demoPath;
    QString year = QStringLiteral("2024");
    const QStringList args = app.arguments();
    // Arguments are read in flag and value pairs. An unknown flag skips its value, and a lone
    // trailing argument is ignored. A non-numeric --agreements value becomes 0, and --runs is
    // raised to at least 1.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--agreements"))
            agreements = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--runs"))
            runs = std::max(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--db"))
            demoPath = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--year"))
            year = args.at(i + 1);
    }

    // The temporary directory also holds export.db3 and baseline.db3 when --db names an existing
    // demo database. In that case no demo is made, and --year must match that database's data.
    QTemporaryDir dir;
    if (demoPath.isEmpty()) {
        demoPath = dir.filePath(QStringLiteral("demo.db3"));
        // Copies the delivered database, whose path is fixed at build time, and stops with exit
        // code 1 if the copy fails.
        if (!CopyDatabase(QStringLiteral(MERO_DELIVERED_DATABASE), demoPath))
            return 1;
        QElapsedTimer t;
        t.start();
        Connection db;
        db.open(demoPath);
        DemoData::Options o;
        o.agreements = agreements;
        // yearFrom equals yearTo, and validShare 1.0 makes every agreement valid.
        o.yearFrom = o.yearTo = year.toInt();
        o.validShare = 1.0;
        const DemoData::Summary s = DemoData::Fill(&db, o);
        print(QStringLiteral(
                  "demo database: %1 agreements of %2, all valid (%3 contents, %4 shared, %5 of another "
                  "installation), made in %6 ms")
                  .arg(s.agreements)
                  .arg(year)
                  .arg(s.contents)
                  .arg(s.shared)
                  .arg(s.foreign)
                  .arg(t.elapsed()));
    }
    // The same condition goes to the export and to the baseline, so both files are meant to hold
    // the same rows.
    const QString condition = TExport::YearCondition(year);
    const QString exported = dir.filePath(QStringLiteral("export.db3"));
    const QString copied = dir.filePath(QStringLiteral("baseline.db3"));

    QList<qint64> wallExports, wallBaselines, cpuExports, cpuBaselines;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        // Both timed lambdas include opening their connections: the export opens local here, and
        // baselineCopy opens its own two connections.
        auto timeExport = [&] {
            t.start();
            const qint64 cpu = cpuNanoseconds();
            Connection local;
            local.open(demoPath, Connection::OpenMode::ReadOnly);
            BuildTransferFile(&local, exported, condition);
            cpuExports.append(cpuNanoseconds() - cpu);
            wallExports.append(t.nsecsElapsed());
        };
        auto timeBaseline = [&] {
            t.start();
            const qint64 cpu = cpuNanoseconds();
            baselineCopy(demoPath, copied, condition);
            cpuBaselines.append(cpuNanoseconds() - cpu);
            wallBaselines.append(t.nsecsElapsed());
        };
        // Alternate which goes first so that neither always finds the cache warmed by the other.
        if (r % 2 == 0) {
            // Even runs time the export first and odd runs time the baseline first. With 5 runs,
            // the export goes first three times.
            timeExport();
            timeBaseline();
        } else {
            timeBaseline();
            timeExport();
        }
    }

    const double cpuExport = median(cpuExports), cpuBaseline = median(cpuBaselines);
    const double wallExport = median(wallExports), wallBaseline = median(wallBaselines);
    qint64 rows = 0;
    // Each run writes the same two paths, so only the files of the last run are compared.
    const QStringList diff = differences(exported, copied, &rows);
    // For example, a median CPU of 150 ms for the export against 100 ms for the baseline gives
    // 1.50, which still counts as met because the test is <=.
    const double ratio = cpuExport / cpuBaseline;
    const double wallRatio = wallExport / wallBaseline;
    print(QStringLiteral("rows in the transfer file: %1 (%2 bytes); same rows as the baseline: %3")
              .arg(rows)
              .arg(QFileInfo(exported).size())
              .arg(diff.isEmpty() ? QStringLiteral("yes")
                                  : QStringLiteral("NO: ") + diff.join(QLatin1Char(','))));
    print(QStringLiteral("export (TExport):                     CPU %1 ms, wall %2 ms")
              .arg(cpuExport / 1e6, 0, 'f', 1)
              .arg(wallExport / 1e6, 0, 'f', 1));
    print(QStringLiteral("baseline (ATTACH, INSERT ... SELECT):  CPU %1 ms, wall %2 ms")
              .arg(cpuBaseline / 1e6, 0, 'f', 1)
              .arg(wallBaseline / 1e6, 0, 'f', 1));
    print(QStringLiteral("ratio export / baseline: CPU %1 (target <= 1.5: %2), wall %3")
              .arg(ratio, 0, 'f', 2)
              .arg(ratio <= 1.5 ? QStringLiteral("met") : QStringLiteral("NOT met"))
              .arg(wallRatio, 0, 'f', 2));
    print(QStringLiteral("medians of %1 runs; peak memory of this process: %2").arg(runs).arg(peakMemory()));
    // The exit code reflects only whether the two files match. A missed 1.5 target still returns
    // 0.
    return diff.isEmpty() ? 0 : 1;
}

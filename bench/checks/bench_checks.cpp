// The check run over every agreement of a large database, against the work it cannot avoid.
//
//   bench_checks [agreements=10000] [database=<build>/resources/data.db3] [demo|worst|both=both]
//
// Two databases of N agreements, each measured in a process of its own:
//   demo   questionnaires as mero-admin demo makes them: answers that follow the database's check
//          catalogue, with the default share of contents (20 %) holding 1 to 3 deliberate errors;
//   worst  every content column of the ten questionnaire rows filled with values of its type, some
//          left empty, so that about 75 checks fail per agreement.
// On each, the data module is opened and timed, alternately and five times each (process CPU time,
// median; the machine is shared, so wall time also counts waiting for a core):
//   check run  PrepareCheckResults, LocateAndCheckAgreement for every row of the agreement list with
//              the arguments the list passes, and the sorted result list;
//   baseline   LocateAgreement of the same agreements and a read of every item value the checks read
//              (main and related items of every check that applies to the agreement's variant).
// Target: check run / baseline at most 1.5 on the demo database. When the database's check catalogue
// is empty, a catalogue over every questionnaire column is generated (one check per column, bindings
// over runs of yes/no columns, comparisons over runs of numbers) and the output says so.

#include "bench_support.h"
#include "checks/check_module.h"
#include "data/connection.h"
#include "data/data_module.h"
#include "data/key_text.h"
#include "data/sql_utils.h"
#include "demo/demo_answers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace mero;
using namespace mero::bench;

namespace {

const char* const kTables[] = {"KS",     "SPOLUP", "MZN",      "MZT", "PRIPLAT",
                               "ODMENY", "PRDOBA", "PREKAZKY", "SF",  "ZAMEST"};

struct Column {
    QString name;
    QString type;
};

QList<Column> contentColumns(Connection& c, const QString& table) {
    Statement cols = c.prepare(QStringLiteral("SELECT name, type FROM pragma_table_info('%1')").arg(table));
    QList<Column> out;
    while (cols.step())
        out.append({cols.value(0).toString(), cols.value(1).toString().toUpper()});
    return out;
}

bool isKey(const QString& name) {
    return name == QLatin1String("ID_KS") || name == QLatin1String("ID_INST_KS") ||
           name == QLatin1String("ID_KS_VKS") || name == QLatin1String("ID_INST_KS_VKS");
}

void fillTable(Connection& c, const QString& table) {
    QStringList names, values;
    int i = 0;
    for (const Column& col : contentColumns(c, table)) {
        ++i;
        names << QLatin1Char('"') + col.name + QLatin1Char('"');
        if (col.name == QLatin1String("ID_KS"))
            values << QStringLiteral("k.value");
        else if (col.name == QLatin1String("ID_INST_KS"))
            values << QStringLiteral("99999");
        else if (isKey(col.name))
            values << QStringLiteral("NULL");
        else if (col.type.contains(QLatin1String("BOOL")))
            values << QStringLiteral("CASE (k.value + %1) % 3 WHEN 0 THEN 'Y' WHEN 1 THEN 'N' ELSE NULL END")
                          .arg(i);
        else if (col.type.contains(QLatin1String("INT")))
            values << QStringLiteral(
                          "CASE WHEN (k.value + %1) % 7 = 0 THEN NULL ELSE (k.value + %1) % 100 END")
                          .arg(i);
        else if (col.type.startsWith(QLatin1String("DATE")))
            values << QStringLiteral("CASE WHEN k.value % 4 = 0 THEN NULL ELSE '2010-01-01' END");
        else if (col.type.startsWith(QLatin1String("NUM")) || col.type.startsWith(QLatin1String("DEC")) ||
                 col.type.startsWith(QLatin1String("REAL")))
            values << QStringLiteral(
                          "CASE WHEN (k.value + %1) % 6 = 0 THEN NULL ELSE ((k.value * %1) % 1000) / 4.0 END")
                          .arg(i);
        else
            values << QStringLiteral(
                          "CASE WHEN (k.value + %1) % 5 = 0 THEN 'Poznámka ' || k.value ELSE NULL END")
                          .arg(i);
    }
    c.execute(QStringLiteral("INSERT INTO \"%1\" (%2) SELECT %3 FROM temp.seq AS k")
                  .arg(table, names.join(QLatin1Char(',')), values.join(QLatin1Char(','))));
}

// A catalogue over every content column, used when the database holds none.
void syntheticCatalogue(Connection& c) {
    c.execute(QStringLiteral(
        "DELETE FROM POLOZKAKONTROLY; DELETE FROM KONTROLA; DELETE FROM POLOZKA; DELETE FROM TYPKONTROLY; "
        "DELETE FROM ZAVAZNOSTKONTROLY;"
        "INSERT INTO TYPKONTROLY (ID_TYPKONTROLY, KOD, NAZEV, PORADI) VALUES (1, 'V', 'Vazba', 1), "
        "(2, 'Z', 'Zadání', 2), (3, 'R', 'Rozsah', 3), (4, 'P', 'Porovnání', 4);"
        "INSERT INTO ZAVAZNOSTKONTROLY (ID_ZAVAZNOSTKONTROLY, KOD, NAZEV, PORADI) VALUES (1, 'C', 'Chyba', "
        "1), "
        "(2, 'U', 'Upozornění', 2);"));
    int item = 0;
    int check = 0;
    int section = 0;
    for (const char* t : kTables) {
        const QString table = QString::fromLatin1(t);
        ++section;
        QList<int> yesNo, numbers;
        int question = 0;
        for (const Column& col : contentColumns(c, table)) {
            if (isKey(col.name))
                continue;
            ++item;
            ++question;
            const QString code = QStringLiteral("%1.%2").arg(section).arg(question);
            c.execute(QStringLiteral(
                          "INSERT INTO POLOZKA (ID_POLOZKA, TABULKA, POLE, NAZEV, SUBJ01, SUBJ02, SUBJ03, "
                          "SUBJ04) VALUES (%1, '%2', '%3', 'Otázka %4', '%4', '%4', '%4', '%4')")
                          .arg(item)
                          .arg(table, col.name, code));
            if (col.type.contains(QLatin1String("BOOL"))) {
                yesNo << item;
            } else if (col.type.startsWith(QLatin1String("NUM")) || col.type.contains(QLatin1String("INT"))) {
                numbers << item;
                c.execute(QStringLiteral(
                              "INSERT INTO KONTROLA (ID_KONTROLA, ID_TYPKONTROLY, ID_ZAVAZNOSTKONTROLY, "
                              "ID_POLOZKA, MIN, MIN_VCETNE, MAX, MAX_VCETNE) VALUES (%1, 3, 2, %2, 1, 'Y', "
                              "200, 'Y')")
                              .arg(++check)
                              .arg(item));
            } else {
                c.execute(
                    QStringLiteral("INSERT INTO KONTROLA (ID_KONTROLA, ID_TYPKONTROLY, ID_ZAVAZNOSTKONTROLY, "
                                   "ID_POLOZKA) VALUES (%1, 2, 1, %2)")
                        .arg(++check)
                        .arg(item));
            }
        }
        for (qsizetype i = 0; i + 3 < yesNo.size(); i += 4) {
            c.execute(
                QStringLiteral("INSERT INTO KONTROLA (ID_KONTROLA, ID_TYPKONTROLY, ID_ZAVAZNOSTKONTROLY, "
                               "ID_POLOZKA, ID_TYPVAZBY) VALUES (%1, 1, 1, %2, %3)")
                    .arg(++check)
                    .arg(yesNo[i])
                    .arg(1 + (i / 4) % 4));
            for (int r = 1; r <= 3; ++r)
                c.execute(
                    QStringLiteral("INSERT INTO POLOZKAKONTROLY (ID_KONTROLA, ID_POLOZKA) VALUES (%1, %2)")
                        .arg(check)
                        .arg(yesNo[i + r]));
        }
        for (qsizetype i = 0; i + 2 < numbers.size(); i += 3) {
            c.execute(
                QStringLiteral("INSERT INTO KONTROLA (ID_KONTROLA, ID_TYPKONTROLY, ID_ZAVAZNOSTKONTROLY, "
                               "ID_POLOZKA, ID_TYPPOROVNANI) VALUES (%1, 4, 1, %2, %3)")
                    .arg(++check)
                    .arg(numbers[i])
                    .arg(1 + (i / 3) % 6));
            for (int r = 1; r <= 2; ++r)
                c.execute(
                    QStringLiteral("INSERT INTO POLOZKAKONTROLY (ID_KONTROLA, ID_POLOZKA) VALUES (%1, %2)")
                        .arg(check)
                        .arg(numbers[i + r]));
        }
    }
}

struct Listed {
    TCheckedAgreement agreement;
    qlonglong idKs, idInstKs;
    int subjectType;
};

Listed listed(TData& data) {
    Dataset* l = data.TblEPKS;
    const auto v = [&](const char* n) { return l->fieldByName(QString::fromLatin1(n))->value(); };
    Listed a;
    a.agreement.ID = KeyText::Join(v("ID_EPKS"), v("ID_INST_EPKS"));
    a.agreement.ID_SVAZ = l->fieldByName(QStringLiteral("ID_SVAZ"))->asString();
    a.agreement.SVAZ =
        data.TblSVAZ->lookup(QStringLiteral("ID_SVAZ"), {v("ID_SVAZ")}, QStringLiteral("NAZEV")).toString();
    a.agreement.ID_SUBJEKT1 = KeyText::Join(v("ID_SUBJ"), v("ID_INST_SUBJ"));
    a.agreement.SUBJEKT1 = l->fieldByName(QStringLiteral("SUBJ"))->asString();
    a.agreement.ID_SUBJEKT2 = KeyText::Join(v("ID_ZOOS"), v("ID_INST_ZOOS"));
    a.agreement.SUBJEKT2 = l->fieldByName(QStringLiteral("ZOOS"))->asString();
    a.agreement.ROK = static_cast<int>(l->fieldByName(QStringLiteral("ROK"))->asInteger());
    a.idKs = l->fieldByName(QStringLiteral("ID_KS"))->asInteger();
    a.idInstKs = l->fieldByName(QStringLiteral("ID_INST_KS"))->asInteger();
    a.subjectType = static_cast<int>(l->fieldByName(QStringLiteral("ID_TYPSUBJ"))->asInteger());
    return a;
}

// Every content column filled with values of its type (the worst case: many failed checks).
bool prepareWorstCase(const QString& path, int agreements, bool* synthetic) {
    Connection c;
    c.open(path);
    c.execute(QStringLiteral("BEGIN"));
    c.execute(QStringLiteral("DELETE FROM EPKS; DELETE FROM KS WHERE ID_INST_KS = 99999;"));
    for (const char* t : kTables)
        if (QLatin1String(t) != QLatin1String("KS"))
            c.execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
    c.execute(QStringLiteral("CREATE TEMP TABLE seq AS WITH RECURSIVE s(value) AS (SELECT 1 UNION ALL "
                             "SELECT value + 1 FROM s WHERE value < %1) SELECT value FROM s")
                  .arg(agreements));
    for (const char* t : kTables)
        fillTable(c, QString::fromLatin1(t));
    c.execute(QStringLiteral(
        "INSERT OR IGNORE INTO SUBJ (ID_SUBJ, ID_INST_SUBJ, ID_SVAZ, ICO, NAZEV, ID_TYPSUBJ) "
        "SELECT value, 99999, 1 + value % 4, printf('%08d', value), 'Zaměstnavatel ' || value, 1 + value % 4 "
        "FROM temp.seq;"
        "INSERT OR IGNORE INTO ZOOS (ID_ZOOS, ID_INST_ZOOS, ID_SVAZ, KOD, NAZEV) "
        "SELECT value, 99999, 1 + value % 4, printf('%04d', value), 'ZO ' || value FROM temp.seq;"
        "INSERT INTO EPKS (ID_INST_EPKS, ID_KS, ID_INST_KS, ID_ZOOS, ID_INST_ZOOS, ID_SUBJ, ID_INST_SUBJ, "
        "ID_TYPSUBJ, ROK, PLATNOST) SELECT 99999, value, 99999, value, 99999, value, 99999, 1 + value % 4, "
        "2000 + value % 20, 'Y' FROM temp.seq;"));
    if (TDB::QueryValue(&c, QStringLiteral("SELECT COUNT(*) FROM KONTROLA")).toInt() == 0) {
        syntheticCatalogue(c);
        *synthetic = true;
    }
    c.execute(QStringLiteral("COMMIT"));
    return true;
}

// Questionnaires as the demo command makes them, following the database's own catalogue.
bool prepareDemo(const QString& path, int agreements) {
    Connection c;
    c.open(path);
    DemoData::Options o;
    o.agreements = agreements;
    const DemoData::Summary s = DemoAnswers::Fill(&c, o);
    std::printf("demo answers: %d agreements, %d with deliberate errors (%d errors)\n", s.agreements,
                s.withErrors, s.errors);
    return true;
}

int measure(const QString& source, int agreements, const QString& kind) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.db3"));
    if (!CopyDatabase(source, path))
        return 1;
    bool synthetic = false;
    if (kind == QLatin1String("worst"))
        prepareWorstCase(path, agreements, &synthetic);
    else
        prepareDemo(path, agreements);

    TData data;
    if (!data.ConnectDatabase(path))
        return 1;
    data.CreateFields();
    data.OpenAll();
    TCheckModule& checks = *data.CheckModule();
    Dataset* list = data.TblEPKS;

    // The list rows as the agreement list passes them, read once for both sides.
    std::vector<Listed> rows;
    for (list->first(); !list->eof(); list->next())
        rows.push_back(listed(data));

    std::vector<double> checkCpu, baseCpu;
    int failures = 0;
    volatile qsizetype sink = 0;
    auto runChecks = [&] {
        const qint64 cpu = cpuNanoseconds();
        checks.PrepareCheckResults();
        failures = 0;
        for (const Listed& a : rows)
            failures += checks.LocateAndCheckAgreement(a.agreement, a.idKs, a.idInstKs, a.subjectType);
        sink = sink + static_cast<qsizetype>(checks.CheckResults()->Rows().size());
        checkCpu.push_back((cpuNanoseconds() - cpu) / 1e6);
    };
    auto runBaseline = [&] {
        const qint64 cpu = cpuNanoseconds();
        for (const Listed& a : rows) {
            if (!data.LocateAgreement(a.idKs, a.idInstKs))
                continue;
            for (const TKontrolaZaklad* k : checks.Checks()) {
                if (k->SubjectType && *k->SubjectType != a.subjectType)
                    continue;
                if (!k->MainItem->AppliesTo(a.subjectType))
                    continue;
                const QVariant v = k->MainItem->value();
                sink = sink + (v.isNull() ? 0 : 1);
                for (const TPolozka* p : k->RelatedItems) {
                    const QVariant r = p->value();
                    sink = sink + (r.isNull() ? 0 : 1);
                }
            }
        }
        baseCpu.push_back((cpuNanoseconds() - cpu) / 1e6);
    };
    for (int round = 0; round < 5; ++round) {
        // Alternate which goes first so that neither always finds the caches warmed by the other.
        if (round % 2 == 0) {
            runChecks();
            runBaseline();
        } else {
            runBaseline();
            runChecks();
        }
    }
    const double check = median(checkCpu), base = median(baseCpu);
    const double ratio = base > 0 ? check / base : 0.0;
    std::printf("[%s] catalogue: %s, %d items, %d checks\n", qPrintable(kind),
                synthetic ? "generated (database catalogue empty)" : "delivered", checks.Items().Count(),
                checks.Checks().Count());
    std::printf("[%s] agreements %zu, results %d\n", qPrintable(kind), rows.size(), failures);
    std::printf("[%s] median CPU of 5: check run %.1f ms, baseline %.1f ms, ratio %.2f (target <= 1.5)\n",
                qPrintable(kind), check, base, ratio);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    const int agreements = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const QString source =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(MERO_BINARY_DIR "/resources/data.db3");
    const QString kind = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("both");
    if (kind != QLatin1String("both"))
        return measure(source, agreements, kind);
    // Each case in a process of its own: the second does not inherit the first one's memory.
    for (const char* one : {"demo", "worst"}) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(app.applicationFilePath(), {QString::number(agreements), source, QString::fromLatin1(one)});
        if (!p.waitForFinished(-1) || p.exitCode() != 0)
            return 1;
    }
    return 0;
}

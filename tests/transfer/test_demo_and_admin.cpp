/*
 * Tests the demo data generator and the admin program's demo, export and check commands against a
 * fresh copy of the delivered database for each test and each data row. Some tests call
 * DemoData::Fill in process and inspect the result with SQL; the others run the admin program as a
 * child process through admin() and judge its exit code, output and the files it leaves. fileHash
 * proves that a command left the database or an existing target byte-for-byte unchanged. Export
 * failures are checked for their message, for having no target file and for leaving no part file
 * beside it.
 */
#include "data/connection.h"
#include "demo/demo_data.h"
#include "data/errors.h"
#include "data/sql_utils.h"
#include "support/test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace mero;

namespace {

// Runs a query that yields one value and takes it as an int; every SQL check in this file goes
// through it.
int count(Connection& c, const QString& sql) {
    return TDB::QueryValue(&c, sql).toInt();
}

// Returns an empty array when the file cannot be opened, so two unreadable paths compare equal.
QByteArray fileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Weights the first seven digits 8 down to 2, and the eighth must equal (11 - sum % 11) % 10.
// Example: "00000001" gives a sum of 0 and (11 - 0) % 10 = 1, which matches its last digit. A
// non-digit eighth character has digitValue -1, which never equals the 0–9 result, so it fails
// too.
bool validIco(const QString& ico) {
    if (ico.size() != 8)
        return false;
    int sum = 0;
    for (int i = 0; i < 7; ++i) {
        if (!ico.at(i).isDigit())
            return false;
        sum += ico.at(i).digitValue() * (8 - i);
    }
    return ico.at(7).digitValue() == (11 - sum % 11) % 10;
}

// exitCode stays -1 when the process did not finish within the wait and becomes -2 when it
// crashed, so the checks of the form exitCode > 0 count neither as a proper refusal.
struct Run {
    int exitCode = -1;
    QString out, err;
};

// Waits up to two minutes; on a timeout it returns the Run with -1 and empty output without
// reading the streams.
Run admin(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(MERO_ADMIN), args);
    Run r;
    if (!p.waitForFinished(120000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The content tables a registration's ID_KS/ID_INST_KS pair must have a row in.
const QStringList kContentTables = {"KS",  "SPOLUP", "ZAMEST",  "PRDOBA", "PREKAZKY",
                                    "MZN", "MZT",    "PRIPLAT", "ODMENY", "SF"};

} // namespace

class TestDemoAndAdmin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function and before each data row, so every case starts from an
    // untouched copy of the delivered database.
    void init();
    void cleanup();

    void demoFillsConsistentAgreements();
    void demoAnswersOnlyTheQuestionsOfTheVariant();
    void demoAndExportAsCommands();
    void demoThenCheckAsCommands_data();
    void demoThenCheckAsCommands();
    void exportFailuresLeaveNoFile_data();
    void exportFailuresLeaveNoFile();
    void exportFailureKeepsAnExistingTarget();
    void exportRemovesStalePartFiles();
    void exportFlushesBeforeTheRename();
    void demoRefusesBadArguments_data();
    void demoRefusesBadArguments();

private:
    // Owned by the test and deleted in cleanup, which removes the copy and every file the case
    // made; the final listings depend on this folder holding only the database at the start.
    QTemporaryDir* m_dir = nullptr;
    // The file name inside m_dir is data.db3, as the expected listings of the failure tests show.
    QString m_db;
};

void TestDemoAndAdmin::init() {
    m_dir = new QTemporaryDir;
    QVERIFY2(QFile::exists(test::deliveredDatabase()), "the build makes the delivered database");
    m_db = test::copyInto(*m_dir, test::deliveredDatabase());
}

void TestDemoAndAdmin::cleanup() {
    delete m_dir;
}

void TestDemoAndAdmin::demoFillsConsistentAgreements() {
    Connection db;
    db.open(m_db);
    // Taken before the fill, because each content table must grow by exactly s.contents rows from
    // this count.
    const int kcBefore = count(db, QStringLiteral("SELECT count(*) FROM KS"));
    DemoData::Options o;
    o.agreements = 600;
    o.yearFrom = 2022;
    o.yearTo = 2024;
    o.sharedShare = 0.05;
    o.foreignShare = 0.05;
    const DemoData::Summary s = DemoData::Fill(&db, o);
    QCOMPARE(s.agreements, 600);
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM EPKS WHERE ROK BETWEEN 2022 AND 2024")), 600);
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM EPKS WHERE PLATNOST = 'Y'")), s.valid);
    // The bounds are loose enough for a random share of valid answers among 600 while still ruling
    // out all or none.
    QVERIFY(s.valid > 300 && s.valid < 550);
    QVERIFY(count(db, QStringLiteral("SELECT count(*) FROM EPKS WHERE PLATNOST = 'N'")) > 0);
    QVERIFY(count(db, QStringLiteral("SELECT count(*) FROM EPKS WHERE PLATNOST IS NULL")) > 0);
    // No value other than Y, N or NULL may appear in PLATNOST.
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM EPKS WHERE PLATNOST NOT IN ('Y', 'N')")), 0);
    // Every registration refers to an existing employer, union organisation and content of its own
    // installation, with the employer's subject type.
    QCOMPARE(
        count(db, QStringLiteral(
                      "SELECT count(*) FROM EPKS E WHERE ROK >= 2022 AND NOT EXISTS (SELECT * FROM SUBJ S "
                      "WHERE S.ID_SUBJ = E.ID_SUBJ AND S.ID_INST_SUBJ = E.ID_INST_SUBJ AND "
                      "S.ID_TYPSUBJ = E.ID_TYPSUBJ AND S.ID_INST_SUBJ = E.ID_INST_EPKS)")),
        0);
    // Union organisations may come from either installation, so only the key pair is matched here.
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM EPKS E WHERE NOT EXISTS (SELECT * FROM ZOOS Z "
                                      "WHERE Z.ID_ZOOS = E.ID_ZOOS AND Z.ID_INST_ZOOS = E.ID_INST_ZOOS)")),
             0);
    // For each content table: every registration has its row there, and the table grew by exactly
    // the number of new contents.
    for (const QString& t : kContentTables) {
        QCOMPARE(
            count(db, QStringLiteral("SELECT count(*) FROM EPKS E WHERE NOT EXISTS (SELECT * FROM %1 C WHERE "
                                     "C.ID_KS = E.ID_KS AND C.ID_INST_KS = E.ID_INST_KS)")
                          .arg(t)),
            0);
        QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM %1").arg(t)), kcBefore + s.contents);
    }
    // A shared registration reuses an existing content instead of making one, so the two counts
    // add up to the registrations.
    QCOMPARE(s.contents + s.shared, s.agreements);
    QVERIFY(s.shared > 0);
    // The number of contents referred to by more than one registration must equal s.shared.
    QCOMPARE(
        count(db, QStringLiteral("SELECT count(*) FROM (SELECT ID_KS FROM EPKS GROUP BY ID_KS, ID_INST_KS "
                                 "HAVING count(*) > 1)")),
        s.shared);
    QVERIFY(s.foreign > 0);
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM EPKS WHERE ID_INST_EPKS = %1")
                           .arg(DemoData::kForeignInstallation)),
             s.foreign);
    // Both the local installation and the foreign one the demo uses must exist in INST.
    QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM INST WHERE ID_INST IN (99999, %1)")
                           .arg(DemoData::kForeignInstallation)),
             2);
    // The ID_INST counter holds 99999, the installation number the local rows are written under.
    QCOMPARE(count(db, QStringLiteral("SELECT HODNOTA FROM AUTOINC WHERE TABULKA = 'ID_INST'")), 99999);
    // The counters go on where the local rows end, so the program numbers new records correctly.
    QCOMPARE(count(db, QStringLiteral("SELECT HODNOTA FROM AUTOINC WHERE TABULKA = 'SUBJ'")),
             count(db, QStringLiteral("SELECT max(ID_SUBJ) FROM SUBJ WHERE ID_INST_SUBJ = 99999")));
    QCOMPARE(count(db, QStringLiteral("SELECT HODNOTA FROM AUTOINC WHERE TABULKA = 'KS'")),
             count(db, QStringLiteral("SELECT max(ID_KS) FROM KS WHERE ID_INST_KS = 99999")));
    QCOMPARE(count(db, QStringLiteral("SELECT HODNOTA FROM AUTOINC WHERE TABULKA = 'ZOOS'")),
             count(db, QStringLiteral("SELECT max(ID_ZOOS) FROM ZOOS WHERE ID_INST_ZOOS = 99999")));

    // Plausible values: valid IČO, dates as yyyy-mm-dd, yes/no as Y/N, Czech names.
    Statement ico = db.prepare(QStringLiteral("SELECT ICO, NAZEV FROM SUBJ"));
    int employers = 0;
    while (ico.step()) {
        QVERIFY2(validIco(ico.value(0).toString()), qPrintable(ico.value(0).toString()));
        QVERIFY(!ico.value(1).toString().isEmpty());
        ++employers;
    }
    QCOMPARE(employers, s.employers);
    // AND binds tighter than OR in SQL, so the date format is checked for every KS row and the
    // installation filter only narrows the DATPL < DATPLOD part.
    QCOMPARE(
        count(
            db,
            QStringLiteral(
                "SELECT count(*) FROM KS WHERE DATPLOD NOT GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' "
                "OR DATPL < DATPLOD AND ID_INST_KS IN (99999, 10234)")),
        0);
    // Takes the first column SPOLUP declares as BOOLEAN; the QVERIFY fails when the table has
    // none.
    Statement columns =
        db.prepare(QStringLiteral("SELECT name FROM pragma_table_info('SPOLUP') WHERE type = 'BOOLEAN'"));
    QVERIFY(columns.step());
    const QString yesNo = columns.value(0).toString();
    QCOMPARE(
        count(db, QStringLiteral("SELECT count(*) FROM SPOLUP WHERE \"%1\" NOT IN ('Y', 'N')").arg(yesNo)),
        0);
    // The GLOB class [^ -~] matches any character outside space to tilde, so at least one employer
    // name must contain a character beyond that ASCII range.
    QVERIFY(count(db, QStringLiteral("SELECT count(*) FROM SUBJ WHERE NAZEV GLOB '*[^ -~]*'")) >
            0); // non-ASCII
}

void TestDemoAndAdmin::demoAnswersOnlyTheQuestionsOfTheVariant() {
    Connection db;
    db.open(m_db);
    // The catalogue of MZN in this copy: three questions in different variants, the rest of its
    // columns in none.
    QStringList columns;
    // The key columns are left out so that the first three remaining columns can be used as
    // questions.
    Statement info = db.prepare(QStringLiteral("SELECT name FROM pragma_table_info('MZN') WHERE name NOT IN "
                                               "('ID_KS', 'ID_INST_KS')"));
    while (info.step())
        columns.append(info.value(0).toString());
    QVERIFY(columns.size() >= 4);
    // Replaces MZN's catalogue with three items. An item counts for a variant only where its
    // SUBJ0n column is neither NULL nor empty: the first is asked in variants 1 and 2, the second
    // only in 3 ('' and NULL both mean not asked), the third only in 4.
    db.execute(
        QStringLiteral(
            "DELETE FROM POLOZKA WHERE TABULKA = 'MZN';"
            "INSERT INTO POLOZKA (ID_POLOZKA, TABULKA, POLE, NAZEV, SUBJ01, SUBJ02, SUBJ03, SUBJ04) VALUES "
            "(90001, 'MZN', '%1', 'a', '1.1', '1.1', '', NULL),"
            "(90002, 'MZN', '%2', 'b', '', '', '2.1', NULL),"
            "(90003, 'MZN', '%3', 'c', NULL, NULL, NULL, '3');")
            .arg(columns.at(0), columns.at(1), columns.at(2)));
    DemoData::Options o;
    o.agreements = 400;
    o.seed = 7;
    // A fixed seed and 400 agreements; the loop below still checks that every variant occurs.
    DemoData::Fill(&db, o);
    // Counts the variant's registrations whose MZN row has an answer in the column; the variant is
    // the registration's ID_TYPSUBJ.
    auto filled = [&](int variant, const QString& column) {
        return count(db, QStringLiteral(
                             "SELECT count(*) FROM MZN C JOIN EPKS E ON E.ID_KS = C.ID_KS AND E.ID_INST_KS = "
                             "C.ID_INST_KS WHERE E.ID_TYPSUBJ = %1 AND C.\"%2\" IS NOT NULL")
                             .arg(variant)
                             .arg(column));
    };
    for (int v = 1; v <= 4; ++v) {
        QVERIFY2(count(db, QStringLiteral("SELECT count(*) FROM EPKS WHERE ID_TYPSUBJ = %1").arg(v)) > 0,
                 "every variant occurs");
        QCOMPARE(filled(v, columns.at(0)) > 0, v <= 2);
        QCOMPARE(filled(v, columns.at(1)) > 0, v == 3);
        QCOMPARE(filled(v, columns.at(2)) > 0, v == 4);
        // Columns with no catalogue item must stay NULL in every variant.
        for (int c = 3; c < columns.size(); ++c)
            QCOMPARE(filled(v, columns.at(c)), 0);
    }
}

void TestDemoAndAdmin::demoAndExportAsCommands() {
    Run demo = admin({QStringLiteral("demo"), QStringLiteral("--db"), m_db, QStringLiteral("--agreements"),
                      QStringLiteral("250"), QStringLiteral("--years"), QStringLiteral("2023-2024")});
    QVERIFY2(demo.exitCode == 0, qPrintable(demo.err));
    QVERIFY(demo.out.contains(QStringLiteral("250")));

    Connection db;
    db.open(m_db, Connection::OpenMode::ReadOnly);
    // Counted before the export, since the transfer file must hold exactly these registrations.
    const int selected =
        count(db, QStringLiteral("SELECT count(*) FROM EPKS WHERE ROK = 2024 AND PLATNOST = 'Y'"));
    QVERIFY(selected > 0);
    // Closed before the export runs, so that the hash and the export see the file without this
    // connection open.
    db.close();

    const QByteArray before = fileHash(m_db);
    const QString out = m_dir->filePath(QStringLiteral("odeslat.db3"));
    {
        // An existing file at the target shows that a successful export replaces it.
        QFile old(out);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older file that the export replaces");
    }
    Run exp = admin({QStringLiteral("export"), QStringLiteral("--db"), m_db, QStringLiteral("--year"),
                     QStringLiteral("2024"), QStringLiteral("--out"), out});
    QVERIFY2(exp.exitCode == 0, qPrintable(exp.err));
    // The export must not write to the source database.
    QCOMPARE(fileHash(m_db), before);

    Connection transfer;
    transfer.open(out, Connection::OpenMode::ReadOnly);
    QCOMPARE(count(transfer, QStringLiteral("SELECT count(*) FROM EPKS")), selected);
    QCOMPARE(
        count(transfer, QStringLiteral("SELECT count(*) FROM EPKS WHERE ROK <> 2024 OR PLATNOST IS NOT 'Y'")),
        0);
    // Only the contents the exported registrations refer to go along, one KS row per distinct key
    // pair.
    QCOMPARE(count(transfer, QStringLiteral("SELECT count(*) FROM KS")),
             count(transfer,
                   QStringLiteral("SELECT count(*) FROM (SELECT DISTINCT ID_KS, ID_INST_KS FROM EPKS)")));
    QCOMPARE(count(transfer, QStringLiteral("SELECT count(*) FROM CIS_SUBJ")) +
                 count(transfer, QStringLiteral("SELECT count(*) FROM CIS_ZOOS")),
             0);
    // The temporary file beside the target is gone.
    QCOMPARE(QDir(m_dir->path())
                 .entryList(QStringList{QStringLiteral("*.part")}, QDir::Files | QDir::Hidden)
                 .size(),
             0);
}

void TestDemoAndAdmin::demoThenCheckAsCommands_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("withErrors");
    // With --errors 0 the demo must report no deliberate errors; without the option its default
    // share must produce some.
    QTest::newRow("no errors") << QStringList{"--errors", "0"} << false;
    QTest::newRow("default share of errors") << QStringList{} << true;
}

// The check protocol of a demo database shows the deliberate errors the demo command reports, and
// nothing else.
void TestDemoAndAdmin::demoThenCheckAsCommands() {
    QFETCH(QStringList, options);
    QFETCH(bool, withErrors);
    Run demo = admin(QStringList{QStringLiteral("demo"), QStringLiteral("--db"), m_db,
                                 QStringLiteral("--agreements"), QStringLiteral("150"),
                                 QStringLiteral("--years"), QStringLiteral("2024")} +
                     options);
    QVERIFY2(demo.exitCode == 0, qPrintable(demo.err));
    // Capture 1 is tested for being above zero; capture 2 is the error count the check protocol is
    // compared with.
    const QRegularExpressionMatch made =
        QRegularExpression(QStringLiteral("záměrnými chybami: (\\d+) \\(chyb: (\\d+)\\)")).match(demo.out);
    QVERIFY2(made.hasMatch(), qPrintable(demo.out));
    QCOMPARE(made.captured(1).toInt() > 0, withErrors);

    const QString csv = m_dir->filePath(QStringLiteral("protocol.csv"));
    Run check = admin({QStringLiteral("check"), QStringLiteral("--db"), m_db, QStringLiteral("--format"),
                       QStringLiteral("csv"), QStringLiteral("--out"), csv});
    QVERIFY2(check.exitCode == 0, qPrintable(check.err));
    const QRegularExpressionMatch found =
        QRegularExpression(QStringLiteral("Zkontrolováno smluv: 150, nalezeno chyb: (\\d+)"))
            .match(check.out);
    QVERIFY2(found.hasMatch(), qPrintable(check.out));
    // Shared contents are checked once per registration, so the protocol may count an error twice.
    const int errors = made.captured(2).toInt();
    // Example: 4 reported errors allow 4 to 8 in the protocol.
    QVERIFY(found.captured(1).toInt() >= errors && found.captured(1).toInt() <= errors * 2);
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Counts newline characters, so every line including the last must end with one; 5 errors give
    // 6.
    QCOMPARE(f.readAll().count('\n'), found.captured(1).toInt() + 1); // the header and one line per error
}

void TestDemoAndAdmin::exportFailuresLeaveNoFile_data() {
    QTest::addColumn<QStringList>("args");
    // Within the data rows, @db, @out and @dir are placeholders the test replaces with real paths,
    // in the message as well as the arguments.
    QTest::addColumn<int>("validShare"); // demo agreements of 2024 made first, in percent valid; -1: none
    QTest::addColumn<QString>("target"); // relative to the temporary folder; must not exist afterwards
    QTest::addColumn<QString>("message");
    const QString noValid =
        QStringLiteral("Před exportem dat je nutno nejprve určit rok platnosti kolektivní smlouvy.");
    QTest::newRow("missing year") << QStringList{"--db", "@db", "--out", "@out"} << -1 << "out.db3"
                                  << "rok";
    QTest::newRow("bad year") << QStringList{"--db", "@db", "--year", "20x4", "--out", "@out"} << -1
                              << "out.db3"
                              << "20x4";
    QTest::newRow("missing database")
        << QStringList{"--db", "@dir/none.db3", "--year", "2024", "--out", "@out"} << -1 << "out.db3"
        << "neexistuje";
    QTest::newRow("not a database") << QStringList{"--db", "@dir/junk.db3", "--year", "2024", "--out", "@out"}
                                    << -1 << "out.db3"
                                    << "Export dat se nezdařil.";
    QTest::newRow("no agreement at all")
        << QStringList{"--db", "@db", "--year", "2024", "--out", "@out"} << -1 << "out.db3" << noValid;
    QTest::newRow("no valid agreement in the year")
        << QStringList{"--db", "@db", "--year", "2024", "--out", "@out"} << 0 << "out.db3" << noValid;
    QTest::newRow("valid agreements of another year")
        << QStringList{"--db", "@db", "--year", "2023", "--out", "@out"} << 100 << "out.db3" << noValid;
    QTest::newRow("folder is a file")
        << QStringList{"--db", "@db", "--year", "2024", "--out", "@dir/blocker/out.db3"} << 100
        << "blocker/out.db3"
        << "Export dat se nezdařil.\n[Soubor nelze vytvořit. @dir/blocker/out.db3 (";
    QTest::newRow("missing folder")
        << QStringList{"--db", "@db", "--year", "2024", "--out", "@dir/chybi/out.db3"} << 100
        << "chybi/out.db3"
        << "Export dat se nezdařil.\n[Soubor nelze vytvořit. @dir/chybi/out.db3 (složka";
    QTest::newRow("read-only folder")
        << QStringList{"--db", "@db", "--year", "2024", "--out", "@dir/ro/out.db3"} << 100 << "ro/out.db3"
        << "Export dat se nezdařil.\n[Soubor nelze vytvořit. @dir/ro/out.db3 (do složky";
    // The target is empty because data.db3 must still exist afterwards; the check that it is
    // unchanged is the hash comparison.
    QTest::newRow("target is the database")
        << QStringList{"--db", "@db", "--year", "2024", "--out", "@db"} << 100 << ""
        << "databáze";
    // Each of the database's companion files is refused as a target too, and must not be created
    // by the attempt.
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        QTest::addRow("target is the database's %s", suffix)
            << QStringList{"--db", "@db",   "--year",
                           "2024", "--out", QStringLiteral("@db") + QLatin1String(suffix)}
            << 100 << QStringLiteral("data.db3") + QLatin1String(suffix) << "databáze";
    QTest::newRow("unknown option") << QStringList{"--db",  "@db",  "--year", "2024",
                                                   "--out", "@out", "--fast", "1"}
                                    << -1 << "out.db3"
                                    << "--fast";
}

void TestDemoAndAdmin::exportFailuresLeaveNoFile() {
    QFETCH(QStringList, args);
    QFETCH(int, validShare);
    QFETCH(QString, target);
    QFETCH(QString, message);
    {
        QFile junk(m_dir->filePath(QStringLiteral("junk.db3")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
        // Writing out.db3 under this name needs a folder where a plain file stands, so the export
        // cannot create it.
        QFile blocker(m_dir->filePath(QStringLiteral("blocker"))); // a file where a folder would be
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    if (target.startsWith(QStringLiteral("ro/"))) {
        // Root ignores the folder's permissions, so the export would succeed and the row cannot
        // test the refusal.
        if (::geteuid() == 0)
            QSKIP("the superuser writes into a read-only folder");
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("ro")));
        // Owner read and execute only: the folder can be listed and entered but nothing can be
        // created in it.
        QFile::setPermissions(m_dir->filePath(QStringLiteral("ro")), QFile::ReadOwner | QFile::ExeOwner);
    }
    // For -1 the database keeps no demo agreements; otherwise six agreements of 2024 are made with
    // the given percentage valid.
    if (validShare >= 0) {
        const Run demo =
            admin({QStringLiteral("demo"), QStringLiteral("--db"), m_db, QStringLiteral("--agreements"),
                   QStringLiteral("6"), QStringLiteral("--years"), QStringLiteral("2024"),
                   QStringLiteral("--valid"), QString::number(validShare)});
        QVERIFY2(demo.exitCode == 0, qPrintable(demo.err));
    }
    const QByteArray before = fileHash(m_db);
    // Replaces @db before @out and @dir, so @db is never partly taken by another placeholder.
    const auto resolve = [this](QString a) {
        return a.replace(QStringLiteral("@db"), m_db)
            .replace(QStringLiteral("@out"), m_dir->filePath(QStringLiteral("out.db3")))
            .replace(QStringLiteral("@dir"), m_dir->path());
    };
    QStringList resolved{QStringLiteral("export")};
    for (const QString& a : args)
        resolved.append(resolve(a));
    const Run r = admin(resolved);
    // The output goes into the failure message because a wrong success writes nothing to stderr.
    QVERIFY2(r.exitCode > 0, qPrintable(r.out));
    QVERIFY2(r.err.contains(resolve(message)), qPrintable(r.err));
    if (!target.isEmpty())
        QVERIFY(!QFile::exists(m_dir->filePath(target)));
    QCOMPARE(fileHash(m_db), before);
    // Only files, hidden ones included, are listed; the ro and chybi folders do not appear.
    // Exactly these three files may remain, so no part file or journal may be left behind.
    const QStringList left = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left, QStringList({"blocker", "data.db3", "junk.db3"}));
}

// A part file left by a killed export to the same target goes with the next export; one of an
// export still running stays.
void TestDemoAndAdmin::exportRemovesStalePartFiles() {
    const Run demo = admin({QStringLiteral("demo"), QStringLiteral("--db"), m_db,
                            QStringLiteral("--agreements"), QStringLiteral("6"), QStringLiteral("--years"),
                            QStringLiteral("2024"), QStringLiteral("--valid"), QStringLiteral("100")});
    QVERIFY2(demo.exitCode == 0, qPrintable(demo.err));
    // The process id of a process that has ended.
    QProcess finished;
    // The shell prints its own process id and exits, so this id belongs to no running process
    // afterwards.
    finished.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    QVERIFY(finished.waitForFinished());
    const qint64 deadPid = QString::fromLatin1(finished.readAllStandardOutput()).trimmed().toLongLong();
    QVERIFY(deadPid > 0);
    // Part files are named .<target>.<pid>.part; this one belongs to a dead process and the same
    // target.
    const QString stale = m_dir->filePath(QStringLiteral(".out.db3.%1.part").arg(deadPid));
    const QString staleJournal = stale + QStringLiteral("-journal");
    // Carries this test process's id, which is alive, so the export must treat it as another
    // export still running.
    const QString running =
        m_dir->filePath(QStringLiteral(".out.db3.%1.part").arg(QCoreApplication::applicationPid()));
    // Has a dead owner, but its target differs, so it is not the export's to remove.
    const QString otherTarget = m_dir->filePath(QStringLiteral(".jiny.db3.%1.part").arg(deadPid));
    for (const QString& path : {stale, staleJournal, running, otherTarget}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("half a transfer file");
    }
    const QString out = m_dir->filePath(QStringLiteral("out.db3"));
    const Run r = admin({QStringLiteral("export"), QStringLiteral("--db"), m_db, QStringLiteral("--year"),
                         QStringLiteral("2024"), QStringLiteral("--out"), out});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY(QFile::exists(out));
    // The stale part file and its journal are removed; the live one and the other target's stay.
    QVERIFY(!QFile::exists(stale));
    QVERIFY(!QFile::exists(staleJournal));
    QVERIFY(QFile::exists(running));
    QVERIFY(QFile::exists(otherTarget));
}

// The transfer file is on the disk before it takes the final name, and the rename is made durable.
void TestDemoAndAdmin::exportFlushesBeforeTheRename() {
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        QSKIP("strace is not installed (scripts/install-deps.sh --test installs it)");
    const Run demo = admin({QStringLiteral("demo"), QStringLiteral("--db"), m_db,
                            QStringLiteral("--agreements"), QStringLiteral("6"), QStringLiteral("--years"),
                            QStringLiteral("2024"), QStringLiteral("--valid"), QStringLiteral("100")});
    QVERIFY2(demo.exitCode == 0, qPrintable(demo.err));
    const QString out = m_dir->filePath(QStringLiteral("out.db3"));
    const QString trace = m_dir->filePath(QStringLiteral("trace.txt"));
    QProcess p;
    // A leak check cannot run under a tracer (a sanitizer build would fail at exit for that alone).
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               asan.isEmpty() ? QStringLiteral("detect_leaks=0") : asan + QStringLiteral(":detect_leaks=0"));
    p.setProcessEnvironment(env);
    // -f follows child processes and -y prints each descriptor's path in angle brackets, which the
    // line matching below relies on; only the sync and rename calls are traced.
    p.start(strace, {QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-o"), trace,
                     QStringLiteral("-e"), QStringLiteral("trace=fsync,fdatasync,rename,renameat,renameat2"),
                     QStringLiteral(MERO_ADMIN), QStringLiteral("export"), QStringLiteral("--db"), m_db,
                     QStringLiteral("--year"), QStringLiteral("2024"), QStringLiteral("--out"), out});
    QVERIFY(p.waitForFinished(120000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    QFile f(trace);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    int partSynced = -1, renamed = -1, folderSynced = -1;
    const QString part = QStringLiteral(".out.db3.");
    // Records the last successful fsync of a part file, the last successful rename of one, and an
    // fsync of the folder itself after a rename.
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        // The part branch comes first, so an fsync of the part is never taken for the folder sync.
        if (line.contains(QStringLiteral("fsync(")) && line.contains(part) &&
            line.contains(QStringLiteral(".part>")) && line.contains(QStringLiteral("= 0")))
            partSynced = i;
        else if (line.contains(QStringLiteral("rename")) && line.contains(part) &&
                 line.contains(QStringLiteral("= 0")))
            renamed = i;
        else if (renamed >= 0 && line.contains(QStringLiteral("fsync(")) &&
                 line.contains(QLatin1Char('<') + m_dir->path() + QStringLiteral(">)")))
            folderSynced = i;
    }
    // Requires the order part synced, then renamed, then folder synced, each call successful; the
    // whole trace is printed on failure.
    QVERIFY2(partSynced >= 0 && renamed > partSynced && folderSynced > renamed, qPrintable(lines.join('\n')));
}

void TestDemoAndAdmin::exportFailureKeepsAnExistingTarget() {
    const QString out = m_dir->filePath(QStringLiteral("out.db3"));
    {
        QFile old(out);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the previous transfer file");
    }
    const QByteArray before = fileHash(out);
    const Run demo = admin({QStringLiteral("demo"), QStringLiteral("--db"), m_db,
                            QStringLiteral("--agreements"), QStringLiteral("6"), QStringLiteral("--years"),
                            QStringLiteral("2024"), QStringLiteral("--valid"), QStringLiteral("100")});
    QVERIFY2(demo.exitCode == 0, qPrintable(demo.err));
    // A local database without the questionnaire table SF cannot be exported.
    {
        Connection db;
        db.open(m_db);
        db.execute(QStringLiteral("DROP TABLE SF"));
    }
    const Run r = admin({QStringLiteral("export"), QStringLiteral("--db"), m_db, QStringLiteral("--year"),
                         QStringLiteral("2024"), QStringLiteral("--out"), out});
    // The message must name the missing table, and the old target must keep its bytes.
    QVERIFY(r.exitCode > 0);
    QVERIFY2(r.err.contains(QStringLiteral("SF")), qPrintable(r.err));
    QCOMPARE(fileHash(out), before);
    // The part file the failed export was building is gone.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList({"data.db3", "out.db3"}));
}

void TestDemoAndAdmin::demoRefusesBadArguments_data() {
    QTest::addColumn<QStringList>("args");
    // Every row must end with a non-zero exit and a message on stderr, without changing the
    // database.
    QTest::newRow("no count") << QStringList{"--db", "@db"};
    QTest::newRow("zero") << QStringList{"--db", "@db", "--agreements", "0"};
    QTest::newRow("not a number") << QStringList{"--db", "@db", "--agreements", "deset"};
    QTest::newRow("years reversed") << QStringList{"--db", "@db",     "--agreements",
                                                   "5",    "--years", "2024-2020"};
    QTest::newRow("years text") << QStringList{"--db", "@db", "--agreements", "5", "--years", "loni"};
    QTest::newRow("missing database") << QStringList{"--db", "@dir/none.db3", "--agreements", "5"};
    QTest::newRow("not a database") << QStringList{"--db", "@dir/junk.db3", "--agreements", "5"};
    QTest::newRow("errors above 100") << QStringList{"--db", "@db", "--agreements", "5", "--errors", "150"};
    QTest::newRow("errors text") << QStringList{"--db", "@db", "--agreements", "5", "--errors", "hodně"};
}

void TestDemoAndAdmin::demoRefusesBadArguments() {
    QFETCH(QStringList, args);
    {
        QFile junk(m_dir->filePath(QStringLiteral("junk.db3")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
    }
    const QByteArray before = fileHash(m_db);
    QStringList resolved{QStringLiteral("demo")};
    // Each argument is a copy so the placeholders can be replaced in place.
    for (QString a : args)
        resolved.append(
            a.replace(QStringLiteral("@db"), m_db).replace(QStringLiteral("@dir"), m_dir->path()));
    const Run r = admin(resolved);
    QVERIFY(r.exitCode > 0);
    QVERIFY(!r.err.trimmed().isEmpty());
    QCOMPARE(fileHash(m_db), before);
    // A refused demo on a missing database must not create that file.
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("none.db3"))));
}

// Makes a main with a QCoreApplication that runs each private slot as a test, with init and
// cleanup around each one.
QTEST_GUILESS_MAIN(TestDemoAndAdmin)
#include "test_demo_and_admin.moc"

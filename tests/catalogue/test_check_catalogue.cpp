// The check catalogue generator over a small item catalogue: names resolve to item ids, every check
// becomes one row with the codes its class needs, and anything it cannot resolve stops the build.

#include "data/connection.h"
#include "questionnaire/check_catalogue.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace mero;

namespace {

// Only the tables the generator reads and writes. Each POLOZKA row gives an item's table, field,
// name and one code per variant in SUBJ01 to SUBJ04, and the tests treat an empty code as the item
// being absent from that variant. Item 30 is in all four variants, items 40 and 41 only in variant
// 4, and item 50 and items 10 to 12 only in variants 1 to 3. These gaps drive the variant cases
// below.
const char* const Schema = R"(
CREATE TABLE POLOZKA (ID_POLOZKA INTEGER PRIMARY KEY, TABULKA TEXT, POLE TEXT, TYP TEXT, NAZEV TEXT,
  SUBJ01 TEXT, SUBJ02 TEXT, SUBJ03 TEXT, SUBJ04 TEXT, PLNENI_TABULKY TEXT, PLNENI_ANO TEXT, PLNENI_NE TEXT);
CREATE TABLE TYPKONTROLY (ID_TYPKONTROLY INTEGER PRIMARY KEY, KOD TEXT, NAZEV TEXT, PORADI INTEGER);
CREATE TABLE ZAVAZNOSTKONTROLY (ID_ZAVAZNOSTKONTROLY INTEGER PRIMARY KEY, KOD TEXT, NAZEV TEXT, PORADI INTEGER);
CREATE TABLE KONTROLA (ID_KONTROLA INTEGER PRIMARY KEY, ID_TYPKONTROLY INTEGER, ID_ZAVAZNOSTKONTROLY INTEGER,
  ID_TYPSUBJ INTEGER, TEXT TEXT, ID_POLOZKA INTEGER, ID_TYPVAZBY INTEGER, ID_TYPPOROVNANI INTEGER,
  MIN NUMERIC, MIN_VCETNE BOOLEAN, MAX NUMERIC, MAX_VCETNE BOOLEAN, NEVYPLNENO_NULA BOOLEAN);
CREATE TABLE POLOZKAKONTROLY (ID_KONTROLA INTEGER, ID_POLOZKA INTEGER);
INSERT INTO POLOZKA (ID_POLOZKA, TABULKA, POLE, NAZEV, SUBJ01, SUBJ02, SUBJ03, SUBJ04) VALUES
  (10, 'PREKAZKY', 'ZO1', 'odstupné do 1 roku', '3.1 a', '6.4 a', '6.4 a', ''),
  (11, 'PREKAZKY', 'ZO1MIN', 'min. násobek', '3.1 a', '6.4 a', '6.4 a', ''),
  (12, 'PREKAZKY', 'ZO1MAX', 'max. násobek', '3.1 a', '6.4 a', '6.4 a', ''),
  (20, 'PREKAZKY', 'NMPN4', 'náhrada mzdy v %', '8.1', '4.1', '4.1', '7.1'),
  (30, 'KS', 'DATUZ', 'Datum uzavření', '1.1 a', '1.1 a', '1.1 a', '1.1 a'),
  (40, 'PRIPLAT', 'SM80PRPV', '80% průměrného výdělku', '', '', '', '4.7 b'),
  (41, 'PRIPLAT', 'SM90PRPV', '90% průměrného výdělku', '', '', '', '4.7 b'),
  (50, 'SF', 'UR', 'rekreace', '7.4.3', '7.2', '7.2', '');
)";

// Wraps the check objects in a full catalogue with four types and two severities. The severities
// are listed out of order (NESTANDARD, id 2, first), so the generator's default of CHYBA must come
// from the orders, not from list position. The checks text is spliced in raw, so a caller can pass
// several comma-separated objects.
QByteArray catalogue(const QByteArray& checks) {
    return R"({
  "types": [
    {"id": 1, "code": "VAZBA", "name": "Vazba", "order": 1},
    {"id": 2, "code": "ZADANI", "name": "Zadání", "order": 2},
    {"id": 3, "code": "ROZSAH", "name": "Rozsah", "order": 3},
    {"id": 4, "code": "POROVNANI", "name": "Porovnání", "order": 4}],
  "severities": [
    {"id": 2, "code": "NESTANDARD", "name": "Nestandardní hodnota", "order": 2},
    {"id": 1, "code": "CHYBA", "name": "Chyba", "order": 1}],
  "sections": [{"section": "test", "checks": [)" +
           checks + "]}]}";
}

// Returns the first column of the first row, or -1 when the query yields no row, so a count can
// never be mistaken for an empty result.
qlonglong count(Connection& db, const QString& sql) {
    Statement st = db.prepare(sql);
    return st.step() ? st.value(0).toLongLong() : -1;
}

} // namespace

// Every test function gets a fresh database with the bare schema, so nothing is carried over from
// one test to the next.
class TestCheckCatalogue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void writesResolvedRows();
    void bindingOfSomeVariants();
    void expandsItemsAndPairs();
    void refusesBadChecks_data();
    void refusesBadChecks();
    void refusesFilledTables();
    void refusesMissingFile();

private:
    // Both are owned here, created in init before each test function and deleted in cleanup after
    // it. m_db is deleted first so its file is closed before the temporary folder is removed.
    QTemporaryDir* m_dir = nullptr;
    Connection* m_db = nullptr;
};

void TestCheckCatalogue::init() {
    m_dir = new QTemporaryDir;
    m_db = new Connection;
    // Create mode makes a new file in the fresh folder, and the schema is then executed as one
    // script.
    m_db->open(m_dir->filePath(QStringLiteral("t.db3")), Connection::OpenMode::Create);
    m_db->execute(QString::fromUtf8(Schema));
}

void TestCheckCatalogue::cleanup() {
    delete m_db;
    delete m_dir;
}

void TestCheckCatalogue::writesResolvedRows() {
    const QByteArray checks = R"(
      {"type": "binding", "kind": "strict", "item": "PREKAZKY.ZO1", "related": ["PREKAZKY.ZO1MAX", "PREKAZKY.ZO1MIN"]},
      {"type": "range", "item": "PREKAZKY.NMPN4", "min": 60, "minInclusive": false, "max": 100,
       "severity": "NESTANDARD", "text": "„{item}“ má být nad 60 %."},
      {"type": "comparison", "kind": "<=", "item": "PREKAZKY.ZO1MIN", "related": ["PREKAZKY.ZO1MAX"],
       "text": "„{item}“ je větší než „{related}“."},
      {"type": "required", "item": "KS.DATUZ", "note": "x"},
      {"type": "binding", "kind": "exclusion", "item": "PRIPLAT.SM80PRPV", "related": ["PRIPLAT.SM90PRPV"], "variant": 4})";
    // The return value is the number of KONTROLA rows written, one per authored check here, so
    // five.
    QCOMPARE(CheckCatalogue::GenerateFromData(*m_db, catalogue(checks), QStringLiteral("test")), 5);

    // All four catalogue types are written to TYPKONTROLY, even though the checks use only some of
    // them.
    QCOMPARE(count(*m_db, "SELECT count(*) FROM TYPKONTROLY"), 4);
    QCOMPARE(count(*m_db, "SELECT count(*) FROM ZAVAZNOSTKONTROLY WHERE ID_ZAVAZNOSTKONTROLY = 2 AND "
                          "KOD = 'NESTANDARD' AND PORADI = 2"),
             1);

    Statement st = m_db->prepare(QStringLiteral(
        "SELECT ID_KONTROLA, ID_TYPKONTROLY, ID_ZAVAZNOSTKONTROLY, ID_TYPSUBJ, TEXT, ID_POLOZKA, ID_TYPVAZBY, "
        "ID_TYPPOROVNANI, MIN, MIN_VCETNE, MAX, MAX_VCETNE, NEVYPLNENO_NULA FROM KONTROLA ORDER BY ID_KONTROLA"));
    using V = QVariantList;
    // Traced values: the range check gets type 3 and NESTANDARD id 2, and {item} becomes the item
    // name NAZEV. minInclusive false gives "N", while max without maxInclusive gives "Y". The
    // comparison "<=" is stored as 2, and {related} becomes the related item's name. Check 5 gets
    // variant 4 in ID_TYPSUBJ and exclusion 4 in ID_TYPVAZBY, while the strict binding in check 1
    // is 2. Flags are stored as "Y" or "N", and columns a class does not use stay NULL.
    const QList<V> expected{
        // binding: severity defaults to the lowest order (CHYBA, id 1), no bounds
        V{1, 1, 1, QVariant(), QString(), 10, 2, QVariant(), QVariant(), "N", QVariant(), "N", "N"},
        V{2, 3, 2, QVariant(), QStringLiteral("„náhrada mzdy v %“ má být nad 60 %."), 20, QVariant(), QVariant(),
          60.0, "N", 100.0, "Y", "N"},
        V{3, 4, 1, QVariant(), QStringLiteral("„min. násobek“ je větší než „max. násobek“."), 11, QVariant(), 2,
          QVariant(), "N", QVariant(), "N", "N"},
        V{4, 2, 1, QVariant(), QString(), 30, QVariant(), QVariant(), QVariant(), "N", QVariant(), "N", "N"},
        V{5, 1, 1, 4, QString(), 40, 4, QVariant(), QVariant(), "N", QVariant(), "N", "N"},
    };
    for (const V& row : expected) {
        QVERIFY(st.step());
        for (int c = 0; c < row.size(); ++c) {
            const QVariant actual = st.value(c);
            // A null expectation demands SQL NULL. Any other value is compared through toString,
            // so a number matches whatever way it is stored, as long as its text form is equal.
            if (row.at(c).isNull())
                QVERIFY2(actual.isNull(), qPrintable(QStringLiteral("row %1 column %2").arg(row.at(0).toInt()).arg(c)));
            else
                QVERIFY2(actual.toString() == row.at(c).toString(),
                         qPrintable(QStringLiteral("row %1 column %2: %3").arg(row.at(0).toInt()).arg(c).arg(
                             actual.toString())));
        }
    }
    // Exactly five rows: no check produced a second row.
    QVERIFY(!st.step());

    // Related items keep the authored order.
    Statement rel = m_db->prepare(QStringLiteral("SELECT ID_KONTROLA, ID_POLOZKA FROM POLOZKAKONTROLY"));
    QList<QPair<int, int>> rows;
    while (rel.step())
        rows.append({rel.value(0).toInt(), rel.value(1).toInt()});
    // Check 1 lists 12 before 11 because ZO1MAX was authored before ZO1MIN, whatever the ids.
    // Checks 2 and 4 have no related rows.
    QCOMPARE(rows, (QList<QPair<int, int>>{{1, 12}, {1, 11}, {3, 12}, {5, 41}}));
}

void TestCheckCatalogue::expandsItemsAndPairs() {
    const QByteArray checks = R"(
      {"type": "range", "items": ["PREKAZKY.ZO1MIN", "PREKAZKY.ZO1MAX"], "min": 0, "text": "„{item}“ záporné."},
      {"type": "comparison", "kind": "<", "pairs": [["PREKAZKY.ZO1MIN", "PREKAZKY.ZO1MAX"], ["SF.UR", "PREKAZKY.ZO1MIN", "PREKAZKY.ZO1MAX"]],
       "text": "{item} / {related}"})";
    // "items" gives one range row per listed item (2 rows), and "pairs" gives one comparison per
    // pair (2 rows), so four rows in all. In each pair the first name is the main item and the
    // rest are its related items.
    QCOMPARE(CheckCatalogue::GenerateFromData(*m_db, catalogue(checks), QStringLiteral("test")), 4);
    Statement st = m_db->prepare(QStringLiteral("SELECT ID_POLOZKA, TEXT FROM KONTROLA ORDER BY ID_KONTROLA"));
    QStringList rows;
    while (st.step())
        rows.append(st.value(0).toString() + QLatin1Char(' ') + st.value(1).toString());
    // With one related item the names are substituted bare, as the authored text has no quotes.
    // With two related items each name is quoted and joined with " + ", as in the fourth row.
    QCOMPARE(rows, (QStringList{QStringLiteral("11 „min. násobek“ záporné."), QStringLiteral("12 „max. násobek“ záporné."),
                                QStringLiteral("11 min. násobek / max. násobek"),
                                QStringLiteral("50 rekreace / „min. násobek“ + „max. násobek“")}));
    // Check 4 is the second pair, so it has two related rows, ZO1MIN and ZO1MAX.
    QCOMPARE(count(*m_db, "SELECT count(*) FROM POLOZKAKONTROLY WHERE ID_KONTROLA = 4"), 2);
}

// NMPN4 is in every variant. ZO1MIN has no variant 4 code and SM80PRPV has only a variant 4 code,
// so each variant row keeps just the detail that variant shows.
void TestCheckCatalogue::bindingOfSomeVariants() {
    // One check per variant, each relating the details its variant shows.
    const QByteArray checks = R"(
      {"type": "binding", "kind": "nonstrict", "item": "PREKAZKY.NMPN4",
       "related": ["PREKAZKY.ZO1MIN", "PRIPLAT.SM80PRPV"], "variants": [2, 4]})";
    QCOMPARE(CheckCatalogue::GenerateFromData(*m_db, catalogue(checks), QStringLiteral("test")), 2);
    Statement st = m_db->prepare(QStringLiteral(
        "SELECT K.ID_TYPSUBJ, K.ID_POLOZKA, group_concat(P.ID_POLOZKA) FROM KONTROLA K "
        "JOIN POLOZKAKONTROLY P ON P.ID_KONTROLA = K.ID_KONTROLA GROUP BY K.ID_KONTROLA ORDER BY K.ID_KONTROLA"));
    QVERIFY(st.step());
    QCOMPARE(st.value(0).toInt(), 2);
    QCOMPARE(st.value(1).toInt(), 20);
    // Variant 2 keeps 11 only, because item 40 has no variant 2 code.
    QCOMPARE(st.value(2).toString(), QStringLiteral("11"));
    QVERIFY(st.step());
    QCOMPARE(st.value(0).toInt(), 4);
    // Variant 4 keeps 40 only, because ZO1MIN's SUBJ04 is empty.
    QCOMPARE(st.value(2).toString(), QStringLiteral("40"));
    QVERIFY(!st.step());
}

// Each row holds a whole catalogue with one fault and a fragment the error message must contain.
// The fragments are taken as they stand from the generator's messages.
void TestCheckCatalogue::refusesBadChecks_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("fragment");
    auto row = [](const char* name, const QByteArray& check, const char* fragment) {
        QTest::newRow(name) << catalogue(check) << QString::fromUtf8(fragment);
    };
    row("unknown main item", R"({"type": "required", "item": "KS.DATUZX"})", "KS.DATUZX");
    row("unknown related item",
        R"({"type": "binding", "kind": "strict", "item": "PREKAZKY.ZO1", "related": ["PREKAZKY.ZO1MIN", "PREKAZKY.ZO9"]})",
        "PREKAZKY.ZO9");
    row("item in wrong table", R"({"type": "required", "item": "KS.ZO1"})", "KS.ZO1");
    row("unknown type", R"({"type": "rozsah", "item": "KS.DATUZ"})", "rozsah");
    row("unknown binding kind",
        R"({"type": "binding", "kind": "strikt", "item": "PREKAZKY.ZO1", "related": ["PREKAZKY.ZO1MIN"]})", "strikt");
    row("unknown comparison kind",
        R"({"type": "comparison", "kind": "!=", "item": "PREKAZKY.ZO1MIN", "related": ["PREKAZKY.ZO1MAX"], "text": "x"})",
        "!=");
    row("unknown severity", R"({"type": "required", "item": "KS.DATUZ", "severity": "FATAL"})", "FATAL");
    row("misspelt key", R"({"type": "range", "item": "PREKAZKY.NMPN4", "min": 0, "maxInclusiv": true, "text": "x"})",
        "maxInclusiv");
    // ZO1 has an empty SUBJ04, so variant 4 cannot hold it.
    row("variant without the item", R"({"type": "required", "item": "PREKAZKY.ZO1", "variant": 4})", "variant");
    row("variant out of range", R"({"type": "required", "item": "KS.DATUZ", "variant": 5})", "1 až 4");
    // ZO1 is in variants 1 to 3 and SM80PRPV only in 4, so no variant shows both items.
    row("item in no variant of the check",
        R"({"type": "binding", "kind": "nonstrict", "item": "PREKAZKY.ZO1", "related": ["PRIPLAT.SM80PRPV"]})",
        "PRIPLAT.SM80PRPV");
    row("range without bounds", R"({"type": "range", "item": "PREKAZKY.NMPN4", "text": "x"})", "mez");
    row("range with crossed bounds", R"({"type": "range", "item": "PREKAZKY.NMPN4", "min": 5, "max": 1, "text": "x"})",
        "mez");
    row("range without text", R"({"type": "range", "item": "PREKAZKY.NMPN4", "min": 0})", "text");
    row("bounds on a comparison",
        R"({"type": "comparison", "kind": "<", "item": "PREKAZKY.ZO1MIN", "related": ["PREKAZKY.ZO1MAX"], "min": 0, "text": "x"})",
        "min");
    // Without a variant the binding covers all four variants of NMPN4, but ZO1MIN is missing from
    // variant 4, which would leave that variant's strict binding without a detail.
    row("strict binding without details in a variant",
        R"({"type": "binding", "kind": "strict", "item": "PREKAZKY.NMPN4", "related": ["PREKAZKY.ZO1MIN"]})",
        "variantě 4");
    row("binding without details", R"({"type": "binding", "kind": "strict", "item": "PREKAZKY.ZO1"})", "doplňující");
    row("combination with one detail",
        R"({"type": "binding", "kind": "combination", "item": "PREKAZKY.ZO1", "related": ["PREKAZKY.ZO1MIN"]})", "dvě");
    row("comparison without a partner",
        R"({"type": "comparison", "kind": "<", "item": "PREKAZKY.ZO1MIN", "text": "x"})", "porovnává");
    row("related on entry required", R"({"type": "required", "item": "KS.DATUZ", "related": ["SF.UR"]})", "related");
    row("percent sign in a binding text",
        R"({"type": "binding", "kind": "strict", "item": "PREKAZKY.ZO1", "related": ["PREKAZKY.ZO1MIN"], "text": "100 %"})",
        "%");
    row("unknown text token", R"({"type": "range", "item": "SF.UR", "min": 0, "text": "{nazev}"})", "{nazev}");
    // Two identical checks are passed through one splice, as two objects.
    row("duplicate check",
        R"({"type": "required", "item": "KS.DATUZ"}, {"type": "required", "item": "KS.DATUZ"})", "již uvedena");
    row("item twice in one check",
        R"({"type": "binding", "kind": "strict", "item": "PREKAZKY.ZO1", "related": ["PREKAZKY.ZO1MIN", "PREKAZKY.ZO1MIN"]})",
        "vícekrát");
    row("item and items", R"({"type": "required", "item": "KS.DATUZ", "items": ["SF.UR"]})", "právě jedno");
    // A binding reacts where it applies and must not answer there a question the variant does not show.
    row("binding answering a question its variant does not show",
        R"({"type": "binding", "kind": "nonstrict", "item": "PREKAZKY.ZO1", "related": ["PREKAZKY.NMPN4"]})",
        "variantě 4 zapsala odpověď otázky PREKAZKY.ZO1");
    // Without a variant the exclusion also reaches variant 4, where NMPN4 is shown but its
    // alternative ZO1 is not.
    row("exclusion answering an alternative its variant does not show",
        R"({"type": "binding", "kind": "exclusion", "item": "PREKAZKY.NMPN4", "related": ["PREKAZKY.ZO1"]})",
        "variantě 4 zapsala odpověď");
    // ZO1 is a detail of NMPN4 in variant 1, so the binding of the nested question ZO1 is refused
    // when it is listed after its question's binding.
    row("nested question's binding after its question's",
        R"({"type": "binding", "kind": "nonstrict", "item": "PREKAZKY.NMPN4", "related": ["PREKAZKY.ZO1"], "variant": 1},
           {"type": "binding", "kind": "strict", "item": "PREKAZKY.ZO1", "related": ["PREKAZKY.ZO1MIN"]})",
        "musí být uvedena před vazbou otázky PREKAZKY.NMPN4");
    row("variants on a range", R"({"type": "range", "item": "SF.UR", "min": 0, "text": "x", "variants": [1, 2]})",
        "variants");
    row("variants repeated",
        R"({"type": "binding", "kind": "strict", "item": "PREKAZKY.ZO1", "related": ["PREKAZKY.ZO1MIN"], "variants": [1, 1]})",
        "různých");

    // A raw document, not built with catalogue(): the doubled comma sits on its second line, and
    // the message must name that line.
    QTest::newRow("malformed json") << QByteArray("{\"types\": [\n{\"id\": 1,,}]}") << QStringLiteral("řádek 2");
    // Renumbering type 4 to id 5 keeps four types but breaks the rule that their ids are exactly 1
    // to 4.
    QByteArray noTypes = catalogue(R"({"type": "required", "item": "KS.DATUZ"})");
    noTypes.replace(R"({"id": 4, "code": "POROVNANI", "name": "Porovnání", "order": 4})",
                    R"({"id": 5, "code": "POROVNANI", "name": "Porovnání", "order": 4})");
    QTest::newRow("check types not 1 to 4") << noTypes << QStringLiteral("1 až 4");
}

void TestCheckCatalogue::refusesBadChecks() {
    QFETCH(QByteArray, data);
    QFETCH(QString, fragment);
    try {
        CheckCatalogue::GenerateFromData(*m_db, data, QStringLiteral("checks.json"));
        QFAIL("the generator accepted a catalogue it cannot resolve");
    } catch (const CheckCatalogueError& e) {
        QVERIFY2(e.message().contains(fragment), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("checks.json")), qPrintable(e.message()));
    }
    // Nothing of a refused catalogue is left behind.
    for (const char* table : {"TYPKONTROLY", "ZAVAZNOSTKONTROLY", "KONTROLA", "POLOZKAKONTROLY"})
        QCOMPARE(count(*m_db, QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))), 0);
}

// A table that already has rows makes generation refuse. The pre-filled type row shows this, and
// no KONTROLA row is written.
void TestCheckCatalogue::refusesFilledTables() {
    m_db->execute(QStringLiteral("INSERT INTO TYPKONTROLY VALUES (1, 'X', 'x', 1)"));
    QVERIFY_THROWS_EXCEPTION(CheckCatalogueError,
                             CheckCatalogue::GenerateFromData(*m_db, catalogue(R"({"type": "required", "item": "KS.DATUZ"})"),
                                                              QStringLiteral("test")));
    QCOMPARE(count(*m_db, "SELECT count(*) FROM KONTROLA"), 0);
}

void TestCheckCatalogue::refusesMissingFile() {
    try {
        // Generate reads the catalogue from a path, and a missing file must be reported with that
        // path.
        CheckCatalogue::Generate(*m_db, m_dir->filePath(QStringLiteral("missing.json")));
        QFAIL("a missing catalogue file was accepted");
    } catch (const CheckCatalogueError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("missing.json")), qPrintable(e.message()));
    }
}

QTEST_GUILESS_MAIN(TestCheckCatalogue)
#include "test_check_catalogue.moc"

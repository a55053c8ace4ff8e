/*
 * Fills a database with demo collective agreements inside one transaction: employers (SUBJ), union
 * organisations (ZOOS), the content of each agreement across ten questionnaire tables, and the
 * registrations (EPKS) that link a content to a union and an employer. Generator first reads code
 * lists and the per-variant item catalogue (POLOZKA), then builds one TableWriter per table from
 * that table's declared columns. Its main loop creates an employer and a union, then one content
 * and one registration per year, sometimes with a second registration that shares the content.
 * Each content is drawn into m_drawn, optionally reworked by Options::answers through that shared
 * structure, and only then written. Fill rolls everything back if any step throws.
 */
#include "demo/demo_data.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/sql_utils.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace mero {

namespace {

// Installation id of locally made rows; run inserts it into INST and stores it as the AUTOINC
// value of ID_INST, and ICO seeds use offset 0 for it.
constexpr int kLocalInstallation = 99999;

// How a column is filled, derived from its declared SQL type by kindOf.
enum class ColumnKind { Integer, Decimal, YesNo, Date, Text };

struct Column {
    QString name;
    QString upper; // the name in capitals
    ColumnKind kind = ColumnKind::Text;
    // Used only by fit, so it truncates texts and has no effect on numbers.
    int size = 0; // characters of a VARCHAR(n)/CHAR(n), 0 = unlimited
};

// Example: "varchar(40)" gives size 40 and base "VARCHAR", so Text with 40 characters;
// "NUMERIC(10,2)" keeps the first figure 10 and returns Decimal. "INT" is tested first by
// containment, so "INTEGER" and "BIGINT" are Integer, and an empty declaration ends up as Text
// with size 0.
ColumnKind kindOf(const QString& declared, int* size) {
    QString base = declared.trimmed().toUpper();
    *size = 0;
    const qsizetype paren = base.indexOf(QLatin1Char('('));
    if (paren >= 0) {
        const qsizetype close = base.indexOf(QLatin1Char(')'), paren);
        *size = base.mid(paren + 1, close - paren - 1).section(QLatin1Char(','), 0, 0).trimmed().toInt();
        base = base.left(paren).trimmed();
    }
    if (base.contains(QLatin1String("INT")))
        return ColumnKind::Integer;
    if (base.startsWith(QLatin1String("NUMERIC")) || base.startsWith(QLatin1String("DECIMAL")) ||
        base.startsWith(QLatin1String("REAL")) || base.startsWith(QLatin1String("FLOAT")) ||
        base.startsWith(QLatin1String("DOUBLE")))
        return ColumnKind::Decimal;
    if (base == QLatin1String("BOOLEAN") || base == QLatin1String("BOOL"))
        return ColumnKind::YesNo;
    if (base.startsWith(QLatin1String("DATE")) || base == QLatin1String("TIMESTAMP"))
        return ColumnKind::Date;
    // A size is kept only for VARCHAR/CHAR texts; any other text type is written unlimited.
    if (!base.startsWith(QLatin1String("VARCHAR")) && !base.startsWith(QLatin1String("CHAR")))
        *size = 0;
    return ColumnKind::Text;
}

QList<Column> columnsOf(Connection& db, const QString& table) {
    QList<Column> out;
    Statement s = db.prepare(QStringLiteral("SELECT name, type FROM pragma_table_info('%1')").arg(table));
    while (s.step()) {
        Column c;
        c.name = s.value(0).toString();
        c.upper = c.name.toUpper();
        c.kind = kindOf(s.value(1).toString(), &c.size);
        out.append(c);
    }
    if (out.isEmpty())
        throw MeroError(QStringLiteral("Databáze neobsahuje tabulku %1.").arg(table));
    return out;
}

// Double-quotes a column name for the INSERT, so names that collide with SQL keywords still work.
QString quotedName(const QString& name) {
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// One prepared INSERT over the columns of a table, values given by column name.
class TableWriter {
public:
    // Columns in the skip list (case-insensitive) are left out of the INSERT, so the database
    // supplies their values; EPKS uses this for ID_EPKS.
    TableWriter(Connection& db, const QString& table, const QStringList& skip = {}) {
        for (const Column& c : columnsOf(db, table))
            if (!skip.contains(c.name, Qt::CaseInsensitive))
                m_columns.append(c);
        QStringList names, marks;
        for (const Column& c : m_columns) {
            names.append(quotedName(c.name));
            marks.append(QStringLiteral("?"));
        }
        m_insert = std::make_unique<Statement>(db.prepare(
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))));
    }
    // Fixes the order in which write expects its values.
    const QList<Column>& columns() const { return m_columns; }
    // Per questionnaire variant 1 to 4, per column: whether the variant asks it (content tables).
    std::array<std::vector<char>, 5> asked;
    // Case-insensitive lookup by name; -1 when the table has no such column.
    int indexOf(const QString& name) const {
        for (int i = 0; i < m_columns.size(); ++i)
            if (m_columns.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    // values must match columns() in count and order. The reset and clearBindings let the same
    // prepared statement take the next row without any value carried over.
    void write(const QVariantList& values) {
        m_insert->bindAll(values);
        m_insert->step();
        m_insert->reset();
        m_insert->clearBindings();
    }

private:
    QList<Column> m_columns;
    std::unique_ptr<Statement> m_insert;
};

// Per-run generator state. The std::mt19937 is seeded from the options, so a fixed seed repeats
// the same sequence of draws.
class Generator {
public:
    Generator(Connection& db, const DemoData::Options& options) : m_db(db), m_options(options), m_random(options.seed) {}

    DemoData::Summary run();

private:
    // What later registrations need to point back at an employer.
    struct Employer {
        int id = 0;
        int inst = kLocalInstallation;
        int type = 1;
        QString name;
        QList<int> unions; // ZOOS ids (same installation)
    };

    // Both ends are inclusive. choose needs a non-empty list, because pick(0, -1) has no valid
    // result; chooseOrNull handles the empty case by returning NULL.
    int pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(m_random); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(m_random) < p; }
    template <typename T> const T& choose(const QList<T>& list) { return list.at(pick(0, int(list.size()) - 1)); }
    QVariant chooseOrNull(const QList<int>& list) {
        return list.isEmpty() ? QVariant() : QVariant(qlonglong(choose(list)));
    }

    // First column of each result row, as int.
    QList<int> ids(const QString& sql) {
        QList<int> out;
        Statement s = m_db.prepare(sql);
        while (s.step())
            out.append(s.value(0).toInt());
        return out;
    }
    // The last key used for a table in AUTOINC; callers increment it before each use.
    int counter(const QString& name) {
        return TDB::QueryValue(&m_db, QStringLiteral("SELECT HODNOTA FROM AUTOINC WHERE TABULKA = '%1'").arg(name)).toInt();
    }

    // Truncates to the column size; 0 means unlimited and leaves the text unchanged.
    static QString fit(const QString& text, int size) { return size > 0 ? text.left(size) : text; }
    static QString ico(int seed);

    void loadCodeLists();
    void loadVariantItems();
    Employer addEmployer(int inst, int id);
    int addUnion(int inst, int id, const QString& employerName);
    void addContent(int ks, int inst, int type, int year);
    QVariant contentValue(const QString& table, const Column& column, int index, int type, int year,
                          const QVariantList& row, const TableWriter& writer);
    // A non-empty answer of the column's type, plausible for its name.
    QVariant plausibleValue(const QString& table, const Column& column, int year);
    QVariant plausibleNumber(const QString& table, const QString& upperName);
    // What one agreement's answers share: tariff levels and the number of grades, bonus amounts.
    void drawContentTraits();

    Connection& m_db;
    DemoData::Options m_options;
    std::mt19937 m_random;
    DemoData::Summary m_summary;

    // Keys of the code-list tables, used to fill foreign-key columns. A list stays empty when its
    // table cannot be read, and the column is then written as NULL.
    QList<int> m_svaz, m_svazpod, m_nace, m_forma, m_drvlst, m_nuts4, m_katp, m_types;
    QHash<int, QStringList> m_odvinter1, m_reginter, m_cininter; // by ID_SVAZ
    QHash<QString, QStringList> m_odvinter2;                      // by "svaz/odvinter1"
    // Pairs of (ID_KS, ID_INST_KS) that a new KS row may name as the higher agreement it follows.
    QList<QPair<int, int>> m_higherContents;                      // KS of EVKS rows
    // Columns that are part of each variant, by table; a table without catalogue rows uses them all.
    QHash<QString, QSet<QString>> m_variantItems[5];
    // Upper-case names of the tables that have at least one POLOZKA row.
    QSet<QString> m_catalogued;

    std::unique_ptr<TableWriter> m_subj, m_zoos, m_epks;
    // Keyed by the content-table name that also appears in m_drawn.tables.
    QHash<QString, std::shared_ptr<TableWriter>> m_content;
    // Shared with Options::answers: Shape receives it before the rows are written.
    DemoData::Content m_drawn; // the content being made
    // Traits of the content being drawn, set by drawContentTraits at the start of addContent.
    int m_hourlyBase = 0, m_monthlyBase = 0, m_grades = 0;
    int m_seriesBase[3] = {};
};

// Fixed word lists for names and addresses, indexed through pick over count().
const char* const kTowns[] = {"Praha", "Brno", "Ostrava", "Plzeň", "Liberec", "Olomouc", "České Budějovice",
                              "Hradec Králové", "Ústí nad Labem", "Pardubice", "Zlín", "Havířov", "Kladno",
                              "Most", "Opava", "Frýdek-Místek", "Karviná", "Jihlava", "Teplice", "Děčín",
                              "Karlovy Vary", "Chomutov", "Jablonec nad Nisou", "Mladá Boleslav", "Prostějov",
                              "Přerov", "Třebíč", "Česká Lípa", "Třinec", "Tábor", "Znojmo", "Kolín",
                              "Příbram", "Cheb", "Písek", "Trutnov", "Orlová", "Kroměříž", "Vsetín",
                              "Šumperk", "Uherské Hradiště", "Břeclav", "Hodonín", "Český Těšín",
                              "Litoměřice", "Havlíčkův Brod", "Nový Jičín", "Chrudim", "Krnov",
                              "Žďár nad Sázavou"};
const char* const kStreets[] = {"Husova", "Masarykova", "Nádražní", "Palackého", "Riegrova", "Tyršova",
                                "Komenského", "Havlíčkova", "Jiráskova", "Smetanova", "Žižkova", "Průmyslová",
                                "Dělnická", "Školní", "Za Tratí", "Třída Míru", "Nábřeží Svobody",
                                "U Pivovaru", "Štefánikova", "Čs. armády"};
const char* const kBusiness[] = {"Strojírny", "Slévárna", "Textilní závody", "Pivovar", "Sklárny", "Papírny",
                                 "Cukrovar", "Elektrárny", "Chemické závody", "Stavební podnik", "Dopravní podnik",
                                 "Mlékárna", "Pekárny", "Hutě", "Kovárna", "Tiskárny", "Autodíly", "Nábytek",
                                 "Obuv", "Železárny"};
const char* const kPublic[] = {"Nemocnice", "Základní škola", "Gymnázium", "Domov pro seniory",
                               "Krajská knihovna", "Správa silnic", "Divadlo", "Muzeum", "Úřad práce",
                               "Zdravotnická záchranná služba"};
// Notes written into KS.MEMO.
const char* const kNotes[] = {"Smlouva uzavřena na dobu určitou, dodatek k odměňování bude sjednán zvlášť.",
                              "Příplatky nad rámec zákoníku práce platí jen pro zaměstnance v nepřetržitém provozu.",
                              "Výše mzdových tarifů se valorizuje k 1. lednu podle růstu spotřebitelských cen.",
                              "Sociální fond je tvořen ve výši 2 % z objemu vyplacených mezd.",
                              "Závodní stravování zajišťuje smluvní dodavatel, příspěvek zaměstnavatele 55 %.",
                              "Zaměstnancům s pracovní dobou kratší než 30 hodin týdně náleží poměrná část."};
// Answers for free-text questions, drawn by plausibleValue.
const char* const kOther[] = {"jiné podle vnitřního předpisu", "po dohodě s odborovou organizací",
                              "viz příloha č. 2", "stanoví ředitel po projednání", "dle mzdového výměru",
                              "jen pro směnový provoz", "u vybraných profesí", "v rozsahu zákoníku práce"};

// Element count of a built-in array as int, known at compile time.
template <typename T, size_t N> constexpr int count(const T (&)[N]) {
    return int(N);
}

QString Generator::ico(int seed) {
    // Seven digits and the modulo-11 check digit.
    QString digits = QStringLiteral("%1").arg(seed % 10000000, 7, 10, QLatin1Char('0'));
    // Weights run from 8 down to 2. Example: seed 1000007 gives "1000007", sum 1·8 + 7·2 = 22, 22
    // % 11 = 0, check (11 − 0) % 10 = 1, so the result is "10000071".
    int sum = 0;
    for (int i = 0; i < 7; ++i)
        sum += (digits.at(i).digitValue()) * (8 - i);
    // A remainder of 0 gives 1 and a remainder of 1 gives 0; any other remainder r gives 11 − r.
    const int check = (11 - sum % 11) % 10;
    return digits + QString::number(check);
}

// Each code list is read on its own, so a missing table (DbError) empties only that list.
void Generator::loadCodeLists() {
    auto optionalIds = [&](const QString& sql) {
        try {
            return ids(sql);
        } catch (const DbError&) {
            return QList<int>();
        }
    };
    m_svaz = optionalIds(QStringLiteral("SELECT ID_SVAZ FROM SVAZ"));
    m_svazpod = optionalIds(QStringLiteral("SELECT ID_SVAZPOD FROM SVAZPOD"));
    m_nace = optionalIds(QStringLiteral("SELECT ID_NACE FROM NACE"));
    m_forma = optionalIds(QStringLiteral("SELECT ID_FORMA FROM FORMA"));
    m_drvlst = optionalIds(QStringLiteral("SELECT ID_DRVLST FROM DRVLST"));
    m_nuts4 = optionalIds(QStringLiteral("SELECT ID_NUTS4 FROM NUTS4"));
    m_katp = optionalIds(QStringLiteral("SELECT ID_KATP FROM KATP"));
    // Types are limited to 1 to 4 because the employer type also selects the variant in
    // TableWriter::asked, which only has entries for 1 to 4; the fallback keeps that range when
    // TYPSUBJ has no matching rows.
    m_types = optionalIds(QStringLiteral("SELECT ID_TYPSUBJ FROM TYPSUBJ WHERE ID_TYPSUBJ BETWEEN 1 AND 4"));
    if (m_types.isEmpty())
        m_types = {1, 2, 3, 4};
    // Groups codes by ID_SVAZ, so a union only gets codes that belong to its own association. A
    // read error leaves the hash as far as it was filled.
    auto codes = [&](const QString& sql, QHash<int, QStringList>& into) {
        try {
            Statement s = m_db.prepare(sql);
            while (s.step())
                into[s.value(0).toInt()].append(s.value(1).toString());
        } catch (const DbError&) {
        }
    };
    codes(QStringLiteral("SELECT ID_SVAZ, KOD_ODVINTER1 FROM ODVINTER1"), m_odvinter1);
    codes(QStringLiteral("SELECT ID_SVAZ, KOD_REGINTER FROM REGINTER"), m_reginter);
    codes(QStringLiteral("SELECT ID_SVAZ, KOD_CININTER FROM CININTER"), m_cininter);
    // Both queries share one try, so a failure on ODVINTER2 also skips reading EVKS.
    try {
        Statement s = m_db.prepare(QStringLiteral("SELECT ID_SVAZ, KOD_ODVINTER1, KOD_ODVINTER2 FROM ODVINTER2"));
        // The key is "svaz/odvinter1", built the same way as the lookup in addUnion.
        while (s.step())
            m_odvinter2[s.value(0).toString() + QLatin1Char('/') + s.value(1).toString()].append(s.value(2).toString());
        Statement e = m_db.prepare(QStringLiteral("SELECT DISTINCT ID_KS, ID_INST_KS FROM EVKS WHERE ID_KS IS NOT NULL"));
        while (e.step())
            m_higherContents.append({e.value(0).toInt(), e.value(1).toInt()});
    } catch (const DbError&) {
    }
}

// A non-blank SUBJ0v cell marks the column as part of variant v. Once a table has any POLOZKA row,
// its columns that carry no mark for a variant are not asked in that variant.
void Generator::loadVariantItems() {
    try {
        Statement s = m_db.prepare(QStringLiteral("SELECT TABULKA, POLE, SUBJ01, SUBJ02, SUBJ03, SUBJ04 FROM POLOZKA"));
        while (s.step()) {
            const QString table = s.value(0).toString().toUpper();
            const QString column = s.value(1).toString().toUpper();
            m_catalogued.insert(table);
            for (int v = 1; v <= 4; ++v)
                if (!s.value(1 + v).toString().trimmed().isEmpty())
                    m_variantItems[v][table].insert(column);
        }
    } catch (const DbError&) {
        // No catalogue: every column is answered.
    }
}

Generator::Employer Generator::addEmployer(int inst, int id) {
    Employer e;
    e.id = id;
    e.inst = inst;
    // Rolls 1–60 give type 1, 61–75 type 2, 76–85 type 3 and 86–100 type 4. A type missing from
    // TYPSUBJ is replaced by one that exists.
    const int roll = pick(1, 100);
    e.type = roll <= 60 ? 1 : roll <= 75 ? 2 : roll <= 85 ? 3 : 4;
    if (!m_types.contains(e.type))
        e.type = choose(m_types);
    const QString town = QString::fromUtf8(kTowns[pick(0, count(kTowns) - 1)]);
    QString name;
    switch (e.type) {
    case 2:
        name = QStringLiteral("%1 %2, příspěvková organizace").arg(QString::fromUtf8(kPublic[pick(0, count(kPublic) - 1)]), town);
        break;
    case 3:
        name = (chance(0.3) ? QStringLiteral("Obec ") : QStringLiteral("Město ")) + town;
        break;
    default:
        name = QStringLiteral("%1 %2 %3").arg(QString::fromUtf8(kBusiness[pick(0, count(kBusiness) - 1)]), town,
                                               chance(0.5) ? QStringLiteral("a.s.") : QStringLiteral("s.r.o."));
        break;
    }
    // For POCP below, the factor 0.85 + 0.1·pick(0,10)/10 lies between 0.85 and 0.95; for example
    // 200 employees with a pick of 5 give 180.0, rounded to one decimal.
    const int employees = e.type == 3 ? pick(5, 400) : pick(20, 6000);
    const QVariant svaz = chooseOrNull(m_svaz);
    // Only type-1 employers can be members, so CLEN_SVAZPOD and ID_SVAZPOD stay NULL for the other
    // types.
    const bool member = e.type == 1 && chance(0.4);
    QVariantList row;
    // Values are chosen by column name, and unknown columns stay NULL. The ICO seed is 1000000 +
    // 7·id, plus 5000000 for the other installation; for example, foreign id 3 gives 6000021.
    for (const Column& c : m_subj->columns()) {
        const QString n = c.name.toUpper();
        QVariant v;
        if (n == QLatin1String("ID_SUBJ"))
            v = id;
        else if (n == QLatin1String("ID_INST_SUBJ"))
            v = inst;
        else if (n == QLatin1String("ID_SVAZ"))
            v = svaz;
        else if (n == QLatin1String("ICO"))
            v = ico(1000000 + (inst == kLocalInstallation ? 0 : 5000000) + id * 7);
        else if (n == QLatin1String("NAZEV"))
            v = fit(name, c.size);
        else if (n == QLatin1String("ULICE"))
            v = fit(QStringLiteral("%1 %2").arg(QString::fromUtf8(kStreets[pick(0, count(kStreets) - 1)])).arg(pick(1, 2500)), c.size);
        else if (n == QLatin1String("OBEC"))
            v = fit(town, c.size);
        else if (n == QLatin1String("PSC"))
            v = fit(QStringLiteral("%1 %2").arg(pick(100, 799)).arg(pick(0, 9) * 10, 2, 10, QLatin1Char('0')), c.size);
        else if (n == QLatin1String("CLEN_SVAZPOD"))
            v = e.type == 1 ? QVariant(member) : QVariant();
        else if (n == QLatin1String("ID_SVAZPOD"))
            v = member ? chooseOrNull(m_svazpod) : QVariant();
        else if (n == QLatin1String("ID_TYPSUBJ"))
            v = e.type;
        else if (n == QLatin1String("ID_NACE"))
            v = chooseOrNull(m_nace);
        else if (n == QLatin1String("ID_FORMA"))
            v = chooseOrNull(m_forma);
        else if (n == QLatin1String("ID_DRVLST"))
            v = chooseOrNull(m_drvlst);
        else if (n == QLatin1String("ID_NUTS4"))
            v = chooseOrNull(m_nuts4);
        else if (n == QLatin1String("ID_KATP"))
            v = chooseOrNull(m_katp);
        else if (n == QLatin1String("POCPF"))
            v = employees;
        else if (n == QLatin1String("POCP"))
            v = double(qRound(employees * (0.85 + 0.1 * pick(0, 10) / 10.0) * 10)) / 10.0;
        else if (n == QLatin1String("POCPDU"))
            v = employees / pick(20, 60);
        else if (n == QLatin1String("POCPCPU"))
            v = employees / pick(8, 30);
        row.append(v);
    }
    m_subj->write(row);
    e.name = name;
    ++m_summary.employers;
    return e;
}

// The ODVINTER, REGINTER and CININTER codes are all taken from the chosen association, so they
// agree with ID_SVAZ. svaz is 0 when SVAZ has no rows, and it is then written as NULL.
int Generator::addUnion(int inst, int id, const QString& employerName) {
    const int svaz = m_svaz.isEmpty() ? 0 : choose(m_svaz);
    const QStringList odv1 = m_odvinter1.value(svaz);
    const QString k1 = odv1.isEmpty() ? QString() : choose(odv1);
    const QStringList odv2 = m_odvinter2.value(QString::number(svaz) + QLatin1Char('/') + k1);
    const QStringList reg = m_reginter.value(svaz);
    const QStringList cin = m_cininter.value(svaz);
    const QString town = QString::fromUtf8(kTowns[pick(0, count(kTowns) - 1)]);
    QVariantList row;
    // Columns are matched by name as in addEmployer; the ICO is filled in 80 % of cases and the
    // CININTER code in at most half.
    for (const Column& c : m_zoos->columns()) {
        const QString n = c.name.toUpper();
        QVariant v;
        if (n == QLatin1String("ID_ZOOS"))
            v = id;
        else if (n == QLatin1String("ID_INST_ZOOS"))
            v = inst;
        else if (n == QLatin1String("ID_SVAZ"))
            v = svaz ? QVariant(svaz) : QVariant();
        else if (n == QLatin1String("KOD"))
            v = fit(QStringLiteral("ZO-%1").arg(id, 5, 10, QLatin1Char('0')), c.size);
        else if (n == QLatin1String("NAZEV"))
            v = fit(QStringLiteral("Základní organizace odborového svazu při %1").arg(employerName), c.size);
        else if (n == QLatin1String("ULICE"))
            v = fit(QStringLiteral("%1 %2").arg(QString::fromUtf8(kStreets[pick(0, count(kStreets) - 1)])).arg(pick(1, 900)), c.size);
        else if (n == QLatin1String("OBEC"))
            v = fit(town, c.size);
        else if (n == QLatin1String("PSC"))
            v = fit(QStringLiteral("%1 %2").arg(pick(100, 799)).arg(pick(0, 9) * 10, 2, 10, QLatin1Char('0')), c.size);
        else if (n == QLatin1String("ICO"))
            v = chance(0.8) ? QVariant(ico(3000000 + (inst == kLocalInstallation ? 0 : 5000000) + id * 3)) : QVariant();
        else if (n == QLatin1String("ID_NUTS4"))
            v = chooseOrNull(m_nuts4);
        else if (n == QLatin1String("KOD_ODVINTER1"))
            v = k1.isEmpty() ? QVariant() : QVariant(k1);
        else if (n == QLatin1String("KOD_ODVINTER2"))
            v = odv2.isEmpty() ? QVariant() : QVariant(choose(odv2));
        else if (n == QLatin1String("KOD_REGINTER"))
            v = reg.isEmpty() ? QVariant() : QVariant(choose(reg));
        else if (n == QLatin1String("KOD_CININTER"))
            v = cin.isEmpty() || chance(0.5) ? QVariant() : QVariant(choose(cin));
        row.append(v);
    }
    m_zoos->write(row);
    ++m_summary.unions;
    return id;
}

// The grade of a tariff column MMTH<n> or MMTM<n>, 0 for any other column.
int tariffGrade(const QString& n, QChar* unit) {
    // Example: "MMTH3" gives grade 3 with unit 'H'. "MMT" and "MMTH" are too short and return 0,
    // as does an unknown unit such as "MMTX2".
    if (!n.startsWith(QLatin1String("MMT")) || n.size() < 5)
        return 0;
    bool ok = false;
    const int grade = QStringView(n).mid(4).toInt(&ok);
    if (!ok || grade < 1)
        return 0;
    *unit = n.at(3);
    return (*unit == QLatin1Char('H') || *unit == QLatin1Char('M')) ? grade : 0;
}

// The bonus series of ODMENY (D50F<years>, DF<years>, V<years>): series 0 to 2 and the years, or -1.
int bonusSeries(const QString& n, int* years) {
    // Prefixes are tried in order, so "D50F5" gives series 0 with 5 years, "DF10" series 1 with 10
    // years and "V3" series 2; a name whose rest is not a number returns -1.
    for (int s = 0; s < 3; ++s) {
        const QLatin1String prefix = s == 0 ? QLatin1String("D50F") : s == 1 ? QLatin1String("DF") : QLatin1String("V");
        if (!n.startsWith(prefix) || n.size() == prefix.size())
            continue;
        bool ok = false;
        *years = QStringView(n).mid(prefix.size()).toInt(&ok);
        if (ok)
            return s;
    }
    return -1;
}

// Drawn once per content, so all tariffs and bonuses of one agreement share a base. Most
// agreements (60 %) have 5–12 grades, the others 13–20.
void Generator::drawContentTraits() {
    m_hourlyBase = pick(110, 185);
    m_monthlyBase = pick(190, 320) * 100;
    m_grades = chance(0.6) ? pick(5, 12) : pick(13, 20);
    for (int s = 0; s < 3; ++s)
        m_seriesBase[s] = pick(2, 10) * 500;
}

// The first rule that matches wins, so the table-specific rules come before the generic ones based
// on name endings.
QVariant Generator::plausibleNumber(const QString& table, const QString& n) {
    QChar unit;
    if (const int grade = tariffGrade(n, &unit)) {
        // Tariffs rise with the grade.
        const double factor = 1.0 + 0.07 * (grade - 1);
        // Example: an hourly base of 150 at grade 3 (factor 1.14) gives 171; a monthly base of
        // 25000 gives 28500, rounded to tens.
        return unit == QLatin1Char('H') ? double(qRound(m_hourlyBase * factor))
                                        : double(qRound(m_monthlyBase * factor / 10.0) * 10);
    }
    int years = 0;
    // Example: a series base of 3000 with 10 years gives 3000 · 2 = 6000, rounded to hundreds.
    if (table == QLatin1String("ODMENY")) {
        if (const int s = bonusSeries(n, &years); s >= 0)
            return double(qRound(m_seriesBase[s] * (1.0 + years / 10.0) / 100.0) * 100);
    }
    // Minimum wage: hourly 112–140, monthly 18900–25000 in steps of 100.
    if (table == QLatin1String("MZN") && n == QLatin1String("MMH"))
        return double(pick(112, 140));
    if (table == QLatin1String("MZN") && n == QLatin1String("MMM"))
        return double(pick(189, 250) * 100);
    // Social fund: CT amounts in steps of 10000; U items that are neither KC nor PR in steps of
    // 500.
    if (table == QLatin1String("SF")) {
        if (n.startsWith(QLatin1String("CT")))
            return double(pick(20, 300) * 10000);
        if (n.startsWith(QLatin1Char('U')) && !n.contains(QLatin1String("KC")) && !n.contains(QLatin1String("PR")))
            return double(pick(4, 120) * 500);
    }
    // Hour-like names get a weekly working time from the fixed list.
    if (n.contains(QLatin1String("HT")) || n.endsWith(QLatin1Char('H')))
        return QList<double>({37.5, 38.75, 40.0, 36.0, 30.0}).at(pick(0, 4));
    if (n.endsWith(QLatin1String("KCH")))
        return double(pick(1, 20) * 5);
    if (n.endsWith(QLatin1String("KCS")))
        return double(pick(2, 50) * 10);
    if (n.endsWith(QLatin1String("KCM")))
        return double(pick(3, 50) * 100);
    if (n.contains(QLatin1String("KC")) || n.contains(QLatin1String("CAST")))
        return double(pick(5, 400) * 50);
    if (n.contains(QLatin1String("PR")) || n.endsWith(QLatin1Char('P')))
        return double(pick(1, 10) * 5);
    // Fallback: either a whole number from 1 to 30 or a half-step value from 1 to 30.
    return chance(0.5) ? double(pick(1, 30)) : pick(2, 60) / 2.0;
}

// Always returns a non-empty value of the column's kind. The date's day stops at 28, so the date
// is valid in every month. The draw callback uses this when the answers need a value filled in.
QVariant Generator::plausibleValue(const QString& table, const Column& column, int year) {
    const QString& n = column.upper;
    switch (column.kind) {
    case ColumnKind::YesNo:
        return true;
    case ColumnKind::Decimal:
        return plausibleNumber(table, n);
    case ColumnKind::Integer:
        return pick(1, 20);
    case ColumnKind::Date:
        return QDate(year, pick(1, 12), pick(1, 28));
    case ColumnKind::Text:
        return fit(QString::fromUtf8(kOther[pick(0, count(kOther) - 1)]), column.size);
    }
    return QVariant();
}

QVariant Generator::contentValue(const QString& table, const Column& column, int index, int type, int year,
                                 const QVariantList& row, const TableWriter& writer) {
    const QString& n = column.upper;
    // A column that the variant does not ask stays NULL, whatever its kind.
    if (!writer.asked[size_t(type)][size_t(index)])
        return QVariant(); // not a question of this variant
    switch (column.kind) {
    case ColumnKind::YesNo: {
        // Yes 55 %, no 37 %, unanswered 8 %.
        const int roll = pick(1, 100);
        return roll <= 55 ? QVariant(true) : roll <= 92 ? QVariant(false) : QVariant();
    }
    case ColumnKind::Decimal: {
        QChar unit;
        // Non-tariff columns give grade 0, which never exceeds m_grades (at least 5).
        if (tariffGrade(n, &unit) > m_grades)
            return QVariant(); // the agreement has fewer grades
        if (chance(0.2))
            return QVariant();
        return plausibleNumber(table, n);
    }
    case ColumnKind::Integer:
    case ColumnKind::Date:
        // Dates are left empty 30 % of the time and integers 20 %.
        if (chance(column.kind == ColumnKind::Date ? 0.3 : 0.2))
            return QVariant();
        return plausibleValue(table, column, year);
    case ColumnKind::Text: {
        // "...J" columns specify an answer of their yes/no question: filled only after a yes.
        if (n.endsWith(QLatin1Char('J')) && n.size() > 1) {
            // The parent is the column with the final J removed. It only counts if it was already
            // drawn earlier in this row, and it must hold a true bool for its detail to be filled,
            // then in half of the cases. A parent that is absent or later in the row leaves only
            // the 50 % draw.
            const int parent = writer.indexOf(n.left(n.size() - 1));
            if (parent >= 0 && parent < row.size() && !(row.at(parent).typeId() == QMetaType::Bool && row.at(parent).toBool()))
                return QVariant();
            // Other texts are filled in only 15 % of cases.
            if (!chance(0.5))
                return QVariant();
        } else if (!chance(0.15)) {
            return QVariant();
        }
        return plausibleValue(table, column, year);
    }
    }
    return QVariant();
}

// Builds every content table's row into m_drawn in column order, lets Options::answers rework the
// rows, and only then writes them, so the database receives the reworked values.
void Generator::addContent(int ks, int inst, int type, int year) {
    drawContentTraits();
    m_drawn.variant = type;
    m_drawn.year = year;
    for (size_t t = 0; t < m_drawn.tables.size(); ++t) {
        DemoData::ContentTable& drawn = m_drawn.tables[t];
        const QString& table = drawn.name;
        const TableWriter& writer = *m_content.value(table);
        QVariantList& row = drawn.values;
        row.clear();
        // Only type-1 contents, and only 10 % of them, name a higher agreement, and only when EVKS
        // provided any.
        const bool followsHigher = table == QLatin1String("KS") && type == 1 && !m_higherContents.isEmpty() && chance(0.1);
        const QPair<int, int> higher = followsHigher ? choose(m_higherContents) : QPair<int, int>();
        const QList<Column>& columns = writer.columns();
        for (int i = 0; i < columns.size(); ++i) {
            const Column& c = columns.at(i);
            const QString& n = c.upper;
            QVariant v;
            if (n == QLatin1String("ID_KS"))
                v = ks;
            else if (n == QLatin1String("ID_INST_KS"))
                v = inst;
            else if (table == QLatin1String("KS")) {
                // The KS dates form a consistent timeline: concluded in December of the year
                // before (day 1 to 20), valid from 1 January of the year, and valid until 31
                // December of the same year or, in 30 % of cases, one or two years later.
                if (n == QLatin1String("ID_KS_VKS"))
                    v = followsHigher ? QVariant(higher.first) : QVariant();
                else if (n == QLatin1String("ID_INST_KS_VKS"))
                    v = followsHigher ? QVariant(higher.second) : QVariant();
                else if (n == QLatin1String("DATUZ"))
                    v = QDate(year - 1, 12, pick(1, 20));
                else if (n == QLatin1String("DATPLOD"))
                    v = QDate(year, 1, 1);
                else if (n == QLatin1String("DATPL"))
                    v = QDate(year + (chance(0.7) ? 0 : pick(1, 2)), 12, 31);
                else if (n == QLatin1String("MEMO"))
                    v = chance(0.25) ? QVariant(QString::fromUtf8(kNotes[pick(0, count(kNotes) - 1)])) : QVariant();
                else
                    v = contentValue(table, c, i, type, year, row, writer);
            } else {
                v = contentValue(table, c, i, type, year, row, writer);
            }
            row.append(v);
        }
    }
    if (m_options.answers) {
        // When errors are wanted, a roll of 1–5 asks for 1 error, 6–8 for 2 and 9–10 for 3. Shape
        // returns the number of errors it made; a positive count marks the content as one with
        // errors.
        const bool withErrors = m_options.errorShare > 0 && chance(m_options.errorShare);
        const int roll = pick(1, 10);
        const int made = m_options.answers->Shape(m_drawn, withErrors ? (roll <= 5 ? 1 : roll <= 8 ? 2 : 3) : 0);
        if (made > 0) {
            ++m_summary.withErrors;
            m_summary.errors += made;
        }
    }
    // Every table of the content is written, also when the variant left all of its answers empty.
    for (const DemoData::ContentTable& drawn : m_drawn.tables)
        m_content.value(drawn.name)->write(drawn.values);
    ++m_summary.contents;
}

// Year range: with neither bound set it runs from two years ago to the current year (3 years);
// with only yearFrom set it is that single year; reversed bounds are swapped.
DemoData::Summary Generator::run() {
    const int currentYear = QDate::currentDate().year();
    int from = m_options.yearFrom > 0 ? m_options.yearFrom : currentYear - 2;
    int to = m_options.yearTo > 0 ? m_options.yearTo : (m_options.yearFrom > 0 ? from : currentYear);
    if (to < from)
        std::swap(from, to);
    m_summary.yearFrom = from;
    m_summary.yearTo = to;
    const int years = to - from + 1;

    // The catalogue is loaded before the writers, because asked is derived from it.
    loadCodeLists();
    loadVariantItems();
    m_subj = std::make_unique<TableWriter>(m_db, QStringLiteral("SUBJ"));
    m_zoos = std::make_unique<TableWriter>(m_db, QStringLiteral("ZOOS"));
    // EPKS leaves ID_EPKS to the database.
    m_epks = std::make_unique<TableWriter>(m_db, QStringLiteral("EPKS"), QStringList{QStringLiteral("ID_EPKS")});
    for (const QString& t : {QStringLiteral("KS"), QStringLiteral("SPOLUP"), QStringLiteral("ZAMEST"), QStringLiteral("PRDOBA"),
                             QStringLiteral("PREKAZKY"), QStringLiteral("MZN"), QStringLiteral("MZT"),
                             QStringLiteral("PRIPLAT"), QStringLiteral("ODMENY"), QStringLiteral("SF")}) {
        auto writer = std::make_shared<TableWriter>(m_db, t);
        // A table missing from the catalogue is asked in full in every variant.
        for (int v = 1; v <= 4; ++v)
            for (const Column& c : writer->columns())
                writer->asked[size_t(v)].push_back(!m_catalogued.contains(t) || m_variantItems[v].value(t).contains(c.upper));
        m_content.insert(t, writer);
        DemoData::ContentTable drawn;
        drawn.name = t;
        for (const Column& c : writer->columns())
            drawn.columns.append(c.name);
        // The order of m_drawn.tables follows this list, and the draw callback's table index
        // refers to it.
        m_drawn.tables.push_back(drawn);
    }
    // The answers draw from the same generator, so one seed still reproduces the whole run.
    m_drawn.random = &m_random;
    // table and column are indices into m_drawn.tables and its columns; the value is drawn for the
    // content's current year.
    m_drawn.draw = [this](int table, int column) {
        const DemoData::ContentTable& drawn = m_drawn.tables.at(size_t(table));
        return plausibleValue(drawn.name, m_content.value(drawn.name)->columns().at(column), m_drawn.year);
    };

    // The local installation is activated as the program does at its first start.
    m_db.execute(QStringLiteral("INSERT OR IGNORE INTO INST (ID_INST) VALUES (%1);"
                                "INSERT OR IGNORE INTO INST (ID_INST) VALUES (%2);"
                                "INSERT OR REPLACE INTO AUTOINC (TABULKA, HODNOTA) VALUES ('ID_INST', %1);")
                     .arg(kLocalInstallation)
                     .arg(DemoData::kForeignInstallation));

    // Local keys continue from the AUTOINC counters; the other installation's keys continue from
    // the highest key it already has.
    int nextSubj = counter(QStringLiteral("SUBJ")), nextZoos = counter(QStringLiteral("ZOOS")),
        nextKs = counter(QStringLiteral("KS"));
    // Keys of the other installation: its own counters, above anything already in the database.
    int foreignSubj = int(TDB::QueryValue(&m_db, QStringLiteral("SELECT max(ID_SUBJ) FROM SUBJ WHERE ID_INST_SUBJ = %1")
                                                     .arg(DemoData::kForeignInstallation)).toLongLong());
    int foreignZoos = int(TDB::QueryValue(&m_db, QStringLiteral("SELECT max(ID_ZOOS) FROM ZOOS WHERE ID_INST_ZOOS = %1")
                                                     .arg(DemoData::kForeignInstallation)).toLongLong());
    int foreignKs = int(TDB::QueryValue(&m_db, QStringLiteral("SELECT max(ID_KS) FROM KS WHERE ID_INST_KS = %1")
                                                   .arg(DemoData::kForeignInstallation)).toLongLong());

    // One EPKS row that links a content to a union and an employer. PLATNOST is true with
    // validShare; otherwise it is false in 67 % of cases and NULL in the rest.
    auto addRegistration = [&](int ks, int inst, int zoos, const Employer& e, int year) {
        const bool valid = chance(m_options.validShare);
        QVariant platnost = valid ? QVariant(true) : (chance(0.67) ? QVariant(false) : QVariant());
        QVariantList row;
        for (const Column& c : m_epks->columns()) {
            const QString n = c.name.toUpper();
            QVariant v;
            if (n == QLatin1String("ID_INST_EPKS"))
                v = inst;
            else if (n == QLatin1String("ID_KS"))
                v = ks;
            else if (n == QLatin1String("ID_INST_KS"))
                v = inst;
            else if (n == QLatin1String("ID_ZOOS"))
                v = zoos;
            else if (n == QLatin1String("ID_INST_ZOOS"))
                v = e.inst;
            else if (n == QLatin1String("ID_SUBJ"))
                v = e.id;
            else if (n == QLatin1String("ID_INST_SUBJ"))
                v = e.inst;
            else if (n == QLatin1String("ID_TYPSUBJ"))
                v = e.type;
            else if (n == QLatin1String("ROK"))
                v = year;
            else if (n == QLatin1String("PLATNOST"))
                v = platnost;
            row.append(v);
        }
        m_epks->write(row);
        ++m_summary.agreements;
        if (valid)
            ++m_summary.valid;
        if (inst != kLocalInstallation)
            ++m_summary.foreign;
    };

    // made counts registrations, so shared registrations use up the requested number too. Example:
    // 5 agreements over 3 years without sharing gives one employer with 3 years and a second with
    // 2.
    int made = 0;
    while (made < m_options.agreements) {
        const bool foreign = chance(m_options.foreignShare);
        const int inst = foreign ? DemoData::kForeignInstallation : kLocalInstallation;
        // Each pass starts a new employer with its first union.
        Employer e = addEmployer(inst, foreign ? ++foreignSubj : ++nextSubj);
        const QString& employerName = e.name;
        e.unions.append(addUnion(inst, foreign ? ++foreignZoos : ++nextZoos, employerName));
        // One agreement per year, as long as agreements are wanted.
        for (int y = 0; y < years && made < m_options.agreements; ++y) {
            const int year = from + y;
            // Each year gets a new content key from the counter of its installation.
            const int ks = foreign ? ++foreignKs : ++nextKs;
            addContent(ks, inst, e.type, year);
            addRegistration(ks, inst, e.unions.first(), e, year);
            ++made;
            // A second union organisation at the employer signing the same agreement: one content, two
            // registrations.
            if (made < m_options.agreements && chance(m_options.sharedShare)) {
                // The second union is created once per employer and reused in its later years.
                if (e.unions.size() < 2)
                    e.unions.append(addUnion(inst, foreign ? ++foreignZoos : ++nextZoos, employerName));
                addRegistration(ks, inst, e.unions.at(1), e, year);
                ++m_summary.shared;
                ++made;
            }
        }
    }

    // Only the local counters are stored, because foreign keys are derived again from the highest
    // key present.
    m_db.execute(QStringLiteral("UPDATE AUTOINC SET HODNOTA = %1 WHERE TABULKA = 'SUBJ';"
                                "UPDATE AUTOINC SET HODNOTA = %2 WHERE TABULKA = 'ZOOS';"
                                "UPDATE AUTOINC SET HODNOTA = %3 WHERE TABULKA = 'KS';")
                     .arg(nextSubj)
                     .arg(nextZoos)
                     .arg(nextKs));
    return m_summary;
}

} // namespace

// Validates the connection and the count; 0 agreements still writes the INST rows and counters.
DemoData::Summary DemoData::Fill(Connection* db, const Options& options) {
    if (!db || !db->isOpen())
        throw DbError(QStringLiteral("Databáze není připojena."));
    if (options.agreements < 0)
        throw MeroError(QStringLiteral("Počet smluv nesmí být záporný."));
    // Everything, including the rows written by the answers, becomes visible only on commit.
    TDB::StartTransaction(db, IsolationLevel::ReadCommitted);
    try {
        Summary summary = Generator(*db, options).run();
        TDB::Commit(db);
        return summary;
    } catch (...) {
        // A MeroError from the rollback is swallowed, so the caller receives the original
        // exception, which is rethrown unchanged.
        try {
            TDB::Rollback(db);
        } catch (const MeroError&) {
        }
        throw;
    }
}

} // namespace mero

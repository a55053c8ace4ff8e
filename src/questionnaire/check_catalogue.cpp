/*
 * Builds the check catalogue tables from a JSON description and validates every check against the
 * item catalogue read from POLOZKA. GenerateFromData drives a one-shot Builder in a fixed order.
 * loadItems must run first because resolve looks names up in m_items. parse then reads the types,
 * the severities and the sections, and each check passes through addCheck into m_checks. Only then
 * does write insert all rows under one savepoint. Any problem throws CheckCatalogueError with a
 * location naming the source, section and check, so nothing is inserted unless the whole file is
 * accepted.
 */
#include "questionnaire/check_catalogue.h"

#include "data/connection.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <optional>

namespace mero {

namespace {

// These are type ids. parse requires the file's "types" list to carry exactly these four ids.
constexpr int TypeBinding = 1;
constexpr int TypeRequired = 2;
constexpr int TypeRange = 3;
constexpr int TypeComparison = 4;

// An Item is one POLOZKA row keyed by "TABLE.FIELD". codes holds SUBJ01 to SUBJ04, trimmed, and a
// non-empty code means the item belongs to that variant.
struct Item {
    qint64 id = 0;
    QString name;  // TABULKA.POLE
    QString nazev; // NAZEV
    QString codes[4];
    // For example, codes {"x", "", "y", ""} make appliesTo(1) and appliesTo(3) true. Variants 2
    // and 4, and anything outside 1 to 4, give false.
    bool appliesTo(int variant) const {
        return variant >= 1 && variant <= 4 && !codes[variant - 1].isEmpty();
    }
};

// A Check is one row of KONTROLA being assembled. kind is 1 to 4 for a binding, 1 to 6 for a
// comparison, and 0 otherwise. An empty variant means the check runs in every variant that shows
// its main item. min and max are set only for range checks.
struct Check {
    QString where; // for messages
    int type = 0;
    int kind = 0; // ID_TYPVAZBY or ID_TYPPOROVNANI
    int severity = 0;
    std::optional<int> variant;
    QString text;
    // main and related point into Builder::m_items. That hash is not changed after loadItems, so
    // the pointers stay valid through write.
    const Item* main = nullptr;
    QList<const Item*> related;
    std::optional<double> min, max;
    bool minInclusive = true, maxInclusive = true, nullAsZero = false;
};

// A CodeRow is one entry of the "types" or "severities" list. parseCodes guarantees a positive id
// and order and a unique id and code within its list.
struct CodeRow {
    int id = 0;
    QString code, name;
    int order = 0;
};

class Builder {
public:
    Builder(Connection& db, QString source) : m_db(db), m_source(std::move(source)) {}

    void loadItems();
    void parse(const QByteArray& data);
    int write();

private:
    // The message is prefixed with the source path and a human-readable location, such as a
    // section and check number.
    [[noreturn]] void fail(const QString& where, const QString& what) const {
        throw CheckCatalogueError(QStringLiteral("Katalog kontrol %1, %2: %3").arg(m_source, where, what));
    }
    QList<CodeRow> parseCodes(const QJsonObject& root, const QString& key, const QString& label);
    void parseSection(const QJsonObject& section, int sectionIndex);
    void parseCheck(const QJsonObject& object, const QString& where, std::optional<int> sectionVariant);
    void addCheck(Check check, const QString& mainName, const QStringList& relatedNames);
    const Item* resolve(const QString& name, const QString& where) const;
    static QString expandText(const Check& check);

    Connection& m_db;
    QString m_source;
    QHash<QString, Item> m_items;
    QList<CodeRow> m_types;
    QList<CodeRow> m_severities;
    QList<Check> m_checks;
    // This holds the joined identity of every check already added, so a second identical check is
    // rejected.
    QSet<QString> m_signatures;
};

// Reads the whole item catalogue. A TABLE.FIELD pair appearing twice, or an empty table, aborts
// before any JSON is read.
void Builder::loadItems() {
    Statement query = m_db.prepare(QStringLiteral(
        "SELECT ID_POLOZKA, TABULKA, POLE, NAZEV, SUBJ01, SUBJ02, SUBJ03, SUBJ04 FROM POLOZKA"));
    while (query.step()) {
        Item item;
        item.id = query.value(0).toLongLong();
        item.name = query.value(1).toString() + QLatin1Char('.') + query.value(2).toString();
        item.nazev = query.value(3).toString();
        for (int i = 0; i < 4; ++i)
            item.codes[i] = query.value(4 + i).toString().trimmed();
        if (m_items.contains(item.name))
            throw CheckCatalogueError(
                QStringLiteral("Katalog položek obsahuje položku %1 vícekrát.").arg(item.name));
        m_items.insert(item.name, item);
    }
    if (m_items.isEmpty())
        throw CheckCatalogueError(
            QStringLiteral("Katalog položek (POLOZKA) je prázdný; katalog kontrol nelze vytvořit."));
}

// Reads a required, non-empty array of code rows. Keys other than id, code, name and order are
// rejected.
QList<CodeRow> Builder::parseCodes(const QJsonObject& root, const QString& key, const QString& label) {
    const QJsonValue value = root.value(key);
    if (!value.isArray() || value.toArray().isEmpty())
        fail(label, QStringLiteral("chybí seznam \"%1\"").arg(key));
    QList<CodeRow> rows;
    QSet<int> ids;
    QSet<QString> codes;
    const QJsonArray array = value.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QString where = QStringLiteral("%1 č. %2").arg(label).arg(i + 1);
        const QJsonObject o = array.at(i).toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!QStringList{QStringLiteral("id"), QStringLiteral("code"), QStringLiteral("name"),
                             QStringLiteral("order")}
                     .contains(it.key()))
                fail(where, QStringLiteral("neznámý údaj \"%1\"").arg(it.key()));
        CodeRow row;
        // A missing or non-integer id or order reads as 0 and then fails the positivity test
        // below.
        row.id = o.value(QStringLiteral("id")).toInt(0);
        row.code = o.value(QStringLiteral("code")).toString();
        row.name = o.value(QStringLiteral("name")).toString();
        row.order = o.value(QStringLiteral("order")).toInt(0);
        if (row.id <= 0 || row.code.isEmpty() || row.name.trimmed().isEmpty() || row.order <= 0)
            fail(where, QStringLiteral("je třeba uvést id, code, name a order"));
        if (ids.contains(row.id) || codes.contains(row.code))
            fail(where, QStringLiteral("id nebo code se opakuje"));
        ids.insert(row.id);
        codes.insert(row.code);
        rows.append(row);
    }
    return rows;
}

void Builder::parse(const QByteArray& data) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError) {
        const int line = int(data.left(error.offset).count('\n')) + 1;
        throw CheckCatalogueError(QStringLiteral("Katalog kontrol %1 nelze načíst (řádek %2): %3")
                                      .arg(m_source)
                                      .arg(line)
                                      .arg(error.errorString()));
    }
    if (!doc.isObject())
        fail(QStringLiteral("obsah"), QStringLiteral("soubor musí obsahovat objekt JSON"));
    const QJsonObject root = doc.object();
    // Only these top-level keys are allowed, and "note" is accepted and ignored.
    for (auto it = root.begin(); it != root.end(); ++it)
        if (!QStringList{QStringLiteral("types"), QStringLiteral("severities"), QStringLiteral("sections"),
                         QStringLiteral("note")}
                 .contains(it.key()))
            fail(QStringLiteral("obsah"), QStringLiteral("neznámý údaj \"%1\"").arg(it.key()));

    m_types = parseCodes(root, QStringLiteral("types"), QStringLiteral("typ kontroly"));
    QSet<int> typeIds;
    for (const CodeRow& t : m_types)
        typeIds.insert(t.id);
    // Comparing as sets demands exactly ids 1 to 4. Duplicates were already rejected, so neither
    // an extra id nor a missing one passes.
    if (typeIds != QSet<int>{TypeBinding, TypeRequired, TypeRange, TypeComparison})
        fail(QStringLiteral("typy kontrol"), QStringLiteral("musí být uvedeny právě typy 1 až 4"));
    // Severities may use any ids. A check without "severity" later falls back to the one with the
    // lowest order.
    m_severities = parseCodes(root, QStringLiteral("severities"), QStringLiteral("závažnost"));

    const QJsonValue sections = root.value(QStringLiteral("sections"));
    if (!sections.isArray())
        fail(QStringLiteral("obsah"), QStringLiteral("chybí seznam \"sections\""));
    // Sections are numbered from 1 in messages and processed in file order, which also fixes the
    // order of m_checks.
    const QJsonArray array = sections.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array.at(i).isObject())
            fail(QStringLiteral("oddíl č. %1").arg(i + 1), QStringLiteral("oddíl musí být objekt"));
        parseSection(array.at(i).toObject(), int(i + 1));
    }
}

// A missing or null value gives no variant and ok = true. A JSON number with an integral value
// from 1 to 4 gives that number: 3 yields 3, while 2.5, 0, 5 or the string "3" set ok = false.
std::optional<int> readVariant(const QJsonValue& value, bool* ok) {
    *ok = true;
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    const double v = value.toDouble(-1);
    if (!value.isDouble() || v != int(v) || v < 1 || v > 4) {
        *ok = false;
        return std::nullopt;
    }
    return int(v);
}

void Builder::parseSection(const QJsonObject& section, int sectionIndex) {
    // A section is labelled by its "section" title if it has one, otherwise by its position.
    const QString title = section.value(QStringLiteral("section")).toString();
    const QString label = title.isEmpty() ? QStringLiteral("oddíl č. %1").arg(sectionIndex)
                                          : QStringLiteral("oddíl „%1“").arg(title);
    for (auto it = section.begin(); it != section.end(); ++it)
        if (!QStringList{QStringLiteral("section"), QStringLiteral("variant"), QStringLiteral("checks"),
                         QStringLiteral("note")}
                 .contains(it.key()))
            fail(label, QStringLiteral("neznámý údaj \"%1\"").arg(it.key()));
    bool ok = true;
    // The section's variant is only a default for its checks, and a check's own "variant"
    // overrides it.
    const std::optional<int> variant = readVariant(section.value(QStringLiteral("variant")), &ok);
    if (!ok)
        fail(label, QStringLiteral("varianta musí být číslo 1 až 4"));
    const QJsonValue checks = section.value(QStringLiteral("checks"));
    if (!checks.isArray())
        fail(label, QStringLiteral("chybí seznam \"checks\""));
    const QJsonArray array = checks.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QString where = QStringLiteral("%1, kontrola č. %2").arg(label).arg(i + 1);
        if (!array.at(i).isObject())
            fail(where, QStringLiteral("kontrola musí být objekt"));
        parseCheck(array.at(i).toObject(), where, variant);
    }
}

// Reads an array of non-empty strings. A non-array gives an empty list with ok = false. A bad
// element is still appended but clears ok, so callers must test ok before using the list.
QStringList readNames(const QJsonValue& value, bool* ok) {
    *ok = value.isArray();
    QStringList names;
    for (const QJsonValue& v : value.toArray()) {
        if (!v.isString() || v.toString().isEmpty())
            *ok = false;
        names.append(v.toString());
    }
    return names;
}

// Unknown names fail instead of returning null, so callers never need a null check.
const Item* Builder::resolve(const QString& name, const QString& where) const {
    auto it = m_items.constFind(name);
    if (it == m_items.constEnd())
        fail(where, QStringLiteral("položka %1 není v katalogu položek (POLOZKA)").arg(name));
    return &it.value();
}

// Validates one JSON check and turns it into one or more Check rows through addCheck. The key
// whitelist comes first, then type, kind, severity, variants, text, range fields and related
// names. Last comes the single item/items/pairs form, which decides how many copies are added.
void Builder::parseCheck(const QJsonObject& o, const QString& where, std::optional<int> sectionVariant) {
    static const QStringList known{
        QStringLiteral("type"),         QStringLiteral("kind"),       QStringLiteral("item"),
        QStringLiteral("items"),        QStringLiteral("pairs"),      QStringLiteral("related"),
        QStringLiteral("severity"),     QStringLiteral("variant"),    QStringLiteral("variants"),
        QStringLiteral("text"),
        QStringLiteral("min"),          QStringLiteral("max"),        QStringLiteral("minInclusive"),
        QStringLiteral("maxInclusive"), QStringLiteral("nullAsZero"), QStringLiteral("note")};
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!known.contains(it.key()))
            fail(where, QStringLiteral("neznámý údaj \"%1\"").arg(it.key()));

    Check check;
    const QString type = o.value(QStringLiteral("type")).toString();
    static const QMap<QString, int> types{{QStringLiteral("binding"), TypeBinding},
                                          {QStringLiteral("required"), TypeRequired},
                                          {QStringLiteral("range"), TypeRange},
                                          {QStringLiteral("comparison"), TypeComparison}};
    if (!types.contains(type))
        fail(where, QStringLiteral("neznámý typ kontroly \"%1\"").arg(type));
    check.type = types.value(type);

    const QString kind = o.value(QStringLiteral("kind")).toString();
    // Binding kinds map to 1 nonstrict, 2 strict, 3 combination and 4 exclusion. addCheck relies
    // on 2, 3 and 4 by number.
    if (check.type == TypeBinding) {
        static const QMap<QString, int> kinds{{QStringLiteral("nonstrict"), 1},
                                              {QStringLiteral("strict"), 2},
                                              {QStringLiteral("combination"), 3},
                                              {QStringLiteral("exclusion"), 4}};
        if (!kinds.contains(kind))
            fail(where, QStringLiteral("neznámý druh vazby \"%1\"").arg(kind));
        check.kind = kinds.value(kind);
    } else if (check.type == TypeComparison) {
        static const QMap<QString, int> kinds{{QStringLiteral("<"), 1}, {QStringLiteral("<="), 2},
                                              {QStringLiteral(">"), 3}, {QStringLiteral(">="), 4},
                                              {QStringLiteral("="), 5}, {QStringLiteral("<>"), 6}};
        if (!kinds.contains(kind))
            fail(where, QStringLiteral("neznámý druh porovnání \"%1\"").arg(kind));
        check.kind = kinds.value(kind);
    } else if (o.contains(QStringLiteral("kind"))) {
        fail(where, QStringLiteral("druh (\"kind\") se uvádí jen u vazby a porovnání"));
    }

    const QString severity = o.value(QStringLiteral("severity")).toString();
    // With no severity given, the lowest-order severity is used. If the orders are 2, 1 and 3, the
    // one with order 1 is chosen. parseCodes guarantees the list is not empty, so first is set.
    if (severity.isEmpty()) {
        const CodeRow* first = nullptr;
        for (const CodeRow& s : m_severities)
            if (!first || s.order < first->order)
                first = &s;
        check.severity = first->id;
    } else {
        // Severity ids are positive, so an unknown code leaves 0 and is caught below.
        for (const CodeRow& s : m_severities)
            if (s.code == severity)
                check.severity = s.id;
        if (check.severity == 0)
            fail(where, QStringLiteral("neznámá závažnost \"%1\"").arg(severity));
    }

    bool ok = true;
    check.variant = readVariant(o.value(QStringLiteral("variant")), &ok);
    if (!ok)
        fail(where, QStringLiteral("varianta musí být číslo 1 až 4"));
    if (!check.variant)
        check.variant = sectionVariant;
    // A binding of a few variants: one check per variant, each reacting only in its own.
    QList<std::optional<int>> variants{check.variant};
    // "variants" is allowed only on a binding of a single "item" without "variant". It replaces
    // the one inherited variant, so "variants": [1, 3] produces two checks fixed to variants 1 and
    // 3.
    if (o.contains(QStringLiteral("variants"))) {
        if (o.contains(QStringLiteral("variant")) || check.type != TypeBinding || !o.contains(QStringLiteral("item")))
            fail(where, QStringLiteral("\"variants\" se uvádí jen u vazby jedné položky, bez \"variant\""));
        variants.clear();
        const QJsonValue list = o.value(QStringLiteral("variants"));
        for (const QJsonValue& v : list.toArray()) {
            const std::optional<int> n = readVariant(v, &ok);
            if (!ok || !n || variants.contains(n))
                fail(where, QStringLiteral("\"variants\" musí být seznam různých čísel 1 až 4"));
            variants.append(n);
        }
        // A non-array "variants" yields no elements, so it fails here as an empty list.
        if (!list.isArray() || variants.isEmpty())
            fail(where, QStringLiteral("\"variants\" musí být seznam různých čísel 1 až 4"));
    }

    // A missing text is empty. addCheck later accepts that only for bindings and required checks.
    check.text = o.value(QStringLiteral("text")).toString();
    if (o.contains(QStringLiteral("text")) && !o.value(QStringLiteral("text")).isString())
        fail(where, QStringLiteral("text musí být řetězec"));

    // Type errors in the range keys are reported before the question of whether they belong to
    // this type at all.
    for (const QString& key : {QStringLiteral("min"), QStringLiteral("max")})
        if (o.contains(key) && !o.value(key).isDouble())
            fail(where, QStringLiteral("\"%1\" musí být číslo").arg(key));
    for (const QString& key :
         {QStringLiteral("minInclusive"), QStringLiteral("maxInclusive"), QStringLiteral("nullAsZero")})
        if (o.contains(key) && !o.value(key).isBool())
            fail(where, QStringLiteral("\"%1\" musí být true nebo false").arg(key));
    if (check.type == TypeRange) {
        if (o.contains(QStringLiteral("min")))
            check.min = o.value(QStringLiteral("min")).toDouble();
        if (o.contains(QStringLiteral("max")))
            check.max = o.value(QStringLiteral("max")).toDouble();
        // Bounds default to inclusive and an unfilled value is not treated as zero. At least one
        // bound is required, and min must not exceed max, so min 5 with max 5 is allowed.
        check.minInclusive = o.value(QStringLiteral("minInclusive")).toBool(true);
        check.maxInclusive = o.value(QStringLiteral("maxInclusive")).toBool(true);
        check.nullAsZero = o.value(QStringLiteral("nullAsZero")).toBool(false);
        if (!check.min && !check.max)
            fail(where, QStringLiteral("rozsah musí mít alespoň jednu mez"));
        if (check.min && check.max && *check.min > *check.max)
            fail(where, QStringLiteral("dolní mez je větší než horní"));
    } else {
        for (const QString& key :
             {QStringLiteral("min"), QStringLiteral("max"), QStringLiteral("minInclusive"),
              QStringLiteral("maxInclusive"), QStringLiteral("nullAsZero")})
            if (o.contains(key))
                fail(where, QStringLiteral("\"%1\" se uvádí jen u rozsahu").arg(key));
    }

    QStringList related;
    if (o.contains(QStringLiteral("related"))) {
        related = readNames(o.value(QStringLiteral("related")), &ok);
        if (!ok)
            fail(where, QStringLiteral("\"related\" musí být seznam názvů položek"));
    }

    // Each check names its items in exactly one of three ways: one "item", a list "items", or
    // "pairs".
    const int forms = int(o.contains(QStringLiteral("item"))) + int(o.contains(QStringLiteral("items"))) +
                      int(o.contains(QStringLiteral("pairs")));
    if (forms != 1)
        fail(where, QStringLiteral("uveďte právě jedno z \"item\", \"items\" a \"pairs\""));
    if (o.contains(QStringLiteral("item"))) {
        const QString item = o.value(QStringLiteral("item")).toString();
        if (item.isEmpty())
            fail(where, QStringLiteral("\"item\" musí být název položky"));
        // Without "variants" this loop runs once, with the check's own or inherited variant.
        for (const std::optional<int>& variant : std::as_const(variants)) {
            check.variant = variant;
            check.where = where;
            QStringList shownRelated = related;
            if (o.contains(QStringLiteral("variants"))) {
                // Each variant's copy relates the details that variant shows.
                check.where = QStringLiteral("%1 (varianta %2)").arg(where).arg(*variant);
                // Related names are still resolved here, so an unknown name fails even when it
                // would be filtered out.
                shownRelated.clear();
                for (const QString& name : std::as_const(related))
                    if (resolve(name, check.where)->appliesTo(*variant))
                        shownRelated << name;
            }
            addCheck(check, item, shownRelated);
        }
    } else if (o.contains(QStringLiteral("items"))) {
        const QStringList items = readNames(o.value(QStringLiteral("items")), &ok);
        if (!ok || items.isEmpty())
            fail(where, QStringLiteral("\"items\" musí být neprázdný seznam názvů položek"));
        // Each listed item gets its own copy of the check, with the same related items.
        for (const QString& item : items) {
            check.where = QStringLiteral("%1 (%2)").arg(where, item);
            addCheck(check, item, related);
        }
    } else {
        if (check.type != TypeComparison || !related.isEmpty())
            fail(where, QStringLiteral("\"pairs\" se uvádí jen u porovnání, bez \"related\""));
        const QJsonArray pairs = o.value(QStringLiteral("pairs")).toArray();
        if (pairs.isEmpty())
            fail(where, QStringLiteral("\"pairs\" musí být neprázdný seznam"));
        // In each pair the first name is the main item and the rest are compared with it. ["A.X",
        // "B.Y", "C.Z"] compares A.X with B.Y and C.Z.
        for (const QJsonValue& pair : pairs) {
            QStringList names = readNames(pair, &ok);
            if (!ok || names.size() < 2)
                fail(where,
                     QStringLiteral("každý prvek \"pairs\" musí uvést hlavní a alespoň jednu další položku"));
            const QString item = names.takeFirst();
            check.where = QStringLiteral("%1 (%2)").arg(where, item);
            addCheck(check, item, names);
        }
    }
}

// Completes and validates one check. check is taken by value, so the several calls from one JSON
// check each get an independent copy. The steps are: resolve the items, work out the variant
// scope, apply the type-specific rules, check and expand the text, reject a duplicate, and append.
void Builder::addCheck(Check check, const QString& mainName, const QStringList& relatedNames) {
    const QString& where = check.where;
    check.main = resolve(mainName, where);
    for (const QString& name : relatedNames) {
        const Item* item = resolve(name, where);
        // The main item must not reappear among the related ones, and no related item may be
        // listed twice.
        if (item == check.main || check.related.contains(item))
            fail(where, QStringLiteral("položka %1 je v kontrole uvedena vícekrát").arg(name));
        check.related.append(item);
    }

    // The variants in which the check runs: the one it names, or every variant that has the main item.
    QList<int> scope;
    if (check.variant) {
        if (!check.main->appliesTo(*check.variant))
            fail(where, QStringLiteral("položka %1 není součástí varianty %2, kontrola by se neprovedla")
                            .arg(mainName)
                            .arg(*check.variant));
        scope.append(*check.variant);
    } else {
        // Without a variant, the scope is every variant whose code for the main item is non-empty.
        // An item coded for variants 2 and 4 runs in {2, 4}.
        for (int v = 1; v <= 4; ++v)
            if (check.main->appliesTo(v))
                scope.append(v);
        if (scope.isEmpty())
            fail(where, QStringLiteral("položka %1 není součástí žádné varianty, kontrola by se neprovedla")
                            .arg(mainName));
    }
    // Each related item must belong to at least one variant of the scope. Otherwise it could never
    // take part in the check.
    for (const Item* item : std::as_const(check.related)) {
        bool inScope = false;
        for (int v : scope)
            inScope = inScope || item->appliesTo(v);
        if (!inScope)
            fail(where,
                 QStringLiteral("položka %1 není součástí žádné varianty, ve které se kontrola provádí")
                     .arg(item->name));
    }

    switch (check.type) {
    case TypeBinding:
        if (check.related.isEmpty())
            fail(where, QStringLiteral("vazba musí mít alespoň jednu doplňující položku"));
        // Kind 3 is a combination binding.
        if (check.kind == 3 && check.related.size() < 2)
            fail(where, QStringLiteral("kombinační vazba musí mít alespoň dvě doplňující položky"));
        // A binding reacts to edits of the agreements of the variant it names, or of every variant.
        // Where it reacts, it must not write an answer the variant does not show: the question of a
        // detail shown there (strict, non-strict, combination), the alternatives of a question shown
        // there (exclusion). And a strict binding answers "ano" only while a detail is given, a
        // combination only with two of them: a variant that shows the question must show enough.
        for (int v = 1; v <= 4; ++v) {
            if (check.variant && *check.variant != v)
                continue;
            int shown = 0;
            for (const Item* item : std::as_const(check.related))
                shown += item->appliesTo(v) ? 1 : 0;
            // For an exclusion, every variant that shows the main question must also show all of
            // its related alternatives.
            if (check.kind == 4) {
                if (check.main->appliesTo(v) && shown < check.related.size())
                    fail(where, QStringLiteral("vazba by ve variantě %1 zapsala odpověď, kterou varianta "
                                               "nezobrazuje (doplňující položky otázky %2)")
                                    .arg(v)
                                    .arg(mainName));
                continue;
            }
            // Where the main question is not shown, a binding may have no shown related detail in
            // that variant, since acting on one would answer a hidden question.
            if (!check.main->appliesTo(v)) {
                if (shown > 0)
                    fail(where, QStringLiteral("vazba by ve variantě %1 zapsala odpověď otázky %2, kterou "
                                               "varianta nezobrazuje")
                                    .arg(v)
                                    .arg(mainName));
                continue;
            }
            // A strict binding (2) needs one shown detail, a combination (3) needs two, and a
            // non-strict binding (1) needs none. A combination with only one related item shown in
            // variant 2 fails there.
            const int needed = check.kind == 2 ? 1 : check.kind == 3 ? 2 : 0;
            if (shown < needed)
                fail(where, QStringLiteral("ve variantě %1 nemá otázka %2 dost doplňujících položek, "
                                           "odpověď „ano“ by nešla zadat")
                                .arg(v)
                                .arg(mainName));
        }
        // A question nested under another one reacts first: when its own binding refuses an edit, the
        // binding of the question above must not have acted on it already.
        // (An exclusion neither refuses an edit nor reacts to one of its alternatives.)
        for (const Check& earlier : std::as_const(m_checks))
            if (check.kind != 4 && earlier.type == TypeBinding && earlier.kind != 4 &&
                earlier.related.contains(check.main) &&
                (!earlier.variant || !check.variant || *earlier.variant == *check.variant))
                fail(where, QStringLiteral("vazba otázky %1 musí být uvedena před vazbou otázky %2, pod kterou "
                                           "patří")
                                .arg(mainName, earlier.main->name));
        break;
    // A comparison needs at least one item to compare against, whether it came from "related" or
    // from a pair.
    case TypeComparison:
        if (check.related.isEmpty())
            fail(where, QStringLiteral("porovnání musí mít alespoň jednu položku, se kterou se porovnává"));
        break;
    // Required and range checks concern only their main item.
    default:
        if (!check.related.isEmpty())
            fail(where, QStringLiteral("tento typ kontroly nemá další položky (\"related\")"));
        break;
    }

    // Bindings and entry-required checks fill placeholders into their text when it is shown, so a stray
    // per cent sign would be taken for one; range and comparison messages are shown as stored and must
    // say something.
    if (check.type == TypeBinding || check.type == TypeRequired) {
        if (check.text.contains(QLatin1Char('%')))
            fail(where, QStringLiteral("text vazby a povinného zadání nesmí obsahovat znak %"));
    } else if (check.text.trimmed().isEmpty()) {
        fail(where, QStringLiteral("kontrola rozsahu a porovnání musí mít text"));
    }
    // {item} becomes the main item's NAZEV and {related} becomes the related names joined by " +
    // ". With two or more related items each name is quoted, as in „A“ + „B“. Any brace left
    // afterwards is an unknown placeholder and fails.
    check.text = expandText(check);
    if (check.text.contains(QLatin1Char('{')) || check.text.contains(QLatin1Char('}')))
        fail(where, QStringLiteral("text obsahuje neznámou značku: %1").arg(check.text));

    // The identity covers type, kind, variant, main item, related items in order, and the bounds.
    // Checks differing only in severity, text or inclusiveness therefore count as duplicates, for
    // example "3|0||T.P|min0|max10".
    QStringList signature{QString::number(check.type), QString::number(check.kind),
                          check.variant ? QString::number(*check.variant) : QString(), check.main->name};
    for (const Item* item : std::as_const(check.related))
        signature.append(item->name);
    if (check.min)
        signature.append(QStringLiteral("min") + QString::number(*check.min));
    if (check.max)
        signature.append(QStringLiteral("max") + QString::number(*check.max));
    const QString key = signature.join(QLatin1Char('|'));
    if (m_signatures.contains(key))
        fail(where, QStringLiteral("stejná kontrola je v katalogu již uvedena"));
    m_signatures.insert(key);

    m_checks.append(check);
}

QString Builder::expandText(const Check& check) {
    QString text = check.text;
    text.replace(QStringLiteral("{item}"), check.main->nazev);
    QStringList names;
    for (const Item* item : check.related)
        names.append(check.related.size() > 1 ? QStringLiteral("„%1“").arg(item->nazev) : item->nazev);
    text.replace(QStringLiteral("{related}"), names.join(QStringLiteral(" + ")));
    return text;
}

// Writes the parsed catalogue. Every one of the four target tables must be empty first, because
// the catalogue assigns all of their ids itself.
int Builder::write() {
    for (const QString& table : {QStringLiteral("TYPKONTROLY"), QStringLiteral("ZAVAZNOSTKONTROLY"),
                                 QStringLiteral("KONTROLA"), QStringLiteral("POLOZKAKONTROLY")}) {
        Statement count = m_db.prepare(QStringLiteral("SELECT count(*) FROM %1").arg(table));
        if (count.step() && count.value(0).toLongLong() != 0)
            throw CheckCatalogueError(
                QStringLiteral("Tabulka %1 již obsahuje řádky; katalog kontrol ji plní celou.").arg(table));
    }

    // The savepoint lets a failed insert undo the rows written before it without touching the
    // caller's other work.
    m_db.execute(QStringLiteral("SAVEPOINT check_catalogue"));
    try {
        Statement type = m_db.prepare(QStringLiteral(
            "INSERT INTO TYPKONTROLY (ID_TYPKONTROLY, KOD, NAZEV, PORADI) VALUES (?, ?, ?, ?)"));
        for (const CodeRow& row : std::as_const(m_types)) {
            type.bindAll({row.id, row.code, row.name, row.order});
            type.step();
            type.reset();
        }
        Statement severity = m_db.prepare(QStringLiteral(
            "INSERT INTO ZAVAZNOSTKONTROLY (ID_ZAVAZNOSTKONTROLY, KOD, NAZEV, PORADI) VALUES (?, ?, ?, ?)"));
        for (const CodeRow& row : std::as_const(m_severities)) {
            severity.bindAll({row.id, row.code, row.name, row.order});
            severity.step();
            severity.reset();
        }
        Statement kontrola = m_db.prepare(QStringLiteral(
            "INSERT INTO KONTROLA (ID_KONTROLA, ID_TYPKONTROLY, ID_ZAVAZNOSTKONTROLY, ID_TYPSUBJ, \"TEXT\", "
            "ID_POLOZKA, ID_TYPVAZBY, ID_TYPPOROVNANI, \"MIN\", MIN_VCETNE, \"MAX\", MAX_VCETNE, "
            "NEVYPLNENO_NULA) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        Statement related = m_db.prepare(
            QStringLiteral("INSERT INTO POLOZKAKONTROLY (ID_KONTROLA, ID_POLOZKA) VALUES (?, ?)"));
        // KONTROLA ids run from 1 in m_checks order, so the file order fixes them. The
        // POLOZKAKONTROLY rows of a check reuse that id.
        int id = 0;
        for (const Check& check : std::as_const(m_checks)) {
            ++id;
            const bool range = check.type == TypeRange;
            // Columns that do not apply to the type are written as NULL. Inclusive flags are false
            // when their bound is missing, and nullAsZero is false outside range checks.
            kontrola.bindAll({
                id,
                check.type,
                check.severity,
                check.variant ? QVariant(*check.variant) : QVariant(),
                check.text,
                check.main->id,
                check.type == TypeBinding ? QVariant(check.kind) : QVariant(),
                check.type == TypeComparison ? QVariant(check.kind) : QVariant(),
                range && check.min ? QVariant(*check.min) : QVariant(),
                range && check.min ? check.minInclusive : false,
                range && check.max ? QVariant(*check.max) : QVariant(),
                range && check.max ? check.maxInclusive : false,
                range && check.nullAsZero,
            });
            kontrola.step();
            kontrola.reset();
            // Related items are inserted in the order the check lists them.
            for (const Item* item : check.related) {
                related.bindAll({id, item->id});
                related.step();
                related.reset();
            }
        }
    } catch (...) {
        // A failed write has been rolled back by the connection already.
        if (m_db.inTransaction())
            m_db.execute(QStringLiteral("ROLLBACK TO check_catalogue; RELEASE check_catalogue"));
        throw;
    }
    m_db.execute(QStringLiteral("RELEASE check_catalogue"));
    // The count is of stored checks after expansion by variants, items and pairs, not of JSON
    // check objects.
    return int(m_checks.size());
}

} // namespace

// This is the catalogue compiled into the application's Qt resources.
QString CheckCatalogue::deliveredPath() {
    return QStringLiteral(":/checks/checks.json");
}

int CheckCatalogue::Write(Connection& db) {
    return Generate(db, deliveredPath());
}

// The path is also used as the source name in every error message.
int CheckCatalogue::Generate(Connection& db, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CheckCatalogueError(
            QStringLiteral("Katalog kontrol %1 nelze otevřít: %2").arg(path, file.errorString()));
    return GenerateFromData(db, file.readAll(), path);
}

// The step order is required: items must be loaded before parsing resolves names, and parsing must
// finish before anything is written.
int CheckCatalogue::GenerateFromData(Connection& db, const QByteArray& data, const QString& source) {
    Builder builder(db, source);
    builder.loadItems();
    builder.parse(data);
    return builder.write();
}

} // namespace mero

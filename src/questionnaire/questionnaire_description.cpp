/*
 * Loads the JSON description of each questionnaire variant into a tree of tabs, sections and
 * nodes. It checks every key and value, and it resolves one display name for each bound column
 * across all variants. A Parser handles one variant file: it walks the JSON recursively, and on
 * the first problem it throws with the location path. For each bound column it records an Item,
 * plus a PendingName that says how to name it. load() merges the variants, settles names in two
 * passes (explicit, then derived) and writes them back into items and cells. The accessors below
 * then answer lookups by variant number, column and name.
 */
#include "questionnaire/questionnaire_description.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSet>

namespace mero {

namespace {

// The only tables a column reference may name; columnRef() rejects any other table.
const QStringList& questionnaireTables() {
    static const QStringList tables = {QStringLiteral("KS"),       QStringLiteral("SPOLUP"),
                                       QStringLiteral("ZAMEST"),   QStringLiteral("PRDOBA"),
                                       QStringLiteral("PREKAZKY"), QStringLiteral("MZN"),
                                       QStringLiteral("MZT"),      QStringLiteral("PRIPLAT"),
                                       QStringLiteral("ODMENY"),   QStringLiteral("SF")};
    return tables;
}

// Name resolution runs over all variants: an explicit name given in any variant holds for the
// column everywhere; a detail without one is named after its question.
struct PendingName {
    int item = -1; // index into Variant::items
    QString explicitName;
    ColumnRef parent;    // the question the detail belongs to
    QString captionPart; // caption cleaned for a derived name
    QString layoutName;  // name made from the name of a special layout
    // Only details may get a name derived from their parent question's name.
    bool detail = false;
};

// Parses a single variant. parse() moves its variant out, and the column and number sets are per
// instance, so one instance serves one parse. The caller reads pending afterwards.
class Parser {
public:
    explicit Parser(QString source) : m_source(std::move(source)) {}

    Variant parse(const QByteArray& json);
    std::vector<PendingName> pending;

private:
    // Throws DescriptionError naming the source, the problem and the current path. The path parts
    // are joined with slashes; an empty path prints the root marker instead.
    [[noreturn]] void fail(const QString& what) const {
        throw DescriptionError(
            QStringLiteral("Chybný popis dotazníku %1: %2 (místo: %3)")
                .arg(m_source, what,
                     m_path.isEmpty() ? QStringLiteral("kořen") : m_path.join(QStringLiteral(" / "))));
    }

    // Pushes a path part for the guard's lifetime. Because fail() throws while guards are alive,
    // unwinding pops the parts again.
    struct PathGuard {
        PathGuard(QStringList& path, const QString& part) : m_path(path) { m_path.append(part); }
        ~PathGuard() { m_path.removeLast(); }
        QStringList& m_path;
    };

    // Rejects every key outside the allowed list, so a misspelt key fails instead of being
    // ignored.
    void allowKeys(const QJsonObject& object, const QStringList& keys) const {
        for (auto it = object.begin(); it != object.end(); ++it)
            if (!keys.contains(it.key()))
                fail(QStringLiteral("neznámý klíč „%1“").arg(it.key()));
    }

    // Absent optional text gives an empty string. A present value must be a string. An empty
    // string passes even when the value is required.
    QString text(const QJsonObject& object, const QString& key, bool required) const {
        const QJsonValue value = object.value(key);
        if (value.isUndefined()) {
            if (required)
                fail(QStringLiteral("chybí hodnota „%1“").arg(key));
            return QString();
        }
        if (!value.isString())
            fail(QStringLiteral("hodnota „%1“ musí být text").arg(key));
        return value.toString();
    }

    // Absent flags are false; present ones must be JSON booleans.
    bool flag(const QJsonObject& object, const QString& key) const {
        const QJsonValue value = object.value(key);
        if (value.isUndefined())
            return false;
        if (!value.isBool())
            fail(QStringLiteral("hodnota „%1“ musí být true nebo false").arg(key));
        return value.toBool();
    }

    // Integers are always required, because an absent value is not a double and fails. A value
    // passes only if it equals its int conversion: 3.0 gives 3, while 2.5 or a number outside int
    // range fails.
    int integer(const QJsonObject& object, const QString& key) const {
        const QJsonValue value = object.value(key);
        if (!value.isDouble() || value.toDouble() != double(value.toInt()))
            fail(QStringLiteral("hodnota „%1“ musí být celé číslo").arg(key));
        return value.toInt();
    }

    // A missing object fails just like a value of the wrong type.
    QJsonObject object(const QJsonObject& parent, const QString& key) const {
        const QJsonValue value = parent.value(key);
        if (!value.isObject())
            fail(QStringLiteral("hodnota „%1“ musí být objekt").arg(key));
        return value.toObject();
    }

    // An absent optional array gives an empty array. A required array must be present and must be
    // an array.
    QJsonArray array(const QJsonObject& parent, const QString& key, bool required) const {
        const QJsonValue value = parent.value(key);
        if (value.isUndefined() && !required)
            return QJsonArray();
        if (!value.isArray())
            fail(QStringLiteral("hodnota „%1“ musí být seznam").arg(key));
        return value.toArray();
    }

    QJsonObject element(const QJsonValue& value) const {
        if (!value.isObject())
            fail(QStringLiteral("prvek seznamu musí být objekt"));
        return value.toObject();
    }

    // Accepts only uppercase TABLE.COLUMN, each part starting with a letter followed by letters,
    // digits or underscores, e.g. MZT.X_1. Lowercase or a missing dot fails before the table
    // check.
    ColumnRef columnRef(const QString& text) const {
        static const QRegularExpression pattern(QStringLiteral("^([A-Z][A-Z0-9_]*)\\.([A-Z][A-Z0-9_]*)$"));
        const auto match = pattern.match(text);
        if (!match.hasMatch())
            fail(QStringLiteral("sloupec „%1“ není ve tvaru TABULKA.SLOUPEC").arg(text));
        ColumnRef ref{match.captured(1), match.captured(2)};
        if (!questionnaireTables().contains(ref.table))
            fail(QStringLiteral("tabulka „%1“ není tabulkou dotazníku").arg(ref.table));
        return ref;
    }

    // Maps the JSON control names to kinds. "none" is not among them; an absent control already
    // means none.
    ControlKind controlKind(const QString& text) const {
        static const QHash<QString, ControlKind> kinds = {
            {QStringLiteral("yesno"), ControlKind::YesNo},  {QStringLiteral("number"), ControlKind::Number},
            {QStringLiteral("memo"), ControlKind::Memo},    {QStringLiteral("date"), ControlKind::Date},
            {QStringLiteral("info"), ControlKind::Info},    {QStringLiteral("flag"), ControlKind::Flag},
            {QStringLiteral("lookup"), ControlKind::Lookup}};
        const auto it = kinds.find(text);
        if (it == kinds.end())
            fail(QStringLiteral("neznámý druh ovládacího prvku „%1“").arg(text));
        return it.value();
    }

    // A number is dot-separated positive integers without leading zeros. Under a non-empty context
    // it must extend the context: context 3 accepts 3.1 and 3.1.2 but rejects 3, 31 and 4.1.
    void checkNumber(const QString& number, const QString& context) const {
        static const QRegularExpression pattern(QStringLiteral("^[1-9][0-9]*(\\.[1-9][0-9]*)*$"));
        if (!pattern.match(number).hasMatch())
            fail(QStringLiteral("číslo „%1“ není ve tvaru 1.2.3").arg(number));
        if (!context.isEmpty() && !number.startsWith(context + QLatin1Char('.')))
            fail(QStringLiteral("číslo „%1“ nepatří pod „%2“").arg(number, context));
    }

    // Shown numbers and lettered codes share one set per variant. So 2.1 and a lettered 2.1a may
    // each appear only once in a variant.
    void claimNumber(const QString& shown) {
        if (m_shownNumbers.contains(shown))
            fail(QStringLiteral("číslo otázky „%1“ je uvedeno dvakrát").arg(shown));
        m_shownNumbers.insert(shown);
    }

    // Adds an item for a bound column and remembers how to name it.
    void addItem(const ColumnRef& column, ControlKind control, const QString& code, const QString& caption,
                 const QString& unit, const QString& name, bool detail, const ColumnRef& parent,
                 const QString& layoutName = QString()) {
        // A column may be described only once per variant. The same column in several variants is
        // expected; load() merges those.
        if (m_seenColumns.contains(column.text()))
            fail(QStringLiteral("sloupec %1 je ve variantě popsán vícekrát").arg(column.text()));
        m_seenColumns.insert(column.text());
        Item item;
        item.column = column;
        item.control = control;
        item.code = code;
        item.caption = caption;
        item.unit = unit;
        item.detail = detail;
        // Each item records the tab being parsed when it was added.
        item.tab = m_tab;
        m_variant.items.append(item);
        PendingName p;
        // The pending entry refers to its item by index. The index stays valid because items are
        // only appended.
        p.item = m_variant.items.size() - 1;
        p.explicitName = name;
        p.layoutName = layoutName;
        p.parent = parent;
        p.detail = detail;
        // Cleans the caption for a derived name: trim, drop a leading "pokud ano, " and then a
        // leading "- ", drop one trailing colon, and trim again. For example, "  - počet:" becomes
        // "počet".
        QString part = caption.trimmed();
        if (part.startsWith(QStringLiteral("pokud ano, ")))
            part = part.mid(11);
        if (part.startsWith(QStringLiteral("- ")))
            part = part.mid(2);
        if (part.endsWith(QLatin1Char(':')))
            part.chop(1);
        p.captionPart = part.trimmed();
        pending.push_back(p);
    }

    // Builds a cell from the object's caption and unit plus the given column text. The cell is
    // registered as an item just like a bound question.
    Cell cell(const QJsonObject& o, const QString& code, const QString& columnText, const QString& name,
              ControlKind control, bool detail, const ColumnRef& parent,
              const QString& layoutName = QString()) {
        Cell c;
        c.caption = text(o, QStringLiteral("caption"), false);
        c.column = columnRef(columnText);
        c.control = control;
        c.unit = text(o, QStringLiteral("unit"), false);
        c.name = name;
        addItem(c.column, control, code, c.caption, c.unit, name, detail, parent, layoutName);
        return c;
    }

    std::vector<Node> nodes(const QJsonArray& content, const QString& context, const QString& numberContext,
                            const ColumnRef& parent);
    Node node(const QJsonObject& o, const QString& context, const QString& numberContext,
              const ColumnRef& parent);
    void tariffTable(Node& node, const QJsonObject& o, const QString& code);
    void rewardGrid(Node& node, const QJsonObject& o, const QString& code, const ColumnRef& parent);
    void fundUses(Node& node, const QJsonObject& o, const QString& code);

    QString m_source;
    QStringList m_path;
    Variant m_variant;
    QString m_tab;
    QSet<QString> m_seenColumns;
    QSet<QString> m_shownNumbers;
};

// Reads the root fields first, then the tabs and sections recursively. printOmit can only be
// checked last, once every tab has registered its columns.
Variant Parser::parse(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        fail(QStringLiteral("neplatný JSON na pozici %1: %2").arg(error.offset).arg(error.errorString()));
    if (!document.isObject())
        fail(QStringLiteral("popis varianty musí být objekt"));
    const QJsonObject root = document.object();
    allowKeys(root, {QStringLiteral("variant"), QStringLiteral("sheetClass"), QStringLiteral("document"),
                     QStringLiteral("description"), QStringLiteral("sphere"), QStringLiteral("caption"),
                     QStringLiteral("size"), QStringLiteral("notes"), QStringLiteral("survey"),
                     QStringLiteral("printOmit"), QStringLiteral("tabs")});
    // Variant numbers are limited to 1–4, the same range the catalogue rows iterate.
    m_variant.number = integer(root, QStringLiteral("variant"));
    if (m_variant.number < 1 || m_variant.number > 4)
        fail(QStringLiteral("varianta musí být 1 až 4"));
    m_variant.sheetClass = text(root, QStringLiteral("sheetClass"), true);
    m_variant.document = text(root, QStringLiteral("document"), true);
    if (m_variant.document != QStringLiteral("KS") && m_variant.document != QStringLiteral("VP"))
        fail(QStringLiteral("dokument musí být KS nebo VP"));
    m_variant.description = text(root, QStringLiteral("description"), true);
    m_variant.sphere = text(root, QStringLiteral("sphere"), true);
    {
        PathGuard g(m_path, QStringLiteral("caption"));
        const QJsonObject caption = object(root, QStringLiteral("caption"));
        allowKeys(caption, {QStringLiteral("format"), QStringLiteral("arguments")});
        m_variant.captionFormat = text(caption, QStringLiteral("format"), true);
        for (const QJsonValue& a : array(caption, QStringLiteral("arguments"), true)) {
            if (!a.isString())
                fail(QStringLiteral("argument titulku musí být text"));
            m_variant.captionArguments.append(a.toString());
        }
        // Each %s in the format needs exactly one argument, so "%s / %s" with one argument fails.
        // windowCaption() fills the placeholders in order.
        if (m_variant.captionFormat.count(QStringLiteral("%s")) != m_variant.captionArguments.size())
            fail(QStringLiteral("počet argumentů neodpovídá formátu titulku"));
    }
    {
        PathGuard g(m_path, QStringLiteral("size"));
        const QJsonObject size = object(root, QStringLiteral("size"));
        allowKeys(size, {QStringLiteral("width"), QStringLiteral("height")});
        m_variant.width = integer(size, QStringLiteral("width"));
        m_variant.height = integer(size, QStringLiteral("height"));
    }
    // The notes column is required and validated, but it is not registered as an item, so it does
    // not count as shown.
    m_variant.notes = columnRef(text(root, QStringLiteral("notes"), true));
    m_variant.survey = text(root, QStringLiteral("survey"), false);
    // Columns left out of print. Each one must also be shown by this variant; that check runs
    // after all tabs.
    for (const QJsonValue& c : array(root, QStringLiteral("printOmit"), false)) {
        if (!c.isString())
            fail(QStringLiteral("sloupec vynechaný v tisku musí být text"));
        m_variant.printOmit.append(columnRef(c.toString()));
    }

    QSet<QString> tabNames;
    // lastSection carries over between tabs, so section numbering continues from one tab to the
    // next.
    int lastSection = 0;
    const QJsonArray tabs = array(root, QStringLiteral("tabs"), true);
    if (tabs.isEmpty())
        fail(QStringLiteral("varianta nemá žádnou záložku"));
    for (const QJsonValue& tv : tabs) {
        const QJsonObject to = element(tv);
        Tab tab;
        tab.name = text(to, QStringLiteral("name"), true);
        // The tab name is read before this guard, so a missing or wrong name is reported one level
        // up.
        PathGuard g(m_path, tab.name);
        allowKeys(to, {QStringLiteral("name"), QStringLiteral("caption"), QStringLiteral("sections")});
        if (tabNames.contains(tab.name))
            fail(QStringLiteral("záložka je uvedena dvakrát"));
        tabNames.insert(tab.name);
        tab.caption = text(to, QStringLiteral("caption"), true);
        // Set before the tab's sections are parsed, so every item added below records this tab.
        m_tab = tab.name;
        const QJsonArray sections = array(to, QStringLiteral("sections"), true);
        if (sections.isEmpty())
            fail(QStringLiteral("záložka nemá žádný oddíl"));
        for (const QJsonValue& sv : sections) {
            const QJsonObject so = element(sv);
            Section section;
            section.number = text(so, QStringLiteral("section"), true);
            PathGuard gs(m_path, QStringLiteral("oddíl ") + section.number);
            allowKeys(so, {QStringLiteral("section"), QStringLiteral("heading"), QStringLiteral("continued"),
                           QStringLiteral("printHeading"), QStringLiteral("content")});
            section.heading = text(so, QStringLiteral("heading"), true);
            section.continued = flag(so, QStringLiteral("continued"));
            // A printed heading is required unless the section is continued. A continued section
            // must not have one. Every other section's heading must begin with its number, a dot
            // and a space, e.g. "3. " for section 3.
            section.printHeading = text(so, QStringLiteral("printHeading"), !section.continued);
            if (section.continued && !section.printHeading.isEmpty())
                fail(QStringLiteral("pokračující oddíl nemá vlastní tištěný nadpis"));
            if (!section.continued && !section.printHeading.startsWith(section.number + QStringLiteral(". ")))
                fail(QStringLiteral("tištěný nadpis musí začínat číslem oddílu"));
            bool ok = false;
            const int n = section.number.toInt(&ok);
            if (!ok || n < 1)
                fail(QStringLiteral("číslo oddílu musí být kladné celé číslo"));
            // A non-continued section must take the next number, and a continued one repeats the
            // last number. So 1, 2, 2 (continued), 3 passes, while a first section numbered 2 or
            // marked continued fails.
            if (section.continued ? n != lastSection : n != lastSection + 1)
                fail(section.continued ? QStringLiteral("pokračující oddíl musí navazovat na předchozí oddíl")
                                       : QStringLiteral("oddíly musí být číslovány postupně od 1"));
            lastSection = n;
            // Section content is coded and numbered under the section number, and it starts with
            // no parent column.
            section.nodes = nodes(array(so, QStringLiteral("content"), true), section.number, section.number,
                                  ColumnRef());
            tab.sections.push_back(std::move(section));
        }
        m_variant.tabs.push_back(std::move(tab));
    }
    // Runs after all tabs, so a column shown in any tab counts.
    for (const ColumnRef& c : std::as_const(m_variant.printOmit))
        if (!m_seenColumns.contains(c.text()))
            fail(QStringLiteral("sloupec %1 vynechaný v tisku varianta nezobrazuje").arg(c.text()));
    // Moves the variant out, leaving this parser's copy empty; pending stays for the caller.
    return std::move(m_variant);
}

// Adds the 1-based position to the path, so errors point to the n-th element.
std::vector<Node> Parser::nodes(const QJsonArray& content, const QString& context,
                                const QString& numberContext, const ColumnRef& parent) {
    std::vector<Node> out;
    int index = 0;
    for (const QJsonValue& v : content) {
        PathGuard g(m_path, QString::number(++index));
        out.push_back(node(element(v), context, numberContext, parent));
    }
    return out;
}

// The kind is chosen by the first of subsection, text, tariffTable, rewardGrid and fundUses
// present in the object, in that order. Anything else is a question. Each kind then checks the
// keys it allows.
Node Parser::node(const QJsonObject& o, const QString& context, const QString& numberContext,
                  const ColumnRef& parent) {
    Node n;
    // A subsection's number must extend the enclosing number and be unused. Its number becomes
    // both the code and number context for its children. Children get no parent column, so a
    // detail cannot attach to a question across a subsection.
    if (o.contains(QStringLiteral("subsection"))) {
        n.kind = Node::Kind::Subsection;
        allowKeys(o, {QStringLiteral("subsection"), QStringLiteral("heading"), QStringLiteral("printHeading"),
                      QStringLiteral("content")});
        n.number = text(o, QStringLiteral("subsection"), true);
        checkNumber(n.number, numberContext);
        claimNumber(n.number);
        n.code = n.number;
        n.caption = text(o, QStringLiteral("heading"), true);
        n.printHeading = text(o, QStringLiteral("printHeading"), false);
        // Without a printed heading, one is made from the number, a space and the heading.
        if (n.printHeading.isEmpty())
            n.printHeading = n.number + QLatin1Char(' ') + n.caption;
        PathGuard g(m_path, n.number);
        n.children = nodes(array(o, QStringLiteral("content"), true), n.code, n.number, ColumnRef());
        return n;
    }
    // Text nodes carry the enclosing code and bind no column.
    if (o.contains(QStringLiteral("text"))) {
        n.kind = Node::Kind::Text;
        allowKeys(o, {QStringLiteral("text"), QStringLiteral("instruction")});
        n.caption = text(o, QStringLiteral("text"), true);
        n.instruction = flag(o, QStringLiteral("instruction"));
        n.code = context;
        return n;
    }
    // Special layouts take the enclosing code, and every cell they register uses it as its item
    // code.
    if (o.contains(QStringLiteral("tariffTable"))) {
        n.kind = Node::Kind::TariffTable;
        allowKeys(o, {QStringLiteral("tariffTable")});
        n.code = context;
        PathGuard g(m_path, QStringLiteral("tariffTable"));
        tariffTable(n, object(o, QStringLiteral("tariffTable")), context);
        return n;
    }
    if (o.contains(QStringLiteral("rewardGrid"))) {
        n.kind = Node::Kind::RewardGrid;
        allowKeys(o, {QStringLiteral("rewardGrid")});
        n.code = context;
        PathGuard g(m_path, QStringLiteral("rewardGrid"));
        rewardGrid(n, object(o, QStringLiteral("rewardGrid")), context, parent);
        return n;
    }
    if (o.contains(QStringLiteral("fundUses"))) {
        n.kind = Node::Kind::FundUses;
        allowKeys(o, {QStringLiteral("fundUses")});
        n.code = context;
        PathGuard g(m_path, QStringLiteral("fundUses"));
        fundUses(n, object(o, QStringLiteral("fundUses")), context);
        return n;
    }

    // Everything else is a question. It is read in full before the cross-field checks below.
    n.kind = Node::Kind::Question;
    allowKeys(o, {QStringLiteral("number"), QStringLiteral("letter"), QStringLiteral("caption"),
                  QStringLiteral("control"), QStringLiteral("column"), QStringLiteral("columns"),
                  QStringLiteral("unit"), QStringLiteral("name"), QStringLiteral("detail"),
                  QStringLiteral("inline"), QStringLiteral("component"), QStringLiteral("value"),
                  QStringLiteral("lookup"), QStringLiteral("flagCaption"), QStringLiteral("disabled"),
                  QStringLiteral("readOnly"), QStringLiteral("print"), QStringLiteral("printValue"),
                  QStringLiteral("printColumns"), QStringLiteral("content")});
    n.number = text(o, QStringLiteral("number"), false);
    n.letter = text(o, QStringLiteral("letter"), false);
    n.caption = text(o, QStringLiteral("caption"), true);
    n.unit = text(o, QStringLiteral("unit"), false);
    n.name = text(o, QStringLiteral("name"), false);
    n.detail = flag(o, QStringLiteral("detail"));
    n.inlineRow = flag(o, QStringLiteral("inline"));
    n.component = text(o, QStringLiteral("component"), false);
    n.reportValue = text(o, QStringLiteral("value"), false);
    n.lookup = text(o, QStringLiteral("lookup"), false);
    n.flagCaption = text(o, QStringLiteral("flagCaption"), false);
    n.disabled = flag(o, QStringLiteral("disabled"));
    n.readOnly = flag(o, QStringLiteral("readOnly"));
    // Printing defaults to on; only an explicit false turns it off.
    n.print = !o.contains(QStringLiteral("print")) || flag(o, QStringLiteral("print"));
    n.printValue = text(o, QStringLiteral("printValue"), false);
    for (const QJsonValue& c : array(o, QStringLiteral("printColumns"), false)) {
        if (!c.isString())
            fail(QStringLiteral("tištěný sloupec musí být text"));
        n.printColumns.append(columnRef(c.toString()));
    }
    // An absent or empty control means none.
    const QString controlText = text(o, QStringLiteral("control"), false);
    n.control = controlText.isEmpty() ? ControlKind::None : controlKind(controlText);

    // From here on, errors are located by the first 40 characters of the caption.
    PathGuard g(m_path, n.caption.left(40));
    if (!n.number.isEmpty() && !n.letter.isEmpty())
        fail(QStringLiteral("otázka má číslo i písmeno"));
    if (n.detail && (!n.number.isEmpty() || !n.letter.isEmpty()))
        fail(QStringLiteral("podřízená položka nemá vlastní číslo ani písmeno"));
    // The code is one of three: the question's own number (e.g. 2.3); the context plus the letter
    // (context 2.3 and letter b give 2.3b); or the enclosing code unchanged. Details have neither
    // number nor letter, so they share their question's code.
    if (!n.number.isEmpty()) {
        checkNumber(n.number, numberContext);
        claimNumber(n.number);
        n.code = n.number;
    } else if (!n.letter.isEmpty()) {
        static const QRegularExpression letter(QStringLiteral("^[a-z]$"));
        if (!letter.match(n.letter).hasMatch())
            fail(QStringLiteral("písmeno otázky „%1“ musí být jedno malé písmeno").arg(n.letter));
        n.code = context + n.letter;
        claimNumber(n.code);
    } else {
        n.code = context;
    }

    const bool hasColumn = o.contains(QStringLiteral("column"));
    const bool hasColumns = o.contains(QStringLiteral("columns"));
    // Column rules depend on the control kind. Single-value controls need exactly one "column".
    // Lookups take an optional pair in "columns". Info and flag fields and plain grouping
    // questions bind none.
    switch (n.control) {
    case ControlKind::YesNo:
    case ControlKind::Number:
    case ControlKind::Memo:
    case ControlKind::Date:
        if (!hasColumn || hasColumns)
            fail(
                QStringLiteral("ovládací prvek %1 musí mít právě jeden sloupec („column“)").arg(controlText));
        n.columns.append(columnRef(text(o, QStringLiteral("column"), true)));
        if (n.control == ControlKind::Date && n.columns.first().table != QStringLiteral("KS"))
            fail(QStringLiteral("pole data patří jen do tabulky KS"));
        break;
    case ControlKind::Lookup:
        if (hasColumn)
            fail(QStringLiteral("výběr ze seznamu ukládá dvojici klíčových sloupců („columns“)"));
        // Lookup columns are optional, but when given there must be exactly two.
        for (const QJsonValue& c : array(o, QStringLiteral("columns"), false)) {
            if (!c.isString())
                fail(QStringLiteral("sloupec musí být text"));
            n.columns.append(columnRef(c.toString()));
        }
        if (!n.columns.isEmpty() && n.columns.size() != 2)
            fail(QStringLiteral("klíč tvoří právě dva sloupce"));
        if (n.component.isEmpty() || n.lookup.isEmpty())
            fail(QStringLiteral("výběr ze seznamu potřebuje „component“ a „lookup“"));
        break;
    case ControlKind::Info:
    case ControlKind::Flag:
        if (hasColumn || hasColumns)
            fail(QStringLiteral("informační pole není vázáno na sloupec"));
        if (n.component.isEmpty() || n.reportValue.isEmpty())
            fail(QStringLiteral("informační pole potřebuje „component“ a „value“"));
        break;
    case ControlKind::None:
        if (hasColumn || hasColumns)
            fail(QStringLiteral("sloupec bez druhu ovládacího prvku („control“)"));
        // A question without a control only groups children, so it must have a content key.
        if (!o.contains(QStringLiteral("content")))
            fail(QStringLiteral("otázka bez ovládacího prvku musí mít podřízené položky"));
        break;
    }
    // A detail must bind a column and must sit under a question that binds one. The parent is the
    // first column of the nearest enclosing bound question.
    if (n.detail && n.columns.isEmpty())
        fail(QStringLiteral("podřízená položka musí být vázána na sloupec"));
    if (n.detail && !parent.isValid())
        fail(QStringLiteral("podřízená položka nenásleduje otázku se sloupcem"));

    // The second column of a key pair names the installation that created the referenced record.
    for (int i = 0; i < n.columns.size(); ++i)
        addItem(n.columns.at(i), n.control, n.code, n.caption, n.unit,
                i == 0 || n.name.isEmpty() ? n.name : n.name + QStringLiteral(" (instalace)"), n.detail,
                parent);

    // Children attach to this question's first column, or inherit the current parent when this
    // question binds none. Their number context moves to this question's number only when it has
    // one; a lettered question keeps the enclosing number.
    const ColumnRef childParent = n.columns.isEmpty() ? parent : n.columns.first();
    n.children = nodes(array(o, QStringLiteral("content"), false), n.code,
                       n.number.isEmpty() ? numberContext : n.number, childParent);
    return n;
}

// Builds a grade table. First comes one weekly-hours cell. Then, for each grade from 1 to grades,
// it adds an hourly, a converted and a monthly number cell. All cells share the enclosing code and
// have no parent. The column patterns put the grade in %1: a pattern MZT.H%1 with two grades gives
// MZT.H1 and MZT.H2.
void Parser::tariffTable(Node& node, const QJsonObject& o, const QString& code) {
    allowKeys(o, {QStringLiteral("grades"), QStringLiteral("gradeCaption"), QStringLiteral("hourly"),
                  QStringLiteral("monthly")});
    auto table = std::make_shared<TariffTable>();
    const int grades = integer(o, QStringLiteral("grades"));
    if (grades < 1)
        fail(QStringLiteral("počet tarifních stupňů musí být kladný"));
    const QString gradeCaption = text(o, QStringLiteral("gradeCaption"), true);
    const QJsonObject hourly = object(o, QStringLiteral("hourly"));
    const QJsonObject monthly = object(o, QStringLiteral("monthly"));
    const QStringList groupKeys = {QStringLiteral("caption"), QStringLiteral("column"),
                                   QStringLiteral("unit"), QStringLiteral("name")};
    QStringList hourlyKeys = groupKeys;
    hourlyKeys << QStringLiteral("weeklyHours") << QStringLiteral("converted");
    allowKeys(hourly, hourlyKeys);
    allowKeys(monthly, groupKeys);
    // weeklyHours and converted sit inside the hourly object and allow the same keys as the other
    // groups.
    const QJsonObject weekly = object(hourly, QStringLiteral("weeklyHours"));
    const QJsonObject converted = object(hourly, QStringLiteral("converted"));
    allowKeys(weekly, groupKeys);
    allowKeys(converted, groupKeys);
    table->hourlyCaption = text(hourly, QStringLiteral("caption"), true);
    table->monthlyCaption = text(monthly, QStringLiteral("caption"), true);
    table->convertedCaption = text(converted, QStringLiteral("caption"), true);
    table->weeklyHours =
        cell(weekly, code, text(weekly, QStringLiteral("column"), true),
             text(weekly, QStringLiteral("name"), false), ControlKind::Number, false, ColumnRef());
    // Column patterns are required and must contain %1; name patterns are optional.
    auto pattern = [&](const QJsonObject& group, const QString& key) {
        const QString p = text(group, key, key == QStringLiteral("column"));
        if (key == QStringLiteral("column") && !p.contains(QStringLiteral("%1")))
            fail(QStringLiteral("sloupec tarifu musí obsahovat %1 pro číslo stupně"));
        return p;
    };
    for (int grade = 1; grade <= grades; ++grade) {
        TariffGrade g;
        g.grade = grade;
        // The grade caption fills %1 with the grade number, e.g. 3.
        g.caption = gradeCaption.arg(grade);
        // Each grade cell gets the grade caption and its group's unit. The group caption is stored
        // once in the table, not in the cells.
        auto gradeCell = [&](const QJsonObject& group) {
            const QString name = pattern(group, QStringLiteral("name"));
            QJsonObject plain;
            plain.insert(QStringLiteral("caption"), g.caption);
            plain.insert(QStringLiteral("unit"), group.value(QStringLiteral("unit")));
            return cell(plain, code, pattern(group, QStringLiteral("column")).arg(grade),
                        name.isEmpty() ? QString() : name.arg(grade), ControlKind::Number, false,
                        ColumnRef());
        };
        // Cells are registered hourly, converted, monthly for each grade. If patterns produce the
        // same column twice, addItem fails.
        g.hourly = gradeCell(hourly);
        g.converted = gradeCell(converted);
        g.monthly = gradeCell(monthly);
        table->grades.append(g);
    }
    node.tariffTable = table;
}

// Builds a grid of rows and series under a bound question. Each series has a yes/no flag cell,
// which is a detail of that question. It also has number cells, one per row, which are details of
// the flag.
void Parser::rewardGrid(Node& node, const QJsonObject& o, const QString& code, const ColumnRef& parent) {
    allowKeys(o, {QStringLiteral("rows"), QStringLiteral("series")});
    if (!parent.isValid())
        fail(QStringLiteral("mřížka odměn musí ležet pod otázkou se sloupcem"));
    auto grid = std::make_shared<RewardGrid>();
    for (const QJsonValue& rv : array(o, QStringLiteral("rows"), true)) {
        const QJsonObject row = element(rv);
        allowKeys(row, {QStringLiteral("suffix"), QStringLiteral("caption")});
        grid->rowSuffixes.append(text(row, QStringLiteral("suffix"), true));
        grid->rowCaptions.append(text(row, QStringLiteral("caption"), true));
    }
    // The rows key is required and must hold at least one row.
    if (grid->rowSuffixes.isEmpty())
        fail(QStringLiteral("mřížka odměn nemá řádky"));
    for (const QJsonValue& sv : array(o, QStringLiteral("series"), true)) {
        const QJsonObject so = element(sv);
        allowKeys(so, {QStringLiteral("caption"), QStringLiteral("column"), QStringLiteral("values"),
                       QStringLiteral("lastSuffix"), QStringLiteral("name")});
        RewardSeries series;
        series.caption = text(so, QStringLiteral("caption"), true);
        const QString name = text(so, QStringLiteral("name"), false);
        series.flag =
            cell(so, code, text(so, QStringLiteral("column"), true), name, ControlKind::YesNo, true, parent);
        // The value column pattern takes the row suffix in %1: pattern MZT.O%1 with suffixes A and
        // B gives MZT.OA and MZT.OB.
        const QString values = text(so, QStringLiteral("values"), true);
        if (!values.contains(QStringLiteral("%1")))
            fail(QStringLiteral("sloupce řady musí obsahovat %1 pro přípon"));
        // lastSuffix must name an existing row, and value cells stop after that row. Rows A, B, C
        // with lastSuffix B give two cells; without lastSuffix every row gets one.
        const QString last = text(so, QStringLiteral("lastSuffix"), false);
        if (!last.isEmpty() && !grid->rowSuffixes.contains(last))
            fail(QStringLiteral("řada končí neznámým řádkem „%1“").arg(last));
        for (int i = 0; i < grid->rowSuffixes.size(); ++i) {
            QJsonObject plain;
            plain.insert(QStringLiteral("caption"), grid->rowCaptions.at(i));
            // With a series name, each value cell gets a layout name made of the series name, a
            // colon and the row caption. Without one, its name is derived from the flag's name and
            // the row caption.
            series.values.append(
                cell(plain, code, values.arg(grid->rowSuffixes.at(i)), QString(), ControlKind::Number, true,
                     series.flag.column,
                     name.isEmpty() ? QString() : name + QStringLiteral(": ") + grid->rowCaptions.at(i)));
            if (grid->rowSuffixes.at(i) == last)
                break;
        }
        grid->series.append(series);
    }
    node.rewardGrid = grid;
}

// Builds a list of lists of number cells that share one unit. With a group name, each cell's
// layout name is the group name, a colon and the cell caption.
void Parser::fundUses(Node& node, const QJsonObject& o, const QString& code) {
    allowKeys(o, {QStringLiteral("unit"), QStringLiteral("name"), QStringLiteral("columns")});
    auto uses = std::make_shared<FundUses>();
    uses->unit = text(o, QStringLiteral("unit"), true);
    const QString name = text(o, QStringLiteral("name"), false);
    for (const QJsonValue& cv : array(o, QStringLiteral("columns"), true)) {
        if (!cv.isArray())
            fail(QStringLiteral("sloupec užití musí být seznam"));
        QList<Cell> column;
        for (const QJsonValue& uv : cv.toArray()) {
            const QJsonObject u = element(uv);
            allowKeys(u, {QStringLiteral("caption"), QStringLiteral("column"), QStringLiteral("name")});
            const QString cellName = text(u, QStringLiteral("name"), false);
            const QString caption = text(u, QStringLiteral("caption"), true);
            const QString layoutName = name.isEmpty() ? QString() : name + QStringLiteral(": ") + caption;
            // A copy without name and column, with the shared unit added, leaves cell() only
            // caption and unit to read.
            QJsonObject plain = u;
            plain.remove(QStringLiteral("name"));
            plain.remove(QStringLiteral("column"));
            plain.insert(QStringLiteral("unit"), uses->unit);
            column.append(cell(plain, code, text(u, QStringLiteral("column"), true), cellName,
                               ControlKind::Number, false, ColumnRef(), layoutName));
        }
        uses->columns.append(column);
    }
    node.fundUses = uses;
}

void assignCells(std::vector<Node>& nodes, const QHash<QString, QString>& names);

// Empty when the column has no resolved name.
QString cellName(const QHash<QString, QString>& names, const Cell& c) {
    return names.value(c.column.text());
}

// Recursively writes resolved names into nodes and special-layout cells. A node with one column
// takes that column's name. Lookups with two columns and unbound nodes keep their parsed name.
void assignCells(std::vector<Node>& nodes, const QHash<QString, QString>& names) {
    for (Node& n : nodes) {
        if (n.columns.size() == 1)
            n.name = names.value(n.columns.first().text());
        if (n.tariffTable) {
            n.tariffTable->weeklyHours.name = cellName(names, n.tariffTable->weeklyHours);
            for (TariffGrade& g : n.tariffTable->grades) {
                g.hourly.name = cellName(names, g.hourly);
                g.converted.name = cellName(names, g.converted);
                g.monthly.name = cellName(names, g.monthly);
            }
        }
        if (n.rewardGrid)
            for (RewardSeries& s : n.rewardGrid->series) {
                s.flag.name = cellName(names, s.flag);
                for (Cell& c : s.values)
                    c.name = cellName(names, c);
            }
        if (n.fundUses)
            for (QList<Cell>& column : n.fundUses->columns)
                for (Cell& c : column)
                    c.name = cellName(names, c);
        assignCells(n.children, names);
    }
}

} // namespace

// The inverse of the parser's control names, plus none. A value outside the enum gives an empty
// string.
QString controlKindName(ControlKind kind) {
    switch (kind) {
    case ControlKind::None:
        return QStringLiteral("none");
    case ControlKind::YesNo:
        return QStringLiteral("yesno");
    case ControlKind::Number:
        return QStringLiteral("number");
    case ControlKind::Memo:
        return QStringLiteral("memo");
    case ControlKind::Date:
        return QStringLiteral("date");
    case ControlKind::Info:
        return QStringLiteral("info");
    case ControlKind::Flag:
        return QStringLiteral("flag");
    case ControlKind::Lookup:
        return QStringLiteral("lookup");
    }
    return QString();
}

// The shown prefix: "2.1 " for a number, "b) " for a letter, and empty otherwise.
QString Node::prefix() const {
    if (!number.isEmpty())
        return number + QLatin1Char(' ');
    if (!letter.isEmpty())
        return letter + QStringLiteral(") ");
    return QString();
}

// Returns the first item bound to the column, as a pointer into items. It is null when this
// variant does not show the column.
const Item* Variant::item(const QString& table, const QString& column) const {
    for (const Item& i : items)
        if (i.column.table == table && i.column.column == column)
            return &i;
    return nullptr;
}

const Tab* Variant::tab(const QString& name) const {
    for (const Tab& t : tabs)
        if (t.name == name)
            return &t;
    return nullptr;
}

// Replaces each %s in order with the next value. Missing values become empty, and a % not followed
// by s is kept. For example, "%s – %s" with {"A"} gives "A – ".
QString Variant::windowCaption(const QStringList& values) const {
    QString out;
    int next = 0;
    for (int i = 0; i < captionFormat.size(); ++i) {
        if (captionFormat.at(i) == QLatin1Char('%') && i + 1 < captionFormat.size() &&
            captionFormat.at(i + 1) == QLatin1Char('s')) {
            out += next < values.size() ? values.at(next) : QString();
            ++next;
            ++i;
        } else {
            out += captionFormat.at(i);
        }
    }
    return out;
}

// Parses one variant without load()'s name resolution, so item names stay unresolved.
Variant QuestionnaireDescription::parseVariant(const QByteArray& json, const QString& source) {
    Parser parser(source);
    return parser.parse(json);
}

// Parses every file, then resolves names across all variants and writes them back. Any failure
// throws DescriptionError and no description is returned.
QuestionnaireDescription QuestionnaireDescription::load(const QStringList& paths) {
    QuestionnaireDescription d;
    std::vector<std::vector<PendingName>> pending;
    QStringList sources;
    for (const QString& path : paths) {
        QFile file(path);
        // An unreadable file aborts the whole load.
        if (!file.open(QIODevice::ReadOnly))
            throw DescriptionError(
                QStringLiteral("Popis dotazníku %1 nelze přečíst: %2").arg(path, file.errorString()));
        Parser parser(path);
        Variant v = parser.parse(file.readAll());
        // Variant numbers must be unique across files.
        for (const Variant& other : d.m_variants)
            if (other.number == v.number)
                throw DescriptionError(
                    QStringLiteral("Chybný popis dotazníku %1: varianta %2 je popsána dvakrát")
                        .arg(path)
                        .arg(v.number));
        d.m_variants.append(std::move(v));
        // pending and sources stay parallel to m_variants, so index vi addresses the same variant
        // in all three.
        pending.push_back(std::move(parser.pending));
        sources.append(path);
    }

    // Explicit names: one per column, the same wherever they are given.
    QHash<QString, QString> names;
    for (size_t vi = 0; vi < pending.size(); ++vi)
        for (const PendingName& p : pending[vi]) {
            const Item& item = d.m_variants[int(vi)].items.at(p.item);
            const QString key = item.column.text();
            // m_columns lists each column once, in order of first appearance across files and
            // items. This order is the catalogue's row order.
            if (!d.m_columns.contains(item.column))
                d.m_columns.append(item.column);
            if (p.explicitName.isEmpty())
                continue;
            const auto it = names.constFind(key);
            // Repeating the same explicit name is accepted; a different name for the same column
            // fails.
            if (it != names.constEnd() && it.value() != p.explicitName)
                throw DescriptionError(
                    QStringLiteral("Chybný popis dotazníku %1: sloupec %2 má různé názvy „%3“ a „%4“")
                        .arg(sources.at(int(vi)), key, it.value(), p.explicitName));
            names.insert(key, p.explicitName);
        }
    // Derived names: a detail is named after its question, at its first appearance.
    for (size_t vi = 0; vi < pending.size(); ++vi)
        for (const PendingName& p : pending[vi]) {
            const Item& item = d.m_variants[int(vi)].items.at(p.item);
            const QString key = item.column.text();
            // Columns named in the first pass, or earlier in this pass, are skipped, so a derived
            // name comes from the column's first appearance.
            if (names.contains(key))
                continue;
            // A layout name wins over derivation from the parent.
            if (!p.layoutName.isEmpty()) {
                names.insert(key, p.layoutName);
                continue;
            }
            // Within a variant, a parent's item is added before its details, so a parent named
            // earlier in this pass is already in names. For example, parent "Wages" and caption
            // part "count" give "Wages: count".
            const QString parentName = p.parent.isValid() ? names.value(p.parent.text()) : QString();
            // Any other column still unnamed is an error, so after this loop every column has a
            // name.
            if (!p.detail || parentName.isEmpty() || p.captionPart.isEmpty())
                throw DescriptionError(
                    QStringLiteral("Chybný popis dotazníku %1: sloupec %2 nemá název („name“)")
                        .arg(sources.at(int(vi)), key));
            names.insert(key, parentName + QStringLiteral(": ") + p.captionPart);
        }
    // Names are written back into every variant's items and node cells.
    for (Variant& v : d.m_variants) {
        for (Item& item : v.items)
            item.name = names.value(item.column.text());
        for (Tab& t : v.tabs)
            for (Section& s : t.sections)
                assignCells(s.nodes, names);
    }
    // m_names runs parallel to m_columns.
    for (const ColumnRef& c : d.m_columns)
        d.m_names.append(names.value(c.text()));
    return d;
}

// Loaded once from the four bundled resource files on first use. A load error propagates to the
// caller, and the static is then not initialised.
const QuestionnaireDescription& QuestionnaireDescription::delivered() {
    static const QuestionnaireDescription description = load(
        {QStringLiteral(":/questionnaire/variant01.json"), QStringLiteral(":/questionnaire/variant02.json"),
         QStringLiteral(":/questionnaire/variant03.json"), QStringLiteral(":/questionnaire/variant04.json")});
    return description;
}

// Linear search; null when that number was not loaded.
const Variant* QuestionnaireDescription::variant(int number) const {
    for (const Variant& v : m_variants)
        if (v.number == number)
            return &v;
    return nullptr;
}

// Null when either the variant or the column within it is missing.
const Item* QuestionnaireDescription::item(int variant, const QString& table, const QString& column) const {
    const Variant* v = this->variant(variant);
    return v ? v->item(table, column) : nullptr;
}

// The name comes from the parallel lists; an unknown column gives an empty string.
QString QuestionnaireDescription::name(const ColumnRef& column) const {
    const int i = m_columns.indexOf(column);
    return i < 0 ? QString() : m_names.at(i);
}

} // namespace mero

/*
 * Builds the check catalogue and runs its checks. Items (TPolozka) come from table POLOZKA and
 * reach their dataset field through the catalogue's table resolver. Checks come from KONTROLA with
 * their related items from POLOZKAKONTROLY, and each check class tests one rule: a yes/no binding
 * between a main item and its related items, a required entry, a range, or a comparison with a
 * sum. Every check registers itself with its main and related items. When an item is edited, its
 * ValueChanged lets the attached binding checks refuse the edit or pass it on to other items
 * through SetAndReact, while a shared context tracks nesting depth and the agreement variant.
 * LoadItems must run before LoadChecks, because checks find their items by ID and a check without
 * its main item is rejected.
 */
#include "checks/check_model.h"

#include "data/connection.h"
#include "data/dataset.h"
#include "data/errors.h"
#include "data/math_utils.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace mero {

namespace {

// CodeFor returns this for unknown subject types, so it needs static storage for the returned
// reference to stay valid.
const QString kEmpty;

// Whether a variant holds yes: a Boolean true, the text "Y", or a non-zero number.
bool variantIsYes(const QVariant& v) {
    // Invalid and null values never count as yes.
    if (!v.isValid() || v.isNull())
        return false;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    // Texts are trimmed and compared without case: " y " and "TRUE" are yes, "N" is no.
    case QMetaType::QString: {
        const QString s = v.toString().trimmed();
        return s.compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0 ||
               s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    default:
        return v.toDouble() != 0.0;
    }
}

// Decides whether SetValue clears the field instead of writing it. Null, invalid and empty text
// are empty, and a Bool never is, so writing false stores a value rather than clearing the field.
bool textFormEmpty(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return true;
    if (v.typeId() == QMetaType::QString)
        return v.toString().isEmpty();
    return v.toString().isEmpty() && v.typeId() != QMetaType::Bool;
}

// Whether the field holds a value equal to v (v not empty).
bool holdsValue(const Field* f, const QVariant& v) {
    // Lets SetValue skip writes that would not change the field, so the dataset is not put into
    // edit mode. A null field never matches, so a value is always written over null.
    if (f->isNull())
        return false;
    const QVariant cur = f->value();
    switch (f->type()) {
    case FieldType::YesNo:
        // The argument is read through variantIsYes, so "Y" matches a field holding true.
        return cur.toBool() == variantIsYes(v);
    case FieldType::Integer:
    case FieldType::Decimal: {
        // A text is read as the field would read it ("12,5", "1 200.5").
        double d = 0;
        bool ok = false;
        // Exact double comparison with the field's asFloat. A text that does not parse gives
        // false, so SetValue goes ahead and writes it.
        if (v.typeId() == QMetaType::QString)
            ok = parseDecimalText(v.toString(), &d);
        else
            d = v.toDouble(&ok);
        return ok && d == f->asFloat();
    }
    case FieldType::Date:
        // A QDate is compared as a date, and anything else by its text against the field's
        // formatted text.
        if (v.typeId() == QMetaType::QDate)
            return v.toDate() == f->asDate();
        return v.toString() == f->asString();
    default:
        return cur.toString() == v.toString();
    }
}

// Whether the text form of a column's value is empty (or, with blankIsEmpty, holds only white space).
// Numbers and yes/no values always have a text, so only texts and dates are formatted.
bool fieldTextEmpty(const Field* f, bool blankIsEmpty) {
    // A missing field counts as empty, so required-entry checks fail when their item has no field.
    if (!f || f->isNull())
        return true;
    const QVariant v = f->value();
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
        return false;
    case QMetaType::QString: {
        const QString s = v.toString();
        if (!blankIsEmpty)
            return s.isEmpty();
        // With blankIsEmpty, "   " counts as empty. all_of on an empty string is true, so "" is
        // empty too.
        return std::all_of(s.begin(), s.end(), [](QChar c) { return c.isSpace(); });
    }
    default: {
        // Dates and other types are judged by the field's formatted text.
        const QString s = f->asString();
        return blankIsEmpty ? s.trimmed().isEmpty() : s.isEmpty();
    }
    }
}

} // namespace

// Fixed point with four decimals, so 12.345 gives 123450 units. On false, out is left untouched.
bool Currency::fromDouble(double value, Currency* out) {
    const double scaled = value * 10000.0;
    // 2^63: every double below it converts to a 64-bit integer (NaN fails the test too).
    if (!(std::abs(scaled) < 9223372036854775808.0))
        return false;
    // Round to nearest with exact halves to even, as the conversion of a floating-point number to a
    // fixed-point one does in the arithmetic unit.
    out->units = static_cast<qint64>(std::nearbyint(scaled));
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Lists

TKontrolaList::~TKontrolaList() {
    // Items are deleted only when this list owns them (m_owns). Otherwise the list only refers to
    // items owned elsewhere.
    if (m_owns)
        for (TKontrolaZaklad* k : m_items)
            delete k;
}

// Linear search. With duplicate IDs the first match wins, and an absent ID gives nullptr.
TKontrolaZaklad* TKontrolaList::FindById(int id) const {
    for (TKontrolaZaklad* k : m_items)
        if (k->ID == id)
            return k;
    return nullptr;
}

TPolozkaList::~TPolozkaList() {
    if (m_owns)
        for (TPolozka* p : m_items)
            delete p;
}

TPolozka* TPolozkaList::FindById(int ID) const {
    for (TPolozka* p : m_items)
        if (p->ID == ID)
            return p;
    return nullptr;
}

// Both names must match exactly, case included, and the first match is returned.
TPolozka* TPolozkaList::FindByTableField(const QString& Table, const QString& Field) const {
    for (TPolozka* p : m_items)
        if (p->TABULKA == Table && p->POLE == Field)
            return p;
    return nullptr;
}

// The list owns its entries, so the returned pointer stays owned by the list.
TTypKontroly* TTypKontrolyList::FindById(int ID) const {
    for (const auto& t : m_items)
        if (t->ID == ID)
            return t.get();
    return nullptr;
}

TZavaznost* TZavaznostList::FindById(int ID) const {
    for (const auto& z : m_items)
        if (z->ID == ID)
            return z.get();
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------
// TPolozka

TPolozka::TPolozka(int id, QString tabulka, QString pole, QString typ, QString nazev, QString subj01,
                   QString subj02, QString subj03, QString subj04, QString plneniTabulky, QString plneniAno,
                   QString plneniNe)
    : ID(id), TABULKA(std::move(tabulka)), POLE(std::move(pole)), TYP(std::move(typ)), NAZEV(std::move(nazev)),
      SUBJ01(std::move(subj01)), SUBJ02(std::move(subj02)), SUBJ03(std::move(subj03)), SUBJ04(std::move(subj04)),
      PLNENI_TABULKY(std::move(plneniTabulky)), PLNENI_ANO(std::move(plneniAno)), PLNENI_NE(std::move(plneniNe)) {}

// Subject types 1 to 4 select SUBJ01 to SUBJ04, and any other number gives the empty text.
const QString& TPolozka::CodeFor(int SubjectType) const {
    switch (SubjectType) {
    case 1:
        return SUBJ01;
    case 2:
        return SUBJ02;
    case 3:
        return SUBJ03;
    case 4:
        return SUBJ04;
    default:
        return kEmpty;
    }
}

// Makes codes sortable as text: each run of digits is zero-filled to 8 characters, so 2 sorts
// before 10. Example: "1.2a" gives "00000001", then "00000002", then "0000000a", joined together.
// Runs longer than 8 digits keep only their last 8 digits.
QString TPolozka::NormalizeCode(const QString& code) {
    static const QString zeros = QStringLiteral("00000000");
    auto zeroFill = [](const QString& text) { return (zeros + text).right(8); };
    QString out;
    QString buffer;
    for (QChar c : code) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            buffer += c;
        } else if (c == QLatin1Char('.')) {
            // A dot always closes a segment, even an empty one: ".." gives two segments of
            // "00000000".
            out += zeroFill(buffer);
            buffer.clear();
        } else {
            if (!buffer.isEmpty()) {
                out += zeroFill(buffer);
                buffer.clear();
            }
            // Each non-digit, non-dot character becomes a segment of its own.
            out += zeroFill(QString(c));
        }
    }
    if (!buffer.isEmpty())
        out += zeroFill(buffer);
    return out;
}

// Results are cached per subject type and indexed by the subject type itself. The cache is never
// cleared, so a later change to SUBJxx is not seen.
QString TPolozka::NormalizedCodeFor(int SubjectType) const {
    if (SubjectType < 1 || SubjectType > 4)
        return QString();
    const auto i = static_cast<size_t>(SubjectType);
    if (!m_normalizedDone[i]) {
        m_normalized[i] = NormalizeCode(CodeFor(SubjectType));
        m_normalizedDone[i] = true;
    }
    return m_normalized[i];
}

// With no resolver, or an empty one, the dataset is null. It is still marked as resolved, so the
// lookup is not repeated.
void TPolozka::resolveDataset() const {
    m_dataset = (m_resolver && *m_resolver) ? (*m_resolver)(TABULKA) : nullptr;
    m_datasetResolved = true;
}

void TPolozka::resolveField(Dataset* ds) const {
    // An empty POLE gives no field. The dataset's fields version is stored with the field pointer.
    m_field = POLE.isEmpty() ? nullptr : ds->findField(POLE);
    m_fieldsVersion = ds->fieldsVersion();
    m_fieldResolved = true;
}

quint64 TPolozka::fieldsVersionOf(const Dataset* ds) {
    return ds->fieldsVersion();
}

// Without a field the result is an invalid QVariant.
QVariant TPolozka::value() const {
    const Field* f = field();
    return f ? f->value() : QVariant();
}

// A yes/no item counts as filled only when it holds true. For other types, any non-empty text
// counts, white space included. CountFilled relies on this.
bool TPolozka::IsFilled() const {
    const Field* f = field();
    if (!f || f->isNull())
        return false;
    if (f->type() == FieldType::YesNo)
        return f->asBoolean();
    return !fieldTextEmpty(f, false);
}

// Missing and null fields read as false.
bool TPolozka::AsBoolean() const {
    const Field* f = field();
    return f && !f->isNull() && f->asBoolean();
}

// Does nothing without a field. It writes only when the value changes, and it puts the dataset
// into edit mode first when needed.
void TPolozka::SetValue(const QVariant& Value) {
    Field* f = field();
    if (!f)
        return;
    if (textFormEmpty(Value)) {
        // Clearing a null field would still start an edit, so the record is left as it is.
        if (f->isNull())
            return; // already empty: leave the record untouched
        if (!f->dataset()->isEditing())
            f->dataset()->edit();
        f->clear();
        return;
    }
    // An equal value leaves the dataset out of edit mode.
    if (holdsValue(f, Value))
        return;
    if (!f->dataset()->isEditing())
        f->dataset()->edit();
    f->setValue(Value);
}

namespace {
// The edit whose reactions are running: the variant of its agreement and how deep the reactions to
// values written by reactions have gone.
struct ReactionContext {
    // Agreement variant of the outermost edit. Nested reactions use this value, not their own.
    int subjectType = 0;
    // Number of ValueChanged calls currently nested. SetAndReact stops passing edits on at
    // kMaxReactionDepth.
    int depth = 0;
};
// One context is shared by all items. Each ValueChanged saves it and restores it.
ReactionContext g_reaction;
// Bindings form short chains (a detail, its question, a flag over questions); deeper means a cycle.
constexpr int kMaxReactionDepth = 8;

// Null equals only null, so null against 0 or "" counts as a change.
bool sameValue(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b;
}
} // namespace

// Each binding check attached to this item that reacts in the variant may rewrite New. Afterwards
// New is written through SetValue. A refusal makes New equal to Old, so the final write keeps the
// old value.
void TPolozka::ValueChanged(const QVariant& Old, QVariant New, int SubjectType) {
    const ReactionContext saved = g_reaction;
    // Only the outermost call sets the variant. Reactions triggered inside it inherit that
    // variant.
    if (g_reaction.depth == 0)
        g_reaction.subjectType = SubjectType;
    ++g_reaction.depth;
    for (int i = 0; i < Checks.Count(); ++i) {
        // Other check kinds have no reactions and are skipped.
        auto* binding = dynamic_cast<TKontrolaVazba*>(Checks[i]);
        if (!binding || !binding->ReactsIn(g_reaction.subjectType))
            continue;
        const QVariant proposed = New;
        binding->ValueChanged(this, Old, New);
        // The loop stops when a real change was turned back: Old false, proposed true and New
        // reset to false.
        if (!sameValue(proposed, Old) && sameValue(New, Old))
            break; // refused: the edit does not happen, so nothing else follows from it
    }
    // Restored before the write, so depth counts only the reactions that are still running.
    g_reaction = saved;
    SetValue(New);
}

// Writes a value into another item. If the field really changed, that item's reactions run with
// the outer edit's variant. At depth 8 or more the value is still written, but its reactions are
// skipped, which ends a cycle.
void TKontrolaVazba::SetAndReact(TPolozka* Item, const QVariant& Value) {
    const Field* f = Item->field();
    if (!f)
        return;
    const QVariant before = f->value();
    Item->SetValue(Value);
    const QVariant after = f->value();
    if (sameValue(before, after) || g_reaction.depth >= kMaxReactionDepth)
        return;
    Item->ValueChanged(before, after, g_reaction.subjectType);
}

// ---------------------------------------------------------------------------------------------------
// Checks

TKontrolaZaklad::TKontrolaZaklad(int ID_, TTypKontroly* CheckType_, TZavaznost* Severity_,
                                 std::optional<int> SubjectType_, QString Text_, TPolozka* MainItem_,
                                 TPolozkaList RelatedItems_)
    : ID(ID_), CheckType(CheckType_), Severity(Severity_), SubjectType(SubjectType_), Text(std::move(Text_)),
      MainItem(MainItem_), RelatedItems(std::move(RelatedItems_)) {
    // Registration makes the item's ValueChanged see this check. The items must outlive it.
    if (MainItem)
        MainItem->Checks.Add(this);
    for (TPolozka* p : RelatedItems)
        p->Checks.Add(this);
}

QString TKontrolaZaklad::GetText(int) const {
    return Text;
}

// Counts related items using TPolozka::IsFilled; the main item is not counted.
int TKontrolaZaklad::CountFilled() const {
    int n = 0;
    for (const TPolozka* p : RelatedItems)
        if (p->IsFilled())
            ++n;
    return n;
}

// The catalogue text is used unless it is blank or white space only.
QString TKontrolaZaklad::TextOr(const QString& defaultMessage) const {
    return Text.trimmed().isEmpty() ? defaultMessage : Text;
}

static QString quoted(const QString& text) {
    return QStringLiteral("„") + text + QStringLiteral("“");
}

// Strict binding.

bool TKontrolaVazbaStriktni::IsValid() const {
    // Valid when main is yes with at least one related item filled, or no with none filled. Main
    // yes with n = 0 fails.
    const bool M = MainItem->AsBoolean();
    const int n = CountFilled();
    return (M && n >= 1) || (!M && n == 0);
}

QString TKontrolaVazbaStriktni::GetText(int) const {
    return TextOr(QStringLiteral("položka %1 je chybně zadána vzhledem k doplňující otázce (otázkám)")
                      .arg(quoted(MainItem->NAZEV)));
}

// Reads the main item's current field value. An edit of the main item that disagrees with the
// count is refused by putting Old back. An edit of a related item sets main to whether any related
// item is filled, and main's reactions follow.
void TKontrolaVazbaStriktni::ValueChanged(TPolozka* Item, const QVariant& Old, QVariant& New) {
    const int n = CountFilled();
    if (Item == MainItem) {
        const bool M = MainItem->AsBoolean();
        if ((M && n == 0) || (!M && n >= 1)) {
            New = Old;
            MainItem->SetValue(Old);
        }
    } else {
        SetAndReact(MainItem, n >= 1);
    }
}

// Non-strict binding.

bool TKontrolaVazbaNestriktni::IsValid() const {
    // Main yes with nothing filled is allowed. Only main no with something filled fails.
    return MainItem->AsBoolean() || CountFilled() == 0;
}

QString TKontrolaVazbaNestriktni::GetText(int) const {
    return TextOr(QStringLiteral("položka %1 je chybně zadána vzhledem k doplňující otázce (otázkám)")
                      .arg(quoted(MainItem->NAZEV)));
}

// Main is refused when it reads no while related items are filled. Filling a related item forces
// main to yes, but emptying one never clears it.
void TKontrolaVazbaNestriktni::ValueChanged(TPolozka* Item, const QVariant& Old, QVariant& New) {
    const int n = CountFilled();
    if (Item == MainItem) {
        if (!MainItem->AsBoolean() && n >= 1) {
            New = Old;
            MainItem->SetValue(Old);
        }
    } else if (n >= 1) {
        SetAndReact(MainItem, true);
    }
}

// Combination binding.

bool TKontrolaVazbaKombinacni::IsValid() const {
    const bool M = MainItem->AsBoolean();
    const int n = CountFilled();
    // Main must be yes exactly when at least two related items are filled. n = 1 with main yes
    // fails.
    return (M && n >= 2) || (!M && n <= 1);
}

QString TKontrolaVazbaKombinacni::GetText(int) const {
    return TextOr(QStringLiteral("společně s položkou %1 musí být vyplněny alespoň dvě možnosti")
                      .arg(quoted(MainItem->NAZEV)));
}

// Main follows from the count and cannot be set freely: any edit of it is replaced by "two or more
// filled". A change to a related item recomputes main.
void TKontrolaVazbaKombinacni::ValueChanged(TPolozka* Item, const QVariant&, QVariant& New) {
    const bool computed = CountFilled() >= 2;
    if (Item == MainItem) {
        MainItem->SetValue(computed);
        New = computed;
    } else {
        SetAndReact(MainItem, computed);
    }
}

// Exclusion binding.

bool TKontrolaVazbaVylucovaci::IsValid() const {
    const bool M = MainItem->AsBoolean();
    const int n = CountFilled();
    // Valid when main is yes with nothing else filled, or main is no with at most one related item
    // filled.
    return (M && n == 0) || (!M && n <= 1);
}

QString TKontrolaVazbaVylucovaci::GetText(int SubjectType) const {
    // Uses the codes of the given subject type, so an unknown type shows the names without codes.
    QString message = QStringLiteral("může být vyplněna pouze jedna z položek ") +
                      quoted(MainItem->CodeFor(SubjectType) + QLatin1Char(' ') + MainItem->NAZEV);
    for (const TPolozka* p : RelatedItems)
        message += QStringLiteral(" nebo ") + quoted(p->CodeFor(SubjectType) + QLatin1Char(' ') + p->NAZEV);
    return TextOr(message);
}

void TKontrolaVazbaVylucovaci::ValueChanged(TPolozka* Item, const QVariant&, QVariant& New) {
    // Reacts only when main becomes yes. Each related item is then set to false, and its own
    // reactions run.
    if (Item != MainItem || !variantIsYes(New))
        return;
    for (TPolozka* p : RelatedItems)
        if (p != Item)
            SetAndReact(p, false);
}

// Entry required.

bool TKontrolaZadani::IsValid() const {
    // Text holding only white space counts as not entered.
    return !fieldTextEmpty(MainItem->field(), true);
}

QString TKontrolaZadani::GetText(int) const {
    return TextOr(QStringLiteral("položka %1 není vyplněna").arg(quoted(MainItem->NAZEV)));
}

// Range.

TKontrolaRozsah::TKontrolaRozsah(int ID_, TTypKontroly* CheckType_, TZavaznost* Severity_,
                                 std::optional<int> SubjectType_, QString Text_, TPolozka* MainItem_,
                                 TPolozkaList RelatedItems_, bool HasMin_, double Min_, bool MinInclusive_,
                                 bool HasMax_, double Max_, bool MaxInclusive_, bool NullAsZero_)
    : TKontrolaZaklad(ID_, CheckType_, Severity_, SubjectType_, std::move(Text_), MainItem_,
                      std::move(RelatedItems_)),
      HasMin(HasMin_), Min(Min_), MinInclusive(MinInclusive_), HasMax(HasMax_), Max(Max_),
      MaxInclusive(MaxInclusive_), NullAsZero(NullAsZero_) {}

// A null value passes unless NullAsZero is set, in which case it is checked as 0. With NullAsZero
// and an exclusive minimum of 0, an empty field fails.
bool TKontrolaRozsah::IsValid() const {
    const Field* f = MainItem->field();
    const bool isNull = !f || f->isNull();
    if (isNull && !NullAsZero)
        return true;
    // The value and both bounds go through TMath::RoundTo with 6, so they are compared at the same
    // precision.
    const double x = TMath::RoundTo(isNull ? 0.0 : f->asFloat(), 6);
    if (HasMin) {
        const double m = TMath::RoundTo(Min, 6);
        if (!(MinInclusive ? x >= m : x > m))
            return false;
    }
    if (HasMax) {
        const double M = TMath::RoundTo(Max, 6);
        // Without a maximum, passing the minimum is enough.
        return MaxInclusive ? x <= M : x < M;
    }
    return true;
}

// Comparison.

bool TKontrolaPorovnani::IsValid() const {
    // The main value is compared with the sum of the filled related values by Compare, which each
    // comparison kind supplies. A null main value passes, and null related values are skipped.
    const Field* f = MainItem->field();
    if (!f || f->isNull())
        return true;
    const double value = f->asFloat();
    Currency v;
    Currency s;
    // The sum is kept both in fixed point and as a double. In fixed point, 0.1 + 0.2 gives 3000
    // units and equals 0.3, while the double sum does not.
    bool fixed = Currency::fromDouble(value, &v);
    double sum = 0;
    int k = 0;
    for (const TPolozka* p : RelatedItems) {
        const Field* r = p->field();
        if (!r || r->isNull())
            continue;
        const double x = r->asFloat();
        Currency c;
        // Once one conversion or addition fails, fixed stays false and the double sum is used.
        fixed = fixed && Currency::fromDouble(x, &c) && s.add(c);
        sum += x;
        ++k;
    }
    // A single related item, or none, left empty passes. With two or more related items all empty,
    // main is compared with 0.
    if (k == 0 && RelatedItems.Count() <= 1)
        return true;
    // Numbers beyond the fixed-point range are compared as they are.
    return fixed ? Compare(v.toDouble(), s.toDouble()) : Compare(value, sum);
}

// ---------------------------------------------------------------------------------------------------
// Loading

namespace {

// Column positions of a statement's result by name (case-insensitive).
class Columns {
public:
    // Names are stored in upper case, so lookups use upper-case literals. An absent column gives
    // -1.
    explicit Columns(const Statement& stmt) {
        for (int i = 0; i < stmt.columnCount(); ++i)
            m_index.insert(stmt.columnName(i).toUpper(), i);
    }
    int operator()(const char* name) const { return m_index.value(QString::fromLatin1(name), -1); }

private:
    QHash<QString, int> m_index;
};

QVariant valueAt(const Statement& stmt, int column) {
    // A column of -1 reads as an invalid QVariant, so an optional column that is absent reads as
    // null.
    return column < 0 ? QVariant() : stmt.value(column);
}

QString textAt(const Statement& stmt, int column) {
    const QVariant v = valueAt(stmt, column);
    // A null value gives a null QString, not the text form of a null.
    return v.isNull() ? QString() : v.toString();
}

// Whole doubles are accepted as well: 3.0 gives 3, and 3.5 or an unreadable value gives nullopt.
std::optional<qlonglong> integerAt(const Statement& stmt, int column) {
    const QVariant v = valueAt(stmt, column);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    bool ok = false;
    const qlonglong i = v.toLongLong(&ok);
    if (ok)
        return i;
    const double d = v.toDouble(&ok);
    if (ok && d == std::floor(d))
        return static_cast<qlonglong>(d);
    return std::nullopt;
}

// A decimal comma is accepted, so "12,5" gives 12.5. Blank text gives nullopt.
std::optional<double> numberAt(const Statement& stmt, int column) {
    const QVariant v = valueAt(stmt, column);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.isEmpty())
            return std::nullopt;
        bool ok = false;
        const double d = QString(s).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        return ok ? std::optional<double>(d) : std::nullopt;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

bool yesNoAt(const Statement& stmt, int column) {
    // A missing column reads as no.
    return variantIsYes(valueAt(stmt, column));
}

[[noreturn]] void failLoading(const QString& table, const std::exception& e) {
    // Wraps any error in one message naming the table, and the original error text is kept in
    // brackets.
    throw DbError(
        QStringLiteral("Nelze načíst katalog kontrol (tabulka %1).\n[%2]").arg(table, ErrorText(e)));
}

} // namespace

// Items hold a pointer to m_resolver, so the catalogue must stay at its address while its items
// are used.
TCheckCatalogue::TCheckCatalogue(TableResolver resolver) : m_resolver(std::move(resolver)) {}

TCheckCatalogue::~TCheckCatalogue() = default;

void TCheckCatalogue::LoadItems(Connection* connection) {
    // The connection is checked even when items are already loaded.
    if (!connection || !connection->isOpen())
        throw DbError(QStringLiteral("Nelze načíst katalog kontrol (tabulka POLOZKA).\n[Databáze není připojena.]"));
    // A successful load happens only once, and later calls keep the first items.
    if (m_itemsLoaded)
        return;
    try {
        Statement stmt = connection->prepare(QStringLiteral("SELECT * FROM POLOZKA"));
        const Columns c(stmt);
        const int cId = c("ID_POLOZKA"), cTab = c("TABULKA"), cPole = c("POLE"), cTyp = c("TYP"),
                  cNazev = c("NAZEV"), c1 = c("SUBJ01"), c2 = c("SUBJ02"), c3 = c("SUBJ03"), c4 = c("SUBJ04"),
                  cPt = c("PLNENI_TABULKY"), cPa = c("PLNENI_ANO"), cPn = c("PLNENI_NE");
        // Only these three columns are required, and the others read as null. The error is caught
        // below and reported under POLOZKA.
        if (cId < 0 || cTab < 0 || cPole < 0)
            throw DbError(QStringLiteral("chybí sloupec ID_POLOZKA, TABULKA nebo POLE"));
        while (stmt.step()) {
            auto* p = new TPolozka(static_cast<int>(integerAt(stmt, cId).value_or(0)), textAt(stmt, cTab),
                                   textAt(stmt, cPole), textAt(stmt, cTyp), textAt(stmt, cNazev), textAt(stmt, c1),
                                   textAt(stmt, c2), textAt(stmt, c3), textAt(stmt, c4), textAt(stmt, cPt),
                                   textAt(stmt, cPa), textAt(stmt, cPn));
            // Items resolve their dataset lazily through the catalogue's resolver.
            p->setResolver(&m_resolver);
            m_items.Add(p);
        }
        m_itemsLoaded = true;
    } catch (const std::exception& e) {
        failLoading(QStringLiteral("POLOZKA"), e);
    }
}

void TCheckCatalogue::LoadChecks(Connection* connection) {
    if (!connection || !connection->isOpen())
        throw DbError(QStringLiteral("Nelze načíst katalog kontrol (tabulka KONTROLA).\n[Databáze není připojena.]"));
    // Reading happens only while the list is empty, so a table without rows is read again on each
    // call.
    if (m_types.Count() == 0) {
        try {
            Statement stmt = connection->prepare(QStringLiteral("SELECT * FROM TYPKONTROLY"));
            const Columns c(stmt);
            const int cId = c("ID_TYPKONTROLY"), cKod = c("KOD"), cNazev = c("NAZEV"), cPoradi = c("PORADI");
            while (stmt.step()) {
                auto t = std::make_unique<TTypKontroly>();
                t->ID = static_cast<int>(integerAt(stmt, cId).value_or(0));
                t->KOD = textAt(stmt, cKod);
                t->NAZEV = textAt(stmt, cNazev);
                t->PORADI = static_cast<int>(integerAt(stmt, cPoradi).value_or(0));
                m_types.Add(std::move(t));
            }
        } catch (const std::exception& e) {
            failLoading(QStringLiteral("TYPKONTROLY"), e);
        }
    }
    if (m_severities.Count() == 0) {
        try {
            Statement stmt = connection->prepare(QStringLiteral("SELECT * FROM ZAVAZNOSTKONTROLY"));
            const Columns c(stmt);
            const int cId = c("ID_ZAVAZNOSTKONTROLY"), cKod = c("KOD"), cNazev = c("NAZEV"),
                      cPoradi = c("PORADI");
            while (stmt.step()) {
                auto z = std::make_unique<TZavaznost>();
                z->ID = static_cast<int>(integerAt(stmt, cId).value_or(0));
                z->KOD = textAt(stmt, cKod);
                z->NAZEV = textAt(stmt, cNazev);
                z->PORADI = static_cast<int>(integerAt(stmt, cPoradi).value_or(0));
                m_severities.Add(std::move(z));
            }
        } catch (const std::exception& e) {
            failLoading(QStringLiteral("ZAVAZNOSTKONTROLY"), e);
        }
    }
    // The flag is set before any check is read, so a later call does not load again, even after a
    // failure.
    if (m_checksLoaded)
        return;
    m_checksLoaded = true;
    m_rejectedChecks = 0;
    m_rejectedRelations = 0;

    // Both statements are prepared before the first row is read, so that a missing table is reported
    // under its own name and before any check exists.
    std::optional<Statement> checks;
    std::optional<Statement> relations;
    try {
        checks.emplace(connection->prepare(QStringLiteral("SELECT * FROM KONTROLA")));
    } catch (const std::exception& e) {
        failLoading(QStringLiteral("KONTROLA"), e);
    }
    try {
        relations.emplace(
            connection->prepare(QStringLiteral("SELECT ID_POLOZKA FROM POLOZKAKONTROLY WHERE ID_KONTROLA = ?")));
    } catch (const std::exception& e) {
        failLoading(QStringLiteral("POLOZKAKONTROLY"), e);
    }

    // Columns absent from KONTROLA read as null, and such checks end up rejected or without their
    // options.
    const Columns c(*checks);
    const int cId = c("ID_KONTROLA"), cTyp = c("ID_TYPKONTROLY"), cZav = c("ID_ZAVAZNOSTKONTROLY"),
              cSubj = c("ID_TYPSUBJ"), cText = c("TEXT"), cPol = c("ID_POLOZKA"), cVazba = c("ID_TYPVAZBY"),
              cPorovnani = c("ID_TYPPOROVNANI"), cMin = c("MIN"), cMinV = c("MIN_VCETNE"), cMax = c("MAX"),
              cMaxV = c("MAX_VCETNE"), cNula = c("NEVYPLNENO_NULA");
    bool more = false;
    try {
        more = checks->step();
    } catch (const std::exception& e) {
        failLoading(QStringLiteral("KONTROLA"), e);
    }
    while (more) {
        const int id = static_cast<int>(integerAt(*checks, cId).value_or(0));
        const std::optional<qlonglong> typeId = integerAt(*checks, cTyp);
        const std::optional<qlonglong> severityId = integerAt(*checks, cZav);
        const std::optional<qlonglong> itemId = integerAt(*checks, cPol);
        // A missing type, severity or main item leaves its pointer null, and the check is rejected
        // below.
        TTypKontroly* type = typeId ? m_types.FindById(static_cast<int>(*typeId)) : nullptr;
        TZavaznost* severity = severityId ? m_severities.FindById(static_cast<int>(*severityId)) : nullptr;
        TPolozka* main = itemId ? m_items.FindById(static_cast<int>(*itemId)) : nullptr;
        std::optional<int> subjectType;
        if (const auto s = integerAt(*checks, cSubj))
            subjectType = static_cast<int>(*s);
        const QString text = textAt(*checks, cText);

        TPolozkaList related;
        try {
            // The one relations statement is reset and rebound for every check.
            relations->reset();
            relations->bind(1, id);
            while (relations->step()) {
                const std::optional<qlonglong> rid = integerAt(*relations, 0);
                // Unknown related item IDs are counted in m_rejectedRelations and do not stop
                // loading.
                if (TPolozka* p = rid ? m_items.FindById(static_cast<int>(*rid)) : nullptr)
                    related.Add(p);
                else
                    ++m_rejectedRelations;
            }
        } catch (const std::exception& e) {
            failLoading(QStringLiteral("POLOZKAKONTROLY"), e);
        }

        TKontrolaZaklad* check = nullptr;
        // The kind comes from the type's ID: 1 is a binding chosen by ID_TYPVAZBY, 2 a required
        // entry, 3 a range, and 4 a comparison chosen by ID_TYPPOROVNANI. Any other number creates
        // no check.
        if (type && severity && main) {
            const qlonglong kind = type->ID;
            if (kind == 1) {
                switch (integerAt(*checks, cVazba).value_or(0)) {
                case 1:
                    check = new TKontrolaVazbaNestriktni(id, type, severity, subjectType, text, main, std::move(related));
                    break;
                case 2:
                    check = new TKontrolaVazbaStriktni(id, type, severity, subjectType, text, main, std::move(related));
                    break;
                case 3:
                    check = new TKontrolaVazbaKombinacni(id, type, severity, subjectType, text, main, std::move(related));
                    break;
                case 4:
                    check = new TKontrolaVazbaVylucovaci(id, type, severity, subjectType, text, main, std::move(related));
                    break;
                default:
                    break;
                }
            } else if (kind == 2) {
                check = new TKontrolaZadani(id, type, severity, subjectType, text, main, std::move(related));
            } else if (kind == 3) {
                const std::optional<double> min = numberAt(*checks, cMin);
                const std::optional<double> max = numberAt(*checks, cMax);
                // An inclusive flag counts only when its bound is present. An unreadable bound is
                // treated as no bound.
                check = new TKontrolaRozsah(id, type, severity, subjectType, text, main, std::move(related),
                                            min.has_value(), min.value_or(0.0), min && yesNoAt(*checks, cMinV),
                                            max.has_value(), max.value_or(0.0), max && yesNoAt(*checks, cMaxV),
                                            yesNoAt(*checks, cNula));
            } else if (kind == 4) {
                switch (integerAt(*checks, cPorovnani).value_or(0)) {
                case 1:
                    check = new TKontrolaPorovnaniMensi(id, type, severity, subjectType, text, main, std::move(related));
                    break;
                case 2:
                    check = new TKontrolaPorovnaniMensiRovno(id, type, severity, subjectType, text, main,
                                                             std::move(related));
                    break;
                case 3:
                    check = new TKontrolaPorovnaniVetsi(id, type, severity, subjectType, text, main, std::move(related));
                    break;
                case 4:
                    check = new TKontrolaPorovnaniVetsiRovno(id, type, severity, subjectType, text, main,
                                                             std::move(related));
                    break;
                case 5:
                    check = new TKontrolaPorovnaniRovno(id, type, severity, subjectType, text, main, std::move(related));
                    break;
                case 6:
                    check = new TKontrolaPorovnaniNerovno(id, type, severity, subjectType, text, main, std::move(related));
                    break;
                default:
                    break;
                }
            }
        }
        // Checks that could not be built are counted in m_rejectedChecks instead of stopping the
        // load.
        if (check)
            m_checks.Add(check);
        else
            ++m_rejectedChecks;

        try {
            more = checks->step();
        } catch (const std::exception& e) {
            failLoading(QStringLiteral("KONTROLA"), e);
        }
    }
}

} // namespace mero

/*
 * Binds Qt editors (line edit, memo, date edit, check box, lookup combo box) to one field of a
 * Dataset. Each editor owns a FieldLink, which re-emits refreshNeeded on the dataset's row, state,
 * reset and value signals; the editor's refresh then reads the field and sets its shown value and
 * read-only state. User input goes the other way: it is checked, ensureEditing puts the dataset
 * into edit state, and the value is written, through WriteTracked when the ChangeTracker must see
 * it. The m_refreshing flags keep a programmatic setText, setDate or setCurrentIndex from being
 * taken as user input, and m_writing keeps a refresh caused by the editor's own write from
 * replacing the text being typed.
 */
#include "app/db_widgets.h"

#include "app/core/messages.h"
#include "checks/change_tracking.h"
#include "data/dataset.h"
#include "data/errors.h"
#include "data/text_codec.h"

#include <QCalendarWidget>
#include <QCollator>
#include <QHeaderView>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTableView>
#include <QToolButton>

#include <algorithm>

namespace mero {

namespace {

// The sentinel below every real date that shows as an empty date box.
const QDate kNoDate(1800, 1, 1);

// Null equals only null, same types use QVariant equality, and mixed types compare their string
// forms, so int 1 and QString "1" count as equal (a check box's checked value can match a field of
// another type).
bool sameValue(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (a.typeId() == b.typeId())
        return a == b;
    return a.toString() == b.toString();
}

// Null becomes an empty string, so in the key match a null part and an empty-text part are the
// same.
QString keyPart(const QVariant& v) {
    return v.isNull() ? QString() : v.toString();
}

} // namespace

// Whole rows, one at a time, read-only: a click in the drop-down picks exactly one list row.
QTableView* NewLookupListView(QWidget* parent) {
    auto* view = new QTableView(parent);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    view->horizontalHeader()->setHighlightSections(false);
    view->setShowGrid(false);
    view->setWordWrap(false);
    return view;
}

QVariant WriteTracked(Field* field, const QVariant& value, bool tracking, bool derive) {
    if (!field)
        return QVariant();
    // Read before the write so the tracker gets the value the change replaced.
    const QVariant oldValue = field->value();
    field->setValue(value);
    // Read back rather than taken from the argument, so the tracker and the caller see what the
    // field holds after setValue.
    const QVariant newValue = field->value();
    ChangeTracker* tracker = ChangeTracker::current();
    // Without tracking, or with no current tracker, the write is plain and no reaction runs.
    if (!tracking || !tracker)
        return newValue;
    tracker->ItemValueChanged(field->dataset(), field, newValue, oldValue);
    // derive is false only for memo writes (DbMemo passes false).
    if (derive)
        tracker->DeriveValues(field->dataset(), field, newValue);
    return newValue;
}

// ------------------------------------------------------------------------------------------------

FieldLink::FieldLink(QObject* owner) : QObject(owner) {}

// Earlier connections are dropped first, so a rebound editor never follows two datasets at once.
void FieldLink::bind(Dataset* dataset, const QString& fieldName) {
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_dataset = dataset;
    m_fieldName = fieldName;
    if (dataset) {
        // While the dataset has its controls disabled, none of its signals refresh the editor.
        auto refresh = [this] {
            if (m_dataset && !m_dataset->controlsDisabled())
                Q_EMIT refreshNeeded();
        };
        // The destroyed connection emits without the controlsDisabled check, since that check
        // needs the dataset.
        m_connections << connect(dataset, &Dataset::currentRowChanged, this, refresh)
                      << connect(dataset, &Dataset::dataReset, this, refresh)
                      << connect(dataset, &Dataset::stateChanged, this, refresh)
                      << connect(dataset, &Dataset::rowChanged, this, refresh)
                      << connect(dataset, &Dataset::valueChanged, this, [this](Field* f) {
                             // Value changes refresh only for the bound field, with names compared
                             // case-insensitively.
                             if (f && f->name().compare(m_fieldName, Qt::CaseInsensitive) == 0 && m_dataset &&
                                 !m_dataset->controlsDisabled())
                                 Q_EMIT refreshNeeded();
                         })
                      << connect(dataset, &QObject::destroyed, this, [this] { Q_EMIT refreshNeeded(); });
    }
    // Emitted on every bind, also with a null dataset, so the editor shows the new field (or
    // nothing) at once.
    Q_EMIT refreshNeeded();
}

// Looked up by name at each call, not cached; null without a dataset or with an empty field name.
Field* FieldLink::field() const {
    if (!m_dataset || m_fieldName.isEmpty())
        return nullptr;
    return m_dataset->findField(m_fieldName);
}

bool FieldLink::canModify() const {
    Field* f = field();
    if (!f || !m_dataset->isActive() || m_dataset->isReadOnly())
        return false;
    if (f->kind() != FieldKind::Data || f->isReadOnly())
        return false;
    // A browsing dataset with no rows has no row to write into; an editing one (a new row) can be
    // written.
    return m_dataset->isEditing() || !m_dataset->isEmpty();
}

// Returns at once when already editing, so a caller can call it before every write.
bool FieldLink::ensureEditing() {
    if (!canModify())
        return false;
    if (m_dataset->isEditing())
        return true;
    try {
        // An exception from edit() is reported and turned into false; the result is read back from
        // the dataset rather than assumed after edit() returns.
        m_dataset->edit();
    } catch (const std::exception& e) {
        ReportError(e);
        return false;
    }
    return m_dataset->isEditing();
}

// ------------------------------------------------------------------------------------------------
// DbEdit

DbEdit::DbEdit(QWidget* parent) : QLineEdit(parent), m_link(this) {
    connect(&m_link, &FieldLink::refreshNeeded, this, &DbEdit::refresh);
    connect(this, &QLineEdit::textEdited, this, &DbEdit::userEdited);
    // The caret and selection are recorded only while the text equals the last accepted text and
    // no refresh is running, so revert restores where the user was, not a position inside refused
    // text.
    auto remember = [this] {
        if (!m_refreshing && text() == m_acceptedText) {
            m_acceptedCursor = cursorPosition();
            m_acceptedSelStart = selectionStart();
            m_acceptedSelLength = selectedText().size();
        }
    };
    connect(this, &QLineEdit::cursorPositionChanged, this, remember);
    connect(this, &QLineEdit::selectionChanged, this, remember);
    // Before bind there is no field, so the box starts empty and read-only.
    refresh();
}

void DbEdit::bind(Dataset* dataset, const QString& fieldName) {
    m_link.bind(dataset, fieldName);
}

void DbEdit::refresh() {
    if (m_writing)
        return; // the text being typed is the value
    Field* f = m_link.field();
    QString shown;
    bool editable = false;
    // A value shows only on an active dataset positioned on a row (recNo >= 0) or editing a new
    // one; otherwise the box is empty and read-only.
    if (f && f->dataset()->isActive() && (f->dataset()->recNo() >= 0 || f->dataset()->isEditing())) {
        // Text fields show their raw string, other fields their formatted display text.
        shown = f->isText() ? f->asString() : f->displayText();
        editable = f->kind() == FieldKind::Data && !f->isReadOnly() && !f->dataset()->isReadOnly();
    }
    // No maximum length on the line: a longer text reaches the field and is refused whole (a paste is
    // never cut short silently).
    setMaxLength(32767);
    // Editability is decided here on each refresh, from the field's kind and read-only flags and
    // the dataset's.
    setReadOnly(!editable);
    // setText only when the text differs, so a refresh does not move the caret; m_refreshing stops
    // the remember lambda from recording the caret mid-change.
    if (shown != text()) {
        m_refreshing = true;
        setText(shown);
        m_refreshing = false;
    }
    // Whatever a refresh leaves on screen becomes the accepted text, with its caret and selection.
    m_acceptedText = text();
    m_acceptedCursor = cursorPosition();
    m_acceptedSelStart = selectionStart();
    m_acceptedSelLength = selectedText().size();
}

void DbEdit::revert() {
    // The flag keeps the remember lambda from recording the caret while the text is put back.
    m_refreshing = true;
    setText(m_acceptedText);
    if (m_acceptedSelStart >= 0 && m_acceptedSelLength > 0)
        setSelection(m_acceptedSelStart, m_acceptedSelLength);
    else
        setCursorPosition(m_acceptedCursor);
    m_refreshing = false;
}

// Order of checks: encoding, a number still being typed, the field's canAccept, edit state, then
// the write; each refusal but the partial number puts the accepted text back.
void DbEdit::userEdited(const QString& edited) {
    if (m_refreshing)
        return;
    Field* f = m_link.field();
    if (!f) {
        revert();
        return;
    }
    // Unencodable text is refused with a message whether or not the editor tracks changes.
    if (!TextCodec::canEncode(edited)) {
        revert();
        TMessages::Error(TextCodec::unencodableMessage(edited));
        return;
    }
    // A number the field refuses yet matching the partial pattern stays on screen, neither stored
    // nor reverted: "12," matches (digits "12", separator, no decimals yet), "12a" does not and is
    // reverted below. Dates, date-times and yes/no fields never take this path.
    if (!f->isText()) {
        // A number still being typed ("-", "12,") is kept on screen without storing it.
        static const QRegularExpression partial(QStringLiteral("^\\s*[+-]?\\d*([,.]\\d*)?\\s*$"));
        const QString trimmed = edited.trimmed();
        const QVariant candidate = trimmed.isEmpty() ? QVariant() : QVariant(trimmed);
        if (!f->canAccept(candidate) && partial.match(edited).hasMatch() &&
            f->type() != FieldType::Date && f->type() != FieldType::DateTime && f->type() != FieldType::YesNo)
            return;
    }
    const QString trimmed = edited.trimmed();
    // Text fields take the text untrimmed; other fields get it trimmed, and empty becomes null.
    const QVariant value = f->isText() ? QVariant(edited) : (trimmed.isEmpty() ? QVariant() : QVariant(trimmed));
    QString refusal;
    if (!f->canAccept(value, &refusal)) {
        revert();
        // The questionnaire's tracked editors refuse silently; every other form says why.
        if (!m_tracking)
            TMessages::Error(refusal);
        return;
    }
    // Set before ensureEditing, because edit() and the write emit dataset signals whose refresh
    // would otherwise replace the text being typed.
    m_writing = true;
    const bool editing = m_link.ensureEditing();
    // When the dataset cannot be edited, refresh shows the field's value and makes the box
    // read-only.
    if (!editing) {
        m_writing = false;
        refresh();
        return;
    }
    // Kept for the catch: whether the field changed tells if the typed text stays.
    const QVariant before = f->value();
    try {
        const QVariant stored = WriteTracked(f, value, m_tracking, true);
        m_writing = false;
        m_acceptedText = edited;
        m_acceptedCursor = cursorPosition();
        // After an accepted keystroke there is no stored selection, so a later revert restores
        // only the caret.
        m_acceptedSelStart = -1;
        m_acceptedSelLength = 0;
        // A reaction changed the field itself: show what it holds now.
        if (!sameValue(f->value(), stored))
            refresh();
    } catch (const std::exception& e) {
        m_writing = false;
        // The guarded path: caret and selection go back, nothing is shown. When the field took the
        // text before a reaction failed, the text stays, as the field holds it.
        if (m_tracking && !sameValue(f->value(), before)) {
            m_acceptedText = edited;
            if (m_acceptedSelStart >= 0 && m_acceptedSelLength > 0)
                setSelection(m_acceptedSelStart, m_acceptedSelLength);
            else
                setCursorPosition(m_acceptedCursor);
        } else {
            revert();
        }
        // Only untracked editors report the exception; tracked ones stay silent.
        if (!m_tracking)
            ReportError(e);
    }
}

void DbEdit::focusOutEvent(QFocusEvent* event) {
    // The base handler runs first so the focus change is complete before any refresh.
    QLineEdit::focusOutEvent(event);
    Field* f = m_link.field();
    if (!f)
        return;
    // A number left half-typed goes back to what the field holds.
    if (!f->isText()) {
        // Refreshes when the typed text is refused, when its nullness differs from the field's, or
        // when it is accepted but differs from the display text: "5 " over a field holding 5 is
        // accepted, yet "5 " differs from "5", so the box is normalised to "5".
        const QString stored = f->displayText();
        const QVariant typed = text().trimmed().isEmpty() ? QVariant() : QVariant(text().trimmed());
        if (!f->canAccept(typed) || (typed.isNull() != f->isNull()))
            refresh();
        else if (stored != text() && f->canAccept(typed))
            refresh();
    }
    // Only tracked, editable boxes tell the tracker the item was left, with the field's current
    // value; an exception is reported, not passed out of the event handler.
    if (m_tracking && !isReadOnly()) {
        if (ChangeTracker* tracker = ChangeTracker::current()) {
            try {
                tracker->ItemExited(f->dataset(), f, f->value());
            } catch (const std::exception& e) {
                ReportError(e);
            }
        }
    }
}

// ------------------------------------------------------------------------------------------------
// DbMemo

DbMemo::DbMemo(QWidget* parent) : QPlainTextEdit(parent), m_link(this) {
    // Tab moves focus instead of inserting a tab character.
    setTabChangesFocus(true);
    connect(&m_link, &FieldLink::refreshNeeded, this, &DbMemo::refresh);
    // textChanged also fires for setPlainText, hence the m_refreshing guard in userEdited.
    connect(this, &QPlainTextEdit::textChanged, this, &DbMemo::userEdited);
    refresh();
}

void DbMemo::bind(Dataset* dataset, const QString& fieldName) {
    m_link.bind(dataset, fieldName);
}

void DbMemo::refresh() {
    if (m_writing)
        return;
    Field* f = m_link.field();
    QString shown;
    bool editable = false;
    if (f && f->dataset()->isActive() && (f->dataset()->recNo() >= 0 || f->dataset()->isEditing())) {
        shown = f->asString();
        editable = f->kind() == FieldKind::Data && !f->isReadOnly() && !f->dataset()->isReadOnly();
    }
    setReadOnly(!editable);
    if (shown != toPlainText()) {
        m_refreshing = true;
        setPlainText(shown);
        m_refreshing = false;
    }
    // Set even when the text was already shown, so the accepted text always matches the field
    // after a refresh.
    m_acceptedText = shown;
}

void DbMemo::userEdited() {
    if (m_refreshing)
        return;
    Field* f = m_link.field();
    const QString edited = toPlainText();
    // A call whose text matches the last accepted text writes nothing.
    if (edited == m_acceptedText)
        return;
    auto revert = [this] {
        // The caret goes back by the length the edit added: accepted "abc", typed "abXc" with the
        // caret at 3 gives 3 - 1 = 2, clamped to 0 and the accepted length.
        const int position = qMax(0, textCursor().position() - (toPlainText().size() - m_acceptedText.size()));
        m_refreshing = true;
        setPlainText(m_acceptedText);
        QTextCursor cursor = textCursor();
        cursor.setPosition(qMin(position, int(m_acceptedText.size())));
        setTextCursor(cursor);
        m_refreshing = false;
    };
    if (!f) {
        revert();
        return;
    }
    if (!TextCodec::canEncode(edited)) {
        revert();
        TMessages::Error(TextCodec::unencodableMessage(edited));
        return;
    }
    m_writing = true;
    // Unlike DbEdit, a dataset that cannot be edited puts the accepted text back rather than
    // refreshing.
    if (!m_link.ensureEditing()) {
        m_writing = false;
        revert();
        return;
    }
    try {
        // derive is false: a memo write reports ItemValueChanged only.
        WriteTracked(f, edited, m_tracking, false);
        m_writing = false;
        m_acceptedText = edited;
    } catch (const std::exception& e) {
        m_writing = false;
        // A reaction that failed after the field took the text leaves it there: the memo keeps
        // showing what the field holds.
        if (f->asString() == edited)
            m_acceptedText = edited;
        else
            revert();
        // Reported whether or not the memo tracks changes.
        ReportError(e);
    }
}

// ------------------------------------------------------------------------------------------------
// DbDateEdit

DbDateEdit::DbDateEdit(QWidget* parent) : QDateEdit(parent), m_link(this) {
    // The sentinel is the minimum date and the special value text is a blank, so a box holding the
    // sentinel shows as empty.
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("d.M.yyyy"));
    setMinimumDate(kNoDate);
    setSpecialValueText(QStringLiteral(" "));
    setDate(kNoDate);
    // The filter sets the calendar's page when it opens on an empty box (see eventFilter).
    if (QCalendarWidget* calendar = calendarWidget())
        calendar->installEventFilter(this);
    connect(&m_link, &FieldLink::refreshNeeded, this, &DbDateEdit::refresh);
    connect(this, &QDateEdit::dateChanged, this, &DbDateEdit::userChanged);
    refresh();
}

void DbDateEdit::bind(Dataset* dataset, const QString& fieldName) {
    m_link.bind(dataset, fieldName);
}

QDate DbDateEdit::value() const {
    // The sentinel is reported as a null date.
    return date() == kNoDate ? QDate() : date();
}

void DbDateEdit::refresh() {
    Field* f = m_link.field();
    QDate shown;
    bool editable = false;
    if (f && f->dataset()->isActive() && (f->dataset()->recNo() >= 0 || f->dataset()->isEditing())) {
        shown = f->asDate();
        editable = f->kind() == FieldKind::Data && !f->isReadOnly() && !f->dataset()->isReadOnly();
    }
    setReadOnly(!editable);
    // setDate emits dateChanged; the flag makes userChanged ignore it.
    m_refreshing = true;
    setDate(shown.isValid() ? shown : kNoDate);
    m_refreshing = false;
}

void DbDateEdit::userChanged(const QDate& date) {
    if (m_refreshing)
        return;
    Field* f = m_link.field();
    // Without a field or edit state, refresh puts the box back to what the field holds.
    if (!f || !m_link.ensureEditing()) {
        refresh();
        return;
    }
    // The sentinel is stored as null.
    const QVariant value = date == kNoDate ? QVariant() : QVariant(date);
    try {
        // The field's change signal refreshes the box, whose setDate would re-enter userChanged;
        // the flag makes that call return.
        m_refreshing = true;
        // Written directly rather than through WriteTracked, so no tracker reaction runs.
        f->setValue(value);
        m_refreshing = false;
    } catch (const std::exception& e) {
        m_refreshing = false;
        refresh();
        ReportError(e);
    }
}

void DbDateEdit::clearValue() {
    if (isReadOnly())
        return;
    // setDate emits dateChanged, so the null is stored by userChanged; an already empty box stores
    // nothing.
    if (date() != kNoDate)
        setDate(kNoDate); // through userChanged
}

void DbDateEdit::keyPressEvent(QKeyEvent* event) {
    // Only a plain Delete clears; with modifiers the key goes to QDateEdit.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        clearValue();
        event->accept();
        return;
    }
    QDateEdit::keyPressEvent(event);
}

bool DbDateEdit::eventFilter(QObject* watched, QEvent* event) {
    // An empty box opens its calendar on today, not on the sentinel.
    if (watched == calendarWidget() && event->type() == QEvent::Show && date() == kNoDate) {
        const QDate today = QDate::currentDate();
        calendarWidget()->setCurrentPage(today.year(), today.month());
    }
    return QDateEdit::eventFilter(watched, event);
}

// ------------------------------------------------------------------------------------------------
// DbCheckBox

DbCheckBox::DbCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent), m_link(this) {
    connect(&m_link, &FieldLink::refreshNeeded, this, &DbCheckBox::refresh);
    refresh();
}

void DbCheckBox::bind(Dataset* dataset, const QString& fieldName) {
    m_link.bind(dataset, fieldName);
}

void DbCheckBox::setValues(const QVariant& checkedValue, const QVariant& uncheckedValue) {
    m_checkedValue = checkedValue;
    m_uncheckedValue = uncheckedValue;
    refresh();
}

void DbCheckBox::refresh() {
    Field* f = m_link.field();
    bool checked = false;
    bool editable = false;
    if (f && f->dataset()->isActive() && (f->dataset()->recNo() >= 0 || f->dataset()->isEditing())) {
        // A null checked value never shows as checked; otherwise sameValue compares across types.
        checked = !m_checkedValue.isNull() && sameValue(f->value(), m_checkedValue);
        // canModify also needs a row, so an empty browsing dataset leaves the box disabled.
        editable = m_link.canModify();
    }
    // Blocking signals keeps setChecked from emitting toggled; store emits clicked itself.
    const QSignalBlocker block(this);
    setChecked(checked);
    setEnabled(editable);
}

void DbCheckBox::nextCheckState() {
    // Overriding nextCheckState means a click never toggles the box directly: it stores a value
    // and refresh derives the state from the field. With values (yes, null), a checked box stores
    // null and shows unchecked.
    store(isChecked() ? m_uncheckedValue : m_checkedValue);
}

void DbCheckBox::store(const QVariant& value) {
    Field* f = m_link.field();
    if (!f || !m_link.ensureEditing()) {
        refresh();
        return;
    }
    try {
        // A failed write is reported, and the refresh below still shows what the field holds.
        WriteTracked(f, value, m_tracking, true);
    } catch (const std::exception& e) {
        ReportError(e);
    }
    refresh();
    // Emitted with the state read back from the field, not the state the click asked for.
    Q_EMIT clicked(isChecked());
}

void DbCheckBox::clearValue() {
    Field* f = m_link.field();
    // A null field stores nothing, so Delete on an empty box runs no reaction.
    if (f && !f->isNull())
        store(QVariant());
}

// ------------------------------------------------------------------------------------------------
// DbLookupComboBox

DbLookupComboBox::DbLookupComboBox(QWidget* parent) : QComboBox(parent), m_link(this) {
    m_model = new QStandardItemModel(this);
    setModel(m_model);
    setMaxVisibleItems(12);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(12);
    connect(&m_link, &FieldLink::refreshNeeded, this, &DbLookupComboBox::refresh);
    // activated fires for user choices only, not for refresh's setCurrentIndex.
    connect(this, &QComboBox::activated, this, &DbLookupComboBox::userChose);
}

void DbLookupComboBox::bind(Dataset* dataset, const QString& keyFields) {
    // Empty parts are skipped; the link follows only the first key field.
    m_keyFields = keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // An empty key list binds the link to an empty name, so field() is null.
    m_link.bind(dataset, m_keyFields.value(0));
    // Every key field moves the box.
    if (dataset && m_keyFields.size() > 1)
        connect(dataset, &Dataset::valueChanged, this, [this](Field* f) {
            if (f && m_keyFields.contains(f->name(), Qt::CaseInsensitive))
                refresh();
        });
}

void DbLookupComboBox::setList(Dataset* list, const QString& listKeyFields, const QString& displayField,
                               const QStringList& listColumns) {
    for (const auto& c : m_listConnections)
        disconnect(c);
    m_listConnections.clear();
    m_list = list;
    m_listKeyFields = listKeyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    m_displayField = displayField;
    // Without columns, the drop-down shows just the display field.
    m_listColumns = listColumns.isEmpty() ? QStringList{displayField} : listColumns;
    // A display field that is not among the drop-down's columns is held in the model but not shown there.
    m_displayHidden = !m_listColumns.contains(displayField, Qt::CaseInsensitive);
    // Prepended, so a hidden display field is always model column 0.
    if (m_displayHidden)
        m_listColumns.prepend(displayField);
    if (list) {
        // Every list change rebuilds the whole model and then re-selects the current key.
        m_listConnections << connect(list, &Dataset::dataReset, this, &DbLookupComboBox::rebuildList)
                          << connect(list, &Dataset::rowChanged, this, &DbLookupComboBox::rebuildList)
                          << connect(list, &Dataset::rowInserted, this, &DbLookupComboBox::rebuildList)
                          << connect(list, &Dataset::rowRemoved, this, &DbLookupComboBox::rebuildList);
    }
    rebuildList();
}

void DbLookupComboBox::rebuildList() {
    // Set while the model is cleared and refilled; refresh returns early until the final call
    // below.
    m_refreshing = true;
    m_model->clear();
    // An inactive or missing list leaves the model empty, so nothing can be chosen.
    if (m_list && m_list->isActive()) {
        QList<int> columns;
        QStringList captions;
        for (const QString& name : m_listColumns) {
            Field* f = m_list->findField(name);
            // A name missing from the list gets column -1: empty text in every row, and the name
            // itself as caption.
            columns << (f ? f->index() : -1);
            captions << (f ? f->displayLabel() : name);
        }
        QList<int> keyColumns;
        for (const QString& name : m_listKeyFields) {
            Field* f = m_list->findField(name);
            keyColumns << (f ? f->index() : -1);
        }
        struct Row {
            QStringList texts;
            QVariantList key;
            QCollatorSortKey sortKey;
        };
        // indexOf is case-sensitive; when it gives -1, each sort key is of an empty text and
        // column 0 is shown.
        const int displayColumn = int(m_listColumns.indexOf(m_displayField));
        // Sorted by the display texts' collation keys: the same order as comparing the texts, without
        // collating each text again at every comparison.
        const QCollator collator(QLocale(QLocale::Czech, QLocale::CzechRepublic));
        std::vector<Row> rows;
        const int count = m_list->recordCount();
        rows.reserve(size_t(count));
        for (int r = 0; r < count; ++r) {
            QStringList texts;
            for (int c : columns) {
                const QVariant v = c >= 0 ? m_list->valueAt(r, c) : QVariant();
                texts << (v.isNull() ? QString() : v.toString());
            }
            QVariantList key;
            for (int c : keyColumns)
                key << (c >= 0 ? m_list->valueAt(r, c) : QVariant());
            QCollatorSortKey sortKey = collator.sortKey(texts.value(displayColumn));
            rows.push_back(Row{std::move(texts), std::move(key), std::move(sortKey)});
        }
        // Stable, so rows with the same display text keep the list's record order.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Row& a, const Row& b) { return a.sortKey.compare(b.sortKey) < 0; });
        m_model->setColumnCount(int(columns.size()));
        m_model->setHorizontalHeaderLabels(captions);
        for (const Row& row : rows) {
            QList<QStandardItem*> items;
            for (const QString& text : row.texts)
                items << new QStandardItem(text);
            // Each row's key list sits on its first item under UserRole; keyValue and refresh read
            // it from column 0.
            items.first()->setData(row.key, Qt::UserRole);
            m_model->appendRow(items);
        }
        setModelColumn(qMax(0, displayColumn));
        // Only a prepended display field is hidden, and then it is column 0.
        m_hiddenColumn = m_displayHidden ? displayColumn : -1;
        hidePopupColumn();
        // The columns are fitted again at the next showPopup.
        m_popupColumnsFitted = false;
    }
    m_refreshing = false;
    refresh();
}

void DbLookupComboBox::ensurePopupView() {
    if (m_view)
        return;
    m_view = NewLookupListView(this);
    m_view->setAlternatingRowColors(true);
    // Replaces the combo box's own list view; the hidden column is applied to the new view.
    setView(m_view);
    hidePopupColumn();
    m_popupColumnsFitted = false;
}

void DbLookupComboBox::hidePopupColumn() {
    if (!m_view)
        return;
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_view->setColumnHidden(c, c == m_hiddenColumn);
}

void DbLookupComboBox::fitPopupColumns() {
    m_popupColumnsFitted = true;
    // Measured without the last column stretched to the width the table had when it was last shown.
    m_view->horizontalHeader()->setStretchLastSection(false);
    m_view->resizeColumnsToContents();
    int width = 0;
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (!m_view->isColumnHidden(c))
            width += m_view->columnWidth(c);
    m_view->horizontalHeader()->setStretchLastSection(true);
    // The popup is at least as wide as the visible columns' summed widths plus 24 pixels.
    m_view->setMinimumWidth(width + 24);
}

QVariantList DbLookupComboBox::keyValue() const {
    // -1 when nothing is chosen, giving an empty key list.
    const int row = currentIndex();
    if (row < 0)
        return {};
    return m_model->item(row, 0)->data(Qt::UserRole).toList();
}

void DbLookupComboBox::refresh() {
    if (m_refreshing)
        return;
    Dataset* ds = m_link.dataset();
    int found = -1;
    bool editable = false;
    if (ds && ds->isActive() && (ds->recNo() >= 0 || ds->isEditing()) && !m_keyFields.isEmpty()) {
        QStringList key;
        // When every key part is null no row is chosen, rather than a row whose key texts are
        // empty.
        bool allNull = true;
        for (const QString& name : m_keyFields) {
            Field* f = ds->findField(name);
            const QVariant v = f ? f->value() : QVariant();
            allNull = allNull && v.isNull();
            key << keyPart(v);
        }
        if (!allNull) {
            // Linear search; the first row whose key parts all match as text wins.
            for (int r = 0; r < m_model->rowCount() && found < 0; ++r) {
                const QVariantList rowKey = m_model->item(r, 0)->data(Qt::UserRole).toList();
                // A row key of another length never matches.
                bool equal = rowKey.size() == key.size();
                for (qsizetype i = 0; equal && i < key.size(); ++i)
                    equal = keyPart(rowKey.at(i)) == key.at(i);
                if (equal)
                    found = r;
            }
        }
        editable = m_link.canModify();
    }
    m_refreshing = true;
    setCurrentIndex(found);
    m_refreshing = false;
    // A read-only box stays enabled (keys and popup are blocked instead); setAvailable(false)
    // disables it whatever else holds.
    setEnabled((editable || m_readOnly) && m_available);
}

void DbLookupComboBox::setAvailable(bool available) {
    m_available = available;
    refresh();
}

void DbLookupComboBox::userChose(int index) {
    if (m_refreshing || m_readOnly)
        return;
    Dataset* ds = m_link.dataset();
    if (!ds || !m_link.ensureEditing()) {
        refresh();
        return;
    }
    // Index -1 gives an empty key, and key.value(i) then yields null for each key field, which
    // clears the box.
    const QVariantList key = index >= 0 ? m_model->item(index, 0)->data(Qt::UserRole).toList() : QVariantList();
    try {
        // Held over all key writes, so no refresh runs between parts of a composite key; one
        // refresh follows below.
        m_refreshing = true;
        for (qsizetype i = 0; i < m_keyFields.size(); ++i) {
            Field* f = ds->fieldByName(m_keyFields.at(i));
            f->setValue(key.value(i));
        }
        m_refreshing = false;
    } catch (const std::exception& e) {
        m_refreshing = false;
        ReportError(e);
    }
    refresh();
}

void DbLookupComboBox::clearValue() {
    if (m_readOnly)
        return;
    userChose(-1);
}

// The enabled state is only updated by the next refresh.
void DbLookupComboBox::setReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    if (m_ellipsis)
        m_ellipsis->setEnabled(!readOnly);
}

void DbLookupComboBox::setButtonVisible(bool visible) {
    m_buttonVisible = visible;
    // Repaints with or without the arrow; the ellipsis then moves to the new right edge.
    update();
    placeEllipsis();
}

void DbLookupComboBox::setEllipsisButton(bool shown) {
    // Made once; hiding it later keeps the button.
    if (shown && !m_ellipsis) {
        m_ellipsis = new QToolButton(this);
        m_ellipsis->setObjectName(QStringLiteral("EllipsisButton"));
        m_ellipsis->setText(QStringLiteral("..."));
        m_ellipsis->setToolTip(QStringLiteral("Vybrat z číselníku (F2)"));
        // No focus, so pressing it leaves the keyboard in the box.
        m_ellipsis->setFocusPolicy(Qt::NoFocus);
        m_ellipsis->setCursor(Qt::ArrowCursor);
        m_ellipsis->setEnabled(!m_readOnly);
        connect(m_ellipsis, &QToolButton::clicked, this, &DbLookupComboBox::ellipsisClicked);
    }
    if (m_ellipsis)
        m_ellipsis->setVisible(shown);
    placeEllipsis();
}

void DbLookupComboBox::placeEllipsis() {
    // isVisibleTo rather than isVisible, so placement also works before the box is shown.
    if (!m_ellipsis || !m_ellipsis->isVisibleTo(this))
        return;
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    const QRect arrow = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, this);
    // A square two pixels inside the box: height 24 gives side 20 at y 2; with the arrow's left
    // edge at 180 the button spans x 159 to 179.
    const int side = height() - 4;
    const int right = m_buttonVisible ? arrow.left() - 1 : width() - 2;
    m_ellipsis->setGeometry(right - side, 2, side, side);
}

void DbLookupComboBox::resizeEvent(QResizeEvent* event) {
    QComboBox::resizeEvent(event);
    placeEllipsis();
}

void DbLookupComboBox::paintEvent(QPaintEvent* event) {
    if (m_buttonVisible) {
        QComboBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // Without the button, the frame and label are drawn with the arrow sub-control removed.
    opt.subControls &= ~QStyle::SC_ComboBoxArrow;
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

void DbLookupComboBox::showPopup() {
    // A read-only box never opens.
    if (m_readOnly)
        return;
    ensurePopupView();
    if (!m_popupColumnsFitted)
        fitPopupColumns();
    QComboBox::showPopup();
    // The keyboard moves from a column the drop-down shows.
    if (m_displayHidden && m_view->isColumnHidden(modelColumn())) {
        for (int c = 0; c < m_model->columnCount(); ++c) {
            if (!m_view->isColumnHidden(c)) {
                const int row = qMax(0, currentIndex());
                m_view->selectionModel()->setCurrentIndex(
                    m_model->index(row, c), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                break;
            }
        }
    }
}

void DbLookupComboBox::keyPressEvent(QKeyEvent* event) {
    if (m_readOnly) {
        // Read-only boxes pass on Tab and Backtab; other keys are ignored so they go to the
        // parent.
        switch (event->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            QComboBox::keyPressEvent(event);
            return;
        default:
            event->ignore();
            return;
        }
    }
    // Only a plain Delete clears; with modifiers the key goes to QComboBox.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        clearValue();
        event->accept();
        return;
    }
    // F2 presses the "..." button, so that it is there for the keyboard too.
    if (event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier && m_ellipsis &&
        m_ellipsis->isVisibleTo(this) && m_ellipsis->isEnabled()) {
        // Emitted only while the button is visible and enabled, as a click would be.
        event->accept();
        Q_EMIT ellipsisClicked();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void DbLookupComboBox::wheelEvent(QWheelEvent* event) {
    // The wheel scrolls the form, never the chosen value.
    event->ignore();
}

} // namespace mero

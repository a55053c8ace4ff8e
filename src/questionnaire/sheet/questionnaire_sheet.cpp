/*
 * Runs the editing dialog of one questionnaire variant. The constructor builds the tab pages from
 * the delivered description, binds their controls to the questionnaire datasets and fills the
 * higher-level agreement lookup. Edit constructs a sheet on the stack and calls Open, which runs
 * Prepare (FillHeader, then ShowHigherAgreement) and then the modal loop. Every way of closing
 * (button, Esc, window close, reject) goes through requestClose and FormCloseQuery, which saves or
 * discards changes and may offer the check; check failures become markers kept in m_markers. The
 * application-wide event filter adds tab switching with Page Up/Down and wheel scrolling of the
 * active tab.
 */
#include "questionnaire/sheet/questionnaire_sheet.h"

#include "app/core/messages.h"
#include "app/db_widgets.h"
#include "app/editor_conventions.h"
#include "checks/check_module.h"
#include "data/addo_modulo.h"
#include "data/data_module.h"
#include "data/key_text.h"
#include "forms/form_ks_memo.h"
#include "forms/form_subj_edit.h"
#include "forms/form_support.h"
#include "questionnaire/questionnaire_description.h"
#include "reports/report_values.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCollator>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace mero {

namespace {

// The sheet set at the end of its constructor; the destructor clears it only while it still points
// at that sheet.
TQuestionnaireSheet* g_current = nullptr;

// Asked by FormCloseQuery when the registration or questionnaire data holds unsaved changes.
const QString kSaveQuestion = QStringLiteral("Přejete si uložit provedené změny?");
// Asked only when the check run after a save reports errors; answering yes keeps the sheet open.
const QString kErrorsQuestion = QStringLiteral(
    "Kolektivní smlouva obsahuje chyby. Přejete si zobrazit přehled chyb a pokračovat v její úpravě?");
// What the check of an internal regulation reports as union organisation and union.
const QString kNoUnion = QStringLiteral("---");
// The marker of a control that failed a check.
const QColor kMarkerColour(255, 196, 196);

// Value of the named field in the dataset's current record.
QVariant current(Dataset* ds, const char* field) {
    return ds->fieldByName(QLatin1String(field))->value();
}

// A report value that reads as true ("True", as the report values write it, or "1"); anything else,
// a missing value included, is false.
bool readsAsTrue(const QString& text) {
    // Trimmed and compared without case, so " TRUE " reads as true, while "0", "yes" or an empty
    // text read as false.
    const QString t = text.trimmed();
    return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1");
}

} // namespace

// The open sheet registered by the constructor, or nullptr when none is open.
TQuestionnaireSheet* CurrentQuestionnaireSheet() {
    return g_current;
}

// Subject types 1 to 4 open the matching variant; any other value opens nothing and returns 0.
int OpenQuestionnaireSheet(TData& data, int subjectType, QWidget* parent) {
    switch (subjectType) {
    case 1:
        return TFormEPKS01Edit::Edit(data, parent);
    case 2:
        return TFormEPKS02Edit::Edit(data, parent);
    case 3:
        return TFormEPKS03Edit::Edit(data, parent);
    case 4:
        return TFormEPKS04Edit::Edit(data, parent);
    default:
        return 0;
    }
}

namespace {
// The sheet lives only for the modal run; leaving this scope destroys it, which removes its event
// filter and unregisters it.
template <class Sheet> int editSheet(TData& data, QWidget* parent) {
    Sheet sheet(data, parent);
    return sheet.Open();
}
} // namespace

int TFormEPKS01Edit::Edit(TData& data, QWidget* parent) {
    return editSheet<TFormEPKS01Edit>(data, parent);
}
int TFormEPKS02Edit::Edit(TData& data, QWidget* parent) {
    return editSheet<TFormEPKS02Edit>(data, parent);
}
int TFormEPKS03Edit::Edit(TData& data, QWidget* parent) {
    return editSheet<TFormEPKS03Edit>(data, parent);
}
int TFormEPKS04Edit::Edit(TData& data, QWidget* parent) {
    return editSheet<TFormEPKS04Edit>(data, parent);
}

// The order matters: the pages must exist before bind and before any component() lookup, and the
// event filter and g_current are set only once the sheet is complete.
TQuestionnaireSheet::TQuestionnaireSheet(TData& data, int variant, QWidget* parent)
    : QDialog(parent), m_data(data), m_variant(variant),
      m_description(QuestionnaireDescription::delivered().variant(variant)) {
    // An unknown variant throws before any page is built.
    if (!m_description)
        throw DescriptionError(QStringLiteral("Neznámá varianta dotazníku: %1").arg(variant));
    setObjectName(m_description->sheetClass);
    // A window of its own: resizable, maximisable, no minimise button.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(4, 4, 4, 0);
    box->setSpacing(2);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl"));
    m_pages->setUsesScrollButtons(true);
    box->addWidget(m_pages, 1);
    m_controls = BuildSheetPages(*m_description, m_pages);
    buildToolbar();
    box->addWidget(m_toolbar);

    m_controls.bind(m_data);

    // The higher-level agreement lists the higher-level agreements.
    m_higher = qobject_cast<QComboBox*>(component("DBEditKS_EVKS"));
    if (m_higher) {
        auto* model = new QStandardItemModel(m_higher);
        Dataset* evks = m_data.TblEVKS;
        // Display texts of the six listed fields plus the key text "id;installation" form, as
        // KeyText::Join writes it.
        struct Row {
            QStringList texts;
            QString key;
        };
        std::vector<Row> rows;
        const QStringList fields = {QStringLiteral("POPIS"),     QStringLiteral("SVAZ"),
                                    QStringLiteral("ODVINTER1"), QStringLiteral("SVAZPOD"),
                                    QStringLiteral("ROK"),       QStringLiteral("PLATNOST")};
        if (evks->isActive()) {
            QList<int> columns;
            for (const QString& f : fields)
                columns << (evks->findField(f) ? evks->findField(f)->index() : -1);
            const int keyColumn = evks->findField(QStringLiteral("ID_KS_INST"))
                                      ? evks->findField(QStringLiteral("ID_KS_INST"))->index()
                                      : -1;
            for (int r = 0; r < evks->recordCount(); ++r) {
                Row row;
                for (int c : columns)
                    row.texts << (c >= 0 ? evks->displayTextAt(r, c) : QString());
                row.key = keyColumn >= 0 ? evks->valueAt(r, keyColumn).toString() : QString();
                rows.push_back(std::move(row));
            }
        }
        QCollator collator{QLocale(QLocale::Czech, QLocale::CzechRepublic)};
        // Stable sort on the description with Czech collation, so "Č" follows "C" rather than
        // landing after "Z"; rows with equal descriptions keep dataset order.
        std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
            return collator.compare(a.texts[0], b.texts[0]) < 0;
        });
        model->setHorizontalHeaderLabels({QStringLiteral("Popis"), QStringLiteral("Odborový svaz"),
                                          QStringLiteral("Pododvětví"), QStringLiteral("Svaz zaměstnavatelů"),
                                          QStringLiteral("Rok"), QStringLiteral("Platnost")});
        for (const Row& row : rows) {
            QList<QStandardItem*> items;
            for (const QString& t : row.texts)
                items << new QStandardItem(t);
            // The key sits on the first item, which is the model column the combo reads, so
            // currentData and findData with Qt::UserRole reach it.
            items.first()->setData(row.key, Qt::UserRole);
            model->appendRow(items);
        }
        m_higher->setModel(model);
        m_higher->setModelColumn(0);
        if (auto* view = qobject_cast<QTableView*>(m_higher->view()))
            view->setColumnHidden(0, true);
        // Starts with no selection; connecting only afterwards keeps setModel and this reset from
        // firing the slot.
        m_higher->setCurrentIndex(-1);
        connect(m_higher, &QComboBox::currentIndexChanged, this,
                &TQuestionnaireSheet::DBEditKS_EVKSPropertiesEditValueChanged);
    }

    TForms::PrepareEditors(this, true);

    // A check marker goes when the value of its column changes.
    for (Dataset* ds : m_data.QuestionnaireDatasets()) {
        const QString table = ds->tableName();
        // The marker key has the same "TABLE.COLUMN" form markCheckErrors builds, so editing a
        // marked value removes its marker at once.
        connect(ds, &Dataset::valueChanged, this, [this, table](Field* f) {
            if (f && !m_markers.isEmpty())
                clearMarker(table + QLatin1Char('.') + f->name());
        });
    }

    // The description's size is clamped to the primary screen's available area and centred there;
    // a description size of 1200×900 on an area of 1366×728 becomes 1200×728.
    const QSize size(m_description->width, m_description->height);
    resize(size);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        resize(size.boundedTo(area.size()));
        move(area.center() - rect().center());
    }
    // Installed on the application so key and wheel events of every child reach eventFilter before
    // the child handles them.
    qApp->installEventFilter(this);
    g_current = this;
}

// Clears the registration only when no other sheet has replaced it.
TQuestionnaireSheet::~TQuestionnaireSheet() {
    qApp->removeEventFilter(this);
    if (g_current == this)
        g_current = nullptr;
}

// Buttons show text only; the ampersand marks the mnemonic letter and is stripped for the
// accessible name ("&Zavřít" becomes "Zavřít"); Qt::TabFocus keeps a click from taking the focus.
void TQuestionnaireSheet::buildToolbar() {
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("ToolBar"));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const auto button = [this](const char* name, const QString& text, void (TQuestionnaireSheet::*slot)()) {
        auto* b = new QToolButton(m_toolbar);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setAccessibleName(QString(text).remove(QLatin1Char('&')));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::TabFocus);
        b->setMinimumWidth(84);
        connect(b, &QToolButton::clicked, this, slot);
        m_toolbar->addWidget(b);
        return b;
    };
    button("BtnClose", QStringLiteral("&Zavřít"), &TQuestionnaireSheet::BtnCloseClick);
    button("BtnOK", QStringLiteral("&Uložit"), &TQuestionnaireSheet::BtnOKClick);
    m_toolbar->addSeparator();
    button("BtnKontrola", QStringLiteral("&Kontrola"), &TQuestionnaireSheet::BtnKontrolaClick);
    button("BtnPoznamky", QStringLiteral("&Poznámky"), &TQuestionnaireSheet::BtnPoznamkyClick);
}

// Shows the first tab and fills the header; only variants 1 to 3 have a higher-level agreement.
void TQuestionnaireSheet::Prepare() {
    m_pages->setCurrentIndex(0);
    FillHeader();
    if (m_variant <= 3)
        ShowHigherAgreement();
}

// Returns m_modalResult, which requestClose and FormCloseQuery set before done(), so 1 or 2
// depending on how the sheet closed.
int TQuestionnaireSheet::Open() {
    Prepare();
    setWindowModality(Qt::ApplicationModal);
    exec();
    return m_modalResult;
}

// Text of a line edit or the current text of a combo; any other or missing component gives an
// empty text.
QString TQuestionnaireSheet::componentText(const char* name) const {
    if (auto* edit = qobject_cast<QLineEdit*>(component(name)))
        return edit->text();
    if (auto* box = qobject_cast<QComboBox*>(component(name)))
        return box->currentText();
    return QString();
}

// A registration exists when EPKS is open and has a current record (stored or being
// edited/inserted); without it the party boxes stay empty and the year argument is empty.
void TQuestionnaireSheet::FillHeader() {
    Dataset* epks = m_data.TblEPKS;
    const bool registration = epks->isActive() && (!epks->isEmpty() || epks->isEditing());
    // 1. The fixed parties by their keys.
    const auto party = [&](const char* component, Dataset* list, const char* id, const char* inst) {
        auto* box = qobject_cast<QComboBox*>(this->component(component));
        if (!box)
            return;
        box->clear();
        if (!registration || !list->isActive())
            return;
        const QVariant a = current(epks, id), b = current(epks, inst);
        if (a.isNull() || b.isNull())
            return;
        const int row =
            list->indexOf(QStringLiteral("%1;%2").arg(QLatin1String(id), QLatin1String(inst)), {a, b});
        if (row < 0)
            return;
        box->addItem(list->displayTextAt(row, list->fieldByName(QStringLiteral("NAZEV"))->index()),
                     KeyText::Join(a, b));
        box->setCurrentIndex(0);
        // The full name goes into the tooltip and the cursor to position 0, so a long name shows
        // from its start.
        box->setToolTip(box->currentText());
        if (box->lineEdit())
            box->lineEdit()->setCursorPosition(0);
    };
    party("EditSUBJ_NAZEV", m_data.TblSUBJ, "ID_SUBJ", "ID_INST_SUBJ");
    // Variant 4 has no union organisation; RunCheck reports kNoUnion for it instead.
    if (m_variant <= 3)
        party("EditZOOS_NAZEV", m_data.TblZOOS, "ID_ZOOS", "ID_INST_ZOOS");
    // 2.
    m_savedSinceCheck = false;
    // 3. The identification texts.
    const ReportValues values = m_data.GetReportValues();
    // Each entry maps a component name to a report value name; line edits show the value and check
    // boxes are ticked when it reads as true; other widget types are left alone.
    for (const auto& [name, value] : m_controls.reportFields) {
        QWidget* w = m_controls.components.value(name);
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            edit->setText(values.value(value));
            edit->setCursorPosition(0);
        } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
            box->setChecked(readsAsTrue(values.value(value)));
        }
    }
    // 4. The caption.
    QStringList arguments;
    // Arguments in the order of captionArguments: "ROK" comes from the registration, any other
    // name from the report values.
    for (const QString& a : m_description->captionArguments)
        arguments << (a == QLatin1String("ROK")
                          ? (registration ? epks->fieldByName(a)->asString() : QString())
                          : values.value(a));
    setWindowTitle(m_description->windowCaption(arguments));
}

// Selects the listed agreement whose key equals the one stored in KS; no KS record, a null key
// half or a key missing from the list leaves no selection.
void TQuestionnaireSheet::ShowHigherAgreement() {
    if (!m_higher)
        return;
    Dataset* ks = m_data.TblKS;
    int index = -1;
    if (ks->isActive() && (!ks->isEmpty() || ks->isEditing())) {
        const QVariant a = current(ks, "ID_KS_VKS"), b = current(ks, "ID_INST_KS_VKS");
        if (!a.isNull() && !b.isNull())
            index = m_higher->findData(KeyText::Join(a, b), Qt::UserRole);
    }
    // Signals are blocked and the slot is called once directly, so the dates are filled even when
    // the index did not change and are not filled twice when it did.
    const QSignalBlocker block(m_higher);
    m_higher->setCurrentIndex(index);
    DBEditKS_EVKSPropertiesEditValueChanged();
}

// Both date fields are cleared first, so any failed step below leaves them empty rather than
// showing a previous agreement's dates.
void TQuestionnaireSheet::DBEditKS_EVKSPropertiesEditValueChanged() {
    auto* from = qobject_cast<QLineEdit*>(component("EditKS_EVKS_DATPLOD"));
    auto* to = qobject_cast<QLineEdit*>(component("EditKS_EVKS_DATPL"));
    if (from)
        from->clear();
    if (to)
        to->clear();
    if (!m_higher || m_higher->currentIndex() < 0)
        return;
    const auto key = KeyText::ParsePair(m_higher->currentData(Qt::UserRole).toString());
    if (!key)
        return;
    Dataset* evks = m_data.TblEVKS;
    const QVariantList values = {key->id, key->installation};
    // The selected key must exist among the higher-level agreements; its dates are then read from
    // the KS row holding that same key.
    if (evks->indexOf(QStringLiteral("ID_KS;ID_INST_KS"), values) < 0)
        return;
    Dataset* ks = m_data.TblKS;
    const int row = ks->indexOf(QStringLiteral("ID_KS;ID_INST_KS"), values);
    if (row < 0)
        return;
    if (from)
        from->setText(ks->displayTextAt(row, ks->fieldByName(QStringLiteral("DATPLOD"))->index()));
    if (to)
        to->setText(ks->displayTextAt(row, ks->fieldByName(QStringLiteral("DATPL"))->index()));
}

// Writes the selection into KS's two key fields; with no selection both are cleared.
void TQuestionnaireSheet::StoreHigherAgreement() {
    if (!m_higher)
        return;
    Dataset* ks = m_data.TblKS;
    if (!ks->isActive() || (ks->isEmpty() && !ks->isEditing()))
        return;
    // The record may go into edit mode without any change; FormCloseQuery later cancels such
    // unmodified rows.
    if (!ks->isEditing())
        ks->edit();
    Field* id = ks->fieldByName(QStringLiteral("ID_KS_VKS"));
    Field* inst = ks->fieldByName(QStringLiteral("ID_INST_KS_VKS"));
    if (m_higher->currentIndex() < 0) {
        if (!id->isNull())
            id->clear();
        if (!inst->isNull())
            inst->clear();
        return;
    }
    // Fields are written only when they differ, so an unchanged selection does not mark KS as
    // modified; a missing key part reads as empty.
    const QStringList parts = KeyText::Split(m_higher->currentData(Qt::UserRole).toString());
    if (id->asString() != parts.value(0))
        id->setAsString(parts.value(0));
    if (inst->asString() != parts.value(1))
        inst->setAsString(parts.value(1));
}

// A record being inserted counts as a change even when no field was set.
bool TQuestionnaireSheet::registrationModified() const {
    Dataset* epks = m_data.TblEPKS;
    return epks->isModified() || epks->state() == DatasetState::Insert;
}

// Returns false when storing or saving fails (an exception is reported first); true when there was
// nothing to save or the save succeeded.
bool TQuestionnaireSheet::Save() {
    // 1. An employer whose IČO fails the test is put right first; the save goes on either way.
    auto* ico = qobject_cast<QLineEdit*>(component("EditSUBJ_ICO"));
    // The employer's IČO is tested first; when it fails and the employer is found, its editor
    // opens, and an accepted edit refreshes the header. The save continues regardless.
    if (ico && !IsValidICO(ico->text().trimmed())) {
        Dataset* epks = m_data.TblEPKS;
        const QVariant a = current(epks, "ID_SUBJ"), b = current(epks, "ID_INST_SUBJ");
        if (!a.isNull() && !b.isNull() &&
            m_data.TblSUBJ->locate(QStringLiteral("ID_SUBJ;ID_INST_SUBJ"), {a, b})) {
            if (TFormSUBJEdit::EditEmployer(m_data, true, this) == QDialog::Accepted)
                FillHeader();
        }
    }
    try {
        // 2.
        if (m_variant <= 3)
            StoreHigherAgreement();
        // 3.
        if (!registrationModified() && !m_data.IsQuestionnaireModified())
            return true;
        if (!m_data.SaveQuestionnaire())
            return false;
    } catch (const std::exception& e) {
        ReportFailure(e);
        return false;
    }
    m_savedSinceCheck = true;
    return true;
}

void TQuestionnaireSheet::Discard() {
    m_data.CancelQuestionnaire();
}

// Returns 0 without a check module; FormCloseQuery treats a result above zero as found errors.
int TQuestionnaireSheet::RunCheck() {
    TCheckModule* checks = m_data.CheckModule();
    if (!checks)
        return 0;
    checks->PrepareCheckResults();
    Dataset* epks = m_data.TblEPKS;
    TCheckedAgreement agreement;
    // Variant 4 passes kNoUnion for both the union organisation and the union.
    const bool internal = m_variant == 4;
    agreement.SUBJEKT2 = internal ? kNoUnion : componentText("EditZOOS_NAZEV");
    agreement.SUBJEKT1 = componentText("EditSUBJ_NAZEV");
    agreement.SVAZ = internal ? kNoUnion : componentText("EditZOOS_SVAZ");
    agreement.ROK = int(epks->fieldByName(QStringLiteral("ROK"))->asInteger());
    return checks->CheckAgreement(agreement,
                                  int(epks->fieldByName(QStringLiteral("ID_TYPSUBJ"))->asInteger()));
}

void TQuestionnaireSheet::BtnOKClick() {
    Save();
}

void TQuestionnaireSheet::BtnCloseClick() {
    requestClose(1);
}

void TQuestionnaireSheet::BtnKontrolaClick() {
    RunCheck();
    markCheckErrors();
    if (TCheckModule* checks = m_data.CheckModule())
        checks->ShowCheckResults(false);
}

void TQuestionnaireSheet::BtnPoznamkyClick() {
    TFormKSMemo::EditNotes(m_data, this);
}

// Dialog rejection is routed through the close query with result 2 instead of closing at once.
void TQuestionnaireSheet::reject() {
    requestClose(2);
}

// m_closing keeps a second close request, arriving while the query still runs, from starting a
// nested query. The result may be changed by the query: the Close button passes 1, and answering
// "No" to saving turns it into 2.
void TQuestionnaireSheet::requestClose(int result) {
    if (m_closing)
        return;
    m_closing = true;
    m_modalResult = result;
    const bool allowed = FormCloseQuery();
    m_closing = false;
    if (allowed)
        QDialog::done(m_modalResult);
}

void TQuestionnaireSheet::closeEvent(QCloseEvent* event) {
    // The window's close button: the close query decides.
    event->ignore();
    requestClose(2);
}

// Returns false, keeping the sheet open, on a cancelled question, a failed save, an exception, or
// when the user chooses to see the check errors.
bool TQuestionnaireSheet::FormCloseQuery() {
    // 1. A value being typed is written into its column.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    try {
        // 2.
        if (m_variant <= 3)
            StoreHigherAgreement();
        // 3.
        if (registrationModified() || m_data.IsQuestionnaireModified()) {
            switch (TMessages::Confirm(kSaveQuestion)) {
            case ConfirmResult::Yes:
                if (!Save())
                    return false;
                m_modalResult = 1;
                break;
            case ConfirmResult::No:
                Discard();
                m_modalResult = 2;
                break;
            case ConfirmResult::Cancel:
                return false;
            }
        }
        // 4. The check offered after a save.
        if (m_savedSinceCheck) {
            m_savedSinceCheck = false;
            // The question about errors is asked only when the check reports some.
            if (RunCheck() > 0 && TMessages::Confirm(kErrorsQuestion) == ConfirmResult::Yes) {
                markCheckErrors();
                if (TCheckModule* checks = m_data.CheckModule())
                    checks->ShowCheckResults(false);
                return false;
            }
        }
    } catch (const std::exception& e) {
        ReportFailure(e);
        return false;
    }
    // 5.
    if (TCheckModule* checks = m_data.CheckModule())
        checks->HideCheckResults();
    // Nothing is pending now; rows that only went into edit mode go back to browsing.
    for (Dataset* ds : m_data.QuestionnaireDatasets())
        if (ds->state() == DatasetState::Edit && !ds->isModified())
            ds->cancel();
    return true;
}

void TQuestionnaireSheet::setMarked(const SheetControl& control, const QString& messages) {
    // A yes/no pair is marked on the widget holding both check boxes, not on one box.
    QWidget* target = control.kind == ControlKind::YesNo ? control.widget->parentWidget() : control.widget;
    // Empty messages restore the default palette and drop the tooltip, which removes the marker.
    if (messages.isEmpty()) {
        target->setPalette(QPalette());
        target->setAutoFillBackground(false);
        target->setToolTip(QString());
        return;
    }
    QPalette p = target->palette();
    // Base colours edit fields, Window colours containers once auto-fill is on; the tooltip lists
    // the messages.
    p.setColor(QPalette::Base, kMarkerColour);
    p.setColor(QPalette::Window, kMarkerColour);
    target->setPalette(p);
    target->setAutoFillBackground(true);
    target->setToolTip(messages);
}

// Only a column holding a marker is touched; answer() may return null for it.
void TQuestionnaireSheet::clearMarker(const QString& tableDotColumn) {
    const auto it = m_markers.find(tableDotColumn);
    if (it == m_markers.end())
        return;
    m_markers.erase(it);
    if (const SheetControl* c = m_controls.answer(tableDotColumn))
        setMarked(*c, QString());
}

void TQuestionnaireSheet::markCheckErrors() {
    // keys() is a copy, so clearMarker can erase entries while the loop runs.
    for (const QString& column : m_markers.keys())
        clearMarker(column);
    TCheckModule* checks = m_data.CheckModule();
    if (!checks)
        return;
    const int subjectType = int(m_data.TblEPKS->fieldByName(QStringLiteral("ID_TYPSUBJ"))->asInteger());
    QHash<QString, QStringList> messages;
    QStringList order;
    // Failed checks are grouped by the column of their main item; columns without an answer
    // control on this sheet are skipped, repeated texts kept once, and columns kept in order of
    // first failure. Two checks on one column with texts A and B, plus a third repeating A, give
    // the tooltip "A\nB".
    for (const TKontrolaZaklad* check : checks->FailedChecks(subjectType)) {
        const QString column = check->MainItem->TABULKA + QLatin1Char('.') + check->MainItem->POLE;
        if (!m_controls.answer(column))
            continue;
        if (!messages.contains(column))
            order << column;
        QStringList& list = messages[column];
        const QString text = check->GetText(subjectType);
        if (!list.contains(text))
            list << text;
    }
    for (const QString& column : order) {
        const QString text = messages.value(column).join(QLatin1Char('\n'));
        m_markers.insert(column, text);
        setMarked(*m_controls.answer(column), text);
    }
}

// Returns true only for consumed events: Esc without modifiers and a wheel over the active tab;
// every other event continues normally.
bool TQuestionnaireSheet::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::Wheel)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only events for widgets of this window while it is visible are handled.
    if (!widget || widget->window() != this || !isVisible())
        return false;
    if (type == QEvent::KeyPress) {
        // Page Up and Page Down switch tabs, wrapping at the ends; the control gets the key as well.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            // Esc closes the sheet from any control (the close query clears the focus first).
            requestClose(2);
            return true;
        }
        if (key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown) {
            // Page keys with Ctrl or Alt are left to the controls.
            if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
                return false;
            const int count = m_pages->count();
            int i = m_pages->currentIndex();
            for (int step = 0; step < count; ++step) {
                // Steps to the next visible tab, wrapping: with four tabs, Page Down on tab 3 goes
                // to tab 0, or to tab 1 when tab 0 is hidden.
                i = key->key() == Qt::Key_PageDown ? (i + 1) % count : (i + count - 1) % count;
                if (m_pages->isTabVisible(i))
                    break;
            }
            // Qt delivers a key to the focused widget and then its parents; the tab switches once.
            if (widget == QApplication::focusWidget() || (!QApplication::focusWidget() && widget == this))
                m_pages->setCurrentIndex(i);
        }
        return false;
    }
    // The wheel scrolls the active tab by one line, whatever control it is over.
    auto* area = qobject_cast<QAbstractScrollArea*>(m_pages->currentWidget());
    if (!area)
        return false;
    // Only a wheel over the scroll area, a widget inside it or one of its ancestors scrolls it.
    if (widget != area && !area->isAncestorOf(widget) && !widget->isAncestorOf(area))
        return false;
    // Consumed at its first delivery, so it never reaches the parents.
    TEventHandlers::MouseWheel(area, static_cast<QWheelEvent*>(event));
    event->accept();
    return true;
}

} // namespace mero

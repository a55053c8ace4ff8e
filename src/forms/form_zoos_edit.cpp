/*
 * Edits the union-organisation row of TblZOOS in place. EditUnionOrganisation links the four
 * internal code lists to their masters, positions the union list and the first-level sector list
 * on the row's values, runs the dialog and unlinks on every exit. In the dialog a user choice of
 * union or sector repositions its master list, and each "..." button copies a picked code into the
 * row. Save checks required fields, questions only a changed, invalid IČO, and posts a modified
 * row.
 */
#include "forms/form_zoos_edit.h"
#include "ui_form_zoos_edit.h"

#include "app/core/messages.h"
#include "app/editor_conventions.h"
#include "data/addo_modulo.h"
#include "data/data_module.h"
#include "data/sql_utils.h"
#include "forms/form_codelist_pick.h"
#include "forms/form_support.h"

#include <QApplication>

namespace mero {

namespace {

bool isEmptyValue(Dataset* ds, const char* field) {
    Field* f = ds->fieldByName(QString::fromLatin1(field));
    return f->isNull() || f->asString().isEmpty();
}

// A new row that is being appended counts as a row even in an otherwise empty table.
bool hasRow(Dataset* ds) {
    return ds->isActive() && (!ds->isEmpty() || ds->isEditing());
}

// Moves a list's current row to the row whose field holds the row's value, when both are there.
void follow(Dataset* list, const QString& listField, Dataset* row, const QString& rowField) {
    if (!list->isActive() || !hasRow(row))
        return;
    const QVariant value = row->fieldByName(rowField)->value();
    // A null value leaves the list's position as it is.
    if (!value.isNull())
        list->locate(listField, {value});
}

} // namespace

TFormZOOSEdit::TFormZOOSEdit(TData& data, QWidget* parent)
    : TRecordEditor(data.TblZOOS, parent), m_data(data), ui(std::make_unique<Ui::TFormZOOSEdit>()) {
    ui->setupUi(this);
    FormCreate();
}

TFormZOOSEdit::~TFormZOOSEdit() = default;

void TFormZOOSEdit::FormCreate() {
    Dataset* zoos = m_data.TblZOOS;
    ui->DBEditSVAZ->bind(zoos, QStringLiteral("ID_SVAZ"));
    SetUpCodeLookup(ui->DBEditSVAZ, m_data.TblSVAZ, QStringLiteral("ID_SVAZ"), QStringLiteral("NAZEV"));
    ui->DBEditKOD->bind(zoos, QStringLiteral("KOD"));
    ui->DBEditICO->bind(zoos, QStringLiteral("ICO"));
    ui->DBEditNAZEV->bind(zoos, QStringLiteral("NAZEV"));
    ui->DBEditULICE->bind(zoos, QStringLiteral("ULICE"));
    ui->DBEditOBEC->bind(zoos, QStringLiteral("OBEC"));
    ui->DBEditPSC->bind(zoos, QStringLiteral("PSC"));
    ui->DBEditNUTS4->bind(zoos, QStringLiteral("ID_NUTS4"));
    SetUpCodeLookup(ui->DBEditNUTS4, m_data.TblNUTS4, QStringLiteral("ID_NUTS4"), QStringLiteral("KODNAZEV"),
                    QStringLiteral("KOD"));

    struct CodeList {
        DbLookupComboBox* box;
        Dataset* list;
        const char* code;
    };
    // Each internal list is bound by its own KOD_ field, displays KODNAZEV and gets a "..." button
    // opening its picker.
    const CodeList lists[] = {{ui->DBEditODVINTER1, m_data.TblODVINTER1, "KOD_ODVINTER1"},
                              {ui->DBEditODVINTER2, m_data.TblODVINTER2, "KOD_ODVINTER2"},
                              {ui->DBEditREGINTER, m_data.TblREGINTER, "KOD_REGINTER"},
                              {ui->DBEditCININTER, m_data.TblCININTER, "KOD_CININTER"}};
    for (const CodeList& l : lists) {
        const QString code = QString::fromLatin1(l.code);
        l.box->bind(zoos, code);
        SetUpCodeLookup(l.box, l.list, code, QStringLiteral("KODNAZEV"), code);
        l.box->setEllipsisButton(true);
        Dataset* list = l.list;
        // list and code are captured by value in each pass, so each button picks from its own list
        // into its own field.
        connect(l.box, &DbLookupComboBox::ellipsisClicked, this,
                [this, list, code] { PickCode(list, code); });
    }

    TForms::PrepareEditors(this, false);
    NameControlsByLabels(this);

    connect(ui->BtnOK, &QPushButton::clicked, this, &TFormZOOSEdit::BtnOKClick);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &TFormZOOSEdit::BtnCancelClick);
    // activated fires only on a user choice, so the master list follows what the user picked, not
    // programmatic changes.
    connect(ui->DBEditSVAZ, &QComboBox::activated, this, &TFormZOOSEdit::DBEditSVAZPropertiesChange);
    connect(ui->DBEditODVINTER1, &QComboBox::activated, this,
            &TFormZOOSEdit::DBEditODVINTER1PropertiesChange);
}

void TFormZOOSEdit::LinkCodeLists(TData& data, bool link) {
    const QString svaz = QStringLiteral("ID_SVAZ");
    TDB::LinkDetail(data.TblODVINTER1, link ? data.TblSVAZ : nullptr, svaz, svaz);
    // ODVINTER2 is keyed on both union and first-level code, so it hangs under ODVINTER1 rather
    // than the union list; nullptr detaches it.
    TDB::LinkDetail(data.TblODVINTER2, link ? data.TblODVINTER1 : nullptr,
                    QStringLiteral("ID_SVAZ;KOD_ODVINTER1"), QStringLiteral("ID_SVAZ;KOD_ODVINTER1"));
    TDB::LinkDetail(data.TblREGINTER, link ? data.TblSVAZ : nullptr, svaz, svaz);
    TDB::LinkDetail(data.TblCININTER, link ? data.TblSVAZ : nullptr, svaz, svaz);
}

int TFormZOOSEdit::EditUnionOrganisation(TData& data, QWidget* parent) {
    // 1. The code lists follow their masters only while the editor is open.
    LinkCodeLists(data, true);
    // The guard's destructor unlinks on every exit from this function, including when exec or the
    // positioning throws.
    struct Unlink {
        TData& data;
        ~Unlink() { LinkCodeLists(data, false); }
    } unlink{data};
    // 2. The lists on the row's union and first-level sector.
    follow(data.TblSVAZ, QStringLiteral("ID_SVAZ"), data.TblZOOS, QStringLiteral("ID_SVAZ"));
    follow(data.TblODVINTER1, QStringLiteral("KOD_ODVINTER1"), data.TblZOOS, QStringLiteral("KOD_ODVINTER1"));
    // 3. Modally.
    TFormZOOSEdit editor(data, parent);
    return editor.exec();
}

void TFormZOOSEdit::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        // Run on the first showing only, so the remembered IČO is the value the row had when the
        // editor opened; without a row it is empty.
        FormShow();
    }
}

void TFormZOOSEdit::FormShow() {
    Dataset* zoos = m_data.TblZOOS;
    m_ico = hasRow(zoos) ? zoos->fieldByName(QStringLiteral("ICO"))->asString() : QString();
}

void TFormZOOSEdit::DBEditSVAZPropertiesChange() {
    follow(m_data.TblSVAZ, QStringLiteral("ID_SVAZ"), m_data.TblZOOS, QStringLiteral("ID_SVAZ"));
}

void TFormZOOSEdit::DBEditODVINTER1PropertiesChange() {
    follow(m_data.TblODVINTER1, QStringLiteral("KOD_ODVINTER1"), m_data.TblZOOS,
           QStringLiteral("KOD_ODVINTER1"));
}

void TFormZOOSEdit::PickCode(Dataset* list, const QString& codeField) {
    if (PickCodeListRow(m_data, list) != QDialog::Accepted)
        return;
    Dataset* zoos = m_data.TblZOOS;
    // A cancelled pick, a missing ZOOS row or an empty list changes nothing; otherwise the row is
    // put into edit if needed and the list's current code is copied.
    if (!hasRow(zoos) || !list->isActive() || list->isEmpty())
        return;
    try {
        if (!zoos->isEditing())
            zoos->edit();
        zoos->fieldByName(codeField)->setValue(list->fieldByName(codeField)->value());
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
}

bool TFormZOOSEdit::Save() {
    Dataset* zoos = m_data.TblZOOS;
    if (!hasRow(zoos))
        return false;
    QString missing;
    auto require = [&missing](bool empty, const char* line) {
        if (empty)
            missing += QString::fromUtf8(line) + QStringLiteral("\r\n");
    };
    require(zoos->fieldByName(QStringLiteral("ID_SVAZ"))->isNull(), "není určen odborový svaz");
    require(isEmptyValue(zoos, "ICO"), "není zadáno IČO");
    require(isEmptyValue(zoos, "NAZEV"), "není zadán název");
    if (!missing.isEmpty()) {
        TMessages::Info(QStringLiteral("Nejsou uvedeny povinné položky:\r\n") + missing);
        return false;
    }
    const QString ico = zoos->fieldByName(QStringLiteral("ICO"))->asString();
    // An unchanged IČO is accepted as it stands; a changed one failing IsValidICO needs a Yes.
    // Opened with "123" and left so: no question; changed to an invalid "124": the user is asked.
    if (ico != m_ico && !IsValidICO(ico) &&
        TMessages::Confirm(QStringLiteral("Je položka IČO = ") + ico + QStringLiteral(" správně?\r\n")) !=
            ConfirmResult::Yes)
        return false;
    // Only a modified row is posted; a throwing post is reported and keeps the editor open.
    if (zoos->isModified()) {
        try {
            zoos->post();
        } catch (const std::exception& e) {
            ReportFailure(e);
            return false;
        }
    }
    return true;
}






} // namespace mero

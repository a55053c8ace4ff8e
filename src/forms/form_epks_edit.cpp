/*
 * Implements the new-agreement dialog. The constructor binds the two lookup boxes to the data
 * module's lists and fills them through FormShow: from the current registration when copying, or
 * with each list's first entry otherwise. EditChange keeps the OK button enabled only while both
 * boxes hold a key. BtnOKClick drops any pending questionnaire, appends a registration to TblEPKS,
 * writes the year, union organisation and employer, and then creates the questionnaire rows,
 * either empty or copied from the source key remembered in FormShow. Every refusal or failure
 * after the append drops the new row again through cancelRegistration. Execute is the usual way
 * in.
 */
#include "forms/form_epks_edit.h"
#include "ui_form_epks_edit.h"

#include "app/core/messages.h"
#include "data/data_module.h"
#include "data/errors.h"
#include "data/key_text.h"
#include "forms/form_support.h"

#include <QDate>

namespace mero {

namespace {

// Reads one column of the dataset's current row, looking the column up by name on every call.
QVariant valueOf(Dataset* ds, const char* field) {
    return ds->fieldByName(QString::fromLatin1(field))->value();
}

// True only when the dataset is open and positioned on a row. A null pointer, a closed or empty
// table, or a negative record number all give false, so a copy then reads nothing.
bool hasCurrentRow(Dataset* ds) {
    return ds && ds->isActive() && !ds->isEmpty() && ds->recNo() >= 0;
}

} // namespace

TFormEPKSEdit::TFormEPKSEdit(TData& data, int insertKind, QWidget* parent)
    : QDialog(parent), m_data(data), ui(std::make_unique<Ui::TFormEPKSEdit>()), m_insertKind(insertKind) {
    ui->setupUi(this);
    ui->EditZOOS->setListView(data, data.GridViewZOOS, QStringLiteral("NAZEV"));
    ui->EditSUBJ->setListView(data, data.GridViewSUBJ, QStringLiteral("NAZEV"));
    NameControlsByLabels(this);
    setMinimumSize(minimumSizeHint());

    connect(ui->BtnOK, &QPushButton::clicked, this, &TFormEPKSEdit::BtnOKClick);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &TFormEPKSEdit::BtnCancelClick);
    connect(ui->EditZOOS, &TKeyLookupBox::keyTextChanged, this, &TFormEPKSEdit::EditChange);
    connect(ui->EditSUBJ, &TKeyLookupBox::keyTextChanged, this, &TFormEPKSEdit::EditChange);
    // FormShow runs inside the constructor, so the boxes are filled before exec shows the dialog.
    FormShow();
}

TFormEPKSEdit::~TFormEPKSEdit() = default;

int TFormEPKSEdit::Execute(TData& data, int insertKind, QWidget* parent) {
    TFormEPKSEdit dialog(data, insertKind, parent);
    return dialog.exec();
}

void TFormEPKSEdit::FormShow() {
    // The year starts at the current calendar year for both kinds of insert.
    ui->EditROK->setValue(QDate::currentDate().year());
    Dataset* registrations = m_data.TblEPKS;
    if (m_insertKind == InsertCopy) {
        // Without a current registration, a copy keeps the source key at 0 and 0 and the source
        // type null, which BtnOKClick reads as type 0.
        if (hasCurrentRow(registrations)) {
            const QVariant ks = valueOf(registrations, "ID_KS");
            const QVariant instKs = valueOf(registrations, "ID_INST_KS");
            // A null key column becomes 0, the same value a new agreement has.
            m_sourceKs = ks.isNull() ? 0 : ks.toLongLong();
            m_sourceInstKs = instKs.isNull() ? 0 : instKs.toLongLong();
            m_sourceSubjectType = valueOf(registrations, "ID_TYPSUBJ");
            // The boxes take a key text joined from the ID and installation columns, so a copy
            // starts with the source agreement's parties.
            ui->EditZOOS->setKeyText(
                KeyText::Join(valueOf(registrations, "ID_ZOOS"), valueOf(registrations, "ID_INST_ZOOS")));
            ui->EditSUBJ->setKeyText(
                KeyText::Join(valueOf(registrations, "ID_SUBJ"), valueOf(registrations, "ID_INST_SUBJ")));
        }
    } else {
        ui->EditZOOS->setKeyText(ui->EditZOOS->firstKeyText());
        ui->EditSUBJ->setKeyText(ui->EditSUBJ->firstKeyText());
    }
    // Sets the OK button for the values just placed in the boxes.
    EditChange();
}

void TFormEPKSEdit::EditChange() {
    // A null key text means nothing is chosen in that box, and both boxes need a choice.
    ui->BtnOK->setEnabled(!ui->EditZOOS->keyText().isNull() && !ui->EditSUBJ->keyText().isNull());
}

void TFormEPKSEdit::cancelRegistration() {
    if (m_data.TblEPKS->isEditing())
        m_data.TblEPKS->cancel();
}

void TFormEPKSEdit::BtnOKClick() {
    // Repeats the EditChange rule, so nothing happens unless both parties are chosen.
    if (!ui->BtnOK->isEnabled())
        return;
    Dataset* registrations = m_data.TblEPKS;
    const QVariant union_ = ui->EditZOOS->keyText();
    const QVariant employer = ui->EditSUBJ->keyText();
    try {
        m_data.Log(QStringLiteral("start"));
        // Drops any questionnaire left pending from an earlier attempt before a new registration
        // is appended.
        m_data.CancelQuestionnaire();
        m_data.Log(QStringLiteral("krok 1"));

        if (m_insertKind == InsertCopy) {
            // A copy must keep the subject type. For example, a source of type 2 and a chosen
            // employer of type 3 is refused before anything is appended; a null source type counts
            // as 0.
            const int chosen = m_data.SubjectTypeOf(employer);
            const int source = m_sourceSubjectType.isNull() ? 0 : m_sourceSubjectType.toInt();
            if (chosen != source) {
                TMessages::Error(QStringLiteral(
                    "Nelze kopírovat nebo sdílet kolektivní smlouvu mezi různými typy subjektů."));
                return;
            }
        }

        m_data.Log(QStringLiteral("Data.TblEPKS.Append;"));
        // From here on TblEPKS holds an unsaved new row, so every early return below goes through
        // cancelRegistration.
        registrations->append();
        m_data.Log(QStringLiteral("set ROK"));
        registrations->fieldByName(QStringLiteral("ROK"))->setValue(qlonglong(ui->EditROK->value()));
        m_data.AssignUnionOrganisation(union_);
        m_data.AssignEmployer(employer);

        QString warning;
        // Both foreign-record warnings are collected into one confirmation. Any answer other than
        // Yes drops the new row.
        if (m_data.IsForeignRecord(valueOf(registrations, "ID_INST_ZOOS")))
            warning += QStringLiteral(
                           "Nevybrali jste vlastní záznam ZO OS. Není možné u něj provádět žádné úpravy.") +
                       QLatin1Char('\n');
        if (m_data.IsForeignRecord(valueOf(registrations, "ID_INST_SUBJ")))
            warning +=
                QStringLiteral(
                    "Nevybrali jste vlastní záznam Zaměstnavatele. Není možné u něj provádět žádné úpravy.") +
                QLatin1Char('\n');
        if (!warning.isEmpty() &&
            TMessages::Confirm(warning + QStringLiteral("Přejete si i přesto pokračovat?")) !=
                ConfirmResult::Yes) {
            cancelRegistration();
            return;
        }

        // The type is read from the new row after the employer is assigned. Null, empty text and 0
        // all count as missing.
        const QVariant type = valueOf(registrations, "ID_TYPSUBJ");
        if (type.isNull() || type.toString().isEmpty() || type.toLongLong() == 0) {
            TMessages::Error(QStringLiteral("U zaměstnavatele není určen typ subjektu."));
            cancelRegistration();
            return;
        }

        m_data.Log(QStringLiteral("case InsertKind of"));
        // A copy uses the key remembered in FormShow, because the current row is now the appended
        // one.
        if (m_insertKind == InsertCopy)
            m_data.CopyQuestionnaire(m_sourceKs, m_sourceInstKs);
        else
            m_data.NewQuestionnaire();
        m_data.Log(QStringLiteral("OK zaviram"));
    } catch (const std::exception& e) {
        // A copy whose source rows are missing, or a refused write: the dialog stays open with
        // nothing pending; the rows appended before the failure go with the next attempt's
        // CancelQuestionnaire, or with "Zrušit".
        cancelRegistration();
        ReportFailure(e);
        return;
    }
    // Reached only when every step above succeeded without a return or an exception.
    accept();
}

void TFormEPKSEdit::BtnCancelClick() {
    cancelRegistration();
    // Calls done directly, because reject is overridden to come here and calling it would loop.
    done(QDialog::Rejected);
}

void TFormEPKSEdit::reject() {
    // Escape and the window's close button also drop the pending registration.
    BtnCancelClick();
}

} // namespace mero

/*
 * Edits the employer row of TblSUBJ in place. The constructor binds each control to a SUBJ field,
 * sets up the code-list lookups and ties the association lookup to the dataset's signals.
 * EditEmployer runs the dialog modally; in correction mode the first showing queues FormActivate,
 * which runs the IČO test at once and closes with Accepted when it passes. Save checks the
 * required fields, then the IČO, then posts the row only when it was modified.
 */
#include "forms/form_subj_edit.h"
#include "ui_form_subj_edit.h"

#include "app/core/messages.h"
#include "app/editor_conventions.h"
#include "data/addo_modulo.h"
#include "data/data_module.h"
#include "forms/form_support.h"

#include <QApplication>
#include <QTimer>

namespace mero {

namespace {

// True for a null field and for one whose text is empty, so a blank string counts as missing just
// as null does.
bool isEmptyValue(Dataset* ds, const char* field) {
    Field* f = ds->fieldByName(QString::fromLatin1(field));
    return f->isNull() || f->asString().isEmpty();
}

} // namespace

TFormSUBJEdit::TFormSUBJEdit(TData& data, QWidget* parent)
    : TRecordEditor(data.TblSUBJ, parent), m_data(data), ui(std::make_unique<Ui::TFormSUBJEdit>()) {
    ui->setupUi(this);
    FormCreate();
}

TFormSUBJEdit::~TFormSUBJEdit() = default;

void TFormSUBJEdit::FormCreate() {
    Dataset* subj = m_data.TblSUBJ;
    ui->DBEditSVAZ->bind(subj, QStringLiteral("ID_SVAZ"));
    // No code field is passed for the union list, so its drop-down shows only the NAZEV column.
    SetUpCodeLookup(ui->DBEditSVAZ, m_data.TblSVAZ, QStringLiteral("ID_SVAZ"), QStringLiteral("NAZEV"));
    ui->DBEditICO->bind(subj, QStringLiteral("ICO"));
    ui->DBEditNAZEV->bind(subj, QStringLiteral("NAZEV"));
    ui->DBEditULICE->bind(subj, QStringLiteral("ULICE"));
    ui->DBEditOBEC->bind(subj, QStringLiteral("OBEC"));
    ui->DBEditPSC->bind(subj, QStringLiteral("PSC"));
    ui->DBEditCLEN_SVAZPOD->bind(subj, QStringLiteral("CLEN_SVAZPOD"));
    ui->DBEditCLEN_SVAZPOD->setValues(true, false);
    ui->DBEditSVAZPOD->bind(subj, QStringLiteral("ID_SVAZPOD"));
    SetUpCodeLookup(ui->DBEditSVAZPOD, m_data.TblSVAZPOD, QStringLiteral("ID_SVAZPOD"),
                    QStringLiteral("NAZEV"));
    ui->DBEditTYPSUBJ->bind(subj, QStringLiteral("ID_TYPSUBJ"));
    SetUpCodeLookup(ui->DBEditTYPSUBJ, m_data.TblTYPSUBJ, QStringLiteral("ID_TYPSUBJ"),
                    QStringLiteral("KODNAZEV"), QStringLiteral("KOD"));
    ui->DBEditNACE->bind(subj, QStringLiteral("ID_NACE"));
    SetUpCodeLookup(ui->DBEditNACE, m_data.TblNACE, QStringLiteral("ID_NACE"), QStringLiteral("KODNAZEV"),
                    QStringLiteral("KOD"));
    ui->DBEditFORMA->bind(subj, QStringLiteral("ID_FORMA"));
    SetUpCodeLookup(ui->DBEditFORMA, m_data.TblForma, QStringLiteral("ID_FORMA"), QStringLiteral("KODNAZEV"),
                    QStringLiteral("KOD"));
    ui->DBEditDRVLST->bind(subj, QStringLiteral("ID_DRVLST"));
    SetUpCodeLookup(ui->DBEditDRVLST, m_data.TblDRVLST, QStringLiteral("ID_DRVLST"),
                    QStringLiteral("KODNAZEV"), QStringLiteral("KOD"));
    ui->DBEditNUTS4->bind(subj, QStringLiteral("ID_NUTS4"));
    SetUpCodeLookup(ui->DBEditNUTS4, m_data.TblNUTS4, QStringLiteral("ID_NUTS4"), QStringLiteral("KODNAZEV"),
                    QStringLiteral("KOD"));
    ui->DBEditKATP->bind(subj, QStringLiteral("ID_KATP"));
    SetUpCodeLookup(ui->DBEditKATP, m_data.TblKATP, QStringLiteral("ID_KATP"), QStringLiteral("KODNAZEV"),
                    QStringLiteral("KOD"));
    ui->DBEditPOCP->bind(subj, QStringLiteral("POCP"));
    ui->DBEditPOCPF->bind(subj, QStringLiteral("POCPF"));
    ui->DBEditPOCPDU->bind(subj, QStringLiteral("POCPDU"));
    ui->DBEditPOCPCPU->bind(subj, QStringLiteral("POCPCPU"));

    TForms::PrepareEditors(this, false);
    // Accessible names are taken from the label buddies, which setupUi has already set.
    NameControlsByLabels(this);

    connect(ui->BtnOK, &QPushButton::clicked, this, &TFormSUBJEdit::BtnOKClick);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &TFormSUBJEdit::BtnCancelClick);
    connect(ui->DBEditCLEN_SVAZPOD, &QCheckBox::clicked, this, &TFormSUBJEdit::DBEditCLEN_SVAZPODClick);
    // Any value change, move, state change or reload of SUBJ re-evaluates the association lookup,
    // so it follows CLEN_SVAZPOD however that field changes, not only after a click.
    connect(subj, &Dataset::valueChanged, this, &TFormSUBJEdit::updateAssociationBox);
    connect(subj, &Dataset::currentRowChanged, this, &TFormSUBJEdit::updateAssociationBox);
    connect(subj, &Dataset::stateChanged, this, &TFormSUBJEdit::updateAssociationBox);
    connect(subj, &Dataset::dataReset, this, &TFormSUBJEdit::updateAssociationBox);
    updateAssociationBox();
}

int TFormSUBJEdit::EditEmployer(TData& data, bool correctionMode, QWidget* parent) {
    TFormSUBJEdit editor(data, parent);
    editor.setCorrectionMode(correctionMode);
    editor.updateAssociationBox();
    return editor.exec();
}

void TFormSUBJEdit::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // m_activated limits the queued check to the first showing; later show events do not repeat
    // it.
    if (!m_activated) {
        m_activated = true;
        // Right after the editor has appeared.
        QTimer::singleShot(0, this, &TFormSUBJEdit::FormActivate);
    }
}

void TFormSUBJEdit::FormActivate() {
    if (!m_correctionMode)
        return;
    // Switched off before the test, so the automatic check runs once per editor even when it fails
    // and the user stays to correct the IČO.
    m_correctionMode = false;
    // A passing IČO closes the dialog as if OK were pressed; a failing one keeps it open with
    // focus on the IČO field.
    if (TestICO())
        done(QDialog::Accepted);
    else
        ui->DBEditICO->setFocus();
}

bool TFormSUBJEdit::TestICO() {
    Dataset* subj = m_data.TblSUBJ;
    // An inactive dataset is treated like an empty IČO, so the user is asked whether to go on.
    const QString ico =
        subj->isActive() ? subj->fieldByName(QStringLiteral("ICO"))->asString().trimmed() : QString();
    if (ico.isEmpty())
        return TMessages::Confirm(QStringLiteral("Položka IČO není vyplněna, chcete přesto pokračovat?")) ==
               ConfirmResult::Yes;
    if (IsValidICO(ico))
        return true;
    TMessages::Error(QStringLiteral("Položka IČO je vyplněna chybně. Opravte ji, prosím."));
    return false;
}

bool TFormSUBJEdit::Save() {
    Dataset* subj = m_data.TblSUBJ;
    if (!subj->isActive())
        return false;
    // Each missing field adds its own CRLF-terminated line, so all of them are reported in one
    // message.
    QString missing;
    auto require = [&missing](bool empty, const char* line) {
        if (empty)
            missing += QString::fromUtf8(line) + QStringLiteral("\r\n");
    };
    require(subj->fieldByName(QStringLiteral("ID_SVAZ"))->isNull(), "není určen odborový svaz");
    require(isEmptyValue(subj, "ICO"), "není zadáno IČO");
    require(isEmptyValue(subj, "NAZEV"), "není zadán název");
    require(subj->fieldByName(QStringLiteral("ID_TYPSUBJ"))->isNull(), "není určen typ subjektu");
    require(subj->fieldByName(QStringLiteral("ID_NUTS4"))->isNull(), "není určen okres");
    if (!missing.isEmpty()) {
        TMessages::Info(QStringLiteral("Nejsou uvedeny povinné položky:\r\n") + missing);
        return false;
    }
    // An IČO of only spaces passes the required check above, which does not trim, but TestICO
    // trims it to empty and asks whether to continue.
    if (!TestICO()) {
        ui->DBEditICO->setFocus();
        return false;
    }
    // An unmodified row is not posted and still counts as saved, so OK on an untouched record
    // succeeds.
    if (subj->isModified()) {
        try {
            subj->post();
        } catch (const std::exception& e) {
            // A throwing post is reported and returns false, so the editor does not close.
            ReportFailure(e);
            return false;
        }
    }
    return true;
}






void TFormSUBJEdit::DBEditCLEN_SVAZPODClick() {
    // The new checked state is passed in, so unchecking clears ID_SVAZPOD of the edited row before
    // the lookup is disabled.
    MembershipBoxClicked(m_data.TblSUBJ, ui->DBEditCLEN_SVAZPOD->isChecked(), ui->DBEditSVAZPOD);
}

void TFormSUBJEdit::updateAssociationBox() {
    // With no active SUBJ row, or an empty table not in edit, the lookup is disabled.
    UpdateAssociationLookup(m_data.TblSUBJ, ui->DBEditSVAZPOD);
}

} // namespace mero

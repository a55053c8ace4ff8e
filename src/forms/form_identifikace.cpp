/*
 * Edits the identification of the employer (TblSUBJ) and its union organisation (TblZOOS) in one
 * window, whose editors are bound to the current rows of both datasets. The first Show appends a
 * row to each empty table and records both IČO values. SaveIdentification later compares against
 * these values to decide whether a changed IČO must be confirmed. The association box follows the
 * employer dataset through its signals. SaveIdentification copies the union onto the employer,
 * checks the required values and the IČO, and posts each modified dataset. CloseQuery asks about
 * unsaved input and then saves, cancels or keeps the window open. The OK button only calls the
 * callback held in m_saveRequested.
 */
#include "forms/form_identifikace.h"
#include "ui_form_identifikace.h"

#include "app/core/messages.h"
#include "app/editor_conventions.h"
#include "data/addo_modulo.h"
#include "data/data_module.h"
#include "forms/form_support.h"

#include <QApplication>

namespace mero {

namespace {

// Null and empty text both count as a missing value.
bool isEmptyValue(Dataset* ds, const char* field) {
    Field* f = ds->fieldByName(QString::fromLatin1(field));
    return f->isNull() || f->asString().isEmpty();
}

// An open table with no row and no row being inserted gives an empty IČO, so no row is read when
// none exists.
QString icoOf(Dataset* ds) {
    if (!ds->isActive() || (ds->isEmpty() && !ds->isEditing()))
        return QString();
    return ds->fieldByName(QStringLiteral("ICO"))->asString();
}

} // namespace

TFormIdentifikace::TFormIdentifikace(TData& data, QWidget* parent)
    : QWidget(parent), m_data(data), ui(std::make_unique<Ui::TFormIdentifikace>()) {
    ui->setupUi(this);

    Dataset* subj = data.TblSUBJ;
    ui->DBEditTYPSUBJ->bind(subj, QStringLiteral("ID_TYPSUBJ"));
    SetUpCodeLookup(ui->DBEditTYPSUBJ, data.TblTYPSUBJ, QStringLiteral("ID_TYPSUBJ"),
                    QStringLiteral("KODNAZEV"), QStringLiteral("KOD"));
    ui->EditICO->bind(subj, QStringLiteral("ICO"));
    ui->EditNAZEV->bind(subj, QStringLiteral("NAZEV"));
    ui->EditULICE->bind(subj, QStringLiteral("ULICE"));
    ui->EditMESTO->bind(subj, QStringLiteral("OBEC"));
    ui->EditPSC->bind(subj, QStringLiteral("PSC"));
    ui->DBEditCLEN_SVAZPOD->bind(subj, QStringLiteral("CLEN_SVAZPOD"));
    ui->DBEditCLEN_SVAZPOD->setValues(true, false);
    ui->DBEditSVAZPOD->bind(subj, QStringLiteral("ID_SVAZPOD"));
    SetUpCodeLookup(ui->DBEditSVAZPOD, data.TblSVAZPOD, QStringLiteral("ID_SVAZPOD"),
                    QStringLiteral("NAZEV"));
    ui->EditNUTS->bind(subj, QStringLiteral("ID_NUTS4"));
    SetUpCodeLookup(ui->EditNUTS, data.TblNUTS4, QStringLiteral("ID_NUTS4"), QStringLiteral("KODNAZEV"),
                    QStringLiteral("KOD"));

    Dataset* zoos = data.TblZOOS;
    ui->DBEditSVAZ->bind(zoos, QStringLiteral("ID_SVAZ"));
    SetUpCodeLookup(ui->DBEditSVAZ, data.TblSVAZ, QStringLiteral("ID_SVAZ"), QStringLiteral("NAZEV"));
    ui->DBEditICO->bind(zoos, QStringLiteral("ICO"));
    ui->DBEditNAZEV->bind(zoos, QStringLiteral("NAZEV"));
    ui->DBEditULICE->bind(zoos, QStringLiteral("ULICE"));
    ui->DBEditOBEC->bind(zoos, QStringLiteral("OBEC"));
    ui->DBEditPSC->bind(zoos, QStringLiteral("PSC"));
    ui->DBEditNUTS4->bind(zoos, QStringLiteral("ID_NUTS4"));
    SetUpCodeLookup(ui->DBEditNUTS4, data.TblNUTS4, QStringLiteral("ID_NUTS4"), QStringLiteral("KODNAZEV"),
                    QStringLiteral("KOD"));

    TForms::PrepareEditors(this, false);
    NameControlsByLabels(this);

    connect(ui->BtnOK, &QPushButton::clicked, this, &TFormIdentifikace::BtnOKClick);
    connect(ui->DBEditSVAZ, &QComboBox::activated, this, &TFormIdentifikace::DBEditSVAZPropertiesChange);
    connect(ui->DBEditCLEN_SVAZPOD, &QCheckBox::clicked, this,
            &TFormIdentifikace::DBEditCLEN_SVAZPODPropertiesChange);
    // "Zaměst. svaz" follows the box whatever moves the row: typing, cancelling, another row.
    connect(subj, &Dataset::valueChanged, this, &TFormIdentifikace::updateAssociationBox);
    connect(subj, &Dataset::currentRowChanged, this, &TFormIdentifikace::updateAssociationBox);
    connect(subj, &Dataset::stateChanged, this, &TFormIdentifikace::updateAssociationBox);
    connect(subj, &Dataset::dataReset, this, &TFormIdentifikace::updateAssociationBox);
    // Runs once here so the box matches the row the dataset is on when the window is built.
    updateAssociationBox();
}

TFormIdentifikace::~TFormIdentifikace() = default;

void TFormIdentifikace::Show() {
    // FormShow runs on the first Show only, so rows are appended and the IČO values recorded once.
    // Later shows only bring the union list and the association box back in step.
    if (!m_shownOnce) {
        m_shownOnce = true;
        FormShow();
    }
    // Moves TblSVAZ to the union organisation's union each time the window is shown.
    DBEditSVAZPropertiesChange();
    updateAssociationBox();
    TForms::ShowChild(this);
}

void TFormIdentifikace::FormShow() {
    // Rows are appended first, so an empty table gives an empty recorded IČO, and any IČO typed
    // into its new row later counts as changed.
    appendToEmptyTables();
    m_employerICO = icoOf(m_data.TblSUBJ);
    m_unionICO = icoOf(m_data.TblZOOS);
}

void TFormIdentifikace::appendToEmptyTables() {
    for (Dataset* ds : {m_data.TblSUBJ, m_data.TblZOOS}) {
        if (ds->isActive() && ds->isEmpty())
            ds->append();
    }
}

void TFormIdentifikace::BtnOKClick() {
    // The save itself is whatever the owner stored in m_saveRequested; if none is stored, the
    // button does nothing.
    if (m_saveRequested)
        m_saveRequested();
}

void TFormIdentifikace::DBEditSVAZPropertiesChange() {
    Dataset* unions = m_data.TblSVAZ;
    if (!unions->isActive())
        return;
    // If the union organisation has no row, current or being inserted, nothing is located and
    // TblSVAZ stays where it was.
    const QVariant chosen =
        m_data.TblZOOS->isActive() && (!m_data.TblZOOS->isEmpty() || m_data.TblZOOS->isEditing())
            ? m_data.TblZOOS->fieldByName(QStringLiteral("ID_SVAZ"))->value()
            : QVariant();
    if (!chosen.isNull())
        unions->locate(QStringLiteral("ID_SVAZ"), {chosen});
}

void TFormIdentifikace::DBEditCLEN_SVAZPODPropertiesChange() {
    // Passes the box's current checked state, the employer table and the association box to the
    // shared handler.
    MembershipBoxClicked(m_data.TblSUBJ, ui->DBEditCLEN_SVAZPOD->isChecked(), ui->DBEditSVAZPOD);
}

void TFormIdentifikace::updateAssociationBox() {
    UpdateAssociationLookup(m_data.TblSUBJ, ui->DBEditSVAZPOD);
}

namespace {
// Whether the row holds input the user has not saved: a changed stored row, or a new row into which
// anything was typed (a new row's key and installation are the program's own).
bool hasInput(Dataset* ds) {
    // A row already stored counts only when it is modified.
    if (ds->state() != DatasetState::Insert)
        return ds->isModified();
    for (int i = 0; i < ds->fieldCount(); ++i) {
        const Field* f = ds->field(i);
        // Skips fields of any kind other than Data, the installation columns, and the table's own
        // key column; for a table named SUBJ that key is ID_SUBJ.
        if (f->kind() != FieldKind::Data || f->name().startsWith(QLatin1String("ID_INST_")) ||
            f->name() == QLatin1String("ID_") + ds->tableName())
            continue;
        if (!f->isNull())
            return true;
    }
    return false;
}
} // namespace

bool TFormIdentifikace::CloseQuery() {
    Dataset* subj = m_data.TblSUBJ;
    Dataset* zoos = m_data.TblZOOS;
    if (!subj->isActive() || !zoos->isActive())
        return true;
    // Clears focus as in step 1 of SaveIdentification, so a value still being typed counts as
    // input.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    // If neither table has input, the window closes without a question.
    if (!hasInput(subj) && !hasInput(zoos))
        return true;
    switch (TMessages::Confirm(QStringLiteral("Přejete si uložit provedené změny?"))) {
    case ConfirmResult::Yes:
        // Saves without asking a second time; a failed save returns false and keeps the window
        // open.
        return SaveIdentification(false);
    case ConfirmResult::No:
        // Each modified dataset is cancelled, discarding its edits, and the window may then close.
        for (Dataset* ds : {subj, zoos})
            if (ds->isModified())
                ds->cancel();
        return true;
    case ConfirmResult::Cancel:
        break;
    }
    // Cancel keeps the window open.
    return false;
}

bool TFormIdentifikace::SaveIdentification(bool ask) {
    Dataset* subj = m_data.TblSUBJ;
    Dataset* zoos = m_data.TblZOOS;
    // Returns false without asking anything when either table is closed.
    if (!subj->isActive() || !zoos->isActive())
        return false;

    // 1. A value being typed is written to its column.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();

    try {
        // 2. Unsaved changes: save them, or go back to the saved values and stay.
        if (ask && (subj->isModified() || zoos->isModified())) {
            if (TMessages::Confirm(QStringLiteral("Přejete si uložit provedené změny?")) !=
                ConfirmResult::Yes) {
                // When the user declines, the edits are discarded and false is returned. A table
                // left without rows gets a fresh row, and the association box follows the restored
                // values.
                for (Dataset* ds : {subj, zoos})
                    if (ds->isModified())
                        ds->cancel();
                appendToEmptyTables();
                updateAssociationBox();
                return false;
            }
        }

        // 3. The employer belongs to the union of its union organisation.
        if (!subj->isEditing())
            subj->edit();
        Field* union_ = subj->fieldByName(QStringLiteral("ID_SVAZ"));
        const QVariant chosenUnion = zoos->fieldByName(QStringLiteral("ID_SVAZ"))->value();
        union_->setValue(chosenUnion);

        // 4. Required values.
        QString missing;
        // Collects one line per missing value, so all of them are reported in a single message.
        auto require = [&missing](bool empty, const char* line) {
            if (empty)
                missing += QString::fromUtf8(line) + QStringLiteral("\r\n");
        };
        require(isEmptyValue(subj, "ICO"), "není zadáno IČO zaměstnavatele");
        require(isEmptyValue(subj, "NAZEV"), "není zadán název");
        require(isEmptyValue(subj, "ID_TYPSUBJ"), "není určen typ subjektu");
        require(isEmptyValue(subj, "ID_NUTS4"), "není určen okres");
        require(isEmptyValue(zoos, "ID_SVAZ"), "není určen odborový svaz");
        require(isEmptyValue(zoos, "ICO"), "není zadáno IČO základní organizace");
        // This second name line is the union organisation's name.
        require(isEmptyValue(zoos, "NAZEV"), "není zadán název");
        if (!missing.isEmpty()) {
            TMessages::Info(QStringLiteral("Nejsou uvedeny povinné položky:\r\n") + missing);
            return false;
        }

        // 5. and 6. A changed IČO that fails the checksum is confirmed by the user.
        const QString employerICO = icoOf(subj);
        // Only an IČO that differs from the value recorded at the first show or at the last post
        // is checked. For example, an unchanged invalid IČO passes without a question. A declined
        // confirmation returns before anything is posted.
        if (employerICO != m_employerICO && !IsValidICO(employerICO) &&
            TMessages::Confirm(QStringLiteral("Je položka IČO zaměstnavatele ") + employerICO +
                               QStringLiteral(" správně?\r\n")) != ConfirmResult::Yes)
            return false;
        const QString unionICO = icoOf(zoos);
        if (unionICO != m_unionICO && !IsValidICO(unionICO) &&
            TMessages::Confirm(QStringLiteral("Je položka IČO základní organizace ") + unionICO +
                               QStringLiteral(" správně?\r\n")) != ConfirmResult::Yes)
            return false;

        // 7. Post; the data module gives new rows their keys and refuses rows of other installations.
        if (subj->isModified()) {
            // After each post the recorded IČO becomes the saved value, so the next save does not
            // ask about it again.
            subj->post();
            m_employerICO = icoOf(subj);
        }
        if (zoos->isModified()) {
            zoos->post();
            m_unionICO = icoOf(zoos);
        }
    } catch (const std::exception& e) {
        // Reports the failure and returns false. If the employer was posted before the union
        // organisation failed, the employer stays saved.
        ReportFailure(e);
        return false;
    }

    // 8. A table without rows gets a new one to type into.
    appendToEmptyTables();
    // Returns true only after every modified dataset was posted without an exception.
    return true;
}

} // namespace mero

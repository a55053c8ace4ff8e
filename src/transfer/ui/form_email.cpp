/*
 * Dialog for the way of sending: each of the two radio buttons carries a "value" property, and
 * ChosenValue reads the checked one's. Both buttons' toggled signals and the constructor call
 * RadioGroupZpusobPropertiesChange, so the settings group is enabled only while the value is
 * "LOCAL"; FillSettings then copies the entries into a TEmailNastaveni.
 */
#include "transfer/ui/form_email.h"

#include "ui_form_email.h"

namespace mero {

TFormEmail::TFormEmail(const QString& processorAddress, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFormEmail>()) {
    ui->setupUi(this);
    // Filled in once; later calls of Execute keep whatever the field then holds.
    ui->TextEditEmailZpracovatele->setText(processorAddress);
    connect(ui->RadioButtonStandard, &QRadioButton::toggled, this,
            &TFormEmail::RadioGroupZpusobPropertiesChange);
    connect(ui->RadioButtonLocal, &QRadioButton::toggled, this,
            &TFormEmail::RadioGroupZpusobPropertiesChange);
    connect(ui->ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Called once directly so the group's enabled state matches the initial choice before any
    // toggle happens.
    RadioGroupZpusobPropertiesChange();
    setMinimumSize(sizeHint());
}

TFormEmail::~TFormEmail() = default;

QString TFormEmail::ChosenValue() const {
    // Unless the local button is checked, the standard button's value is read, also when neither
    // is checked.
    const QRadioButton* chosen =
        ui->RadioButtonLocal->isChecked() ? ui->RadioButtonLocal : ui->RadioButtonStandard;
    return chosen->property("value").toString();
}

void TFormEmail::Choose(const QString& value) {
    // Any value other than the local button's own checks the standard button; the toggled signals
    // then update the group.
    if (value == ui->RadioButtonLocal->property("value").toString())
        ui->RadioButtonLocal->setChecked(true);
    else
        ui->RadioButtonStandard->setChecked(true);
}

void TFormEmail::RadioGroupZpusobPropertiesChange() {
    // The group's children follow the group's own enabled state.
    ui->GroupBoxNastaveni->setEnabled(ChosenValue() == QLatin1String("LOCAL"));
}

void TFormEmail::FillSettings(TEmailNastaveni& settings) const {
    settings.Clear();
    settings.EmailZpracovatele = ui->TextEditEmailZpracovatele->text();
    // The server fields are copied only for LOCAL; for the standard way they stay as Clear left
    // them.
    if (ChosenValue() == QLatin1String("LOCAL")) {
        settings.Zpusob = TEmailNastaveni::OwnSmtpClient;
        settings.EmailOdesilatele = ui->TextEditEmailOdesilatele->text();
        settings.SMTP = ui->TextEditSMTP->text();
        settings.Port = ui->TextEditPort->text();
        settings.Ucet = ui->TextEditUcet->text();
        settings.Heslo = ui->TextEditHeslo->text();
        settings.Domena = ui->TextEditDomena->text();
    } else {
        settings.Zpusob = TEmailNastaveni::OwnMailProgram;
    }
}

int TFormEmail::Execute() {
    ui->ButtonOK->setFocus(Qt::OtherFocusReason);
    return exec();
}

} // namespace mero

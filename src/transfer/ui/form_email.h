#pragma once

#include "transfer/email_settings.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TFormEmail;
}

namespace mero {

// "Nastavení elektronické pošty": the processor's address (fixed), the way of sending and, for the
// program's own SMTP client, the server settings. Created on first use and kept for the run, so what
// the user typed stays for the next sending; nothing of it is stored anywhere.
class TFormEmail : public QDialog {
    Q_OBJECT
public:
    explicit TFormEmail(const QString& processorAddress, QWidget* parent = nullptr);
    ~TFormEmail() override;

    // "STANDARD" or "LOCAL": the value of the chosen item of RadioGroupZpusob.
    QString ChosenValue() const;
    void Choose(const QString& value);

    // Copies the dialog's entries into the settings as they stand (the record is cleared first):
    // the processor's address, the way of sending and, for "LOCAL", the six fields as typed.
    void FillSettings(TEmailNastaveni& settings) const;

    // Enables the group "Nastavení" and everything in it exactly while "LOCAL" is chosen.
    void RadioGroupZpusobPropertiesChange();

    // Shows the dialog modally with the focus on "OK"; the modal result.
    int Execute();

private:
    std::unique_ptr<Ui::TFormEmail> ui;
};

} // namespace mero

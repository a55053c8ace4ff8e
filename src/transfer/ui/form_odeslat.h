#pragma once

#include "transfer/email_settings.h"

#include <QWidget>

#include <memory>

class QComboBox;

namespace Ui {
class TFormOdeslat;
}

namespace mero {

class Connection;
class TFormEmail;

// "Odeslání dat", the window of wizard step 3: contact, message for the processor, the year of the
// agreements to hand over, and the two ways of handing them over (e-mail or a file on disk). Both
// build a transfer file of the year's valid agreements in the private temporary folder and delete it
// afterwards; a file handed to the user's mail program stays until the program ends, since the mail
// program reads it later.
class TFormOdeslat : public QWidget {
    Q_OBJECT
public:
    // local: the program's database; processorAddress: the processor's collection address.
    TFormOdeslat(Connection* local, const QString& processorAddress, QWidget* parent = nullptr);
    ~TFormOdeslat() override;

    // Creates the form on first use (as a child window of the main window), fills the year list and
    // shows it in front.
    static TFormOdeslat* Show(TFormOdeslat*& reference, Connection* local, const QString& processorAddress);

    // The distinct years of valid agreements, newest first, the newest chosen; empty when none.
    void FillYears();

    void ButtonOdeslatClick();
    void ButtonUlozitClick();

    // Runs the settings dialog (made on first use) and fills the settings from it, whatever the
    // result; returns the modal result.
    int EditEmailSettings(TEmailNastaveni& settings);
    // Builds the transfer file of the chosen year under the name part of `name` with ".db3" in the
    // private temporary folder; returns its path.
    QString BuildTransferFile(const QString& name);

    QString Subject() const;
    QString Body() const;
    QString ChosenYear() const;

    // The settings dialog, once it has been made.
    TFormEmail* emailForm() const { return m_email; }

private:
    bool YearChosen();

    std::unique_ptr<Ui::TFormOdeslat> ui;
    Connection* m_local;
    QString m_processorAddress;
    TFormEmail* m_email = nullptr;
};

} // namespace mero

#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class TFormIdentifikace;
}

namespace mero {

class TData;

// The window of wizard step 1: the identification of the employer (the current row of TblSUBJ) and of
// the union basic organisation (the current row of TblZOOS), edited in place and saved when the step
// is left. Created once through TForms::CreateChild and kept until the program ends.
class TFormIdentifikace : public QWidget {
    Q_OBJECT
public:
    explicit TFormIdentifikace(TData& data, QWidget* parent = nullptr);
    ~TFormIdentifikace() override;

    // Entering step 1: the first time FormShow; the union list on the chosen union, "Zaměst. svaz"
    // enabled by its check box; the window shown in front.
    void Show();
    // Validates and saves the two rows; true when step 1 may be left. ask: unsaved changes are saved
    // only when the user says so ("Ne" goes back to the saved values and stays).
    bool SaveIdentification(bool ask = true);
    // The program is closing: unsaved changes are saved ("Ano", closing only when the save passes),
    // discarded ("Ne") or kept with the program open (Esc). True when the program may close.
    bool CloseQuery();
    // What "Uložit změny" asks for (the main window switches to step 2).
    void setSaveRequested(std::function<void()> notification) { m_saveRequested = std::move(notification); }

    // The IČO texts last remembered: at the first showing, then after every successful save.
    const QString& rememberedEmployerICO() const { return m_employerICO; }
    const QString& rememberedUnionICO() const { return m_unionICO; }

    // Event handlers.
    void FormShow();
    void BtnOKClick();
    void DBEditSVAZPropertiesChange();
    void DBEditCLEN_SVAZPODPropertiesChange();

private:
    void updateAssociationBox();
    void appendToEmptyTables();

    TData& m_data;
    std::unique_ptr<Ui::TFormIdentifikace> ui;
    std::function<void()> m_saveRequested;
    QString m_employerICO;
    QString m_unionICO;
    bool m_shownOnce = false;
};

} // namespace mero

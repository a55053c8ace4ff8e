#pragma once

#include "forms/record_editor.h"

#include <memory>

namespace Ui {
class TFormSUBJEdit;
}

namespace mero {

class TData;

// The employer editor "Zaměstnavatel": edits the current row of TblSUBJ in place. In correction mode
// it only makes the user put right an IČO that fails the test, and closes by itself when the IČO
// passes.
class TFormSUBJEdit : public TRecordEditor {
    Q_OBJECT
public:
    explicit TFormSUBJEdit(TData& data, QWidget* parent = nullptr);
    ~TFormSUBJEdit() override;

    // Opens the editor modally over the employer row the caller positioned; QDialog::Accepted (OK) or
    // QDialog::Rejected (Cancel).
    static int EditEmployer(TData& data, bool correctionMode, QWidget* parent = nullptr);

    void setCorrectionMode(bool on) { m_correctionMode = on; }
    bool correctionMode() const { return m_correctionMode; }

    // The employer IČO test: trimmed; empty asks whether to go on, valid passes, anything else is an
    // error. True when the test passes.
    bool TestICO();
    // Validates and posts the row; true when saved.
    bool Save() override;

    // Event handlers.
    void FormCreate();
    void FormActivate();
    void DBEditCLEN_SVAZPODClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateAssociationBox();

    TData& m_data;
    std::unique_ptr<Ui::TFormSUBJEdit> ui;
    bool m_correctionMode = false;
    bool m_activated = false;
};

} // namespace mero

#pragma once

#include "forms/record_editor.h"

#include <memory>

namespace Ui {
class TFormZOOSEdit;
}

namespace mero {

class Dataset;
class DbLookupComboBox;
class TData;

// The union-organisation editor "ZOOS": edits the current row of TblZOOS in place, with its
// classification in the chosen union's internal code lists.
class TFormZOOSEdit : public TRecordEditor {
    Q_OBJECT
public:
    explicit TFormZOOSEdit(TData& data, QWidget* parent = nullptr);
    ~TFormZOOSEdit() override;

    // Opens the editor modally over the union-organisation row the caller positioned, with the four
    // code lists following their masters while it is open; QDialog::Accepted or QDialog::Rejected.
    static int EditUnionOrganisation(TData& data, QWidget* parent = nullptr);

    // The four code lists as details of their masters (link), or on their own again (unlink).
    static void LinkCodeLists(TData& data, bool link);

    // The IČO text remembered when the editor was shown.
    const QString& rememberedICO() const { return m_ico; }

    // Validates and posts the row; true when saved.
    bool Save() override;

    // Event handlers.
    void FormCreate();
    void FormShow();
    void DBEditSVAZPropertiesChange();
    void DBEditODVINTER1PropertiesChange();
    // The "..." buttons: the list's picker, and on OK its code into the row.
    void PickCode(Dataset* list, const QString& codeField);

protected:
    void showEvent(QShowEvent* event) override;

private:
    TData& m_data;
    std::unique_ptr<Ui::TFormZOOSEdit> ui;
    QString m_ico;
    bool m_shown = false;
};

} // namespace mero

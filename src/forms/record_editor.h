#pragma once

#include <QDialog>

namespace mero {

class Dataset;

// A modal editor of one record in place (the employer, the union organisation): OK saves and closes,
// "Zrušit" discards and closes, Esc and the close box ask about unsaved changes ("Přejete si uložit
// provedené změny?": yes saves and closes, or stays when saving fails; no discards; Esc stays).
class TRecordEditor : public QDialog {
    Q_OBJECT
public:
    // Validates and posts the record; true when saved (a failure has been shown).
    virtual bool Save() = 0;

    // Event handlers.
    bool FormCloseQuery();
    void FormShortCut();
    void BtnOKClick();
    void BtnCancelClick();

    // Esc and the close box run the close query.
    void reject() override;

protected:
    TRecordEditor(Dataset* record, QWidget* parent);
    // A value being typed is written into its column before anything is decided.
    void commitTyping();

private:
    Dataset* m_record;
};

} // namespace mero

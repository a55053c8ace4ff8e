#pragma once

#include <QDialog>
#include <QVariant>

#include <memory>

namespace Ui {
class TFormEPKSEdit;
}

namespace mero {

class TData;
class TKeyLookupBox;

// The new-agreement dialog "Podniková kolektivní smlouva": the year, the union organisation and the
// employer of a new registration, whose contents start empty or as a copy of the current agreement's.
// "Pokračovat" leaves the new registration and its questionnaire rows unsaved and current in the data
// module, for the questionnaire sheet opened next; the dialog itself saves nothing.
class TFormEPKSEdit : public QDialog {
    Q_OBJECT
public:
    enum InsertKind { InsertNew = 0, InsertCopy = 1 };

    TFormEPKSEdit(TData& data, int insertKind, QWidget* parent = nullptr);
    ~TFormEPKSEdit() override;

    // Runs the dialog for the kind of insert; returns its modal result (Accepted or Rejected).
    static int Execute(TData& data, int insertKind, QWidget* parent = nullptr);

    int insertKind() const { return m_insertKind; }
    // The content key of the agreement being copied; 0 and 0 for a new one.
    qlonglong sourceKs() const { return m_sourceKs; }
    qlonglong sourceInstKs() const { return m_sourceInstKs; }

    // Event handlers.
    void FormShow();
    void BtnOKClick();
    void BtnCancelClick();
    void EditChange();

    void reject() override;

private:
    // The new registration is dropped again; TblEPKS is back in browse state.
    void cancelRegistration();

    TData& m_data;
    std::unique_ptr<Ui::TFormEPKSEdit> ui;
    int m_insertKind;
    qlonglong m_sourceKs = 0;
    qlonglong m_sourceInstKs = 0;
    QVariant m_sourceSubjectType;
};

} // namespace mero

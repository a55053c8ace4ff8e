#pragma once

#include <QWidget>

#include <memory>

class QAction;
class QMenu;
class QPushButton;

namespace Ui {
class TFormEPKS;
}

namespace mero {

class DataGrid;
class Field;
class TData;
class TFrameGridToolBar;

// The window of wizard step 2, "Kolektivní smlouvy": every registered company-level agreement with its
// union organisation and employer (TblEPKS), and the actions on the focused one: new agreement (empty
// or a copy), opening it in the questionnaire sheet, checks, the validity mark, printing and deleting.
// Created once through TForms::CreateChild and kept until the program ends.
class TFormEPKS : public QWidget {
    Q_OBJECT
public:
    explicit TFormEPKS(TData& data, QWidget* parent = nullptr);
    ~TFormEPKS() override;

    // Entering step 2: the code column hidden, the navigator without its filter button, the first row
    // focused, the window shown in front.
    void Show();
    // Re-reads the registrations with the grid's painting held back, keeping the focused record.
    void RefreshList();

    // Runs the new-agreement dialog (TFormEPKSEdit::InsertKind) and opens the new agreement.
    void InsertAgreement(int InsertKind);
    // Opens the current agreement in the sheet of its subject type (also the toolbar's edit action).
    void OpenQuestionnaire();
    // Runs every check over the current agreement, adding to the result list.
    void CheckFocusedAgreement();
    // Checks the rows shown, in display order from the first to the last, with the progress window,
    // adding to the result list; the focus goes back to the row focused before. A failing check is
    // thrown on after the progress window is hidden and the focus is back. "všech kolektivních smluv"
    // is this between PrepareCheckResults and showing the results.
    void CheckAllListed();

    // Event handlers.
    void BtnInsertNewClick();
    void BtnInsertCopyClick();
    void BtnKontrolaAktualniClick();
    void BtnKontrolaVseClick();
    void BtnSetPlatnostClick();
    void BtnTiskClick();

    DataGrid* grid() const;
    TFrameGridToolBar* toolbar() const;
    QPushButton* BtnKontrola = nullptr;
    QPushButton* BtnPlatnost = nullptr;
    QPushButton* BtnTisk = nullptr;
    QMenu* MenuInsert = nullptr;
    QMenu* MenuKontrola = nullptr;
    QMenu* MenuPlatnost = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool hasCurrentAgreement() const;
    // The list's own buttons follow the toolbar's in its row while the window is wide enough for all of
    // them, and take a row of their own below it otherwise.
    void arrangeButtons();
    void setTabOrderOfButtons();
    QPushButton* addMenuButton(const QString& name, const QString& text, QMenu** menu);
    QAction* addMenuItem(QMenu* menu, const QString& name, const QString& text, void (TFormEPKS::*handler)());

    TData& m_data;
    std::unique_ptr<Ui::TFormEPKS> ui;
    // The registration fields the check run reads, looked up again when the dataset's fields change.
    struct CheckFields {
        quint64 version = ~quint64(0);
        Field *ID_EPKS, *ID_INST_EPKS, *ID_SVAZ, *ID_SUBJ, *ID_INST_SUBJ, *SUBJ, *ID_ZOOS, *ID_INST_ZOOS,
            *ZOOS, *ROK, *ID_KS, *ID_INST_KS, *ID_TYPSUBJ;
    };
    const CheckFields& checkFields();

    CheckFields m_checkFields;
    int m_colZOOSKOD = -1;
    bool m_buttonsBelow = false;
};

} // namespace mero

#pragma once

// The questionnaire sheets: the modal, tabbed editor of one agreement's contents, built from the
// questionnaire description. One class does all four variants; the four named classes fix the variant.
// Every answer control is bound to its column in the agreement's row of a questionnaire table; the
// sheet keeps no copy of the values.

#include "questionnaire/sheet/sheet_layout.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QString>

class QComboBox;
class QLineEdit;
class QTabWidget;
class QToolBar;
class QToolButton;
class QScrollArea;

namespace mero {

class Dataset;
class Field;
class TData;
struct Variant;

class TQuestionnaireSheet;

// Opens the sheet of the subject type (ID_TYPSUBJ 1 to 4) on the data module's current position (the
// registration row of TblEPKS and the ten questionnaire rows of the agreement), modally; returns the
// window's modal result when it has closed (1 saved or closed, 2 discarded or Esc). Other subject
// types open nothing and return 0. The sheet is centred on the caller's screen; it is a window of its
// own, not owned by the caller.
int OpenQuestionnaireSheet(TData& data, int subjectType, QWidget* parent = nullptr);

// The sheet open at the moment (at most one exists), for tests and the main window; nullptr when none.
TQuestionnaireSheet* CurrentQuestionnaireSheet();

class TQuestionnaireSheet : public QDialog {
    Q_OBJECT
public:
    // Builds the sheet of the variant (1 to 4) and prepares its editors; the parties and the fields the
    // description disables are fixed from the start. Open fills and shows it.
    TQuestionnaireSheet(TData& data, int variant, QWidget* parent = nullptr);
    ~TQuestionnaireSheet() override;

    // Fills the header, shows the higher-level agreement, fixes the parties and shows the sheet
    // modally; returns the modal result.
    int Open();
    // The same steps without the modal loop (the sheet is shown and stays open).
    void Prepare();

    int variantNumber() const { return m_variant; }
    const Variant& variant() const { return *m_description; }
    QTabWidget* pages() const { return m_pages; }
    const SheetControls& controls() const { return m_controls; }
    bool savedSinceCheck() const { return m_savedSinceCheck; }
    int modalResult() const { return m_modalResult; }

    // Header and higher-level agreement.
    void FillHeader();
    void ShowHigherAgreement();
    void StoreHigherAgreement();
    // Saves when anything is pending; false when a guard or an error stopped the save (every change
    // is still pending then).
    bool Save();
    void Discard();
    // Runs whenever the window is about to close; false refuses closing.
    bool FormCloseQuery();
    // Empties the result list and checks the open agreement; returns the number of errors.
    int RunCheck();

    // User actions.
    void BtnOKClick();
    void BtnCloseClick();
    void BtnKontrolaClick();
    void BtnPoznamkyClick();
    void DBEditKS_EVKSPropertiesEditValueChanged();

    // The error marker of a column after a check: the check messages, empty when it has none.
    QString errorMarker(const QString& tableDotColumn) const { return m_markers.value(tableDotColumn); }

    // Esc: the focus leaves the current control, then the window closes (modal result 2).
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolbar();
    bool registrationModified() const;
    // Closes the window through the close query; the result it returns when the query allows.
    void requestClose(int result);
    void markCheckErrors();
    void clearMarker(const QString& tableDotColumn);
    void setMarked(const SheetControl& control, const QString& messages);
    QWidget* component(const char* name) const { return m_controls.components.value(QLatin1String(name)); }
    QString componentText(const char* name) const;

    TData& m_data;
    const int m_variant;
    const Variant* m_description;
    QTabWidget* m_pages = nullptr;
    QToolBar* m_toolbar = nullptr;
    SheetControls m_controls;
    QComboBox* m_higher = nullptr;
    bool m_savedSinceCheck = false;
    int m_modalResult = 2;
    bool m_closing = false;
    QHash<QString, QString> m_markers;
};

class TFormEPKS01Edit : public TQuestionnaireSheet {
    Q_OBJECT
public:
    explicit TFormEPKS01Edit(TData& data, QWidget* parent = nullptr) : TQuestionnaireSheet(data, 1, parent) {}
    static int Edit(TData& data, QWidget* parent = nullptr);
};

class TFormEPKS02Edit : public TQuestionnaireSheet {
    Q_OBJECT
public:
    explicit TFormEPKS02Edit(TData& data, QWidget* parent = nullptr) : TQuestionnaireSheet(data, 2, parent) {}
    static int Edit(TData& data, QWidget* parent = nullptr);
};

class TFormEPKS03Edit : public TQuestionnaireSheet {
    Q_OBJECT
public:
    explicit TFormEPKS03Edit(TData& data, QWidget* parent = nullptr) : TQuestionnaireSheet(data, 3, parent) {}
    static int Edit(TData& data, QWidget* parent = nullptr);
};

class TFormEPKS04Edit : public TQuestionnaireSheet {
    Q_OBJECT
public:
    explicit TFormEPKS04Edit(TData& data, QWidget* parent = nullptr) : TQuestionnaireSheet(data, 4, parent) {}
    static int Edit(TData& data, QWidget* parent = nullptr);
};

} // namespace mero

/*
 * Keeps one modal picker per code-list dataset in a process-wide map and opens it on demand.
 * PickCodeListRow looks the dataset up and, on first use, builds the subclass that matches one of
 * the four tables of TData. The picker's lifetime is tied to the dataset's destroyed signal. Each
 * subclass only fixes the dataset, object name, caption and code column passed to the shared
 * constructor, which lays out a two-column editable grid. After the dialog closes, its result
 * decides whether a pending change is posted or cancelled, and a failed post reopens the dialog.
 */
#include "forms/form_codelist_pick.h"
#include "ui_form_codelist_pick.h"

#include "data/data_module.h"
#include "forms/data_grid.h"
#include "forms/form_support.h"

#include <QHash>
#include <QPointer>

namespace mero {

namespace {

// Function-local static, created on the first call; its QPointer entries turn null when their
// picker is deleted, so a stale entry reads as absent.
QHash<const Dataset*, QPointer<TFormCodeListPick>>& pickers() {
    static QHash<const Dataset*, QPointer<TFormCodeListPick>> all;
    return all;
}

} // namespace

TFormCodeListPick::TFormCodeListPick(Dataset* list, const QString& className, const QString& caption,
                                     const QString& codeField, QWidget* parent)
    : QDialog(parent), m_list(list), m_codeField(codeField), ui(std::make_unique<Ui::TFormCodeListPick>()) {
    ui->setupUi(this);
    // The class name passed by each subclass becomes the object name, so the four pickers are told
    // apart by name although they share one UI.
    setObjectName(className);
    setWindowTitle(caption);
    setSizeGripEnabled(true);
    resize(500, 400);
    // Runs after setupUi, since it fills ui->Grid.
    FormCreate();
}

TFormCodeListPick::~TFormCodeListPick() = default;

DataGrid* TFormCodeListPick::grid() const {
    return ui->Grid;
}

void TFormCodeListPick::FormCreate() {
    DataGrid* grid = ui->Grid;
    grid->addColumn(m_codeField, QStringLiteral("Kód"), 64);
    grid->addColumn(QStringLiteral("NAZEV"), QStringLiteral("Název"), 304);
    // Columns are added before the dataset is attached; the second column shows NAZEV whichever
    // list is given.
    grid->setDataset(m_list);
    ConfigureEditableList(grid);
    grid->setAccessibleName(windowTitle());
    connect(ui->BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TFormCodeListPick::HasPendingChange() const {
    // Only the Edit state counts here; any other state, insert included, is not a pending change.
    return m_list->state() == DatasetState::Edit;
}

TFormODVINTER1Edit::TFormODVINTER1Edit(TData& data, QWidget* parent)
    : TFormCodeListPick(data.TblODVINTER1, QStringLiteral("TFormODVINTER1Edit"),
                        QStringLiteral("1. Odvětví interní"), QStringLiteral("KOD_ODVINTER1"), parent) {}

bool TFormODVINTER1Edit::HasPendingChange() const {
    // First-level sectors count any unsaved change of the current row instead of the Edit state.
    return list()->isModified();
}

TFormODVINTER2Edit::TFormODVINTER2Edit(TData& data, QWidget* parent)
    : TFormCodeListPick(data.TblODVINTER2, QStringLiteral("TFormODVINTER2Edit"),
                        QStringLiteral("2. Odvětví interní"), QStringLiteral("KOD_ODVINTER2"), parent) {}

TFormREGINTEREdit::TFormREGINTEREdit(TData& data, QWidget* parent)
    : TFormCodeListPick(data.TblREGINTER, QStringLiteral("TFormREGINTEREdit"),
                        QStringLiteral("Region interní"), QStringLiteral("KOD_REGINTER"), parent) {}

TFormCININTEREdit::TFormCININTEREdit(TData& data, QWidget* parent)
    : TFormCodeListPick(data.TblCININTER, QStringLiteral("TFormCININTEREdit"),
                        QStringLiteral("Další zařazení"), QStringLiteral("KOD_CININTER"), parent) {}

TFormCodeListPick* CodeListPicker(Dataset* list) {
    // QHash::value gives a default, null QPointer for a list never picked, which converts to
    // nullptr.
    return pickers().value(list);
}

int PickCodeListRow(TData& data, Dataset* list) {
    if (!list)
        return QDialog::Rejected;
    // operator[] inserts a null entry for a list seen for the first time, and the reference lets
    // the new picker be stored in place.
    QPointer<TFormCodeListPick>& picker = pickers()[list];
    if (!picker) {
        if (list == data.TblODVINTER1)
            picker = new TFormODVINTER1Edit(data);
        else if (list == data.TblODVINTER2)
            picker = new TFormODVINTER2Edit(data);
        else if (list == data.TblREGINTER)
            picker = new TFormREGINTEREdit(data);
        else if (list == data.TblCININTER)
            picker = new TFormCININTEREdit(data);
        else
            return QDialog::Rejected;
        // Kept until its list goes away with the data module.
        TFormCodeListPick* made = picker;
        // made is both the context object and the pointer deleted; if the picker is destroyed
        // first, Qt drops the connection with it.
        QObject::connect(list, &QObject::destroyed, made, [made] { delete made; });
    }
    // 1. Calculated fields (KODNAZEV) are recomputed only when rows are read, from now on.
    list->setAutoCalcFields(false);
    // Loops only to reopen the dialog after a failed post; every other path returns on the first
    // pass.
    for (;;) {
        // 2. The user picks, and may add, change and delete rows in place.
        const int result = picker->exec();
        // 3. "Vybrat" saves a pending change; anything else drops it.
        if (result == QDialog::Accepted && picker->HasPendingChange()) {
            try {
                list->post();
            } catch (const std::exception& e) {
                ReportFailure(e); // the picker comes back with the row as typed
                continue;
            }
        } else if (list->isEditing()) {
            list->cancel();
        }
        return result;
    }
}

} // namespace mero

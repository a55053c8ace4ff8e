/*
 * Shows the TblEPKS agreement registrations in a banded, read-only grid with a toolbar, and runs
 * the actions offered on it. The constructor builds the columns from a table, groups them into
 * three bands, and adds menu buttons for inserting, checking, validity and printing to the shared
 * toolbar. When the window is too narrow, arrangeButtons moves the form's own three buttons onto a
 * separate panel. Actions that change or walk the rows hold grid repainting off with FrozenGrid
 * and report a caught exception only once painting resumes. Enter or the toolbar's edit opens the
 * questionnaire sheet after the agreement has been located in the data module. Check runs prepare
 * the check module's results first and show them afterwards.
 */
#include "forms/form_epks.h"
#include "ui_form_epks.h"

#include "app/core/messages.h"
#include "app/editor_conventions.h"
#include "checks/check_module.h"
#include "data/data_module.h"
#include "data/key_text.h"
#include "forms/data_grid.h"
#include "forms/form_epks_edit.h"
#include "forms/form_support.h"
#include "forms/grid_toolbar.h"
#include "questionnaire/sheet/questionnaire_sheet.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include <exception>

namespace mero {

namespace {

// The progress window is redrawn at most ten times a second while all agreements are checked: each
// redraw runs the event loop, which would otherwise cost more than the checks.
constexpr qint64 kProgressIntervalMs = 100;

// Repainting of the grid stays off while an action moves through or changes its rows.
class FrozenGrid {
public:
    // Updates of the grid's view are disabled on construction and turned back on exactly once, by
    // resume or the destructor, since resume clears m_grid.
    explicit FrozenGrid(DataGrid* grid) : m_grid(grid) { m_grid->view()->setUpdatesEnabled(false); }
    ~FrozenGrid() { resume(); }
    // Called early when something must be painted before the scope ends, such as check results; a
    // later call, including the one from the destructor, does nothing.
    void resume() {
        if (m_grid) {
            m_grid->view()->setUpdatesEnabled(true);
            m_grid = nullptr;
        }
    }
    FrozenGrid(const FrozenGrid&) = delete;
    FrozenGrid& operator=(const FrozenGrid&) = delete;

private:
    DataGrid* m_grid;
};

// Reports an error caught while the grid was frozen, once it paints again.
void reportLater(const std::exception_ptr& failure) {
    // An empty exception_ptr means the action succeeded, so nothing is shown.
    if (!failure)
        return;
    try {
        // Rethrowing is how the std::exception inside is reached; an exception of any other type
        // propagates out of this function.
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
}

} // namespace

TFormEPKS::TFormEPKS(TData& data, QWidget* parent)
    : QWidget(parent), m_data(data), ui(std::make_unique<Ui::TFormEPKS>()) {
    ui->setupUi(this);
    DataGrid* g = grid();

    // The band indexes match the order of the addBand calls below: 0, 1 and 2.
    enum { BandUnion, BandEmployer, BandRest };
    // The columns of GridEPKSDBBandedTableView1 (GridEPKSDBBandedTableView1ZOOSKOD, ...ZOOSICO, ...ZOOS,
    // ...SUBJ_ICO, ...SUBJ, ...ID_SVAZ, ...ROK, ...PLATNOST and ...Column1 for MEMO).
    struct ColumnDef {
        const char* field;
        const char* caption;
        const char* header;
        int width;
        int band;
    };
    // A width of 0 is passed to addColumn unchanged and skips the font-based widening below.
    const ColumnDef columns[] = {
        {"ZOOS_KOD", "Kód ZO OS", "Kód", 64, BandUnion},
        {"ZOOS_ICO", "IČO ZO OS", "IČO", 64, BandUnion},
        {"ZOOS", "Název ZO OS", "Název", 304, BandUnion},
        {"SUBJ_ICO", "IČO zaměstnavatele", "IČO", 64, BandEmployer},
        {"SUBJ", "Název zaměstnavatele", "Název", 304, BandEmployer},
        {"ID_SVAZ", "Odborový svaz", "", 0, BandRest},
        {"ROK", "Rok", "Rok", 64, BandRest},
        {"PLATNOST", "Platnost", "Platnost", 64, BandRest},
        {"MEMO", "Poznámka", "Poznámka", 0, BandRest},
    };
    // An identification number is shown whole, also where the font is wider than the list was laid out
    // for.
    const int icoWidth = qMax(64, fontMetrics().horizontalAdvance(QStringLiteral("00000000")) + 14);
    // The table always has a ROK entry, so the sort below gets a real column.
    int rokColumn = -1;
    for (const ColumnDef& c : columns) {
        // Both ZOOS_ICO and SUBJ_ICO end in _ICO and take icoWidth as their base width.
        const bool ico = QByteArray(c.field).endsWith("_ICO");
        const QString header = QString::fromUtf8(c.header);
        // A header text is never cut by the filter button beside it.
        const int width =
            c.width > 0 ? qMax(ico ? icoWidth : c.width, fontMetrics().horizontalAdvance(header) + 32) : 0;
        // addColumn returns the grid's index of the column, which is used to remember ZOOS_KOD and
        // ROK and to hide ID_SVAZ.
        const int column =
            g->addColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.caption), width, header);
        if (QLatin1String(c.field) == QLatin1String("ZOOS_KOD"))
            m_colZOOSKOD = column;
        else if (QLatin1String(c.field) == QLatin1String("ID_SVAZ"))
            g->setColumnVisible(column, false);
        else if (QLatin1String(c.field) == QLatin1String("ROK"))
            rokColumn = column;
    }
    // The bands go over the columns once the header has its sections (and so its height).
    g->addBand(QStringLiteral("ZO OS"));
    g->addBand(QStringLiteral("Zaměstnavatel"));
    g->addBand(QString());
    // Columns are matched to bands by grid position, so grid column c must be the c-th entry of
    // the table above.
    for (int c = 0; c < g->columnCount(); ++c)
        g->setColumnBand(c, columns[c].band);
    g->setDataset(data.TblEPKS);
    ConfigureReadOnlyList(g);
    g->setNavigatorButtonVisible(DataGrid::NavFilter, false);
    // Newest year first.
    g->sortByColumn(rokColumn, Qt::DescendingOrder);
    g->view()->setAccessibleName(windowTitle());
    // Key presses on the view go to this form first; see eventFilter.
    g->view()->installEventFilter(this);

    TFrameGridToolBar* bar = toolbar();
    bar->Bind(g);
    bar->setDataset(data.TblEPKS);
    // Editing from the toolbar opens the questionnaire of the current agreement rather than
    // editing the row in the grid.
    bar->setEditAction([this](Dataset&) { OpenQuestionnaire(); });
    // Mnemonics on the toolbar's own buttons; the shown captions stay as they are.
    bar->BtnInsert->setText(QStringLiteral("&Vložit"));
    bar->BtnEdit->setText(QStringLiteral("&Upravit"));
    bar->BtnDelete->setText(QStringLiteral("&Smazat"));
    bar->BtnSearch->setText(QStringLiteral("&Hledat"));
    bar->BtnClipboard->setText(QStringLiteral("Do s&chránky"));

    // "Vložit" only opens its menu: it never appends a row by itself.
    disconnect(bar->BtnInsert, &QPushButton::clicked, bar, nullptr);
    MenuInsert = new QMenu(this);
    MenuInsert->setObjectName(QStringLiteral("MenuInsert"));
    addMenuItem(MenuInsert, QStringLiteral("BtnInsertNew"), QStringLiteral("&nový obsah"),
                &TFormEPKS::BtnInsertNewClick);
    addMenuItem(MenuInsert, QStringLiteral("BtnInsertCopy"), QStringLiteral("&kopie obsahu"),
                &TFormEPKS::BtnInsertCopyClick);
    bar->BtnInsert->setMenu(MenuInsert);

    // addMenuButton stores the new menu through the pointer, so MenuKontrola exists before its
    // items are added.
    BtnKontrola = addMenuButton(QStringLiteral("BtnKontrola"), QStringLiteral("&Kontrola"), &MenuKontrola);
    addMenuItem(MenuKontrola, QStringLiteral("BtnKontrolaAktualni"),
                QStringLiteral("&vybrané kolektivní smlouvy"), &TFormEPKS::BtnKontrolaAktualniClick);
    addMenuItem(MenuKontrola, QStringLiteral("BtnKontrolaVse"), QStringLiteral("vš&ech kolektivních smluv"),
                &TFormEPKS::BtnKontrolaVseClick);
    BtnPlatnost = addMenuButton(QStringLiteral("BtnPlatnost"), QStringLiteral("&Platnost"), &MenuPlatnost);
    addMenuItem(MenuPlatnost, QStringLiteral("BtnSetPlatnost"),
                QStringLiteral("&vybranou smlouvu určit jako platnou"), &TFormEPKS::BtnSetPlatnostClick);
    BtnTisk = new QPushButton(QStringLiteral("&Tisk"), bar);
    BtnTisk->setObjectName(QStringLiteral("BtnTisk"));
    bar->addButton(BtnTisk);
    connect(BtnTisk, &QPushButton::clicked, this, &TFormEPKS::BtnTiskClick);

    // Only arrangeButtons shows this panel, once the window gets too narrow.
    ui->PanelMoreButtons->hide();
    setTabOrderOfButtons();
    // Focus given to the form goes on to the grid's view.
    setFocusProxy(g->view());
}

TFormEPKS::~TFormEPKS() = default;

// Called again by arrangeButtons after the three own buttons change parent, so Tab still runs from
// the toolbar buttons through them to the grid.
void TFormEPKS::setTabOrderOfButtons() {
    TFrameGridToolBar* bar = toolbar();
    setTabOrder(bar->BtnInsert, bar->BtnEdit);
    setTabOrder(bar->BtnEdit, bar->BtnDelete);
    setTabOrder(bar->BtnDelete, bar->BtnSearch);
    setTabOrder(bar->BtnSearch, bar->BtnClipboard);
    setTabOrder(bar->BtnClipboard, BtnKontrola);
    setTabOrder(BtnKontrola, BtnPlatnost);
    setTabOrder(BtnPlatnost, BtnTisk);
    setTabOrder(BtnTisk, grid()->view());
}

void TFormEPKS::arrangeButtons() {
    TFrameGridToolBar* bar = toolbar();
    const QList<QPushButton*> own{BtnKontrola, BtnPlatnost, BtnTisk};
    // Sums the five toolbar buttons at their current widths and the three own buttons at the
    // larger of minimum and hinted width, 4 pixels each for spacing, plus 8; eight buttons of 80
    // pixels need 8 × 84 + 8 = 680 pixels.
    int needed = 0;
    for (QPushButton* b : {bar->BtnInsert, bar->BtnEdit, bar->BtnDelete, bar->BtnSearch, bar->BtnClipboard})
        needed += b->width() + 4;
    for (QPushButton* b : own)
        needed += qMax(b->minimumWidth(), b->sizeHint().width()) + 4;
    needed += 8;
    const bool below = width() < needed;
    // Nothing moves unless the layout switches sides, so resizes on the same side cost only the
    // measuring.
    if (below == m_buttonsBelow)
        return;
    m_buttonsBelow = below;
    auto* row = static_cast<QHBoxLayout*>(ui->PanelMoreButtons->layout());
    for (QPushButton* b : own) {
        if (below) {
            b->setParent(ui->PanelMoreButtons);
            // Inserted before the row's last item, which stays at the end.
            row->insertWidget(row->count() - 1, b);
        } else {
            bar->addButton(b);
        }
        // Changing a widget's parent hides it, so each button is shown again.
        b->show();
    }
    ui->PanelMoreButtons->setVisible(below);
    setTabOrderOfButtons();
}

void TFormEPKS::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangeButtons();
}

DataGrid* TFormEPKS::grid() const {
    return ui->GridEPKSDBBandedTableView1;
}

TFrameGridToolBar* TFormEPKS::toolbar() const {
    return ui->FrameGridToolBar;
}

QPushButton* TFormEPKS::addMenuButton(const QString& name, const QString& text, QMenu** menu) {
    auto* button = new QPushButton(text, toolbar());
    button->setObjectName(name);
    *menu = new QMenu(this);
    (*menu)->setObjectName(QStringLiteral("Menu") + name.mid(3));
    button->setMenu(*menu);
    toolbar()->addButton(button);
    return button;
}

QAction* TFormEPKS::addMenuItem(QMenu* menu, const QString& name, const QString& text,
                                void (TFormEPKS::*handler)()) {
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, handler);
    return action;
}

bool TFormEPKS::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid()->view() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only Enter without Shift, Ctrl or Alt; the keypad flag is masked out so the numeric
        // keypad's Enter counts too.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            toolbar()->BtnEditClick();
            // Returning true keeps the view from handling Enter itself.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFormEPKS::Show() {
    DataGrid* g = grid();
    // The code column and the filter button are hidden again on every showing.
    g->setColumnVisible(m_colZOOSKOD, false);
    g->setNavigatorButtonVisible(DataGrid::NavFilter, false);
    // The first row is focused before the form appears, on every showing.
    g->setFocusedRow(0);
    TForms::ShowChild(this);
    g->view()->setFocus();
}

void TFormEPKS::RefreshList() {
    Dataset* registrations = m_data.TblEPKS;
    // A missing or closed table has nothing to refresh.
    if (!registrations || !registrations->isActive())
        return;
    FrozenGrid frozen(grid());
    registrations->refresh();
}

bool TFormEPKS::hasCurrentAgreement() const {
    Dataset* registrations = m_data.TblEPKS;
    return registrations && registrations->isActive() && !registrations->isEmpty() &&
           grid()->focusedRow() >= 0;
}

void TFormEPKS::InsertAgreement(int InsertKind) {
    // A copy needs a focused agreement to copy from; a new one does not.
    if (InsertKind == TFormEPKSEdit::InsertCopy && !hasCurrentAgreement()) {
        TMessages::Error(QStringLiteral("Není vybrána žádná smlouva."));
        return;
    }
    DataGrid* g = grid();
    Dataset* registrations = g->dataset();
    if (!registrations)
        return;
    // Caught inside the frozen block and reported after it, so the message appears over a
    // repainted grid.
    std::exception_ptr failure;
    {
        FrozenGrid frozen(g);
        try {
            // Only an accepted dialog leads on to the questionnaire and the refresh; a rejected
            // one leaves the list as it was.
            if (TFormEPKSEdit::Execute(m_data, InsertKind, this) == QDialog::Accepted) {
                OpenQuestionnaire();
                // The sheet saves or discards what the dialog left; nothing stays pending after it.
                if (registrations->isEditing() || m_data.IsQuestionnaireModified())
                    m_data.CancelQuestionnaire();
                // Refreshed last, so the list shows the new row whatever the sheet did with it.
                registrations->refresh();
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Focus returns to the grid whether or not the action failed.
    g->view()->setFocus();
    reportLater(failure);
}

void TFormEPKS::OpenQuestionnaire() {
    Dataset* registrations = m_data.TblEPKS;
    // An empty table still goes ahead while a row is being edited.
    if (!registrations || !registrations->isActive() ||
        (registrations->isEmpty() && !registrations->isEditing()))
        return;
    const qlonglong ks = registrations->fieldByName(QStringLiteral("ID_KS"))->asInteger();
    const qlonglong instKs = registrations->fieldByName(QStringLiteral("ID_INST_KS"))->asInteger();
    // Keys below 1 skip locating and the sheet is still opened; a failed location stops here with
    // a message.
    if (ks >= 1 && instKs >= 1 && !m_data.LocateAgreement(ks, instKs)) {
        TMessages::Error(QStringLiteral("Chybná nebo neúplná data o KS."));
        return;
    }
    const qlonglong type = registrations->fieldByName(QStringLiteral("ID_TYPSUBJ"))->asInteger();
    // Only subject types 1 to 4 have a sheet; any other value opens nothing and says nothing.
    if (type >= 1 && type <= 4)
        OpenQuestionnaireSheet(m_data, int(type), this);
}

const TFormEPKS::CheckFields& TFormEPKS::checkFields() {
    Dataset* l = m_data.TblEPKS;
    CheckFields& f = m_checkFields;
    // Field pointers are looked up again only when fieldsVersion reports a changed field set;
    // checking every agreement otherwise reuses them.
    if (f.version != l->fieldsVersion()) {
        const auto field = [l](const char* name) { return l->fieldByName(QString::fromLatin1(name)); };
        f.ID_EPKS = field("ID_EPKS");
        f.ID_INST_EPKS = field("ID_INST_EPKS");
        f.ID_SVAZ = field("ID_SVAZ");
        f.ID_SUBJ = field("ID_SUBJ");
        f.ID_INST_SUBJ = field("ID_INST_SUBJ");
        f.SUBJ = field("SUBJ");
        f.ID_ZOOS = field("ID_ZOOS");
        f.ID_INST_ZOOS = field("ID_INST_ZOOS");
        f.ZOOS = field("ZOOS");
        f.ROK = field("ROK");
        f.ID_KS = field("ID_KS");
        f.ID_INST_KS = field("ID_INST_KS");
        f.ID_TYPSUBJ = field("ID_TYPSUBJ");
        f.version = l->fieldsVersion();
    }
    return f;
}

void TFormEPKS::CheckFocusedAgreement() {
    Dataset* l = m_data.TblEPKS;
    TCheckModule* checks = m_data.CheckModule();
    // Skipped without a check module or a row.
    if (!checks || !l || !l->isActive() || l->isEmpty())
        return;
    const CheckFields& f = checkFields();
    // A registration without a linked agreement key is not checked and adds no result.
    if (f.ID_KS->isNull() || f.ID_INST_KS->isNull())
        return;
    TCheckedAgreement agreement;
    agreement.ID = KeyText::Join(f.ID_EPKS->value(), f.ID_INST_EPKS->value());
    const QVariant svaz = f.ID_SVAZ->value();
    agreement.ID_SVAZ = f.ID_SVAZ->asString();
    // The union's name is looked up in TblSVAZ by ID_SVAZ; a null ID gives an empty name without a
    // lookup.
    agreement.SVAZ =
        svaz.isNull()
            ? QString()
            : m_data.TblSVAZ->lookup(QStringLiteral("ID_SVAZ"), {svaz}, QStringLiteral("NAZEV")).toString();
    agreement.ID_SUBJEKT1 = KeyText::Join(f.ID_SUBJ->value(), f.ID_INST_SUBJ->value());
    agreement.SUBJEKT1 = f.SUBJ->asString();
    agreement.ID_SUBJEKT2 = KeyText::Join(f.ID_ZOOS->value(), f.ID_INST_ZOOS->value());
    agreement.SUBJEKT2 = f.ZOOS->asString();
    agreement.ROK = int(f.ROK->asInteger());
    checks->LocateAndCheckAgreement(agreement, f.ID_KS->asInteger(), f.ID_INST_KS->asInteger(),
                                    int(f.ID_TYPSUBJ->asInteger()));
}

void TFormEPKS::BtnInsertNewClick() {
    InsertAgreement(TFormEPKSEdit::InsertNew);
}

void TFormEPKS::BtnInsertCopyClick() {
    InsertAgreement(TFormEPKSEdit::InsertCopy);
}

void TFormEPKS::BtnKontrolaAktualniClick() {
    TCheckModule* checks = m_data.CheckModule();
    if (!checks || !hasCurrentAgreement())
        return;
    try {
        // Results are prepared before the check and shown on both paths, so a failure still shows
        // what was collected up to it.
        checks->PrepareCheckResults();
        CheckFocusedAgreement();
    } catch (const std::exception& e) {
        checks->ShowCheckResults(true);
        ReportFailure(e);
        return;
    }
    checks->ShowCheckResults(true);
}

void TFormEPKS::CheckAllListed() {
    DataGrid* g = grid();
    Dataset* registrations = m_data.TblEPKS;
    // remembered is a display row; finish maps it back to a dataset row.
    const int remembered = g->focusedRow();
    const int count = g->rowCount();
    // The list takes no clicks while it is being walked through; the progress window keeps the
    // program's windows painted. The registrations move through the rows in display order without
    // telling the grid, whose painting is held back anyway: following every row would scroll the grid's
    // picture once per agreement, which costs more than checking it.
    setEnabled(false);
    registrations->disableControls();
    // Runs on success and on failure, before any rethrow, so the form never stays disabled and
    // controls are always re-enabled.
    const auto finish = [&] {
        HideProgress();
        registrations->enableControls();
        const int row = g->datasetRow(remembered);
        // A negative row leaves the current record where the loop left it.
        if (row >= 0)
            registrations->setRecNo(row);
        g->setFocusedRow(remembered);
        setEnabled(true);
        g->view()->setFocus();
    };
    try {
        QElapsedTimer clock;
        clock.start();
        qint64 shownAt = 0;
        for (int i = 0; i < count; ++i) {
            // Display row i is mapped to its dataset row, so agreements are checked in the order
            // the grid shows them, under its current sort.
            registrations->setRecNo(g->datasetRow(i));
            const qint64 now = clock.elapsed();
            // The first and last rows always update the progress, and rows between at most once
            // per 100 ms; 1000 rows checked in 2 seconds draw about 20 updates instead of 1000.
            if (i == 0 || i == count - 1 || now - shownAt >= kProgressIntervalMs) {
                ShowProgress(0, count, i + 1);
                shownAt = now;
            }
            CheckFocusedAgreement();
        }
    } catch (...) {
        finish();
        // finish has already restored the form; the error goes on to BtnKontrolaVseClick.
        throw;
    }
    finish();
}

void TFormEPKS::BtnKontrolaVseClick() {
    DataGrid* g = grid();
    TCheckModule* checks = m_data.CheckModule();
    if (!checks || g->rowCount() == 0)
        return;
    // Prepared before freezing; in both outcomes the grid resumes painting before the results are
    // shown.
    checks->PrepareCheckResults();
    FrozenGrid frozen(g);
    try {
        CheckAllListed();
    } catch (const std::exception& e) {
        frozen.resume();
        checks->ShowCheckResults(true);
        ReportFailure(e);
        return;
    }
    frozen.resume();
    checks->ShowCheckResults(true);
}

void TFormEPKS::BtnSetPlatnostClick() {
    if (!hasCurrentAgreement())
        return;
    Dataset* registrations = m_data.TblEPKS;
    std::exception_ptr failure;
    // The override cursor is restored after the frozen block whatever happened inside it.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    {
        FrozenGrid frozen(grid());
        try {
            registrations->edit();
            registrations->fieldByName(QStringLiteral("PLATNOST"))->setValue(true);
            registrations->post();
            // Refreshed so the list shows the stored validity.
            registrations->refresh();
        } catch (...) {
            // A failed edit or post leaves no row in edit mode before the error is reported.
            if (registrations->isEditing())
                registrations->cancel();
            failure = std::current_exception();
        }
    }
    QGuiApplication::restoreOverrideCursor();
    reportLater(failure);
}

void TFormEPKS::BtnTiskClick() {
    if (!hasCurrentAgreement())
        return;
    Dataset* registrations = m_data.TblEPKS;
    try {
        const qlonglong ks = registrations->fieldByName(QStringLiteral("ID_KS"))->asInteger();
        const qlonglong instKs = registrations->fieldByName(QStringLiteral("ID_INST_KS"))->asInteger();
        // Unlike OpenQuestionnaire, the agreement is always located here, whatever its keys, and
        // printing stops if that fails.
        if (!m_data.LocateAgreement(ks, instKs)) {
            TMessages::Error(QStringLiteral("Chybná nebo neúplná data o KS."));
            return;
        }
        const qlonglong type = registrations->fieldByName(QStringLiteral("ID_TYPSUBJ"))->asInteger();
        // Types outside 1 to 4 print nothing.
        if (type >= 1 && type <= 4)
            m_data.PrintAgreement(int(type));
    } catch (const std::exception& e) {
        ReportFailure(e);
    }
}

} // namespace mero

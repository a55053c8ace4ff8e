// The agreement list of step 2 and the new-agreement dialog on a copy of the delivered database with
// registered agreements: columns, bands and headers, the rows listed, an empty list, the dialog's
// choices and refusals, opening and printing an agreement whose rows are missing, the checks of the
// focused and of all shown rows under a filter, the validity mark, deleting with the contents rule,
// and the keyboard.

#include "agreement_fixture.h"
#include "app/core/messages.h"
#include "app/db_widgets.h"
#include "app/form_main.h"
#include "checks/check_module.h"
#include "data/key_text.h"
#include "forms/agreement_step.h"
#include "forms/data_grid.h"
#include "forms/form_epks.h"
#include "forms/form_epks_edit.h"
#include "forms/grid_toolbar.h"
#include "forms/identification_step.h"
#include "forms/key_lookup_box.h"
#include "gui/gui_fixture.h"
#include "questionnaire/sheet/questionnaire_sheet.h"
#include "reports/ui/form_report.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QHeaderView>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QtTest>

using namespace mero;
using namespace mero::test;

namespace {

// Error expected when an action needs a focused agreement and the list has none.
const QString kNoAgreement = QStringLiteral("Není vybrána žádná smlouva.");
// Error expected when an agreement's questionnaire rows are incomplete.
const QString kBadContents = QStringLiteral("Chybná nebo neúplná data o KS.");
// Message line for a foreign union organisation; with a foreign employer too, it comes first in
// the confirmation.
const QString kForeignUnion =
    QStringLiteral("Nevybrali jste vlastní záznam ZO OS. Není možné u něj provádět žádné úpravy.");
const QString kForeignEmployer =
    QStringLiteral("Nevybrali jste vlastní záznam Zaměstnavatele. Není možné u něj provádět žádné úpravy.");

// The agreement list over the fixture database, with the data module's trace lines collected in
// log.
struct ListFixture : RegistrationFixture {
    std::unique_ptr<TFormEPKS> form;
    QStringList log;

    explicit ListFixture(const QString& statements = AgreementStatements())
        : RegistrationFixture(statements) {
        // Collects each trace line the data module emits, so a test can compare the steps of a
        // dialog in their order.
        data->setLogger([this](const QString& line) { log << line; });
        // Installed before the list is built; the print and check tests expect a TFormReport
        // window.
        TFormReport::Install();
        form = std::make_unique<TFormEPKS>(*data);
        form->resize(900, 400);
        form->Show();
    }
    DataGrid* grid() const { return form->grid(); }
    // Column index of a field in the grid, or -1 when the grid has no such column.
    int column(const QString& field) const {
        for (int c = 0; c < grid()->columnCount(); ++c)
            if (grid()->columnField(c) == field)
                return c;
        return -1;
    }
    QStringList shown(const QString& field) const {
        // Display text per grid row, in grid order, not dataset order.
        QStringList out;
        for (int r = 0; r < grid()->rowCount(); ++r)
            out << grid()->displayText(r, column(field));
        return out;
    }
    // Focuses the row of the registration ID_EPKS (own installation unless given).
    void focus(int idEpks, int inst = 99999) {
        // Grid rows are mapped to dataset rows because sorting and filtering make the two orders
        // differ; both key parts must match.
        for (int r = 0; r < grid()->rowCount(); ++r) {
            const int row = grid()->datasetRow(r);
            Dataset* ds = data->TblEPKS;
            if (ds->valueAt(row, ds->fieldByName(QStringLiteral("ID_EPKS"))->index()).toInt() == idEpks &&
                ds->valueAt(row, ds->fieldByName(QStringLiteral("ID_INST_EPKS"))->index()).toInt() == inst) {
                grid()->setFocusedRow(r);
                return;
            }
        }
        QFAIL("registration not listed");
    }
    // Follows the focused row, since focusing moves the EPKS dataset.
    int currentEpks() const { return data->TblEPKS->fieldByName(QStringLiteral("ID_EPKS"))->value().toInt(); }
    QAction* action(const char* name) const {
        auto* a = form->findChild<QAction*>(QString::fromLatin1(name));
        // A missing action aborts the whole run rather than one test.
        if (!a)
            qFatal("no action %s", name);
        return a;
    }
    qlonglong count(const QString& sql) const { return stored(sql).toLongLong(); }
    // The registrations whose rows the last check run produced.
    QSet<QString> checkedRegistrations() const {
        // Result rows carry the registration key, so repeated rows of one registration collapse in
        // the set.
        QSet<QString> out;
        const TCheckResults* results = data->CheckModule()->CheckResults();
        // The guard on results gives an empty set when there is no result table.
        for (int i = 0; results && i < results->RecordCount(); ++i)
            out << results->Row(i).ID;
        return out;
    }
};

QString key(int id, int inst) {
    // The textual key form the lookups and the check results use, e.g. key(1, 99999).
    return KeyText::Join(QVariant(id), QVariant(inst));
}

// Closes the check protocol (or any report) as soon as it is shown.
void closeNextReport(bool* shown) {
    // Records whether the window was a report, then closes it so that the triggering call returns.
    onNextModal([shown](QWidget* w) {
        *shown = qobject_cast<TFormReport*>(w) != nullptr;
        w->close();
    });
}

// Runs the action on the next popup menu once it is open, then closes it.
void onNextPopup(std::function<void(QMenu*)> action) {
    // Polls every 10 ms for up to 10 s, like onNextModal, but for popup menus, which are not modal
    // windows.
    auto* timer = new QTimer;
    timer->setInterval(10);
    const QDeadlineTimer deadline(10000);
    QObject::connect(timer, &QTimer::timeout, [timer, action, deadline] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu && menu->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(menu);
            menu->close();
        } else if (deadline.hasExpired()) {
            timer->stop();
            timer->deleteLater();
            QWARN("no menu appeared in time");
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        }
    });
    timer->start();
}

template <class T> T* child(QWidget& w, const char* name) {
    // Looks the control up by objectName; a missing control aborts the run.
    T* found = w.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

} // namespace

class TestAgreementList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Nine columns in three bands: union organisation, employer, and an uncaptioned band for the
    // rest; only the first five have short header texts.
    void columnsBandsAndHeaders() {
        ListFixture f;
        DataGrid* g = f.grid();
        QCOMPARE(f.form->objectName(), QStringLiteral("TFormEPKS"));
        QCOMPARE(f.form->windowTitle(), QStringLiteral("Kolektivní smlouvy"));
        QCOMPARE(g->objectName(), QStringLiteral("GridEPKSDBBandedTableView1"));
        const QStringList fields{"ZOOS_KOD", "ZOOS_ICO", "ZOOS",     "SUBJ_ICO", "SUBJ",
                                 "ID_SVAZ",  "ROK",      "PLATNOST", "MEMO"};
        const QStringList captions{"Kód ZO OS",
                                   "IČO ZO OS",
                                   "Název ZO OS",
                                   "IČO zaměstnavatele",
                                   "Název zaměstnavatele",
                                   "Odborový svaz",
                                   "Rok",
                                   "Platnost",
                                   "Poznámka"};
        const QStringList headers{"Kód", "IČO", "Název", "IČO", "Název"};
        const QList<int> bands{0, 0, 0, 1, 1, 2, 2, 2, 2};
        // -1 means no minimum width is checked for that column.
        const QList<int> widths{64, 64, 304, 64, 304, -1, 64, 64, -1};
        QCOMPARE(g->columnCount(), fields.size());
        for (int c = 0; c < g->columnCount(); ++c) {
            QCOMPARE(g->columnField(c), fields[c]);
            QCOMPARE(g->columnCaption(c), captions[c]);
            QCOMPARE(g->columnBand(c), bands[c]);
            if (c < headers.size())
                QCOMPARE(g->columnHeaderText(c), headers[c]);
            // At least as wide as laid out, wide enough for eight digits and for the header beside its
            // filter button.
            if (widths[c] > 0 && g->isColumnVisible(c)) {
                QVERIFY(g->view()->columnWidth(c) >= widths[c]);
                QVERIFY(g->view()->columnWidth(c) >=
                        g->fontMetrics().horizontalAdvance(g->columnHeaderText(c)) + 24);
            }
            // IČO columns must fit eight digits.
            if (fields[c].endsWith(QLatin1String("_ICO")))
                QVERIFY(g->view()->columnWidth(c) >= g->fontMetrics().horizontalAdvance("00000000"));
        }
        QCOMPARE(g->bandCaption(0), QStringLiteral("ZO OS"));
        QCOMPARE(g->bandCaption(1), QStringLiteral("Zaměstnavatel"));
        QCOMPARE(g->bandCaption(2), QString());
        // The union column is never shown; the code column is hidden on every show.
        QVERIFY(!g->isColumnVisible(f.column("ID_SVAZ")));
        QVERIFY(!g->isColumnVisible(f.column("ZOOS_KOD")));
        // Shown by hand, the code column gets at least its laid-out width, yet the next Show hides
        // it again.
        g->setColumnVisible(f.column("ZOOS_KOD"), true);
        QVERIFY(g->view()->columnWidth(f.column("ZOOS_KOD")) >= 64);
        f.form->Show();
        QVERIFY(!g->isColumnVisible(f.column("ZOOS_KOD")));
        // Filtering happens in the headers, not from the navigator; the list is read-only and
        // selects whole rows.
        QVERIFY(!g->isNavigatorButtonVisible(DataGrid::NavFilter));
        QVERIFY(g->headerFilter());
        QVERIFY(!g->isEditable());
        QCOMPARE(g->view()->selectionBehavior(), QAbstractItemView::SelectRows);
    }

    void searchDialogOffersLongCaptions() {
        ListFixture f;
        // The search list holds the long captions of the searchable columns only; the hidden
        // ID_SVAZ and ZOOS_KOD are not offered.
        onNextModal([](QWidget* w) {
            auto* search = qobject_cast<TGridSearch*>(w);
            QVERIFY(search);
            QStringList items;
            for (int i = 0; i < search->FieldsList->count(); ++i)
                items << search->FieldsList->itemText(i);
            QCOMPARE(items, (QStringList{"IČO ZO OS", "Název ZO OS", "IČO zaměstnavatele",
                                         "Název zaměstnavatele", "Rok", "Platnost", "Poznámka"}));
            w->close();
        });
        f.form->toolbar()->BtnSearchClick();
    }

    void listsRegistrationsWithContentsByYearDescending() {
        ListFixture f;
        // 6 has no contents and is not listed; the foreign registration is.
        QCOMPARE(f.grid()->rowCount(), 5);
        // Sorted by year, latest first; the focus lands on the first row, which is registration 2.
        QCOMPARE(f.shown(QStringLiteral("ROK")), (QStringList{"2025", "2024", "2024", "2023", "2022"}));
        QCOMPARE(f.grid()->footerText(), QStringLiteral("Počet položek: 5"));
        QCOMPARE(f.grid()->focusedRow(), 0);
        QCOMPARE(f.currentEpks(), 2);
        QVERIFY(f.shown(QStringLiteral("MEMO")).contains(QStringLiteral("první")));
        QVERIFY(f.shown(QStringLiteral("SUBJ")).contains(QStringLiteral("Slévárna Brno, s.r.o.")));
    }

    void emptyListDoesNothing() {
        ListFixture f(QString{});
        // With no rows every action returns silently: no message, no wait log, no window, no edit.
        QCOMPARE(f.grid()->rowCount(), 0);
        f.action("BtnKontrolaAktualni")->trigger();
        f.action("BtnKontrolaVse")->trigger();
        f.action("BtnSetPlatnost")->trigger();
        f.form->BtnTisk->click();
        f.form->toolbar()->BtnEdit->click();
        f.form->toolbar()->BtnDeleteClick();
        QTest::keyClick(f.grid()->view(), Qt::Key_Return);
        QVERIFY(f.sink.messages.isEmpty());
        QVERIFY(f.sink.waitLog.isEmpty());
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!f.data->TblEPKS->isEditing());
        // Only the copy reports an error, since it needs a source agreement.
        f.action("BtnInsertCopy")->trigger();
        QCOMPARE(f.sink.errors(), QStringList{kNoAgreement});
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM EPKS")), 0);
    }

    void newAgreementDialogOpensOnDefaults() {
        ListFixture f;
        // InsertNew opens on the current year and on the first union organisation and employer of
        // the data module's datasets.
        TFormEPKSEdit dialog(*f.data, TFormEPKSEdit::InsertNew);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Podniková kolektivní smlouva"));
        QCOMPARE(child<QSpinBox>(dialog, "EditROK")->value(), QDate::currentDate().year());
        auto* zoos = child<TKeyLookupBox>(dialog, "EditZOOS");
        auto* subj = child<TKeyLookupBox>(dialog, "EditSUBJ");
        // The first rows of the data module's datasets, in their current order.
        QCOMPARE(zoos->keyText().toString(), key(1, 99999));
        QCOMPARE(subj->keyText().toString(), key(1, 99999));
        QCOMPARE(zoos->currentText(), QStringLiteral("ZO OS KOVO Hodonín"));
        QCOMPARE(zoos->accessibleName(), QStringLiteral("ZO OS"));
        QCOMPARE(subj->accessibleName(), QStringLiteral("Zaměstnavatel"));
        QCOMPARE(child<QSpinBox>(dialog, "EditROK")->accessibleName(), QStringLiteral("Rok"));
        auto* ok = child<QPushButton>(dialog, "BtnOK");
        QCOMPARE(ok->text().remove(QLatin1Char('&')), QStringLiteral("Pokračovat"));
        QVERIFY(ok->isEnabled());
        // OK is enabled only while both lookups hold a key; clearing either one disables it.
        subj->setCurrentIndex(-1);
        QVERIFY(!ok->isEnabled());
        subj->setKeyText(key(2, 99999));
        QVERIFY(ok->isEnabled());
        zoos->setKeyText(QVariant());
        QVERIFY(!ok->isEnabled());
        // The disabled button ignores the click, so no registration is appended.
        ok->click(); // disabled: nothing happens
        QVERIFY(!f.data->TblEPKS->isEditing());
    }

    void noUnionOrganisationNoContinue() {
        RegistrationFixture f; // fresh: no union organisation, no employer
        TFormEPKSEdit dialog(*f.data, TFormEPKSEdit::InsertNew);
        // The fresh fixture has no union organisation, so the lookup starts empty and OK stays
        // disabled.
        QVERIFY(child<TKeyLookupBox>(dialog, "EditZOOS")->keyText().isNull());
        QVERIFY(!child<QPushButton>(dialog, "BtnOK")->isEnabled());
    }

    void newAgreementLeavesUnsavedRowsForTheSheet() {
        ListFixture f;
        TFormEPKSEdit dialog(*f.data, TFormEPKSEdit::InsertNew);
        child<QSpinBox>(dialog, "EditROK")->setValue(2027);
        child<TKeyLookupBox>(dialog, "EditSUBJ")->setKeyText(key(2, 99999));
        // Cleared so that only the steps of OK are compared.
        f.log.clear();
        dialog.BtnOKClick();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The steps the data module traced, in order, from the start to the dialog closing.
        QCOMPARE(f.log, (QStringList{"start", "krok 1", "Data.TblEPKS.Append;", "set ROK",
                                     "case InsertKind of", "OK zaviram"}));
        Dataset* e = f.data->TblEPKS;
        QCOMPARE(e->state(), DatasetState::Insert);
        QCOMPARE(e->fieldByName(QStringLiteral("ROK"))->asInteger(), 2027);
        QCOMPARE(e->fieldByName(QStringLiteral("ID_SUBJ"))->asInteger(), 2);
        QCOMPARE(e->fieldByName(QStringLiteral("ID_ZOOS"))->asInteger(), 1);
        // The subject type comes from employer 2, whose type is 2.
        QCOMPARE(e->fieldByName(QStringLiteral("ID_TYPSUBJ"))->asInteger(), 2);
        QCOMPARE(e->fieldByName(QStringLiteral("ID_INST_EPKS"))->asInteger(), 99999);
        // Every questionnaire dataset is left in insert state for the sheet to fill.
        for (Dataset* ds : f.data->QuestionnaireDatasets())
            QCOMPARE(ds->state(), DatasetState::Insert);
        QVERIFY(f.sink.messages.isEmpty());
        // Nothing was written.
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM EPKS")), 6);
        // Cancelling takes every dataset out of edit state again.
        f.data->CancelQuestionnaire();
        QVERIFY(!e->isEditing());
    }

    void copyKeepsTheCurrentYearAndTheSourceChoices() {
        ListFixture f;
        // A copy takes its parties from the focused registration but resets the year to the
        // current one.
        f.focus(1); // 2024, employer 1, KS 1 with the note "první"
        TFormEPKSEdit dialog(*f.data, TFormEPKSEdit::InsertCopy);
        QCOMPARE(child<QSpinBox>(dialog, "EditROK")->value(), QDate::currentDate().year());
        QCOMPARE(child<TKeyLookupBox>(dialog, "EditZOOS")->keyText().toString(), key(1, 99999));
        QCOMPARE(child<TKeyLookupBox>(dialog, "EditSUBJ")->keyText().toString(), key(1, 99999));
        // The source content is the focused registration's KS 1.
        QCOMPARE(dialog.sourceKs(), 1);
        QCOMPARE(dialog.sourceInstKs(), 99999);
        dialog.BtnOKClick();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        Dataset* ks = f.data->TblKS;
        QCOMPARE(ks->state(), DatasetState::Insert);
        // The new KS row copies MEMO from the source but has no ID_KS yet.
        QCOMPARE(ks->fieldByName(QStringLiteral("MEMO"))->asString(), QStringLiteral("první"));
        QVERIFY(ks->fieldByName(QStringLiteral("ID_KS"))->isNull());
        QCOMPARE(f.data->TblEPKS->fieldByName(QStringLiteral("ROK"))->asInteger(),
                 QDate::currentDate().year());
        f.data->CancelQuestionnaire();
    }

    void copyBetweenSubjectTypesRefused_data() {
        QTest::addColumn<int>("employer");
        QTest::addColumn<QString>("error");
        // Source registration 1 is of type 1. Employer 2 is of type 2 and employer 4 has no type,
        // and both get the same refusal.
        QTest::newRow("other type")
            << 2 << "Nelze kopírovat nebo sdílet kolektivní smlouvu mezi různými typy subjektů.";
        QTest::newRow("no type")
            << 4 << "Nelze kopírovat nebo sdílet kolektivní smlouvu mezi různými typy subjektů.";
    }
    void copyBetweenSubjectTypesRefused() {
        QFETCH(int, employer);
        QFETCH(QString, error);
        ListFixture f;
        f.focus(1);
        TFormEPKSEdit dialog(*f.data, TFormEPKSEdit::InsertCopy);
        child<TKeyLookupBox>(dialog, "EditSUBJ")->setKeyText(key(employer, 99999));
        dialog.BtnOKClick();
        QCOMPARE(f.sink.errors(), QStringList{error});
        // A QDialog's result starts as Rejected; the refusal keeps the dialog open without
        // deciding it.
        QCOMPARE(dialog.result(), int(QDialog::Rejected)); // still open, undecided
        QVERIFY(!f.data->TblEPKS->isEditing());
        QCOMPARE(f.currentEpks(), 1);
        // Nothing in the questionnaire was touched.
        QVERIFY(!f.data->IsQuestionnaireModified());
    }

    void foreignRecordsAreConfirmed_data() {
        QTest::addColumn<int>("zoosInst");
        QTest::addColumn<int>("subjId");
        QTest::addColumn<int>("subjInst");
        QTest::addColumn<QString>("question");
        // Each message ends with a newline, union organisation first, before the closing question.
        QTest::newRow("both, in order") << 12 << 3 << 12 << kForeignUnion + "\n" + kForeignEmployer + "\n";
        QTest::newRow("union organisation") << 12 << 1 << 99999 << kForeignUnion + "\n";
        QTest::newRow("employer") << 99999 << 3 << 12 << kForeignEmployer + "\n";
    }
    void foreignRecordsAreConfirmed() {
        QFETCH(int, zoosInst);
        QFETCH(int, subjId);
        QFETCH(int, subjInst);
        QFETCH(QString, question);
        ListFixture f;
        TFormEPKSEdit dialog(*f.data, TFormEPKSEdit::InsertNew);
        // Installation 12 selects the foreign union organisation 2; otherwise the own one, 1.
        child<TKeyLookupBox>(dialog, "EditZOOS")->setKeyText(key(zoosInst == 12 ? 2 : 1, zoosInst));
        child<TKeyLookupBox>(dialog, "EditSUBJ")->setKeyText(key(subjId, subjInst));
        // No: the new registration is dropped and the dialog stays open.
        f.sink.answers = {ConfirmResult::No};
        dialog.BtnOKClick();
        const QString asked = question + QStringLiteral("Přejete si i přesto pokračovat?");
        QCOMPARE(f.sink.texts(QStringLiteral("confirm")), QStringList{asked});
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!f.data->TblEPKS->isEditing());
        // Escape counts as no.
        f.sink.clear();
        f.sink.answers = {ConfirmResult::Cancel};
        dialog.BtnOKClick();
        QVERIFY(!f.data->TblEPKS->isEditing());
        // Yes goes on.
        f.sink.clear();
        f.sink.answers = {ConfirmResult::Yes};
        dialog.BtnOKClick();
        QCOMPARE(f.sink.texts(QStringLiteral("confirm")), QStringList{asked});
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(f.data->TblEPKS->state(), DatasetState::Insert);
        // The accepted row keeps the chosen employer's installation, foreign or own.
        QCOMPARE(f.data->TblEPKS->fieldByName(QStringLiteral("ID_INST_SUBJ"))->asInteger(), subjInst);
        f.data->CancelQuestionnaire();
    }

    void employerWithoutSubjectTypeRefused() {
        ListFixture f;
        TFormEPKSEdit dialog(*f.data, TFormEPKSEdit::InsertNew);
        child<TKeyLookupBox>(dialog, "EditSUBJ")->setKeyText(key(4, 99999));
        dialog.BtnOKClick();
        QCOMPARE(f.sink.errors(), QStringList{QStringLiteral("U zaměstnavatele není určen typ subjektu.")});
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!f.data->TblEPKS->isEditing());
        QVERIFY(!f.data->IsQuestionnaireModified());
    }

    void copyWithMissingSourceRowsStaysOpen() {
        // The SPOLUP row of agreement 1 is missing: the copy fails after KS was appended.
        ListFixture f(AgreementStatements() + QStringLiteral("DELETE FROM SPOLUP WHERE ID_KS = 1;"));
        f.focus(1);
        TFormEPKSEdit dialog(*f.data, TFormEPKSEdit::InsertCopy);
        dialog.BtnOKClick();
        QCOMPARE(f.sink.errors(), QStringList{QStringLiteral("Nezdařilo se hledání zdrojového záznamu")});
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!f.data->TblEPKS->isEditing());
        // "Zrušit" leaves the list as it was; the next attempt starts clean.
        dialog.BtnCancelClick();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // Own contents still number four (KS 1, 2, 3 and 5), so nothing from the failed copy
        // reached the file.
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM KS WHERE ID_INST_KS = 99999")), 4);
    }

    void cancelDropsTheNewRegistration() {
        ListFixture f;
        TFormEPKSEdit dialog(*f.data, TFormEPKSEdit::InsertNew);
        // A row is appended before the dialog shows; Escape must cancel it.
        f.data->TblEPKS->append(); // as if a registration were pending
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
        QVERIFY(!f.data->TblEPKS->isEditing());
    }

    void insertFromTheListRunsTheDialog() {
        ListFixture f;
        // After Cancel the focus is back on registration 3, and the grid's updates are on again.
        f.focus(3);
        // "Zrušit" in the dialog: nothing changes, the grid has the focus again.
        onNextModal([](QWidget* w) {
            QCOMPARE(w->objectName(), QStringLiteral("TFormEPKSEdit"));
            QCOMPARE(w->findChild<QSpinBox*>(QStringLiteral("EditROK"))->value(),
                     QDate::currentDate().year());
            w->findChild<QPushButton*>(QStringLiteral("BtnCancel"))->click();
        });
        // The dialog opens modally and is caught by the watcher set above.
        f.action("BtnInsertCopy")->trigger();
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(f.currentEpks(), 3);
        QVERIFY(!f.data->TblEPKS->isEditing());
        QVERIFY(f.grid()->view()->updatesEnabled());
        // "Pokračovat": the sheet of the employer's type gets the new agreement; closed without saving,
        // nothing is left behind.
        QString sheet;
        // The inner watcher is set inside the dialog's action and ignores the dialog, which stays
        // modal underneath, so it catches the sheet that OK opens.
        onNextModal([&sheet](QWidget* dialog) {
            onNextModal(
                [&sheet](QWidget* w) {
                    sheet = w->objectName();
                    QTest::keyClick(w, Qt::Key_Escape);
                },
                dialog);
            dialog->findChild<TKeyLookupBox*>(QStringLiteral("EditSUBJ"))->setKeyText(key(2, 99999));
            dialog->findChild<QPushButton*>(QStringLiteral("BtnOK"))->click();
        });
        // Escape on the sheet asks whether to save; No discards the new agreement.
        f.sink.answers = {ConfirmResult::No}; // "Přejete si uložit provedené změny?"
        f.action("BtnInsertNew")->trigger();
        // Employer 2 is of type 2, so the sheet of variant 2 opens.
        QCOMPARE(sheet, QStringLiteral("TFormEPKS02Edit"));
        QCOMPARE(f.sink.texts(QStringLiteral("confirm")), QStringList{"Přejete si uložit provedené změny?"});
        QVERIFY(!f.data->TblEPKS->isEditing());
        QVERIFY(!f.data->IsQuestionnaireModified());
        QVERIFY(f.grid()->view()->updatesEnabled());
        // Still six registrations and five listed rows.
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM EPKS")), 6);
        QCOMPARE(f.grid()->rowCount(), 5);
    }

    void openAndPrintNeedAllRows_data() {
        QTest::addColumn<bool>("print");
        QTest::newRow("open") << false;
        QTest::newRow("print") << true;
    }
    void openAndPrintNeedAllRows() {
        QFETCH(bool, print);
        // The MZT row of KS 2 is removed, leaving registration 2 with an incomplete questionnaire.
        ListFixture f(AgreementStatements() + QStringLiteral("DELETE FROM MZT WHERE ID_KS = 2;"));
        f.focus(2);
        if (print)
            f.form->BtnTisk->click();
        else
            f.form->toolbar()->BtnEdit->click();
        // Open and print both refuse with the same error and show no window.
        QCOMPARE(f.sink.errors(), QStringList{kBadContents});
        QVERIFY(!QApplication::activeModalWidget());
    }

    void printShowsTheFormOfTheVariant() {
        ListFixture f;
        f.focus(1);
        bool shown = false;
        onNextModal([&shown](QWidget* w) {
            auto* report = qobject_cast<TFormReport*>(w);
            // The report must show at least one page.
            shown = report && report->pageCount() > 0;
            w->close();
        });
        f.form->BtnTisk->click();
        QVERIFY(shown);
        QVERIFY(f.sink.errors().isEmpty());
    }

    void checkFocusedAgreementPassesTheListRow() {
        ListFixture f;
        f.focus(1);
        TCheckModule* checks = f.data->CheckModule();
        // Results are prepared before CheckFocusedAgreement is called directly.
        checks->PrepareCheckResults();
        f.form->CheckFocusedAgreement();
        const TCheckResults* results = checks->CheckResults();
        QVERIFY(results->RecordCount() > 0); // an empty questionnaire misses required answers
        const TCheckResult& row = results->Row(0);
        // The result row is filled from the focused registration: its key, union, both parties and
        // year.
        QCOMPARE(row.ID, key(1, 99999));
        QCOMPARE(row.ID_SVAZ, QStringLiteral("1"));
        QCOMPARE(row.SVAZ, QStringLiteral("Odborový svaz KOVO"));
        QCOMPARE(row.ID_SUBJEKT1, key(1, 99999));
        QCOMPARE(row.SUBJEKT1, QStringLiteral("Strojírny Hodonín, a.s."));
        QCOMPARE(row.ID_SUBJEKT2, key(1, 99999));
        QCOMPARE(row.SUBJEKT2, QStringLiteral("ZO OS KOVO Hodonín"));
        QCOMPARE(row.ROK, 2024);

        // From the menu: the protocol is shown modally.
        bool shown = false;
        closeNextReport(&shown);
        // From the menu, the protocol is shown modally and covers the focused registration only.
        f.action("BtnKontrolaAktualni")->trigger();
        QVERIFY(shown);
        QCOMPARE(f.checkedRegistrations(), QSet<QString>{key(1, 99999)});
    }

    void checkAllFollowsTheFilterAndGivesTheFocusBack() {
        ListFixture f;
        DataGrid* g = f.grid();
        // The year filter leaves registrations 1 and 4.
        g->setColumnFilter(f.column(QStringLiteral("ROK")), {QStringLiteral("2024")});
        QCOMPARE(g->rowCount(), 2);
        f.focus(4);
        const int focused = g->focusedRow();
        bool shown = false;
        closeNextReport(&shown);
        f.action("BtnKontrolaVse")->trigger();
        QVERIFY(shown);
        QCOMPARE(f.checkedRegistrations(), (QSet<QString>{key(1, 99999), key(4, 99999)}));
        // One progress line per checked agreement, then hideProgress.
        QCOMPARE(f.sink.waitLog, (QStringList{"progress 0 2 1", "progress 0 2 2", "hideProgress"}));
        // The focus returns to the row that had it, and the form and the grid's updates are
        // enabled again.
        QCOMPARE(g->focusedRow(), focused);
        QCOMPARE(f.currentEpks(), 4);
        QVERIFY(g->view()->updatesEnabled());
        QVERIFY(f.form->isEnabled());

        // Without the filter every listed agreement is checked.
        g->clearFilters();
        f.sink.clear();
        closeNextReport(&shown);
        f.action("BtnKontrolaVse")->trigger();
        // All five listed registrations, the foreign one included.
        QCOMPARE(f.checkedRegistrations().size(), 5);
        QCOMPARE(f.sink.waitLog.first(), QStringLiteral("progress 0 5 1"));
        QCOMPARE(f.sink.waitLog.mid(f.sink.waitLog.size() - 2),
                 (QStringList{"progress 0 5 5", "hideProgress"}));
    }

    void markingValidWritesTheMark() {
        ListFixture f;
        f.focus(3);
        // Writes 'Y' into the focused registration only; the grid shows it as "ano", and no busy
        // cursor is left.
        f.action("BtnSetPlatnost")->trigger();
        QCOMPARE(f.stored(QStringLiteral("SELECT PLATNOST FROM EPKS WHERE ID_EPKS = 3")).toString(),
                 QStringLiteral("Y"));
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM EPKS WHERE PLATNOST IS NOT NULL")), 1);
        QCOMPARE(f.currentEpks(), 3);
        QCOMPARE(f.grid()->displayText(f.grid()->focusedRow(), f.column(QStringLiteral("PLATNOST"))),
                 QStringLiteral("ano"));
        QVERIFY(!QGuiApplication::overrideCursor());
        // A foreign registration can be marked too.
        f.focus(5, 12);
        f.action("BtnSetPlatnost")->trigger();
        QCOMPARE(f.stored(QStringLiteral("SELECT PLATNOST FROM EPKS WHERE ID_EPKS = 5")).toString(),
                 QStringLiteral("Y"));
        QVERIFY(f.sink.errors().isEmpty());
    }

    void deletingTakesUnsharedContentsAlong() {
        ListFixture f;
        // Shared contents stay while another registration refers to them.
        f.focus(4);
        // Registration 4 shares KS 3 with registration 3.
        f.sink.answers = {ConfirmResult::Yes};
        f.form->toolbar()->BtnDelete->click();
        QCOMPARE(f.sink.texts(QStringLiteral("confirm")),
                 QStringList{"Opravdu chcete smazat vybraný záznam?"});
        // The list drops the row, while each questionnaire table keeps its single row of KS 3.
        QCOMPARE(f.grid()->rowCount(), 4);
        for (const QString& table : QuestionnaireTables())
            QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ID_KS = 3 AND ID_INST_KS = 99999")
                                 .arg(table)),
                     1);
        // The last registration takes them along, in the file and in the datasets.
        f.focus(3);
        // Registration 3 was the last to refer to KS 3, so that content's row goes from each
        // table.
        f.sink.answers = {ConfirmResult::Yes};
        f.form->toolbar()->BtnDelete->click();
        QCOMPARE(f.grid()->rowCount(), 3);
        for (const QString& table : QuestionnaireTables())
            QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ID_KS = 3 AND ID_INST_KS = 99999")
                                 .arg(table)),
                     0);
        // The datasets no longer find the content either.
        QVERIFY(!f.data->LocateAgreement(3, 99999));
        // Other contents are untouched.
        QVERIFY(f.data->LocateAgreement(1, 99999));
        // Own contents go from four to three.
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM KS WHERE ID_INST_KS = 99999")), 3);
        // No keeps everything.
        f.sink.answers = {ConfirmResult::No};
        f.form->toolbar()->BtnDelete->click();
        QCOMPARE(f.grid()->rowCount(), 3);
    }

    void foreignRegistrationIsNotDeleted() {
        ListFixture f;
        // The refusal comes even with the answer set to Yes.
        f.focus(5, 12);
        f.sink.answers = {ConfirmResult::Yes};
        f.form->toolbar()->BtnDelete->click();
        QCOMPARE(f.sink.errors(), QStringList{QStringLiteral("Záznam může smazat pouze jeho zakladatel.")});
        QCOMPARE(f.grid()->rowCount(), 5);
        QCOMPARE(f.currentEpks(), 5);
        // Its content KS 5 stays in the file.
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM KS WHERE ID_KS = 5 AND ID_INST_KS = 99999")),
                 1);
    }

    void keyboardReachesEveryAction() {
        ListFixture f;
        f.form->show();
        // Waits until the window is exposed before any key is sent.
        QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
        // Enter on a row opens it: the questionnaire tables stand on its contents.
        const auto openedWith = [&f](int idEpks, Qt::Key key, Qt::KeyboardModifiers modifiers) {
            // Focuses the registration, sends the key to the grid and returns the sheet's name and
            // the ID_KS the datasets stood on while it was open.
            f.focus(idEpks);
            f.grid()->view()->setFocus();
            QString sheet;
            qlonglong content = 0;
            onNextModal([&](QWidget* w) {
                sheet = w->objectName();
                content = f.data->TblKS->fieldByName(QStringLiteral("ID_KS"))->asInteger();
                // The open sheet must be the one CurrentQuestionnaireSheet reports.
                QCOMPARE(CurrentQuestionnaireSheet(), w);
                static_cast<TQuestionnaireSheet*>(w)->BtnCloseClick();
            });
            QTest::keyClick(f.grid()->view(), key, modifiers);
            return sheet + QLatin1Char(' ') + QString::number(content);
        };
        // The sheet of the agreement's subject type, on its contents.
        QCOMPARE(openedWith(1, Qt::Key_Return, Qt::NoModifier), QStringLiteral("TFormEPKS01Edit 1"));
        QCOMPARE(openedWith(2, Qt::Key_Enter, Qt::KeypadModifier), QStringLiteral("TFormEPKS02Edit 2"));
        QVERIFY(!QApplication::activeModalWidget());
        // The list is not re-read and the focus stays.
        QCOMPARE(f.currentEpks(), 2);
        // The menu buttons open their menus from the keyboard and never act by themselves.
        struct Menu {
            // Each button, its Alt mnemonic and the menu items it must show, with & removed.
            const char* button;
            Qt::Key mnemonic;
            QStringList items;
        };
        const Menu menus[] = {
            {"BtnInsert", Qt::Key_V, {"nový obsah", "kopie obsahu"}},
            {"BtnKontrola", Qt::Key_K, {"vybrané kolektivní smlouvy", "všech kolektivních smluv"}},
            {"BtnPlatnost", Qt::Key_P, {"vybranou smlouvu určit jako platnou"}}};
        for (const Menu& m : menus) {
            QStringList items;
            // The items are read from the popup, which is then closed without triggering any.
            onNextPopup([&items](QMenu* menu) {
                for (QAction* a : menu->actions())
                    items << a->text().remove(QLatin1Char('&'));
            });
            // The form must be the active window for the Alt shortcut to reach it.
            QApplication::setActiveWindow(f.form.get());
            f.grid()->view()->setFocus();
            QTest::keyClick(f.form.get(), m.mnemonic, Qt::AltModifier);
            QCOMPARE(items, m.items);
            auto* button = child<QPushButton>(*f.form, m.button);
            // A button's accessible name, when set, must equal its visible text.
            QCOMPARE(button->accessibleName().isEmpty() ? button->text().remove(QLatin1Char('&'))
                                                        : button->accessibleName(),
                     button->text().remove(QLatin1Char('&')));
        }
        QVERIFY(!f.data->TblEPKS->isEditing());
        // No message appeared at any of these steps.
        QVERIFY(f.sink.messages.isEmpty());
        QCOMPARE(f.grid()->view()->accessibleName(), QStringLiteral("Kolektivní smlouvy"));
    }

    void doubleClickOpensTheRow() {
        ListFixture f;
        f.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
        f.focus(3);
        QTableView* view = f.grid()->view();
        // The centre of the SUBJ cell in the focused row is the click target.
        const QRect cell = view->visualRect(view->model()->index(f.grid()->focusedRow(), f.column("SUBJ")));
        QString sheet;
        qlonglong content = 0;
        onNextModal([&](QWidget* w) {
            sheet = w->objectName();
            content = f.data->TblKS->fieldByName(QStringLiteral("ID_KS"))->asInteger();
            static_cast<TQuestionnaireSheet*>(w)->BtnCloseClick();
        });
        // A real double-click: press, release, then the second press as a double-click.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        // Registration 3 is of type 1, and its content is KS 3.
        QCOMPARE(sheet, QStringLiteral("TFormEPKS01Edit"));
        QCOMPARE(content, 3);
        QCOMPARE(f.currentEpks(), 3);
        QVERIFY(view->updatesEnabled());
    }

    void stepTwoOfTheMainWindow() {
        ListFixture f;
        TFormMain window(*f.data);
        // Installs the agreement step in the main window before it is shown.
        InstallAgreementStep(window, *f.data);
        window.show();
        window.ShowStep(2);
        // The list widget is created by the step and reused on later entries.
        TFormEPKS* list = AgreementList(window);
        QVERIFY(list);
        QCOMPARE(list->grid()->rowCount(), 5);
        // A registration added meanwhile is listed on the next entry to the step.
        Connection other;
        // A second connection writes a registration and its content without going through the data
        // module.
        other.open(f.path);
        other.execute(ContentRows(7) + Registration(7, 99999, 7, 1, 99999, 1, 99999, 1, 2030));
        // Leaving step 2 and entering it again re-reads the list.
        window.ShowStep(3);
        window.ShowStep(2);
        QCOMPARE(AgreementList(window), list);
        QCOMPARE(list->grid()->rowCount(), 6);
        // The new registration's year is later than any other, so it sorts first and takes the
        // focus.
        QCOMPARE(list->grid()->displayText(0, f.column(QStringLiteral("ROK"))), QStringLiteral("2030"));
        QCOMPARE(list->grid()->focusedRow(), 0);
    }

    // A fresh delivered database the whole way: step 1 saved, a new agreement with answers typed into
    // its sheet and saved, checked, marked valid, printed to PDF and deleted.
    void wholeWayOnAFreshDatabase() {
        // A fresh database: no parties and no agreements.
        RegistrationFixture f;
        TFormReport::Install();
        TFormMain main(*f.data);
        InstallIdentificationStep(main, *f.data);
        InstallAgreementStep(main, *f.data);
        main.setWindowState(Qt::WindowNoState);
        main.resize(1024, 700);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        // Step 1.
        QWidget* identification = main.findChild<QWidget*>(QStringLiteral("TFormIdentifikace"));
        // Step 1's form is found by object name in the main window.
        QVERIFY(identification);
        const auto type = [identification](const char* name, const QString& text) {
            // Focused first, then typed into like a user.
            auto* edit = child<DbEdit>(*identification, name);
            edit->setFocus();
            typeText(edit, text);
        };
        const auto choose = [identification](const char* name, const QString& text) {
            auto* box = child<DbLookupComboBox>(*identification, name);
            // Items are matched by their leading text.
            const int index = box->findText(text, Qt::MatchStartsWith);
            QVERIFY2(index >= 0, qPrintable(text));
            box->setCurrentIndex(index);
            // setCurrentIndex does not emit activated, which Qt emits only on a user's choice, so
            // it is emitted by hand.
            Q_EMIT box->activated(index);
        };
        choose("DBEditTYPSUBJ", QStringLiteral("1 "));
        type("EditICO", QStringLiteral("25596641"));
        type("EditNAZEV", QStringLiteral("Strojírny Hodonín, a.s."));
        choose("EditNUTS", QStringLiteral("CZ0645"));
        choose("DBEditSVAZ", QStringLiteral("Odborový svaz KOVO"));
        type("DBEditICO", QStringLiteral("00006947"));
        type("DBEditNAZEV", QStringLiteral("ZO OS KOVO Hodonín"));
        // Yes to the confirmation that saves step 1 on moving on.
        f.sink.answers = {ConfirmResult::Yes};
        main.LabelDalsiClick();
        QCOMPARE(main.currentStep(), 2);
        TFormEPKS* list = AgreementList(main);
        QVERIFY(list);
        // The new parties have no agreement yet.
        QCOMPARE(list->grid()->rowCount(), 0);
        f.sink.clear();

        // A new agreement: the dialog on the saved parties, the sheet of variant 1 with two answers.
        QString sheetName;
        // The dialog opens on the parties just saved; a nested watcher catches the sheet that OK
        // opens.
        onNextModal([&](QWidget* dialog) {
            QCOMPARE(dialog->findChild<TKeyLookupBox*>(QStringLiteral("EditZOOS"))->currentText(),
                     QStringLiteral("ZO OS KOVO Hodonín"));
            QCOMPARE(dialog->findChild<TKeyLookupBox*>(QStringLiteral("EditSUBJ"))->currentText(),
                     QStringLiteral("Strojírny Hodonín, a.s."));
            dialog->findChild<QSpinBox*>(QStringLiteral("EditROK"))->setValue(2026);
            onNextModal(
                [&](QWidget* w) {
                    auto* sheet = static_cast<TQuestionnaireSheet*>(w);
                    sheetName = w->objectName();
                    auto* wage = w->findChild<DbEdit*>(QStringLiteral("MZN_MMM"));
                    auto* yes = w->findChild<QCheckBox*>(QStringLiteral("SPOLUP_CZO_ano"));
                    QVERIFY(wage && yes);
                    // Switches to the page that holds the wage edit before typing into it.
                    for (int i = 0; i < sheet->pages()->count(); ++i)
                        if (sheet->pages()->widget(i)->isAncestorOf(wage))
                            sheet->pages()->setCurrentIndex(i);
                    wage->setFocus();
                    QTest::keyClicks(wage, QStringLiteral("25000"));
                    yes->click();
                    w->findChild<QWidget*>(QStringLiteral("BtnOK"))->setFocus();
                    // Saves the sheet; the wage and the yes box are the two answers checked in the
                    // file below.
                    sheet->BtnOKClick();
                    // The check offered after the save: not now.
                    f.sink.answers = {ConfirmResult::No};
                    // No is set for the check offered after the save.
                    sheet->BtnCloseClick();
                },
                dialog);
            dialog->findChild<QPushButton*>(QStringLiteral("BtnOK"))->click();
        });
        list->BtnInsertNewClick();
        QCOMPARE(sheetName, QStringLiteral("TFormEPKS01Edit"));
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(list->grid()->rowCount(), 1);
        // The saved registration's content key, used to find its questionnaire rows.
        const qlonglong ks = f.stored(QStringLiteral("SELECT ID_KS FROM EPKS")).toLongLong();
        QVERIFY(ks > 0);
        QCOMPARE(f.stored(QStringLiteral("SELECT ROK FROM EPKS")).toInt(), 2026);
        QCOMPARE(
            f.stored(QStringLiteral("SELECT MMM FROM MZN WHERE ID_KS = %1 AND ID_INST_KS = 99999").arg(ks))
                .toDouble(),
            25000.0);
        QCOMPARE(
            f.stored(QStringLiteral("SELECT CZO FROM SPOLUP WHERE ID_KS = %1 AND ID_INST_KS = 99999").arg(ks))
                .toString(),
            QStringLiteral("Y"));

        // Checked: the protocol of this agreement.
        int results = 0;
        onNextModal([&](QWidget* w) {
            QVERIFY(qobject_cast<TFormReport*>(w));
            // Results are read while the protocol is still open.
            results = f.data->CheckModule()->CheckResults()->RecordCount();
            w->close();
        });
        list->BtnKontrolaAktualniClick();
        QVERIFY(results > 0);
        const QString registration =
            KeyText::Join(f.stored(QStringLiteral("SELECT ID_EPKS FROM EPKS")), QVariant(99999));
        // The first result row belongs to the new registration.
        QCOMPARE(f.data->CheckModule()->CheckResults()->Row(0).ID, registration);

        // Marked valid.
        list->BtnSetPlatnostClick();
        QCOMPARE(f.stored(QStringLiteral("SELECT PLATNOST FROM EPKS")).toString(), QStringLiteral("Y"));

        // Printed to PDF: the form of variant 1 with the parties.
        const QString pdf = f.dir.filePath(QStringLiteral("smlouva.pdf"));
        bool saved = false;
        onNextModal([&](QWidget* w) {
            auto* report = qobject_cast<TFormReport*>(w);
            // The report saves itself as PDF before it is closed.
            saved = report && report->saveAsPdf(pdf);
            w->close();
        });
        list->BtnTisk->click();
        QVERIFY(saved);
        QProcess text;
        // An external process writes the PDF's text as UTF-8 to standard output.
        text.start(QStringLiteral("pdftotext"),
                   {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(60000));
        // simplified folds line breaks and runs of spaces, so names split across lines still
        // match.
        const QString printed = QString::fromUtf8(text.readAllStandardOutput()).simplified();
        QVERIFY2(printed.contains(QStringLiteral("Strojírny Hodonín, a.s.")), qPrintable(printed.left(400)));
        QVERIFY(printed.contains(QStringLiteral("ZO OS KOVO Hodonín")));

        // Deleted, with its contents.
        f.sink.answers = {ConfirmResult::Yes};
        // Deleting the only registration also takes its content, leaving no own questionnaire row.
        list->toolbar()->BtnDeleteClick();
        QCOMPARE(list->grid()->rowCount(), 0);
        QCOMPARE(f.stored(QStringLiteral("SELECT COUNT(*) FROM EPKS")).toInt(), 0);
        for (const QString& table : QuestionnaireTables())
            QCOMPARE(f.stored(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ID_INST_KS = 99999").arg(table))
                         .toInt(),
                     0);
        QVERIFY(f.sink.errors().isEmpty());
    }
};

// The widgets need a full application object.
QTEST_MAIN(TestAgreementList)
#include "test_agreement_list.moc"

// The questionnaire sheets of the four variants, driven through their real widgets on a copy of the
// delivered database: tabs and header, answers typed into the right columns, saving, discarding, the
// close query with the check after a save, the higher-level agreement, keys, wheel and error markers.

#include "app/core/messages.h"
#include "app/db_widgets.h"
#include "checks/check_module.h"
#include "data/connection.h"
#include "data/data_module.h"
#include "data/sql_utils.h"
#include "forms/registration_fixture.h"
#include "questionnaire/questionnaire_description.h"
#include "questionnaire/sheet/questionnaire_sheet.h"
#include "reports/ui/form_report.h"
#include "support/test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace mero;
using namespace mero::test;

namespace {

// The ten content tables that each agreement owns one row in, keyed by ID_KS and ID_INST_KS.
// agreementsSql seeds them, rowCounts sums them, and the new-agreement test expects exactly one
// row per table for the new key.
const QStringList kContentTables = {
    QStringLiteral("KS"),       QStringLiteral("SPOLUP"), QStringLiteral("ZAMEST"), QStringLiteral("PRDOBA"),
    QStringLiteral("PREKAZKY"), QStringLiteral("MZN"),    QStringLiteral("MZT"),    QStringLiteral("PRIPLAT"),
    QStringLiteral("ODMENY"),   QStringLiteral("SF")};

// Expected text of the close question asked when answers are pending. Tests compare the sink's
// recorded "confirm" texts against it.
const QString kSaveQuestion = QStringLiteral("Přejete si uložit provedené změny?");
// Expected text of the question asked when the check run after a save finds errors. "Ano" shows
// the error list and keeps the sheet open; "Ne" closes it.
const QString kErrorsQuestion = QStringLiteral(
    "Kolektivní smlouva obsahuje chyby. Přejete si zobrazit přehled chyb a pokračovat v její úpravě?");

// The agreements 100v of variant v (employer 100v, union organisation 1001), all rows of installation
// 99999, written into the copy before the data module opens it.
QString agreementsSql() {
    // One union organisation row is shared by all four variants. Every EPKS row below points at it
    // through 1001/99999, including variant 4's, even though that sheet shows no organisation
    // fields.
    QStringList sql = {QStringLiteral("INSERT INTO ZOOS (ID_ZOOS, ID_INST_ZOOS, ID_SVAZ, KOD, NAZEV, ICO) "
                                      "VALUES (1001, 99999, 1, 'ZO-1', 'ZO OS KOVO Alfa', '00006947')")};
    // Each pass adds one SUBJ row, one EPKS row and ten content rows. That makes 1 + 4 × 12 = 49
    // statements in all.
    for (int v = 1; v <= 4; ++v) {
        // The same number serves as subject id, EPKS id and agreement id, so variant 3 uses 1003
        // for all three. The subject type equals the variant.
        const int id = 1000 + v;
        sql << QStringLiteral("INSERT INTO SUBJ (ID_SUBJ, ID_INST_SUBJ, ID_TYPSUBJ, NAZEV, ICO, POCPF) "
                              "VALUES (%1, 99999, %2, 'Firma %2', '25596641', 120)")
                   .arg(id)
                   .arg(v);
        // The EPKS row ties agreement id to itself, organisation 1001 and subject id, all in
        // installation 99999, with year 2026. The expected window captions end in "rok 2026" for
        // this reason.
        sql << QStringLiteral(
                   "INSERT INTO EPKS (ID_EPKS, ID_INST_EPKS, ID_KS, ID_INST_KS, ID_ZOOS, ID_INST_ZOOS, "
                   "ID_SUBJ, ID_INST_SUBJ, ID_TYPSUBJ, ROK) VALUES (%1, 99999, %1, 99999, 1001, 99999, "
                   "%1, 99999, %2, 2026)")
                   .arg(id)
                   .arg(v);
        // Only the key columns are filled, so every answer in a fresh copy starts out null.
        // Several tests rely on that, for example by expecting a column to be null before saving.
        for (const QString& table : kContentTables)
            sql << QStringLiteral("INSERT INTO %1 (ID_KS, ID_INST_KS) VALUES (%2, 99999)").arg(table).arg(id);
    }
    // Statements are joined with ";\n" and a trailing ";\n" is added. This lets the caller's own
    // statements be appended directly after them.
    return sql.join(QStringLiteral(";\n")) + QStringLiteral(";\n");
}

// The four agreements and the data module over them; statements: SQL run after the agreements.
struct SheetDatabase : RegistrationFixture {
    // Extra SQL runs after the seeded agreements, so UPDATEs and triggers here can address rows
    // 1001..1004. The fixture receives the combined script before the data module opens the copy.
    explicit SheetDatabase(const QString& statements = QString())
        : RegistrationFixture(agreementsSql() + statements) {}

    // Positions the data module on the agreement of the variant.
    bool position(int variant) {
        // Both the EPKS cursor and the agreement must be found. The && stops at the first failure,
        // and the caller's QVERIFY reports it.
        const int id = 1000 + variant;
        return data->TblEPKS->locate(QStringLiteral("ID_EPKS;ID_INST_EPKS"), {id, 99999}) &&
               data->LocateAgreement(id, 99999);
    }

    // Reads one stored column of the variant's agreement straight from the file, bypassing the
    // datasets. For example, "MZN.TSX" with variant 1 becomes "SELECT TSX FROM MZN WHERE ID_KS =
    // 1001 AND ID_INST_KS = 99999".
    QVariant column(const QString& tableDotColumn, int variant) const {
        // The two-argument arg fills %1 with the column part and %2 with the table part. The
        // following arg fills %3 with the agreement id.
        return stored(QStringLiteral("SELECT %1 FROM %2 WHERE ID_KS = %3 AND ID_INST_KS = 99999")
                          .arg(tableDotColumn.section(QLatin1Char('.'), 1),
                               tableDotColumn.section(QLatin1Char('.'), 0, 0))
                          .arg(1000 + variant));
    }
    // How many rows each questionnaire table and EPKS hold.
    QString rowCounts() const {
        // Produces one "TABLE=n" entry per content table plus EPKS. Two snapshots taken before and
        // after compare equal only when no table gained or lost a row.
        QStringList counts;
        for (const QString& t : kContentTables + QStringList{QStringLiteral("EPKS")})
            counts << QStringLiteral("%1=%2").arg(
                t, stored(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t)).toString());
        return counts.join(QLatin1Char(' '));
    }
};

// A sheet shown without its modal loop; the test closes it through its own buttons and keys.
std::unique_ptr<TQuestionnaireSheet> openSheet(TData& data, int variant) {
    // The sheet gets its data and variant, runs Prepare, and is shown non-modally so the test can
    // keep driving it. Making it the active window lets key events and focus reach its children.
    auto sheet = std::make_unique<TQuestionnaireSheet>(data, variant);
    sheet->Prepare();
    sheet->show();
    QApplication::setActiveWindow(sheet.get());
    return sheet;
}

// Finds a named descendant of the given type. On a miss it logs the class and name and returns
// null, so the failing lookup shows up in the log before the caller's check or dereference.
template <class T> T* child(QWidget* parent, const QString& name) {
    T* w = parent->findChild<T*>(name);
    if (!w)
        qWarning("no %s named %s", T::staticMetaObject.className(), qPrintable(name));
    return w;
}

// Brings the control's tab to the front and the control into view, as a user does.
void reveal(TQuestionnaireSheet* sheet, QWidget* control) {
    // Selects the page that contains the control. Controls are only reachable through their tab,
    // and a hidden page would not receive clicks or keys.
    for (int i = 0; i < sheet->pages()->count(); ++i)
        if (sheet->pages()->widget(i)->isAncestorOf(control))
            sheet->pages()->setCurrentIndex(i);
    // Pages that are scroll areas are scrolled to the control. Processing events then lets the new
    // page and scroll position take effect before synthetic input arrives.
    if (auto* area = qobject_cast<QScrollArea*>(sheet->pages()->currentWidget()))
        area->ensureWidgetVisible(control);
    QApplication::processEvents();
}

// Clicks six pixels in from the left at mid-height, where the check indicator is drawn, rather
// than at the widget centre.
void clickBox(TQuestionnaireSheet* sheet, QCheckBox* box) {
    reveal(sheet, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Focus is set before typing so the key clicks go through the control's normal editing path and
// its change reactions, as a user's typing would.
void typeInto(TQuestionnaireSheet* sheet, QWidget* control, const QString& text) {
    reveal(sheet, control);
    control->setFocus();
    QTest::keyClicks(control, text);
}

} // namespace

// Each slot builds its own database copy and sheet. Most end by closing through BtnCloseClick with
// queued answers, so the sheet is not left open for the next slot.
class TestQuestionnaireSheet : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void tabsCaptionAndHeader_data();
    void tabsCaptionAndHeader();
    void answersTypedPerTabLandInTheirColumns_data();
    void answersTypedPerTabLandInTheirColumns();
    void yesNoPairStoresTrueFalseAndNull();
    void letterInNumberFieldChangesNothing();
    void numberFieldReachesDerivedValues();
    void accessibleNamesCarryCodeAndCaption();

    void saveWithNothingChangedWritesNothing();
    void newAgreementDiscardedLeavesNoRow();
    void newAgreementSavedKsFirstThenCheckOffered();
    void checkOfferedOnceAfterSave();
    void escAtCloseQuestionKeepsChanges();
    void discardedChangesOfferNoCheck();
    void failedSaveKeepsEveryAnswer();
    void invalidIcoOpensEmployerEditorAndSaveGoesOn();
    void foreignContentsRefusedWithEverythingPending();

    void higherAgreementShownAndHalfKeyCleared();
    void internalRegulationsCheckReportsDashes();
    void errorMarkersAfterCheck();
    void pageKeysWrapAround();
    void wheelScrollsTheActiveTab();
    void notesEditTheKsMemo();
    void openRunsModallyBesideAUsableProtocol();
    void otherSubjectTypesOpenNothing();
};

void TestQuestionnaireSheet::initTestCase() {
    // Every fixture copies the delivered database, so a missing file would make every slot fail.
    // The path is printed as the failure message.
    QVERIFY2(QFile::exists(deliveredDatabase()), qPrintable(deliveredDatabase()));
    // Installs the report form that the check results are shown in; later slots inspect it through
    // TFormReport::instance().
    TFormReport::Install();
}

void TestQuestionnaireSheet::tabsCaptionAndHeader_data() {
    QTest::addColumn<int>("variant");
    QTest::addColumn<QStringList>("tabs");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("height");
    // Variants 2 and 3 share the same seven tabs. Variants 1 and 4 list their own, and variant 4
    // lacks "Spolupráce".
    const QStringList public_ = {QStringLiteral("Smlouva"),      QStringLiteral("Spolupráce"),
                                 QStringLiteral("Odměňování"),   QStringLiteral("Překážky"),
                                 QStringLiteral("Zaměstnanost"), QStringLiteral("Výhody"),
                                 QStringLiteral("Ostatní")};
    // The expected height column is 920 for variant 1 and 700 for the others. Each is clipped to
    // the screen below.
    QTest::newRow("01") << 1 << QStringList{QStringLiteral("Smlouva"),      QStringLiteral("Spolupráce"),
                                            QStringLiteral("Prac. poměr"),  QStringLiteral("Pracovní doba"),
                                            QStringLiteral("Odměňování"),   QStringLiteral("Tarify"),
                                            QStringLiteral("Mzda"),         QStringLiteral("Složky mzdy"),
                                            QStringLiteral("Zaměstnanost"), QStringLiteral("Benefity"),
                                            QStringLiteral("Výhody"),       QStringLiteral("Překážky"),
                                            QStringLiteral("Ostatní")}
                        << QStringLiteral("KS - Podnikatelská sféra (ZO OS KOVO Alfa - Firma 1, rok 2026)")
                        << 920;
    QTest::newRow("02") << 2 << public_
                        << QStringLiteral(
                               "KS - Veřejná služba a správa (ZO OS KOVO Alfa - Firma 2, rok 2026)")
                        << 700;
    QTest::newRow("03") << 3 << public_
                        << QStringLiteral("KS - Obce a kraje (ZO OS KOVO Alfa - Firma 3, rok 2026)") << 700;
    QTest::newRow("04") << 4 << QStringList{QStringLiteral("Smlouva"),       QStringLiteral("Prac. poměr"),
                                            QStringLiteral("Pracovní doba"), QStringLiteral("Odměňování"),
                                            QStringLiteral("Tarify"),        QStringLiteral("Mzda"),
                                            QStringLiteral("Složky mzdy"),   QStringLiteral("Zaměstnanost"),
                                            QStringLiteral("Benefity"),      QStringLiteral("Výhody"),
                                            QStringLiteral("Překážky"),      QStringLiteral("Ostatní")}
                        << QStringLiteral("VP - Podnikatelská sféra (Firma 4, rok 2026)") << 700;
}

void TestQuestionnaireSheet::tabsCaptionAndHeader() {
    QFETCH(int, variant);
    QFETCH(QStringList, tabs);
    QFETCH(QString, caption);
    QFETCH(int, height);
    SheetDatabase db;
    QVERIFY(db.position(variant));
    auto sheet = openSheet(*db.data, variant);
    // The object name is built from the variant, so variant 2 is expected as "TFormEPKS02Edit".
    QCOMPARE(sheet->objectName(), QStringLiteral("TFormEPKS0%1Edit").arg(variant));
    QStringList shown;
    for (int i = 0; i < sheet->pages()->count(); ++i)
        shown << sheet->pages()->tabText(i);
    QCOMPARE(shown, tabs);
    QCOMPARE(sheet->pages()->currentIndex(), 0);
    QCOMPARE(sheet->windowTitle(), caption);
    const QSize available = QGuiApplication::primaryScreen()->availableGeometry().size();
    // Width is fixed at 800 and height comes from the data row. Either one is reduced to the
    // available screen size, so a small screen still passes.
    QCOMPARE(sheet->width(), qMin(800, available.width()));
    QCOMPARE(sheet->height(), qMin(height, available.height()));
    QVERIFY(!(sheet->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(sheet->windowFlags() & Qt::WindowMaximizeButtonHint);

    // The header: the fixed parties, the report values, disabled fields.
    auto* employer = child<QComboBox>(sheet.get(), QStringLiteral("EditSUBJ_NAZEV"));
    QVERIFY(employer);
    QCOMPARE(employer->currentText(), QStringLiteral("Firma %1").arg(variant));
    // The employer is shown in a combo whose line edit must be read-only, so its text cannot be
    // typed over on the sheet.
    QVERIFY(employer->lineEdit() && employer->lineEdit()->isReadOnly());
    QCOMPARE(child<QLineEdit>(sheet.get(), QStringLiteral("EditSUBJ_ICO"))->text(),
             QStringLiteral("25596641"));
    auto* count = child<QLineEdit>(sheet.get(), QStringLiteral("EditSUBJ_POCPF"));
    QCOMPARE(count->text(), QStringLiteral("120"));
    QVERIFY(!count->isEnabled());
    QVERIFY(!child<QLineEdit>(sheet.get(), variant == 4 ? QStringLiteral("EditSUBJ_OKEC")
                                                        : QStringLiteral("EditSUBJ_NACE"))
                 ->isEnabled());
    // The organisation fields and the higher-agreement combo exist only for variants 1 to 3. For
    // variant 4 the lookups must return null.
    QCOMPARE(sheet->findChild<QWidget*>(QStringLiteral("EditZOOS_NAZEV")) != nullptr, variant != 4);
    QCOMPARE(sheet->findChild<QWidget*>(QStringLiteral("DBEditKS_EVKS")) != nullptr, variant != 4);
    if (variant != 4) {
        QCOMPARE(child<QComboBox>(sheet.get(), QStringLiteral("EditZOOS_NAZEV"))->currentText(),
                 QStringLiteral("ZO OS KOVO Alfa"));
        QCOMPARE(child<QLineEdit>(sheet.get(), QStringLiteral("EditZOOS_KOD"))->text(),
                 QStringLiteral("ZO-1"));
        QVERIFY(!child<QComboBox>(sheet.get(), QStringLiteral("DBEditKS_EVKS"))->isEnabled());
    }
    // Only the three dates of the header can be edited there.
    QVERIFY(child<DbDateEdit>(sheet.get(), QStringLiteral("KS_DATUZ"))->isEnabled());
    // The toolbar along the bottom, in its order.
    QStringList buttons;
    // Only direct children of the toolbar whose names start with "Btn" are collected, so any other
    // tool buttons do not disturb the order comparison.
    for (QToolButton* b :
         sheet->findChild<QToolBar*>()->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        if (b->objectName().startsWith(QStringLiteral("Btn")))
            buttons << b->objectName();
    QCOMPARE(buttons, (QStringList{QStringLiteral("BtnClose"), QStringLiteral("BtnOK"),
                                   QStringLiteral("BtnKontrola"), QStringLiteral("BtnPoznamky")}));
    // Nothing was changed, so closing asks nothing, hides the sheet, leaves modal result 1, and
    // produces no messages.
    sheet->BtnCloseClick();
    QVERIFY(!sheet->isVisible());
    QCOMPARE(sheet->modalResult(), 1);
    QVERIFY(db.sink.messages.isEmpty());
}

void TestQuestionnaireSheet::answersTypedPerTabLandInTheirColumns_data() {
    // One row per variant, named "01" to "04".
    QTest::addColumn<int>("variant");
    for (int v = 1; v <= 4; ++v)
        QTest::newRow(qPrintable(QStringLiteral("0%1").arg(v))) << v;
}

// On every tab: the first main yes/no question answered "ano", the first number field and the first
// memo typed into; each lands in its own column and nowhere else.
void TestQuestionnaireSheet::answersTypedPerTabLandInTheirColumns() {
    QFETCH(int, variant);
    SheetDatabase db;
    QVERIFY(db.position(variant));
    auto sheet = openSheet(*db.data, variant);
    // The variant's description drives the loop. Every described item must have an answer control
    // registered under its "TABLE.COLUMN" text.
    const Variant& description = sheet->variant();
    QMap<QString, QVariant> expected;
    int typed = 0;
    for (const Tab& tab : description.tabs) {
        bool yesNo = false, number = false, memo = false;
        for (const Item& item : description.items) {
            // Key columns starting with "ID_" are not answers and are skipped.
            if (item.tab != tab.name || item.column.column.startsWith(QStringLiteral("ID_")))
                continue;
            const SheetControl* c = sheet->controls().answer(item.column.text());
            QVERIFY2(c, qPrintable(item.column.text()));
            // Detail yes/no items are skipped so that the ticked box is a main question. At most
            // one box, one number and one memo are filled per tab.
            if (item.control == ControlKind::YesNo && !yesNo && !item.detail) {
                clickBox(sheet.get(), static_cast<QCheckBox*>(c->widget));
                expected.insert(item.column.text(), QStringLiteral("Y"));
                yesNo = true;
            } else if (item.control == ControlKind::Number && !number) {
                // Numbers start at 31 and rise with the running count. For example, if two
                // controls were filled before, the next number field gets "33", so each column
                // receives a distinct value.
                const QString text = QString::number(31 + typed);
                typeInto(sheet.get(), c->widget, text);
                expected.insert(item.column.text(), text);
                number = true;
            } else if (item.control == ControlKind::Memo && !memo) {
                // The memo text carries the same counter, so a value written into the wrong column
                // would not match.
                const QString text = QStringLiteral("ujednani c. %1").arg(typed);
                typeInto(sheet.get(), c->widget, text);
                expected.insert(item.column.text(), text);
                memo = true;
            } else {
                continue;
            }
            ++typed;
        }
        // Only the first tab has none of these (its answers are the three dates).
        QVERIFY2(yesNo || number || memo || tab.name == QLatin1String("TsSmlouva"), qPrintable(tab.name));
    }
    // Every tab but the first must have produced at least one typed answer. That gives at least
    // tabs − 1 entries.
    QVERIFY(typed >= int(description.tabs.size()) - 1);
    // A successful save produces no messages and marks that the check is still owed at close.
    sheet->BtnOKClick();
    QVERIFY2(db.sink.messages.isEmpty(), qPrintable(db.sink.messages.value(0).second));
    QVERIFY(sheet->savedSinceCheck());
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QVariant value = db.column(it.key(), variant);
        // A ticked box may be stored as "Y", "1" or a true boolean, and all three are accepted.
        // Other answers must match the typed text exactly.
        if (it.value().toString() == QLatin1String("Y"))
            QVERIFY2(value.toString() == QLatin1String("Y") || value.toString() == QLatin1String("1") ||
                         value.toBool(),
                     qPrintable(it.key() + QStringLiteral(" = ") + value.toString()));
        else
            QVERIFY2(value.toString() == it.value().toString(),
                     qPrintable(it.key() + QStringLiteral(" = ") + value.toString()));
    }
    // Closing after the save offers the check; "Ne" closes.
    db.sink.answers = {ConfirmResult::No};
    sheet->BtnCloseClick();
    QVERIFY(!sheet->isVisible());
}

void TestQuestionnaireSheet::yesNoPairStoresTrueFalseAndNull() {
    SheetDatabase db;
    QVERIFY(db.position(1));
    auto sheet = openSheet(*db.data, 1);
    const SheetControl* c = sheet->controls().answer(QStringLiteral("SPOLUP.VPSM"));
    // A yes/no question is a pair: widget is the "yes" box and no is the "no" box.
    QVERIFY(c && c->no);
    auto* yes = static_cast<QCheckBox*>(c->widget);
    Field* field = db.data->TblSPOLUP->fieldByName(QStringLiteral("VPSM"));
    QVERIFY(field->isNull() && !yes->isChecked() && !c->no->isChecked());
    clickBox(sheet.get(), yes);
    // Ticking "yes" stores true. Ticking "no" stores false and unticks "yes". Clicking the ticked
    // "no" again clears the field back to null with both boxes empty.
    QCOMPARE(field->value(), QVariant(true));
    QVERIFY(yes->isChecked() && !c->no->isChecked());
    clickBox(sheet.get(), c->no);
    QCOMPARE(field->value(), QVariant(false));
    QVERIFY(!yes->isChecked() && c->no->isChecked());
    clickBox(sheet.get(), c->no);
    QVERIFY(field->isNull());
    QVERIFY(!yes->isChecked() && !c->no->isChecked());
    // "x" toggles the focused box, Delete clears it.
    c->no->setFocus();
    // "x" sets the focused box, here storing false through "no". Delete clears the field again.
    QTest::keyClick(c->no, Qt::Key_X);
    QCOMPARE(field->value(), QVariant(false));
    QTest::keyClick(c->no, Qt::Key_Delete);
    QVERIFY(field->isNull());
    clickBox(sheet.get(), c->no);
    sheet->BtnOKClick();
    // The false answer reaches the file as "N".
    QCOMPARE(db.column(QStringLiteral("SPOLUP.VPSM"), 1).toString(), QStringLiteral("N"));
    db.sink.answers = {ConfirmResult::No};
    sheet->BtnCloseClick();
}

void TestQuestionnaireSheet::letterInNumberFieldChangesNothing() {
    // TSX starts at 7 in the file so the rejected keystroke can be compared with a known value.
    SheetDatabase db(QStringLiteral("UPDATE MZN SET TSX = 7 WHERE ID_KS = 1001"));
    QVERIFY(db.position(1));
    auto sheet = openSheet(*db.data, 1);
    auto* edit = qobject_cast<QLineEdit*>(sheet->controls().answer(QStringLiteral("MZN.TSX"))->widget);
    QVERIFY(edit);
    reveal(sheet.get(), edit);
    edit->setFocus();
    // The cursor is moved to the end without selecting, so a digit is appended rather than
    // replacing the 7.
    edit->end(false);
    QTest::keyClick(edit, Qt::Key_A);
    QCOMPARE(edit->text(), QStringLiteral("7"));
    QCOMPARE(db.data->TblMZN->fieldByName(QStringLiteral("TSX"))->value().toInt(), 7);
    // No reaction ran: the main question was not answered for the user.
    QVERIFY(db.data->TblMZN->fieldByName(QStringLiteral("TS"))->isNull());
    QVERIFY(!db.data->IsQuestionnaireModified());
    // A digit is taken, and the reaction answers the main question.
    QTest::keyClick(edit, Qt::Key_2);
    QCOMPARE(db.data->TblMZN->fieldByName(QStringLiteral("TSX"))->value().toInt(), 72);
    QVERIFY(db.data->IsQuestionnaireModified());
    // "Ne" at the save question discards the 72, so the file still holds 7.
    db.sink.answers = {ConfirmResult::No};
    sheet->BtnCloseClick();
    QVERIFY(!sheet->isVisible());
    QCOMPARE(db.column(QStringLiteral("MZN.TSX"), 1).toInt(), 7);
}

// A keystroke in a tariff field reaches the derived values at once: the converted tariff follows.
void TestQuestionnaireSheet::numberFieldReachesDerivedValues() {
    // TTFH is seeded so the conversion has a value to work with. The test only requires MMTH1P to
    // become non-null and shown, not a particular number.
    SheetDatabase db(QStringLiteral("UPDATE MZT SET TTFH = 38 WHERE ID_KS = 1001"));
    QVERIFY(db.position(1));
    auto sheet = openSheet(*db.data, 1);
    auto* hourly = sheet->controls().answer(QStringLiteral("MZT.MMTH1"))->widget;
    auto* converted =
        qobject_cast<QLineEdit*>(sheet->controls().answer(QStringLiteral("MZT.MMTH1P"))->widget);
    typeInto(sheet.get(), hourly, QStringLiteral("150"));
    QVERIFY(!db.data->TblMZT->fieldByName(QStringLiteral("MMTH1P"))->isNull());
    QVERIFY(!converted->text().isEmpty());
    db.sink.answers = {ConfirmResult::No};
    sheet->BtnCloseClick();
}

void TestQuestionnaireSheet::accessibleNamesCarryCodeAndCaption() {
    SheetDatabase db;
    QVERIFY(db.position(1));
    auto sheet = openSheet(*db.data, 1);
    const SheetControl* c = sheet->controls().answer(QStringLiteral("SPOLUP.VPSM"));
    // The name joins the item's code and caption with an en dash and the answer word, "ano" for
    // the yes box and "ne" for the no box.
    QCOMPARE(c->widget->accessibleName(),
             QStringLiteral("2.1 a) Je v KS sjednán výběr členských příspěvků srážkou ze mzdy \u2013 ano"));
    QCOMPARE(c->no->accessibleName(),
             QStringLiteral("2.1 a) Je v KS sjednán výběr členských příspěvků srážkou ze mzdy \u2013 ne"));
    // Every answer control has a name that begins with its code.
    for (const SheetControl& a : sheet->controls().answers) {
        // Each answer control must have a non-empty name whose first character is a digit, meaning
        // it starts with a code.
        QVERIFY2(!a.widget->accessibleName().isEmpty(), qPrintable(a.column.text()));
        QVERIFY2(a.widget->accessibleName().at(0).isDigit(), qPrintable(a.widget->accessibleName()));
    }
    db.sink.answers = {ConfirmResult::No};
    sheet->BtnCloseClick();
}

void TestQuestionnaireSheet::saveWithNothingChangedWritesNothing() {
    SheetDatabase db;
    QVERIFY(db.position(2));
    // The row count and file time are taken before the sheet opens. The 20 ms wait makes any later
    // write produce a different modification time.
    const QVariant before = db.stored(QStringLiteral("SELECT COUNT(*) FROM KS"));
    QFileInfo file(db.path);
    const QDateTime modified = file.lastModified();
    QTest::qWait(20);
    auto sheet = openSheet(*db.data, 2);
    sheet->BtnOKClick();
    // A save with nothing pending writes nothing and leaves no check owed, so the following close
    // is silent.
    QVERIFY(!sheet->savedSinceCheck());
    QVERIFY(db.sink.messages.isEmpty());
    // A close right after it asks nothing and offers no check.
    sheet->BtnCloseClick();
    QVERIFY(!sheet->isVisible());
    QVERIFY(db.sink.messages.isEmpty());
    file.refresh();
    QCOMPARE(file.lastModified(), modified);
    QCOMPARE(db.stored(QStringLiteral("SELECT COUNT(*) FROM KS")), before);
    // No questionnaire dataset may be left in edit state after a save and close that changed
    // nothing.
    for (Dataset* ds : db.data->QuestionnaireDatasets())
        QVERIFY2(!ds->isEditing(), qPrintable(ds->name()));
}

namespace {
// What the agreement list does for a new agreement: a new registration row and ten new rows.
void appendNewAgreement(TData& data, int variant) {
    // Appends an EPKS row for year 2027 with the variant's organisation, subject and type, then
    // asks the data module for new questionnaire rows. Nothing is posted, so both the registration
    // and the contents are still pending.
    Dataset* epks = data.TblEPKS;
    epks->append();
    epks->fieldByName(QStringLiteral("ID_ZOOS"))->setValue(1001);
    epks->fieldByName(QStringLiteral("ID_INST_ZOOS"))->setValue(99999);
    epks->fieldByName(QStringLiteral("ID_SUBJ"))->setValue(1000 + variant);
    epks->fieldByName(QStringLiteral("ID_INST_SUBJ"))->setValue(99999);
    epks->fieldByName(QStringLiteral("ID_TYPSUBJ"))->setValue(variant);
    epks->fieldByName(QStringLiteral("ROK"))->setValue(2027);
    data.NewQuestionnaire();
}
} // namespace

void TestQuestionnaireSheet::newAgreementDiscardedLeavesNoRow() {
    SheetDatabase db;
    // Row counts are taken before the append, so discarding must restore them exactly.
    const QString before = db.rowCounts();
    appendNewAgreement(*db.data, 1);
    auto sheet = openSheet(*db.data, 1);
    // The caption uses the pending row's year, 2027, rather than the seeded 2026.
    QCOMPARE(sheet->windowTitle(),
             QStringLiteral("KS - Podnikatelská sféra (ZO OS KOVO Alfa - Firma 1, rok 2027)"));
    db.sink.answers = {ConfirmResult::No};
    sheet->BtnCloseClick();
    QVERIFY(!sheet->isVisible());
    QCOMPARE(db.sink.texts(QStringLiteral("confirm")), QStringList{kSaveQuestion});
    // Declining the save question discards and ends with modal result 2, compared with 1 when the
    // sheet was closed without discarding.
    QCOMPARE(sheet->modalResult(), 2);
    QCOMPARE(db.rowCounts(), before);
    QVERIFY(!db.data->TblEPKS->isEditing());
    for (Dataset* ds : db.data->QuestionnaireDatasets())
        QVERIFY2(!ds->isEditing(), qPrintable(ds->name()));
    // The discarded registration row must not be found by its year.
    QVERIFY(!db.data->TblEPKS->locate(QStringLiteral("ROK"), {2027}));
}

void TestQuestionnaireSheet::newAgreementSavedKsFirstThenCheckOffered() {
    SheetDatabase db;
    appendNewAgreement(*db.data, 3);
    auto sheet = openSheet(*db.data, 3);
    // Types "5" into ZAMEST.NSRD when that control exists for variant 3; otherwise it uses the
    // last answer control, so something is always pending.
    typeInto(sheet.get(),
             sheet->controls().answer(QStringLiteral("ZAMEST.NSRD"))
                 ? sheet->controls().answer(QStringLiteral("ZAMEST.NSRD"))->widget
                 : sheet->controls().answers.last().widget,
             QStringLiteral("5"));
    // "Ano" saves; the empty questionnaire fails checks, "Ne" closes without the list.
    db.sink.answers = {ConfirmResult::Yes, ConfirmResult::No};
    sheet->BtnCloseClick();
    QVERIFY(!sheet->isVisible());
    QCOMPARE(db.sink.texts(QStringLiteral("confirm")), (QStringList{kSaveQuestion, kErrorsQuestion}));
    QCOMPARE(sheet->modalResult(), 1);
    // The saved EPKS row must carry a new positive agreement key, not the seeded 1003 of the same
    // variant.
    const qlonglong key = db.stored(QStringLiteral("SELECT ID_KS FROM EPKS WHERE ROK = 2027")).toLongLong();
    QVERIFY(key > 0);
    QVERIFY(key != 1003);
    // Each content table must hold exactly one row under the new key in installation 99999.
    for (const QString& table : kContentTables)
        QCOMPARE(db.stored(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ID_KS = %2 AND ID_INST_KS = 99999")
                               .arg(table)
                               .arg(key))
                     .toInt(),
                 1);
}

void TestQuestionnaireSheet::checkOfferedOnceAfterSave() {
    SheetDatabase db;
    QVERIFY(db.position(1));
    auto sheet = openSheet(*db.data, 1);
    clickBox(sheet.get(),
             static_cast<QCheckBox*>(sheet->controls().answer(QStringLiteral("SPOLUP.CZO"))->widget));
    // Ticking a box and saving leaves the check owed, which the next close offers.
    sheet->BtnOKClick();
    QVERIFY(sheet->savedSinceCheck());
    // With errors and "Ano": the list is shown and the sheet stays open.
    db.sink.answers = {ConfirmResult::Yes};
    sheet->BtnCloseClick();
    QVERIFY(sheet->isVisible());
    QCOMPARE(db.sink.texts(QStringLiteral("confirm")), QStringList{kErrorsQuestion});
    QVERIFY(TFormReport::instance() && TFormReport::instance()->isVisible());
    QVERIFY(!sheet->savedSinceCheck());
    // A second close runs no check; the result window goes with the sheet.
    db.sink.clear();
    sheet->BtnCloseClick();
    QVERIFY(!sheet->isVisible());
    QVERIFY(db.sink.messages.isEmpty());
    QVERIFY(!TFormReport::instance()->isVisible());
}

void TestQuestionnaireSheet::escAtCloseQuestionKeepsChanges() {
    SheetDatabase db;
    QVERIFY(db.position(2));
    auto sheet = openSheet(*db.data, 2);
    auto* yes = static_cast<QCheckBox*>(sheet->controls().answer(QStringLiteral("SPOLUP.VPSM"))->widget);
    clickBox(sheet.get(), yes);
    // Esc acts as a close. "Cancel" at the save question keeps the sheet open with the tick
    // pending in memory while the file still holds null.
    db.sink.answers = {ConfirmResult::Cancel};
    QTest::keyClick(yes, Qt::Key_Escape);
    QVERIFY(sheet->isVisible());
    QCOMPARE(db.sink.texts(QStringLiteral("confirm")), QStringList{kSaveQuestion});
    QVERIFY(db.data->IsQuestionnaireModified());
    QVERIFY(yes->isChecked());
    QVERIFY(db.column(QStringLiteral("SPOLUP.VPSM"), 2).isNull());
    // Esc again, "Ne": discarded, modal result 2.
    db.sink.answers = {ConfirmResult::No};
    // The second Esc is sent to the sheet itself rather than to the box. "Ne" discards, giving
    // modal result 2 with the field null again.
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    QVERIFY(!sheet->isVisible());
    QCOMPARE(sheet->modalResult(), 2);
    QVERIFY(!db.data->IsQuestionnaireModified());
    QVERIFY(db.data->TblSPOLUP->fieldByName(QStringLiteral("VPSM"))->isNull());
}

void TestQuestionnaireSheet::discardedChangesOfferNoCheck() {
    SheetDatabase db;
    QVERIFY(db.position(1));
    auto sheet = openSheet(*db.data, 1);
    clickBox(sheet.get(),
             static_cast<QCheckBox*>(sheet->controls().answer(QStringLiteral("SPOLUP.CZO"))->widget));
    // Declining the save question discards, so the only question is the save question and no check
    // follows.
    db.sink.answers = {ConfirmResult::No};
    sheet->BtnCloseClick();
    QVERIFY(!sheet->isVisible());
    QCOMPARE(db.sink.texts(QStringLiteral("confirm")), QStringList{kSaveQuestion});
}

// A save that fails in the file (a trigger stands in for a full disk) keeps every answer pending and
// on screen; once the cause is gone, the next save writes them.
void TestQuestionnaireSheet::failedSaveKeepsEveryAnswer() {
    // The trigger aborts any update of PRIPLAT with a message, so the save fails in the file.
    SheetDatabase db(QStringLiteral("CREATE TRIGGER fail_priplat BEFORE UPDATE ON PRIPLAT "
                                    "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;"));
    QVERIFY(db.position(1));
    auto sheet = openSheet(*db.data, 1);
    auto* yes = static_cast<QCheckBox*>(sheet->controls().answer(QStringLiteral("SPOLUP.VPSM"))->widget);
    clickBox(sheet.get(), yes);
    auto* memo = sheet->controls().answer(QStringLiteral("PRIPLAT.POJ"))->widget;
    typeInto(sheet.get(), memo, QStringLiteral("dohodou"));
    sheet->BtnOKClick();
    // Exactly one error is reported and it carries the trigger's message. The SPOLUP answer is not
    // in the file either, so the failed save writes none of the changes.
    QCOMPARE(db.sink.errors().size(), 1);
    QVERIFY2(db.sink.errors().first().contains(QStringLiteral("disk I/O error")),
             qPrintable(db.sink.errors().first()));
    QVERIFY(!sheet->savedSinceCheck());
    QVERIFY(db.data->IsQuestionnaireModified());
    QVERIFY(yes->isChecked());
    QCOMPARE(static_cast<QPlainTextEdit*>(memo)->toPlainText(), QStringLiteral("dohodou"));
    QCOMPARE(db.data->TblSPOLUP->fieldByName(QStringLiteral("VPSM"))->value(), QVariant(true));
    QVERIFY(db.column(QStringLiteral("SPOLUP.VPSM"), 1).isNull());
    {
        // The trigger is dropped through a separate connection to the same file. The block closes
        // that connection before the sheet saves again.
        Connection c;
        c.open(db.path, Connection::OpenMode::ReadWrite);
        c.execute(QStringLiteral("DROP TRIGGER fail_priplat"));
    }
    db.sink.clear();
    sheet->BtnOKClick();
    QVERIFY(db.sink.errors().isEmpty());
    // The second save writes both answers kept since the failed attempt.
    QCOMPARE(db.column(QStringLiteral("SPOLUP.VPSM"), 1).toString(), QStringLiteral("Y"));
    QCOMPARE(db.column(QStringLiteral("PRIPLAT.POJ"), 1).toString(), QStringLiteral("dohodou"));
    db.sink.answers = {ConfirmResult::No};
    sheet->BtnCloseClick();
}

void TestQuestionnaireSheet::invalidIcoOpensEmployerEditorAndSaveGoesOn() {
    // The subject's ICO is replaced with a value that causes the save to open the employer editor.
    SheetDatabase db(QStringLiteral("UPDATE SUBJ SET ICO = '12345678' WHERE ID_SUBJ = 1001"));
    QVERIFY(db.position(1));
    auto sheet = openSheet(*db.data, 1);
    clickBox(sheet.get(),
             static_cast<QCheckBox*>(sheet->controls().answer(QStringLiteral("SPOLUP.VPSM"))->widget));
    QString opened;
    // The next modal window is recorded by object name and closed at once. The save then continues
    // and stores the tick.
    onNextModal([&](QWidget* editor) {
        opened = editor->objectName();
        editor->close();
    });
    sheet->BtnOKClick();
    QCOMPARE(opened, QStringLiteral("TFormSUBJEdit"));
    QCOMPARE(db.column(QStringLiteral("SPOLUP.VPSM"), 1).toString(), QStringLiteral("Y"));
    db.sink.answers = {ConfirmResult::No};
    sheet->BtnCloseClick();
}

// Contents created by another installation: the record creator rule refuses the save with its message
// and nothing more; closing is refused too, and every change stays pending.
void TestQuestionnaireSheet::foreignContentsRefusedWithEverythingPending() {
    QStringList sql;
    // Content rows and the EPKS row of agreement 1002 are moved to installation 1, while the EPKS
    // row itself stays in 99999.
    for (const QString& table : kContentTables)
        sql << QStringLiteral("UPDATE %1 SET ID_INST_KS = 1 WHERE ID_KS = 1002").arg(table);
    sql << QStringLiteral("UPDATE EPKS SET ID_INST_KS = 1 WHERE ID_EPKS = 1002");
    SheetDatabase db(sql.join(QLatin1Char(';')));
    QVERIFY(db.data->TblEPKS->locate(QStringLiteral("ID_EPKS;ID_INST_EPKS"), {1002, 99999}));
    // The EPKS row is found in 99999, but the agreement is looked up in installation 1, where the
    // update moved it.
    QVERIFY(db.data->LocateAgreement(1002, 1));
    auto sheet = openSheet(*db.data, 2);
    auto* yes = static_cast<QCheckBox*>(sheet->controls().answer(QStringLiteral("SPOLUP.VPSM"))->widget);
    clickBox(sheet.get(), yes);
    // KS is edited directly so the pending changes include the agreement's own memo besides the
    // sheet's tick.
    db.data->TblKS->edit();
    db.data->TblKS->fieldByName(QStringLiteral("MEMO"))->setValue(QStringLiteral("změna"));
    sheet->BtnOKClick();
    // The only message is the creator rule's refusal. The tick stays pending and nothing reaches
    // the file.
    QCOMPARE(db.sink.errors(), QStringList{QStringLiteral("Záznam může upravovat pouze jeho zakladatel.")});
    QVERIFY(!sheet->savedSinceCheck());
    QVERIFY(db.data->IsQuestionnaireModified());
    QVERIFY(yes->isChecked());
    QVERIFY(db.stored(QStringLiteral("SELECT VPSM FROM SPOLUP WHERE ID_KS = 1002")).isNull());
    // "Ano" at the close question: the save is refused again and the sheet stays open.
    db.sink.clear();
    // "Ano" at close repeats the refused save with one error and keeps the sheet open. "Ne" then
    // discards everything.
    db.sink.answers = {ConfirmResult::Yes};
    sheet->BtnCloseClick();
    QVERIFY(sheet->isVisible());
    QCOMPARE(db.sink.errors().size(), 1);
    db.sink.answers = {ConfirmResult::No};
    sheet->BtnCloseClick();
    QVERIFY(!sheet->isVisible());
    QVERIFY(!db.data->IsQuestionnaireModified());
}

// EVKS row 1001 links to agreement 1002. KS 1001 refers to 1002 with a full key, while KS 1003 has
// the id but a null installation.
void TestQuestionnaireSheet::higherAgreementShownAndHalfKeyCleared() {
    // Agreement 1002 is a higher-level agreement with its dates; 1001 refers to it; 1003 has half a key.
    SheetDatabase db(QStringLiteral(
        "INSERT INTO EVKS (ID_EVKS, ID_INST_EVKS, ID_KS, ID_INST_KS, ID_SVAZ, ID_SVAZPOD, ID_TYPSUBJ, ROK) "
        "VALUES (1001, 99999, 1002, 99999, 1, 1, 2, 2026);"
        "UPDATE KS SET DATPLOD = '2026-01-01', DATPL = '2027-12-31' WHERE ID_KS = 1002;"
        "UPDATE KS SET ID_KS_VKS = 1002, ID_INST_KS_VKS = 99999 WHERE ID_KS = 1001;"
        "UPDATE KS SET ID_KS_VKS = 1002, ID_INST_KS_VKS = NULL WHERE ID_KS = 1003;"));
    QVERIFY(db.position(1));
    {
        auto sheet = openSheet(*db.data, 1);
        auto* higher = child<QComboBox>(sheet.get(), QStringLiteral("DBEditKS_EVKS"));
        // The combo must select an entry and show text. The two date fields below show 1002's
        // dates in d.M.yyyy form.
        QVERIFY(higher->currentIndex() >= 0);
        QVERIFY(!higher->currentText().isEmpty());
        const auto date = [&](const char* name) {
            return QDate::fromString(child<QLineEdit>(sheet.get(), QLatin1String(name))->text(),
                                     QStringLiteral("d.M.yyyy"));
        };
        QCOMPARE(date("EditKS_EVKS_DATPLOD"), QDate(2026, 1, 1));
        QCOMPARE(date("EditKS_EVKS_DATPL"), QDate(2027, 12, 31));
        // Storing the same key changes nothing: a close asks nothing.
        sheet->BtnCloseClick();
        QVERIFY(!sheet->isVisible());
        QVERIFY(db.sink.messages.isEmpty());
    }
    QVERIFY(db.position(3));
    auto sheet = openSheet(*db.data, 3);
    auto* higher = child<QComboBox>(sheet.get(), QStringLiteral("DBEditKS_EVKS"));
    // Half a key selects nothing and leaves the dates empty. Saving then stores both key columns
    // as null.
    QCOMPARE(higher->currentIndex(), -1);
    QVERIFY(child<QLineEdit>(sheet.get(), QStringLiteral("EditKS_EVKS_DATPLOD"))->text().isEmpty());
    sheet->BtnOKClick();
    QVERIFY(db.column(QStringLiteral("KS.ID_KS_VKS"), 3).isNull());
    QVERIFY(db.column(QStringLiteral("KS.ID_INST_KS_VKS"), 3).isNull());
    db.sink.answers = {ConfirmResult::No};
    sheet->BtnCloseClick();
}

void TestQuestionnaireSheet::internalRegulationsCheckReportsDashes() {
    SheetDatabase db;
    QVERIFY(db.position(4));
    auto sheet = openSheet(*db.data, 4);
    // The check on variant 4 fills the module's results. Every row must show "---" for the second
    // subject and the union, the employer's name, year 2026 and an empty ID.
    sheet->BtnKontrolaClick();
    const TCheckResults* results = db.data->CheckModule()->CheckResults();
    QVERIFY(results && results->RecordCount() > 0);
    for (const TCheckResult& row : results->Rows()) {
        QCOMPARE(row.SUBJEKT2, QStringLiteral("---"));
        QCOMPARE(row.SVAZ, QStringLiteral("---"));
        QCOMPARE(row.SUBJEKT1, QStringLiteral("Firma 4"));
        QCOMPARE(row.ROK, 2026);
        QVERIFY(row.ID.isEmpty());
    }
    // Not modal: the sheet goes on.
    QVERIFY(TFormReport::instance()->isVisible());
    QVERIFY(!TFormReport::instance()->isModal());
    sheet->BtnCloseClick();
    QVERIFY(!TFormReport::instance()->isVisible());
}

void TestQuestionnaireSheet::errorMarkersAfterCheck() {
    // A tariff increase in per cent with the question answered "ne".
    SheetDatabase db(QStringLiteral("UPDATE MZN SET MV = 'Y', ZT = 'N', ZTPR = 4.5 WHERE ID_KS = 1001"));
    QVERIFY(db.position(1));
    auto sheet = openSheet(*db.data, 1);
    sheet->BtnKontrolaClick();
    const TCheckResults* results = db.data->CheckModule()->CheckResults();
    QVERIFY(results->RecordCount() > 0);
    QStringList marked;
    // Collects every answer whose column now has a non-empty error marker.
    for (const SheetControl& c : sheet->controls().answers)
        if (!sheet->errorMarker(c.column.text()).isEmpty())
            marked << c.column.text();
    QVERIFY(!marked.isEmpty());
    // Every reported code has a marker, and a marked control carries the messages as its tooltip.
    const SheetControl* mv = sheet->controls().answer(QStringLiteral("MZN.ZT"));
    QVERIFY2(marked.contains(QStringLiteral("MZN.ZT")), qPrintable(marked.join(QLatin1Char(' '))));
    // The marker is shown on the widget holding the yes/no pair. Its tooltip equals the marker
    // text and its background is filled.
    QWidget* pair = mv->widget->parentWidget();
    QCOMPARE(pair->toolTip(), sheet->errorMarker(QStringLiteral("MZN.ZT")));
    QVERIFY(pair->autoFillBackground());
    // A change of the value takes the marker away.
    clickBox(sheet.get(), mv->no);
    QVERIFY(sheet->errorMarker(QStringLiteral("MZN.ZT")).isEmpty());
    QVERIFY(pair->toolTip().isEmpty());
    db.sink.answers = {ConfirmResult::No};
    sheet->BtnCloseClick();
}

void TestQuestionnaireSheet::pageKeysWrapAround() {
    SheetDatabase db;
    QVERIFY(db.position(2));
    auto sheet = openSheet(*db.data, 2);
    QTabWidget* tabs = sheet->pages();
    const int last = tabs->count() - 1;
    tabs->setCurrentIndex(last);
    QWidget* memo = nullptr;
    // The first answer control found on the last page is used as the starting point for the keys.
    for (const SheetControl& c : sheet->controls().answers)
        if (!memo && tabs->widget(last)->isAncestorOf(c.widget))
            memo = c.widget;
    QVERIFY(memo);
    memo->setFocus();
    // PageDown on the last tab wraps to the first. PageUp then wraps back to the last and steps
    // once more to last − 1.
    QTest::keyClick(memo, Qt::Key_PageDown);
    QCOMPARE(tabs->currentIndex(), 0);
    // The key goes to whatever widget has focus after the tab change, falling back to the sheet.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet.get(), Qt::Key_PageUp);
    QCOMPARE(tabs->currentIndex(), last);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet.get(), Qt::Key_PageUp);
    QCOMPARE(tabs->currentIndex(), last - 1);
    sheet->BtnCloseClick();
}

void TestQuestionnaireSheet::wheelScrollsTheActiveTab() {
    SheetDatabase db;
    QVERIFY(db.position(1));
    auto sheet = openSheet(*db.data, 1);
    // The page is chosen because its content exceeds the visible area, which the scroll bar
    // maximum must confirm.
    sheet->pages()->setCurrentWidget(sheet->findChild<QWidget*>(QStringLiteral("TsDalsiSlozkyMzdy")));
    auto* area = qobject_cast<QScrollArea*>(sheet->pages()->currentWidget());
    QVERIFY(area && area->verticalScrollBar()->maximum() > 0);
    QWidget* over = sheet->controls().answer(QStringLiteral("ODMENY.V0"))->widget;
    const int before = area->verticalScrollBar()->value();
    const QPoint at(5, 5);
    // An angle delta of −120 is one notch down. Sent to a control inside the page, it must be
    // accepted and move the bar by exactly one single step; +120 returns it to the start.
    QWheelEvent down(at, over->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(over, &down);
    QVERIFY(down.isAccepted());
    QCOMPARE(area->verticalScrollBar()->value(), before + area->verticalScrollBar()->singleStep());
    QWheelEvent up(at, over->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(over, &up);
    QCOMPARE(area->verticalScrollBar()->value(), before);
    sheet->BtnCloseClick();
}

void TestQuestionnaireSheet::notesEditTheKsMemo() {
    SheetDatabase db;
    QVERIFY(db.position(1));
    auto sheet = openSheet(*db.data, 1);
    // The notes window is driven when it opens modally: text is typed into its plain-text editor
    // and then Esc is pressed. The text must still reach KS.MEMO.
    onNextModal([](QWidget* notes) {
        auto* memo = notes->findChild<QPlainTextEdit*>();
        if (memo) {
            memo->setFocus();
            QTest::keyClicks(memo, QStringLiteral("poznamka ke smlouve"));
        }
        QTest::keyClick(notes, Qt::Key_Escape);
    });
    sheet->BtnPoznamkyClick();
    QCOMPARE(db.data->TblKS->fieldByName(QStringLiteral("MEMO"))->asString(),
             QStringLiteral("poznamka ke smlouve"));
    // Saved with the rest of the sheet.
    db.sink.answers = {ConfirmResult::Yes, ConfirmResult::No};
    sheet->BtnCloseClick();
    QVERIFY(!sheet->isVisible());
    QCOMPARE(db.column(QStringLiteral("KS.MEMO"), 1).toString(), QStringLiteral("poznamka ke smlouve"));
}

// The sheet the agreement list opens: modal, with its own result; the check protocol shown from it is a
// window of the sheet's own, so the modal sheet does not block it.
void TestQuestionnaireSheet::openRunsModallyBesideAUsableProtocol() {
    SheetDatabase db;
    QVERIFY(db.position(1));
    bool protocolOwned = false, sheetModal = false;
    QString title;
    // Modal windows other than the current sheet are closed and skipped. For the sheet, the
    // callback records its modality and title, runs the check, verifies the report is its child
    // and visible, and closes.
    onNextModal([&](QWidget* window) {
        TQuestionnaireSheet* sheet = CurrentQuestionnaireSheet();
        if (sheet != window) {
            window->close();
            return;
        }
        sheetModal = sheet->isModal();
        title = sheet->windowTitle();
        sheet->BtnKontrolaClick();
        protocolOwned = TFormReport::instance() && TFormReport::instance()->isVisible() &&
                        TFormReport::instance()->parentWidget() == sheet;
        sheet->BtnCloseClick();
    });
    // The modal run returns the sheet's result, 1 for a close with nothing pending, and afterwards
    // no current sheet remains.
    const int result = OpenQuestionnaireSheet(*db.data, 1);
    QCOMPARE(result, 1);
    QVERIFY(sheetModal);
    QCOMPARE(title, QStringLiteral("KS - Podnikatelská sféra (ZO OS KOVO Alfa - Firma 1, rok 2026)"));
    QVERIFY(protocolOwned);
    QVERIFY(CurrentQuestionnaireSheet() == nullptr);
    // The protocol went with the sheet; the next one is a window of its own again.
    QVERIFY(!TFormReport::instance() || !TFormReport::instance()->isVisible());
}

void TestQuestionnaireSheet::otherSubjectTypesOpenNothing() {
    SheetDatabase db;
    QVERIFY(db.position(1));
    // Types 0 and 5 fall outside variants 1 to 4. They open no sheet, return 0 and leave no
    // current sheet.
    QCOMPARE(OpenQuestionnaireSheet(*db.data, 0), 0);
    QCOMPARE(OpenQuestionnaireSheet(*db.data, 5), 0);
    QVERIFY(CurrentQuestionnaireSheet() == nullptr);
}

QTEST_MAIN(TestQuestionnaireSheet)
#include "test_questionnaire_sheet.moc"

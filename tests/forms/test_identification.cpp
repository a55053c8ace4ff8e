// The identification form of step 1 on a fresh copy of the delivered database: new rows on the first
// start, the seven missing values in order, the declined save, the IČO questions asked once per
// changed IČO, the employers' association box, the union choice, a row of another installation, bad
// input refused where it is typed, and the main window that leaves step 1 only after a valid save.

#include "app/db_widgets.h"
#include "app/form_main.h"
#include "forms/form_identifikace.h"
#include "forms/identification_step.h"
#include "gui/gui_fixture.h"
#include "registration_fixture.h"

#include <QAccessible>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QtTest>

using namespace mero;
using namespace mero::test;

namespace {

const QString kSaveQuestion = QStringLiteral("Přejete si uložit provedené změny?");

// Looks the named control up anywhere under the given widget; qFatal ends the whole run at once
// when none matches, so a renamed control fails with its name instead of a null dereference later
// in the test.
template <class T> T* child(QWidget& w, const char* name) {
    T* found = w.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

// Replaces a DbEdit's whole text through the keyboard: select all and Delete clear the old value
// first, so the typed text replaces it instead of being appended, and the edit handles key input
// rather than a setText call.
void type(QWidget& form, const char* name, const QString& text) {
    auto* edit = child<DbEdit>(form, name);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    typeText(edit, text);
}

// Chooses the row of a lookup whose shown text starts with the text, as a click in the drop-down does.
void choose(QWidget& form, const char* name, const QString& text) {
    auto* box = child<DbLookupComboBox>(form, name);
    // MatchStartsWith lets a caller pass only a prefix; findText returns the first match in list
    // order, so "1 " picks the first row whose text begins with "1 ".
    const int index = box->findText(text, Qt::MatchStartsWith);
    // QVERIFY2 reports the searched text on failure, but inside this void helper it only returns
    // from the helper, and the calling test goes on.
    QVERIFY2(index >= 0, qPrintable(text));
    box->setCurrentIndex(index);
    // setCurrentIndex alone does not emit activated, the signal of a user's pick, so it is emitted
    // by hand to run the form's handlers for a choice made in the drop-down.
    Q_EMIT box->activated(index);
}

// Everything step 1 requires, with valid IČOs.
void fillRequired(QWidget& form) {
    // Neither IČO here draws the IČO question: validSaveWritesBothRowsWithTheUnion sees only the
    // save question after a save of exactly these values.
    choose(form, "DBEditTYPSUBJ", QStringLiteral("1 "));
    type(form, "EditICO", QStringLiteral("25596641"));
    type(form, "EditNAZEV", QStringLiteral("Strojírny Hodonín, a.s."));
    choose(form, "EditNUTS", QStringLiteral("CZ0645"));
    // The union is chosen in the union group only, yet after a save the employer row carries the
    // same ID_SVAZ, 1.
    choose(form, "DBEditSVAZ", QStringLiteral("Odborový svaz KOVO"));
    type(form, "DBEditICO", QStringLiteral("00006947"));
    type(form, "DBEditNAZEV", QStringLiteral("ZO OS KOVO Hodonín"));
}

// Keeps only each recorded message's kind and drops its text, so a test can assert the sequence of
// dialogs, for example just {"confirm"}, without repeating their wording.
QStringList kinds(const RecordingSink& sink) {
    QStringList out;
    for (const auto& m : sink.messages)
        out << m.first;
    return out;
}

} // namespace

// QtTest runs each private slot as one test, and a slot ending in _data supplies rows to the slot
// of the same name; every test builds its own RegistrationFixture and form, so no state passes
// from one test to the next.
class TestIdentification : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstStartListsAllSevenMissingValues() {
        RegistrationFixture f;
        // SUBJ starts empty, which is what sends Show down the first-start path.
        QCOMPARE(f.data->TblSUBJ->recordCount(), 0);
        TFormIdentifikace form(*f.data);
        form.Show();
        // Both groups start with new rows of this installation.
        QCOMPARE(f.data->TblSUBJ->state(), DatasetState::Insert);
        QCOMPARE(f.data->TblZOOS->state(), DatasetState::Insert);
        // The new employer row already holds 99999 in ID_INST_SUBJ before anything is typed;
        // rowOfAnotherInstallationIsRefused gives its accepted ZOOS row the same value and its
        // refused SUBJ row 12345.
        QCOMPARE(f.data->TblSUBJ->fieldByName(QStringLiteral("ID_INST_SUBJ"))->asInteger(), 99999);
        QCOMPARE(form.windowTitle(), QStringLiteral("Identifikace"));

        // One answer is enough: the confirm list below shows that the missing-values check ends
        // the save before any IČO question could be asked.
        f.sink.answers = {ConfirmResult::Yes};
        QVERIFY(!form.SaveIdentification());
        QCOMPARE(f.sink.texts(QStringLiteral("confirm")), QStringList{kSaveQuestion});
        // The order is employer IČO, name, type and district, then union, union-organisation IČO
        // and name; it is not the tab order, where the type comes first. Every line ends with
        // CRLF, the last one too, and "není zadán název" appears twice, once for each group.
        QCOMPARE(f.sink.texts(QStringLiteral("info")),
                 QStringList{QStringLiteral("Nejsou uvedeny povinné položky:\r\n"
                                            "není zadáno IČO zaměstnavatele\r\n"
                                            "není zadán název\r\n"
                                            "není určen typ subjektu\r\n"
                                            "není určen okres\r\n"
                                            "není určen odborový svaz\r\n"
                                            "není zadáno IČO základní organizace\r\n"
                                            "není zadán název\r\n")});
        // A refused save writes no row to either table.
        QCOMPARE(f.stored(QStringLiteral("SELECT COUNT(*) FROM SUBJ")).toInt(), 0);
        QCOMPARE(f.stored(QStringLiteral("SELECT COUNT(*) FROM ZOOS")).toInt(), 0);
    }

    void missingValuesKeepWhatWasTyped() {
        RegistrationFixture f;
        TFormIdentifikace form(*f.data);
        form.Show();
        type(form, "EditNAZEV", QStringLiteral("Žďárské strojírny"));
        type(form, "DBEditICO", QStringLiteral("   "));
        f.sink.answers = {ConfirmResult::Yes};
        QVERIFY(!form.SaveIdentification());
        // Blanks are a value: no line for the union organisation's IČO, no trimming.
        const QString info = f.sink.texts(QStringLiteral("info")).value(0);
        QVERIFY(!info.contains(QStringLiteral("IČO základní organizace")));
        QVERIFY(info.contains(QStringLiteral("IČO zaměstnavatele")));
        // The refused save leaves typed text both in the control and in the TblSUBJ field, so the
        // user only has to add what is missing.
        QCOMPARE(child<DbEdit>(form, "EditNAZEV")->text(), QStringLiteral("Žďárské strojírny"));
        QCOMPARE(f.data->TblSUBJ->fieldByName(QStringLiteral("NAZEV"))->asString(),
                 QStringLiteral("Žďárské strojírny"));
    }

    void validSaveWritesBothRowsWithTheUnion() {
        RegistrationFixture f;
        TFormIdentifikace form(*f.data);
        form.Show();
        fillRequired(form);
        f.sink.answers = {ConfirmResult::Yes};
        QVERIFY(form.SaveIdentification());
        // Exactly one message, the save question: no IČO question for valid IČOs and no info after
        // a good save.
        QCOMPARE(kinds(f.sink), QStringList{QStringLiteral("confirm")});
        // ID_SUBJ is 1 for the first row in the empty table, and ID_SVAZ 1 comes from the union
        // chosen in the other group.
        QCOMPARE(f.stored(QStringLiteral(
                              "SELECT ICO || '|' || NAZEV || '|' || ID_SVAZ || '|' || ID_INST_SUBJ || '|' || "
                              "ID_SUBJ FROM SUBJ"))
                     .toString(),
                 QStringLiteral("25596641|Strojírny Hodonín, a.s.|1|99999|1"));
        QCOMPARE(f.stored(QStringLiteral("SELECT ICO || '|' || ID_SVAZ || '|' || ID_INST_ZOOS FROM ZOOS"))
                     .toString(),
                 QStringLiteral("00006947|1|99999"));
        // Both IČOs are remembered as text, leading zeros included.
        QCOMPARE(form.rememberedEmployerICO(), QStringLiteral("25596641"));
        QCOMPARE(form.rememberedUnionICO(), QStringLiteral("00006947"));

        // Another union for the union organisation: the employer follows on the next save.
        choose(form, "DBEditSVAZ", QStringLiteral("Odborový svaz zdravotnictví"));
        // Picking in the box moves TblSVAZ to the chosen row, whose ID_SVAZ is 2.
        QCOMPARE(f.data->TblSVAZ->fieldByName(QStringLiteral("ID_SVAZ"))->asInteger(), 2);
        f.sink.clear();
        f.sink.answers = {ConfirmResult::Yes};
        QVERIFY(form.SaveIdentification());
        QCOMPARE(f.stored(QStringLiteral("SELECT ID_SVAZ FROM SUBJ")).toInt(), 2);
        QCOMPARE(f.stored(QStringLiteral("SELECT ID_SVAZ FROM ZOOS")).toInt(), 2);
        // Nothing changed since: no question, the rows stay as they are.
        f.sink.clear();
        // With nothing changed since the last save it returns true without asking anything, so no
        // answers need to be queued.
        QVERIFY(form.SaveIdentification());
        QVERIFY(f.sink.messages.isEmpty());
        QCOMPARE(f.stored(QStringLiteral("SELECT COUNT(*) FROM SUBJ")).toInt(), 1);
    }

    void invalidIcoAskedOncePerChange_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("ico");
        QTest::addColumn<QString>("question");
        // %1 is filled with the typed IČO by arg in the test; like the info text, the question
        // ends with CRLF.
        const QString employer = QStringLiteral("Je položka IČO zaměstnavatele %1 správně?\r\n");
        const QString unionOrg = QStringLiteral("Je položka IČO základní organizace %1 správně?\r\n");
        // The employer rows cover seven and nine digits, a letter, an inner space, and eight
        // digits that the form still questions.
        QTest::newRow("employer, 7 digits") << "EditICO"
                                            << "1234567" << employer;
        QTest::newRow("employer, 9 digits") << "EditICO"
                                            << "123456790" << employer;
        QTest::newRow("employer, letter") << "EditICO"
                                          << "1234A679" << employer;
        QTest::newRow("employer, space") << "EditICO"
                                         << "1234 679" << employer;
        QTest::newRow("employer, wrong digit") << "EditICO"
                                               << "12345678" << employer;
        QTest::newRow("union, 7 digits") << "DBEditICO"
                                         << "1234567" << unionOrg;
        // A trailing space is enough to draw the question, since the value is not trimmed, as
        // missingValuesKeepWhatWasTyped also shows.
        QTest::newRow("union, trailing space") << "DBEditICO"
                                               << "00006947 " << unionOrg;
    }
    void invalidIcoAskedOncePerChange() {
        QFETCH(QString, control);
        QFETCH(QString, ico);
        QFETCH(QString, question);
        RegistrationFixture f;
        TFormIdentifikace form(*f.data);
        form.Show();
        fillRequired(form);
        // fillRequired runs first so that the IČO under test is the only thing left for the save
        // to question.
        type(form, qPrintable(control), ico);

        // "Ne" to the IČO question keeps the user in step 1 with nothing saved.
        f.sink.answers = {ConfirmResult::Yes, ConfirmResult::No};
        QVERIFY(!form.SaveIdentification());
        // The extra parentheses keep the comma inside the braced list from splitting the macro's
        // arguments.
        QCOMPARE(f.sink.texts(QStringLiteral("confirm")), (QStringList{kSaveQuestion, question.arg(ico)}));
        QCOMPARE(f.stored(QStringLiteral("SELECT COUNT(*) FROM SUBJ")).toInt(), 0);
        QCOMPARE(child<DbEdit>(form, qPrintable(control))->text(), ico);

        // Escape is not "Ano" either.
        f.sink.clear();
        f.sink.answers = {ConfirmResult::Yes, ConfirmResult::Cancel};
        QVERIFY(!form.SaveIdentification());

        // "Ano" saves it.
        f.sink.clear();
        f.sink.answers = {ConfirmResult::Yes, ConfirmResult::Yes};
        QVERIFY(form.SaveIdentification());
        // Both questions were asked again on this attempt; the earlier declines did not mark the
        // IČO as accepted.
        QCOMPARE(f.sink.texts(QStringLiteral("confirm")).size(), 2);
        const QString table =
            control == QLatin1String("EditICO") ? QStringLiteral("SUBJ") : QStringLiteral("ZOOS");
        // Stored exactly as typed, so "1234A679" or "00006947 " reach the column unchanged.
        QCOMPARE(f.stored(QStringLiteral("SELECT ICO FROM ") + table).toString(), ico);

        // The same IČO is not asked about again, however often the step is left.
        for (int i = 0; i < 2; ++i) {
            f.sink.clear();
            // No answers are queued, and the check expects no message at all, not even the save
            // question.
            QVERIFY(form.SaveIdentification());
            QVERIFY(f.sink.messages.isEmpty());
        }
        // A change to another invalid IČO asks again.
        type(form, qPrintable(control), QStringLiteral("1111"));
        f.sink.clear();
        f.sink.answers = {ConfirmResult::Yes, ConfirmResult::No};
        QVERIFY(!form.SaveIdentification());
        QCOMPARE(f.sink.texts(QStringLiteral("confirm")).value(1), question.arg(QStringLiteral("1111")));
    }

    void declinedSaveDiscardsAndStays() {
        RegistrationFixture f;
        TFormIdentifikace form(*f.data);
        form.Show();
        // On an empty start, "Ne" drops the new rows and starts new ones.
        type(form, "EditNAZEV", QStringLiteral("Zahozeno"));
        f.sink.answers = {ConfirmResult::No};
        QVERIFY(!form.SaveIdentification());
        // The discarded text is gone from the control as well as from the row.
        QCOMPARE(child<DbEdit>(form, "EditNAZEV")->text(), QString());
        QCOMPARE(f.data->TblSUBJ->state(), DatasetState::Insert);
        // recordCount counts the fresh new row, so it is 1 while nothing is stored.
        QCOMPARE(f.data->TblSUBJ->recordCount(), 1);
        QCOMPARE(f.data->TblZOOS->state(), DatasetState::Insert);

        // Saved rows: "Ne" brings the saved values back; leaving again validates the saved rows.
        fillRequired(form);
        f.sink.answers = {ConfirmResult::Yes};
        QVERIFY(form.SaveIdentification());
        type(form, "EditNAZEV", QStringLiteral("Jiný název"));
        // Neither fillRequired nor the saved row sets DBEditOBEC, so after "Ne" it must return to
        // empty.
        type(form, "DBEditOBEC", QStringLiteral("Brno"));
        f.sink.clear();
        f.sink.answers = {ConfirmResult::No};
        QVERIFY(!form.SaveIdentification());
        QCOMPARE(f.sink.texts(QStringLiteral("confirm")), QStringList{kSaveQuestion});
        QCOMPARE(child<DbEdit>(form, "EditNAZEV")->text(), QStringLiteral("Strojírny Hodonín, a.s."));
        QCOMPARE(child<DbEdit>(form, "DBEditOBEC")->text(), QString());
        // After the revert TblSUBJ holds no pending change, which is why the next save below asks
        // nothing.
        QVERIFY(!f.data->TblSUBJ->isModified());
        f.sink.clear();
        QVERIFY(form.SaveIdentification());
        QVERIFY(f.sink.messages.isEmpty());
        QCOMPARE(f.stored(QStringLiteral("SELECT NAZEV FROM SUBJ")).toString(),
                 QStringLiteral("Strojírny Hodonín, a.s."));
    }

    void associationBoxRule() {
        RegistrationFixture f;
        TFormIdentifikace form(*f.data);
        form.Show();
        auto* member = child<DbCheckBox>(form, "DBEditCLEN_SVAZPOD");
        auto* association = child<DbLookupComboBox>(form, "DBEditSVAZPOD");
        QVERIFY(!member->isChecked()); // empty shows unchecked
        QVERIFY(!association->isEnabled());
        QTest::mouseClick(member, Qt::LeftButton, {}, QPoint(6, member->height() / 2));
        QVERIFY(member->isChecked());
        QVERIFY(association->isEnabled());
        choose(form, "DBEditSVAZPOD", QStringLiteral("Svaz průmyslu"));
        Field* idSvazpod = f.data->TblSUBJ->fieldByName(QStringLiteral("ID_SVAZPOD"));
        // In the delivered data "Svaz průmyslu" has ID_SVAZPOD 1.
        QCOMPARE(idSvazpod->asInteger(), 1);
        // Unchecking empties "Zaměst. svaz" at once and disables it; the key works as the mouse.
        member->setFocus();
        // Space toggles the focused check box, the keyboard path to the same handler as the click.
        QTest::keyClick(member, Qt::Key_Space);
        QVERIFY(!member->isChecked());
        QVERIFY(idSvazpod->isNull());
        // -1 means the box shows no row at all.
        QCOMPARE(association->currentIndex(), -1);
        QVERIFY(!association->isEnabled());
        // Checked again: enabled, still empty.
        QTest::mouseClick(member, Qt::LeftButton, {}, QPoint(6, member->height() / 2));
        QVERIFY(association->isEnabled());
        // Checking the box again does not bring back the earlier choice.
        QVERIFY(idSvazpod->isNull());
    }

    void unionChoiceMovesTheUnionList() {
        RegistrationFixture f;
        TFormIdentifikace form(*f.data);
        form.Show();
        // Moving TblSVAZ to its first row first proves that the box, and not an earlier position,
        // moves the cursor.
        f.data->TblSVAZ->first();
        auto* box = child<DbLookupComboBox>(form, "DBEditSVAZ");
        // Search as you type in the closed box.
        box->setFocus();
        // Typing the prefix into the closed box selects the matching union, row 4, and both the
        // ZOOS field and the TblSVAZ cursor follow it.
        typeText(box, QStringLiteral("Odborový svaz s"));
        QCOMPARE(f.data->TblZOOS->fieldByName(QStringLiteral("ID_SVAZ"))->asInteger(), 4);
        QCOMPARE(f.data->TblSVAZ->fieldByName(QStringLiteral("ID_SVAZ"))->asInteger(), 4);
        // The list is in Czech collation ("Č" after "C", before "D").
        QStringList shown;
        for (int i = 0; i < box->count(); ++i)
            shown << box->itemText(i);
        // In plain code-point order a name starting with Č (U+010C) would sort after every name
        // beginning with an ASCII letter, such as "Odborový…", so seeing it first shows that the
        // list is not sorted that way.
        QCOMPARE(shown.first(), QStringLiteral("Českomoravský odborový svaz pracovníků školství"));
        // Showing the step again positions the list on the chosen union.
        f.data->TblSVAZ->first();
        // Show puts TblSVAZ back on ID_SVAZ 4, the union stored in ZOOS, after the cursor was
        // moved away.
        form.Show();
        QCOMPARE(f.data->TblSVAZ->fieldByName(QStringLiteral("ID_SVAZ"))->asInteger(), 4);
    }

    void dropDownByKeyboard() {
        RegistrationFixture f;
        TFormIdentifikace form(*f.data);
        form.resize(900, 700);
        form.Show();
        // The drop-down and key handling below need a window that is actually shown.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        choose(form, "EditNUTS", QStringLiteral("CZ0645"));
        auto* box = child<DbLookupComboBox>(form, "EditNUTS");
        QCOMPARE(box->currentText(), QStringLiteral("CZ0645 Hodonín"));
        box->setFocus();
        // Alt+Down opens the list: the columns "Kód" and "Název", the code-and-name text not repeated.
        QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
        // qobject_cast yields null if the list is not a QTableView, so QVERIFY fails instead of
        // crashing.
        auto* view = qobject_cast<QTableView*>(box->view());
        QVERIFY(view && view->isVisible());
        QStringList shownColumns;
        // Only columns that are not hidden are collected, so a hidden column with the joined
        // code-and-name text does not count.
        for (int c = 0; c < view->model()->columnCount(); ++c)
            if (!view->isColumnHidden(c))
                shownColumns << view->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(shownColumns, (QStringList{QStringLiteral("Kód"), QStringLiteral("Název")}));
        // Down and Enter choose the next district.
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Return);
        // QTRY_VERIFY polls until the list has closed, since it may hide only after the event loop
        // runs.
        QTRY_VERIFY(!view->isVisible());
        QCOMPARE(box->currentText(), QStringLiteral("CZ0646 Vyškov"));
        // The Vyškov row's key, 61, is written to ID_NUTS4 of the employer row.
        QCOMPARE(f.data->TblSUBJ->fieldByName(QStringLiteral("ID_NUTS4"))->asInteger(), 61);
    }

    void rowOfAnotherInstallationIsRefused() {
        // The fixture runs these two INSERTs: a SUBJ row with ID_INST_SUBJ 12345 and a ZOOS row
        // with 99999, the value new rows get.
        RegistrationFixture f(QStringLiteral(
            "INSERT INTO SUBJ (ID_SUBJ, ID_INST_SUBJ, ICO, NAZEV, ID_TYPSUBJ, ID_NUTS4, ID_SVAZ) "
            "VALUES (7, 12345, '25596641', 'Cizí', 1, 1, 1);"
            "INSERT INTO ZOOS (ID_ZOOS, ID_INST_ZOOS, ID_SVAZ, ICO, NAZEV) VALUES (1, 99999, 1, '00006947', "
            "'ZO');"));
        TFormIdentifikace form(*f.data);
        form.Show();
        // Show loads the existing row instead of starting a new one.
        QCOMPARE(child<DbEdit>(form, "EditNAZEV")->text(), QStringLiteral("Cizí"));
        type(form, "EditNAZEV", QStringLiteral("Cizí upravený"));
        f.sink.answers = {ConfirmResult::Yes};
        QVERIFY(!form.SaveIdentification());
        QCOMPARE(f.sink.errors(),
                 QStringList{QStringLiteral("Záznam může upravovat pouze jeho zakladatel.")});
        // The refused save keeps the edited text in the control while the stored name stays
        // "Cizí".
        QCOMPARE(child<DbEdit>(form, "EditNAZEV")->text(), QStringLiteral("Cizí upravený"));
        QCOMPARE(f.stored(QStringLiteral("SELECT NAZEV FROM SUBJ")).toString(), QStringLiteral("Cizí"));
    }

    void badInputIsRefusedWhereTyped() {
        RegistrationFixture f;
        TFormIdentifikace form(*f.data);
        form.Show();
        type(form, "EditNAZEV", QStringLiteral("Dobrý"));
        auto* name = child<DbEdit>(form, "EditNAZEV");
        // The name column refuses "中": one error, and both the control and the field keep "Dobrý".
        typeText(name, QStringLiteral("中"));
        QCOMPARE(f.sink.errors().size(), 1);
        QCOMPARE(name->text(), QStringLiteral("Dobrý"));
        QCOMPARE(f.data->TblSUBJ->fieldByName(QStringLiteral("NAZEV"))->asString(), QStringLiteral("Dobrý"));
        // A text longer than its column (ICO: 12 characters), pasted: refused whole, with the reason.
        auto* ico = child<DbEdit>(form, "EditICO");
        type(form, "EditICO", QStringLiteral("25596641"));
        // insert works like a paste: 8 existing plus 10 new characters make 18, over the 12 the
        // column allows, so the whole insert is refused and the reason names 12.
        ico->insert(QStringLiteral("0123456789"));
        QCOMPARE(ico->text(), QStringLiteral("25596641"));
        // The second error, since the first came from "中".
        QCOMPARE(f.sink.errors().value(1), QStringLiteral("Text je delší než 12 znaků."));
        QCOMPARE(f.data->TblSUBJ->fieldByName(QStringLiteral("ICO"))->asString(), QStringLiteral("25596641"));
    }

    void keyboardAndNames() {
        RegistrationFixture f;
        TFormIdentifikace form(*f.data);
        form.resize(900, 700);
        form.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Tab in reading order through every control, the button last.
        const QStringList expected = {"DBEditTYPSUBJ", "EditICO",    "EditNAZEV", "EditULICE",
                                      "EditMESTO",     "EditPSC",    "EditNUTS",  "DBEditCLEN_SVAZPOD",
                                      "DBEditSVAZPOD", "DBEditSVAZ", "DBEditICO", "DBEditNAZEV",
                                      "DBEditULICE",   "DBEditOBEC", "DBEditPSC", "DBEditNUTS4",
                                      "BtnOK"};
        QStringList chain;
        QWidget* w = child<QWidget>(form, "DBEditTYPSUBJ");
        // The loop bound stops the walk even if the focus chain cycles, and chain is compared with
        // expected, so any extra or missing name fails.
        for (int i = 0; i < expected.size() && w; ++i) {
            chain << w->objectName();
            // The do-while always moves at least once, skips widgets without Tab focus such as
            // labels, and stops at the form itself; disabled widgets are not skipped, which is why
            // DBEditSVAZPOD is listed.
            do
                w = w->nextInFocusChain();
            while (w && !(w->focusPolicy() & Qt::TabFocus) && w != &form);
        }
        // "Zaměst. svaz" is disabled until the box is checked, yet keeps its place in the chain.
        QCOMPARE(chain, expected);
        // Enter moves to the next field.
        auto* ico = child<DbEdit>(form, "EditICO");
        ico->setFocus();
        // Enter in EditICO moves focus to EditNAZEV, the next field in the list above.
        QTest::keyClick(ico, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(form, "EditNAZEV"));
        // Past the employer group (its last box disabled while unchecked): the union's first field.
        auto* member = child<QWidget>(form, "DBEditCLEN_SVAZPOD");
        member->setFocus();
        // Unlike the Tab walk, Enter passes over DBEditSVAZPOD, which is disabled because the box
        // starts unchecked, as associationBoxRule shows.
        QTest::keyClick(member, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(form, "DBEditSVAZ"));
        // From the last field to the button.
        auto* district = child<QWidget>(form, "DBEditNUTS4");
        district->setFocus();
        QTest::keyClick(district, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(form, "BtnOK"));
        // Names: the label's text, without the star and the mnemonic marker.
        QCOMPARE(ico->accessibleName(), QStringLiteral("IČO"));
        // Required fields get "povinná položka" as their description, and optional ones like
        // EditULICE get an empty one.
        QCOMPARE(ico->accessibleDescription(), QStringLiteral("povinná položka"));
        QCOMPARE(child<QWidget>(form, "EditULICE")->accessibleDescription(), QString());
        // What a screen reader reads: the label's text for an editor, the title for a group.
        QAccessibleInterface* icoName = QAccessible::queryAccessibleInterface(ico);
        QVERIFY(icoName);
        QCOMPARE(icoName->text(QAccessible::Name), QStringLiteral("IČO"));
        QAccessibleInterface* group =
            QAccessible::queryAccessibleInterface(child<QWidget>(form, "GroupZOOS"));
        QVERIFY(group);
        QCOMPARE(group->text(QAccessible::Name), QStringLiteral("Identifikační údaje základní organizace"));
        QCOMPARE(child<QWidget>(form, "EditMESTO")->accessibleName(), QStringLiteral("Město (obec)"));
        QCOMPARE(child<QWidget>(form, "DBEditNUTS4")->accessibleName(), QStringLiteral("Okres (LAU 1)"));
        QCOMPARE(child<QPushButton>(form, "BtnOK")->text(), QStringLiteral("&Uložit změny"));
        QCOMPARE(child<QLabel>(form, "LabelPovinne")->text(), QStringLiteral("* povinné položky"));
        QCOMPARE(child<QLabel>(form, "StarEditICO")->text(), QStringLiteral("*"));
        QVERIFY(!form.findChild<QLabel*>(QStringLiteral("StarEditULICE")));
        // Every label mnemonic is used once.
        QStringList mnemonics;
        for (QLabel* label : form.findChildren<QLabel*>()) {
            const int amp = int(label->text().indexOf(QLatin1Char('&')));
            if (amp >= 0)
                mnemonics << label->text().mid(amp + 1, 1).toUpper();
        }
        mnemonics << QStringLiteral("U");
        // The set is as large as the list only if no letter appears twice.
        QCOMPARE(QSet<QString>(mnemonics.begin(), mnemonics.end()).size(), mnemonics.size());
    }

    void mainWindowLeavesStepOneOnlyAfterValidSave() {
        RegistrationFixture f;
        TFormMain main(*f.data);
        InstallIdentificationStep(main, *f.data);
        main.setWindowState(Qt::WindowNoState);
        main.resize(1024, 700);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // The main window starts on step 1 with the identification form as its active subwindow.
        QCOMPARE(main.currentStep(), 1);
        TFormIdentifikace* form = IdentificationForm(main);
        QVERIFY(form);
        QCOMPARE(main.clientArea()->activeSubWindow()->widget(), form);
        QVERIFY(!main.findChild<QWidget*>(QStringLiteral("FormStepPending1")));

        // "Další" with nothing typed: the missing values, still step 1.
        f.sink.answers = {ConfirmResult::Yes};
        // "Další" runs the same save check: Yes to the save question, then the missing-values
        // info, and the step stays 1.
        main.LabelDalsiClick();
        QCOMPARE(main.currentStep(), 1);
        QCOMPARE(f.sink.texts(QStringLiteral("info")).size(), 1);
        // The menu is held the same way.
        f.sink.answers = {ConfirmResult::Yes};
        main.LabelOdeslaniDatClick();
        QCOMPARE(main.currentStep(), 1);

        fillRequired(*form);
        // "Uložit změny" saves and switches to step 2.
        f.sink.clear();
        f.sink.answers = {ConfirmResult::Yes};
        // A real click on the button, so the form's own handler saves and moves the main window
        // on.
        QTest::mouseClick(child<QPushButton>(*form, "BtnOK"), Qt::LeftButton);
        QCOMPARE(main.currentStep(), 2);
        QCOMPARE(f.sink.texts(QStringLiteral("info")), QStringList());
        QCOMPARE(f.stored(QStringLiteral("SELECT COUNT(*) FROM SUBJ")).toInt(), 1);
        QCOMPARE(f.stored(QStringLiteral("SELECT COUNT(*) FROM ZOOS")).toInt(), 1);

        // Back in step 1, the same form, shown with the saved rows.
        main.LabelZpetClick();
        QCOMPARE(main.currentStep(), 1);
        // Going back reuses the same form object and does not build a second one inside it.
        QCOMPARE(IdentificationForm(main), form);
        QCOMPARE(form->findChildren<TFormIdentifikace*>().size(), 0);
        // The form shows the saved IČO after returning to step 1.
        QCOMPARE(child<DbEdit>(*form, "EditICO")->text(), QStringLiteral("25596641"));
    }

    // Closing the program on step 1 with unsaved input: saved, discarded or kept, as the user says.
    void closingOnStepOneAsksAboutUnsavedInput_data() {
        QTest::addColumn<QList<ConfirmResult>>("answers");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("employers");
        const QString quit = QStringLiteral("Chcete program ukončit?");
        const QString save = QStringLiteral("Přejete si uložit provedené změny?");
        // The first answer replies to the quit question, the second to the save question.
        QTest::newRow("saved") << QList<ConfirmResult>{ConfirmResult::Yes, ConfirmResult::Yes}
                               << QStringList{quit, save} << true << 1;
        QTest::newRow("discarded") << QList<ConfirmResult>{ConfirmResult::Yes, ConfirmResult::No}
                                   << QStringList{quit, save} << true << 0;
        QTest::newRow("Esc keeps the program open")
            << QList<ConfirmResult>{ConfirmResult::Yes, ConfirmResult::Cancel} << QStringList{quit, save}
            << false << 0;
        // "Ne" to quitting ends the close before the save question is ever asked.
        QTest::newRow("not closing") << QList<ConfirmResult>{ConfirmResult::No} << QStringList{quit} << false
                                     << 0;
    }

    void closingOnStepOneAsksAboutUnsavedInput() {
        QFETCH(QList<ConfirmResult>, answers);
        QFETCH(QStringList, questions);
        QFETCH(bool, closes);
        QFETCH(int, employers);
        RegistrationFixture f;
        TFormMain main(*f.data);
        InstallIdentificationStep(main, *f.data);
        main.setWindowState(Qt::WindowNoState);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        TFormIdentifikace* form = IdentificationForm(main);
        QVERIFY(form);
        fillRequired(*form);
        f.sink.clear();
        f.sink.answers = answers;
        // QWidget::close returns whether the window actually closed.
        QCOMPARE(main.close(), closes);
        QCOMPARE(f.sink.texts(QStringLiteral("confirm")), questions);
        // Only the "saved" row writes the employer row; discard, Esc and not closing all leave
        // SUBJ empty.
        QCOMPARE(f.stored(QStringLiteral("SELECT COUNT(*) FROM SUBJ")).toInt(), employers);
        // Kept open: what was typed is still there.
        if (!closes)
            QCOMPARE(child<DbEdit>(*form, "EditICO")->text(), QStringLiteral("25596641"));
        // Saved and nothing typed since: closing asks only whether to close.
        if (employers == 1) {
            // A new main window on the same data loads the stored rows with nothing pending, so
            // only the quit question is expected.
            TFormMain again(*f.data);
            InstallIdentificationStep(again, *f.data);
            again.show();
            f.sink.clear();
            f.sink.answers = {ConfirmResult::Yes};
            QVERIFY(again.close());
            QCOMPARE(f.sink.texts(QStringLiteral("confirm")),
                     QStringList{QStringLiteral("Chcete program ukončit?")});
        }
    }
};

QTEST_MAIN(TestIdentification)
#include "test_identification.moc"

// The employer and union-organisation editors, the code-list pickers and the notes window on a copy of
// the delivered database: required values, the IČO tests, correction mode, the close query, the code
// lists linked to the chosen union only while the editor is open, the pickers' pending-change rule and
// the notes window's results.

#include "app/db_widgets.h"
#include "forms/data_grid.h"
#include "forms/form_codelist_pick.h"
#include "forms/form_ks_memo.h"
#include "forms/form_subj_edit.h"
#include "forms/form_zoos_edit.h"
#include "gui/gui_fixture.h"
#include "registration_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using namespace mero;
using namespace mero::test;

namespace {

// The one question the close query asks when the editor leaves with unsaved changes.
// employerCloseQuery expects it both after Esc in a field and after the close box.
const QString kSaveQuestion = QStringLiteral("Přejete si uložit provedené změny?");

// An employer and a union organisation of this installation, saved; the data module on their rows.
const char* const kSavedRows =
    "INSERT INTO SUBJ (ID_SUBJ, ID_INST_SUBJ, ID_SVAZ, ICO, NAZEV, ID_TYPSUBJ, ID_NUTS4) "
    "VALUES (1, 99999, 1, '25596641', 'Strojírny', 1, 60);"
    "INSERT INTO ZOOS (ID_ZOOS, ID_INST_ZOOS, ID_SVAZ, ICO, NAZEV, KOD_ODVINTER1, KOD_REGINTER) "
    "VALUES (1, 99999, 1, '00006947', 'ZO OS KOVO', '03', 'M');";

// Finds a named descendant control. A missing name stops the whole run with qFatal, so a renamed
// control fails at once instead of passing a null pointer on to later calls.
template <class T> T* child(QWidget& w, const char* name) {
    T* found = w.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

// Replaces an edit's text the way a user would: focus, select all, Delete, then typeText key by
// key. The editor's own key handling therefore runs, such as refusing letters in number columns,
// which employerCancelAndAssociation relies on.
void type(QWidget& form, const char* name, const QString& text) {
    auto* edit = child<DbEdit>(form, name);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    typeText(edit, text);
}

// Picks the first item whose text starts with the given prefix, then emits activated itself,
// because setCurrentIndex alone does not emit it. A failing QVERIFY2 records the failure and
// returns only from this helper; the calling test goes on.
void choose(QWidget& form, const char* name, const QString& text) {
    auto* box = child<DbLookupComboBox>(form, name);
    const int index = box->findText(text, Qt::MatchStartsWith);
    QVERIFY2(index >= 0, qPrintable(text));
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

// Item texts in index order, used to compare a code list before and after the union changes.
QStringList items(QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Left-clicks a named push button inside the given window. Through child, a missing button stops
// the run.
void press(QWidget* modal, const char* button) {
    QTest::mouseClick(child<QPushButton>(*modal, button), Qt::LeftButton);
}

} // namespace

// Each slot builds its own RegistrationFixture, so every test starts from a fresh copy of the
// database and an empty message sink. Each slot ending in _data feeds its rows to the slot of the
// same name without the suffix.
class TestRegistrationEditors : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ---- employer editor -------------------------------------------------------------------
    void employerRequiredValuesInOrder() {
        // With no SQL, SUBJ holds no rows, so append gives a blank row and every required item is
        // missing.
        RegistrationFixture f;
        f.data->TblSUBJ->append();
        TFormSUBJEdit editor(*f.data);
        QCOMPARE(editor.windowTitle(), QStringLiteral("Zaměstnavatel"));
        editor.show();
        press(&editor, "BtnOK");
        // All five missing items arrive in one info message, in this order, each ending in CR LF.
        // The editor stays open and the file still has no SUBJ row.
        QCOMPARE(
            f.sink.texts(QStringLiteral("info")),
            QStringList{QStringLiteral("Nejsou uvedeny povinné položky:\r\nnení určen odborový svaz\r\n"
                                       "není zadáno IČO\r\nnení zadán název\r\nnení určen typ subjektu\r\n"
                                       "není určen okres\r\n")});
        QVERIFY(editor.isVisible());
        QCOMPARE(f.stored(QStringLiteral("SELECT COUNT(*) FROM SUBJ")).toInt(), 0);
    }

    // Each row gives the IČO typed, the answer queued for the next confirm, the expected message
    // kind and text, and whether the new name ends up saved. An all-blank IČO counts as not
    // filled: the user is asked and may go on. Surrounding spaces are trimmed before the check,
    // unlike in the union editor (see unionIcoQuestion).
    void employerIcoTest_data() {
        QTest::addColumn<QString>("ico");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("saved");
        const QString empty = QStringLiteral("Položka IČO není vyplněna, chcete přesto pokračovat?");
        const QString wrong = QStringLiteral("Položka IČO je vyplněna chybně. Opravte ji, prosím.");
        QTest::newRow("blanks, Ne") << "   " << int(ConfirmResult::No) << "confirm" << empty << false;
        QTest::newRow("blanks, Ano") << "   " << int(ConfirmResult::Yes) << "confirm" << empty << true;
        QTest::newRow("invalid") << "12345678" << int(ConfirmResult::Yes) << "error" << wrong << false;
        QTest::newRow("9 characters") << "123456790" << int(ConfirmResult::Yes) << "error" << wrong << false;
        QTest::newRow("valid after trimming") << " 12345679 " << int(ConfirmResult::Yes) << ""
                                              << "" << true;
    }
    void employerIcoTest() {
        QFETCH(QString, ico);
        QFETCH(int, answer);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(bool, saved);
        RegistrationFixture f(QString::fromUtf8(kSavedRows));
        TFormSUBJEdit editor(*f.data);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        type(editor, "DBEditICO", ico);
        type(editor, "DBEditNAZEV", QStringLiteral("Nový název"));
        // Queued answers reply to confirm dialogs in order. One is enough, since at most one
        // question comes per press.
        f.sink.answers = {ConfirmResult(answer)};
        press(&editor, "BtnOK");
        if (kind.isEmpty())
            QVERIFY(f.sink.messages.isEmpty());
        else
            QCOMPARE(f.sink.texts(kind), QStringList{message});
        QVERIFY(f.sink.texts(QStringLiteral("info")).isEmpty()); // blanks are not a missing value
        // When saved, the editor hides with Accepted and NAZEV holds the new name. Otherwise it
        // stays open, result() is still QDialog's initial Rejected, and the file keeps
        // "Strojírny".
        QCOMPARE(editor.isVisible(), !saved);
        QCOMPARE(editor.result(), saved ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(f.stored(QStringLiteral("SELECT NAZEV FROM SUBJ")).toString(),
                 saved ? QStringLiteral("Nový název") : QStringLiteral("Strojírny"));
        // After a refused or declined IČO, the focus goes back to the IČO field for correction.
        if (!saved)
            QCOMPARE(QApplication::focusWidget(), child<QWidget>(editor, "DBEditICO"));
    }

    void correctionModeClosesByItselfOnValidIco() {
        RegistrationFixture f(QString::fromUtf8(kSavedRows));
        // The caller holds the SUBJ row in edit mode with OBEC changed, as before a correction
        // call. With true, EditEmployer finds IČO 25596641 valid and returns Accepted without a
        // message. No modal handler is registered here.
        f.data->TblSUBJ->edit();
        f.data->TblSUBJ->fieldByName(QStringLiteral("OBEC"))->setValue(QStringLiteral("Hodonín"));
        QCOMPARE(TFormSUBJEdit::EditEmployer(*f.data, true), int(QDialog::Accepted));
        QVERIFY(f.sink.messages.isEmpty());
        // Nothing saved: the pending change is still the caller's.
        QVERIFY(f.data->TblSUBJ->isModified());
        QVERIFY(f.stored(QStringLiteral("SELECT OBEC FROM SUBJ")).isNull());
    }

    void correctionModeKeepsAnInvalidIcoOpen() {
        // The stored IČO '1234' is invalid, so correction mode reports the error and then shows
        // the editor as a modal.
        RegistrationFixture f(
            QStringLiteral("INSERT INTO SUBJ (ID_SUBJ, ID_INST_SUBJ, ID_SVAZ, ICO, NAZEV, ID_TYPSUBJ, "
                           "ID_NUTS4) VALUES (1, 99999, 1, '1234', 'Strojírny', 1, 60);"));
        bool focusOnIco = false;
        // The handler's work is delayed 50 ms on a timer owned by the modal, so the keys are typed
        // while the dialog's own event loop runs. focusOnIco records whether the editor opened
        // with the focus on IČO.
        onNextModal([&](QWidget* modal) {
            // Correction mode is over once the editor has appeared: a valid IČO now saves with "Uložit".
            QTimer::singleShot(50, modal, [&, modal] {
                focusOnIco = QApplication::focusWidget() == child<QWidget>(*modal, "DBEditICO");
                type(*modal, "DBEditICO", QStringLiteral("12345679"));
                press(modal, "BtnOK");
            });
        });
        // Accepted comes only from the handler's valid IČO being saved with BtnOK. The single
        // error is the one shown before the editor appeared.
        QCOMPARE(TFormSUBJEdit::EditEmployer(*f.data, true), int(QDialog::Accepted));
        QCOMPARE(f.sink.errors(),
                 QStringList{QStringLiteral("Položka IČO je vyplněna chybně. Opravte ji, prosím.")});
        QVERIFY(focusOnIco);
        QCOMPARE(f.stored(QStringLiteral("SELECT ICO FROM SUBJ")).toString(), QStringLiteral("12345679"));
    }

    // Yes saves OBEC "Brno" and accepts. No discards and rejects. Cancel keeps the editor open
    // with the change pending. "stored" is OBEC read through IFNULL, so NULL compares as an empty
    // string.
    void employerCloseQuery_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("stored");
        QTest::newRow("Ano saves") << int(ConfirmResult::Yes) << true << int(QDialog::Accepted) << "Brno";
        QTest::newRow("Ne discards") << int(ConfirmResult::No) << true << int(QDialog::Rejected) << "";
        QTest::newRow("Esc stays") << int(ConfirmResult::Cancel) << false << int(QDialog::Rejected) << "";
    }
    void employerCloseQuery() {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QFETCH(int, result);
        QFETCH(QString, stored);
        RegistrationFixture f(QString::fromUtf8(kSavedRows));
        TFormSUBJEdit editor(*f.data);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        type(editor, "DBEditOBEC", QStringLiteral("Brno"));
        f.sink.answers = {ConfirmResult(answer)};
        // Esc in a field: the value is written, then the close query runs.
        QTest::keyClick(child<QWidget>(editor, "DBEditOBEC"), Qt::Key_Escape);
        // Exactly one question is asked, whichever answer follows.
        QCOMPARE(f.sink.texts(QStringLiteral("confirm")), QStringList{kSaveQuestion});
        QCOMPARE(editor.isVisible(), !closed);
        if (closed)
            QCOMPARE(editor.result(), result);
        QCOMPARE(f.stored(QStringLiteral("SELECT IFNULL(OBEC, '') FROM SUBJ")).toString(), stored);
        // The row stays modified only while the editor is still open. Both Yes and No end the
        // pending change.
        QCOMPARE(f.data->TblSUBJ->isModified(), !closed);
        if (!closed) {
            // The close box asks the same; without changes nothing is asked.
            f.sink.clear();
            // Only the Cancel row reaches here. The answer No lets the close box shut the editor.
            f.sink.answers = {ConfirmResult::No};
            editor.close();
            QVERIFY(!editor.isVisible());
            QCOMPARE(f.sink.texts(QStringLiteral("confirm")), QStringList{kSaveQuestion});
        }
    }

    void employerCancelAndAssociation() {
        RegistrationFixture f(QString::fromUtf8(kSavedRows));
        TFormSUBJEdit editor(*f.data);
        editor.show();
        // The saved row has no association membership, so the association box starts disabled.
        auto* member = child<DbCheckBox>(editor, "DBEditCLEN_SVAZPOD");
        auto* association = child<DbLookupComboBox>(editor, "DBEditSVAZPOD");
        QVERIFY(!association->isEnabled());
        // The click lands 6 pixels from the left edge at mid-height, on the check indicator.
        QTest::mouseClick(member, Qt::LeftButton, {}, QPoint(6, member->height() / 2));
        QVERIFY(member->isChecked());
        QVERIFY(association->isEnabled());
        choose(editor, "DBEditSVAZPOD", QStringLiteral("Sdružení"));
        // In the delivered database, the item starting "Sdružení" has ID_SVAZPOD 2.
        QCOMPARE(f.data->TblSUBJ->fieldByName(QStringLiteral("ID_SVAZPOD"))->asInteger(), 2);
        // Unticking also clears ID_SVAZPOD, not only the box's enabled state.
        QTest::mouseClick(member, Qt::LeftButton, {}, QPoint(6, member->height() / 2));
        QVERIFY(f.data->TblSUBJ->fieldByName(QStringLiteral("ID_SVAZPOD"))->isNull());
        QVERIFY(!association->isEnabled());
        // Letters in a number column are refused where typed, with the reason.
        type(editor, "DBEditPOCPF", QStringLiteral("12x"));
        // The 'x' is refused as it is typed, so the field and the column both hold 12. The single
        // error quotes the whole text typed.
        QCOMPARE(child<DbEdit>(editor, "DBEditPOCPF")->text(), QStringLiteral("12"));
        QCOMPARE(f.data->TblSUBJ->fieldByName(QStringLiteral("POCPF"))->asInteger(), 12);
        QCOMPARE(f.sink.errors(), QStringList{QStringLiteral("'12x' není platné celé číslo.")});
        // "Zrušit" drops every change without a question.
        press(&editor, "BtnCancel");
        QVERIFY(!editor.isVisible());
        QCOMPARE(editor.result(), int(QDialog::Rejected));
        QVERIFY(f.sink.texts(QStringLiteral("confirm")).isEmpty());
        // Cancel also takes the dataset out of edit mode, and POCPF stays NULL in the file.
        QVERIFY(!f.data->TblSUBJ->isEditing());
        QVERIFY(f.stored(QStringLiteral("SELECT POCPF FROM SUBJ")).isNull());
        // The editor object still exists after closing, so its controls can still be checked.
        QCOMPARE(child<QWidget>(editor, "DBEditKATP")->accessibleName(), QStringLiteral("Počet zaměst."));
    }

    void employerOfAnotherInstallation() {
        // ID_INST_SUBJ 12345 is not this installation's 99999. OK reports that only the creator
        // may edit, keeps the editor open with the typed name, and leaves Cancel as the way out.
        RegistrationFixture f(
            QStringLiteral("INSERT INTO SUBJ (ID_SUBJ, ID_INST_SUBJ, ID_SVAZ, ICO, NAZEV, ID_TYPSUBJ, "
                           "ID_NUTS4) VALUES (3, 12345, 1, '25596641', 'Cizí', 1, 60);"));
        TFormSUBJEdit editor(*f.data);
        editor.show();
        type(editor, "DBEditNAZEV", QStringLiteral("Upraveno"));
        press(&editor, "BtnOK");
        QCOMPARE(f.sink.errors(),
                 QStringList{QStringLiteral("Záznam může upravovat pouze jeho zakladatel.")});
        QVERIFY(editor.isVisible());
        QCOMPARE(child<DbEdit>(editor, "DBEditNAZEV")->text(), QStringLiteral("Upraveno"));
        press(&editor, "BtnCancel");
    }

    // The expected Tab order of each editor, from the first control to the two buttons.
    // DBEditSVAZPOD keeps its place although it is disabled on the saved row.
    void editorsKeyboard_data() {
        QTest::addColumn<bool>("employer");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("employer")
            << true
            << QStringList{
                   "DBEditSVAZ",  "DBEditICO",          "DBEditNAZEV",   "DBEditULICE",   "DBEditOBEC",
                   "DBEditPSC",   "DBEditCLEN_SVAZPOD", "DBEditSVAZPOD", "DBEditTYPSUBJ", "DBEditNACE",
                   "DBEditFORMA", "DBEditDRVLST",       "DBEditNUTS4",   "DBEditKATP",    "DBEditPOCP",
                   "DBEditPOCPF", "DBEditPOCPDU",       "DBEditPOCPCPU", "BtnOK",         "BtnCancel"};
        QTest::newRow("union organisation")
            << false << QStringList{"DBEditSVAZ",      "DBEditKOD",       "DBEditICO",      "DBEditNAZEV",
                                    "DBEditULICE",     "DBEditOBEC",      "DBEditPSC",      "DBEditNUTS4",
                                    "DBEditODVINTER1", "DBEditODVINTER2", "DBEditREGINTER", "DBEditCININTER",
                                    "BtnOK",           "BtnCancel"};
    }
    void editorsKeyboard() {
        QFETCH(bool, employer);
        QFETCH(QStringList, order);
        RegistrationFixture f(QString::fromUtf8(kSavedRows));
        // Held as unique_ptr<QDialog>, so one body covers both editor types.
        std::unique_ptr<QDialog> editor;
        if (employer)
            editor = std::make_unique<TFormSUBJEdit>(*f.data);
        else
            editor = std::make_unique<TFormZOOSEdit>(*f.data);
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        // Tab in reading order (a disabled box keeps its place).
        QStringList chain;
        QWidget* w = child<QWidget>(*editor, qPrintable(order.first()));
        // Walks nextInFocusChain from the first control, skipping widgets without Tab focus, until
        // the dialog itself or a null. Enabled state is not tested, which is why a disabled box
        // stays in the chain. At most order.size() names are gathered, so a missing or extra
        // control shows as a mismatch.
        for (int i = 0; i < order.size() && w; ++i) {
            chain << w->objectName();
            do
                w = w->nextInFocusChain();
            while (w && !(w->focusPolicy() & Qt::TabFocus) && w != editor.get());
        }
        QCOMPARE(chain, order);
        // Every label names its control and every button has its own mnemonic.
        QStringList mnemonics;
        // Labels whose names start with Star, and LabelPovinne, are skipped. Every other label
        // needs a buddy with an accessible name. Its mnemonic is the first character after the
        // first '&', upper-cased.
        for (QLabel* label : editor->findChildren<QLabel*>()) {
            if (label->objectName().startsWith(QLatin1String("Star")) ||
                label->objectName() == QLatin1String("LabelPovinne"))
                continue;
            QVERIFY2(label->buddy(), qPrintable(label->objectName()));
            QVERIFY2(!label->buddy()->accessibleName().isEmpty(), qPrintable(label->objectName()));
            mnemonics << label->text().section(QLatin1Char('&'), 1).left(1).toUpper();
        }
        // Named push buttons and check boxes must carry an '&' and add their letter to the same
        // list as the labels.
        for (QAbstractButton* button : editor->findChildren<QAbstractButton*>()) {
            if (button->objectName().isEmpty() || qobject_cast<QToolButton*>(button))
                continue; // the toolkit's own parts, and the "..." buttons (F2)
            QVERIFY2(button->text().contains(QLatin1Char('&')), qPrintable(button->objectName()));
            mnemonics << button->text().section(QLatin1Char('&'), 1).left(1).toUpper();
        }
        // The set is smaller than the list when any letter repeats. For example, "&Obec" and
        // "&Okres" would both give "O" and fail.
        QCOMPARE(QSet<QString>(mnemonics.begin(), mnemonics.end()).size(), mnemonics.size());
        editor->hide();
    }

    // ---- union-organisation editor ---------------------------------------------------------
    void codesOfTheChosenUnionOnly() {
        RegistrationFixture f(QString::fromUtf8(kSavedRows));
        // Counted before the editor opens, for comparison at the end to show the sector list is no
        // longer filtered.
        const int allSectors = f.data->TblODVINTER1->recordCount();
        QStringList first, afterChoice, second, secondAfter;
        QString keptCode;
        // Inside the editor, the lists are read on opening, the union is changed and the sector
        // list read again. The ZOOS row's sector code is read to show it survives the change.
        // Picking the new union's sector 02 then narrows the second-level list.
        onNextModal([&](QWidget* modal) {
            auto* sectors = child<DbLookupComboBox>(*modal, "DBEditODVINTER1");
            first = items(sectors);
            second = items(child<DbLookupComboBox>(*modal, "DBEditODVINTER2"));
            choose(*modal, "DBEditSVAZ", QStringLiteral("Odborový svaz zdravotnictví"));
            afterChoice = items(sectors);
            keptCode = f.data->TblZOOS->fieldByName(QStringLiteral("KOD_ODVINTER1"))->asString();
            choose(*modal, "DBEditODVINTER1", QStringLiteral("02 "));
            secondAfter = items(child<DbLookupComboBox>(*modal, "DBEditODVINTER2"));
            press(modal, "BtnCancel");
        });
        // Cancel makes EditUnionOrganisation return Rejected. It links the code lists itself while
        // the editor is open.
        QCOMPARE(TFormZOOSEdit::EditUnionOrganisation(*f.data), int(QDialog::Rejected));
        // Opened on union 1 and its sector 03.
        QCOMPARE(first,
                 (QStringList{QStringLiteral("01 Strojírenství"), QStringLiteral("02 Automobilový průmysl"),
                              QStringLiteral("03 Hutnictví a slévárenství"),
                              QStringLiteral("04 Elektrotechnika a elektronika")}));
        QCOMPARE(second,
                 (QStringList{QStringLiteral("01 Výroba železa a oceli"), QStringLiteral("02 Slévárny")}));
        QCOMPARE(afterChoice,
                 (QStringList{QStringLiteral("01 Zdravotnictví"), QStringLiteral("02 Sociální služby")}));
        QCOMPARE(keptCode, QStringLiteral("03")); // not cleared by another union
        QCOMPARE(secondAfter, QStringList{QStringLiteral("01 Domovy pro seniory")});
        // The links exist only while the editor is open.
        for (Dataset* list :
             {f.data->TblODVINTER1, f.data->TblODVINTER2, f.data->TblREGINTER, f.data->TblCININTER})
            QVERIFY2(!list->master(), qPrintable(list->name()));
        // The same count as before opening, so the filter is gone along with the master links.
        QCOMPARE(f.data->TblODVINTER1->recordCount(), allSectors);
    }

    void unionIcoQuestion() {
        RegistrationFixture f(QString::fromUtf8(kSavedRows));
        // The editor is built directly here, not through EditUnionOrganisation, so the code lists
        // are linked by hand. They are unlinked again after both blocks.
        TFormZOOSEdit::LinkCodeLists(*f.data, true);
        {
            TFormZOOSEdit editor(*f.data);
            QCOMPARE(editor.windowTitle(), QStringLiteral("ZOOS"));
            editor.show();
            // rememberedICO holds the IČO the row had when the editor opened.
            QCOMPARE(editor.rememberedICO(), QStringLiteral("00006947"));
            // Untrimmed: a trailing space makes it invalid.
            type(editor, "DBEditICO", QStringLiteral("00006947 "));
            // The answer No keeps the editor open. The question quotes the value untrimmed: the
            // typed trailing space, then the message's own space, then CR LF.
            f.sink.answers = {ConfirmResult::No};
            press(&editor, "BtnOK");
            QCOMPARE(f.sink.texts(QStringLiteral("confirm")),
                     QStringList{QStringLiteral("Je položka IČO = 00006947  správně?\r\n")});
            QVERIFY(editor.isVisible());
            f.sink.clear();
            // Yes saves the value exactly as typed, trailing space included.
            f.sink.answers = {ConfirmResult::Yes};
            press(&editor, "BtnOK");
            QVERIFY(!editor.isVisible());
            QCOMPARE(editor.result(), int(QDialog::Accepted));
            QCOMPARE(f.stored(QStringLiteral("SELECT ICO FROM ZOOS")).toString(),
                     QStringLiteral("00006947 "));
        }
        {
            // Required values, in order.
            f.data->TblZOOS->append();
            TFormZOOSEdit editor(*f.data);
            editor.show();
            f.sink.clear();
            press(&editor, "BtnOK");
            // The union editor requires only three items, in this order.
            QCOMPARE(
                f.sink.texts(QStringLiteral("info")),
                QStringList{QStringLiteral("Nejsou uvedeny povinné položky:\r\nnení určen odborový svaz\r\n"
                                           "není zadáno IČO\r\nnení zadán název\r\n")});
            QVERIFY(editor.isVisible());
            // Esc with a new row pending asks; "Ne" closes with Cancel.
            f.sink.answers = {ConfirmResult::No};
            // Esc on the dialog asks the save question because the appended row is pending. No
            // closes with Rejected.
            QTest::keyClick(&editor, Qt::Key_Escape);
            QVERIFY(!editor.isVisible());
            QCOMPARE(editor.result(), int(QDialog::Rejected));
        }
        TFormZOOSEdit::LinkCodeLists(*f.data, false);
        // Still one row: the blank row appended in the second block was never posted.
        QCOMPARE(f.stored(QStringLiteral("SELECT COUNT(*) FROM ZOOS")).toInt(), 1);
    }

    void ellipsisOpensThePicker() {
        RegistrationFixture f(QString::fromUtf8(kSavedRows));
        QString pickerTitle;
        // Two nested modals. The editor's handler registers a handler for the picker, then F2
        // opens the picker from inside keyClick. The picker handler selects the row whose code is
        // C and presses Vybrat, which writes C into KOD_REGINTER.
        onNextModal([&](QWidget* editor) {
            auto* box = child<DbLookupComboBox>(*editor, "DBEditREGINTER");
            QVERIFY(box->ellipsisButton());
            onNextModal(
                [&](QWidget* picker) {
                    pickerTitle = picker->windowTitle();
                    auto* grid = child<DataGrid>(*picker, "Grid");
                    // Only union 1's regions, in the grid of the picker.
                    QCOMPARE(grid->rowCount(), 3);
                    // The grid row whose first column shows "C", or -1 when none does.
                    const int row = [&] {
                        for (int r = 0; r < grid->rowCount(); ++r)
                            if (grid->displayText(r, 0) == QLatin1String("C"))
                                return r;
                        return -1;
                    }();
                    grid->setFocusedRow(row);
                    press(picker, "BtnOK");
                },
                editor);
            // F2 in the box presses "..." from the keyboard.
            box->setFocus();
            QTest::keyClick(box, Qt::Key_F2);
            // The editor's OK is queued on a zero-delay timer, so it is pressed from the editor's
            // event loop rather than inside this handler, and the row is saved.
            QTimer::singleShot(0, editor, [editor] { press(editor, "BtnOK"); });
        });
        QCOMPARE(TFormZOOSEdit::EditUnionOrganisation(*f.data), int(QDialog::Accepted));
        QCOMPARE(pickerTitle, QStringLiteral("Region interní"));
        QCOMPARE(f.stored(QStringLiteral("SELECT KOD_REGINTER FROM ZOOS")).toString(), QStringLiteral("C"));
    }

    // ---- code-list pickers -----------------------------------------------------------------
    void pickerPendingChange_data() {
        // insertSaved is true only for ODVINTER1: Vybrat posts a row being inserted only in the
        // first-level sector list.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("insertSaved");
        QTest::newRow("ODVINTER1") << "ODVINTER1"
                                   << "KOD_ODVINTER1" << true;
        QTest::newRow("ODVINTER2") << "ODVINTER2"
                                   << "KOD_ODVINTER2" << false;
        QTest::newRow("REGINTER") << "REGINTER"
                                  << "KOD_REGINTER" << false;
        QTest::newRow("CININTER") << "CININTER"
                                  << "KOD_CININTER" << false;
    }
    void pickerPendingChange() {
        QFETCH(QString, table);
        QFETCH(QString, code);
        QFETCH(bool, insertSaved);
        RegistrationFixture f;
        Dataset* list = table == QLatin1String("ODVINTER1")   ? f.data->TblODVINTER1
                        : table == QLatin1String("ODVINTER2") ? f.data->TblODVINTER2
                        : table == QLatin1String("REGINTER")  ? f.data->TblREGINTER
                                                              : f.data->TblCININTER;
        // The list's row count in the file before any picker opens.
        const QString count = QStringLiteral("SELECT COUNT(*) FROM ") + table;
        const int before = f.stored(count).toInt();
        // Opens the picker through PickCodeListRow. The handler starts a union-1 row coded ZZ,
        // plus parent sector 01 for ODVINTER2, and presses the given button with the row still
        // pending. The picker's result is returned.
        auto insertRow = [&](const char* button) {
            onNextModal([&, button](QWidget* picker) {
                list->append();
                list->fieldByName(QStringLiteral("ID_SVAZ"))->setValue(1);
                if (table == QLatin1String("ODVINTER2"))
                    list->fieldByName(QStringLiteral("KOD_ODVINTER1"))->setValue(QStringLiteral("01"));
                list->fieldByName(code)->setValue(QStringLiteral("ZZ"));
                list->fieldByName(QStringLiteral("NAZEV"))->setValue(QStringLiteral("Nový"));
                press(picker, button);
            });
            return PickCodeListRow(*f.data, list);
        };
        // A row being inserted: saved by "Vybrat" only in the first-level sector list.
        QCOMPARE(insertRow("BtnOK"), int(QDialog::Accepted));
        QCOMPARE(f.stored(count).toInt(), before + (insertSaved ? 1 : 0));
        // Whether saved or not, the list leaves edit mode, so an unsaved insert is cancelled, not
        // left behind.
        QVERIFY(!list->isEditing());
        // "Zrušit" drops it everywhere.
        QCOMPARE(insertRow("BtnCancel"), int(QDialog::Rejected));
        // The count is unchanged from the first step, since Zrušit posts nothing.
        QCOMPARE(f.stored(count).toInt(), before + (insertSaved ? 1 : 0));
        QVERIFY(!list->isEditing());
        // A changed row (edit mode) is saved by "Vybrat" in every list.
        list->first();
        // The code of the first row, used with the new name to find the posted change in the file.
        const QString key = list->fieldByName(code)->asString();
        onNextModal([&](QWidget* picker) {
            list->edit();
            list->fieldByName(QStringLiteral("NAZEV"))->setValue(QStringLiteral("Přejmenováno"));
            press(picker, "BtnOK");
        });
        QCOMPARE(PickCodeListRow(*f.data, list), int(QDialog::Accepted));
        QCOMPARE(f.stored(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE NAZEV = 'Přejmenováno' AND %2 = '%3'")
                              .arg(table, code, key))
                     .toInt(),
                 1);
        // The calculated texts are recomputed only when rows are read.
        QVERIFY(!list->autoCalcFields());
        // The picker is kept, with its size.
        TFormCodeListPick* picker = CodeListPicker(list);
        QVERIFY(picker);
        QCOMPARE(picker->objectName(), QStringLiteral("TForm%1Edit").arg(table));
        // The picker is resized between openings. The next opening sees 620x450, not the 500x400
        // that pickerLayout finds on first use.
        picker->resize(620, 450);
        QSize sizeSeen;
        onNextModal([&](QWidget* modal) {
            sizeSeen = modal->size();
            QTest::keyClick(modal, Qt::Key_Escape); // Esc is "Zrušit"
        });
        QCOMPARE(PickCodeListRow(*f.data, list), int(QDialog::Rejected));
        // The same object as before, not a new picker.
        QCOMPARE(CodeListPicker(list), picker);
        QCOMPARE(sizeSeen, QSize(620, 450));
    }

    void pickerKeepsARowThatCannotBeSaved() {
        RegistrationFixture f;
        Dataset* list = f.data->TblODVINTER1;
        // The row count before the attempt. A refused insert must leave it unchanged.
        const int before = f.stored(QStringLiteral("SELECT COUNT(*) FROM ODVINTER1")).toInt();
        int openings = 0;
        QString typedCode;
        // A std::function, so the step can register itself again for the picker's second opening.
        std::function<void(QWidget*)> step = [&](QWidget* picker) {
            ++openings;
            if (openings == 1) {
                // A code the union already has: the file refuses it.
                list->append();
                list->fieldByName(QStringLiteral("ID_SVAZ"))->setValue(1);
                // Code 01 already exists for union 1, so posting this row fails with one error.
                list->fieldByName(QStringLiteral("KOD_ODVINTER1"))->setValue(QStringLiteral("01"));
                list->fieldByName(QStringLiteral("NAZEV"))->setValue(QStringLiteral("Dvojník"));
                // BtnOK is pressed from the picker's event loop. Registering the step again there
                // catches the reopening that follows the refused post.
                QTimer::singleShot(0, picker, [&, picker] {
                    press(picker, "BtnOK");
                    onNextModal(step);
                });
                return;
            }
            // Back with the row as typed; "Zrušit" drops it.
            typedCode = list->fieldByName(QStringLiteral("NAZEV"))->asString();
            press(picker, "BtnCancel");
        };
        onNextModal(step);
        QCOMPARE(PickCodeListRow(*f.data, list), int(QDialog::Rejected));
        // Two openings: the refused Vybrat reopens the picker instead of returning.
        QCOMPARE(openings, 2);
        QCOMPARE(f.sink.errors().size(), 1);
        QCOMPARE(typedCode, QStringLiteral("Dvojník"));
        QVERIFY(!list->isEditing());
        QCOMPARE(f.stored(QStringLiteral("SELECT COUNT(*) FROM ODVINTER1")).toInt(), before);
    }

    void pickerLayout() {
        RegistrationFixture f;
        onNextModal([&](QWidget* picker) {
            auto* grid = child<DataGrid>(*picker, "Grid");
            // First opening of a picker: 500x400 and two columns. The grid is editable with delete
            // confirmation, without a header filter, and shows the Insert button but not the
            // Filter button.
            QCOMPARE(picker->size(), QSize(500, 400));
            QCOMPARE(grid->columnCaption(0), QStringLiteral("Kód"));
            QCOMPARE(grid->columnCaption(1), QStringLiteral("Název"));
            QVERIFY(grid->isEditable());
            QVERIFY(grid->confirmDelete());
            QVERIFY(!grid->headerFilter());
            QVERIFY(grid->isNavigatorButtonVisible(DataGrid::NavInsert));
            QVERIFY(!grid->isNavigatorButtonVisible(DataGrid::NavFilter));
            QCOMPARE(child<QPushButton>(*picker, "BtnOK")->text(), QStringLiteral("&Vybrat"));
            QCOMPARE(child<QPushButton>(*picker, "BtnCancel")->text(), QStringLiteral("&Zrušit"));
            press(picker, "BtnCancel");
        });
        QCOMPARE(PickCodeListRow(*f.data, f.data->TblODVINTER2), int(QDialog::Rejected));
        // The picker outlives the call and keeps its title.
        QCOMPARE(CodeListPicker(f.data->TblODVINTER2)->windowTitle(), QStringLiteral("2. Odvětví interní"));
    }

    // ---- notes window ----------------------------------------------------------------------
    void notesWindowResults_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        // OK and Esc both give Accepted. Only the close box gives Rejected.
        QTest::newRow("OK") << "ok" << int(QDialog::Accepted);
        QTest::newRow("Esc") << "esc" << int(QDialog::Accepted);
        QTest::newRow("close box") << "close" << int(QDialog::Rejected);
    }
    void notesWindowResults() {
        QFETCH(QString, how);
        QFETCH(int, result);
        RegistrationFixture f;
        // A new KS row, in Insert state for the whole test.
        f.data->TblKS->append();
        QSize size;
        onNextModal([&](QWidget* window) {
            size = window->size();
            auto* memo = child<QPlainTextEdit>(*window, "DBMemo");
            memo->setFocus();
            typeText(memo, QStringLiteral("Platí od 1. ledna."));
            QTest::keyClick(memo, Qt::Key_Return); // a new line, not the next field
            typeText(memo, QStringLiteral("Dodatek č. 2"));
            if (how == QLatin1String("ok"))
                press(window, "BtnOK");
            else if (how == QLatin1String("esc"))
                QTest::keyClick(memo, Qt::Key_Escape);
            else
                window->close();
        });
        QCOMPARE(TFormKSMemo::EditNotes(*f.data), result);
        // The window opens at 594x368.
        QCOMPARE(size, QSize(594, 368));
        // The text stays in the KS row, unsaved, whatever the result.
        QCOMPARE(f.data->TblKS->fieldByName(QStringLiteral("MEMO"))->asString(),
                 QStringLiteral("Platí od 1. ledna.\nDodatek č. 2"));
        // The window posts nothing, so the row is still being inserted.
        QCOMPARE(f.data->TblKS->state(), DatasetState::Insert);
    }
};

QTEST_MAIN(TestRegistrationEditors)
#include "test_registration_editors.moc"

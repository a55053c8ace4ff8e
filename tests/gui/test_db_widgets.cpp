// The data-aware widget kit over a real SQLite table: writing at once, following the current row,
// refusing what a column cannot take, the yes/no pair, the date without a value, the lookup combo box,
// and change tracking on and off.

#include "app/db_widgets.h"
#include "app/editor_conventions.h"
#include "data/errors.h"
#include "gui_fixture.h"
#include "support/test_support.h"

#include <QAbstractItemView>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace mero;
using mero::test::RecordingTracker;
using mero::test::typeText;

namespace {

// Holds a top-level window whose vertical layout receives each editor under test; the layout is
// created with the window as parent, so the window owns it and every added widget.
struct Form {
    QWidget window;
    QVBoxLayout* layout = new QVBoxLayout(&window);

    // Returns the widget it adds, so a test can create, place and keep a typed pointer in one
    // expression.
    template <class T>
    T* add(T* w) {
        layout->addWidget(w);
        return w;
    }
    void show() {
        window.show();
        window.activateWindow();
        // Waits until the window is active, since the key clicks and focus changes the tests send
        // need an active window; a timeout fails the test.
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
};

// A lookup box of the fixture's list (name and code columns) bound to its table.
DbLookupComboBox* addLookupBox(Form& form, test::WidgetFixture& fx) {
    // The box keys on ID_TYP, shows NAZEV and lists NAZEV and KOD as drop-down columns; bind then
    // ties the chosen key to the table column of the same name.
    auto* combo = form.add(new DbLookupComboBox);
    combo->setList(fx.list.get(), QStringLiteral("ID_TYP"), QStringLiteral("NAZEV"),
                   {QStringLiteral("NAZEV"), QStringLiteral("KOD")});
    combo->bind(fx.table.get(), QStringLiteral("ID_TYP"));
    return combo;
}

// Clicks a check box on its indicator.
void clickBox(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

} // namespace

// Each test builds its own WidgetFixture, so every slot starts from the fixture's rows: row 1 has
// NAZEV "první" and POCET 10, row 2 NAZEV "druhý".
class TestDbWidgets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textWritesAtOnceAndFollowsTheRow() {
        test::WidgetFixture fx;
        Form form;
        auto* edit = form.add(new DbEdit);
        edit->bind(fx.table.get(), QStringLiteral("NAZEV"));
        form.show();
        QCOMPARE(edit->text(), QStringLiteral("první"));
        edit->setFocus();
        // Moves the caret to the end without selecting, so the typed text is appended to "první".
        edit->end(false);
        typeText(edit, QStringLiteral(" řádek"));
        // Each keystroke writes through: the table enters Edit state and the field holds the new
        // text before any post.
        QCOMPARE(fx.table->state(), DatasetState::Edit);
        QCOMPARE(fx.table->fieldByName(QStringLiteral("NAZEV"))->asString(), QStringLiteral("první řádek"));
        fx.table->post();
        fx.table->next();
        QCOMPARE(edit->text(), QStringLiteral("druhý"));
        fx.table->first();
        QCOMPARE(edit->text(), QStringLiteral("první řádek"));
        // Someone else writes the field: the editor follows.
        fx.table->edit();
        fx.table->fieldByName(QStringLiteral("NAZEV"))->setValue(QStringLiteral("jiný"));
        QCOMPARE(edit->text(), QStringLiteral("jiný"));
        // Cancelling the edit restores the posted text in both the field and the editor.
        fx.table->cancel();
        QCOMPARE(edit->text(), QStringLiteral("první řádek"));
        // The row as stored in the file.
        QCOMPARE(TDBValue(fx, "SELECT NAZEV FROM T WHERE ID = 1"), QStringLiteral("první řádek"));
    }

    // Runs the test twice: without change tracking, as on an ordinary form, and with tracking, as
    // on the questionnaire.
    void textLongerThanTheColumn_data() {
        QTest::addColumn<bool>("tracked");
        QTest::newRow("form") << false;
        QTest::newRow("questionnaire") << true;
    }
    void textLongerThanTheColumn() {
        QFETCH(bool, tracked);
        test::WidgetFixture fx;
        test::RecordingSink sink;
        RecordingTracker tracker;
        Form form;
        auto* edit = form.add(new DbEdit);
        edit->bind(fx.table.get(), QStringLiteral("NAZEV"));
        TForms::PrepareEditors(&form.window, tracked);
        form.show();
        edit->setFocus();
        edit->end(false);
        // A paste that would make the text longer than its 20 characters is not cut short: refused whole.
        edit->insert(QStringLiteral(" a mnohem delší pokračování"));
        // "první" (5 characters) plus the 27-character paste would be 32, over the column's 20, so
        // none of it reaches the editor or the field.
        QCOMPARE(edit->text(), QStringLiteral("první"));
        QCOMPARE(fx.table->fieldByName(QStringLiteral("NAZEV"))->asString(), QStringLiteral("první"));
        if (tracked) {
            // The questionnaire refuses it silently.
            QVERIFY(sink.errors().isEmpty());
            QVERIFY(tracker.calls.isEmpty());
        } else {
            // Without tracking the refusal is reported once, with the column width in the message.
            QCOMPARE(sink.errors(), QStringList{QStringLiteral("Text je delší než 20 znaků.")});
            // Typing up to the width is taken.
            typeText(edit, QStringLiteral(" ok"));
            // "první ok" is 8 characters, within the width, so it is written.
            QCOMPARE(fx.table->fieldByName(QStringLiteral("NAZEV"))->asString(), QStringLiteral("první ok"));
        }
    }

    // Runs once for the one-line editor bound to NAZEV and once for the memo bound to POZNAMKA.
    void charactersOutsideWindows1250AreRefused_data() {
        QTest::addColumn<bool>("memo");
        QTest::newRow("line") << false;
        QTest::newRow("memo") << true;
    }
    void charactersOutsideWindows1250AreRefused() {
        QFETCH(bool, memo);
        test::WidgetFixture fx;
        test::RecordingSink sink;
        Form form;
        QWidget* editor = nullptr;
        if (memo) {
            auto* m = form.add(new DbMemo);
            m->bind(fx.table.get(), QStringLiteral("POZNAMKA"));
            editor = m;
        } else {
            auto* e = form.add(new DbEdit);
            e->bind(fx.table.get(), QStringLiteral("NAZEV"));
            editor = e;
        }
        form.show();
        editor->setFocus();
        if (!memo)
            static_cast<DbEdit*>(editor)->end(false);
        // "€" and "ž" exist in Windows-1250 and are taken; "Ж" does not and is refused with a
        // single error that names it.
        typeText(editor, QStringLiteral("€ž"));
        typeText(editor, QStringLiteral("Ж"));
        // The memo starts empty in row 1, while the line editor keeps "první" before the typed
        // characters.
        const QString expected = memo ? QStringLiteral("€ž") : QStringLiteral("první€ž");
        const QString shown = memo ? static_cast<DbMemo*>(editor)->toPlainText() : static_cast<DbEdit*>(editor)->text();
        QCOMPARE(shown, expected);
        QCOMPARE(fx.table->fieldByName(memo ? QStringLiteral("POZNAMKA") : QStringLiteral("NAZEV"))->asString(),
                 expected);
        QCOMPARE(sink.errors().size(), 1);
        QVERIFY(sink.errors().first().contains(QStringLiteral("Ж")));
        // After the refusal the caret stays at the end of the accepted text, position 7 for
        // "první€ž".
        if (!memo)
            QCOMPARE(static_cast<DbEdit*>(editor)->cursorPosition(), int(expected.size()));
    }

    void numberRefusesTextItCannotTake() {
        test::WidgetFixture fx;
        RecordingTracker tracker;
        Form form;
        auto* count = form.add(new DbEdit);
        count->bind(fx.table.get(), QStringLiteral("POCET"));
        auto* amount = form.add(new DbEdit);
        amount->bind(fx.table.get(), QStringLiteral("CASTKA"));
        TForms::PrepareEditors(&form.window, true);
        form.show();
        Field* pocet = fx.table->fieldByName(QStringLiteral("POCET"));
        QCOMPARE(count->text(), QStringLiteral("10"));

        count->setFocus();
        count->setCursorPosition(1);
        // With the caret after "1", typing "a" would give "1a0", which is no number: text, field
        // and caret all stay as they were.
        typeText(count, QStringLiteral("a"));
        QCOMPARE(count->text(), QStringLiteral("10"));
        QCOMPARE(count->cursorPosition(), 1); // the caret went back
        QCOMPARE(pocet->asInteger(), 10);
        QVERIFY(tracker.calls.isEmpty()); // no reaction ran

        // The selection goes back as well.
        count->setSelection(0, 2);
        typeText(count, QStringLiteral("x"));
        QCOMPARE(count->text(), QStringLiteral("10"));
        QCOMPARE(count->selectedText(), QStringLiteral("10"));
        QCOMPARE(count->selectionStart(), 0);
        QVERIFY(tracker.calls.isEmpty());

        // A sign typed first stays on the screen until the number is complete.
        count->selectAll();
        // The lone "-" is shown but not written, as it is no number; POCET keeps 10 until "5"
        // completes "-5".
        typeText(count, QStringLiteral("-"));
        QCOMPARE(count->text(), QStringLiteral("-"));
        QCOMPARE(pocet->asInteger(), 10);
        typeText(count, QStringLiteral("5"));
        QCOMPARE(pocet->value(), QVariant(qlonglong(-5)));
        // Tracked editors report a change as ItemValueChanged with new and old value, followed by
        // DeriveValues with the new value.
        QCOMPARE(tracker.calls, (QStringList{QStringLiteral("ItemValueChanged POCET -5 <- 10"),
                                              QStringLiteral("DeriveValues POCET -5")}));

        // Emptied: NULL.
        tracker.calls.clear();
        QTest::keyClick(count, Qt::Key_Backspace);
        // Two backspaces erase both characters of "-5"; an empty number editor stores NULL.
        QTest::keyClick(count, Qt::Key_Backspace);
        QVERIFY(pocet->isNull());

        amount->setFocus();
        // Moving focus away from the number editor reports ItemExited with the field's value, here
        // NULL.
        QCOMPARE(tracker.calls.last(), QStringLiteral("ItemExited POCET NULL"));
        // The decimal separator is a comma; "1," alone may leave the field NULL or give 1.0, so
        // both are accepted, and "1,25" then gives 1.25.
        typeText(amount, QStringLiteral("1,"));
        QVERIFY(fx.table->fieldByName(QStringLiteral("CASTKA"))->isNull() ||
                fx.table->fieldByName(QStringLiteral("CASTKA"))->asFloat() == 1.0);
        typeText(amount, QStringLiteral("25"));
        QCOMPARE(fx.table->fieldByName(QStringLiteral("CASTKA"))->asFloat(), 1.25);
        QCOMPARE(amount->text(), QStringLiteral("1,25"));
        // Left half-typed: back to what the field holds.
        count->setFocus();
        typeText(count, QStringLiteral("-"));
        // Leaving with only "-" typed puts the editor back to the field's value, NULL, so it shows
        // nothing.
        amount->setFocus();
        QCOMPARE(count->text(), QString());
        QVERIFY(pocet->isNull());
    }

    // Two boxes bound to ODPOVED form a yes/no pair: "ano" stores true when checked, "ne" stores
    // false, and each stores NULL when unchecked.
    void yesNoPairShowsOneColumn() {
        test::WidgetFixture fx;
        RecordingTracker tracker;
        Form form;
        auto* yes = form.add(new DbCheckBox(QStringLiteral("ano")));
        yes->setValues(true, QVariant());
        yes->bind(fx.table.get(), QStringLiteral("ODPOVED"));
        auto* no = form.add(new DbCheckBox(QStringLiteral("ne")));
        no->setValues(false, QVariant());
        no->bind(fx.table.get(), QStringLiteral("ODPOVED"));
        TForms::PrepareEditors(&form.window, true);
        form.show();
        Field* answer = fx.table->fieldByName(QStringLiteral("ODPOVED"));
        QVERIFY(answer->isNull());
        QVERIFY(!yes->isChecked() && !no->isChecked());

        clickBox(yes);
        QCOMPARE(answer->value(), QVariant(true));
        QVERIFY(yes->isChecked() && !no->isChecked());
        // The tracker shows true as Y, the column's encoding, which the file read below confirms.
        QCOMPARE(tracker.calls, (QStringList{QStringLiteral("ItemValueChanged ODPOVED Y <- NULL"),
                                              QStringLiteral("DeriveValues ODPOVED Y")}));

        // Checking "ne" while "ano" is checked switches the column to false and unchecks "ano".
        clickBox(no);
        QCOMPARE(answer->value(), QVariant(false));
        QVERIFY(!yes->isChecked() && no->isChecked());

        // Unchecking the checked one stores NULL.
        clickBox(no);
        QVERIFY(answer->isNull());
        QVERIFY(!yes->isChecked() && !no->isChecked());

        // "x" toggles, Delete clears.
        yes->setFocus();
        QTest::keyClick(yes, Qt::Key_X);
        QCOMPARE(answer->value(), QVariant(true));
        QTest::keyClick(yes, Qt::Key_X);
        QVERIFY(answer->isNull());
        no->setFocus();
        // Shift+X toggles as well as plain x.
        QTest::keyClick(no, 'X', Qt::ShiftModifier);
        QCOMPARE(answer->value(), QVariant(false));
        yes->setFocus();
        QTest::keyClick(yes, Qt::Key_Delete); // Delete in the other box of the pair clears the column
        QVERIFY(answer->isNull());
        QVERIFY(!no->isChecked());

        // The stored bytes are the column's own encoding.
        fx.table->edit();
        answer->setValue(true);
        fx.table->post();
        QCOMPARE(TDBValue(fx, "SELECT ODPOVED FROM T WHERE ID = 1"), QStringLiteral("Y"));

        // Another row: the boxes follow.
        fx.table->next();
        // Row 2 holds true in ODPOVED, so "ano" is checked there.
        QVERIFY(yes->isChecked());
    }

    // With tracking off every editor still writes its field but the tracker records nothing;
    // preparing the same form again with tracking on switches reporting on.
    void trackingOffNeverCallsTheCheckModel() {
        test::WidgetFixture fx;
        RecordingTracker tracker;
        Form form;
        auto* box = form.add(new DbCheckBox(QStringLiteral("ano")));
        box->setValues(true, QVariant());
        box->bind(fx.table.get(), QStringLiteral("ODPOVED"));
        auto* edit = form.add(new DbEdit);
        edit->bind(fx.table.get(), QStringLiteral("POCET"));
        auto* memo = form.add(new DbMemo);
        memo->bind(fx.table.get(), QStringLiteral("POZNAMKA"));
        TForms::PrepareEditors(&form.window, false);
        form.show();
        clickBox(box);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_X);
        // The click checks the box; the two x presses clear and check it again, leaving true.
        QTest::keyClick(box, Qt::Key_X);
        edit->setFocus();
        // "5" is appended to "10", giving 105 as asserted below.
        typeText(edit, QStringLiteral("5"));
        memo->setFocus();
        typeText(memo, QStringLiteral("poznámka"));
        edit->setFocus();
        QCOMPARE(fx.table->fieldByName(QStringLiteral("ODPOVED"))->value(), QVariant(true));
        QCOMPARE(fx.table->fieldByName(QStringLiteral("POCET"))->asInteger(), 105);
        QCOMPARE(fx.table->fieldByName(QStringLiteral("POZNAMKA"))->asString(), QStringLiteral("poznámka"));
        QVERIFY(tracker.calls.isEmpty());

        // The same form prepared with tracking: the memo reports its change without derived values.
        TForms::PrepareEditors(&form.window, true);
        // Moving focus from the number editor to the memo produces the ItemExited entry, before
        // the memo's own change.
        memo->setFocus();
        typeText(memo, QStringLiteral("!"));
        // Leaving the tracked number editor reports it; the memo reports its change without derived values.
        QCOMPARE(tracker.calls, (QStringList{QStringLiteral("ItemExited POCET 105"),
                                              QStringLiteral("ItemValueChanged POZNAMKA poznámka! <- poznámka")}));
        // Enter in a memo is a new line, not a move.
        QTest::keyClick(memo, Qt::Key_Return);
        QVERIFY(memo->hasFocus());
        QCOMPARE(memo->toPlainText(), QStringLiteral("poznámka!\n"));
    }

    // With tracking on, only check boxes, number/text editors and memos report to the check model; the
    // date picker and the lookup combo box write their field without any reaction.
    void trackedEditors_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("check box") << QStringLiteral("check box")
                                   << QStringList{QStringLiteral("ItemValueChanged ODPOVED Y <- NULL"),
                                                  QStringLiteral("DeriveValues ODPOVED Y")};
        QTest::newRow("number editor") << QStringLiteral("edit")
                                       << QStringList{QStringLiteral("ItemValueChanged POCET 107 <- 10"),
                                                      QStringLiteral("DeriveValues POCET 107"),
                                                      QStringLiteral("ItemExited POCET 107")};
        QTest::newRow("memo") << QStringLiteral("memo")
                              << QStringList{QStringLiteral("ItemValueChanged POZNAMKA a <- NULL")};
        QTest::newRow("date picker") << QStringLiteral("date") << QStringList{};
        QTest::newRow("lookup combo box") << QStringLiteral("lookup") << QStringList{};
    }
    // Puts one editor of the row's kind and a plain QLineEdit on the form, makes one change, then
    // moves focus to the line edit so exit reports are made before the recorded calls are
    // compared.
    void trackedEditors() {
        QFETCH(QString, kind);
        QFETCH(QStringList, calls);
        test::WidgetFixture fx;
        RecordingTracker tracker;
        Form form;
        QWidget* editor = nullptr;
        QString field;
        if (kind == QLatin1String("check box")) {
            auto* box = new DbCheckBox(QStringLiteral("ano"));
            box->setValues(true, QVariant());
            box->bind(fx.table.get(), field = QStringLiteral("ODPOVED"));
            editor = box;
        } else if (kind == QLatin1String("edit")) {
            auto* edit = new DbEdit;
            edit->bind(fx.table.get(), field = QStringLiteral("POCET"));
            editor = edit;
        } else if (kind == QLatin1String("memo")) {
            auto* memo = new DbMemo;
            memo->bind(fx.table.get(), field = QStringLiteral("POZNAMKA"));
            editor = memo;
        } else if (kind == QLatin1String("date")) {
            auto* date = new DbDateEdit;
            date->bind(fx.table.get(), field = QStringLiteral("DATUM"));
            editor = date;
        } else {
            auto* combo = new DbLookupComboBox;
            combo->setList(fx.list.get(), QStringLiteral("ID_TYP"), QStringLiteral("NAZEV"));
            combo->bind(fx.table.get(), field = QStringLiteral("ID_TYP"));
            editor = combo;
        }
        form.add(editor);
        auto* other = form.add(new QLineEdit);
        TForms::PrepareEditors(&form.window, true);
        form.show();
        Field* f = fx.table->fieldByName(field);
        // For date and lookup the field ends NULL, so they are checked for that instead of a
        // change from this value.
        const QVariant before = f->value();
        editor->setFocus();
        if (kind == QLatin1String("check box")) {
            QTest::keyClick(editor, Qt::Key_X);
        } else if (kind == QLatin1String("edit") || kind == QLatin1String("memo")) {
            if (kind == QLatin1String("edit")) {
                static_cast<DbEdit*>(editor)->end(false);
                // Appending "7" to "10" gives 107, the value in the expected calls.
                typeText(static_cast<DbEdit*>(editor), QStringLiteral("7"));
            }
            else
                typeText(static_cast<DbMemo*>(editor), QStringLiteral("a"));
        } else if (kind == QLatin1String("date")) {
            static_cast<DbDateEdit*>(editor)->setDate(QDate(2024, 3, 5)); // as the calendar sets it
            QCOMPARE(f->asDate(), QDate(2024, 3, 5));
            // Delete clears the date again, leaving the field NULL.
            QTest::keyClick(editor, Qt::Key_Delete);
        } else {
            // Up moves to another entry and writes its key; Delete then clears the field.
            QTest::keyClick(editor, Qt::Key_Up);
            QTest::keyClick(editor, Qt::Key_Delete);
        }
        other->setFocus(); // leaving the editor
        if (kind == QLatin1String("date") || kind == QLatin1String("lookup"))
            QVERIFY(f->isNull()); // written, then cleared by Delete
        else
            QVERIFY(f->value() != before);
        // Comparing the whole list also checks the order: change, derivation, exit.
        QCOMPARE(tracker.calls, calls);
    }

    // A reaction of the check model that fails: the mask editor swallows it and goes back to what the
    // field held; check box and memo report it, and every editor shows what its field holds.
    void failingReactionKeepsEditorAndField_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("errors");
        QTest::newRow("number editor") << QStringLiteral("edit") << 0;
        QTest::newRow("check box") << QStringLiteral("check box") << 1;
        QTest::newRow("memo") << QStringLiteral("memo") << 1;
    }
    void failingReactionKeepsEditorAndField() {
        QFETCH(QString, kind);
        QFETCH(int, errors);
        // ItemValueChanged is recorded and then throws, so DeriveValues is never reached and
        // exactly one call is recorded.
        struct FailingTracker : RecordingTracker {
            void ItemValueChanged(Dataset* ds, Field* field, const QVariant& n, const QVariant& o) override {
                RecordingTracker::ItemValueChanged(ds, field, n, o);
                throw MeroError(QStringLiteral("Reakce selhala."));
            }
        } tracker;
        test::RecordingSink sink;
        test::WidgetFixture fx;
        Form form;
        QWidget* editor = nullptr;
        Field* f = nullptr;
        if (kind == QLatin1String("edit")) {
            auto* edit = new DbEdit;
            edit->bind(fx.table.get(), QStringLiteral("POCET"));
            editor = edit;
            f = fx.table->fieldByName(QStringLiteral("POCET"));
        } else if (kind == QLatin1String("check box")) {
            auto* box = new DbCheckBox(QStringLiteral("ano"));
            box->setValues(true, QVariant());
            box->bind(fx.table.get(), QStringLiteral("ODPOVED"));
            editor = box;
            f = fx.table->fieldByName(QStringLiteral("ODPOVED"));
        } else {
            auto* memo = new DbMemo;
            memo->bind(fx.table.get(), QStringLiteral("POZNAMKA"));
            editor = memo;
            f = fx.table->fieldByName(QStringLiteral("POZNAMKA"));
        }
        form.add(editor);
        TForms::PrepareEditors(&form.window, true);
        form.show();
        editor->setFocus();
        if (kind == QLatin1String("edit")) {
            auto* edit = static_cast<DbEdit*>(editor);
            edit->end(false);
            typeText(edit, QStringLiteral("7"));
            // The field took the number before the reaction failed: the text stays, the caret goes back.
            QCOMPARE(f->asInteger(), 107);
            QCOMPARE(edit->text(), QStringLiteral("107"));
            // The caret is back at 2, where it stood before "7" was typed after "10".
            QCOMPARE(edit->cursorPosition(), 2);
        } else if (kind == QLatin1String("check box")) {
            QTest::keyClick(editor, Qt::Key_X);
            // Whatever the box ends showing must agree with the field after the failed reaction.
            QCOMPARE(static_cast<DbCheckBox*>(editor)->isChecked(), f->value() == QVariant(true));
        } else {
            typeText(static_cast<DbMemo*>(editor), QStringLiteral("a"));
            QCOMPARE(static_cast<DbMemo*>(editor)->toPlainText(), f->asString());
        }
        QCOMPARE(tracker.calls.size(), 1);
        QCOMPARE(sink.errors().size(), errors);
    }

    void dateCanHoldNoDate() {
        test::WidgetFixture fx;
        Form form;
        auto* date = form.add(new DbDateEdit);
        date->bind(fx.table.get(), QStringLiteral("DATUM"));
        TForms::PrepareEditors(&form.window, false);
        form.show();
        // Row 1 has no date: the value is invalid and the text is blank rather than a placeholder
        // date.
        QVERIFY(!date->value().isValid());
        QCOMPARE(date->text().trimmed(), QString());
        date->setFocus();
        date->setDate(QDate(2024, 3, 5)); // as the calendar sets it
        QCOMPARE(fx.table->fieldByName(QStringLiteral("DATUM"))->asDate(), QDate(2024, 3, 5));
        // Shown as day.month.year without leading zeros, stored as ISO year-month-day in the file.
        QCOMPARE(date->text(), QStringLiteral("5.3.2024"));
        fx.table->post();
        QCOMPARE(TDBValue(fx, "SELECT DATUM FROM T WHERE ID = 1"), QStringLiteral("2024-03-05"));
        QTest::keyClick(date, Qt::Key_Delete);
        QVERIFY(fx.table->fieldByName(QStringLiteral("DATUM"))->isNull());
        QVERIFY(!date->value().isValid());
        QCOMPARE(date->text().trimmed(), QString());
        fx.table->next();
        // Row 2 has no date either, and the editor shows none after the move.
        QVERIFY(!date->value().isValid());
    }

    void lookupDropDownFitsItsColumns() {
        test::WidgetFixture fx;
        Form form;
        auto* combo = addLookupBox(form, fx);
        form.show();
        // Opens the drop-down and returns its minimum width, or a negative code: -1 when the view
        // is no visible QTableView, -2 when a name is wider than column 0, -3 when the minimum
        // width is below column 0 plus 24 pixels or the view is narrower than its minimum.
        const auto openedWidth = [combo] {
            combo->showPopup();
            auto* view = qobject_cast<QTableView*>(combo->view());
            if (!view || !view->isVisible())
                return -1;
            // Every name fits its column, and the drop-down is at least as wide as its columns.
            const QFontMetrics metrics(view->font());
            for (int r = 0; r < view->model()->rowCount(); ++r)
                if (view->columnWidth(0) <
                    metrics.horizontalAdvance(view->model()->index(r, 0).data().toString()))
                    return -2;
            const int width = view->minimumWidth();
            if (width < view->columnWidth(0) + 24 || view->width() < width)
                return -3;
            combo->hidePopup();
            return width;
        };
        const int before = openedWidth();
        QVERIFY2(before > 0, qPrintable(QString::number(before)));
        // A longer name in the list widens the drop-down the next time it opens.
        fx.list->locate(QStringLiteral("ID_TYP"), {4});
        fx.list->edit();
        fx.list->fieldByName(QStringLiteral("NAZEV"))
            ->setValue(QStringLiteral("Brno, statutární město a okolí"));
        fx.list->post();
        const int after = openedWidth();
        QVERIFY2(after > before, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
    }

    void lookupComboBox() {
        test::WidgetFixture fx;
        Form form;
        auto* combo = addLookupBox(form, fx);
        combo->setEllipsisButton(true);
        TForms::PrepareEditors(&form.window, false);
        form.show();

        // Czech collation: "ch" after "h".
        QStringList order;
        for (int i = 0; i < combo->count(); ++i)
            order << combo->itemText(i);
        QCOMPARE(order, (QStringList{QStringLiteral("Brno"), QStringLiteral("Hodonín"), QStringLiteral("Cheb"),
                                     QStringLiteral("Chomutov"), QStringLiteral("Žatec")}));
        // Two model columns, name and code, as addLookupBox set them.
        QCOMPARE(combo->model()->columnCount(), 2);
        QCOMPARE(combo->currentText(), QStringLiteral("Chomutov"));

        // Choosing writes the key.
        combo->setFocus();
        // Up from Chomutov reaches Cheb, whose key 5 is written at once.
        QTest::keyClick(combo, Qt::Key_Up); // Cheb
        QCOMPARE(fx.table->fieldByName(QStringLiteral("ID_TYP"))->asInteger(), 5);
        QCOMPARE(combo->currentText(), QStringLiteral("Cheb"));
        // Delete: NULL.
        QTest::keyClick(combo, Qt::Key_Delete);
        QVERIFY(fx.table->fieldByName(QStringLiteral("ID_TYP"))->isNull());
        QCOMPARE(combo->currentIndex(), -1);
        // The NULL key is posted and survives moving away and back; the box shows no entry on
        // either row.
        fx.table->post();
        fx.table->next();
        QCOMPARE(combo->currentIndex(), -1);
        fx.table->first();
        QCOMPARE(combo->currentIndex(), -1);

        // The list changes: the box shows the new name.
        fx.table->edit();
        // Setting the key directly shows its name; renaming the list row then updates the box text
        // without touching the table.
        fx.table->fieldByName(QStringLiteral("ID_TYP"))->setValue(4);
        QCOMPARE(combo->currentText(), QStringLiteral("Brno"));
        fx.list->locate(QStringLiteral("ID_TYP"), {4});
        fx.list->edit();
        fx.list->fieldByName(QStringLiteral("NAZEV"))->setValue(QStringLiteral("Brno-město"));
        fx.list->post();
        QCOMPARE(combo->currentText(), QStringLiteral("Brno-město"));

        // Only when MERO_GRAB names a folder: adds a check box, a date editor and a lookup box
        // without button, and saves the form as widgets.png there.
        if (!qEnvironmentVariableIsEmpty("MERO_GRAB")) {
            auto* yes = form.add(new DbCheckBox(QStringLiteral("ano")));
            yes->setValues(true, QVariant());
            yes->bind(fx.table.get(), QStringLiteral("ODPOVED"));
            auto* date = form.add(new DbDateEdit);
            date->bind(fx.table.get(), QStringLiteral("DATUM"));
            auto* plain = form.add(new DbLookupComboBox);
            plain->setList(fx.list.get(), QStringLiteral("ID_TYP"), QStringLiteral("NAZEV"));
            plain->bind(fx.table.get(), QStringLiteral("ID_TYP"));
            plain->setButtonVisible(false);
            form.window.resize(320, 200);
            QCoreApplication::processEvents();
            form.window.grab().save(qEnvironmentVariable("MERO_GRAB") + QStringLiteral("/widgets.png"));
        }
        // "..." button.
        QSignalSpy ellipsis(combo, &DbLookupComboBox::ellipsisClicked);
        // The ellipsis button, turned on above, is visible and one click emits ellipsisClicked
        // once.
        QVERIFY(combo->ellipsisButton()->isVisible());
        QTest::mouseClick(combo->ellipsisButton(), Qt::LeftButton);
        QCOMPARE(ellipsis.count(), 1);

        // Read-only: neither keys nor Delete change it, the list does not open.
        combo->setReadOnly(true);
        // Read-only keeps ID_TYP at 4 despite Down and Delete.
        QTest::keyClick(combo, Qt::Key_Down);
        QTest::keyClick(combo, Qt::Key_Delete);
        QCOMPARE(fx.table->fieldByName(QStringLiteral("ID_TYP"))->asInteger(), 4);
        combo->showPopup();
        QVERIFY(!combo->view()->isVisible());
        QVERIFY(!combo->ellipsisButton()->isEnabled());

        // Without the button the box draws no arrow but still works.
        combo->setReadOnly(false);
        combo->setButtonVisible(false);
        // With the arrow hidden, Down still moves from Brno to Hodonín and writes key 3.
        QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(fx.table->fieldByName(QStringLiteral("ID_TYP"))->asInteger(), 3);
    }

private:
    static QString TDBValue(test::WidgetFixture& fx, const char* sql) {
        Statement st = fx.connection.prepare(QString::fromLatin1(sql));
        if (!st.step())
            return QStringLiteral("<none>");
        return st.value(0).toString();
    }
};

QTEST_MAIN(TestDbWidgets)
#include "test_db_widgets.moc"

// The sending form of step 3 and the e-mail settings dialog as the user works them: the year list,
// the year test, the settings dialog's groups and values, sending through the program's own SMTP
// client to a loopback server, handing over to the mail program (a recorder as MAILER), saving to
// disk through the save-file dialog, and the step in the main window.

#include "sending_fixture.h"

#include "app/core/startup.h"
#include "app/form_main.h"
#include "data/data_module.h"
#include "data/settings_store.h"
#include "transfer/mail_program.h"
#include "transfer/sending.h"
#include "transfer/ui/form_email.h"
#include "transfer/ui/form_odeslat.h"
#include "transfer/ui/sending_step.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

using namespace mero;
using namespace mero::test;

namespace {

// Runs `action` on the modal dialog of type T as soon as it is shown (polling, at most 10 s); the
// flag tells whether it was found.
template <typename T> std::shared_ptr<bool> whenModal(std::function<void(T*)> action) {
    // The flag is shared so the test can still read it after the blocking call returns; only the
    // poll writes it, and it stays false if no matching dialog ever showed up.
    auto found = std::make_shared<bool>(false);
    // The poll holds itself only weakly: the pending timer keeps it alive, and nothing is left over
    // once the dialog has been seen or the tries run out.
    auto poll = std::make_shared<std::function<void(int)>>();
    std::weak_ptr<std::function<void(int)>> self = poll;
    *poll = [found, action, self](int tries) {
        // activeModalWidget gives the topmost modal widget, and qobject_cast yields null for any
        // other type, so a message box lying over the wanted dialog is not taken for it.
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            *found = true;
            // The action runs inside the modal dialog's own event loop, so its clicks can close
            // the dialog and let the test's blocking call return.
            action(dialog);
            return;
        }
        // With 500 tries and 20 ms between them the wait is bounded near 10 s; once tries reaches
        // 0 or no timer holds the function any more, the chain ends.
        if (const auto again = self.lock(); again && tries > 0)
            QTimer::singleShot(20, [again, tries] { (*again)(tries - 1); });
    };
    // A zero timer fires on a later event-loop pass, normally after the caller has entered the
    // dialog's modal loop; an earlier first try just schedules the next one.
    QTimer::singleShot(0, [poll] { (*poll)(500); });
    return found;
}

// Types text into a widget, one key event per character (any character, not only ASCII).
void typeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        // A newline becomes a Return key so multi-line editors start a new line; the mail body
        // check later expects such a break to come out as CRLF.
        if (c == QLatin1Char('\n')) {
            QTest::keyClick(widget, Qt::Key_Return);
            continue;
        }
        // The key code is left unknown and the character goes in the event text, which is what
        // editors insert, so letters like "á" arrive without any keyboard mapping.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Finds a descendant by object name; a missing one is logged by name before the caller uses the
// null pointer, so a renamed widget can be told apart from other faults.
template <typename T> T* child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qWarning("missing %s", name);
    return c;
}

// Values for the local SMTP path; the server defaults to the loopback address and the port stays 0
// until a test passes the real one.
struct LocalSettings {
    QString server = QStringLiteral("127.0.0.1");
    int port = 0;
    QString account;
    QString password;
    QString domain;
};

// Fills the settings dialog for the program's own SMTP client and presses OK.
void fillLocal(TFormEmail* d, const LocalSettings& s) {
    // LOCAL is chosen first because under STANDARD the settings group is disabled, and a disabled
    // field would not take the typed text.
    QTest::mouseClick(child<QRadioButton>(d, "RadioButtonLocal"), Qt::LeftButton);
    auto set = [d](const char* name, const QString& text) {
        QLineEdit* e = child<QLineEdit>(d, name);
        // Cleared first because the dialog keeps its values between openings within a run, so
        // typing would otherwise append to an earlier value.
        e->clear();
        typeText(e, text);
    };
    set("TextEditEmailOdesilatele", QStringLiteral("jana.novakova@zo-zatec.cz"));
    set("TextEditSMTP", s.server);
    set("TextEditPort", QString::number(s.port));
    set("TextEditUcet", s.account);
    set("TextEditHeslo", s.password);
    set("TextEditDomena", s.domain);
    // OK accepts the dialog, so the sending goes on with these values.
    QTest::mouseClick(child<QPushButton>(d, "ButtonOK"), Qt::LeftButton);
}

// Gives a file name to the save-file dialog and confirms it, then answers an overwrite question.
void saveAs(QFileDialog* d, const QString& path, QMessageBox::StandardButton overwrite = QMessageBox::Yes) {
    // NoButton means no overwrite question is expected; otherwise a second poll is armed before
    // accepting, so it is already waiting when the question box appears during accept.
    if (overwrite != QMessageBox::NoButton)
        whenModal<QMessageBox>([overwrite](QMessageBox* box) { box->button(overwrite)->click(); });
    // As typed into the name field and confirmed with the dialog's button.
    d->selectFile(path);
    // Called by name through the meta-object, so the dialog goes through its own accept handling,
    // overwrite check included.
    QMetaObject::invokeMethod(d, "accept");
}

// One sending form bound to a fresh test database; the sink collects the messages, errors and
// wait-info calls that the tests check.
struct Form {
    SendingDatabase db;
    RecordingSink sink;
    std::unique_ptr<TFormOdeslat> form;
    // Without agreements the year list stays empty, which is the case the year test needs.
    explicit Form(bool withAgreements = true) : db(withAgreements) {
        form = std::make_unique<TFormOdeslat>(&db.connection, QStringLiteral("data.mero@example.cz"));
        // The year list is empty until FillYears runs; the same call refreshes it later.
        form->FillYears();
        form->show();
    }
    QComboBox* years() { return child<QComboBox>(form.get(), "EditExportROK"); }
    void clickSend() { QTest::mouseClick(child<QPushButton>(form.get(), "ButtonOdeslat"), Qt::LeftButton); }
    void clickSave() { QTest::mouseClick(child<QPushButton>(form.get(), "ButtonUlozit"), Qt::LeftButton); }
};

} // namespace

class TestFormOdeslat : public QObject {
    Q_OBJECT
    QTemporaryDir m_workingFolder;

private Q_SLOTS:
    void initTestCase() {
        // The save-file dialog opens in the working folder: a small one of our own.
        QVERIFY(QDir::setCurrent(m_workingFolder.path()));
        // The toolkit remembers the file dialog's last folder between runs; every run starts afresh.
        QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                      QStringLiteral("/QtProject.conf"));
    }

    // Runs after every test function: files kept for the mail program are dropped first so they
    // are not counted as leftovers, then nothing else may remain in temp, and MAILER is unset so a
    // recorder does not reach later tests.
    void cleanup() {
        TMailProgram::RemoveHandedOver();
        QVERIFY2(leftInTemp().isEmpty(), qPrintable(leftInTemp().join(QLatin1Char(' '))));
        qunsetenv("MAILER");
    }

    // Checks names, captions, label buddies and accessible names, the tab order and the minimum
    // width.
    void formControls() {
        Form f;
        TFormOdeslat* w = f.form.get();
        QCOMPARE(w->objectName(), QStringLiteral("TFormOdeslat"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Odeslání dat"));
        QCOMPARE(child<QGroupBox>(w, "GroupBoxKontakt")->title(),
                 QStringLiteral("Kontakt na osobu, která data odesílá"));
        QCOMPARE(child<QGroupBox>(w, "GroupBoxZprava")->title().remove(QLatin1Char('&')),
                 QStringLiteral("Zpráva pro zpracovatele"));
        QCOMPARE(child<QLabel>(w, "LabelJmeno")->buddy(), child<QWidget>(w, "TextEditJmeno"));
        QCOMPARE(child<QLabel>(w, "LabelTelefon")->buddy(), child<QWidget>(w, "TextEditTelefon"));
        QCOMPARE(child<QLabel>(w, "LabelExportROK")->text().remove(QLatin1Char('&')),
                 QStringLiteral("Rok platnosti smlouvy:"));
        QCOMPARE(child<QLabel>(w, "LabelZpusob")->text(), QStringLiteral("Vyberte způsob odeslání dat:"));
        QCOMPARE(child<QPushButton>(w, "ButtonOdeslat")->text().remove(QLatin1Char('&')),
                 QStringLiteral("Odeslat elektronickou poštou"));
        QCOMPARE(child<QPushButton>(w, "ButtonUlozit")->text().remove(QLatin1Char('&')),
                 QStringLiteral("Uložit na disk"));
        QVERIFY(!f.years()->isEditable());
        QCOMPARE(child<QWidget>(w, "TextEditJmeno")->accessibleName(), QStringLiteral("Jméno"));
        QCOMPARE(child<QWidget>(w, "EditExportROK")->accessibleName(),
                 QStringLiteral("Rok platnosti smlouvy"));
        // Reading order for the keyboard.
        QStringList order;
        QWidget* start = child<QWidget>(w, "TextEditJmeno");
        QWidget* next = start;
        // Walks the focus chain from the name field, skipping widgets that take no tab focus,
        // until it is back at the start; the size cap ends the walk in any case after 10 entries.
        do {
            order.append(next->objectName());
            next = next->nextInFocusChain();
            while (next != start && (next->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
                next = next->nextInFocusChain();
        } while (next != start && order.size() < 10);
        QCOMPARE(order, (QStringList{QStringLiteral("TextEditJmeno"), QStringLiteral("TextEditTelefon"),
                                     QStringLiteral("MemoZprava"), QStringLiteral("EditExportROK"),
                                     QStringLiteral("ButtonOdeslat"), QStringLiteral("ButtonUlozit")}));
        // Nothing clipped at the minimum size.
        w->resize(w->minimumSizeHint());
        // The form must fit within 800 pixels wide.
        QVERIFY(w->minimumSizeHint().width() <= 800);
    }

    // The test database has valid agreements for 2024 and 2022, listed newest first, and the
    // newest is chosen.
    void yearListNewestFirstAndRefilled() {
        Form f;
        QCOMPARE(f.years()->count(), 2);
        QCOMPARE(f.years()->itemText(0), QStringLiteral("2024"));
        QCOMPARE(f.years()->itemText(1), QStringLiteral("2022"));
        QCOMPARE(f.form->ChosenYear(), QStringLiteral("2024"));
        // 2022 is chosen before the refill, to show that refilling does not keep it.
        f.years()->setCurrentIndex(1);
        // Only rows with PLATNOST 'Y' make a year appear, so marking 2023 and 2025 valid makes
        // four years: 2025, 2024, 2023, 2022.
        f.db.connection.execute(QStringLiteral("UPDATE EPKS SET PLATNOST = 'Y' WHERE ROK IN (2023, 2025);"));
        f.form->FillYears();
        QCOMPARE(f.years()->count(), 4);
        QCOMPARE(f.years()->itemText(0), QStringLiteral("2025"));
        QCOMPARE(f.years()->itemText(2), QStringLiteral("2023"));
        // After the refill the choice moves to the newest year, not back to 2022.
        QCOMPARE(f.form->ChosenYear(), QStringLiteral("2025"));
    }

    // Without agreements there is no year to choose (index -1), so each button reports the same
    // error once per click and goes no further.
    void bothButtonsStopAtTheYearTest() {
        Form f(false);
        QCOMPARE(f.years()->count(), 0);
        QCOMPARE(f.years()->currentIndex(), -1);
        f.clickSend();
        f.clickSave();
        const QString text =
            QStringLiteral("Před exportem dat je nutno nejprve určit rok platnosti kolektivní smlouvy.");
        QCOMPARE(f.sink.errors(), (QStringList{text, text}));
        // No settings dialog object exists, so sending stopped before the dialog was created.
        QVERIFY(!f.form->emailForm()); // no settings dialog was opened
    }

    void settingsDialog() {
        Form f;
        // A stale password is put in to show that STANDARD empties it rather than leaving it.
        TEmailNastaveni settings;
        settings.Heslo = QStringLiteral("stale");
        auto seen = whenModal<TFormEmail>([](TFormEmail* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Nastavení elektronické pošty"));
            QLineEdit* processor = child<QLineEdit>(d, "TextEditEmailZpracovatele");
            QCOMPARE(processor->text(), QStringLiteral("data.mero@example.cz"));
            QVERIFY(!processor->isEnabled());
            QCOMPARE(child<QRadioButton>(d, "RadioButtonStandard")->text().remove(QLatin1Char('&')),
                     QStringLiteral("Vaším výchozím poštovním programem (MS Outlook apod.) "));
            QCOMPARE(child<QRadioButton>(d, "RadioButtonLocal")->text().remove(QLatin1Char('&')),
                     QStringLiteral("Lokálním pořizovacím programem MERO"));
            // STANDARD is chosen by default, so the settings group and all its fields start
            // disabled and empty.
            QCOMPARE(d->ChosenValue(), QStringLiteral("STANDARD"));
            QGroupBox* group = child<QGroupBox>(d, "GroupBoxNastaveni");
            QVERIFY(!group->isEnabled());
            for (const char* name : {"TextEditEmailOdesilatele", "TextEditSMTP", "TextEditPort",
                                     "TextEditUcet", "TextEditHeslo", "TextEditDomena", "LabelPort"}) {
                QVERIFY2(!child<QWidget>(d, name)->isEnabled(), name);
                if (auto* e = qobject_cast<QLineEdit*>(child<QWidget>(d, name)))
                    QVERIFY(e->text().isEmpty());
            }
            QCOMPARE(child<QLabel>(d, "LabelPort")->text().remove(QLatin1Char('&')),
                     QStringLiteral("Port (standardně 25):"));
            QVERIFY(child<QLabel>(d, "LabelSMTP")->alignment() & Qt::AlignRight);
            QLineEdit* password = child<QLineEdit>(d, "TextEditHeslo");
            QCOMPARE(password->echoMode(), QLineEdit::Password);
            QCOMPARE(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password),
                     int('*'));
            // OK holds the focus when the dialog opens, so Return accepts it at once.
            QCOMPARE(d->focusWidget(), child<QWidget>(d, "ButtonOK"));
            QTest::mouseClick(child<QRadioButton>(d, "RadioButtonLocal"), Qt::LeftButton);
            QVERIFY(group->isEnabled() && child<QWidget>(d, "TextEditDomena")->isEnabled());
            typeText(child<QLineEdit>(d, "TextEditSMTP"), QStringLiteral("smtp.zo-zatec.cz"));
            typeText(password, QStringLiteral("tajné"));
            // Back to STANDARD: the typed values stay for a later switch to LOCAL.
            QTest::mouseClick(child<QRadioButton>(d, "RadioButtonStandard"), Qt::LeftButton);
            QVERIFY(!group->isEnabled());
            QTest::keyClick(d, Qt::Key_Escape);
        });
        // The dialog's result comes back as an int, here Rejected after Escape.
        QCOMPARE(f.form->EditEmailSettings(settings), int(QDialog::Rejected));
        QVERIFY(*seen);
        // Filled whatever the result: STANDARD carries the address and the way only.
        QCOMPARE(settings.EmailZpracovatele, QStringLiteral("data.mero@example.cz"));
        QCOMPARE(settings.Zpusob, TEmailNastaveni::OwnMailProgram);
        // STANDARD clears the SMTP fields, including the stale password, even though the dialog
        // was cancelled.
        QVERIFY(settings.SMTP.isEmpty() && settings.Heslo.isEmpty());

        // The second call must reuse this same dialog, so the server typed during the first call
        // is still there.
        TFormEmail* dialog = f.form->emailForm();
        seen = whenModal<TFormEmail>([dialog](TFormEmail* d) {
            QCOMPARE(d, dialog); // kept for the run
            QCOMPARE(child<QLineEdit>(d, "TextEditSMTP")->text(), QStringLiteral("smtp.zo-zatec.cz"));
            QTest::mouseClick(child<QRadioButton>(d, "RadioButtonLocal"), Qt::LeftButton);
            // The port field was checked empty above, so typing gives exactly "587".
            typeText(child<QLineEdit>(d, "TextEditPort"), QStringLiteral("587"));
            QTest::keyClick(child<QWidget>(d, "ButtonOK"), Qt::Key_Return);
        });
        QCOMPARE(f.form->EditEmailSettings(settings), int(QDialog::Accepted));
        QVERIFY(*seen);
        // LOCAL maps to OwnSmtpClient, just as STANDARD mapped to OwnMailProgram.
        QCOMPARE(settings.Zpusob, TEmailNastaveni::OwnSmtpClient);
        QCOMPARE(settings.SMTP, QStringLiteral("smtp.zo-zatec.cz"));
        QCOMPARE(settings.Port, QStringLiteral("587"));
        QCOMPARE(settings.Heslo, QStringLiteral("tajné"));
        QCOMPARE(settings.EmailZpracovatele, QStringLiteral("data.mero@example.cz"));
    }

    // The transfer file is built only after the settings are accepted, so cancelling leaves no
    // messages and no wait-info calls.
    void cancellingTheSettingsDoesNothing() {
        Form f;
        auto seen = whenModal<TFormEmail>(
            [](TFormEmail* d) { QTest::mouseClick(child<QPushButton>(d, "ButtonCancel"), Qt::LeftButton); });
        f.clickSend();
        QVERIFY(*seen);
        QVERIFY(f.sink.messages.isEmpty());
        QVERIFY(f.sink.waitLog.isEmpty()); // no transfer file was built
    }

    void sendThroughOwnSmtpClient() {
        Form f;
        // A loopback SMTP server that demands this login and password.
        SmtpServer server({QStringLiteral("--login"), QStringLiteral("jana"), QStringLiteral("--password"),
                           QStringLiteral("heslo")});
        // A positive port means the server started and is listening.
        QVERIFY(server.port() > 0);
        f.years()->setCurrentIndex(1); // 2022
        typeText(child<QLineEdit>(f.form.get(), "TextEditJmeno"), QStringLiteral("Jana Nováková"));
        typeText(child<QLineEdit>(f.form.get(), "TextEditTelefon"), QStringLiteral("777 123 456"));
        auto seen = whenModal<TFormEmail>([&](TFormEmail* d) {
            // The domain is left empty; the EHLO check below shows the account name is then sent
            // in its place.
            fillLocal(d, {QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("jana"),
                          QStringLiteral("heslo"), QString()});
        });
        f.clickSend();
        QVERIFY(*seen);
        QCOMPARE(f.sink.messages.size(), 1);
        QCOMPARE(f.sink.messages.at(0),
                 qMakePair(QStringLiteral("info"), QStringLiteral("Odeslání dat proběhlo úspěšně.")));
        // A wait info is shown while the table is exported and hidden last, after which the form
        // is enabled again.
        QVERIFY(f.sink.waitLog.contains(QStringLiteral("info export tabulky EPKS")));
        QCOMPARE(f.sink.waitLog.last(), QStringLiteral("hideInfo"));
        QVERIFY(f.form->isEnabled());

        const QJsonObject m = server.events(QStringLiteral("message")).at(0);
        // The subject carries the chosen year 2022, not the default 2024.
        QCOMPARE(m.value(QStringLiteral("subject")).toString(),
                 QStringLiteral("Data MERO, 2022, 25123451, Strojírny Žatec, a.s."));
        // The message field was left empty, so the body starts with an empty line, then the name
        // and phone lines, all CRLF-ended.
        QCOMPARE(SmtpServer::body(m), QStringLiteral("\r\nJana Nováková\r\n777 123 456\r\n"));
        QCOMPARE(server.events(QStringLiteral("ehlo")).at(0).value(QStringLiteral("name")).toString(),
                 QStringLiteral("jana"));
        QTemporaryDir dir;
        const QString attachment = dir.filePath(QStringLiteral("received.db3"));
        // The received attachment is copied into a folder of the test's own before it is read.
        QVERIFY(QFile::copy(m.value(QStringLiteral("attachment_file")).toString(), attachment));
        // Only the one valid 2022 agreement is exported.
        QCOMPARE(SendingDatabase::exportedAgreements(attachment), QStringList{QStringLiteral("1/2022/Y")});
    }

    void smtpFailureIsReportedAndNothingLeft() {
        Form f;
        // A port nothing listens on, so the connection is refused.
        const int port = closedPort();
        auto seen = whenModal<TFormEmail>([port](TFormEmail* d) {
            fillLocal(d, {QStringLiteral("127.0.0.1"), port, QString(), QString(), QString()});
        });
        f.clickSend();
        QVERIFY(*seen);
        QCOMPARE(f.sink.messages.size(), 1);
        // The error has a general first line, then the detail in brackets; the wait info is still
        // hidden at the end.
        const QString error = f.sink.errors().value(0);
        QVERIFY2(error.startsWith(
                     QStringLiteral("Odesílání dat se nezdařilo.\n[Nezdařilo se připojení na server.\n")),
                 qPrintable(error));
        QVERIFY(error.endsWith(QLatin1Char(']')));
        QCOMPARE(f.sink.waitLog.last(), QStringLiteral("hideInfo"));
    }

    void handOverToMailProgram() {
        Form f;
        QTemporaryDir recorderDir;
        // MAILER points to a recorder script that writes down what it was handed instead of
        // opening a mail program.
        qputenv("MAILER", makeMailRecorder(recorderDir.path()).toLocal8Bit());
        typeText(child<QPlainTextEdit>(f.form.get(), "MemoZprava"),
                 QStringLiteral("Dobrý den,\nposílám data."));
        auto seen = whenModal<TFormEmail>(
            [](TFormEmail* d) { QTest::mouseClick(child<QPushButton>(d, "ButtonOK"), Qt::LeftButton); });
        f.clickSend();
        QVERIFY(*seen);
        // The user sends from the mail program: no message here.
        QVERIFY2(f.sink.messages.isEmpty(), qPrintable(f.sink.messages.value(0).second));
        const QJsonObject mail = recordedMail(recorderDir.path());
        QCOMPARE(mail.value(QStringLiteral("address")).toString(), QStringLiteral("data.mero@example.cz"));
        QCOMPARE(mail.value(QStringLiteral("subject")).toArray().at(0).toString(),
                 QStringLiteral("Data MERO, 2024, 25123451, Strojírny Žatec, a.s."));
        QCOMPARE(mail.value(QStringLiteral("body")).toArray().at(0).toString(),
                 QStringLiteral("Dobrý den,\r\nposílám data."));
        const QString attached = mail.value(QStringLiteral("attach")).toArray().at(0).toString();
        QCOMPARE(QFileInfo(attached).fileName(), QStringLiteral("data.db3"));
        QVERIFY(mail.contains(QStringLiteral("attachment_base64")));
        // Kept for the mail program until the program ends, and no other copy lies around.
        QVERIFY(QFile::exists(attached));
        // The attachment is kept somewhere other than the plain transfer path in temp, where no
        // copy may remain.
        QVERIFY(!QFile::exists(TSystem::TempPath() + QStringLiteral("data.db3")));
        // Destroying the form removes the file it kept for the mail program.
        f.form.reset();
        QVERIFY(!QFile::exists(attached));
    }

    void mailProgramMissing() {
        Form f;
        const QByteArray path = qgetenv("PATH");
        QTemporaryDir empty;
        // PATH points to an empty folder so no mail program can be found.
        qputenv("PATH", empty.path().toLocal8Bit());
        auto seen = whenModal<TFormEmail>(
            [](TFormEmail* d) { QTest::mouseClick(child<QPushButton>(d, "ButtonOK"), Qt::LeftButton); });
        f.clickSend();
        // PATH is restored right after the click, before any check can leave the function early.
        qputenv("PATH", path);
        QVERIFY(*seen);
        const QString error = f.sink.errors().value(0);
        QVERIFY2(error.startsWith(QStringLiteral("Odesílání dat se nezdařilo.\n[Program xdg-email")),
                 qPrintable(error));
        // A failed hand-over keeps no file.
        QVERIFY(TMailProgram::HandedOver().isEmpty());
    }

    void saveToDisk() {
        Form f;
        QTemporaryDir dir;
        // A name without extension gets ".db3" from the dialog.
        auto seen = whenModal<QFileDialog>([&](QFileDialog* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Určete název souboru"));
            QCOMPARE(d->nameFilters(), QStringList{QStringLiteral("Datové soubory (*.db3)")});
            QCOMPARE(d->defaultSuffix(), QStringLiteral("db3"));
            QCOMPARE(d->acceptMode(), QFileDialog::AcceptSave);
            QVERIFY(!d->testOption(QFileDialog::DontConfirmOverwrite));
            // The target does not exist yet, so no overwrite question is expected.
            saveAs(d, dir.filePath(QStringLiteral("mero-2024")), QMessageBox::NoButton);
        });
        f.clickSave();
        QVERIFY(*seen);
        const QString saved = dir.filePath(QStringLiteral("mero-2024.db3"));
        QCOMPARE(f.sink.messages,
                 (QList<QPair<QString, QString>>{
                     {QStringLiteral("info"), QStringLiteral("Export dat proběhl úspěšně.")}}));
        // Year 2024 has two valid agreements, both exported.
        QCOMPARE(SendingDatabase::exportedAgreements(saved),
                 (QStringList{QStringLiteral("3/2024/Y"), QStringLiteral("4/2024/Y")}));

        // Again over the same file, confirmed: replaced by the export of the other year.
        f.sink.clear();
        // Index 1 is 2022.
        f.years()->setCurrentIndex(1);
        seen = whenModal<QFileDialog>([&](QFileDialog* d) { saveAs(d, saved, QMessageBox::Yes); });
        f.clickSave();
        QVERIFY(*seen);
        QCOMPARE(f.sink.texts(QStringLiteral("info")),
                 QStringList{QStringLiteral("Export dat proběhl úspěšně.")});
        QCOMPARE(SendingDatabase::exportedAgreements(saved), QStringList{QStringLiteral("1/2022/Y")});
        // The old file was replaced in place, with no second file or backup beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("mero-2024.db3")});
    }

    // A rejected file dialog means nothing is exported: no messages and no wait info.
    void saveCancelled() {
        Form f;
        auto seen = whenModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
        f.clickSave();
        QVERIFY(*seen);
        QVERIFY(f.sink.messages.isEmpty());
        QVERIFY(f.sink.waitLog.isEmpty());
    }

    // Two targets that cannot be written: a folder without write permission, and the program's own
    // open database.
    void saveFailures_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("error");
        QTest::newRow("unwritable folder")
            << QStringLiteral("unwritable")
            << QStringLiteral("Export dat se nezdařil.\n[Soubor nelze vytvořit.]");
        QTest::newRow("the program's database")
            << QStringLiteral("database")
            << QStringLiteral(
                   "Export dat se nezdařil.\n[Soubor nelze vytvořit.\nVybraný soubor je databáze programu.]");
    }
    void saveFailures() {
        QFETCH(QString, target);
        QFETCH(QString, error);
        Form f;
        QTemporaryDir dir;
        QString path;
        if (target == QLatin1String("unwritable")) {
            // A folder nobody may write in; the superuser may write anywhere but in /sys.
            QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("ro"))));
            // Owner may read and enter the folder but not write in it.
            QFile::setPermissions(dir.filePath(QStringLiteral("ro")), QFile::ReadOwner | QFile::ExeOwner);
            // The superuser ignores folder permissions, so /sys is used to make the write fail.
            path = ::getuid() == 0 ? QStringLiteral("/sys/mero-export.db3")
                                   : dir.filePath(QStringLiteral("ro/export.db3"));
        } else {
            // Choosing the program's own database as the target must be refused.
            path = f.db.path;
        }
        // The database's bytes are read before and after, to show the failed export left it
        // untouched.
        const QByteArray before = readAll(f.db.path);
        auto seen = whenModal<QFileDialog>([&](QFileDialog* d) { saveAs(d, path, QMessageBox::Yes); });
        f.clickSave();
        QVERIFY(*seen);
        QCOMPARE(f.sink.errors(), QStringList{error});
        QVERIFY(f.sink.texts(QStringLiteral("info")).isEmpty());
        QCOMPARE(readAll(f.db.path), before);
        if (target == QLatin1String("unwritable"))
            QVERIFY(!QFile::exists(path));
        // Write permission is given back so the temporary folder can be removed.
        QFile::setPermissions(dir.filePath(QStringLiteral("ro")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void stepThreeOfTheMainWindow() {
        SendingDatabase db;
        // The fixture's connection is closed so that the data module opens the file by itself.
        db.connection.close();
        QTemporaryDir store;
        QVERIFY(QDir().mkpath(store.filePath(QStringLiteral("Velmora"))));
        QFile ini(store.filePath(SettingsStore::relativeFileName()));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The processor's address is stored in the settings file that the store reads.
        ini.write("[SOFTWARE\\Velmora\\Nastel]\nEmailZpracovatele=sber@mero.example\n");
        ini.close();
        SettingsStoreSource settings{SettingsStore({store.path()})};
        // A transfer file left by an earlier run goes at start.
        QFile stale(TSystem::TempPath() + QStringLiteral("data.db3"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();

        RecordingSink sink;
        TData data;
        data.setSettingsSource(&settings);
        QVERIFY(data.ConnectDatabase(db.path));
        TFormMain main(data);
        InstallSendingStep(main, data);
        // It is gone right after the install, before the window is even shown.
        QVERIFY(!stale.exists());
        main.show();
        // Step 3 shows the sending form in the main window's MDI area.
        main.ShowStep(3);
        auto* form = qobject_cast<TFormOdeslat*>(main.clientArea()->activeSubWindow()->widget());
        QVERIFY(form);
        QVERIFY(form->isVisible());
        QCOMPARE(form->findChild<QComboBox*>(QStringLiteral("EditExportROK"))->currentText(),
                 QStringLiteral("2024"));
        // Agreements marked valid in step 2 appear at the next entry to step 3; the form is made once.
        main.ShowStep(2);
        // Changed through the data module's own connection while step 2 is showing.
        data.DataBase->execute(QStringLiteral("UPDATE EPKS SET PLATNOST = 'Y' WHERE ROK = 2025;"));
        main.ShowStep(3);
        QCOMPARE(main.clientArea()->activeSubWindow()->widget(), form);
        // Re-entering step 3 refills the year list of the existing form instead of making a second
        // one.
        QCOMPARE(main.findChildren<TFormOdeslat*>().size(), 1);
        QCOMPARE(form->findChild<QComboBox*>(QStringLiteral("EditExportROK"))->currentText(),
                 QStringLiteral("2025"));
        // The processor's address from the settings store.
        auto seen = whenModal<TFormEmail>([](TFormEmail* d) {
            QCOMPARE(d->findChild<QLineEdit*>(QStringLiteral("TextEditEmailZpracovatele"))->text(),
                     QStringLiteral("sber@mero.example"));
            d->reject();
        });
        TEmailNastaveni s;
        // The dialog takes the processor's address from the settings store, and the result is
        // filled in even though the dialog is rejected.
        form->EditEmailSettings(s);
        QVERIFY(*seen);
        QCOMPARE(s.EmailZpracovatele, QStringLiteral("sber@mero.example"));
    }
};

QTEST_MAIN(TestFormOdeslat)
#include "test_form_odeslat.moc"

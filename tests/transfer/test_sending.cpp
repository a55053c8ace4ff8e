// Sending without windows: the year list, the transfer file in the private temporary folder, the
// subject and body of the message, and the hand-off to the user's mail program through xdg-email
// with a recorder standing in for the mail program.

#include "sending_fixture.h"

#include "app/core/system.h"
#include "data/errors.h"
#include "transfer/mail_program.h"
#include "transfer/sending.h"

#include <QJsonArray>
#include <QtTest>

using namespace mero;
using namespace mero::test;

// Qt Test runs each private slot as one test in declaration order, and every data row of a slot as
// its own run; cleanup runs after each run, so every test must leave the private temporary folder
// without transfer files.
class TestSending : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Checks after every run that no transfer file is left in the temporary folder, listing the
    // leftovers on failure, and clears MAILER so that a recorder set by one mail test does not
    // reach the next.
    void cleanup() {
        QVERIFY2(leftInTemp().isEmpty(), qPrintable(leftInTemp().join(QLatin1Char(' '))));
        qunsetenv("MAILER");
    }

    // The fixture database has valid registrations for 2024 and 2022, and the list must come back
    // newest first.
    void validYearsNewestFirst() {
        SendingDatabase db;
        QCOMPARE(TSending::ValidYears(&db.connection),
                 (QStringList{QStringLiteral("2024"), QStringLiteral("2022")}));
        // A valid registration without a year cannot be chosen.
        db.connection.execute(QStringLiteral("UPDATE EPKS SET ROK = NULL WHERE ROK = 2022;"));
        // With the 2022 year set to NULL, that registration drops out and only 2024 remains.
        QCOMPARE(TSending::ValidYears(&db.connection), QStringList{QStringLiteral("2024")});
        // A fixture built with false must give an empty list rather than an error.
        SendingDatabase none(false);
        QVERIFY(TSending::ValidYears(&none.connection).isEmpty());
    }

    // The subject is "Data MERO, <year>, <number>, <name>", filled from the first SUBJ row
    // whatever its installation.
    void subjectFromFirstEmployerRow() {
        SendingDatabase db;
        QCOMPARE(TSending::Subject(&db.connection, QStringLiteral("2024")),
                 QStringLiteral("Data MERO, 2024, 25123451, Strojírny Žatec, a.s."));
        // The first row, whichever installation it belongs to.
        db.connection.execute(QStringLiteral("DELETE FROM SUBJ WHERE ID_INST_SUBJ = 99999;"));
        // After deleting the rows of installation 99999, the first row is the other employer's,
        // and the year is simply the one passed in, even if it differs from the 2024 used above.
        QCOMPARE(TSending::Subject(&db.connection, QStringLiteral("2022")),
                 QStringLiteral("Data MERO, 2022, 00000001, Jiný zaměstnavatel"));
        db.connection.execute(QStringLiteral("DELETE FROM SUBJ;"));
        // With SUBJ empty the two fields stay empty but their separators remain, so the subject
        // still has four parts: "Data MERO, 2022, , ".
        QCOMPARE(TSending::Subject(&db.connection, QStringLiteral("2022")),
                 QStringLiteral("Data MERO, 2022, , "));
    }

    // Each row gives Body's three inputs and the expected text: the message line always comes
    // first, even when empty; a name or telephone that is empty or only whitespace is left out;
    // every line, the last included, ends in CR LF.
    void body_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("telephone");
        QTest::addColumn<QString>("body");
        QTest::newRow("empty message, name and telephone: three lines, the first empty")
            << QString() << QStringLiteral("Jana Nováková") << QStringLiteral("+420 777 123 456")
            << QStringLiteral("\r\nJana Nováková\r\n+420 777 123 456\r\n");
        // With all three empty only the message line is left, so the body is a single CR LF.
        QTest::newRow("nothing: one empty line")
            << QString() << QString() << QString() << QStringLiteral("\r\n");
        // Three spaces and a tab count as blank, so only "Zdravím\r\n" remains.
        QTest::newRow("blank name and telephone are left out")
            << QStringLiteral("Zdravím") << QStringLiteral("   ") << QStringLiteral("\t")
            << QStringLiteral("Zdravím\r\n");
        // Non-blank text is kept as given, so " Jana " keeps both spaces.
        QTest::newRow("untrimmed text is used") << QStringLiteral("x") << QStringLiteral(" Jana ")
                                                << QString() << QStringLiteral("x\r\n Jana \r\n");
        // A bare LF inside the message becomes CR LF, while an existing CR LF is not doubled.
        QTest::newRow("the message's own line breaks stay inside, as CR LF")
            << QStringLiteral("první\ndruhý\r\ntřetí") << QString() << QStringLiteral("123")
            << QStringLiteral("první\r\ndruhý\r\ntřetí\r\n123\r\n");
    }
    // Compares Body's result for the row's three inputs with the expected text exactly, CR LF
    // included.
    void body() {
        QFETCH(QString, message);
        QFETCH(QString, name);
        QFETCH(QString, telephone);
        QFETCH(QString, body);
        QCOMPARE(TSending::Body(message, name, telephone), body);
    }

    // The transfer file keeps only the last part of the given name, with its last extension
    // replaced by .db3 or .db3 added: "/x/vystup.final.sqlite" becomes "vystup.final.db3", and
    // "vystup" becomes "vystup.db3".
    void transferFileInPrivateTemp_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::newRow("e-mail") << QStringLiteral("data.db3") << QStringLiteral("data.db3");
        QTest::newRow("chosen path") << QStringLiteral("/home/jana/Dokumenty/mero 2024.db3")
                                     << QStringLiteral("mero 2024.db3");
        QTest::newRow("other extension")
            << QStringLiteral("/x/vystup.final.sqlite") << QStringLiteral("vystup.final.db3");
        QTest::newRow("no extension") << QStringLiteral("vystup") << QStringLiteral("vystup.db3");
    }
    void transferFileInPrivateTemp() {
        QFETCH(QString, name);
        QFETCH(QString, file);
        SendingDatabase db;
        // The sink records the wait messages the export shows and hides, so they can be checked
        // afterwards.
        RecordingSink sink;
        const QString path = TSending::BuildTransferFile(&db.connection, name, QStringLiteral("2024"));
        // TempPath ends in a separator, so the expected path is that folder plus the bare file
        // name.
        QCOMPARE(path, TSystem::TempPath() + file);
        QVERIFY(QFile::exists(path));
        // The folder holding the transfer file must not be readable by group or others.
        QCOMPARE(QFile::permissions(TSystem::TempPath()) & (QFile::ReadOther | QFile::ReadGroup),
                 QFile::Permissions());
        // Only the agreements of the chosen year 2024 go into the transfer file.
        QCOMPARE(SendingDatabase::exportedAgreements(path),
                 (QStringList{QStringLiteral("3/2024/Y"), QStringLiteral("4/2024/Y")}));
        // The export shows its message while it reads EPKS and hides it once done, so no wait
        // message is left on screen.
        QCOMPARE(sink.waitLog,
                 (QStringList{QStringLiteral("info export tabulky EPKS"), QStringLiteral("hideInfo")}));
        // RemoveTransferFile must report success and delete the file; without it cleanup would
        // find the file left over.
        QVERIFY(TSending::RemoveTransferFile(path));
        QVERIFY(!QFile::exists(path));
    }

    void failedExportLeavesNoFile() {
        SendingDatabase db;
        RecordingSink sink;
        // The local database loses a table the export reads structure from in the middle: the
        // transfer file cannot be written because its name is taken by a folder.
        const QString blocker = TSystem::TempPath() + QStringLiteral("data.db3");
        // A folder taking the transfer file's exact name makes writing the file fail.
        QVERIFY(QDir().mkpath(blocker));
        bool failed = false;
        try {
            TSending::BuildTransferFile(&db.connection, QStringLiteral("data.db3"), QStringLiteral("2024"));
        } catch (const MeroError& e) {
            // Only a MeroError that carries a message counts; any other exception would end the
            // test as an error.
            failed = !e.message().isEmpty();
        }
        QVERIFY(failed);
        // Either the wait message was never shown, or the last thing recorded is hiding it, so a
        // failed export does not leave it on screen.
        QVERIFY(!sink.waitLog.contains(QStringLiteral("info export tabulky EPKS")) ||
                sink.waitLog.endsWith(QStringLiteral("hideInfo")));
        // The blocking folder is removed so the check in cleanup starts from an empty temporary
        // folder.
        QVERIFY(QDir(blocker).removeRecursively());
    }

    void mailProgramGetsMessageAndReadableAttachment() {
        SendingDatabase db;
        QTemporaryDir recorderDir;
        // The recorder named in MAILER takes the mail program's place and writes what it receives
        // to recorderDir.
        qputenv("MAILER", makeMailRecorder(recorderDir.path()).toLocal8Bit());
        const QString built =
            TSending::BuildTransferFile(&db.connection, QStringLiteral("data.db3"), QStringLiteral("2024"));
        // The content is read before KeepForMailProgram, which moves the file away from the built
        // path.
        const QByteArray content = readAll(built);
        QVERIFY(!content.isEmpty());
        // After the move the old path is gone, the file name stays data.db3, and its folder is the
        // first entry HandedOver reports.
        const QString kept = TMailProgram::KeepForMailProgram(built);
        QVERIFY(!QFile::exists(built));
        QCOMPARE(QFileInfo(kept).fileName(), QStringLiteral("data.db3"));
        QCOMPARE(QFileInfo(kept).absolutePath() + QLatin1Char('/'),
                 TMailProgram::HandedOver().value(0) + QLatin1Char('/'));

        const QString subject = TSending::Subject(&db.connection, QStringLiteral("2024"));
        // &, %, ? and the colon are special in a mailto address, and the recorder must still get
        // this text unchanged.
        const QString body = TSending::Body(QStringLiteral("Posílám data & přílohu: 100 % hotovo?"),
                                            QStringLiteral("Jana Nováková"), QStringLiteral("777 123 456"));
        TMailProgram::Send(QStringLiteral("data.mero@example.cz"), subject, body, kept);

        const QJsonObject mail = recordedMail(recorderDir.path());
        QCOMPARE(mail.value(QStringLiteral("address")).toString(), QStringLiteral("data.mero@example.cz"));
        QCOMPARE(mail.value(QStringLiteral("subject")).toArray().at(0).toString(), subject);
        // The recorder gets the three lines without the final CR LF that Body put after the
        // telephone.
        QCOMPARE(mail.value(QStringLiteral("body")).toArray().at(0).toString(),
                 QStringLiteral("Posílám data & přílohu: 100 % hotovo?\r\nJana Nováková\r\n777 123 456"));
        // The attachment handed over is the kept path, not the one BuildTransferFile returned.
        QCOMPARE(mail.value(QStringLiteral("attach")).toArray().at(0).toString(), kept);
        // The mail program read the very file after xdg-email handed it over.
        QCOMPARE(
            QByteArray::fromBase64(mail.value(QStringLiteral("attachment_base64")).toString().toLatin1()),
            content);

        // The file outlives the sending, until the program ends.
        QVERIFY(QFile::exists(kept));
        // RemoveHandedOver deletes the kept file and empties the HandedOver list.
        TMailProgram::RemoveHandedOver();
        QVERIFY(!QFile::exists(kept));
        QVERIFY(TMailProgram::HandedOver().isEmpty());
    }

    // Each row sets up one way the hand-off fails and gives a fragment the thrown message must
    // contain: a recorder that refuses, an xdg-email that finds no mail program, and a PATH where
    // no xdg-email can be found.
    void mailProgramFailures_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("expected");
        QTest::newRow("mail program refuses")
            << QStringLiteral("refuse") << QStringLiteral("Poštovní program zprávu nepřevzal.");
        QTest::newRow("no mail program set up")
            << QStringLiteral("none") << QStringLiteral("Není nastaven žádný poštovní program");
        QTest::newRow("xdg-email missing") << QStringLiteral("missing") << QStringLiteral("xdg-utils");
    }
    void mailProgramFailures() {
        QFETCH(QString, setup);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        // PATH is saved here and restored before the check, so later tests find the real programs
        // again.
        const QByteArray path = qgetenv("PATH");
        if (setup == QLatin1String("refuse")) {
            // A recorder made to refuse the message, reached through MAILER as in the test above.
            qputenv("MAILER", makeMailRecorder(dir.path(), 1).toLocal8Bit());
        } else if (setup == QLatin1String("none")) {
            // An xdg-email that finds no mail program, as the real one reports it (exit code 3).
            QFile script(dir.filePath(QStringLiteral("xdg-email")));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(
                "#!/bin/sh\necho \"xdg-email: no method available for opening 'mailto:...'\" >&2\nexit 3\n");
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
            // The fake script's folder goes in front of the saved PATH, so it is found before any
            // installed xdg-email.
            qputenv("PATH", dir.path().toLocal8Bit() + ":" + path);
        } else {
            // PATH holds only this folder, which has no xdg-email, so the program cannot be found
            // at all.
            qputenv("PATH", dir.path().toLocal8Bit());
        }
        // A one-byte file in the same folder serves as the attachment, so the rows differ only in
        // how the mail program is set up.
        QFile attachment(dir.filePath(QStringLiteral("data.db3")));
        QVERIFY(attachment.open(QIODevice::WriteOnly));
        attachment.write("x");
        attachment.close();
        QString message;
        try {
            TMailProgram::Send(QStringLiteral("data.mero@example.cz"), QStringLiteral("Data MERO, 2024, , "),
                               QStringLiteral("\r\n"), attachment.fileName());
        } catch (const MeroError& e) {
            message = e.message();
        }
        qputenv("PATH", path);
        // The thrown message is printed on failure so the wording can be compared with the
        // expected fragment.
        QVERIFY2(message.contains(expected), qPrintable(message));
    }

    // Leftovers of an earlier run are placed in the temporary folder: a sending subfolder holding
    // a file, a transfer file, its journal, another .db3 file, and one unrelated text file.
    void leftoversOfAnEarlierRunAreRemoved() {
        const QString temp = TSystem::TempPath();
        QVERIFY(QDir().mkpath(temp + QStringLiteral("odeslani-abc123")));
        for (const QString& name :
             {QStringLiteral("odeslani-abc123/data.db3"), QStringLiteral("data.db3"),
              QStringLiteral("data.db3-journal"), QStringLiteral("vystup.db3"), QStringLiteral("jiny.txt")}) {
            QFile f(temp + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        // RemoveLeftovers must clear every leftover that leftInTemp counts, the subfolder
        // included.
        TMailProgram::RemoveLeftovers();
        QVERIFY(leftInTemp().isEmpty());
        // Files that are not transfer files are not the sending's business.
        QVERIFY(QFile::exists(temp + QStringLiteral("jiny.txt")));
        // The unrelated file is removed here so that it does not remain in the temporary folder
        // for later runs.
        QFile::remove(temp + QStringLiteral("jiny.txt"));
    }
};

// Builds main around a QCoreApplication without a GUI; the moc include is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestSending)
#include "test_sending.moc"

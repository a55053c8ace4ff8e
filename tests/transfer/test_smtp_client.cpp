// The program's own SMTP client against a real SMTP server on loopback (aiosmtpd): authentication
// by the mechanism the server offers, STARTTLS with a certificate made for the test, the EHLO name,
// the message as the processor receives it, and the sentence of each step that fails.

#include "sending_fixture.h"

#include "data/errors.h"
#include "transfer/sending.h"
#include "transfer/smtp_client.h"

#include <QJsonArray>
#include <QtTest>

using namespace mero;
using namespace mero::test;

namespace {

TEmailNastaveni settingsFor(int port, const QString& account = QString(), const QString& password = QString(),
                            const QString& domain = QString()) {
    TEmailNastaveni s;
    s.EmailZpracovatele = QStringLiteral("data.mero@example.cz");
    s.Zpusob = TEmailNastaveni::OwnSmtpClient;
    s.EmailOdesilatele = QStringLiteral("jana.novakova@zo-zatec.cz");
    s.SMTP = QStringLiteral("127.0.0.1");
    s.Port = QString::number(port);
    s.Ucet = account;
    s.Heslo = password;
    s.Domena = domain;
    return s;
}

// Sends; the error text, empty on success.
QString send(const TEmailNastaveni& settings, const QString& subject, const QString& body,
             const QString& file) {
    // The client is built inside the try, so an exception from the constructor also comes back as
    // text.
    try {
        TSmtpClient client(settings);
        client.setTimeouts({10, 10, 60});
        client.Send(subject, body, file);
    } catch (const MeroError& e) {
        return e.message();
    }
    return QString();
}

// Whether libcurl is mapped into this process.
bool libcurlLoaded() {
    // /proc/self/maps lists every file mapped into this Linux process, and a substring match also
    // finds versioned names such as libcurl.so.4.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libcurl.so");
}

} // namespace

// Sends real messages to an SMTP server the fixture starts on loopback, then checks what the
// server recorded: the order of commands, the EHLO name, AUTH, and the message as received.
class TestSmtpClient : public QObject {
    Q_OBJECT

    SendingDatabase* m_db = nullptr;
    // Path of the 2024 transfer file that init builds for each run and cleanup removes.
    QString m_file;

private Q_SLOTS:
    // Runs before every test and data row: a fresh fixture database and a transfer file to attach,
    // built without loading libcurl, which the first test relies on.
    void init() {
        m_db = new SendingDatabase;
        m_file = TSending::BuildTransferFile(&m_db->connection, QStringLiteral("data.db3"),
                                             QStringLiteral("2024"));
    }
    // The transfer file is removed before checking the temporary folder, and SSL_CERT_FILE is
    // cleared so trust in the test certificate does not carry over into later runs.
    void cleanup() {
        TSending::RemoveTransferFile(m_file);
        delete m_db;
        QVERIFY(leftInTemp().isEmpty());
        qunsetenv("SSL_CERT_FILE");
    }

    // The program does not load libcurl (and the thirty libraries it brings) to start: the first
    // message loads it. Runs first, before any other test has sent.
    void libcurlIsLoadedByTheFirstMessage() {
        // This holds only because this slot is declared first, so no earlier test has sent yet.
        QVERIFY(!libcurlLoaded());
        SmtpServer server;
        // A port of 0 or less means the server did not start; its error output is shown.
        QVERIFY2(server.port() > 0, qPrintable(server.errors()));
        const QString error = send(settingsFor(server.port()), QStringLiteral("Data MERO, 2024, , "),
                                   QStringLiteral("\r\n"), m_file);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(libcurlLoaded());
        QCOMPARE(server.events(QStringLiteral("message")).size(), 1);
    }

    void deliversMessage_data() {
        QTest::addColumn<QString>("mechanism");
        QTest::newRow("AUTH LOGIN") << QStringLiteral("LOGIN");
        QTest::newRow("AUTH PLAIN") << QStringLiteral("PLAIN");
    }
    void deliversMessage() {
        QFETCH(QString, mechanism);
        // The server offers only the row's mechanism; the password holds a space and a non-ASCII
        // letter, so it must reach the server unchanged.
        SmtpServer server({QStringLiteral("--mechanisms"), mechanism, QStringLiteral("--login"),
                           QStringLiteral("jana"), QStringLiteral("--password"),
                           QStringLiteral("tajné heslo 1")});
        QVERIFY2(server.port() > 0, qPrintable(server.errors()));
        const QString subject = TSending::Subject(&m_db->connection, QStringLiteral("2024"));
        const QString body =
            TSending::Body(QString(), QStringLiteral("Jana Nováková"), QStringLiteral("777 123 456"));
        const QString error =
            send(settingsFor(server.port(), QStringLiteral("jana"), QStringLiteral("tajné heslo 1"),
                             QStringLiteral("zo-zatec.cz")),
                 subject, body, m_file);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        // There is no starttls step because this server is started without --tls.
        QCOMPARE(server.sequence(),
                 (QStringList{QStringLiteral("ehlo"), QStringLiteral("auth"), QStringLiteral("mail"),
                              QStringLiteral("rcpt"), QStringLiteral("message"), QStringLiteral("quit")}));
        // The domain given in the settings becomes the EHLO name.
        QCOMPARE(server.events(QStringLiteral("ehlo")).at(0).value(QStringLiteral("name")).toString(),
                 QStringLiteral("zo-zatec.cz"));
        const QJsonObject auth = server.events(QStringLiteral("auth")).at(0);
        QCOMPARE(auth.value(QStringLiteral("mechanism")).toString(), mechanism);
        QCOMPARE(auth.value(QStringLiteral("login")).toString(), QStringLiteral("jana"));
        QVERIFY(auth.value(QStringLiteral("accepted")).toBool());

        const QJsonObject m = server.events(QStringLiteral("message")).at(0);
        QVERIFY(m.value(QStringLiteral("authenticated")).toBool());
        QCOMPARE(m.value(QStringLiteral("mail_from")).toString(),
                 QStringLiteral("jana.novakova@zo-zatec.cz"));
        QCOMPARE(m.value(QStringLiteral("rcpt_tos")).toArray().toVariantList(),
                 QVariantList{QStringLiteral("data.mero@example.cz")});
        QCOMPARE(m.value(QStringLiteral("subject")).toString(),
                 QStringLiteral("Data MERO, 2024, 25123451, Strojírny Žatec, a.s."));
        QCOMPARE(m.value(QStringLiteral("from")).toString(), QStringLiteral("jana.novakova@zo-zatec.cz"));
        QCOMPARE(m.value(QStringLiteral("to")).toString(), QStringLiteral("data.mero@example.cz"));
        QCOMPARE(m.value(QStringLiteral("reply_to")).toString(), QStringLiteral("jana.novakova@zo-zatec.cz"));
        // The text fits windows-1250, so that charset is used; longSubjectAndForeignCharacters
        // shows the UTF-8 case.
        QCOMPARE(m.value(QStringLiteral("body_charset")).toString(), QStringLiteral("windows-1250"));
        QCOMPARE(SmtpServer::body(m), QStringLiteral("\r\nJana Nováková\r\n777 123 456\r\n"));
        QCOMPARE(m.value(QStringLiteral("attachment_name")).toString(), QStringLiteral("data.db3"));
        // The saved attachment must match the transfer file byte for byte; the next line rules out
        // two empty files matching.
        QCOMPARE(readAll(m.value(QStringLiteral("attachment_file")).toString()), readAll(m_file));
        QVERIFY(!readAll(m_file).isEmpty());
    }

    // The EHLO name is the domain, or the account when the domain is empty; with no account no
    // AUTH is sent even though a password is set, and the server still accepts the message without
    // it.
    void signOnNameAndAuthentication_data() {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("ehlo");
        QTest::addColumn<bool>("authenticates");
        QTest::newRow("domain given") << QStringLiteral("jana") << QStringLiteral("mero.example")
                                      << QStringLiteral("mero.example") << true;
        QTest::newRow("domain empty: the account")
            << QStringLiteral("jana") << QString() << QStringLiteral("jana") << true;
        QTest::newRow("no account: no AUTH")
            << QString() << QStringLiteral("mero.example") << QStringLiteral("mero.example") << false;
    }
    void signOnNameAndAuthentication() {
        QFETCH(QString, account);
        QFETCH(QString, domain);
        QFETCH(QString, ehlo);
        QFETCH(bool, authenticates);
        SmtpServer server({QStringLiteral("--login"), QStringLiteral("jana"), QStringLiteral("--password"),
                           QStringLiteral("x")});
        QVERIFY2(server.port() > 0, qPrintable(server.errors()));
        const QString error = send(settingsFor(server.port(), account, QStringLiteral("x"), domain),
                                   QStringLiteral("Data MERO, 2024, , "), QStringLiteral("\r\n"), m_file);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(server.events(QStringLiteral("ehlo")).at(0).value(QStringLiteral("name")).toString(), ehlo);
        QCOMPARE(server.events(QStringLiteral("auth")).size(), authenticates ? 1 : 0);
        QCOMPARE(
            server.events(QStringLiteral("message")).at(0).value(QStringLiteral("authenticated")).toBool(),
            authenticates);
    }

    void startTlsWhenOffered() {
        QTemporaryDir certDir;
        QString cert, key;
        // The fixture makes a certificate for the test that no system store trusts.
        QVERIFY(makeCertificate(certDir.path(), &cert, &key));
        SmtpServer server({QStringLiteral("--tls"), cert, key, QStringLiteral("--login"),
                           QStringLiteral("jana"), QStringLiteral("--password"), QStringLiteral("x")});
        QVERIFY2(server.port() > 0, qPrintable(server.errors()));

        // A certificate nobody vouches for is refused before anything is said in the clear.
        QString error = send(settingsFor(server.port(), QStringLiteral("jana"), QStringLiteral("x")),
                             QStringLiteral("Data MERO"), QStringLiteral("\r\n"), m_file);
        // The first attempt fails at connection, before AUTH or the message, so the password is
        // never sent in the clear.
        QVERIFY2(error.startsWith(TSmtpClient::ConnectFailed() + QLatin1Char('\n')), qPrintable(error));
        QVERIFY(server.events(QStringLiteral("auth")).isEmpty());
        QVERIFY(server.events(QStringLiteral("message")).isEmpty());

        // Trusted through SSL_CERT_FILE: STARTTLS, then AUTH (which this server allows only under TLS).
        qputenv("SSL_CERT_FILE", cert.toLocal8Bit());
        error = send(settingsFor(server.port(), QStringLiteral("jana"), QStringLiteral("x")),
                     QStringLiteral("Data MERO"), QStringLiteral("\r\n"), m_file);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QStringList seq = server.sequence();
        QVERIFY(seq.indexOf(QStringLiteral("starttls")) >= 0);
        // The sequence covers both attempts, so the last STARTTLS and the last AUTH are compared
        // to show that the successful attempt secured the line before it authenticated.
        QVERIFY(seq.lastIndexOf(QStringLiteral("starttls")) < seq.lastIndexOf(QStringLiteral("auth")));
        const QJsonObject m = server.events(QStringLiteral("message")).at(0);
        QVERIFY(m.value(QStringLiteral("tls")).toBool());
        QVERIFY(m.value(QStringLiteral("authenticated")).toBool());
        QCOMPARE(readAll(m.value(QStringLiteral("attachment_file")).toString()), readAll(m_file));
    }

    // Each row names the step that fails, the TSmtpClient sentence the error must start with, and
    // a fragment of the server's answer; "closed" is a marker handled in failingStep, not a server
    // option.
    void failingStep_data() {
        QTest::addColumn<QStringList>("serverOptions");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("detail");
        const QStringList login{QStringLiteral("--login"), QStringLiteral("jana"),
                                QStringLiteral("--password"), QStringLiteral("x")};
        QTest::newRow("connection refused") << QStringList{QStringLiteral("closed")} << QString() << QString()
                                            << TSmtpClient::ConnectFailed() << QString();
        // With EHLO refused the client falls back to HELO, and the error shows the server's
        // refusal of that HELO.
        QTest::newRow("EHLO and HELO refused")
            << QStringList{QStringLiteral("--refuse"), QStringLiteral("ehlo")} << QString() << QString()
            << TSmtpClient::HeloFailed() << QStringLiteral("HELO refused by policy");
        QTest::newRow("wrong password") << login << QStringLiteral("jana") << QStringLiteral("špatné")
                                        << TSmtpClient::AuthFailed() << QStringLiteral("535");
        // A refused MAIL and a refused RCPT give the same sentence; only the server's words tell
        // them apart.
        QTest::newRow("MAIL refused")
            << QStringList{QStringLiteral("--refuse"), QStringLiteral("mail")} << QString() << QString()
            << TSmtpClient::MailFailed() << QStringLiteral("Sender address rejected");
        QTest::newRow("RCPT refused")
            << QStringList{QStringLiteral("--refuse"), QStringLiteral("rcpt")} << QString() << QString()
            << TSmtpClient::MailFailed() << QStringLiteral("Recipient address rejected");
        QTest::newRow("QUIT answered with an error")
            << QStringList{QStringLiteral("--refuse"), QStringLiteral("quit")} << QString() << QString()
            << TSmtpClient::QuitFailed() << QStringLiteral("421");
    }
    void failingStep() {
        QFETCH(QStringList, serverOptions);
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, sentence);
        QFETCH(QString, detail);
        // A server is started only for the rows that need one, and it stays alive until the test
        // ends.
        std::unique_ptr<SmtpServer> server;
        int port = 0;
        if (serverOptions == QStringList{QStringLiteral("closed")}) {
            // closedPort gives the connection-refused row a port to connect to.
            port = closedPort();
        } else {
            server = std::make_unique<SmtpServer>(serverOptions);
            port = server->port();
        }
        QVERIFY(port > 0);
        const QString error = send(settingsFor(port, account, password), QStringLiteral("Data MERO"),
                                   QStringLiteral("\r\n"), m_file);
        // The error is the sentence, a line break, then the details.
        QVERIFY2(error.startsWith(sentence + QLatin1Char('\n')), qPrintable(error));
        // The server's (or libcurl's) own words follow the sentence.
        QVERIFY2(error.size() > sentence.size() + 1, qPrintable(error));
        if (!detail.isEmpty())
            QVERIFY2(error.contains(detail), qPrintable(error));
        // The password never appears in what the user is shown.
        if (!password.isEmpty())
            QVERIFY(!error.contains(password));
    }

    // Each row gives a server or port that is rejected before any connection, and a fragment of
    // the reason, which must follow the ConnectFailed sentence.
    void portAndServerCheckedBeforeConnecting_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("detail");
        QTest::newRow("port not a number")
            << QStringLiteral("127.0.0.1") << QStringLiteral("25a") << QStringLiteral("Port „25a“");
        QTest::newRow("port out of range")
            << QStringLiteral("127.0.0.1") << QStringLiteral("70000") << QStringLiteral("Port „70000“");
        QTest::newRow("no server") << QStringLiteral("  ") << QStringLiteral("25")
                                   << QStringLiteral("Není uveden server");
        QTest::newRow("server with a path")
            << QStringLiteral("127.0.0.1/x") << QStringLiteral("25") << QStringLiteral("není platný");
    }
    void portAndServerCheckedBeforeConnecting() {
        QFETCH(QString, server);
        QFETCH(QString, port);
        QFETCH(QString, detail);
        // A listening server is started so that any connection attempt would show up among its
        // events; the check at the end proves none was made.
        SmtpServer listening;
        TEmailNastaveni s = settingsFor(listening.port());
        s.SMTP = server;
        s.Port = port;
        const QString error = send(s, QStringLiteral("Data MERO"), QStringLiteral("\r\n"), m_file);
        QVERIFY2(error.startsWith(TSmtpClient::ConnectFailed() + QLatin1Char('\n')), qPrintable(error));
        QVERIFY2(error.contains(detail), qPrintable(error));
        QVERIFY(listening.events().isEmpty());
    }

    void portRules() {
        QCOMPARE(TSmtpClient::PortNumber(QString()), 25);
        QCOMPARE(TSmtpClient::PortNumber(QStringLiteral(" 587 ")), 587);
        QCOMPARE(TSmtpClient::ServerUrl(settingsFor(2525, QStringLiteral("jana"))),
                 QByteArray("smtp://127.0.0.1:2525/jana"));
        TEmailNastaveni s = settingsFor(25, QString(), QString(), QStringLiteral("zo zatec"));
        s.SMTP = QStringLiteral("::1");
        s.Port = QString();
        QCOMPARE(TSmtpClient::ServerUrl(s), QByteArray("smtp://[::1]:25/zo%20zatec"));
    }

    // A long subject full of Czech letters must arrive whole, and a body with characters outside
    // windows-1250 is sent as UTF-8 so that no character is lost.
    void longSubjectAndForeignCharacters() {
        SmtpServer server;
        QVERIFY(server.port() > 0);
        const QString subject =
            QStringLiteral("Data MERO, 2024, 25123451, Základní organizace odborového svazu "
                           "pracovníků ve zdravotnictví a sociální péči Žďár nad Sázavou");
        // A character windows-1250 lacks: the text goes as UTF-8 rather than losing it.
        const QString body = QStringLiteral("Zpráva € a ✓\r\n");
        const QString error = send(settingsFor(server.port()), subject, body, m_file);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QJsonObject m = server.events(QStringLiteral("message")).at(0);
        QCOMPARE(m.value(QStringLiteral("subject")).toString(), subject);
        QCOMPARE(m.value(QStringLiteral("body_charset")).toString(), QStringLiteral("utf-8"));
        QCOMPARE(SmtpServer::body(m), body);
    }
};

// Builds main around a QCoreApplication without a GUI; the moc include is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestSmtpClient)
#include "test_smtp_client.moc"

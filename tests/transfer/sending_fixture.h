#pragma once

// Helpers of the sending tests: a copy of the delivered database with registered agreements, the
// loopback SMTP server (tests/transfer/smtp_server.py) as a real child process, a certificate made
// with openssl, and a recorder that stands in for the user's mail program.

#include "app/core/system.h"
#include "data/connection.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

namespace mero::test {

// The delivered database with one employer, one union organisation and registrations in 2022 (valid),
// 2023 (not valid), 2024 (two valid, one invalid) and 2025 (answer missing).
struct SendingDatabase {
    QTemporaryDir dir;
    QString path;
    Connection connection;

    explicit SendingDatabase(bool withAgreements = true) {
        path = copyInto(dir, deliveredDatabase());
        connection.open(path);
        connection.execute(QStringLiteral(
            "INSERT INTO INST (ID_INST) VALUES (99999);"
            "INSERT INTO SUBJ (ID_SUBJ, ID_INST_SUBJ, ICO, NAZEV, ID_TYPSUBJ) VALUES (1, 99999, '25123451', "
            "'Strojírny Žatec, a.s.', 1);"
            "INSERT INTO SUBJ (ID_SUBJ, ID_INST_SUBJ, ICO, NAZEV, ID_TYPSUBJ) VALUES (7, 10234, '00000001', "
            "'Jiný zaměstnavatel', 1);"
            "INSERT INTO ZOOS (ID_ZOOS, ID_INST_ZOOS, NAZEV) VALUES (1, 99999, 'ZO OS KOVO Žatec');"));
        if (!withAgreements)
            return;
        const int years[] = {2022, 2023, 2024, 2024, 2024, 2025};
        const char* valid[] = {"'Y'", "'N'", "'Y'", "'Y'", "'N'", "NULL"};
        for (int i = 0; i < 6; ++i) {
            connection.execute(
                QStringLiteral("INSERT INTO KS (ID_KS, ID_INST_KS) VALUES (%1, 99999);").arg(i + 1));
            connection.execute(
                QStringLiteral("INSERT INTO EPKS (ID_INST_EPKS, ID_KS, ID_INST_KS, ID_ZOOS, "
                               "ID_INST_ZOOS, ID_SUBJ, ID_INST_SUBJ, ID_TYPSUBJ, ROK, PLATNOST) "
                               "VALUES (99999, %1, 99999, 1, 99999, 1, 99999, 1, %2, %3);")
                    .arg(i + 1)
                    .arg(years[i])
                    .arg(QString::fromLatin1(valid[i])));
        }
    }

    // The EPKS rows (ID_KS) of a transfer file.
    static QStringList exportedAgreements(const QString& file) {
        Connection c;
        c.open(file, Connection::OpenMode::ReadOnly);
        QStringList out;
        Statement s = c.prepare(QStringLiteral("SELECT ID_KS, ROK, PLATNOST FROM EPKS ORDER BY ID_KS"));
        while (s.step())
            out.append(QStringLiteral("%1/%2/%3")
                           .arg(s.value(0).toString(), s.value(1).toString(), s.value(2).toString()));
        return out;
    }
};

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Transfer files and hand-off folders left in the private temporary folder.
inline QStringList leftInTemp() {
    QDir dir(TSystem::TempPath());
    return dir.entryList({QStringLiteral("*.db3*"), QStringLiteral("odeslani-*")},
                         QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}

// The loopback SMTP server, started for one test.
class SmtpServer {
public:
    explicit SmtpServer(const QStringList& options = {}) {
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments(
            QStringList{sourcePath(QStringLiteral("tests/transfer/smtp_server.py")), m_dir.path()} + options);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return;
        for (int i = 0; i < 200 && m_port == 0; ++i) {
            m_process.waitForReadyRead(100);
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("PORT "))
                m_port = line.mid(5).toInt();
            if (m_process.state() == QProcess::NotRunning)
                break;
        }
    }
    ~SmtpServer() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    int port() const { return m_port; }
    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }

    // Every event so far, in order.
    QList<QJsonObject> events() const {
        QList<QJsonObject> out;
        const QByteArray text = readAll(m_dir.filePath(QStringLiteral("events.jsonl")));
        for (const QByteArray& line : text.split('\n'))
            if (!line.trimmed().isEmpty())
                out.append(QJsonDocument::fromJson(line).object());
        return out;
    }
    QList<QJsonObject> events(const QString& kind) const {
        QList<QJsonObject> out;
        for (const QJsonObject& e : events())
            if (e.value(QStringLiteral("event")).toString() == kind)
                out.append(e);
        return out;
    }
    // The events in order of their kinds ("ehlo", "starttls", "auth", "mail", ...).
    QStringList sequence() const {
        QStringList out;
        for (const QJsonObject& e : events())
            out.append(e.value(QStringLiteral("event")).toString());
        return out;
    }
    // The decoded text part of a received message.
    static QString body(const QJsonObject& message) {
        const QByteArray bytes =
            QByteArray::fromBase64(message.value(QStringLiteral("body_base64")).toString().toLatin1());
        QStringDecoder decoder(
            message.value(QStringLiteral("body_charset")).toString().toLatin1().constData());
        return decoder.isValid() ? decoder.decode(bytes) : QString();
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// A loopback port with nothing listening on it.
inline int closedPort() {
    QProcess p;
    p.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QStringLiteral("import socket; s=socket.socket(); s.bind(('127.0.0.1', 0)); "
                                              "print(s.getsockname()[1]); s.close()")});
    p.waitForFinished(10000);
    return p.readAllStandardOutput().trimmed().toInt();
}

// A self-signed certificate for 127.0.0.1 made with openssl; false when openssl failed.
inline bool makeCertificate(const QString& folder, QString* cert, QString* key) {
    *cert = folder + QStringLiteral("/cert.pem");
    *key = folder + QStringLiteral("/key.pem");
    QProcess p;
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
             QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), *key,
             QStringLiteral("-out"), *cert, QStringLiteral("-days"), QStringLiteral("2"),
             QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=IP:127.0.0.1")});
    return p.waitForFinished(60000) && p.exitCode() == 0 && QFile::exists(*cert);
}

// A stand-in for the user's mail program: a script for MAILER that writes the mailto URL it is given
// and the bytes of the attached file, read while it runs, into <folder>/mailto.json; it exits with
// `exitCode`.
inline QString makeMailRecorder(const QString& folder, int exitCode = 0) {
    const QString script = folder + QStringLiteral("/recorder.py");
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(QStringLiteral("#!/usr/bin/python3\n"
                           "import base64, json, sys, urllib.parse\n"
                           "url = sys.argv[1]\n"
                           "address, _, query = url[len('mailto:'):].partition('?')\n"
                           "fields = urllib.parse.parse_qs(query, keep_blank_values=True)\n"
                           "out = {'url': url, 'address': urllib.parse.unquote(address)}\n"
                           "for k, v in fields.items():\n"
                           "    out[k] = v\n"
                           "attach = fields.get('attach', [''])[0]\n"
                           "try:\n"
                           "    with open(attach, 'rb') as a:\n"
                           "        out['attachment_base64'] = base64.b64encode(a.read()).decode()\n"
                           "except OSError as e:\n"
                           "    out['attachment_error'] = str(e)\n"
                           "with open('%1/mailto.json', 'w', encoding='utf-8') as o:\n"
                           "    json.dump(out, o, ensure_ascii=False)\n"
                           "sys.exit(%2)\n")
                .arg(folder)
                .arg(exitCode)
                .toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

inline QJsonObject recordedMail(const QString& folder) {
    return QJsonDocument::fromJson(readAll(folder + QStringLiteral("/mailto.json"))).object();
}

} // namespace mero::test

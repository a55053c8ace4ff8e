/*
 * Sends one message over SMTP through libcurl, which is opened with dlopen on the first Send and
 * resolved into one table of function pointers kept for the whole run. Send checks the server URL
 * and reads the attachment, composes the full MIME message with ComposeMessage, then drives one
 * easy handle through a multi handle, polling every 50 ms and calling the wait handler between
 * polls. libcurl's debug callback feeds Trace, which pairs each server reply with the command verb
 * it answers. After the transfer, the last error reply, libcurl's error buffer or its result text
 * chooses the step sentence and the detail of the MeroError raised.
 */
#include "transfer/smtp_client.h"

#include "data/errors.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QUrl>
#include <QUuid>

#include <curl/curl.h>
#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <type_traits>

namespace mero {

namespace {

const QString kNoServerReply = QStringLiteral("Server neodpověděl.");

// libcurl, loaded when the first message is sent rather than when the program starts: it brings some
// thirty libraries of its own (TLS, Kerberos, LDAP, ...), and loading them took about as long as
// starting the whole window toolkit. The functions are looked up once; loaded is false (and error
// says why) when the library or one of them is missing.
struct CurlApi {
    // True only when every function resolved and curl_global_init was called; Send checks it
    // before calling through any pointer.
    bool loaded = false;
    QString error;
    // Each pointer takes the exact type of the libcurl function it stands for through decltype, so
    // calls through it are checked against curl.h's prototypes even though the address comes from
    // dlsym.
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_strerror) multi_strerror = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

// RTLD_NOW makes unresolved symbols of the library fail at once, and RTLD_LOCAL keeps its symbols
// from serving other libraries; when the open fails, dlerror's text becomes the error and loaded
// stays false.
CurlApi loadCurl() {
    CurlApi api;
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        api.error =
            QStringLiteral("Knihovnu libcurl nelze načíst: %1").arg(QString::fromLocal8Bit(dlerror()));
        return api;
    }
    bool complete = true;
    // Casts dlsym's untyped pointer to the field's own pointer type; every name is still looked
    // up, but only the first missing one is named in the error.
    const auto resolve = [&](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
        if (!function && complete) {
            complete = false;
            api.error = QStringLiteral("Knihovna libcurl nemá funkci %1.").arg(QString::fromLatin1(name));
        }
    };
    resolve(api.global_init, "curl_global_init");
    resolve(api.easy_init, "curl_easy_init");
    resolve(api.easy_setopt, "curl_easy_setopt");
    resolve(api.easy_cleanup, "curl_easy_cleanup");
    resolve(api.easy_strerror, "curl_easy_strerror");
    resolve(api.multi_init, "curl_multi_init");
    resolve(api.multi_add_handle, "curl_multi_add_handle");
    resolve(api.multi_perform, "curl_multi_perform");
    resolve(api.multi_poll, "curl_multi_poll");
    resolve(api.multi_info_read, "curl_multi_info_read");
    resolve(api.multi_remove_handle, "curl_multi_remove_handle");
    resolve(api.multi_strerror, "curl_multi_strerror");
    resolve(api.multi_cleanup, "curl_multi_cleanup");
    resolve(api.slist_append, "curl_slist_append");
    resolve(api.slist_free_all, "curl_slist_free_all");
    if (!complete)
        return api; // the library stays loaded: a program does not unload what it may look into again
    // Reached only with every function present; it runs once because curlApi keeps a single static
    // result.
    api.global_init(CURL_GLOBAL_DEFAULT);
    api.loaded = true;
    return api;
}

// The function-local static is built on the first call only, so later sendings reuse the same
// table and a failed load is not tried again during the run.
const CurlApi& curlApi() {
    static const CurlApi api = loadCurl();
    return api;
}

// Every MeroError from this file has this shape: the step sentence, a line feed, then the detail.
[[noreturn]] void fail(const QString& sentence, const QString& detail) {
    throw MeroError(sentence + QLatin1Char('\n') + detail);
}

// What the protocol trace keeps: the verb of every command sent (never its arguments: those of AUTH
// and the lines after it carry the credentials) and every complete reply with the command it answers.
struct Trace {
    // One complete reply: its three-digit code, the verb lastCommand held when its final line
    // arrived, and all its lines joined by line feeds.
    struct Reply {
        int code = 0;
        QString command;
        QString text;
    };
    // Lines of the authentication exchange leave this at AUTH, so replies to them are filed under
    // AUTH.
    QString lastCommand;
    QList<Reply> replies;
    // Lines of a multi-line reply gathered until its final line arrives.
    QString pendingReply;

    // For "mail FROM:<a@b>" the trimmed line is cut at the first space and upper-cased to MAIL; a
    // base64 line sent during authentication is not in the list and leaves lastCommand unchanged.
    void commandSent(const QByteArray& line) {
        QByteArray verb = line.trimmed();
        const int space = verb.indexOf(' ');
        if (space >= 0)
            verb.truncate(space);
        verb = verb.toUpper();
        static const QList<QByteArray> known = {"EHLO", "HELO", "STARTTLS", "AUTH", "MAIL",
                                                "RCPT", "DATA", "QUIT",     "RSET", "NOOP"};
        // Anything else is a line of the authentication exchange; it belongs to AUTH.
        if (known.contains(verb))
            lastCommand = QString::fromLatin1(verb);
    }

    // One chunk may hold several reply lines, so the data is split at line feeds; lines shorter
    // than three characters or not starting with a number are skipped. For "250-SIZE" then "250
    // OK", the first line only goes into pendingReply and the second, whose fourth character is
    // not '-', stores one Reply with code 250 and both lines.
    void replyReceived(const QByteArray& data) {
        for (const QByteArray& raw : data.split('\n')) {
            const QByteArray line = raw.trimmed();
            if (line.size() < 3)
                continue;
            bool ok = false;
            const int code = line.left(3).toInt(&ok);
            if (!ok)
                continue;
            if (!pendingReply.isEmpty())
                pendingReply += QLatin1Char('\n');
            pendingReply += QString::fromUtf8(line);
            const bool last = line.size() == 3 || line.at(3) != '-';
            if (last) {
                replies.append({code, lastCommand, pendingReply});
                pendingReply.clear();
            }
        }
    }

    // The last error reply to a command other than QUIT.
    const Reply* lastError() const {
        // Walks from the end so the newest reply with code 400 or more wins; failing QUIT replies
        // are left to quitError, which Send consults only after a successful transfer.
        for (auto it = replies.crbegin(); it != replies.crend(); ++it)
            if (it->code >= 400 && it->command != QLatin1String("QUIT"))
                return &*it;
        return nullptr;
    }
    // The first QUIT reply with code 400 or more, scanning from the start.
    const Reply* quitError() const {
        for (const Reply& r : replies)
            if (r.code >= 400 && r.command == QLatin1String("QUIT"))
                return &r;
        return nullptr;
    }
};

// Only header traffic is used: CURLINFO_HEADER_OUT is what went to the server and
// CURLINFO_HEADER_IN what came back; message data and TLS information are ignored. libcurl's debug
// callback must return 0.
int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* trace = static_cast<Trace*>(user);
    if (type == CURLINFO_HEADER_OUT)
        trace->commandSent(QByteArray(data, static_cast<qsizetype>(size)));
    else if (type == CURLINFO_HEADER_IN)
        trace->replyReceived(QByteArray(data, static_cast<qsizetype>(size)));
    return 0;
}

// The composed message and how much of it libcurl has read so far.
struct Upload {
    QByteArray data;
    qsizetype position = 0;
};

// libcurl asks for up to size times count bytes and gets the rest of the message from position on;
// returning 0 marks the end of the upload. With 100000 bytes and room for 65536, the calls give
// 65536, then 34464, then 0.
size_t onRead(char* buffer, size_t size, size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    const qsizetype room = static_cast<qsizetype>(size * count);
    const qsizetype n = std::min(room, upload->data.size() - upload->position);
    if (n > 0) {
        std::memcpy(buffer, upload->data.constData() + upload->position, static_cast<size_t>(n));
        upload->position += n;
    }
    return static_cast<size_t>(n);
}

// Deleters for unique_ptr, so the easy, multi and list handles are released through the loaded
// library on every path out of Send, including a thrown MeroError.
struct EasyDeleter {
    void operator()(CURL* c) const { curlApi().easy_cleanup(c); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { curlApi().multi_cleanup(m); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curlApi().slist_free_all(l); }
};

// Header values never carry line breaks (they would start headers of their own).
QByteArray headerText(const QString& text) {
    QString clean = text;
    // Every control character below 0x20 and DEL becomes a space before trimming, so "Jan\r\nBcc:
    // x" stays one header line as "Jan  Bcc: x".
    for (QChar& c : clean)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    return clean.trimmed().toUtf8();
}

// Base64 in lines of at most 76 characters, each ending with CR LF including the last; empty input
// gives empty output. The reserve counts one CR LF per full line and one more for a partial last
// line.
QByteArray base64Lines(const QByteArray& data) {
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    out.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < encoded.size(); i += 76) {
        out += encoded.mid(i, 76);
        out += "\r\n";
    }
    return out;
}

// True only for characters 0x20 to 0x7e, so a tab or line break also counts as not ASCII.
bool isAscii(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() > 0x7e || c.unicode() < 0x20)
            return false;
    return true;
}

// The text in windows-1250, or in UTF-8 when it holds a character windows-1250 lacks.
QByteArray encodeText(const QString& text, QByteArray* charset) {
    // The encoder's error flag shows whether any character has no windows-1250 form; then the
    // whole text goes as UTF-8 instead of mixing charsets.
    QStringEncoder encoder("windows-1250");
    QByteArray bytes = encoder.encode(text);
    if (!encoder.hasError()) {
        *charset = "windows-1250";
        return bytes;
    }
    *charset = "utf-8";
    return text.toUtf8();
}

// Used with the charset encodeText chose for the whole text, so encoding a single character of
// that text here does not fail.
QByteArray encodeIn(const QString& text, const QByteArray& charset) {
    if (charset == "utf-8")
        return text.toUtf8();
    QStringEncoder encoder(charset.constData());
    return encoder.encode(text);
}

// An unstructured header value as encoded words of at most 75 characters, folded between them. A
// word holds whole characters only.
QByteArray encodedWords(const QString& text) {
    // Printable ASCII goes unchanged, without encoded words.
    if (isAscii(text))
        return text.toLatin1();
    QByteArray charset;
    // Only the chosen charset is used from this call; the bytes are produced character by
    // character below.
    encodeText(text, &charset);
    // A word is "=?", charset, "?B?", base64 and "?=" in at most 75 characters, and the base64
    // room is cut to whole three-byte groups. For windows-1250 (12 characters): (75 - 7 - 12) / 4
    // * 3 = 42 bytes, giving 56 base64 characters and 75 in all; for utf-8: (75 - 7 - 5) / 4 * 3 =
    // 45 bytes.
    const int maxBytes = (75 - 7 - static_cast<int>(charset.size())) / 4 * 3; // "=?" cs "?B?" .. "?="
    QByteArray out;
    QByteArray word;
    // Words after the first start on a new line with a leading space, folding the header, so a
    // long subject spans several lines.
    auto flush = [&] {
        if (word.isEmpty())
            return;
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?" + charset + "?B?" + word.toBase64() + "?=";
        word.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is taken as one character, so a word never splits the bytes of one
        // character; a character that would push the word past maxBytes starts the next word
        // whole.
        QString ch = text.at(i);
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            ch += text.at(++i);
        const QByteArray bytes = encodeIn(ch, charset);
        if (word.size() + bytes.size() > maxBytes)
            flush();
        word += bytes;
    }
    flush();
    return out;
}

} // namespace

// Each sentence is a function-local static, so the returned reference stays valid and Send can
// point at it.
const QString& TSmtpClient::ConnectFailed() {
    static const QString s = QStringLiteral("Nezdařilo se připojení na server.");
    return s;
}
const QString& TSmtpClient::HeloFailed() {
    static const QString s = QStringLiteral("Nezdařilo se připojení na server - selhal příkaz HELO.");
    return s;
}
const QString& TSmtpClient::AuthFailed() {
    static const QString s = QStringLiteral("Nezdařilo se ověření jména a hesla na serveru");
    return s;
}
const QString& TSmtpClient::MailFailed() {
    static const QString s = QStringLiteral("Nezdařilo se odeslání pošty.");
    return s;
}
const QString& TSmtpClient::QuitFailed() {
    static const QString s = QStringLiteral("Nezdařilo se odpojení od serveru.");
    return s;
}

TSmtpClient::TSmtpClient(TEmailNastaveni settings) : m_settings(std::move(settings)) {}

QString TSmtpClient::SignOnName(const TEmailNastaveni& settings) {
    return settings.Domena.isEmpty() ? settings.Ucet : settings.Domena;
}

// The separate digit check rejects any sign or other character that toInt might accept; "0",
// "65536" and "2x5" all raise the connect sentence.
int TSmtpClient::PortNumber(const QString& portText) {
    const QString text = portText.trimmed();
    if (text.isEmpty())
        return 25;
    bool ok = false;
    const int port = text.toInt(&ok, 10);
    bool digits = true;
    for (const QChar c : text)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!ok || !digits || port < 1 || port > 65535)
        fail(ConnectFailed(),
             QStringLiteral("Port „%1“ není číslo portu (1 až 65535; standardně 25).").arg(portText));
    return port;
}

QByteArray TSmtpClient::ServerUrl(const TEmailNastaveni& settings) {
    const QString host = settings.SMTP.trimmed();
    if (host.isEmpty())
        fail(ConnectFailed(), QStringLiteral("Není uveden server pro odesílání pošty (SMTP)."));
    // Characters that would end the host part of the URL or bring in user information are refused
    // before libcurl sees them.
    for (const QChar c : host)
        if (c.isSpace() || QStringLiteral("/?#@\\[]<>\"").contains(c) || c.unicode() < 0x20)
            fail(ConnectFailed(), QStringLiteral("Název serveru „%1“ není platný.").arg(host));
    const int port = PortNumber(settings.Port);
    // A colon in the name makes it an IPv6 address, which a URL writes in brackets.
    const QByteArray hostPart = host.contains(QLatin1Char(':')) ? "[" + host.toUtf8() + "]" : host.toUtf8();
    // Port 465 speaks TLS from the first byte; every other port starts in plain text.
    const QByteArray scheme = port == 465 ? "smtps" : "smtp";
    return scheme + "://" + hostPart + ":" + QByteArray::number(port) + "/" +
           QUrl::toPercentEncoding(SignOnName(settings));
}

QByteArray TSmtpClient::ComposeMessage(const QString& from, const QString& to, const QString& subject,
                                       const QString& body, const QByteArray& attachment,
                                       const QString& attachmentName) {
    // A fresh UUID after "=_" keeps the boundary from occurring in the base64 parts or the fixed
    // lines of the message.
    const QByteArray boundary = "=_MERO_" + QUuid::createUuid().toByteArray(QUuid::Id128);
    // The Message-ID takes the domain of the sender's address and falls back to mero.local when
    // there is no '@' or the domain is not printable ASCII.
    QString domain = from.section(QLatin1Char('@'), 1).trimmed();
    if (domain.isEmpty() || !isAscii(domain))
        domain = QStringLiteral("mero.local");
    QByteArray charset;
    // The charset is chosen from the body alone and named in the text part's Content-Type.
    const QByteArray text = encodeText(body, &charset);

    QByteArray m;
    m += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    m += "From: " + headerText(from) + "\r\n";
    m += "To: " + headerText(to) + "\r\n";
    m += "Reply-To: " + headerText(from) + "\r\n";
    // headerText flattens the subject to one line first; encodedWords then encodes it only when it
    // is not printable ASCII.
    m += "Subject: " + encodedWords(QString::fromUtf8(headerText(subject))) + "\r\n";
    m += "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::Id128) + "@" + domain.toLatin1() + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n";
    m += "\r\n";
    // Preamble for readers without MIME; MIME readers skip what comes before the first boundary.
    m += "This is a multi-part message in MIME format.\r\n";
    m += "--" + boundary + "\r\n";
    m += "Content-Type: text/plain; charset=" + charset + "\r\n";
    m += "Content-Transfer-Encoding: base64\r\n";
    m += "\r\n";
    m += base64Lines(text);
    m += "--" + boundary + "\r\n";
    QString name = attachmentName;
    // Quotes and backslashes are removed so the name cannot end the quoted string early; it is not
    // encoded, so other characters go as raw UTF-8.
    name.remove(QLatin1Char('"')).remove(QLatin1Char('\\'));
    const QByteArray quotedName = "\"" + headerText(name) + "\"";
    m += "Content-Type: application/octet-stream; name=" + quotedName + "\r\n";
    m += "Content-Transfer-Encoding: base64\r\n";
    m += "Content-Disposition: attachment; filename=" + quotedName + "\r\n";
    m += "\r\n";
    m += base64Lines(attachment);
    // The closing boundary ends in two dashes; base64Lines already ended the line before with CR
    // LF.
    m += "--" + boundary + "--\r\n";
    return m;
}

void TSmtpClient::Send(const QString& subject, const QString& body, const QString& attachmentPath) {
    // Everything that can be known to be wrong before connecting is reported before connecting.
    const QByteArray url = ServerUrl(m_settings);
    // The attachment is read whole into memory before libcurl is touched, so an unreadable file
    // fails without any connection.
    QFile file(attachmentPath);
    if (!file.open(QIODevice::ReadOnly))
        throw MeroError(QStringLiteral("Soubor s daty nelze přečíst: %1").arg(file.errorString()));
    const QByteArray attachment = file.readAll();
    file.close();

    Upload upload;
    upload.data = ComposeMessage(m_settings.EmailOdesilatele, m_settings.EmailZpracovatele, subject, body,
                                 attachment, QStringLiteral("data.db3"));

    // libcurl is loaded here on the first sending; a load failure is reported with the connect
    // sentence and the reason from loadCurl.
    const CurlApi& curl = curlApi();
    if (!curl.loaded)
        fail(ConnectFailed(), curl.error);
    std::unique_ptr<CURL, EasyDeleter> easy(curl.easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl.multi_init());
    if (!easy || !multi)
        fail(ConnectFailed(), QStringLiteral("Knihovnu libcurl nelze inicializovat."));
    CURL* c = easy.get();

    Trace trace;
    // libcurl writes its own error text here; it is read after the transfer when no server reply
    // explains the failure.
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    const QByteArray from = "<" + headerText(m_settings.EmailOdesilatele) + ">";
    // The envelope addresses go in angle brackets to MAIL FROM and RCPT TO; there is one
    // recipient.
    std::unique_ptr<curl_slist, ListDeleter> recipients(
        curl.slist_append(nullptr, ("<" + headerText(m_settings.EmailZpracovatele) + ">").constData()));
    const QByteArray user = m_settings.Ucet.toUtf8();
    // A local copy, so it can be overwritten with zeros after the transfer.
    QByteArray password = m_settings.Heslo.toUtf8();

    curl.easy_setopt(c, CURLOPT_URL, url.constData());
    curl.easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl.easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
    // With UPLOAD and the read callback libcurl sends the composed message after DATA; the size
    // tells it where the message ends.
    curl.easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl.easy_setopt(c, CURLOPT_READFUNCTION, &onRead);
    curl.easy_setopt(c, CURLOPT_READDATA, &upload);
    curl.easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.data.size()));
    // Authentication only with an account; the mechanism is chosen from what the server offers.
    if (!m_settings.Ucet.isEmpty()) {
        curl.easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl.easy_setopt(c, CURLOPT_PASSWORD, password.constData());
        // AUTH=* lets libcurl pick any mechanism the server lists in its EHLO reply.
        curl.easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=*");
    }
    // STARTTLS whenever the server offers it; the server's certificate is verified. A CA file named
    // the usual OpenSSL way (SSL_CERT_FILE, SSL_CERT_DIR) is honoured, for company certificates.
    curl.easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    const QByteArray caFile = qgetenv("SSL_CERT_FILE");
    if (!caFile.isEmpty())
        curl.easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    const QByteArray caDir = qgetenv("SSL_CERT_DIR");
    if (!caDir.isEmpty())
        curl.easy_setopt(c, CURLOPT_CAPATH, caDir.constData());
    curl.easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_timeouts.connectSeconds));
    curl.easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(m_timeouts.responseSeconds));
    curl.easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(m_timeouts.totalSeconds));
    // Together with the next line, the transfer is aborted when less than one byte per second
    // moves for responseSeconds.
    curl.easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl.easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_timeouts.responseSeconds));
    // One connection per sending, closed (with QUIT) as soon as the message is through.
    curl.easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl.easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    // The trace goes to our callback only; nothing is printed.
    curl.easy_setopt(c, CURLOPT_DEBUGFUNCTION, &onDebug);
    curl.easy_setopt(c, CURLOPT_DEBUGDATA, &trace);
    // VERBOSE is what makes libcurl call the debug callback at all; without it the trace stays
    // empty and errors lose the server's reply.
    curl.easy_setopt(c, CURLOPT_VERBOSE, 1L);

    // A multi handle instead of a single blocking perform lets the loop come back every 50 ms to
    // keep the windows repainting.
    curl.multi_add_handle(multi.get(), c);
    CURLcode result = CURLE_OK;
    int running = 1;
    while (running) {
        const CURLMcode mc = curl.multi_perform(multi.get(), &running);
        if (mc != CURLM_OK) {
            // A multi-level error stops the loop and is mapped to CURLE_SEND_ERROR with the multi
            // error text in errorBuffer, so the common reporting below applies.
            result = CURLE_SEND_ERROR;
            std::strncpy(errorBuffer, curl.multi_strerror(mc), CURL_ERROR_SIZE - 1);
            break;
        }
        if (running) {
            // Waits up to 50 ms for socket activity, then lets the wait handler, or else the
            // application's events other than user input, run.
            curl.multi_poll(multi.get(), nullptr, 0, 50, nullptr);
            if (m_wait)
                m_wait();
            else if (QCoreApplication::instance())
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    int pending = 0;
    // The transfer's own result arrives as a CURLMSG_DONE message; if the loop broke on a multi
    // error, result keeps CURLE_SEND_ERROR unless such a message came.
    while (CURLMsg* msg = curl.multi_info_read(multi.get(), &pending))
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == c)
            result = msg->data.result;
    // The easy handle leaves the multi handle before it is cleaned up; the multi handle and the
    // recipient list go when the function ends.
    curl.multi_remove_handle(multi.get(), c);
    easy.reset();
    // The password copy is overwritten once the easy handle is gone.
    password.fill('\0');

    // Even a transfer that libcurl reports as successful fails the sending when the server refused
    // QUIT.
    if (result == CURLE_OK) {
        if (const Trace::Reply* quit = trace.quitError())
            fail(QuitFailed(), quit->text);
        return;
    }

    const Trace::Reply* error = trace.lastError();
    // Without an error reply the command last sent names the step, so a timeout while waiting on
    // the RCPT reply still counts as a mail failure.
    const QString command = error ? error->command : trace.lastCommand;
    QString detail = error ? error->text : QString();
    // The detail comes from the server's reply, else libcurl's error buffer, else the generic text
    // for the result code.
    if (detail.isEmpty()) {
        detail = QString::fromUtf8(errorBuffer).trimmed();
        if (detail.isEmpty())
            detail = QString::fromUtf8(curl.easy_strerror(result));
    }

    // A denied login or an error during AUTH gives the authentication sentence; connection and
    // name-resolution codes keep the connect sentence even after a command was sent; otherwise the
    // verb decides, and any other keeps the connect sentence. A 550 reply to RCPT gives MailFailed
    // with that reply as detail.
    const QString* sentence = &ConnectFailed();
    if (result == CURLE_LOGIN_DENIED || command == QLatin1String("AUTH"))
        sentence = &AuthFailed();
    else if (result == CURLE_COULDNT_CONNECT || result == CURLE_COULDNT_RESOLVE_HOST ||
             result == CURLE_COULDNT_RESOLVE_PROXY)
        sentence = &ConnectFailed();
    else if (command == QLatin1String("EHLO") || command == QLatin1String("HELO"))
        sentence = &HeloFailed();
    else if (command == QLatin1String("MAIL") || command == QLatin1String("RCPT") ||
             command == QLatin1String("DATA"))
        sentence = &MailFailed();
    else if (command == QLatin1String("QUIT"))
        sentence = &QuitFailed();
    fail(*sentence, detail);
}

} // namespace mero

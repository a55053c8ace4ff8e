#pragma once

#include "transfer/email_settings.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace mero {

// The program's own SMTP client, one per sending (libcurl underneath): connect to the server, EHLO
// with the sign-on name, STARTTLS whenever the server offers it, AUTH only when an account is given
// (the mechanism chosen from those the server offers), MAIL FROM, RCPT TO, DATA with the message and
// its attachment, QUIT.
//
// Each step that fails raises a MeroError whose text is the step's sentence, a line break and the
// server's reply (or libcurl's error text when the server gave none). The password is handed to
// libcurl only; it is never written anywhere, and the lines of the authentication exchange are not
// kept even in memory.
class TSmtpClient {
public:
    // The step sentences.
    static const QString& ConnectFailed();
    static const QString& HeloFailed();
    static const QString& AuthFailed();
    static const QString& MailFailed();
    static const QString& QuitFailed();

    struct Timeouts {
        int connectSeconds = 30;  // connecting, TLS handshake included
        int responseSeconds = 60; // waiting for one reply of the server
        int totalSeconds = 900;   // the whole sending
    };

    explicit TSmtpClient(TEmailNastaveni settings);

    void setTimeouts(const Timeouts& timeouts) { m_timeouts = timeouts; }
    // Called about every 50 ms while waiting on the server, so the windows keep repainting. Default:
    // the application's pending events except user input.
    void setWaitHandler(std::function<void()> handler) { m_wait = std::move(handler); }

    // Sends the message with the file attached as "data.db3". Returns when the server has accepted
    // the message and the connection is closed; a failing step raises its MeroError.
    void Send(const QString& subject, const QString& body, const QString& attachmentPath);

    // The name announced in EHLO: the domain when it is not empty, otherwise the account name.
    static QString SignOnName(const TEmailNastaveni& settings);
    // The port number: 25 for an empty text; MeroError (the connect sentence) when it is no port.
    static int PortNumber(const QString& portText);
    // The server's URL with the sign-on name as its path; MeroError (the connect sentence) for an
    // empty or unusable server name or port.
    static QByteArray ServerUrl(const TEmailNastaveni& settings);

    // The whole message as it goes after DATA (CR LF line breaks): the headers Date, From, To,
    // Reply-To, Subject (encoded), Message-ID and MIME-Version, a text part in windows-1250 (UTF-8
    // only when the text holds a character windows-1250 lacks) and the attachment, both base64.
    static QByteArray ComposeMessage(const QString& from, const QString& to, const QString& subject,
                                     const QString& body, const QByteArray& attachment,
                                     const QString& attachmentName);

private:
    TEmailNastaveni m_settings;
    Timeouts m_timeouts;
    std::function<void()> m_wait;
};

} // namespace mero

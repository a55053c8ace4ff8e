#pragma once

#include <QString>

namespace mero {

class SettingsSource;

// The e-mail settings the settings dialog hands to the sending form, for one sending. Nothing of
// them is ever stored.
struct TEmailNastaveni {
    // Ways of sending.
    static constexpr quint8 OwnMailProgram = 0; // the user's own mail program
    static constexpr quint8 OwnSmtpClient = 1;  // the program's own SMTP client

    QString EmailZpracovatele; // the processor's address
    quint8 Zpusob = OwnMailProgram;
    QString EmailOdesilatele; // sender's address
    QString SMTP;             // server
    QString Port;             // as typed
    QString Ucet;             // account name
    QString Heslo;            // password
    QString Domena;           // domain announced in EHLO

    void Clear() { *this = TEmailNastaveni(); }
};

// The processor's collection address: the value EmailZpracovatele of the program's key in the
// settings store, or kDefaultProcessorAddress when the store has none.
QString ProcessorAddress(const SettingsSource* settings);

inline constexpr const char* kProcessorAddressValue = "EmailZpracovatele";
inline constexpr const char* kDefaultProcessorAddress = "data.mero@velmora.cz";

} // namespace mero

#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace mero {

// Hands a message to the user's own mail program through xdg-email (xdg-utils): one recipient, the
// subject, the body and one attached file. The user sends it from the mail program's own window.
//
// The mail program reads the attachment after xdg-email has returned, so a file handed over must
// outlive the sending: KeepForMailProgram moves it into a folder of its own inside the private
// temporary folder, where it stays until RemoveHandedOver at the end of the program. Files left there
// by an earlier run that ended abnormally are removed by RemoveLeftovers at start.
class TMailProgram {
public:
    TMailProgram() = delete;

    // Starts xdg-email and waits for it (the wait handler runs about every 50 ms; default: the
    // application's pending events except user input). MeroError with a Czech text when xdg-email is
    // missing, no mail program is set up or the mail program refuses the message.
    static void Send(const QString& address, const QString& subject, const QString& body,
                     const QString& attachmentPath, const std::function<void()>& wait = {});

    // The command line given to xdg-email (without the program). The body's CR LF line breaks become
    // single line feeds: xdg-email writes each line break as CR LF in the mailto URL itself.
    static QStringList Arguments(const QString& address, const QString& subject, const QString& body,
                                 const QString& attachmentPath);

    // Moves the transfer file into a new folder "odeslani-XXXXXX" of the private temporary folder,
    // keeping its name, and returns the new path. MeroError when it cannot.
    static QString KeepForMailProgram(const QString& transferFile);
    // Removes the folder of one file kept by KeepForMailProgram (the hand-off did not happen).
    static void RemoveHandOff(const QString& keptFile);
    // Removes every folder KeepForMailProgram made in this run.
    static void RemoveHandedOver();
    // Removes the hand-off folders and transfer files (*.db3) an earlier run left in the private
    // temporary folder.
    static void RemoveLeftovers();
    // The hand-off folders of this run that still exist.
    static QStringList HandedOver();

    // How long Send waits for xdg-email before it leaves the mail program to the user.
    static constexpr int kWaitSeconds = 120;
};

} // namespace mero

/*
 * Hands a message with one attached file to the user's mail program through xdg-email and looks
 * after the temporary folders that keep such files alive after the hand-off. Send builds the
 * command line with Arguments, polls the running process while calling the wait handler, and turns
 * xdg-email's exit codes into Czech MeroError texts. KeepForMailProgram moves a transfer file into
 * a new folder and records that folder in a list kept for the whole run. RemoveHandOff,
 * RemoveHandedOver and HandedOver work on that list, while RemoveLeftovers deletes matching
 * folders missing from it and every *.db3 file in the temporary folder.
 */
#include "transfer/mail_program.h"

#include "app/core/system.h"
#include "data/errors.h"
#include "transfer/sending.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace mero {

namespace {

// Shared by all the static members; folders enter it only through KeepForMailProgram, in the form
// QTemporaryDir::path gives them.
QStringList& handedOver() {
    static QStringList folders;
    return folders;
}

const QString kHandOffPattern = QStringLiteral("odeslani-");

// Keeps an error report short, e.g. a first line of 250 characters becomes its first 200 followed
// by "…".
QString firstLine(const QByteArray& text) {
    QString line = QString::fromLocal8Bit(text).trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
    if (line.size() > 200)
        line = line.left(200) + QStringLiteral("…");
    return line;
}

} // namespace

QStringList TMailProgram::Arguments(const QString& address, const QString& subject, const QString& body,
                                    const QString& attachmentPath) {
    QString text = body;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The address comes last, as the one positional argument after the options.
    return {QStringLiteral("--utf8"),
            QStringLiteral("--subject"),
            subject,
            QStringLiteral("--body"),
            text,
            QStringLiteral("--attach"),
            attachmentPath,
            address};
}

void TMailProgram::Send(const QString& address, const QString& subject, const QString& body,
                        const QString& attachmentPath, const std::function<void()>& wait) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty())
        throw MeroError(QStringLiteral("Program xdg-email, který předává zprávu poštovnímu programu, není "
                                       "nainstalován (balíček xdg-utils)."));
    // Allocated on the heap because after a timeout the process outlives Send and is deleted
    // through deleteLater once it finishes.
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments(Arguments(address, subject, body, attachmentPath));
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    process->start();
    // The error text is taken before the process is deleted, since it belongs to the process
    // object.
    if (!process->waitForStarted(10000)) {
        const QString reason = process->errorString();
        delete process;
        throw MeroError(QStringLiteral("Program xdg-email nelze spustit: %1").arg(reason));
    }
    QElapsedTimer timer;
    timer.start();
    while (process->state() != QProcess::NotRunning) {
        // The limit is 120 × 1000 = 120000 ms; it is checked before each 50 ms wait, so Send
        // returns at most one wait and one handler call after it.
        if (timer.elapsed() > kWaitSeconds * 1000) {
            // Some mail programs keep xdg-email waiting while their window is open: the message is
            // with the user by now. The process is left to end on its own.
            QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
            return;
        }
        process->waitForFinished(50);
        if (wait)
            wait();
        else if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // Output, exit status and code are read before the delete, which discards them.
    const QByteArray errors = process->readAllStandardError();
    const bool crashed = process->exitStatus() != QProcess::NormalExit;
    const int code = process->exitCode();
    delete process;
    if (crashed)
        throw MeroError(QStringLiteral("Program xdg-email byl neočekávaně ukončen."));
    // xdg-utils exit codes: 3 means no tool to do the job was found, 4 means the action failed;
    // any other code reaches the default text with its number.
    switch (code) {
    case 0:
        return;
    case 3:
        throw MeroError(QStringLiteral("Není nastaven žádný poštovní program, kterému by bylo možné zprávu "
                                       "předat. Nastavte výchozí poštovní program, nebo zvolte odesílání "
                                       "Lokálním pořizovacím programem MERO."));
    case 4:
        throw MeroError(QStringLiteral("Poštovní program zprávu nepřevzal.") +
                        (errors.trimmed().isEmpty() ? QString() : QLatin1Char('\n') + firstLine(errors)));
    default:
        throw MeroError(
            QStringLiteral("Předání zprávy poštovnímu programu se nezdařilo (xdg-email, kód %1).").arg(code) +
            (errors.trimmed().isEmpty() ? QString() : QLatin1Char('\n') + firstLine(errors)));
    }
}

QString TMailProgram::KeepForMailProgram(const QString& transferFile) {
    const QString temp = TSystem::TempPath();
    if (temp.isEmpty())
        throw MeroError(QStringLiteral("Nelze vytvořit dočasnou složku pro soubor s daty."));
    // TempPath is joined without a separator, here and for transfer files, so it is expected to
    // end with one.
    QTemporaryDir folder(temp + kHandOffPattern + QStringLiteral("XXXXXX"));
    if (!folder.isValid())
        throw MeroError(
            QStringLiteral("Nelze vytvořit dočasnou složku pro soubor s daty: %1").arg(folder.errorString()));
    // Without this the folder, with the file in it, would be deleted when the QTemporaryDir goes
    // out of scope.
    folder.setAutoRemove(false);
    const QString target = folder.path() + QLatin1Char('/') + QFileInfo(transferFile).fileName();
    // The file is moved, not copied; if that fails the new folder is removed so no empty hand-off
    // folder stays.
    if (!QFile::rename(transferFile, target)) {
        QDir(folder.path()).removeRecursively();
        throw MeroError(QStringLiteral("Soubor s daty nelze připravit pro poštovní program."));
    }
    handedOver().append(folder.path());
    return target;
}

// Only a folder found in the list is deleted, so a path that never came from KeepForMailProgram
// removes nothing.
void TMailProgram::RemoveHandOff(const QString& keptFile) {
    const QString folder = QFileInfo(keptFile).absolutePath();
    if (handedOver().removeAll(folder) > 0)
        QDir(folder).removeRecursively();
}

void TMailProgram::RemoveHandedOver() {
    QStringList& folders = handedOver();
    for (const QString& folder : std::as_const(folders))
        QDir(folder).removeRecursively();
    folders.clear();
}

// Folders recorded in this run are spared, so a later call does not delete an attachment still
// waiting for the mail program.
void TMailProgram::RemoveLeftovers() {
    const QString temp = TSystem::TempPath();
    if (temp.isEmpty())
        return;
    QDir dir(temp);
    for (const QFileInfo& info :
         dir.entryInfoList({kHandOffPattern + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot))
        if (!handedOver().contains(info.absoluteFilePath()))
            QDir(info.absoluteFilePath()).removeRecursively();
    for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.db3")}, QDir::Files))
        TSending::RemoveTransferFile(info.absoluteFilePath());
}

// Folders that were deleted from disk while still listed are left out.
QStringList TMailProgram::HandedOver() {
    QStringList existing;
    for (const QString& folder : std::as_const(handedOver()))
        if (QFileInfo(folder).isDir())
            existing.append(folder);
    return existing;
}

} // namespace mero

/*
 * Window for passing on the valid agreements of one year, either sent by e-mail or saved to a
 * chosen file. Both buttons first need a year from the list FillYears fills, then build the
 * transfer file through TSending under Busy, which disables the window and shows the wait cursor
 * until the scope ends. Sending asks for the mail settings each time and either hands the file to
 * the mail program or sends it through TSmtpClient; saving copies the transfer file onto the
 * chosen target. Errors end in one message of the operation's sentence with the detail in
 * brackets.
 */
#include "transfer/ui/form_odeslat.h"

#include "ui_form_odeslat.h"

#include "app/core/messages.h"
#include "app/editor_conventions.h"
#include "data/connection.h"
#include "data/errors.h"
#include "transfer/mail_program.h"
#include "transfer/sending.h"
#include "transfer/smtp_client.h"
#include "transfer/ui/form_email.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

namespace mero {

namespace {

const QString kNoYear =
    QStringLiteral("Před exportem dat je nutno nejprve určit rok platnosti kolektivní smlouvy.");
const QString kSendFailed = QStringLiteral("Odesílání dat se nezdařilo.");
const QString kSaveFailed = QStringLiteral("Export dat se nezdařil.");
const QString kCannotCreate = QStringLiteral("Soubor nelze vytvořit.");

// Sentence "X" and detail "Y" give "X", a line feed and "[Y]".
QString failure(const QString& sentence, const QString& detail) {
    return sentence + QLatin1Char('\n') + QLatin1Char('[') + detail + QLatin1Char(']');
}

// Disables the window while a long operation runs: events keep being processed for repainting, and
// nothing may start a second operation meanwhile.
class Busy {
public:
    // The destructor runs on every exit from the scope, also after a caught exception, so the
    // window does not stay disabled.
    explicit Busy(QWidget* w) : m_widget(w) {
        m_widget->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~Busy() {
        QApplication::restoreOverrideCursor();
        m_widget->setEnabled(true);
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    QWidget* m_widget;
};

// The same file, also through links or a different spelling of its path.
bool sameFile(const QString& a, const QString& b) {
    // canonicalFilePath is empty for a file that does not exist yet, so a new target falls back to
    // comparing absolute paths.
    const QFileInfo fa(a), fb(b);
    const QString ca = fa.canonicalFilePath(), cb = fb.canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

} // namespace

TFormOdeslat::TFormOdeslat(Connection* local, const QString& processorAddress, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TFormOdeslat>()), m_local(local),
      m_processorAddress(processorAddress) {
    ui->setupUi(this);
    connect(ui->ButtonOdeslat, &QPushButton::clicked, this, &TFormOdeslat::ButtonOdeslatClick);
    connect(ui->ButtonUlozit, &QPushButton::clicked, this, &TFormOdeslat::ButtonUlozitClick);
}

TFormOdeslat::~TFormOdeslat() {
    // The program ends: the files handed to the mail program go now.
    TMailProgram::RemoveHandedOver();
}

// The child window is created on the first call only; each call refills the year list, so
// agreements changed meanwhile show up.
TFormOdeslat* TFormOdeslat::Show(TFormOdeslat*& reference, Connection* local,
                                 const QString& processorAddress) {
    if (!reference)
        TForms::CreateChild(reference, local, processorAddress);
    reference->FillYears();
    TForms::ShowChild(reference);
    return reference;
}

// A failing query shows its message and leaves the list empty; otherwise the first year, the
// newest, is selected.
void TFormOdeslat::FillYears() {
    QComboBox* list = ui->EditExportROK;
    list->clear();
    QStringList years;
    try {
        years = TSending::ValidYears(m_local);
    } catch (const MeroError& e) {
        TMessages::Error(e.message());
    }
    list->addItems(years);
    list->setCurrentIndex(years.isEmpty() ? -1 : 0);
}

QString TFormOdeslat::ChosenYear() const {
    // Empty when nothing is selected, whatever text the combo box holds.
    return ui->EditExportROK->currentIndex() < 0 ? QString() : ui->EditExportROK->currentText();
}

bool TFormOdeslat::YearChosen() {
    if (!ChosenYear().isEmpty())
        return true;
    TMessages::Error(kNoYear);
    return false;
}

QString TFormOdeslat::Subject() const {
    return TSending::Subject(m_local, ChosenYear());
}

QString TFormOdeslat::Body() const {
    return TSending::Body(ui->MemoZprava->toPlainText(), ui->TextEditJmeno->text(),
                          ui->TextEditTelefon->text());
}

// The dialog is created once as a child and reused, so its entries persist; the settings are
// filled even when the user cancels, and the caller decides by the returned result.
int TFormOdeslat::EditEmailSettings(TEmailNastaveni& settings) {
    settings.Clear();
    if (!m_email)
        m_email = new TFormEmail(m_processorAddress, this);
    const int result = m_email->Execute();
    m_email->FillSettings(settings);
    return result;
}

QString TFormOdeslat::BuildTransferFile(const QString& name) {
    return TSending::BuildTransferFile(m_local, name, ChosenYear());
}

void TFormOdeslat::ButtonOdeslatClick() {
    if (!YearChosen())
        return;
    TEmailNastaveni settings;
    if (EditEmailSettings(settings) != QDialog::Accepted)
        return;

    // From here until the function returns, the window is disabled.
    Busy busy(this);
    QString path;
    QString handedOver;
    try {
        path = BuildTransferFile(QStringLiteral("data.db3"));
        const QString subject = Subject();
        const QString body = Body();
        if (settings.Zpusob == TEmailNastaveni::OwnMailProgram) {
            // The mail program reads the file later: it moves to a folder of its own that lives until
            // the program ends.
            handedOver = TMailProgram::KeepForMailProgram(path);
            // The file has moved, so path is cleared; from now on handedOver names what to remove
            // if a later step fails.
            path.clear();
            ShowInfo(QStringLiteral("předání zprávy poštovnímu programu"));
            TMailProgram::Send(settings.EmailZpracovatele, subject, body, handedOver);
            HideInfo();
            // The user sends the message from the mail program's window; nothing more to say here.
        } else {
            ShowInfo(QStringLiteral("odesílání dat na server elektronické pošty"));
            TSmtpClient client(settings);
            client.Send(subject, body, path);
            HideInfo();
            // The transfer file goes only after the server accepted the message.
            TSending::RemoveTransferFile(path);
            path.clear();
            TMessages::Info(QStringLiteral("Odeslání dat proběhlo úspěšně."));
        }
    } catch (const std::exception& e) {
        // std::exception catches MeroError and library errors alike; the info text is hidden
        // first, as it may still be shown.
        HideInfo();
        if (!handedOver.isEmpty())
            TMailProgram::RemoveHandOff(handedOver);
        if (!path.isEmpty())
            TSending::RemoveTransferFile(path);
        path.clear();
        TMessages::Error(failure(kSendFailed, ErrorText(e)));
    }
    if (!path.isEmpty())
        TSending::RemoveTransferFile(path);
}

void TFormOdeslat::ButtonUlozitClick() {
    if (!YearChosen())
        return;
    QFileDialog dialog(this, QStringLiteral("Určete název souboru"));
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("Datové soubory (*.db3)"));
    dialog.setDefaultSuffix(QStringLiteral("db3"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Only the first selected file counts; a path without a file name part is refused.
    const QString target = dialog.selectedFiles().value(0);
    if (target.isEmpty() || QFileInfo(target).fileName().isEmpty()) {
        TMessages::Error(QStringLiteral("Nezadali jste název soubor s daty pro export."));
        return;
    }

    Busy busy(this);
    QString path;
    try {
        // Never over the program's own database: that would replace the user's data by the export.
        if (sameFile(target, m_local->path()))
            throw MeroError(kCannotCreate + QLatin1Char('\n') +
                            QStringLiteral("Vybraný soubor je databáze programu."));
        // A target equal to the transfer file built from its own name would be written by the
        // export and then copied onto itself.
        if (sameFile(target, TSending::TransferFilePath(target)))
            throw MeroError(kCannotCreate + QLatin1Char('\n') +
                            QStringLiteral("Vybraný soubor leží v dočasné složce programu."));
        path = BuildTransferFile(target);
        QFile source(path);
        if (!source.open(QIODevice::ReadOnly))
            throw MeroError(kCannotCreate);
        // Written beside the target and put in its place only when complete: an existing file is
        // never left half overwritten.
        QSaveFile copy(target);
        if (!copy.open(QIODevice::WriteOnly))
            throw MeroError(kCannotCreate);
        while (!source.atEnd()) {
            // Copied in blocks of 1 << 20 bytes, one mebibyte.
            const QByteArray block = source.read(1 << 20);
            // An empty read with a file error stops the copy; the check after the loop then raises
            // the error and the target is not replaced.
            if (block.isEmpty() && source.error() != QFileDevice::NoError)
                break;
            if (copy.write(block) != block.size()) {
                // After cancelWriting the commit below fails, so a short write also ends in the
                // error and the target stays as it was.
                copy.cancelWriting();
                break;
            }
        }
        if (source.error() != QFileDevice::NoError || !copy.commit())
            throw MeroError(kCannotCreate);
        source.close();
        // The temporary transfer file goes only after the copy was committed.
        TSending::RemoveTransferFile(path);
        path.clear();
        TMessages::Info(QStringLiteral("Export dat proběhl úspěšně."));
    } catch (const std::exception& e) {
        if (!path.isEmpty())
            TSending::RemoveTransferFile(path);
        path.clear();
        TMessages::Error(failure(kSaveFailed, ErrorText(e)));
    }
}

} // namespace mero

// mero-admin print: the printed questionnaire form of one agreement, or of every listed agreement of a
// year in the order of the agreement list, each starting on a new page, in one PDF file.

#include "admin/admin_agreements.h"

#include "data/connection.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/errors.h"
#include "data/key_text.h"
#include "reports/questionnaire_form.h"
#include "reports/render/report_pages.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <optional>

namespace mero::admin {

namespace {

// The one usage text, shown in both argument errors and the command's registration.
const QString kUsage =
    QStringLiteral("print --db CESTA (--agreement ID_EPKS:ID_INST_EPKS | --year ROK) --out SOUBOR.pdf");
const QString kBadAgreement = QStringLiteral("Chybná nebo neúplná data o KS.");

// The forms of the chosen registrations, made one at a time as the PDF writer asks for them.
class AgreementForms : public ReportSource {
public:
    AgreementForms(TData& data, const AgreementSelection& selection) : m_data(data), m_selection(selection) {}

    // Puts the next matching registration's form into report and returns true, or returns false
    // once the list is exhausted. The first call starts at the list's first row; each later call
    // steps past the row the previous call stopped on, so the list's cursor is the only record of
    // progress between calls.
    bool next(ReportDocument* report) override {
        Dataset* list = m_data.TblEPKS;
        if (!m_started) {
            list->first();
            m_started = true;
        } else if (!list->eof()) {
            list->next();
        }
        // Rows the selection does not match are passed over without being counted.
        for (; !list->eof(); list->next()) {
            if (!m_selection.matches(list))
                continue;
            const qlonglong idKs = list->fieldByName(QStringLiteral("ID_KS"))->asInteger();
            const qlonglong idInstKs = list->fieldByName(QStringLiteral("ID_INST_KS"))->asInteger();
            const int variant =
                static_cast<int>(list->fieldByName(QStringLiteral("ID_TYPSUBJ"))->asInteger());
            ++found;
            // A row whose subject type is outside 1 to 4, or whose agreement cannot be located, is
            // counted in found, recorded in failed as ID_EPKS:ID_INST_EPKS and skipped, so one bad
            // row does not stop the rest. For example, ID_EPKS 12 and ID_INST_EPKS 3 with
            // ID_TYPSUBJ 0 adds "12:3".
            if (variant < 1 || variant > 4 || !m_data.LocateAgreement(idKs, idInstKs)) {
                failed.append(QStringLiteral("%1:%2")
                                  .arg(list->fieldByName(QStringLiteral("ID_EPKS"))->asInteger())
                                  .arg(list->fieldByName(QStringLiteral("ID_INST_EPKS"))->asInteger()));
                continue;
            }
            // The report variables are set from the located agreement before the form is built
            // from it.
            m_data.SetReportVariables();
            *report = ReportEPKS(m_data, variant);
            ++printed;
            // Leave the list on this row; the next call moves on from it.
            return true;
        }
        return false;
    }

    // Read by printCommand only after the PDF writer has drained the source: found counts matching
    // rows, printed counts forms handed out.
    int found = 0;
    int printed = 0;
    QStringList failed; // ID_EPKS:ID_INST_EPKS of registrations whose questionnaire could not be read

private:
    TData& m_data;
    const AgreementSelection& m_selection;
    // Tells the first call to rewind the list instead of stepping past the current row.
    bool m_started = false;
};

int printCommand(const QStringList& args) {
    const Arguments arguments(args);
    const QStringList unknown = arguments.unknown(
        {QStringLiteral("db"), QStringLiteral("year"), QStringLiteral("agreement"), QStringLiteral("out")});
    // Both unknown options and any positional argument are refused with exit code 2.
    if (!unknown.isEmpty() || !arguments.positional().isEmpty()) {
        printErr(QStringLiteral("Neznámá volba: %1 (mero-admin %2)")
                     .arg((unknown + arguments.positional()).join(QStringLiteral(", ")), kUsage));
        return 2;
    }
    const QString dbPath = arguments.option(QStringLiteral("db"));
    const QString outPath = arguments.option(QStringLiteral("out"));
    const bool byYear = arguments.has(QStringLiteral("year"));
    const bool byAgreement = arguments.has(QStringLiteral("agreement"));
    // Exactly one of year and agreement must be given; both or neither are refused, like a missing
    // database or output path.
    if (dbPath.isEmpty() || outPath.isEmpty() || byYear == byAgreement) {
        printErr(QStringLiteral("Zadejte databázi, cílový soubor a buď smlouvu, nebo rok: mero-admin %1")
                     .arg(kUsage));
        return 2;
    }
    AgreementSelection selection;
    if (!readAgreementSelection(arguments, &selection))
        return 2;
    // A non-zero code from the check is returned as the command's exit code.
    if (const int code = checkDatabaseAndTarget(dbPath, outPath,
                                                QStringLiteral("Cílový soubor nesmí být tištěná databáze.")))
        return code;
    // The PDF writer needs a GUI application object, so a plain core application ends here with 1.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        printErr(QStringLiteral("Výstup do PDF není v tomto prostředí k dispozici."));
        return 1;
    }

    int pages = 0;
    int printed = 0;
    try {
        TData data;
        // Printing only reads: the database is opened read-only.
        openReadOnly(data, dbPath);
        // Nothing is written before the first form is known to exist.
        AgreementForms forms(data, selection);
        ReportDocument first;
        if (!forms.next(&first)) {
            // No form at all: for a single agreement, or for a year whose matching rows all
            // failed, the data is bad; only a year with no matching rows gets the "no agreement in
            // that year" message.
            if (selection.agreement || forms.found > 0)
                throw MeroError(kBadAgreement);
            throw MeroError(
                QStringLiteral("V roce %1 není v seznamu smluv žádná smlouva.").arg(*selection.year));
        }
        // Hands the already built first form to the PDF writer before asking forms for the rest,
        // so that form is not built twice and the output file is written only once a form is known
        // to exist.
        class WithFirst : public ReportSource {
        public:
            WithFirst(ReportDocument first, ReportSource& rest) : m_first(std::move(first)), m_rest(rest) {}
            bool next(ReportDocument* report) override {
                if (m_pending) {
                    *report = std::move(m_first);
                    m_pending = false;
                    return true;
                }
                return m_rest.next(report);
            }

        private:
            ReportDocument m_first;
            ReportSource& m_rest;
            bool m_pending = true;
        } source(std::move(first), forms);
        // The writer pulls every form from source and returns the page count.
        pages = WriteReportPdf(source, outPath);
        printed = forms.printed;
        for (const QString& key : std::as_const(forms.failed))
            printErr(QStringLiteral("Smlouva %1: %2 Není vytištěna.").arg(key, kBadAgreement));
        // Failed registrations still leave a PDF of the forms that were printed, but the command
        // ends with 1.
        if (!forms.failed.isEmpty()) {
            printOut(QStringLiteral("Vytištěno smluv: %1, stran: %2; %3 smluv nelze vytisknout.")
                         .arg(printed)
                         .arg(pages)
                         .arg(forms.failed.size()));
            return 1;
        }
    } catch (const std::exception& e) {
        printErr(QStringLiteral("Tisk se nezdařil.\n[%1]").arg(ErrorText(e)));
        return 1;
    }
    printOut(QStringLiteral("Vytištěno smluv: %1, stran: %2.").arg(printed).arg(pages));
    return 0;
}

const AdminCommand::Registrar
    registrar({QStringLiteral("print"), kUsage,
               QStringLiteral("tištěný dotazník jedné smlouvy nebo všech smluv roku "
                              "ze seznamu smluv do jednoho PDF"),
               printCommand, true});

} // namespace

} // namespace mero::admin

// mero-admin print: the printed questionnaire form of one agreement, or of every listed agreement of a
// year in the order of the agreement list, each starting on a new page, in one PDF file.

#include "admin/admin_command.h"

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

const QString kUsage =
    QStringLiteral("print --db CESTA (--agreement ID_EPKS:ID_INST_EPKS | --year ROK) --out SOUBOR.pdf");
const QString kBadAgreement = QStringLiteral("Chybná nebo neúplná data o KS.");

QString errorText(const std::exception& e) {
    const auto* m = dynamic_cast<const MeroError*>(&e);
    return m ? m->message() : QString::fromUtf8(e.what());
}

// The forms of the chosen registrations, made one at a time as the PDF writer asks for them.
class AgreementForms : public ReportSource {
public:
    AgreementForms(TData& data, std::optional<KeyText::Pair> only, std::optional<int> year)
        : m_data(data), m_only(only), m_year(year) {}

    bool next(ReportDocument* report) override {
        Dataset* list = m_data.TblEPKS;
        if (!m_started) {
            list->first();
            m_started = true;
        } else if (!list->eof()) {
            list->next();
        }
        for (; !list->eof(); list->next()) {
            if (!matches(list))
                continue;
            const qlonglong idKs = list->fieldByName(QStringLiteral("ID_KS"))->asInteger();
            const qlonglong idInstKs = list->fieldByName(QStringLiteral("ID_INST_KS"))->asInteger();
            const int variant =
                static_cast<int>(list->fieldByName(QStringLiteral("ID_TYPSUBJ"))->asInteger());
            ++found;
            if (variant < 1 || variant > 4 || !m_data.LocateAgreement(idKs, idInstKs)) {
                failed.append(QStringLiteral("%1:%2")
                                  .arg(list->fieldByName(QStringLiteral("ID_EPKS"))->asInteger())
                                  .arg(list->fieldByName(QStringLiteral("ID_INST_EPKS"))->asInteger()));
                continue;
            }
            m_data.SetReportVariables();
            *report = ReportEPKS(m_data, variant);
            ++printed;
            // Leave the list on this row; the next call moves on from it.
            return true;
        }
        return false;
    }

    int found = 0;
    int printed = 0;
    QStringList failed; // ID_EPKS:ID_INST_EPKS of registrations whose questionnaire could not be read

private:
    bool matches(Dataset* list) const {
        if (m_only &&
            (list->fieldByName(QStringLiteral("ID_EPKS"))->asInteger() != m_only->id ||
             list->fieldByName(QStringLiteral("ID_INST_EPKS"))->asInteger() != m_only->installation))
            return false;
        return !m_year || list->fieldByName(QStringLiteral("ROK"))->asInteger() == *m_year;
    }

    TData& m_data;
    std::optional<KeyText::Pair> m_only;
    std::optional<int> m_year;
    bool m_started = false;
};

int printCommand(const QStringList& args) {
    const Arguments arguments(args);
    const QStringList unknown = arguments.unknown(
        {QStringLiteral("db"), QStringLiteral("year"), QStringLiteral("agreement"), QStringLiteral("out")});
    if (!unknown.isEmpty() || !arguments.positional().isEmpty()) {
        printErr(QStringLiteral("Neznámá volba: %1 (mero-admin %2)")
                     .arg((unknown + arguments.positional()).join(QStringLiteral(", ")), kUsage));
        return 2;
    }
    const QString dbPath = arguments.option(QStringLiteral("db"));
    const QString outPath = arguments.option(QStringLiteral("out"));
    const bool byYear = arguments.has(QStringLiteral("year"));
    const bool byAgreement = arguments.has(QStringLiteral("agreement"));
    if (dbPath.isEmpty() || outPath.isEmpty() || byYear == byAgreement) {
        printErr(QStringLiteral("Zadejte databázi, cílový soubor a buď smlouvu, nebo rok: mero-admin %1")
                     .arg(kUsage));
        return 2;
    }
    std::optional<int> year;
    if (byYear) {
        const QString text = arguments.option(QStringLiteral("year"));
        bool ok = false;
        const int y = text.toInt(&ok);
        if (!ok || y < 1900 || y > 9999 || text != QString::number(y)) {
            printErr(QStringLiteral("Rok „%1“ není platný rok.").arg(text));
            return 2;
        }
        year = y;
    }
    std::optional<KeyText::Pair> only;
    if (byAgreement) {
        const QString text = arguments.option(QStringLiteral("agreement"));
        const QStringList parts = text.split(QLatin1Char(':'));
        std::optional<qlonglong> id = parts.size() == 2 ? KeyText::ParseInteger(parts[0]) : std::nullopt;
        std::optional<qlonglong> inst = parts.size() == 2 ? KeyText::ParseInteger(parts[1]) : std::nullopt;
        if (!id || !inst) {
            printErr(QStringLiteral("Smlouva „%1“ není zadána jako ID_EPKS:ID_INST_EPKS.").arg(text));
            return 2;
        }
        only = KeyText::Pair{*id, *inst};
    }
    if (!QFileInfo(dbPath).isFile()) {
        printErr(QStringLiteral("Databáze %1 neexistuje.").arg(QDir::toNativeSeparators(dbPath)));
        return 1;
    }
    const QFileInfo outInfo(outPath);
    if (outInfo.isDir()) {
        printErr(QStringLiteral("Cíl %1 je složka, zadejte název souboru.")
                     .arg(QDir::toNativeSeparators(outPath)));
        return 2;
    }
    if (outInfo.exists() && outInfo.canonicalFilePath() == QFileInfo(dbPath).canonicalFilePath()) {
        printErr(QStringLiteral("Cílový soubor nesmí být tištěná databáze."));
        return 2;
    }
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        printErr(QStringLiteral("Výstup do PDF není v tomto prostředí k dispozici."));
        return 1;
    }

    int pages = 0;
    int printed = 0;
    try {
        TData data;
        try {
            // Printing only reads: the database is opened read-only.
            data.DataBase->open(dbPath, Connection::OpenMode::ReadOnly);
            data.CreateFields();
            data.OpenAll();
        } catch (const std::exception& e) {
            throw MeroError(QStringLiteral("Databázi nelze otevřít.\n[%1]").arg(errorText(e)));
        }
        // Nothing is written before the first form is known to exist.
        AgreementForms forms(data, only, year);
        ReportDocument first;
        if (!forms.next(&first)) {
            if (only || forms.found > 0)
                throw MeroError(kBadAgreement);
            throw MeroError(QStringLiteral("V roce %1 není v seznamu smluv žádná smlouva.").arg(*year));
        }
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
        pages = WriteReportPdf(source, outPath);
        printed = forms.printed;
        for (const QString& key : std::as_const(forms.failed))
            printErr(QStringLiteral("Smlouva %1: %2 Není vytištěna.").arg(key, kBadAgreement));
        if (!forms.failed.isEmpty()) {
            printOut(QStringLiteral("Vytištěno smluv: %1, stran: %2; %3 smluv nelze vytisknout.")
                         .arg(printed)
                         .arg(pages)
                         .arg(forms.failed.size()));
            return 1;
        }
    } catch (const std::exception& e) {
        printErr(QStringLiteral("Tisk se nezdařil.\n[%1]").arg(errorText(e)));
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

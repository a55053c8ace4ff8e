// mero-admin check: the check run over the agreements of the agreement list, written as CSV, as the
// check protocol in plain text or as the check protocol in PDF.

#include "admin/admin_agreements.h"

#include "checks/check_module.h"
#include "checks/check_results.h"
#include "data/connection.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/errors.h"
#include "data/key_text.h"
#include "reports/check_protocol.h"
#include "reports/render/report_pages.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>

#include <optional>

namespace mero::admin {

namespace {

// This one usage string is used both in the error messages and in the registration, so the two
// always agree.
const QString kUsage = QStringLiteral(
    "check --db CESTA [--year ROK] [--agreement ID_EPKS:ID_INST_EPKS] --format csv|text|pdf --out SOUBOR");


// One CSV field (RFC 4180): quoted when it holds a comma, a quote or a line break.
QString csvField(const QString& text) {
    // A carriage return also triggers quoting, so a lone \r cannot split a row.
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString out = text;
    // Inner quotes are doubled before wrapping, so a"b becomes "a""b".
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// Writes a header row from FieldNames, then one row per result with each field taken by column
// index. Lines end with CRLF and the text is encoded as UTF-8; with no results only the header is
// written.
QByteArray csvOf(const TCheckResults& results) {
    const QStringList& names = TCheckResults::FieldNames();
    QString out;
    out += names.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const TCheckResult& row : results.Rows()) {
        QStringList fields;
        fields.reserve(names.size());
        for (int i = 0; i < names.size(); ++i)
            fields << csvField(TCheckResults::FieldText(row, i));
        out += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return out.toUtf8();
}

// The agreement list row as the list passes it to the check run.
struct ListedAgreement {
    // agreement holds the row's key texts and names, and the three fields below are passed to the
    // check run alongside it.
    TCheckedAgreement agreement;
    qlonglong idKs = 0;
    qlonglong idInstKs = 0;
    int subjectType = 0;
};

// Reads the current row of TblEPKS, so it must be called while the list is positioned on the
// agreement to be checked.
ListedAgreement listedAgreement(TData& data) {
    Dataset* l = data.TblEPKS;
    const auto v = [&](const char* name) { return l->fieldByName(QString::fromLatin1(name))->value(); };
    const auto s = [&](const char* name) { return l->fieldByName(QString::fromLatin1(name))->asString(); };
    ListedAgreement a;
    // Each identifier and installation pair is joined into one key text by KeyText::Join.
    a.agreement.ID = KeyText::Join(v("ID_EPKS"), v("ID_INST_EPKS"));
    a.agreement.ID_SVAZ = s("ID_SVAZ");
    // The list row has no union name, so it is looked up in TblSVAZ by the row's ID_SVAZ.
    a.agreement.SVAZ = data.TblSVAZ->lookup(QStringLiteral("ID_SVAZ"), {v("ID_SVAZ")}, QStringLiteral("NAZEV")).toString();
    a.agreement.ID_SUBJEKT1 = KeyText::Join(v("ID_SUBJ"), v("ID_INST_SUBJ"));
    a.agreement.SUBJEKT1 = s("SUBJ");
    a.agreement.ID_SUBJEKT2 = KeyText::Join(v("ID_ZOOS"), v("ID_INST_ZOOS"));
    a.agreement.SUBJEKT2 = s("ZOOS");
    a.agreement.ROK = static_cast<int>(l->fieldByName(QStringLiteral("ROK"))->asInteger());
    a.idKs = l->fieldByName(QStringLiteral("ID_KS"))->asInteger();
    a.idInstKs = l->fieldByName(QStringLiteral("ID_INST_KS"))->asInteger();
    a.subjectType = static_cast<int>(l->fieldByName(QStringLiteral("ID_TYPSUBJ"))->asInteger());
    return a;
}

// Exit codes: 2 for bad usage or option values; 1 for a missing database, unavailable PDF output
// or any failure during the check; the path check's own code for a wrong target; and 0 on success.
int checkCommand(const QStringList& args) {
    const Arguments arguments(args);
    const QStringList unknown = arguments.unknown(
        {QStringLiteral("db"), QStringLiteral("year"), QStringLiteral("agreement"), QStringLiteral("format"),
         QStringLiteral("out")});
    // Positional arguments are not accepted and are reported together with the unknown options.
    if (!unknown.isEmpty() || !arguments.positional().isEmpty()) {
        printErr(QStringLiteral("Neznámá volba: %1 (mero-admin %2)")
                     .arg((unknown + arguments.positional()).join(QStringLiteral(", ")), kUsage));
        return 2;
    }
    const QString dbPath = arguments.option(QStringLiteral("db"));
    const QString format = arguments.option(QStringLiteral("format"));
    const QString outPath = arguments.option(QStringLiteral("out"));
    if (dbPath.isEmpty() || format.isEmpty() || outPath.isEmpty()) {
        printErr(QStringLiteral("Zadejte databázi, formát i cílový soubor: mero-admin %1").arg(kUsage));
        return 2;
    }
    if (format != QLatin1String("csv") && format != QLatin1String("text") && format != QLatin1String("pdf")) {
        printErr(QStringLiteral("Neznámý formát „%1“ (csv, text nebo pdf).").arg(format));
        return 2;
    }
    AgreementSelection selection;
    if (!readAgreementSelection(arguments, &selection))
        return 2;
    // A nonzero code from the path check is returned unchanged.
    if (const int code = checkDatabaseAndTarget(dbPath, outPath, QStringLiteral("Cílový soubor nesmí být kontrolovaná databáze.")))
        return code;
    // PDF rendering needs a QGuiApplication. Under a plain QCoreApplication the cast yields null,
    // and the command stops before it opens the database.
    if (format == QLatin1String("pdf") && !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        printErr(QStringLiteral("Výstup do PDF není v tomto prostředí k dispozici."));
        return 1;
    }

    // These counters are declared outside the try so the summary after it can print them.
    int agreements = 0;
    int failures = 0;
    try {
        TData data;
        // The check only reads: the database is opened read-only.
        openReadOnly(data, dbPath);
        TCheckModule* checks = data.CheckModule();
        if (!checks)
            throw MeroError(QStringLiteral("Katalog kontrol není načten."));
        // Results are prepared before the loop and read only after it, so the output covers every
        // agreement checked in it.
        checks->PrepareCheckResults();
        Dataset* list = data.TblEPKS;
        bool found = false;
        // Every row of the list is visited; matches skips rows outside the selection, and with no
        // filter every agreement is checked.
        for (list->first(); !list->eof(); list->next()) {
            if (!selection.matches(list))
                continue;
            found = true;
            const ListedAgreement a = listedAgreement(data);
            ++agreements;
            // The values returned by each check call are summed into the error count printed at
            // the end.
            failures += checks->LocateAndCheckAgreement(a.agreement, a.idKs, a.idInstKs, a.subjectType);
        }
        // Only an --agreement that matched no row is an error. A --year alone that matches nothing
        // checks no agreements and still succeeds with zero counts. For example, --agreement 12:3
        // --year 2023 with no such row names "12:3 roku 2023".
        if (selection.agreement && !found)
            throw MeroError(QStringLiteral("Smlouva %1:%2%3 není v seznamu smluv.")
                                .arg(selection.agreement->id)
                                .arg(selection.agreement->installation)
                                .arg(selection.year ? QStringLiteral(" roku %1").arg(*selection.year) : QString()));

        const TCheckResults& results = *checks->CheckResults();
        if (format == QLatin1String("pdf")) {
            // PDF goes through WriteReportPdf, while csv and text go through the QSaveFile below.
            WriteReportPdf(QList<ReportDocument>{CheckProtocolDocument(results)}, outPath);
        } else {
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a
        // failure leaves an existing target untouched.
        QSaveFile out(outPath);
        if (!out.open(QIODevice::WriteOnly))
            throw MeroError(QStringLiteral("Soubor %1 nelze vytvořit.\n[%2]")
                                .arg(QDir::toNativeSeparators(outPath), out.errorString()));
        if (format == QLatin1String("csv"))
            out.write(csvOf(results));
        else
            out.write(CheckProtocolText(results).toUtf8());
        // commit fails if any earlier write failed, so the individual write results need no
        // separate check.
        if (!out.commit())
            throw MeroError(QStringLiteral("Soubor %1 nelze zapsat.\n[%2]")
                                .arg(QDir::toNativeSeparators(outPath), out.errorString()));
        }
    } catch (const std::exception& e) {
        printErr(QStringLiteral("Kontrola se nezdařila.\n[%1]").arg(ErrorText(e)));
        return 1;
    }
    // This summary is printed only after the output has been written.
    printOut(QStringLiteral("Zkontrolováno smluv: %1, nalezeno chyb: %2.").arg(agreements).arg(failures));
    return 0;
}

const AdminCommand::Registrar registrar({QStringLiteral("check"), kUsage,
                                         QStringLiteral("kontrola smluv ze seznamu smluv; výsledky jako CSV, "
                                                        "text nebo PDF protokolu kontrol"),
                                         checkCommand, true});

} // namespace

} // namespace mero::admin

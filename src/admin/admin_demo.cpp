/*
 * Registers the demo admin command. It validates its options into DemoData::Options, opens an
 * existing database read-write, fills it with sample agreements through DemoAnswers::Fill and
 * prints the summary that Fill returns. All option checks come first and end with exit code 2; a
 * missing database or a MeroError during filling ends with 1. Any option left out keeps the
 * default from DemoData::Options.
 */
#include "admin/admin_command.h"

#include "demo/demo_answers.h"
#include "data/connection.h"
#include "demo/demo_data.h"
#include "data/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace mero::admin {

namespace {

int demoCommand(const QStringList& args) {
    const Arguments arguments(args);
    const QStringList allowed = {QStringLiteral("db"), QStringLiteral("agreements"), QStringLiteral("years"),
                                 QStringLiteral("valid"), QStringLiteral("errors"), QStringLiteral("seed")};
    const QStringList unknown = arguments.unknown(allowed);
    // Positional arguments are refused together with the unknown options.
    if (!unknown.isEmpty() || !arguments.positional().isEmpty()) {
        printErr(QStringLiteral("Neznámá volba: %1 (mero-admin demo --db CESTA --agreements N [--years OD-DO])")
                     .arg((unknown + arguments.positional()).join(QStringLiteral(", "))));
        return 2;
    }
    const QString dbPath = arguments.option(QStringLiteral("db"));
    const QString countText = arguments.option(QStringLiteral("agreements"));
    if (dbPath.isEmpty() || countText.isEmpty()) {
        printErr(QStringLiteral("Zadejte databázi a počet smluv: mero-admin demo --db CESTA --agreements N [--years OD-DO]"));
        return 2;
    }
    DemoData::Options options;
    bool ok = false;
    // The count must parse as an integer from 1 to 1000000, so "0", "abc" and "1000001" all stop
    // with 2.
    options.agreements = countText.toInt(&ok);
    if (!ok || options.agreements < 1 || options.agreements > 1000000) {
        printErr(QStringLiteral("Počet smluv „%1“ musí být celé číslo od 1 do 1000000.").arg(countText));
        return 2;
    }
    if (arguments.has(QStringLiteral("years"))) {
        const QString years = arguments.option(QStringLiteral("years"));
        // Accepts one four-digit year or a range. A single year such as 2023 gives yearFrom and
        // yearTo both 2023, and 2022-2024 gives 2022 to 2024.
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^(\\d{4})(?:-(\\d{4}))?$")).match(years);
        // A reversed range such as 2024-2022 and any start before 1990 are refused. The end year
        // needs no lower check of its own, since it cannot be below the start.
        if (!m.hasMatch() || (m.capturedLength(2) > 0 && m.captured(2).toInt() < m.captured(1).toInt()) ||
            m.captured(1).toInt() < 1990) {
            printErr(QStringLiteral("Roky „%1“ zadejte jako OD-DO, například 2022-2024.").arg(years));
            return 2;
        }
        options.yearFrom = m.captured(1).toInt();
        options.yearTo = m.capturedLength(2) > 0 ? m.captured(2).toInt() : options.yearFrom;
    }
    if (arguments.has(QStringLiteral("valid"))) {
        // ok is reused from the count parse; toInt overwrites it, so an earlier true cannot carry
        // over.
        const int percent = arguments.option(QStringLiteral("valid")).toInt(&ok);
        if (!ok || percent < 0 || percent > 100) {
            printErr(QStringLiteral("Podíl platných smluv zadejte v procentech od 0 do 100."));
            return 2;
        }
        // The percentage becomes a fraction, so --valid 75 gives 0.75.
        options.validShare = percent / 100.0;
    }
    if (arguments.has(QStringLiteral("errors"))) {
        const int percent = arguments.option(QStringLiteral("errors")).toInt(&ok);
        if (!ok || percent < 0 || percent > 100) {
            printErr(QStringLiteral("Podíl smluv s chybami zadejte v procentech od 0 do 100."));
            return 2;
        }
        options.errorShare = percent / 100.0;
    }
    if (arguments.has(QStringLiteral("seed"))) {
        // toUInt fails on a negative value, so --seed -1 stops with 2.
        options.seed = arguments.option(QStringLiteral("seed")).toUInt(&ok);
        if (!ok) {
            printErr(QStringLiteral("Počáteční hodnota --seed musí být nezáporné celé číslo."));
            return 2;
        }
    }
    // The database must already exist; unlike the option checks above, this case ends with 1.
    if (!QFileInfo::exists(dbPath)) {
        printErr(QStringLiteral("Databáze %1 neexistuje (novou vytvoří mero-admin create-database).")
                     .arg(QDir::toNativeSeparators(dbPath)));
        return 1;
    }
    // The summary is declared outside the try so it can be printed after the connection has gone
    // out of scope.
    DemoData::Summary s;
    try {
        Connection db;
        db.open(dbPath, Connection::OpenMode::ReadWrite);
        // The answers follow the check catalogue of the database itself.
        s = DemoAnswers::Fill(&db, options);
    } catch (const MeroError& e) {
        printErr(QStringLiteral("Ukázková data se nepodařilo vložit.\n[%1]").arg(e.message()));
        return 1;
    }
    // The ten summary values fill the placeholders %1 to %10 in the order of the arg calls.
    printOut(QStringLiteral("Vloženo smluv: %1 (roky %2–%3), z toho platných: %4, sdílený obsah: %5, "
                            "jiné instalace: %6; zaměstnavatelů: %7, odborových organizací: %8; "
                            "dotazníků se záměrnými chybami: %9 (chyb: %10).")
                 .arg(s.agreements)
                 .arg(s.yearFrom)
                 .arg(s.yearTo)
                 .arg(s.valid)
                 .arg(s.shared)
                 .arg(s.foreign)
                 .arg(s.employers)
                 .arg(s.unions)
                 .arg(s.withErrors)
                 .arg(s.errors));
    return 0;
}

// The help text states the 20 % default for --errors, which comes from DemoData::Options, because
// this command sets errorShare only when the option is given.
const AdminCommand::Registrar registrar({
    QStringLiteral("demo"),
    QStringLiteral("demo --db CESTA --agreements N [--years OD-DO] [--valid PROCENT] [--errors PROCENT] "
                   "[--seed ČÍSLO]"),
    QStringLiteral("vloží do databáze N ukázkových smluv se zaměstnavateli, odborovými organizacemi a "
                   "vyplněnými dotazníky; dotazníky projdou kontrolami, jen podíl --errors (výchozí 20 %) "
                   "obsahuje 1 až 3 záměrné chyby"),
    demoCommand,
});

} // namespace

} // namespace mero::admin

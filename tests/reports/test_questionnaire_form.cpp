// The printed questionnaire forms, the report values behind them and mero-admin print, read back from
// real PDF files with pdftotext.

#include "data/connection.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/sql_utils.h"
#include "questionnaire/questionnaire_description.h"
#include "reports/questionnaire_form.h"
#include "reports/render/report_pages.h"
#include "reports/report_values.h"
#include "reports/ui/form_report.h"
#include "support/test_support.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextFrame>
#include <QTimer>
#include <QtTest>

using namespace mero;
using namespace mero::test;

namespace {

// Builds throwaway copies of the delivered database and writes employers, union organisations and
// registrations with their questionnaire rows straight into them with SQL. It then opens a data
// module over the copy, prints forms to PDF and reads the result back through the external
// pdftotext and pdfinfo tools. FormDatabase holds the temporary directory, the copy and a raw
// connection; all its inserts must run before open(), which closes that connection and hands the
// file to a fresh TData. fullAnswers gives every questionnaire column one distinct answer so each
// can be counted in the extracted text. The slots also cover report values and variables,
// pagination that keeps tables whole, the preview window, and the print command of the executable
// named by MERO_ADMIN, checking its exit codes, messages and left-over files.
const QStringList kContentTables = {
    QStringLiteral("KS"),       QStringLiteral("SPOLUP"), QStringLiteral("ZAMEST"), QStringLiteral("PRDOBA"),
    QStringLiteral("PREKAZKY"), QStringLiteral("MZN"),    QStringLiteral("MZT"),    QStringLiteral("PRIPLAT"),
    QStringLiteral("ODMENY"),   QStringLiteral("SF")};

// Extracts text as UTF-8 to standard output ("-"). With layout, pdftotext keeps the physical
// arrangement, so a caption and the answer printed beside it share one line. A page above 0 limits
// extraction to that single page through -f and -l. Returns an empty string if the tool does not
// finish within 60 seconds or exits non-zero, so callers check the result for emptiness before
// searching it.
QString pdfText(const QString& pdf, bool layout = false, int page = 0) {
    QProcess p;
    QStringList args = {QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (layout)
        args << QStringLiteral("-layout");
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
             << QString::number(page);
    args << pdf << QStringLiteral("-");
    p.start(QStringLiteral("pdftotext"), args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Reads the "Pages:" line that pdfinfo prints and returns -1 when no such line is found, for
// example when the tool cannot run or the file is unreadable. The tool's exit code is not checked;
// only the output is parsed.
int pdfPages(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(60000);
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                                          .match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The outcome of one run of the admin executable. exitCode stays -1 when the process does not
// finish in time, and out and err then stay empty.
struct Run {
    int exitCode = -1;
    QString out, err;
};

// Runs the executable whose path is compiled in as MERO_ADMIN and waits up to 120 seconds for it.
// A timeout returns the default Run with -1. A crash is reported as -2, so it can never be
// mistaken for the 0, 1 or 2 exit codes that the tests compare against.
Run admin(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(MERO_ADMIN), args);
    Run r;
    if (!p.waitForFinished(120000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Collapses runs of white space, as pdftotext's reading order puts them anywhere.
QString squeeze(const QString& text) {
    // simplified() also turns line breaks into single spaces and trims both ends, so a value that
    // pdftotext splits over two lines still matches as one phrase, e.g. "ANO\nNE" becomes "ANO
    // NE".
    return text.simplified();
}

// A database copy with agreements written straight into it, and a data module over it.
class FormDatabase {
public:
    // path is initialised from dir, which works only because dir is declared before path;
    // reordering those fields would hand copyInto a directory that is not yet constructed. The raw
    // connection is opened on the copy, so the inserts never touch the delivered file.
    FormDatabase() : path(copyInto(dir, deliveredDatabase())) { connection.open(path); }

    // The declared type of each column of a table.
    QHash<QString, QString> types(const QString& table) {
        QHash<QString, QString> out;
        auto q = TDB::OpenQuery(&connection, QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
        for (q->first(); !q->eof(); q->next())
            out.insert(q->fieldByName(QStringLiteral("name"))->asString(),
                       q->fieldByName(QStringLiteral("type"))->asString().toUpper());
        return out;
    }

    // Runs on the raw connection, so it is usable only until open() closes that connection.
    void exec(const QString& sql) { connection.execute(sql); }

    // An employer (ID_SUBJ id) with the columns given; NULL for the rest.
    void employer(int id, int subjectType, const QMap<QString, QString>& columns) {
        // Key columns come first: ID_SUBJ, installation 99999 and the subject type that selects
        // the form variant. Values are SQL literals, so text needs its own quotes and a subquery
        // such as "(SELECT MIN(ID_NACE) FROM NACE)" is inserted as an expression.
        insert(QStringLiteral("SUBJ"), id, columns,
               {{QStringLiteral("ID_SUBJ"), QString::number(id)},
                {QStringLiteral("ID_INST_SUBJ"), QStringLiteral("99999")},
                {QStringLiteral("ID_TYPSUBJ"), QString::number(subjectType)}});
    }
    // Same as employer() for the ZOOS table, keyed by ID_ZOOS and installation 99999; it takes no
    // subject type.
    void unionOrganisation(int id, const QMap<QString, QString>& columns) {
        insert(QStringLiteral("ZOOS"), id, columns,
               {{QStringLiteral("ID_ZOOS"), QString::number(id)},
                {QStringLiteral("ID_INST_ZOOS"), QStringLiteral("99999")}});
    }
    // A registration of content id with employer subj and union organisation zoos (their rows may be
    // missing), and the ten questionnaire rows with the values given per "TABLE.COLUMN" (SQL literals).
    void agreement(int id, int subjectType, int year, int subj, int zoos,
                   const QMap<QString, QString>& values) {
        // ID_EPKS and ID_KS both take %1, so the registration and its content share one id. The
        // remaining placeholders fill in order: %2 zoos, %3 subj, %4 subjectType, %5 year. Every
        // registration is inserted with PLATNOST 'Y'.
        exec(QStringLiteral(
                 "INSERT INTO EPKS (ID_EPKS, ID_INST_EPKS, ID_KS, ID_INST_KS, ID_ZOOS, ID_INST_ZOOS, "
                 "ID_SUBJ, ID_INST_SUBJ, ID_TYPSUBJ, ROK, PLATNOST) VALUES (%1, 99999, %1, 99999, %2, "
                 "99999, %3, 99999, %4, %5, 'Y')")
                 .arg(id)
                 .arg(zoos)
                 .arg(subj)
                 .arg(subjectType)
                 .arg(year));
        // Writes one row in each of the ten kContentTables, keyed ID_KS = id with installation
        // 99999, even when no value names that table, so every questionnaire table has a row for
        // the content. A key such as "MZT.TTFH" goes to table MZT as column "TTFH". Keys naming a
        // table outside the list are ignored.
        for (const QString& table : kContentTables) {
            QStringList columns = {QStringLiteral("ID_KS"), QStringLiteral("ID_INST_KS")};
            QStringList literals = {QString::number(id), QStringLiteral("99999")};
            for (auto it = values.begin(); it != values.end(); ++it) {
                if (it.key().section(QLatin1Char('.'), 0, 0) != table)
                    continue;
                // Everything after the first dot becomes the column name, quoted as an SQL
                // identifier; its literal is appended in the same step so names and values stay
                // paired.
                columns << QLatin1Char('"') + it.key().section(QLatin1Char('.'), 1) + QLatin1Char('"');
                literals << it.value();
            }
            exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                     .arg(table, columns.join(QLatin1Char(',')), literals.join(QLatin1Char(','))));
        }
    }

    // Closes the raw connection first so the data module is the only user of the file; any inserts
    // therefore belong before this call. Returns nullptr when ConnectDatabase fails, which the
    // tests catch with QVERIFY(data).
    std::unique_ptr<TData> open() {
        connection.close();
        auto data = std::make_unique<TData>();
        if (!data->ConnectDatabase(path))
            return nullptr;
        data->CreateFields();
        data->OpenAll();
        return data;
    }

    // QTemporaryDir removes itself and its contents on destruction by default, so the copy and
    // every PDF written into it vanish when the test's FormDatabase goes out of scope.
    QTemporaryDir dir;
    QString path;
    Connection connection;

private:
    // Keys are written before columns. QMap iterates in sorted key order, and each name is
    // appended in the same statement as its literal, so the two lists always line up.
    void insert(const QString& table, int, const QMap<QString, QString>& columns,
                const QMap<QString, QString>& keys) {
        QStringList names, literals;
        for (auto it = keys.begin(); it != keys.end(); ++it)
            names << it.key(), literals << it.value();
        for (auto it = columns.begin(); it != columns.end(); ++it)
            names << it.key(), literals << it.value();
        exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                 .arg(table, names.join(QLatin1Char(',')), literals.join(QLatin1Char(','))));
    }
};

// Points the current registration at an employer and a union organisation that do not exist, as a
// registration whose records are gone.
void detachRegistration(TData& data) {
    // Leaves TblEPKS in edit mode with the unposted change; reportValuesFollowTheRecords cancels
    // the edit afterwards.
    data.TblEPKS->edit();
    data.TblEPKS->fieldByName(QStringLiteral("ID_SUBJ"))->setValue(888);
    data.TblEPKS->fieldByName(QStringLiteral("ID_ZOOS"))->setValue(888);
}

// Positions the data module on the registration and content id and prints its form into a PDF.
QString printForm(TData& data, int id, int variant, const QString& pdf, bool detached = false) {
    // Returns a message instead of failing, so callers can pass it to QVERIFY2; an empty string
    // means the PDF was written. Detaching happens after the registration is located but before
    // LocateAgreement, so the content is located under the edited ids. SetReportVariables runs
    // after the content is located, so the variables reflect this registration.
    if (!data.TblEPKS->locate(QStringLiteral("ID_EPKS;ID_INST_EPKS"), {id, 99999}))
        return QStringLiteral("registration %1 not listed").arg(id);
    if (detached)
        detachRegistration(data);
    if (!data.LocateAgreement(id, 99999))
        return QStringLiteral("content %1 not located").arg(id);
    data.SetReportVariables();
    WriteReportPdf(QList<ReportDocument>{ReportEPKS(data, variant)}, pdf);
    return QString();
}

// A distinct answer for every column of the variant: "ANO"/"NE" alternating for yes/no, a number or a
// word that appears nowhere else in the form.
struct FullAnswers {
    QMap<QString, QString> literals; // TABLE.COLUMN -> SQL literal
    QMap<QString, QString> printed;  // TABLE.COLUMN -> the text the form prints (non yes/no columns)
    QStringList memoOrder;           // memo columns in the order of the description
};

// Walks the variant's items and skips ID_ columns, querying column types once per table through a
// cache. k counts only the columns that get an answer, so each one receives a different number.
// BOOLEAN alternates 'Y' for odd k and 'N' for even k, and is not recorded in printed, since ANO
// and NE repeat everywhere. For a DATE at k = 13 the month is 1 + 13 % 12 = 2 and the day is 1 +
// 13 % 28 = 14, giving '2024-02-14', printed as 14.02.2024. Dates repeat only when two k differ by
// a multiple of 84. Numbers become 70000 + k; text becomes e.g. "odp70005x", and only memo
// controls enter memoOrder.
FullAnswers fullAnswers(FormDatabase& db, const Variant& variant) {
    FullAnswers a;
    QHash<QString, QHash<QString, QString>> types;
    int k = 0;
    for (const Item& item : variant.items) {
        const QString key = item.column.text();
        if (item.column.column.startsWith(QStringLiteral("ID_")))
            continue;
        if (!types.contains(item.column.table))
            types.insert(item.column.table, db.types(item.column.table));
        const QString type = types.value(item.column.table).value(item.column.column);
        ++k;
        if (type == QLatin1String("BOOLEAN")) {
            a.literals.insert(key, k % 2 ? QStringLiteral("'Y'") : QStringLiteral("'N'"));
        } else if (type == QLatin1String("DATE")) {
            const QDate date(2024, 1 + k % 12, 1 + k % 28);
            a.literals.insert(key, QLatin1Char('\'') + date.toString(Qt::ISODate) + QLatin1Char('\''));
            a.printed.insert(key, date.toString(QStringLiteral("dd.MM.yyyy")));
        } else if (type == QLatin1String("INTEGER") || type == QLatin1String("NUMERIC")) {
            a.literals.insert(key, QString::number(70000 + k));
            a.printed.insert(key, QString::number(70000 + k));
        } else {
            const QString word = QStringLiteral("odp%1x").arg(70000 + k);
            a.literals.insert(key, QLatin1Char('\'') + word + QLatin1Char('\''));
            a.printed.insert(key, word);
            if (item.control == ControlKind::Memo)
                a.memoOrder << key;
        }
    }
    return a;
}

} // namespace

// QtTest runs the private slots in declaration order; each slot ending in _data supplies the rows
// for the slot of the same name without that suffix.
class TestQuestionnaireForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void reportValuesFollowTheRecords();
    void reportVariablesAreAllSetEveryTime();

    void formPrintsEveryAnswer_data();
    void formPrintsEveryAnswer();
    void formHeadAndHeadings_data();
    void formHeadAndHeadings();
    void tariffRule_data();
    void tariffRule();
    void identificationOfAnotherAgreementIsNotCarriedOver();

    void tablesAreNotCutByPageBreaks();
    void printAgreementShowsThePreview();

    void adminPrintsOneAgreementOrAYear();
    void adminRefusesBadInput_data();
    void adminRefusesBadInput();

private:
    RecordingSink* m_sink = nullptr;
};

// Fails the whole run when the delivered database is missing, since every FormDatabase copies it.
// Also creates the sink kept in m_sink and installs TFormReport before any test prints or
// previews.
void TestQuestionnaireForm::initTestCase() {
    QVERIFY2(QFile::exists(deliveredDatabase()), qPrintable(deliveredDatabase()));
    m_sink = new RecordingSink;
    TFormReport::Install();
}

// Three registrations: all lookups succeed, none of the code-list lookups succeed, and the records
// hold only keys. For the first, the value names must equal ReportValueNames() exactly; for the
// other two, only the eleven names that do not depend on a code-list entry remain.
void TestQuestionnaireForm::reportValuesFollowTheRecords() {
    FormDatabase db;
    // The NACE subquery takes the smallest existing id, so the test does not depend on any
    // particular activity code being present.
    db.employer(1, 1,
                {{QStringLiteral("NAZEV"), QStringLiteral("'Alfa strojírny s.r.o.'")},
                 {QStringLiteral("ULICE"), QStringLiteral("'Dlouhá 1'")},
                 {QStringLiteral("OBEC"), QStringLiteral("'Brno'")},
                 {QStringLiteral("PSC"), QStringLiteral("'60200'")},
                 {QStringLiteral("ICO"), QStringLiteral("'25596641'")},
                 {QStringLiteral("CLEN_SVAZPOD"), QStringLiteral("'Y'")},
                 {QStringLiteral("ID_SVAZPOD"), QStringLiteral("3")},
                 {QStringLiteral("POCPF"), QStringLiteral("250")},
                 {QStringLiteral("ID_NACE"), QStringLiteral("(SELECT MIN(ID_NACE) FROM NACE)")},
                 {QStringLiteral("ID_NUTS4"), QStringLiteral("2")}});
    // An employer whose association, activity and district are not in their code lists.
    db.employer(2, 1,
                {{QStringLiteral("NAZEV"), QStringLiteral("'Beta'")},
                 {QStringLiteral("ID_SVAZPOD"), QStringLiteral("999")},
                 {QStringLiteral("ID_NACE"), QStringLiteral("99999")},
                 {QStringLiteral("ID_NUTS4"), QStringLiteral("99999")}});
    // Union organisation 1 has ID_SVAZ 1 and industry code '02', both resolved through their code
    // lists below.
    db.unionOrganisation(1, {{QStringLiteral("ID_SVAZ"), QStringLiteral("1")},
                             {QStringLiteral("KOD_ODVINTER1"), QStringLiteral("'02'")},
                             {QStringLiteral("ID_NUTS4"), QStringLiteral("2")},
                             {QStringLiteral("ICO"), QStringLiteral("'00000001'")},
                             {QStringLiteral("KOD"), QStringLiteral("'ZO-7'")},
                             {QStringLiteral("NAZEV"), QStringLiteral("'ZO OS KOVO Alfa'")}});
    // Its union (77) and industry code ('99') are not in their code lists.
    db.unionOrganisation(2, {{QStringLiteral("ID_SVAZ"), QStringLiteral("77")},
                             {QStringLiteral("KOD_ODVINTER1"), QStringLiteral("'99'")},
                             {QStringLiteral("NAZEV"), QStringLiteral("'ZO bez svazu'")}});
    // 1: everything found, with the higher-level agreement 1 of installation 1; 2: nothing found;
    // 3: no records at all.
    db.agreement(1, 1, 2026, 1, 1,
                 {{QStringLiteral("KS.ID_KS_VKS"), QStringLiteral("1")},
                  {QStringLiteral("KS.ID_INST_KS_VKS"), QStringLiteral("1")}});
    // Agreement 2 names higher-level agreement 7 of installation 1, which is not found.
    db.agreement(2, 1, 2026, 2, 2,
                 {{QStringLiteral("KS.ID_KS_VKS"), QStringLiteral("7")},
                  {QStringLiteral("KS.ID_INST_KS_VKS"), QStringLiteral("1")}});
    // Employer 3 and union organisation 3 exist with every non-key column NULL, and agreement 3
    // sets no KS columns, so it references no higher-level agreement.
    db.employer(3, 1, {});
    db.unionOrganisation(3, {});
    db.agreement(3, 1, 2026, 3, 3, {});
    auto data = db.open();
    QVERIFY(data);

    QVERIFY(data->TblEPKS->locate(QStringLiteral("ID_EPKS;ID_INST_EPKS"), {1, 99999}));
    QVERIFY(data->LocateAgreement(1, 99999));
    ReportValues v = data->GetReportValues();
    // Checks both the set and the order of names against ReportValueNames() when every lookup
    // succeeds.
    QCOMPARE(v.names(), ReportValueNames());
    QCOMPARE(v.value(QStringLiteral("SUBJ_NAZEV")), QStringLiteral("Alfa strojírny s.r.o."));
    QCOMPARE(v.value(QStringLiteral("SUBJ_SIDLO")), QStringLiteral("Dlouhá 1, Brno, 60200"));
    // CLEN_SVAZPOD 'Y' is reported as the text "True"; the NULL of registration 2 below becomes
    // "False".
    QCOMPARE(v.value(QStringLiteral("SUBJ_CLEN_SVAZPOD")), QStringLiteral("True"));
    QCOMPARE(v.value(QStringLiteral("SUBJ_SVAZPOD")), QStringLiteral("Svaz strojírenské technologie"));
    QCOMPARE(v.value(QStringLiteral("SUBJ_POCPF")), QStringLiteral("250"));
    // Checked only for a space, so the result does not depend on which NACE row the subquery
    // picked.
    QVERIFY(v.value(QStringLiteral("SUBJ_NACE")).contains(QLatin1Char(' ')));
    // The expected district text is computed with the same NUTS4-to-NUTS3 join from the database,
    // rather than being a fixed string.
    QCOMPARE(
        v.value(QStringLiteral("SUBJ_NUTS3")),
        TDB::QueryValue(data->DataBase, QStringLiteral("SELECT NUTS3.KOD || ' ' || NUTS3.NAZEV FROM NUTS4 "
                                                       "JOIN NUTS3 ON NUTS3.ID_NUTS3 = NUTS4.ID_NUTS3 "
                                                       "WHERE ID_NUTS4 = 2"))
            .toString());
    QCOMPARE(v.value(QStringLiteral("ZOOS_SVAZ")), QStringLiteral("Odborový svaz KOVO"));
    QCOMPARE(v.value(QStringLiteral("ZOOS_ODVINTER1")), QStringLiteral("02 Automobilový průmysl"));
    QCOMPARE(v.value(QStringLiteral("ZOOS_KOD")), QStringLiteral("ZO-7"));
    QVERIFY(
        v.value(QStringLiteral("KS_EVKS")).startsWith(QStringLiteral("Odborový svaz KOVO (Strojírenství)")));
    // The validity dates have no leading zeros ("1.1.2026"), unlike the dd.MM.yyyy answers the
    // form prints.
    QCOMPARE(v.value(QStringLiteral("KS_EVKS_DATPLOD")), QStringLiteral("1.1.2026"));
    QCOMPARE(v.value(QStringLiteral("KS_EVKS_DATPL")), QStringLiteral("31.12.2026"));

    // Missing code-list entries: the optional names are absent, the others empty.
    QVERIFY(data->TblEPKS->locate(QStringLiteral("ID_EPKS;ID_INST_EPKS"), {2, 99999}));
    QVERIFY(data->LocateAgreement(2, 99999));
    v = data->GetReportValues();
    // The optional names, such as SUBJ_SVAZPOD, SUBJ_NACE, ZOOS_ODVINTER1 and the KS_EVKS group,
    // are missing from the list altogether, not present with an empty value.
    QCOMPARE(
        v.names(),
        QStringList({QStringLiteral("SUBJ_NAZEV"), QStringLiteral("SUBJ_SIDLO"), QStringLiteral("SUBJ_ICO"),
                     QStringLiteral("SUBJ_CLEN_SVAZPOD"), QStringLiteral("SUBJ_POCPF"),
                     QStringLiteral("SUBJ_NUTS3"), QStringLiteral("ZOOS_SVAZ"), QStringLiteral("ZOOS_NUTS3"),
                     QStringLiteral("ZOOS_ICO"), QStringLiteral("ZOOS_KOD"), QStringLiteral("ZOOS_NAZEV")}));
    QCOMPARE(v.value(QStringLiteral("SUBJ_CLEN_SVAZPOD")), QStringLiteral("False"));
    // The address is street, town and postcode joined by ", " even when all three are NULL, giving
    // ", , ".
    QCOMPARE(v.value(QStringLiteral("SUBJ_SIDLO")), QStringLiteral(", , "));
    // SUBJ_NUTS3 stays in the list but is empty when district 99999 is unknown.
    QCOMPARE(v.value(QStringLiteral("SUBJ_NUTS3")), QString());
    QCOMPARE(v.value(QStringLiteral("ZOOS_SVAZ")), QString());

    // No employer, no union organisation, no higher-level agreement.
    QVERIFY(data->TblEPKS->locate(QStringLiteral("ID_EPKS;ID_INST_EPKS"), {3, 99999}));
    QVERIFY(data->LocateAgreement(3, 99999));
    QCOMPARE(
        data->GetReportValues().names(),
        QStringList({QStringLiteral("SUBJ_NAZEV"), QStringLiteral("SUBJ_SIDLO"), QStringLiteral("SUBJ_ICO"),
                     QStringLiteral("SUBJ_CLEN_SVAZPOD"), QStringLiteral("SUBJ_POCPF"),
                     QStringLiteral("SUBJ_NUTS3"), QStringLiteral("ZOOS_SVAZ"), QStringLiteral("ZOOS_NUTS3"),
                     QStringLiteral("ZOOS_ICO"), QStringLiteral("ZOOS_KOD"), QStringLiteral("ZOOS_NAZEV")}));
    // Once the registration points at ids 888, GetReportValues returns nothing at all; the cancel
    // then discards the edit so TblEPKS does not stay in edit mode.
    detachRegistration(*data);
    QCOMPARE(data->GetReportValues().size(), 0);
    data->TblEPKS->cancel();
}

// Seeds varKS_EVKS with stale text first, to prove SetReportVariables overwrites every variable
// instead of leaving old values where a lookup finds nothing. A "var"-prefixed variable must exist
// for every name in ReportValueNames(). Registration 2, detached, must then empty all of them
// rather than keep the values of registration 1.
void TestQuestionnaireForm::reportVariablesAreAllSetEveryTime() {
    FormDatabase db;
    db.employer(1, 1, {{QStringLiteral("NAZEV"), QStringLiteral("'Alfa'")}});
    db.unionOrganisation(1, {});
    db.agreement(1, 1, 2026, 1, 1, {});
    db.agreement(2, 1, 2026, 1, 1, {});
    auto data = db.open();
    QVERIFY(data);
    ReportVariables::Set(QStringLiteral("varKS_EVKS"), QStringLiteral("z dřívějška"));
    QVERIFY(data->TblEPKS->locate(QStringLiteral("ID_EPKS;ID_INST_EPKS"), {1, 99999}));
    QVERIFY(data->LocateAgreement(1, 99999));
    data->SetReportVariables();
    QCOMPARE(ReportVariables::Get(QStringLiteral("varSUBJ_NAZEV")), QStringLiteral("Alfa"));
    QCOMPARE(ReportVariables::Get(QStringLiteral("varSUBJ_CLEN_SVAZPOD")), QStringLiteral("False"));
    QCOMPARE(ReportVariables::Get(QStringLiteral("varKS_EVKS")), QString());
    for (const QString& name : ReportValueNames())
        QVERIFY2(ReportVariables::Contains(QStringLiteral("var") + name), qPrintable(name));

    QVERIFY(data->TblEPKS->locate(QStringLiteral("ID_EPKS;ID_INST_EPKS"), {2, 99999}));
    QVERIFY(data->LocateAgreement(2, 99999));
    detachRegistration(*data);
    data->SetReportVariables();
    for (const QString& name : ReportValueNames())
        QCOMPARE(ReportVariables::Get(QStringLiteral("var") + name), QString());
}

// One row per form variant, 1 to 4.
void TestQuestionnaireForm::formPrintsEveryAnswer_data() {
    QTest::addColumn<int>("variant");
    for (int v = 1; v <= 4; ++v)
        QTest::addRow("form %d", v) << v;
}

// Fills every column of the variant with a distinct answer, prints the form and counts each
// printed answer in the extracted text. It then checks memo order, the yes/no answers on their
// caption lines, the variant-specific cells, the date format and a page number on every page.
void TestQuestionnaireForm::formPrintsEveryAnswer() {
    QFETCH(int, variant);
    const Variant& description = *QuestionnaireDescription::delivered().variant(variant);
    FormDatabase db;
    FullAnswers answers = fullAnswers(db, description);
    // Hours of 40: the hourly tariffs print as entered.
    answers.literals.insert(QStringLiteral("MZT.TTFH"), QStringLiteral("40"));
    answers.printed.remove(QStringLiteral("MZT.TTFH"));
    // Columns the forms print although the sheet does not show them.
    answers.literals.insert(QStringLiteral("ZAMEST.VZ"), QStringLiteral("'Y'"));
    answers.literals.insert(QStringLiteral("ZAMEST.RZJ"), QStringLiteral("'rzjtext'"));
    // The first two questions answered yes/no are yes and no.
    // (two whose captions begin differently from every other caption, to find their lines)
    QStringList yesNo;
    // Picks the first two top-level yes/no questions whose first 30 caption characters match no
    // other item, so a later search of the layout text finds exactly one line per question. The
    // QCOMPARE fails if the description offers fewer than two such questions.
    const auto prefix = [](const Item& item) { return item.caption.left(30); };
    for (const Item& item : description.items) {
        if (item.control != ControlKind::YesNo || item.detail || yesNo.size() == 2)
            continue;
        int same = 0;
        for (const Item& other : description.items)
            same += prefix(other) == prefix(item) ? 1 : 0;
        if (same == 1)
            yesNo << item.column.text();
    }
    QCOMPARE(yesNo.size(), 2);
    // Overrides the alternating values from fullAnswers, so the first question is known to be yes
    // and the second no.
    answers.literals.insert(yesNo[0], QStringLiteral("'Y'"));
    answers.literals.insert(yesNo[1], QStringLiteral("'N'"));
    // Together with ZAMEST.VZ = 'Y', this produces the "ANO NE" pair that forms 2 and 3 print in
    // one cell.
    if (variant == 2 || variant == 3)
        answers.literals.insert(QStringLiteral("ZAMEST.NSRD"), QStringLiteral("'N'"));
    // The employer's subject type equals the variant number, matching the variant passed to
    // printForm.
    db.employer(1, variant, {{QStringLiteral("NAZEV"), QStringLiteral("'Gama'")}});
    db.unionOrganisation(1, {{QStringLiteral("NAZEV"), QStringLiteral("'ZO Gama'")}});
    db.agreement(1, variant, 2026, 1, 1, answers.literals);
    auto data = db.open();
    QVERIFY(data);
    const QString pdf = db.dir.filePath(QStringLiteral("form.pdf"));
    const QString failure = printForm(*data, 1, variant, pdf);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QString text = pdfText(pdf);
    QVERIFY(!text.isEmpty());

    // Every answer the form prints appears once; the columns it leaves out do not.
    int checked = 0;
    // Answers are unique, so each must occur exactly once when printed and never otherwise. MZT
    // columns ending in P are excluded because the 40 hours keep the plain tariffs. Form 4's ORZJ
    // is excluded because that form prints RZJ in its place.
    for (auto it = answers.printed.begin(); it != answers.printed.end(); ++it) {
        const ColumnRef column{it.key().section(QLatin1Char('.'), 0, 0),
                               it.key().section(QLatin1Char('.'), 1)};
        const bool converted =
            column.table == QLatin1String("MZT") && column.column.endsWith(QLatin1Char('P'));
        const bool printed = description.printsColumn(column) && !converted &&
                             !(variant == 4 && it.key() == QLatin1String("ZAMEST.ORZJ"));
        const int count = text.count(it.value());
        QVERIFY2(count == (printed ? 1 : 0),
                 qPrintable(QStringLiteral("%1 = %2 printed %3 times").arg(it.key(), it.value()).arg(count)));
        ++checked;
    }
    // Guards against the loop passing trivially on a nearly empty answer set.
    QVERIFY(checked > 40);
    // Memo answers come in the order of their questions.
    qsizetype last = -1;
    // indexOf finds the first occurrence; a memo the form leaves out (at < 0) is skipped, and
    // every memo that is printed must start after the one before it.
    for (const QString& key : std::as_const(answers.memoOrder)) {
        const qsizetype at = text.indexOf(answers.printed.value(key));
        if (at < 0)
            continue;
        QVERIFY2(at > last, qPrintable(key));
        last = at;
    }

    // Yes and no beside their questions.
    const QString layout = pdfText(pdf, true);
    const QStringList lines = layout.split(QLatin1Char('\n'));
    // The last layout line containing the caption prefix is taken, and it must end in " ANO" or "
    // NE"; the leading space stops a word merely ending in those letters from matching.
    for (int i = 0; i < 2; ++i) {
        const Item* item =
            description.item(yesNo[i].section(QLatin1Char('.'), 0, 0), yesNo[i].section(QLatin1Char('.'), 1));
        const QString fragment = item->caption.left(30);
        QString line;
        for (const QString& l : lines)
            if (l.contains(fragment))
                line = l;
        QVERIFY2(!line.isEmpty(), qPrintable(fragment));
        QVERIFY2(line.trimmed().endsWith(i == 0 ? QStringLiteral(" ANO") : QStringLiteral(" NE")),
                 qPrintable(line));
    }
    // Forms 2 and 3 print the employment conditions and the return from parental leave in one cell;
    // form 4 prints RZJ where the sheet has the further training's details.
    if (variant == 2 || variant == 3)
        QVERIFY(squeeze(text).contains(QStringLiteral("ANO NE")));
    QCOMPARE(text.contains(QStringLiteral("rzjtext")), variant == 4);
    // Dates as dd.mm.yyyy (not in form 4), the employer's membership of an empty column as NE.
    QCOMPARE(text.contains(answers.printed.value(QStringLiteral("KS.DATUZ"))), variant != 4);
    QVERIFY(!answers.printed.value(QStringLiteral("KS.DATUZ")).isEmpty());
    // Only NAZEV was set for the employer, so its NULL membership must print as NE at the end of
    // that caption's line.
    if (variant == 1 || variant == 4) {
        QString line;
        for (const QString& l : lines)
            if (l.contains(QStringLiteral("Členství ve svazu zaměstnavatelů")))
                line = l;
        QVERIFY(line.trimmed().endsWith(QStringLiteral(" NE")));
    }
    // A page number on every page.
    const int pages = pdfPages(pdf);
    QVERIFY(pages > 1);
    for (int p = 1; p <= pages; ++p)
        QVERIFY2(pdfText(pdf, false, p).contains(QStringLiteral("Strana %1").arg(p)),
                 qPrintable(QString::number(p)));
}

// Expected headings, printed sphere and identification blocks per variant. Forms 2 and 3 share the
// first six and the last three headings and differ only in heading 7. The double spaces inside
// some headings are intended, since headings are matched exactly.
void TestQuestionnaireForm::formHeadAndHeadings_data() {
    QTest::addColumn<int>("variant");
    QTest::addColumn<QString>("sphere");
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<QStringList>("blocks");
    const QStringList common = {QStringLiteral("1. IDENTIFIKAČNÍ ÚDAJE O KS A SMLUVNÍCH STRANÁCH"),
                                QStringLiteral("2. SPOLUPRÁCE SMLUVNÍCH STRAN"),
                                QStringLiteral("3. PLATY ZAMĚSTNANCŮ"),
                                QStringLiteral("4. PŘEKÁŽKY V PRÁCI"),
                                QStringLiteral("5. ODBORNÝ ROZVOJ ZAMĚSTNANCŮ"),
                                QStringLiteral("6. ZAMĚSTNANOST")};
    const QStringList tail = {
        QStringLiteral("8. ROVNÉ ZACHÁZENÍ"), QStringLiteral("9. BEZPEČNOST PRÁCE (§101-§108 ZP)"),
        QStringLiteral("10. IMPLEMENTACE RÁMCOVÝCH DOHOD EVROPSKÝCH SOCIÁLNÍCH PARTNERŮ")};
    const QStringList blocks = {QStringLiteral("1.2  Údaje o zaměstnavateli"),
                                QStringLiteral("1.3 Údaje o odborovém svazu a ZO OS")};
    QTest::newRow("form 1")
        << 1 << QStringLiteral("podnikatelská sféra")
        << QStringList{QStringLiteral("1. IDENTIFIKAČNÍ ÚDAJE O KS A SMLUVNÍCH STRANÁCH"),
                       QStringLiteral("2. SPOLUPRÁCE SMLUVNÍCH STRAN"),
                       QStringLiteral("3. PRACOVNÍ POMĚR A JEHO ZMĚNY"),
                       QStringLiteral("4. PRACOVNÍ DOBA A DOVOLENÁ"),
                       QStringLiteral("5. ODMĚŇOVÁNÍ ZAMĚSTNANCŮ"),
                       QStringLiteral("6. ZAMĚSTNANOST"),
                       QStringLiteral("7. BENEFITY A PRACOVNÍ  PODMÍNKY ZAMĚSTNANCŮ"),
                       QStringLiteral("8. PŘEKÁŽKY V PRÁCI"),
                       QStringLiteral("9. ODBORNÝ ROZVOJ ZAMĚSTNANCŮ"),
                       QStringLiteral("10. ROVNÉ ZACHÁZENÍ"),
                       QStringLiteral("11. BEZPEČNOST PRÁCE (§101-§108 ZP)"),
                       QStringLiteral("12. IMPLEMENTACE RÁMCOVÝCH DOHOD EVROPSKÝCH SOCIÁLNÍCH PARTNERŮ"),
                       QStringLiteral("13. GREEN DEAL")}
        << blocks;
    QTest::newRow("form 2") << 2 << QStringLiteral("veřejná služba a správa")
                            << (common + QStringList{QStringLiteral("7. PÉČE O ZAMĚSTNANCE")} + tail)
                            << blocks;
    QTest::newRow("form 3")
        << 3 << QStringLiteral("obce a kraje")
        << (common + QStringList{QStringLiteral("7. ZAMĚSTNANECKÉ VÝHODY A PRACOVNÍ PODMÍNKY ZAMĚSTNANCŮ")} +
            tail)
        << blocks;
    QTest::newRow("form 4") << 4 << QStringLiteral("podnikatelská sféra")
                            << QStringList{QStringLiteral("1. IDENTIFIKAČNÍ ÚDAJE O VP"),
                                           QStringLiteral("2. PRACOVNÍ POMĚR A JEHO ZMĚNY"),
                                           QStringLiteral("3. PRACOVNÍ DOBA A DOVOLENÁ"),
                                           QStringLiteral("4. ODMĚŇOVÁNÍ ZAMĚSTNANCŮ"),
                                           QStringLiteral("5. ZAMĚSTNANOST"),
                                           QStringLiteral("6. BENEFITY A PRACOVNÍ  PODMÍNKY ZAMĚSTNANCŮ"),
                                           QStringLiteral("7. PŘEKÁŽKY V PRÁCI"),
                                           QStringLiteral("8. ODBORNÝ ROZVOJ ZAMĚSTNANCŮ"),
                                           QStringLiteral("9. BEZPEČNOST PRÁCE  (101-108 ZP)")}
                            << QStringList{
                                   QStringLiteral("1.1  Údaje o zaměstnavateli"),
                                   QStringLiteral("e) Odvětvová klasifikace ekonomických činností (OKEČ):")};
}

// Builds the form straight from the description with an empty AnswerSource and year 2026, without
// a database. ReportVariables are cleared first so values left by earlier tests cannot appear. The
// HTML is converted to plain text through QTextDocument.
void TestQuestionnaireForm::formHeadAndHeadings() {
    QFETCH(int, variant);
    QFETCH(QString, sphere);
    QFETCH(QStringList, headings);
    QFETCH(QStringList, blocks);
    ReportVariables::Clear();
    const ReportDocument form =
        QuestionnaireForm(*QuestionnaireDescription::delivered().variant(variant), AnswerSource(), 2026);
    QCOMPARE(form.title, QStringLiteral("Sorvenal"));
    QTextDocument document;
    document.setHtml(form.html);
    const QString plain = document.toPlainText();
    // The headings exactly, spaces included, in order and nothing else in capitals of their kind.
    qsizetype at = -1;
    // at starts at -1, so a missing heading (indexOf giving -1) fails found > at; every later
    // heading must also start after the previous one.
    for (const QString& heading : std::as_const(headings)) {
        const qsizetype found = plain.indexOf(heading);
        QVERIFY2(found > at, qPrintable(heading));
        at = found;
    }
    // Counts lines made of a number, a dot, a space, at least two capitals from the Czech set and
    // then no lowercase ASCII letter. Equality with headings.size() means the form has no heading
    // beyond the expected ones.
    const QRegularExpression anyHeading(QStringLiteral("(?m)^\\d+\\. [A-ZÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ]{2,}[^a-z]*$"));
    QCOMPARE(plain.count(anyHeading), headings.size());
    for (const QString& block : std::as_const(blocks))
        QVERIFY2(plain.contains(block), qPrintable(block));
    QVERIFY(plain.startsWith(QStringLiteral("DOTAZNÍK MERO\n")));
    QVERIFY(plain.contains(QStringLiteral("rok 2026")));
    // The sphere must stand on a line of its own.
    QVERIFY(plain.contains(QLatin1Char('\n') + sphere + QLatin1Char('\n')));
    // Forms 2 and 3 leave the higher-level agreement out; form 4 has no union organisation block.
    QCOMPARE(plain.contains(QStringLiteral("Vyšší kolektivní smlouva")), variant == 1);
    QCOMPARE(plain.contains(QStringLiteral("Údaje o odborovém svazu")), variant != 4);
    QVERIFY(!plain.contains(QStringLiteral("platnost od")));
}

// hours is an SQL literal, so "NULL" stores no value. Only 38.75 and 37.5 switch the form to the P
// columns; 40, 0 and no value print the tariffs as entered.
void TestQuestionnaireForm::tariffRule_data() {
    QTest::addColumn<QString>("hours");
    QTest::addColumn<bool>("converted");
    QTest::newRow("40 hours") << QStringLiteral("40") << false;
    QTest::newRow("0 hours") << QStringLiteral("0") << false;
    QTest::newRow("38.75 hours") << QStringLiteral("38.75") << true;
    QTest::newRow("37.5 hours") << QStringLiteral("37.5") << true;
    QTest::newRow("no hours") << QStringLiteral("NULL") << false;
}

void TestQuestionnaireForm::tariffRule() {
    QFETCH(QString, hours);
    QFETCH(bool, converted);
    // Each variant gets its own FormDatabase and so its own copy and temporary directory. For n =
    // 3 the plain tariff is 81003 and the P tariff 82003.5, which the form must print with a
    // decimal comma as "82003,5". Exactly one of the two sets of twenty may appear.
    for (int variant : {1, 4}) {
        FormDatabase db;
        QMap<QString, QString> values = {{QStringLiteral("MZT.TTFH"), hours}};
        for (int n = 1; n <= 20; ++n) {
            values.insert(QStringLiteral("MZT.MMTH%1").arg(n), QString::number(81000 + n));
            values.insert(QStringLiteral("MZT.MMTH%1P").arg(n),
                          QString::number(82000 + n) + QStringLiteral(".5"));
        }
        db.employer(1, variant, {});
        db.unionOrganisation(1, {});
        db.agreement(1, variant, 2026, 1, 1, values);
        auto data = db.open();
        QVERIFY(data);
        const QString pdf = db.dir.filePath(QStringLiteral("tariffs.pdf"));
        const QString failure = printForm(*data, 1, variant, pdf);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QString text = pdfText(pdf);
        for (int n = 1; n <= 20; ++n) {
            QCOMPARE(text.contains(QString::number(81000 + n)), !converted);
            QCOMPARE(text.contains(QString::number(82000 + n) + QStringLiteral(",5")), converted);
        }
    }
}

// Prints A, with every identification value found, and then B, detached, with the same data
// module. None of A's values may appear in B's text, so nothing from the previous print is reused.
// B's caption lines must still be present and hold nothing else once trimmed.
void TestQuestionnaireForm::identificationOfAnotherAgreementIsNotCarriedOver() {
    FormDatabase db;
    db.employer(1, 1,
                {{QStringLiteral("NAZEV"), QStringLiteral("'Alfa strojírny s.r.o.'")},
                 {QStringLiteral("ULICE"), QStringLiteral("'Dlouhá 1'")},
                 {QStringLiteral("OBEC"), QStringLiteral("'Brno'")},
                 {QStringLiteral("PSC"), QStringLiteral("'60200'")},
                 {QStringLiteral("ICO"), QStringLiteral("'25596641'")},
                 {QStringLiteral("POCPF"), QStringLiteral("4321")},
                 {QStringLiteral("ID_NUTS4"), QStringLiteral("2")}});
    db.unionOrganisation(1, {{QStringLiteral("ID_SVAZ"), QStringLiteral("1")},
                             {QStringLiteral("KOD"), QStringLiteral("'ZO-77'")},
                             {QStringLiteral("ICO"), QStringLiteral("'12345678'")},
                             {QStringLiteral("NAZEV"), QStringLiteral("'ZO OS KOVO Alfa'")}});
    db.agreement(1, 1, 2026, 1, 1,
                 {{QStringLiteral("KS.ID_KS_VKS"), QStringLiteral("1")},
                  {QStringLiteral("KS.ID_INST_KS_VKS"), QStringLiteral("1")}});
    // B: a registration whose employer and union organisation records are gone.
    db.agreement(2, 1, 2026, 1, 1, {});
    auto data = db.open();
    QVERIFY(data);
    const QString pdfA = db.dir.filePath(QStringLiteral("a.pdf"));
    const QString pdfB = db.dir.filePath(QStringLiteral("b.pdf"));
    QVERIFY(printForm(*data, 1, 1, pdfA).isEmpty());
    QVERIFY(printForm(*data, 2, 1, pdfB, true).isEmpty());
    const QString a = squeeze(pdfText(pdfA));
    const QString b = squeeze(pdfText(pdfB));
    // The union's name and "Strojírenství" come from the ID_SVAZ 1 and higher-level agreement 1
    // lookups, as in reportValuesFollowTheRecords.
    const QStringList values = {QStringLiteral("Alfa strojírny s.r.o., Dlouhá 1, Brno, 60200"),
                                QStringLiteral("25596641"),
                                QStringLiteral("4321"),
                                QStringLiteral("Odborový svaz KOVO"),
                                QStringLiteral("ZO-77"),
                                QStringLiteral("12345678"),
                                QStringLiteral("ZO OS KOVO Alfa"),
                                QStringLiteral("Strojírenství")};
    for (const QString& v : values) {
        QVERIFY2(a.contains(v), qPrintable(v));
        QVERIFY2(!b.contains(v), qPrintable(v));
    }
    // B's identification lines are there, empty.
    const QStringList lines = pdfText(pdfB, true).split(QLatin1Char('\n'));
    for (const QString& caption : {QStringLiteral("a) Název a sídlo zaměstnavatele:"),
                                   QStringLiteral("b) IČO:"), QStringLiteral("c) Název ZO OS:")}) {
        bool found = false;
        for (const QString& l : lines)
            if (l.trimmed() == caption)
                found = true;
        QVERIFY2(found, qPrintable(caption));
    }
}

// Table q has q % 6 + 1 rows, e.g. q = 7 gives 2. A page height of -1 keeps QTextDocument from
// paginating by itself, and a zero margin puts the layout coordinates on the same axis as the page
// ranges.
void TestQuestionnaireForm::tablesAreNotCutByPageBreaks() {
    // Fifty questions of 1 to 6 rows: every page break falls between two of them.
    QString html = QStringLiteral("<p>Záhlaví</p>");
    for (int q = 0; q < 50; ++q) {
        html += QStringLiteral("<table width=\"100%\" cellpadding=\"3\" cellspacing=\"0\">");
        for (int r = 0; r <= q % 6; ++r)
            html +=
                QStringLiteral("<tr><td width=\"70%\">otázka %1 řádek %2</td><td width=\"30%\">ANO</td></tr>")
                    .arg(q)
                    .arg(r);
        html += QStringLiteral("</table>");
    }
    QTextDocument document;
    document.setDefaultFont(ReportFont());
    document.setHtml(html);
    document.setDocumentMargin(0);
    document.setPageSize(QSizeF(600, -1));
    // The text of each table: from its first line's top to its last line's bottom.
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    QList<QPair<qreal, qreal>> tables;
    // Each table is a child frame of the root frame. Its span starts at (1e9, -1e9) and widens to
    // the top and bottom of every block inside it.
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        QPair<qreal, qreal> span(1e9, -1e9);
        for (QTextFrame::iterator it = frame->begin(); !it.atEnd(); ++it) {
            const QRectF r = layout->blockBoundingRect(it.currentBlock());
            span.first = qMin(span.first, r.top());
            span.second = qMax(span.second, r.bottom());
        }
        tables << span;
    }
    QCOMPARE(tables.size(), 50);
    // For each page height, every page except the last must fit within the height, within 0.01
    // rounding. The next page must start exactly where this one ends, and no page may end strictly
    // inside a table span; ending exactly on a table's edge is allowed.
    for (qreal pageHeight : {300.0, 377.0, 512.5}) {
        const auto pages = ReportPages::Paginate(&document, pageHeight, true);
        QVERIFY(pages.size() > 3);
        for (int i = 0; i + 1 < pages.size(); ++i) {
            const qreal end = pages[i].second;
            QVERIFY(end - pages[i].first <= pageHeight + 0.01);
            QCOMPARE(pages[i + 1].first, end);
            for (const auto& t : std::as_const(tables))
                QVERIFY2(!(t.first < end && end < t.second),
                         qPrintable(QStringLiteral("page %1 ends at %2 inside %3..%4")
                                        .arg(i)
                                        .arg(end)
                                        .arg(t.first)
                                        .arg(t.second)));
        }
        // Without keeping tables, pages are fuller: breaks fall between rows too.
        QVERIFY(ReportPages::Paginate(&document, pageHeight, false).size() <= pages.size());
    }
}

// The employer is of subject type 2, so PrintAgreement(2) shows that variant. Types 0 and 5 must
// not leave a visible preview.
void TestQuestionnaireForm::printAgreementShowsThePreview() {
    FormDatabase db;
    db.employer(1, 2, {{QStringLiteral("NAZEV"), QStringLiteral("'Nemocnice Delta'")}});
    db.unionOrganisation(1, {});
    db.agreement(1, 2, 2026, 1, 1, {});
    auto data = db.open();
    QVERIFY(data);
    QVERIFY(data->TblEPKS->locate(QStringLiteral("ID_EPKS;ID_INST_EPKS"), {1, 99999}));
    QVERIFY(data->LocateAgreement(1, 99999));

    // Other subject types print nothing.
    data->PrintAgreement(0);
    data->PrintAgreement(5);
    QVERIFY(!TFormReport::instance() || !TFormReport::instance()->isVisible());

    QString shownTitle, shownHtml;
    int pages = 0;
    // A zero timer fires only once an event loop runs. The checks after PrintAgreement(2) depend
    // on this lambda having run during that call, recording the window's title, HTML and page
    // count and then closing it. If no preview exists, the values stay empty and the checks fail.
    QTimer::singleShot(0, this, [&] {
        TFormReport* w = TFormReport::instance();
        if (!w)
            return;
        shownTitle = w->windowTitle();
        shownHtml = w->report().html;
        pages = w->pageCount();
        w->close();
    });
    data->PrintAgreement(2);
    QCOMPARE(shownTitle, QStringLiteral("Sorvenal"));
    QVERIFY(shownHtml.contains(QStringLiteral("veřejná služba a správa")));
    QVERIFY(shownHtml.contains(QStringLiteral("Nemocnice Delta")));
    QVERIFY(pages > 1);
}

// Agreement 1 is a type 1 registration of 2026, agreement 2 a type 4 registration of 2026 for
// employer 2, and agreement 3 a type 1 registration of 2025. The raw connection is closed before
// any external run, so the executable has the file to itself. An agreement is named as
// "ID_EPKS:ID_INST_EPKS".
void TestQuestionnaireForm::adminPrintsOneAgreementOrAYear() {
    FormDatabase db;
    db.employer(1, 1, {{QStringLiteral("NAZEV"), QStringLiteral("'Firma Jedna'")}});
    db.employer(2, 4, {{QStringLiteral("NAZEV"), QStringLiteral("'Firma Dvě'")}});
    db.unionOrganisation(1, {});
    db.agreement(1, 1, 2026, 1, 1, {});
    db.agreement(2, 4, 2026, 2, 1, {});
    db.agreement(3, 1, 2025, 1, 1, {});
    db.connection.close();
    const QString one = db.dir.filePath(QStringLiteral("jedna.pdf"));
    const QString two = db.dir.filePath(QStringLiteral("dve.pdf"));
    Run r = admin({QStringLiteral("print"), QStringLiteral("--db"), db.path, QStringLiteral("--agreement"),
                   QStringLiteral("2:99999"), QStringLiteral("--out"), two});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QString text = pdfText(two);
    QVERIFY(text.contains(QStringLiteral("Firma Dvě")));
    QVERIFY(!text.contains(QStringLiteral("Firma Jedna")));
    QVERIFY(text.contains(QStringLiteral("vnitřních předpisů")));
    r = admin({QStringLiteral("print"), QStringLiteral("--db"), db.path, QStringLiteral("--agreement"),
               QStringLiteral("1:99999"), QStringLiteral("--out"), one});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));

    const QString year = db.dir.filePath(QStringLiteral("rok.pdf"));
    // The year run must print both 2026 agreements and not the 2025 one, and report the count on
    // standard output.
    r = admin({QStringLiteral("print"), QStringLiteral("--db"), db.path, QStringLiteral("--year"),
               QStringLiteral("2026"), QStringLiteral("--out"), year});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY(r.out.contains(QStringLiteral("Vytištěno smluv: 2")));
    text = pdfText(year);
    QVERIFY(text.contains(QStringLiteral("Firma Dvě")) && text.contains(QStringLiteral("Firma Jedna")));
    QVERIFY(!text.contains(QStringLiteral("rok 2025")));
    // Each form starts on a new page and numbers its pages from 1.
    const int pages = pdfPages(year);
    QCOMPARE(pages, pdfPages(one) + pdfPages(two));
    QCOMPARE(text.count(QStringLiteral("DOTAZNÍK MERO")), 2);
    QCOMPARE(text.count(QStringLiteral("Strana 1\n")), 2);
    int formStarts = 0;
    for (int p = 1; p <= pages; ++p)
        if (pdfText(year, false, p).startsWith(QStringLiteral("DOTAZNÍK MERO")))
            ++formStarts;
    QCOMPARE(formStarts, 2);
    // Nothing left beside the files.
    QCOMPARE(QDir(db.dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("pdf")).size(),
             3);
}

// Malformed or conflicting options give exit code 2; data or output failures give 1. Registration
// 7 has its header but lacks most questionnaire rows. The target folder is never created, so the
// output path cannot be written.
void TestQuestionnaireForm::adminRefusesBadInput_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("bad key") << QStringList{QStringLiteral("--agreement"), QStringLiteral("1-99999")} << 2
                             << QStringLiteral("není zadána jako ID_EPKS:ID_INST_EPKS");
    QTest::newRow("unknown agreement")
        << QStringList{QStringLiteral("--agreement"), QStringLiteral("42:99999")} << 1
        << QStringLiteral("Chybná nebo neúplná data o KS.");
    QTest::newRow("content missing") << QStringList{QStringLiteral("--agreement"), QStringLiteral("7:99999")}
                                     << 1 << QStringLiteral("Chybná nebo neúplná data o KS.");
    QTest::newRow("empty year") << QStringList{QStringLiteral("--year"), QStringLiteral("1999")} << 1
                                << QStringLiteral("žádná smlouva");
    QTest::newRow("bad year") << QStringList{QStringLiteral("--year"), QStringLiteral("20x6")} << 2
                              << QStringLiteral("není platný rok");
    QTest::newRow("both") << QStringList{QStringLiteral("--year"), QStringLiteral("2026"),
                                         QStringLiteral("--agreement"), QStringLiteral("1:99999")}
                          << 2 << QStringLiteral("buď smlouvu, nebo rok");
    QTest::newRow("unwritable target")
        << QStringList{QStringLiteral("--agreement"), QStringLiteral("1:99999"),
                       QStringLiteral("--target-folder"), QStringLiteral("chybí")}
        << 1 << QStringLiteral("Soubor nelze vytvořit.");
}

void TestQuestionnaireForm::adminRefusesBadInput() {
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    FormDatabase db;
    db.employer(1, 1, {});
    db.unionOrganisation(1, {});
    db.agreement(1, 1, 2026, 1, 1, {});
    // A registration with its header but without the other questionnaire rows.
    db.exec(QStringLiteral(
        "INSERT INTO EPKS (ID_EPKS, ID_INST_EPKS, ID_KS, ID_INST_KS, ID_ZOOS, ID_INST_ZOOS, "
        "ID_SUBJ, ID_INST_SUBJ, ID_TYPSUBJ, ROK) VALUES (7, 99999, 700, 99999, 1, 99999, 1, 99999, "
        "1, 2026)"));
    db.exec(QStringLiteral("INSERT INTO KS (ID_KS, ID_INST_KS) VALUES (700, 99999)"));
    db.connection.close();
    QString folder = db.dir.path();
    // --target-folder is consumed here and never passed on: it moves the output into a subfolder
    // of the temporary directory that does not exist.
    const qsizetype t = options.indexOf(QStringLiteral("--target-folder"));
    if (t >= 0) {
        folder = db.dir.filePath(options.at(t + 1));
        options.remove(t, 2);
    }
    const QString out = QDir(folder).filePath(QStringLiteral("tisk.pdf"));
    const Run r = admin(QStringList{QStringLiteral("print"), QStringLiteral("--db"), db.path} + options +
                        QStringList{QStringLiteral("--out"), out});
    // Every refusal must exit with the expected code, name the cause on standard error and create
    // no output. The directory must still hold only the database file, hidden files included.
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(!QFile::exists(out));
    QCOMPARE(QDir(db.dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // the database only
}

QTEST_MAIN(TestQuestionnaireForm)
#include "test_questionnaire_form.moc"

/*
 * Gathers the identification texts of the current registration (employer, union organisation,
 * higher-level agreement) as named pairs, stores them as report variables in one process-wide
 * hash, and prints the agreement form. GetReportValues reads the current rows of TblEPKS and TblKS
 * and looks up the related rows by key. SetReportVariables copies those pairs into the variables
 * under a "var" prefix. It must run before ReportEPKS reads them, so PrintAgreement calls the two
 * in that order. ReportValues keeps its pairs in a list searched front to back.
 */
#include "reports/report_values.h"

#include "data/data_module.h"
#include "questionnaire/questionnaire_description.h"
#include "reports/questionnaire_form.h"

#include <QHash>

namespace mero {

// A linear scan; with a name added twice, the first pair is the one found here and in value.
bool ReportValues::contains(const QString& name) const {
    for (const auto& pair : m_pairs)
        if (pair.first == name)
            return true;
    return false;
}

// A name never added gives an empty QString, just as one added with empty text does; only contains
// tells the two apart.
QString ReportValues::value(const QString& name) const {
    for (const auto& pair : m_pairs)
        if (pair.first == name)
            return pair.second;
    return QString();
}

QStringList ReportValues::names() const {
    QStringList out;
    out.reserve(m_pairs.size());
    for (const auto& pair : m_pairs)
        out << pair.first;
    return out;
}

// The seventeen names SetReportVariables writes, whether or not GetReportValues found a value for
// them.
const QStringList& ReportValueNames() {
    static const QStringList names = {
        QStringLiteral("SUBJ_NAZEV"),        QStringLiteral("SUBJ_SIDLO"),   QStringLiteral("SUBJ_ICO"),
        QStringLiteral("SUBJ_CLEN_SVAZPOD"), QStringLiteral("SUBJ_SVAZPOD"), QStringLiteral("SUBJ_POCPF"),
        QStringLiteral("SUBJ_NACE"),         QStringLiteral("SUBJ_NUTS3"),   QStringLiteral("ZOOS_SVAZ"),
        QStringLiteral("ZOOS_ODVINTER1"),    QStringLiteral("ZOOS_NUTS3"),   QStringLiteral("ZOOS_ICO"),
        QStringLiteral("ZOOS_KOD"),          QStringLiteral("ZOOS_NAZEV"),   QStringLiteral("KS_EVKS"),
        QStringLiteral("KS_EVKS_DATPLOD"),   QStringLiteral("KS_EVKS_DATPL")};
    return names;
}

namespace {
// Built on first use and shared by the whole process, so values stay set from one report to the
// next until Clear.
QHash<QString, QString>& variables() {
    static QHash<QString, QString> store;
    return store;
}
} // namespace

// Inserting a name that is already present replaces its value.
void ReportVariables::Set(const QString& name, const QString& value) {
    variables().insert(name, value);
}

QString ReportVariables::Get(const QString& name) {
    return variables().value(name);
}

bool ReportVariables::Contains(const QString& name) {
    return variables().contains(name);
}

void ReportVariables::Clear() {
    variables().clear();
}

// --- The data module's report operations ------------------------------------------------------------

namespace {

// The row of the dataset whose key fields hold the values, or -1. A key with an empty part finds none.
int rowOf(const Dataset* dataset, const QString& fields, const QVariantList& values) {
    for (const QVariant& v : values)
        if (!v.isValid() || v.isNull())
            return -1;
    return dataset->indexOf(fields, values);
}

QString textAt(const Dataset* dataset, int row, const char* field) {
    return dataset->displayTextAt(row, dataset->fieldByName(QString::fromLatin1(field))->index());
}

QVariant valueAt(const Dataset* dataset, int row, const char* field) {
    return dataset->valueAt(row, dataset->fieldByName(QString::fromLatin1(field))->index());
}

// Reads the field at the dataset's current row, where valueAt and textAt take an explicit row.
QVariant current(const Dataset* dataset, const char* field) {
    return dataset->fieldByName(QString::fromLatin1(field))->value();
}

} // namespace

ReportValues TData::GetReportValues() {
    ReportValues values;
    // With no active, non-empty TblEPKS both lookups below give -1, so sections 1 and 2 add
    // nothing.
    const bool registration = TblEPKS->isActive() && !TblEPKS->isEmpty();

    // 1. The employer of the registration.
    const int subj = registration ? rowOf(TblSUBJ, QStringLiteral("ID_SUBJ;ID_INST_SUBJ"),
                                          {current(TblEPKS, "ID_SUBJ"), current(TblEPKS, "ID_INST_SUBJ")})
                                  : -1;
    if (subj >= 0) {
        values.add(QStringLiteral("SUBJ_NAZEV"), textAt(TblSUBJ, subj, "NAZEV"));
        // Street, town and postcode joined by ", "; empty parts keep their separators, e.g. ",
        // Brno, 60200".
        values.add(QStringLiteral("SUBJ_SIDLO"),
                   QStringLiteral("%1, %2, %3")
                       .arg(textAt(TblSUBJ, subj, "ULICE"), textAt(TblSUBJ, subj, "OBEC"),
                            textAt(TblSUBJ, subj, "PSC")));
        values.add(QStringLiteral("SUBJ_ICO"), textAt(TblSUBJ, subj, "ICO"));
        const QVariant member = valueAt(TblSUBJ, subj, "CLEN_SVAZPOD");
        // A null membership counts as "False"; the values are the texts "True" and "False".
        values.add(QStringLiteral("SUBJ_CLEN_SVAZPOD"),
                   !member.isNull() && member.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
        const int association =
            rowOf(TblSVAZPOD, QStringLiteral("ID_SVAZPOD"), {valueAt(TblSUBJ, subj, "ID_SVAZPOD")});
        if (association >= 0)
            values.add(QStringLiteral("SUBJ_SVAZPOD"), textAt(TblSVAZPOD, association, "NAZEV"));
        values.add(QStringLiteral("SUBJ_POCPF"), textAt(TblSUBJ, subj, "POCPF"));
        const int nace = rowOf(TblNACE, QStringLiteral("ID_NACE"), {valueAt(TblSUBJ, subj, "ID_NACE")});
        if (nace >= 0)
            values.add(
                QStringLiteral("SUBJ_NACE"),
                QStringLiteral("%1 %2").arg(textAt(TblNACE, nace, "KOD"), textAt(TblNACE, nace, "NAZEV")));
        const int district =
            rowOf(TblNUTS4, QStringLiteral("ID_NUTS4"), {valueAt(TblSUBJ, subj, "ID_NUTS4")});
        // Unlike SUBJ_SVAZPOD and SUBJ_NACE, which are left out when their row is missing,
        // SUBJ_NUTS3 is always added, empty if the district is not found.
        values.add(QStringLiteral("SUBJ_NUTS3"),
                   district >= 0 ? textAt(TblNUTS4, district, "NUTS3") : QString());
    }

    // 2. The union organisation of the registration.
    const int zoos = registration ? rowOf(TblZOOS, QStringLiteral("ID_ZOOS;ID_INST_ZOOS"),
                                          {current(TblEPKS, "ID_ZOOS"), current(TblEPKS, "ID_INST_ZOOS")})
                                  : -1;
    if (zoos >= 0) {
        const QVariant svaz = valueAt(TblZOOS, zoos, "ID_SVAZ");
        const int unionRow = rowOf(TblSVAZ, QStringLiteral("ID_SVAZ"), {svaz});
        values.add(QStringLiteral("ZOOS_SVAZ"),
                   unionRow >= 0 ? textAt(TblSVAZ, unionRow, "NAZEV") : QString());
        // The sector key pairs the union id with the sector code, so the same code under another
        // union finds another row; a null ID_SVAZ finds none.
        const int sector = rowOf(TblODVINTER1, QStringLiteral("ID_SVAZ;KOD_ODVINTER1"),
                                 {svaz, valueAt(TblZOOS, zoos, "KOD_ODVINTER1")});
        if (sector >= 0)
            values.add(QStringLiteral("ZOOS_ODVINTER1"),
                       QStringLiteral("%1 %2").arg(textAt(TblODVINTER1, sector, "KOD_ODVINTER1"),
                                                   textAt(TblODVINTER1, sector, "NAZEV")));
        const int district =
            rowOf(TblNUTS4, QStringLiteral("ID_NUTS4"), {valueAt(TblZOOS, zoos, "ID_NUTS4")});
        values.add(QStringLiteral("ZOOS_NUTS3"),
                   district >= 0 ? textAt(TblNUTS4, district, "NUTS3") : QString());
        values.add(QStringLiteral("ZOOS_ICO"), textAt(TblZOOS, zoos, "ICO"));
        values.add(QStringLiteral("ZOOS_KOD"), textAt(TblZOOS, zoos, "KOD"));
        values.add(QStringLiteral("ZOOS_NAZEV"), textAt(TblZOOS, zoos, "NAZEV"));
    }

    // 3. The higher-level agreement of the content record.
    if (TblKS->isActive() && !TblKS->isEmpty()) {
        // The same key is looked up in TblEVKS for the description and in TblKS for the dates; the
        // dates are added only when the TblEVKS row exists.
        const QVariantList key = {current(TblKS, "ID_KS_VKS"), current(TblKS, "ID_INST_KS_VKS")};
        const int higher = rowOf(TblEVKS, QStringLiteral("ID_KS;ID_INST_KS"), key);
        if (higher >= 0) {
            values.add(QStringLiteral("KS_EVKS"), textAt(TblEVKS, higher, "POPIS"));
            const int content = rowOf(TblKS, QStringLiteral("ID_KS;ID_INST_KS"), key);
            if (content >= 0) {
                values.add(QStringLiteral("KS_EVKS_DATPLOD"), textAt(TblKS, content, "DATPLOD"));
                values.add(QStringLiteral("KS_EVKS_DATPL"), textAt(TblKS, content, "DATPL"));
            }
        }
    }
    return values;
}

void TData::SetReportVariables() {
    const ReportValues values = GetReportValues();
    // Every name gets a variable, e.g. "varSUBJ_NAZEV", empty when the value is absent, so no text
    // from a previous agreement survives.
    for (const QString& name : ReportValueNames())
        ReportVariables::Set(QStringLiteral("var") + name, values.value(name));
}

void TData::PrintAgreement(int SubjectType) {
    if (SubjectType < 1 || SubjectType > 4)
        return;
    SetReportVariables();
    // Modal, so this returns only when the user closes the preview.
    ShowReport(ReportEPKS(*this, SubjectType), true);
}

} // namespace mero

#pragma once

// Report values and report variables: the identification texts that the printed questionnaire and the
// header of the questionnaire sheets show beyond the questionnaire tables (employer, union
// organisation, higher-level agreement), and the report module's global variables that the printed
// forms read them from.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace mero {

// An ordered list of name=value pairs, made afresh on every request (TData::GetReportValues). A name
// is absent when its source record is missing; readers take an absent name as the empty text.
class ReportValues {
public:
    void add(const QString& name, const QString& value) { m_pairs.append({name, value}); }
    bool contains(const QString& name) const;
    // The value of the name, or the empty text when the name is absent.
    QString value(const QString& name) const;
    QStringList names() const;
    const QList<QPair<QString, QString>>& pairs() const { return m_pairs; }
    int size() const { return m_pairs.size(); }

private:
    QList<QPair<QString, QString>> m_pairs;
};

// The seventeen names of the report values in their order.
const QStringList& ReportValueNames();

// The report module's global variables ("varSUBJ_NAZEV", ...): named text values that only
// SetReportVariables changes. An unknown variable reads as the empty text.
class ReportVariables {
public:
    ReportVariables() = delete;
    static void Set(const QString& name, const QString& value);
    static QString Get(const QString& name);
    static bool Contains(const QString& name);
    static void Clear();
};

} // namespace mero

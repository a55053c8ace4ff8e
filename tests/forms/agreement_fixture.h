#pragma once

// A copy of the delivered database with registered agreements for the agreement list: own and foreign
// union organisations and employers, agreements of two subject types and three years, one foreign
// registration, one registration without contents (never listed) and one pair of registrations that
// share their contents.

#include "registration_fixture.h"

#include <QStringList>

namespace mero::test {

// The ten questionnaire tables.
inline const QStringList& QuestionnaireTables() {
    static const QStringList tables{QStringLiteral("KS"),      QStringLiteral("SPOLUP"),
                                    QStringLiteral("MZN"),     QStringLiteral("MZT"),
                                    QStringLiteral("PRIPLAT"), QStringLiteral("ODMENY"),
                                    QStringLiteral("PRDOBA"),  QStringLiteral("PREKAZKY"),
                                    QStringLiteral("SF"),      QStringLiteral("ZAMEST")};
    return tables;
}

// Statements that give the content key its ten questionnaire rows.
inline QString ContentRows(int idKs, int instKs = 99999, const QString& memo = QString()) {
    QString sql;
    for (const QString& table : QuestionnaireTables()) {
        if (table == QLatin1String("KS"))
            sql += QStringLiteral("INSERT INTO KS (ID_KS, ID_INST_KS, MEMO) VALUES (%1, %2, %3);")
                       .arg(idKs)
                       .arg(instKs)
                       .arg(memo.isEmpty() ? QStringLiteral("NULL")
                                           : QLatin1Char('\'') + memo + QLatin1Char('\''));
        else
            sql += QStringLiteral("INSERT INTO %1 (ID_KS, ID_INST_KS) VALUES (%2, %3);")
                       .arg(table)
                       .arg(idKs)
                       .arg(instKs);
    }
    return sql;
}

inline QString Registration(int idEpks, int instEpks, int idKs, int zoos, int zoosInst, int subj,
                            int subjInst, int type, int year) {
    return QStringLiteral(
               "INSERT INTO EPKS (ID_EPKS, ID_INST_EPKS, ID_KS, ID_INST_KS, ID_ZOOS, ID_INST_ZOOS, "
               "ID_SUBJ, ID_INST_SUBJ, ID_TYPSUBJ, ROK) VALUES (%1, %2, %3, 99999, %4, %5, %6, %7, %8, "
               "%9);")
        .arg(idEpks)
        .arg(instEpks)
        .arg(idKs)
        .arg(zoos)
        .arg(zoosInst)
        .arg(subj)
        .arg(subjInst)
        .arg(type)
        .arg(year);
}

// Union organisations: 1 own (KOVO), 2 foreign (installation 12). Employers: 1 own of type 1, 2 own of
// type 2, 3 foreign of type 1, 4 own without a subject type.
// Listed agreements (ID_EPKS: year, employer, contents): 1: 2024, employer 1, KS 1 ("první");
// 2: 2025, employer 2, KS 2; 3: 2023, employer 1, KS 3 (shared by 4); 4: 2024, employer 1, KS 3;
// 5: foreign registration (installation 12), 2022, KS 5. Not listed: 6 without contents.
inline QString AgreementStatements() {
    QString sql = QStringLiteral(
        "INSERT INTO ZOOS (ID_ZOOS, ID_INST_ZOOS, ID_SVAZ, KOD, ICO, NAZEV) VALUES (1, 99999, 1, 'K01', "
        "'00006947', 'ZO OS KOVO Hodonín');"
        "INSERT INTO ZOOS (ID_ZOOS, ID_INST_ZOOS, ID_SVAZ, KOD, ICO, NAZEV) VALUES (2, 12, 2, 'Z02', "
        "'44444444', 'ZO zdravotníků Brno');"
        "INSERT INTO SUBJ (ID_SUBJ, ID_INST_SUBJ, ICO, NAZEV, ID_TYPSUBJ) VALUES (1, 99999, '25596641', "
        "'Strojírny Hodonín, a.s.', 1);"
        "INSERT INTO SUBJ (ID_SUBJ, ID_INST_SUBJ, ICO, NAZEV, ID_TYPSUBJ) VALUES (2, 99999, '00064203', "
        "'Nemocnice Hodonín', 2);"
        "INSERT INTO SUBJ (ID_SUBJ, ID_INST_SUBJ, ICO, NAZEV, ID_TYPSUBJ) VALUES (3, 12, '60193336', "
        "'Slévárna Brno, s.r.o.', 1);"
        "INSERT INTO SUBJ (ID_SUBJ, ID_INST_SUBJ, ICO, NAZEV, ID_TYPSUBJ) VALUES (4, 99999, '27074358', "
        "'Bez typu, s.r.o.', NULL);"
        "UPDATE AUTOINC SET HODNOTA = 100 WHERE TABULKA IN ('KS', 'ZOOS', 'SUBJ');");
    sql += ContentRows(1, 99999, QStringLiteral("první")) + ContentRows(2) + ContentRows(3) + ContentRows(5);
    sql += Registration(1, 99999, 1, 1, 99999, 1, 99999, 1, 2024);
    sql += Registration(2, 99999, 2, 1, 99999, 2, 99999, 2, 2025);
    sql += Registration(3, 99999, 3, 1, 99999, 1, 99999, 1, 2023);
    sql += Registration(4, 99999, 3, 1, 99999, 1, 99999, 1, 2024);
    sql += Registration(5, 12, 5, 2, 12, 3, 12, 1, 2022);
    sql += QStringLiteral(
        "INSERT INTO EPKS (ID_EPKS, ID_INST_EPKS, ID_ZOOS, ID_INST_ZOOS, ID_SUBJ, ID_INST_SUBJ, "
        "ID_TYPSUBJ, ROK) VALUES (6, 99999, 1, 99999, 1, 99999, 1, 2026);");
    return sql;
}

} // namespace mero::test

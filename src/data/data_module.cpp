/*
 * Builds and runs the data layer of the program: TData owns one Connection and creates every
 * Dataset as its own child, the tables by name and the joined queries from SQL, then wires their
 * events, calculated fields and list views. The events stamp new rows with the current
 * installation, refuse edits and deletes of rows created by another installation, and draw keys
 * from the AUTOINC counters. Start-up reads the data path from settings, opens the file, adds
 * calculated and lookup fields, loads the check module and opens the datasets in m_openOrder. The
 * questionnaire calls keep TblKS and the datasets that follow it in m_questionnaire on one
 * agreement and save them in one transaction. m_installationId caches the installation read from
 * the file, and m_deletedContent carries a key from TblEPKS's BeforeDelete to its AfterDelete.
 */
#include "data/data_module.h"

#include "app/core/messages.h"
#include "checks/change_tracking.h"
#include "checks/check_module.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/key_text.h"
#include "data/sql_utils.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <utility>

namespace mero {

namespace {

// Reads the installation id from the AUTOINC row named 'ID_INST'; InstallationId runs it once per
// connection and caches the result.
const QString kInstallationQuery = QStringLiteral("SELECT HODNOTA FROM AUTOINC WHERE TABULKA = 'ID_INST'");
// Shown both when an insert reports failure and when an exception ends the activation.
const QString kActivateError = QStringLiteral("Chyba databáze. Nelze aktivovat instalaci.");

// One calculated text: the text forms of the parts joined by the separator.
struct CalcRule {
    // Name of the field that receives the joined text.
    QString target;
    // Names of the fields read, in this order, for the joined text.
    QStringList parts;
    // Put between two parts, never before the first or after the last.
    QChar separator;
};

// OnCalcFields of a dataset from its rules; field pointers are found once.
Dataset::Event calcHandler(std::vector<CalcRule> rules) {
    // Field pointers for one CalcRule, in the same order as its names.
    struct Resolved {
        Field* target = nullptr;
        std::vector<Field*> parts;
    };
    // Held by shared pointer so that every copy of the returned handler shares one cache of field
    // pointers.
    auto resolved = std::make_shared<std::vector<Resolved>>();
    return [rules = std::move(rules), resolved](Dataset& ds) {
        // Field pointers are looked up by name on the first calculation only; every later call
        // reuses the pointers found then.
        if (resolved->empty()) {
            for (const CalcRule& r : rules) {
                Resolved x;
                x.target = ds.fieldByName(r.target);
                for (const QString& p : r.parts)
                    x.parts.push_back(ds.fieldByName(p));
                resolved->push_back(std::move(x));
            }
        }
        // resolved was built in the order of rules, so index i names the same rule in both.
        for (size_t i = 0; i < rules.size(); ++i) {
            const Resolved& x = (*resolved)[i];
            QString text;
            // Example: parts ID_SVAZ = 5 and KOD_ODVINTER1 = "12" with separator sep give "5",
            // sep, "12" as one text.
            for (size_t k = 0; k < x.parts.size(); ++k) {
                if (k > 0)
                    text += rules[i].separator;
                text += x.parts[k]->asString();
            }
            // The target is written on every calculation, even when all parts are empty.
            x.target->setValue(text);
        }
    };
}

// The field kind passed as an int to TDB::AddCalcField and TDB::AddLookupField.
int textKind() {
    return int(FieldType::Text);
}

} // namespace

// The connection is created here and deleted in the destructor, after all datasets that use it.
TData::TData(QObject* parent) : QObject(parent), DataBase(new Connection) {
    // Supplies the folder that replaces %APPDATA% in ReadDataPath.
    m_appDataPath = [] { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); };

    // Each table dataset is named "Tbl" plus its table name and uses the shared connection.
    TblSVAZ = makeTable(QStringLiteral("SVAZ"));
    TblINST = makeTable(QStringLiteral("INST"));
    TblSVAZPOD = makeTable(QStringLiteral("SVAZPOD"));
    TblKATP = makeTable(QStringLiteral("KATP"));
    TblDRVLST = makeTable(QStringLiteral("DRVLST"));
    TblTYPSUBJ = makeTable(QStringLiteral("TYPSUBJ"));
    TblUZIVATEL = makeTable(QStringLiteral("UZIVATEL"));
    TblODVINTER1 = makeTable(QStringLiteral("ODVINTER1"));
    TblODVINTER2 = makeTable(QStringLiteral("ODVINTER2"));
    TblREGINTER = makeTable(QStringLiteral("REGINTER"));
    TblCININTER = makeTable(QStringLiteral("CININTER"));
    TblZOOS = makeTable(QStringLiteral("ZOOS"));
    TblSUBJ = makeTable(QStringLiteral("SUBJ"));
    TblKS = makeTable(QStringLiteral("KS"));
    TblSPOLUP = makeTable(QStringLiteral("SPOLUP"));
    TblMZN = makeTable(QStringLiteral("MZN"));
    TblMZT = makeTable(QStringLiteral("MZT"));
    TblPRIPLAT = makeTable(QStringLiteral("PRIPLAT"));
    TblODMENY = makeTable(QStringLiteral("ODMENY"));
    TblPRDOBA = makeTable(QStringLiteral("PRDOBA"));
    TblPREKAZKY = makeTable(QStringLiteral("PREKAZKY"));
    TblZAMEST = makeTable(QStringLiteral("ZAMEST"));
    TblSF = makeTable(QStringLiteral("SF"));
    // Creates the query datasets (TblNUTS4, TblEPKS and the rest); the assignments and lists below
    // read those pointers, so it must run first.
    setUpQueries();

    // The Ds names are further pointers to the same Dataset objects, not separate datasets.
    DsSVAZ = TblSVAZ;
    DsINST = TblINST;
    DsSVAZPOD = TblSVAZPOD;
    DsKATP = TblKATP;
    DsDRVLST = TblDRVLST;
    DsTYPSUBJ = TblTYPSUBJ;
    DsUZIVATEL = TblUZIVATEL;
    DsODVINTER1 = TblODVINTER1;
    DsODVINTER2 = TblODVINTER2;
    DsREGINTER = TblREGINTER;
    DsCININTER = TblCININTER;
    DsZOOS = TblZOOS;
    DsSUBJ = TblSUBJ;
    DsKS = TblKS;
    DsSPOLUP = TblSPOLUP;
    DsMZN = TblMZN;
    DsMZT = TblMZT;
    DsPRIPLAT = TblPRIPLAT;
    DsODMENY = TblODMENY;
    DsPRDOBA = TblPRDOBA;
    DsPREKAZKY = TblPREKAZKY;
    DsZAMEST = TblZAMEST;
    DsSF = TblSF;
    DsNUTS4 = TblNUTS4;
    DsOKEC = TblOKEC;
    DsNACE = TblNACE;
    DsForma = TblForma;
    DsEPKS = TblEPKS;
    DsEVKS = TblEVKS;
    DsSharedEPKS = TblSharedEPKS;
    DsSharedEVKS = TblSharedEVKS;

    // Holds each of the 31 datasets once; OpenAll opens or refreshes them in this order and the
    // destructor closes them in it. Lookup sources such as TblSVAZ and TblODVINTER1 come before
    // the datasets that look into them.
    m_openOrder = {TblSVAZ,   TblINST,       TblODVINTER1, TblODVINTER2, TblREGINTER, TblCININTER, TblZOOS,
                   TblKATP,   TblNUTS4,      TblDRVLST,    TblForma,     TblOKEC,     TblNACE,     TblTYPSUBJ,
                   TblSVAZPOD, TblSUBJ,      TblKS,        TblSPOLUP,    TblMZN,      TblMZT,      TblPRIPLAT,
                   TblODMENY, TblPRDOBA,     TblPREKAZKY,  TblSF,        TblZAMEST,   TblEPKS,     TblSharedEPKS,
                   TblEVKS,   TblSharedEVKS, TblUZIVATEL};
    // TblKS must stay first: NewQuestionnaire and SaveQuestionnaire treat index 0 as the agreement
    // row and start their loops at index 1.
    m_questionnaire = {TblKS,     TblSPOLUP, TblMZN,      TblMZT, TblPRIPLAT,
                       TblODMENY, TblPRDOBA, TblPREKAZKY, TblSF,  TblZAMEST};

    // The handlers capture the dataset pointers, so this runs after every dataset exists.
    setUpEvents();
    setUpListViews();
}

TData::~TData() {
    // The global tracker is cleared only when it still points at this module, so a tracker set by
    // other code is left in place.
    if (m_checkModule && ChangeTracker::current() == m_checkModule.get())
        ChangeTracker::setCurrent(nullptr);
    m_checkModule.reset();
    // Datasets are children of this object; they go before the connection they use.
    for (Dataset* ds : m_openOrder) {
        // Signals are blocked so closing during teardown notifies no receivers.
        ds->blockSignals(true);
        ds->close();
    }
    // Deletes only the direct child datasets, all before the connection goes.
    qDeleteAll(findChildren<Dataset*>(QString(), Qt::FindDirectChildrenOnly));
    delete DataBase;
}

// Creates a table dataset bound to the shared connection; the returned pointer is owned by this
// object as a Qt child.
Dataset* TData::makeTable(const QString& table) {
    auto* ds = new Dataset(QStringLiteral("Tbl") + table, this);
    ds->setConnection(DataBase);
    ds->setTableName(table);
    return ds;
}

// Creates a query dataset from SQL, owned by this object as a Qt child.
Dataset* TData::makeQuery(const QString& name, const QString& sql) {
    auto* ds = new Dataset(name, this);
    ds->setConnection(DataBase);
    ds->setSql(sql);
    return ds;
}

// The code lists are read-only joins; TblEPKS and TblEVKS carry their own insert, update and
// delete SQL, whose :OLD_ parameters find the row by the key it had before the edit.
void TData::setUpQueries() {
    // Each NUTS4 row carries its NUTS3 region as one text, code and name joined by a space.
    TblNUTS4 = makeQuery(QStringLiteral("TblNUTS4"),
                         QStringLiteral("SELECT NUTS3.KOD || ' ' || NUTS3.NAZEV AS NUTS3, NUTS4.ID_NUTS4, NUTS4.KOD, "
                                        "NUTS4.NAZEV FROM NUTS4 INNER JOIN NUTS3 ON NUTS3.ID_NUTS3 = NUTS4.ID_NUTS3"));
    TblNUTS4->setReadOnly(true);
    TblOKEC = makeQuery(
        QStringLiteral("TblOKEC"),
        QStringLiteral("SELECT OKEC.ID_OKEC, OKEC.KOD, OKEC.NAZEV, ODDIL.KOD || ' ' || ODDIL.NAZEV AS ODDIL, "
                       "SEKCE.KOD || ' ' || SEKCE.NAZEV AS SEKCE FROM OKEC "
                       "INNER JOIN OKEC_ODDIL ODDIL ON ODDIL.ID_OKEC_ODDIL = OKEC.ID_OKEC_ODDIL "
                       "INNER JOIN OKEC_SEKCE SEKCE ON SEKCE.ID_OKEC_SEKCE = ODDIL.ID_OKEC_SEKCE"));
    TblOKEC->setReadOnly(true);
    TblNACE = makeQuery(
        QStringLiteral("TblNACE"),
        QStringLiteral("SELECT NACE.ID_NACE, NACE.KOD, NACE.NAZEV, ODDIL.KOD || ' ' || ODDIL.NAZEV AS ODDIL, "
                       "SEKCE.KOD || ' ' || SEKCE.NAZEV AS SEKCE FROM NACE "
                       "INNER JOIN NACE_ODDIL ODDIL ON ODDIL.ID_NACE_ODDIL = NACE.ID_NACE_ODDIL "
                       "INNER JOIN NACE_SEKCE SEKCE ON SEKCE.ID_NACE_SEKCE = ODDIL.ID_NACE_SEKCE"));
    TblNACE->setReadOnly(true);
    TblForma = makeQuery(QStringLiteral("TblForma"), QStringLiteral("SELECT ID_FORMA, KOD, NAZEV FROM FORMA ORDER BY KOD"));
    TblForma->setReadOnly(true);

    TblEPKS = makeQuery(
        QStringLiteral("TblEPKS"),
        QStringLiteral("SELECT EPKS.*, ZOOS.KOD AS ZOOS_KOD, ZOOS.ICO AS ZOOS_ICO, ZOOS.NAZEV AS ZOOS, "
                       "SUBJ.ICO AS SUBJ_ICO, SUBJ.NAZEV AS SUBJ, ZOOS.ID_SVAZ, KS.ID_KS_VKS, KS.ID_INST_KS_VKS, "
                       "KS.MEMO FROM EPKS "
                       "INNER JOIN ZOOS ON ZOOS.ID_ZOOS = EPKS.ID_ZOOS AND ZOOS.ID_INST_ZOOS = EPKS.ID_INST_ZOOS "
                       "INNER JOIN SUBJ ON SUBJ.ID_SUBJ = EPKS.ID_SUBJ AND SUBJ.ID_INST_SUBJ = EPKS.ID_INST_SUBJ "
                       "INNER JOIN KS ON KS.ID_KS = EPKS.ID_KS AND KS.ID_INST_KS = EPKS.ID_INST_KS "
                       "WHERE EPKS.ID_TYPSUBJ IS NOT NULL AND EPKS.ID_KS IS NOT NULL AND EPKS.ID_INST_KS IS NOT NULL"));
    // ID_EPKS is not in the column list; ID_EPKS is named as the field for the inserted row id,
    // which matches the empty counter given for TblEPKS in setUpEvents.
    TblEPKS->setInsertSql(QStringLiteral(
        "INSERT INTO EPKS (ID_INST_EPKS, ID_KS, ID_INST_KS, ID_ZOOS, ID_INST_ZOOS, ID_SUBJ, ID_INST_SUBJ, ID_TYPSUBJ, "
        "ROK) VALUES (:ID_INST_EPKS, :ID_KS, :ID_INST_KS, :ID_ZOOS, :ID_INST_ZOOS, :ID_SUBJ, :ID_INST_SUBJ, "
        ":ID_TYPSUBJ, :ROK)"));
    // Changes the linked keys and PLATNOST only; ROK and ID_TYPSUBJ are written on insert and left
    // alone here.
    TblEPKS->setModifySql(QStringLiteral(
        "UPDATE EPKS SET ID_KS = :ID_KS, ID_INST_KS = :ID_INST_KS, ID_ZOOS = :ID_ZOOS, ID_INST_ZOOS = :ID_INST_ZOOS, "
        "ID_SUBJ = :ID_SUBJ, ID_INST_SUBJ = :ID_INST_SUBJ, PLATNOST = :PLATNOST "
        "WHERE ID_EPKS = :OLD_ID_EPKS AND ID_INST_EPKS = :OLD_ID_INST_EPKS"));
    TblEPKS->setDeleteSql(
        QStringLiteral("DELETE FROM EPKS WHERE ID_EPKS = :OLD_ID_EPKS AND ID_INST_EPKS = :OLD_ID_INST_EPKS"));
    // Key fields are given as one text with the names separated by ';', here a pair of id and
    // installation.
    TblEPKS->setKeyFields(QStringLiteral("ID_EPKS;ID_INST_EPKS"));
    TblEPKS->setInsertRowIdField(QStringLiteral("ID_EPKS"));

    // POPIS example: SVAZ "A", ODVINTER1 "B", SVAZPOD "C" give "A (B) - C"; with no ODVINTER1 row,
    // the LEFT JOIN keeps the row and POPIS is "A - C".
    TblEVKS = makeQuery(
        QStringLiteral("TblEVKS"),
        QStringLiteral("SELECT EVKS.*, SVAZ.NAZEV AS SVAZ, ODVINTER1.NAZEV AS ODVINTER1, SVAZPOD.NAZEV AS SVAZPOD, "
                       "IFNULL(SVAZ.NAZEV, '') || CASE WHEN ODVINTER1.NAZEV IS NOT NULL "
                       "THEN ' (' || ODVINTER1.NAZEV || ')' ELSE '' END || ' - ' || IFNULL(SVAZPOD.NAZEV, '') AS POPIS "
                       "FROM EVKS "
                       "INNER JOIN SVAZ ON SVAZ.ID_SVAZ = EVKS.ID_SVAZ "
                       "INNER JOIN SVAZPOD ON SVAZPOD.ID_SVAZPOD = EVKS.ID_SVAZPOD "
                       "LEFT JOIN ODVINTER1 ON ODVINTER1.KOD_ODVINTER1 = EVKS.KOD_ODVINTER1 "
                       "AND ODVINTER1.ID_SVAZ = EVKS.ID_SVAZ "
                       "WHERE EVKS.ID_TYPSUBJ IS NOT NULL"));
    TblEVKS->setInsertSql(QStringLiteral(
        "INSERT INTO EVKS (ID_INST_EVKS, ID_KS, ID_INST_KS, ID_SVAZ, KOD_ODVINTER1, ID_SVAZPOD, ID_TYPSUBJ, ROK) "
        "VALUES (:ID_INST_EVKS, :ID_KS, :ID_INST_KS, :ID_SVAZ, :KOD_ODVINTER1, :ID_SVAZPOD, :ID_TYPSUBJ, :ROK)"));
    TblEVKS->setModifySql(QStringLiteral(
        "UPDATE EVKS SET ID_KS = :ID_KS, ID_INST_KS = :ID_INST_KS, ID_SVAZ = :ID_SVAZ, KOD_ODVINTER1 = :KOD_ODVINTER1, "
        "ID_SVAZPOD = :ID_SVAZPOD, PLATNOST = :PLATNOST "
        "WHERE ID_EVKS = :OLD_ID_EVKS AND ID_INST_EVKS = :OLD_ID_INST_EVKS"));
    TblEVKS->setDeleteSql(
        QStringLiteral("DELETE FROM EVKS WHERE ID_EVKS = :OLD_ID_EVKS AND ID_INST_EVKS = :OLD_ID_INST_EVKS"));
    TblEVKS->setKeyFields(QStringLiteral("ID_EVKS;ID_INST_EVKS"));
    TblEVKS->setInsertRowIdField(QStringLiteral("ID_EVKS"));

    // Unlike TblEPKS, which uses inner joins and drops rows without a subject type or content,
    // this lists every EPKS row and keeps rows whose ZOOS or SUBJ is missing.
    TblSharedEPKS = makeQuery(
        QStringLiteral("TblSharedEPKS"),
        QStringLiteral("SELECT E.ID_EPKS, E.ID_INST_EPKS, E.ID_KS, E.ID_INST_KS, ZOOS.KOD AS ZOOS_KOD, "
                       "ZOOS.ICO AS ZOOS_ICO, ZOOS.NAZEV AS ZOOS, SUBJ.ICO AS SUBJ_ICO, SUBJ.NAZEV AS SUBJ, E.ROK, "
                       "E.PLATNOST FROM EPKS E "
                       "LEFT JOIN ZOOS ON ZOOS.ID_ZOOS = E.ID_ZOOS AND ZOOS.ID_INST_ZOOS = E.ID_INST_ZOOS "
                       "LEFT JOIN SUBJ ON SUBJ.ID_SUBJ = E.ID_SUBJ AND SUBJ.ID_INST_SUBJ = E.ID_INST_SUBJ"));
    TblSharedEPKS->setReadOnly(true);
    TblSharedEPKS->setKeyFields(QStringLiteral("ID_EPKS;ID_INST_EPKS"));
    // Links the two datasets through ID_KS;ID_INST_KS on both sides.
    TDB::LinkDetail(TblSharedEPKS, TblEPKS, QStringLiteral("ID_KS;ID_INST_KS"), QStringLiteral("ID_KS;ID_INST_KS"));

    // Same shape as TblSharedEPKS for EVKS, with ODVINTER1 shown as code and name.
    TblSharedEVKS = makeQuery(
        QStringLiteral("TblSharedEVKS"),
        QStringLiteral("SELECT E.ID_EVKS, E.ID_INST_EVKS, E.ID_KS, E.ID_INST_KS, SVAZ.NAZEV AS SVAZ, "
                       "ODVINTER1.KOD_ODVINTER1 || ' ' || ODVINTER1.NAZEV AS ODVINTER1, SVAZPOD.NAZEV AS SVAZPOD, "
                       "E.ROK, E.PLATNOST FROM EVKS E "
                       "LEFT JOIN SVAZ ON SVAZ.ID_SVAZ = E.ID_SVAZ "
                       "LEFT JOIN ODVINTER1 ON ODVINTER1.KOD_ODVINTER1 = E.KOD_ODVINTER1 "
                       "AND ODVINTER1.ID_SVAZ = E.ID_SVAZ "
                       "LEFT JOIN SVAZPOD ON SVAZPOD.ID_SVAZPOD = E.ID_SVAZPOD"));
    TblSharedEVKS->setReadOnly(true);
    TblSharedEVKS->setKeyFields(QStringLiteral("ID_EVKS;ID_INST_EVKS"));
    TDB::LinkDetail(TblSharedEVKS, TblEVKS, QStringLiteral("ID_KS;ID_INST_KS"), QStringLiteral("ID_KS;ID_INST_KS"));
}

void TData::setUpListViews() {
    // The key column is the calculated ID_ZOOS_INST, and IsForeignRow reads installationFieldName
    // to decide whether a row belongs to another installation.
    GridViewZOOS.dataset = TblZOOS;
    GridViewZOOS.columns = {{QStringLiteral("Odborový svaz"), QStringLiteral("SVAZ"), true},
                            {QStringLiteral("Název"), QStringLiteral("NAZEV"), true},
                            {QStringLiteral("ID_INST_ZOOS"), QStringLiteral("ID_INST_ZOOS"), false}};
    GridViewZOOS.keyFieldName = QStringLiteral("ID_ZOOS_INST");
    GridViewZOOS.installationFieldName = QStringLiteral("ID_INST_ZOOS");

    // Same layout as GridViewZOOS for subjects, keyed by the calculated ID_SUBJ_INST.
    GridViewSUBJ.dataset = TblSUBJ;
    GridViewSUBJ.columns = {{QStringLiteral("Odborový svaz"), QStringLiteral("SVAZ"), true},
                            {QStringLiteral("Název"), QStringLiteral("NAZEV"), true},
                            {QStringLiteral("ID_INST_SUBJ"), QStringLiteral("ID_INST_SUBJ"), false}};
    GridViewSUBJ.keyFieldName = QStringLiteral("ID_SUBJ_INST");
    GridViewSUBJ.installationFieldName = QStringLiteral("ID_INST_SUBJ");
}

// ------------------------------------------------------------------------------------------------
// Events

void TData::setInstallation(Dataset& ds, const QString& installationField) {
    // InstallationId may query the file on its first call after a connect.
    ds.fieldByName(installationField)->setValue(qlonglong(InstallationId()));
}

// A null or unreadable installation counts as foreign, so such a row cannot be posted; SilentAbort
// stops the post after the message, and SaveQuestionnaire turns it into a false result.
void TData::guardPost(Dataset& ds, const QString& installationField) {
    if (IsForeignRecord(ds.fieldByName(installationField)->value())) {
        TMessages::Error(QStringLiteral("Záznam může upravovat pouze jeho zakladatel."));
        throw SilentAbort();
    }
}

// Same rule as guardPost, applied before a delete.
void TData::guardDelete(Dataset& ds, const QString& installationField) {
    if (IsForeignRecord(ds.fieldByName(installationField)->value())) {
        TMessages::Error(QStringLiteral("Záznam může smazat pouze jeho zakladatel."));
        throw SilentAbort();
    }
}

// A key is drawn only when the field is still null, so a row keeps the key it has and a repeated
// post draws no new one.
void TData::assignKey(Dataset& ds, const QString& keyField, const QString& counter) {
    Field* key = ds.fieldByName(keyField);
    if (key->isNull())
        key->setValue(NextKey(counter));
}

// Registers ownership checks and key drawing for the editable datasets, then the refresh chains
// and calculated fields.
void TData::setUpEvents() {
    struct Registration {
        Dataset* ds;
        QString key;
        QString installation;
        QString counter; // empty: the database assigns the key
    };
    const Registration registrations[] = {
        {TblZOOS, QStringLiteral("ID_ZOOS"), QStringLiteral("ID_INST_ZOOS"), QStringLiteral("ZOOS")},
        {TblSUBJ, QStringLiteral("ID_SUBJ"), QStringLiteral("ID_INST_SUBJ"), QStringLiteral("SUBJ")},
        {TblKS, QStringLiteral("ID_KS"), QStringLiteral("ID_INST_KS"), QStringLiteral("KS")},
        {TblEPKS, QStringLiteral("ID_EPKS"), QStringLiteral("ID_INST_EPKS"), QString()},
        {TblEVKS, QStringLiteral("ID_EVKS"), QStringLiteral("ID_INST_EVKS"), QString()},
    };
    for (const Registration& r : registrations) {
        // Copied out of the local array so each handler holds its own values after this method
        // returns.
        const QString inst = r.installation;
        // Every new row is stamped with this installation as soon as it is inserted.
        r.ds->AfterInsert = [this, inst](Dataset& ds) { setInstallation(ds, inst); };
        r.ds->BeforeDelete = [this, inst](Dataset& ds) { guardDelete(ds, inst); };
        // Only datasets with a counter get a BeforePost here, so TblEPKS and TblEVKS get none from
        // this loop.
        if (!r.counter.isEmpty()) {
            const QString key = r.key;
            const QString counter = r.counter;
            r.ds->BeforePost = [this, inst, key, counter](Dataset& ds) {
                guardPost(ds, inst);
                assignKey(ds, key, counter);
            };
        }
    }

    // A refresh of TblKS refreshes every other questionnaire dataset, in the order of
    // m_questionnaire after TblKS.
    TblKS->AfterRefresh = [this](Dataset&) {
        for (Dataset* ds : {TblSPOLUP, TblMZN, TblMZT, TblPRIPLAT, TblODMENY, TblPRDOBA, TblPREKAZKY, TblSF, TblZAMEST})
            ds->refresh();
    };
    // A deleted registration may take its contents with it (the database's rule EPKS_DELETE_CONTENTS):
    // the questionnaire datasets then drop the rows that are gone, and the registrations sharing
    // contents no longer list the deleted one.
    TblEPKS->BeforeDelete = [this](Dataset& ds) {
        // This handler replaces the one set in the loop above, so the ownership check is repeated
        // here.
        guardDelete(ds, QStringLiteral("ID_INST_EPKS"));
        // The content key is read now because the row is gone by the time AfterDelete runs.
        m_deletedContent = {ds.fieldByName(QStringLiteral("ID_KS"))->value(),
                            ds.fieldByName(QStringLiteral("ID_INST_KS"))->value()};
    };
    TblEPKS->AfterDelete = [this](Dataset&) {
        // std::exchange empties the member, so a key kept from one delete never reaches the next.
        const QVariantList content = std::exchange(m_deletedContent, {});
        TblSharedEPKS->refresh();
        // Nothing more to do when the key was not captured or either part is null.
        if (content.size() != 2 || content[0].isNull() || content[1].isNull())
            return;
        // Only a content that TblKS currently holds needs a refresh.
        if (TblKS->indexOf(QStringLiteral("ID_KS;ID_INST_KS"), content) < 0)
            return;
        // Both values are integers, so the text built for the query holds only digits in the two
        // places.
        const QVariant stillThere = TDB::QueryValue(
            DataBase, QStringLiteral("SELECT COUNT(*) FROM KS WHERE ID_KS = %1 AND ID_INST_KS = %2")
                          .arg(content[0].toLongLong())
                          .arg(content[1].toLongLong()));
        // The content row was removed with the registration; refreshing TblKS also refreshes the
        // questionnaire datasets through its AfterRefresh.
        if (stillThere.toLongLong() == 0)
            TblKS->refresh();
    };
    TblEPKS->AfterPost = [this](Dataset&) {
        // Both are re-read after a post so the joined columns of the query show the saved values.
        TblEPKS->refresh();
        TblSharedEPKS->refresh();
    };
    TblEVKS->AfterPost = [this](Dataset&) {
        TblEVKS->refresh();
        TblSharedEVKS->refresh();
    };

    // Key texts joining an id and an installation, such as ID_ZOOS_INST, use this separator;
    // display texts such as KODNAZEV use a space.
    const QChar sep = KeyText::Separator;
    const QChar space = QLatin1Char(' ');
    const QString svaz = QStringLiteral("ID_SVAZ");
    // Example: ID_SVAZ 5, KOD_ODVINTER1 "12" and NAZEV "X" give ID_ODVINTER1 as 5, separator, 12
    // and KODNAZEV "12 X".
    TblODVINTER1->OnCalcFields = calcHandler({{QStringLiteral("ID_ODVINTER1"), {svaz, QStringLiteral("KOD_ODVINTER1")}, sep},
                                              {QStringLiteral("KODNAZEV"), {QStringLiteral("KOD_ODVINTER1"), QStringLiteral("NAZEV")}, space}});
    TblODVINTER2->OnCalcFields = calcHandler(
        {{QStringLiteral("ID_ODVINTER2"), {svaz, QStringLiteral("KOD_ODVINTER1"), QStringLiteral("KOD_ODVINTER2")}, sep},
         {QStringLiteral("KODNAZEV"), {QStringLiteral("KOD_ODVINTER2"), QStringLiteral("NAZEV")}, space}});
    TblREGINTER->OnCalcFields = calcHandler({{QStringLiteral("ID_REGINTER"), {svaz, QStringLiteral("KOD_REGINTER")}, sep},
                                             {QStringLiteral("KODNAZEV"), {QStringLiteral("KOD_REGINTER"), QStringLiteral("NAZEV")}, space}});
    TblCININTER->OnCalcFields = calcHandler({{QStringLiteral("ID_CININTER"), {svaz, QStringLiteral("KOD_CININTER")}, sep},
                                             {QStringLiteral("KODNAZEV"), {QStringLiteral("KOD_CININTER"), QStringLiteral("NAZEV")}, space}});
    TblZOOS->OnCalcFields = calcHandler(
        {{QStringLiteral("ID_ZOOS_INST"), {QStringLiteral("ID_ZOOS"), QStringLiteral("ID_INST_ZOOS")}, sep},
         {QStringLiteral("ID_ODVINTER1"), {svaz, QStringLiteral("KOD_ODVINTER1")}, sep},
         {QStringLiteral("ID_ODVINTER2"), {svaz, QStringLiteral("KOD_ODVINTER1"), QStringLiteral("KOD_ODVINTER2")}, sep},
         {QStringLiteral("ID_REGINTER"), {svaz, QStringLiteral("KOD_REGINTER")}, sep},
         {QStringLiteral("ID_CININTER"), {svaz, QStringLiteral("KOD_CININTER")}, sep}});
    // Each of these code lists shows its code and name as one text, joined by a space.
    for (Dataset* ds : {TblKATP, TblNUTS4, TblDRVLST, TblForma, TblOKEC, TblNACE, TblTYPSUBJ})
        ds->OnCalcFields = calcHandler({{QStringLiteral("KODNAZEV"), {QStringLiteral("KOD"), QStringLiteral("NAZEV")}, space}});
    TblSUBJ->OnCalcFields =
        calcHandler({{QStringLiteral("ID_SUBJ_INST"), {QStringLiteral("ID_SUBJ"), QStringLiteral("ID_INST_SUBJ")}, sep}});
    TblKS->OnCalcFields = calcHandler(
        {{QStringLiteral("ID_KS_VKS_INST"), {QStringLiteral("ID_KS_VKS"), QStringLiteral("ID_INST_KS_VKS")}, sep}});
    TblEVKS->OnCalcFields =
        calcHandler({{QStringLiteral("ID_KS_INST"), {QStringLiteral("ID_KS"), QStringLiteral("ID_INST_KS")}, sep}});
    // CT is the sum of CT1 and CT2 read as floating-point values; CreateFields adds it as a
    // decimal field.
    TblSF->OnCalcFields = [](Dataset& ds) {
        ds.fieldByName(QStringLiteral("CT"))
            ->setValue(ds.fieldByName(QStringLiteral("CT1"))->asFloat() + ds.fieldByName(QStringLiteral("CT2"))->asFloat());
    };
}

// ------------------------------------------------------------------------------------------------
// Start-up

void TData::log(const QString& text) const {
    // Logging goes nowhere until a log function is set.
    if (m_log)
        m_log(text);
}

// Empty when no provider is set, in which case %APPDATA% is replaced by nothing.
QString TData::appDataPath() const {
    return m_appDataPath ? m_appDataPath() : QString();
}

// Returns an empty path, after a message, when there are no settings or the key is missing.
QString TData::ReadDataPath(const QString& key) {
    if (!m_settings || !m_settings->keyExists(key)) {
        TMessages::Error(QStringLiteral("Nekorektní instalace.\r\nNebyla nalezena cesta k datovému souboru."));
        return QString();
    }
    // Reads the DataPath value under the key; a value that is not there gives an empty path.
    QString path = m_settings->value(key, QStringLiteral("DataPath")).value_or(QString());
    const QString token = QStringLiteral("%APPDATA%");
    // Only the first %APPDATA%, matched case-sensitively, is replaced: "%APPDATA%/x/data.db"
    // becomes the generic data folder followed by "/x/data.db".
    const qsizetype at = path.indexOf(token, 0, Qt::CaseSensitive);
    if (at >= 0)
        path.replace(at, token.size(), appDataPath());
    return path;
}

// Opens in ReadWrite mode, so a missing file is never created; an existing file that is not a
// database fails here with the engine's message.
bool TData::ConnectDatabase(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        TMessages::Error(QStringLiteral("Datový soubor nebyl nalezen.\r\n[Cesta: \"") + path + QStringLiteral("\"]"));
        return false;
    }
    try {
        DataBase->open(path, Connection::OpenMode::ReadWrite);
    } catch (const MeroError& e) {
        TMessages::Error(QStringLiteral("Databázi nelze otevřít.\r\n[Cesta: \"%1\"]\r\n[%2]")
                             .arg(QDir::toNativeSeparators(path), e.message()));
        return false;
    }
    // The cached installation belongs to the previous file, so the next InstallationId reads it
    // again.
    m_installationId = 0;
    return true;
}

bool TData::OpenDatabase(const QString& key) {
    const QString path = ReadDataPath(key);
    // ConnectDatabase repeats this check, with its own message, before opening.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        TMessages::Error(QStringLiteral("Nenalezena databáze: ") + path);
        return false;
    }
    return ConnectDatabase(path);
}

// A cached 0 is treated as unread, so a file without the 'ID_INST' row is queried on every call.
int TData::InstallationId() {
    if (m_installationId != 0)
        return m_installationId;
    const QVariant v = TDB::QueryValue(DataBase, kInstallationQuery);
    int id = 0;
    // A null result, a non-number or a value outside the int range leaves the id at 0.
    if (v.isValid() && !v.isNull()) {
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        if (ok && n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
            id = int(n);
    }
    m_installationId = id;
    return id;
}

// Writes 99999 into INST and into the AUTOINC 'ID_INST' row in one transaction.
bool TData::ActivateInstallation() {
    try {
        TDB::StartTransaction(DataBase, IsolationLevel::ReadCommitted);
        bool ok = TDB::Execute(DataBase, QStringLiteral("INSERT OR REPLACE INTO INST (ID_INST) VALUES (99999)"));
        if (ok)
            ok = TDB::Execute(DataBase,
                              QStringLiteral("INSERT OR REPLACE INTO AUTOINC (TABULKA, HODNOTA) VALUES ('ID_INST', 99999)"));
        // Commit runs whether or not the inserts reported success; ok only decides the result and
        // message.
        TDB::Commit(DataBase);
        if (ok) {
            // The cache takes LocalInstallationId, and listeners are told of the new id.
            m_installationId = LocalInstallationId;
            Q_EMIT installationIdChanged(m_installationId);
            return true;
        }
        TMessages::Error(kActivateError);
        return false;
    } catch (const std::exception&) {
        // An error from the rollback itself is ignored so the message below is still shown.
        try {
            TDB::Rollback(DataBase);
        } catch (const std::exception&) {
        }
        TMessages::Error(kActivateError);
        return false;
    }
}

// ------------------------------------------------------------------------------------------------
// Datasets

void TData::CreateFields() {
    // Adds the calculated and lookup fields that the handlers from setUpEvents fill, then loads
    // the check module.
    const int text = textKind();
    auto calc = [text](Dataset* ds, const char* name, int width) {
        TDB::AddCalcField(ds, QString::fromLatin1(name), width, text);
    };
    // Looks up the union's name in TblSVAZ through ID_SVAZ and shows it as SVAZ.
    auto svazLookup = [text, this](Dataset* ds) {
        TDB::AddLookupField(ds, QStringLiteral("SVAZ"), QStringLiteral("NAZEV"), QStringLiteral("ID_SVAZ"),
                            QStringLiteral("ID_SVAZ"), TblSVAZ, 100, text);
    };

    calc(TblODVINTER1, "ID_ODVINTER1", 31);
    calc(TblODVINTER1, "KODNAZEV", 40);
    svazLookup(TblODVINTER1);
    calc(TblODVINTER2, "ID_ODVINTER2", 42);
    calc(TblODVINTER2, "KODNAZEV", 40);
    // Reads the KODNAZEV calculated in TblODVINTER1 through the compound key
    // ID_SVAZ;KOD_ODVINTER1.
    TDB::AddLookupField(TblODVINTER2, QStringLiteral("ODVINTER1"), QStringLiteral("KODNAZEV"),
                        QStringLiteral("ID_SVAZ;KOD_ODVINTER1"), QStringLiteral("ID_SVAZ;KOD_ODVINTER1"), TblODVINTER1,
                        40, text);
    svazLookup(TblODVINTER2);
    calc(TblREGINTER, "ID_REGINTER", 31);
    calc(TblREGINTER, "KODNAZEV", 40);
    svazLookup(TblREGINTER);
    calc(TblCININTER, "ID_CININTER", 31);
    calc(TblCININTER, "KODNAZEV", 40);
    svazLookup(TblCININTER);
    calc(TblZOOS, "ID_ZOOS_INST", 41);
    calc(TblZOOS, "ID_ODVINTER1", 31);
    calc(TblZOOS, "ID_ODVINTER2", 42);
    calc(TblZOOS, "ID_REGINTER", 31);
    calc(TblZOOS, "ID_CININTER", 31);
    svazLookup(TblZOOS);
    for (Dataset* ds : {TblKATP, TblNUTS4, TblDRVLST, TblForma, TblOKEC})
        calc(ds, "KODNAZEV", 110);
    calc(TblNACE, "KODNAZEV", 510);
    calc(TblTYPSUBJ, "KODNAZEV", 110);
    calc(TblSUBJ, "ID_SUBJ_INST", 41);
    svazLookup(TblSUBJ);
    calc(TblKS, "ID_KS_VKS_INST", 41);
    // CT is a decimal field with width 0, filled by TblSF's OnCalcFields.
    TDB::AddCalcField(TblSF, QStringLiteral("CT"), 0, int(FieldType::Decimal));
    calc(TblEVKS, "ID_KS_INST", 41);

    // Runs last, after every field has been added.
    LoadCheckModel();
}

// The module is created once and reloaded on later calls; LoadItems runs before LoadChecks.
void TData::LoadCheckModel() {
    // A catalogue table that cannot be read raises its error here; the start-up shows it and ends.
    if (!m_checkModule)
        m_checkModule = std::make_unique<TCheckModule>(*this);
    m_checkModule->LoadItems();
    m_checkModule->LoadChecks();
    // The sheets' change tracking reports edits to the check model.
    ChangeTracker::setCurrent(m_checkModule.get());
}

// Datasets already open are refreshed and the rest opened, in the order of m_openOrder.
void TData::OpenAll() {
    for (Dataset* ds : m_openOrder) {
        if (ds->isActive())
            ds->refresh();
        else
            ds->open();
    }
}

// Raises the AUTOINC counter named by counter by one and returns the new value: a HODNOTA of 41
// becomes and returns 42, and a null HODNOTA becomes 1.
qlonglong TData::NextKey(const QString& counter) {
    // The counter name enters the SQL only as a quoted string.
    const QString q = TDB::QuotedString(counter);
    // Normally a short transaction of its own; inside an enclosing transaction (a save of several
    // rows) the key is part of that transaction and goes back with it.
    const bool own = !DataBase->inTransaction();
    try {
        if (own)
            TDB::StartTransaction(DataBase, IsolationLevel::ReadCommitted);
        // A counter without an AUTOINC row is updated nowhere; the select below then finds nothing
        // and the call fails.
        TDB::Execute(DataBase, QStringLiteral("UPDATE AUTOINC SET HODNOTA = IFNULL((SELECT IFNULL(HODNOTA, 0) FROM "
                                              "AUTOINC WHERE TABULKA = ") +
                                   q + QStringLiteral("), 0) + 1 WHERE TABULKA = ") + q);
        const QVariant v = TDB::QueryValue(DataBase, QStringLiteral("SELECT HODNOTA FROM AUTOINC WHERE TABULKA = ") + q);
        bool ok = v.isValid() && !v.isNull();
        const qlonglong key = ok ? v.toLongLong(&ok) : 0;
        // A missing, null or non-numeric value ends the call with DbError.
        if (!ok)
            throw DbError(QStringLiteral("Nelze získat hodnotu AutoInc."));
        if (own)
            TDB::Commit(DataBase);
        return key;
    } catch (const std::exception&) {
        // Only a transaction opened here is rolled back; an enclosing one is left for its owner to
        // end.
        if (own) {
            try {
                TDB::Rollback(DataBase);
            } catch (const std::exception&) {
            }
        }
        // Every failure, including the DbError above, leaves as one DbError with the same message.
        throw DbError(QStringLiteral("Nelze získat hodnotu AutoInc."));
    }
}

// Maps a table name, compared exactly and case-sensitively, to its dataset; the two arrays are
// parallel, and the list also holds EPKS and EVKS. Other names give nullptr.
Dataset* TData::QuestionnaireTable(const QString& tableName) const {
    static const char* names[] = {"KS",     "EPKS",   "EVKS",   "SPOLUP",   "MZN", "MZT",
                                  "PRIPLAT", "ODMENY", "PRDOBA", "PREKAZKY", "SF",  "ZAMEST"};
    Dataset* const datasets[] = {TblKS,      TblEPKS,   TblEVKS,   TblSPOLUP,   TblMZN, TblMZT,
                                 TblPRIPLAT, TblODMENY, TblPRDOBA, TblPREKAZKY, TblSF,  TblZAMEST};
    for (size_t i = 0; i < std::size(names); ++i)
        if (tableName == QLatin1String(names[i]))
            return datasets[i];
    return nullptr;
}

// Returns the subject type for a key text of id and installation, or 0 when the text is null or
// cannot be parsed, the database is closed, no row or a null type is found, or any error is
// thrown.
int TData::SubjectTypeOf(const QVariant& keyText) {
    if (!keyText.isValid() || keyText.isNull())
        return 0;
    const auto key = KeyText::ParsePair(keyText.toString());
    if (!key || !DataBase->isOpen())
        return 0;
    try {
        Statement stmt = DataBase->prepare(QStringLiteral("SELECT ID_TYPSUBJ FROM SUBJ WHERE ID_SUBJ=? AND ID_INST_SUBJ=?"));
        // The id and installation parsed from the key text fill the two parameters in order.
        stmt.bind(1, key->id);
        stmt.bind(2, key->installation);
        if (!stmt.step() || stmt.isNull(0))
            return 0;
        bool ok = false;
        const qlonglong v = stmt.value(0).toLongLong(&ok);
        return ok ? int(v) : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

namespace {

// Writes a picked key into the two columns of the current TblEPKS row; true when either changed.
bool assignPair(Dataset* epks, const QVariant& keyText, const QString& idField, const QString& instField,
                KeyText::Pair* pair) {
    // A null or unparseable key leaves the dataset as it is and reports no change.
    if (!keyText.isValid() || keyText.isNull())
        return false;
    const auto key = KeyText::ParsePair(keyText.toString());
    if (!key)
        return false;
    *pair = *key;
    // Puts the current row into edit state when it is not already editing or inserting.
    if (!epks->isEditing())
        epks->edit();
    bool changed = false;
    Field* id = epks->fieldByName(idField);
    Field* inst = epks->fieldByName(instField);
    // Compared as text, so a field already holding the same number is not rewritten.
    if (id->asString() != QString::number(key->id)) {
        id->setValue(key->id);
        changed = true;
    }
    if (inst->asString() != QString::number(key->installation)) {
        inst->setValue(key->installation);
        changed = true;
    }
    return changed;
}

} // namespace

// Writes the picked union organisation into ID_ZOOS and ID_INST_ZOOS; the parsed pair is not used
// further.
bool TData::AssignUnionOrganisation(const QVariant& keyText) {
    KeyText::Pair pair;
    return assignPair(TblEPKS, keyText, QStringLiteral("ID_ZOOS"), QStringLiteral("ID_INST_ZOOS"), &pair);
}

// Writes the picked employer into ID_SUBJ and ID_INST_SUBJ and, when the subject type is still
// empty, copies it from TblSUBJ.
bool TData::AssignEmployer(const QVariant& keyText) {
    KeyText::Pair pair;
    const bool changed = assignPair(TblEPKS, keyText, QStringLiteral("ID_SUBJ"), QStringLiteral("ID_INST_SUBJ"), &pair);
    // When assignPair returned early the dataset may not be editing, so nothing more is written.
    if (!TblEPKS->isEditing())
        return changed;
    Field* type = TblEPKS->fieldByName(QStringLiteral("ID_TYPSUBJ"));
    // The key text is parsed again because pair is filled only when parsing succeeded; the return
    // value counts only the id fields, not a change of type.
    if (type->isNull() && keyText.isValid() && !keyText.isNull() && KeyText::ParsePair(keyText.toString()))
        type->setValue(TblSUBJ->lookup(QStringLiteral("ID_SUBJ;ID_INST_SUBJ"), {pair.id, pair.installation},
                                       QStringLiteral("ID_TYPSUBJ")));
    return changed;
}

// True when the installation differs from this one; a null value, or a text or value that is not
// an integer, also counts as foreign. Example: 7 with InstallationId 7 gives false.
bool TData::IsForeignRecord(const QVariant& installation) {
    if (!installation.isValid() || installation.isNull())
        return true;
    bool ok = false;
    qlonglong v = 0;
    // Text goes through KeyText::ParseInteger; other types convert directly.
    if (installation.typeId() == QMetaType::QString) {
        const auto parsed = KeyText::ParseInteger(installation.toString());
        ok = parsed.has_value();
        v = parsed.value_or(0);
    } else {
        v = installation.toLongLong(&ok);
    }
    return !ok || v != InstallationId();
}

// A view without a dataset or without its installation field counts as not foreign, unlike a null
// installation value.
bool TData::IsForeignRow(const ListView& view, int row) {
    if (!view.dataset)
        return false;
    const Field* f = view.dataset->findField(view.installationFieldName);
    if (!f)
        return false;
    return IsForeignRecord(view.dataset->valueAt(row, f->index()));
}

// ------------------------------------------------------------------------------------------------
// Agreement content

void TData::NewQuestionnaire() {
    // AfterInsert stamps ID_INST_KS on the new agreement row, and that value is copied to the new
    // row of each other questionnaire dataset.
    TblKS->append();
    const QVariant inst = TblKS->fieldByName(QStringLiteral("ID_INST_KS"))->value();
    // Starts at 1 because TblKS, at index 0, was appended above.
    for (size_t i = 1; i < m_questionnaire.size(); ++i) {
        Dataset* ds = m_questionnaire[i];
        ds->append();
        ds->fieldByName(QStringLiteral("ID_INST_KS"))->setValue(inst);
    }
}

// Appends to each questionnaire dataset a copy of its row for the given agreement; the copies stay
// unsaved.
void TData::CopyQuestionnaire(qlonglong ID_KS, qlonglong ID_INST_KS) {
    for (Dataset* ds : m_questionnaire)
        CopyTableData(ds, ID_KS, ID_INST_KS);
}

// Finds the source row by ID_KS;ID_INST_KS, reads every field value by row index, appends a row
// and copies the values into it. Throws DbError when the row is not found.
void TData::CopyTableData(Dataset* table, qlonglong ID_KS, qlonglong ID_INST_KS) {
    log(QStringLiteral("CopyTableData ") + table->name());
    log(QStringLiteral("ID_KS ") + QString::number(ID_KS));
    log(QStringLiteral("zjisteni vsech poli v datasetu"));
    QStringList names;
    for (int i = 0; i < table->fieldCount(); ++i)
        names << table->field(i)->name();
    const QString fieldList = names.join(QLatin1Char(','));
    Q_UNUSED(fieldList);
    log(QStringLiteral("zjisteni vsech hodnot urceneho zaznamu"));
    const int row = table->indexOf(QStringLiteral("ID_KS;ID_INST_KS"), {ID_KS, ID_INST_KS});
    QVariantList values;
    if (row >= 0)
        for (int i = 0; i < table->fieldCount(); ++i)
            values << table->valueAt(row, i);
    // Both lists follow the field order, so value i belongs to field i below.
    if (row < 0 || values.size() != names.size())
        throw DbError(QStringLiteral("Nezdařilo se hledání zdrojového záznamu"));
    log(QStringLiteral("DataSet.Append"));
    // On TblKS, AfterInsert runs here and stamps the new installation.
    table->append();
    log(QStringLiteral("prekopirovani hodnot"));
    for (int i = 0; i < table->fieldCount(); ++i) {
        Field* f = table->field(i);
        // Calculated, lookup and read-only fields are not copied.
        if (f->kind() != FieldKind::Data || f->isReadOnly())
            continue;
        // The agreement key is not copied, so the new row gets its key on save.
        if (f->name() == QLatin1String("ID_KS") || f->name() == QLatin1String("ID_INST_KS"))
            continue;
        f->setValue(values.at(i));
    }
    log(QStringLiteral("ukonceno kopirovani"));
}

// Moves each questionnaire dataset to the agreement's row; stops at the first dataset without it,
// leaving the earlier ones moved.
bool TData::LocateAgreement(qlonglong ID_KS, qlonglong ID_INST_KS) {
    const QVariantList key{ID_KS, ID_INST_KS};
    for (Dataset* ds : m_questionnaire)
        if (!ds->locate(QStringLiteral("ID_KS;ID_INST_KS"), key))
            return false;
    return true;
}

// A row that is inserted but not yet edited also counts as modified.
bool TData::IsQuestionnaireModified() const {
    for (Dataset* ds : m_questionnaire)
        if (ds->isModified() || ds->state() == DatasetState::Insert)
            return true;
    return false;
}

// Saves the agreement and its questionnaire rows in one transaction; returns false when a guard
// aborted silently and rethrows any other error after restoring the edits.
bool TData::SaveQuestionnaire() {
    if (!DataBase->isOpen())
        throw DbError(QStringLiteral("Databáze není připojena."));
    // What the user has typed, put back as it was when the save fails: the transaction is rolled back
    // in the file, and the rows the datasets had already taken over must not stand as saved.
    std::vector<std::pair<Dataset*, Dataset::PendingEdit>> pending;
    // Snapshots are taken before anything is posted, so restore can put back every dataset.
    for (Dataset* ds : m_questionnaire)
        pending.emplace_back(ds, ds->pendingEdit());
    // TblEPKS is saved with the agreement only while it is open.
    if (TblEPKS->isActive())
        pending.emplace_back(TblEPKS, TblEPKS->pendingEdit());
    // Captures by reference, so it sees all snapshots taken above.
    const auto restore = [&pending] {
        for (auto& [ds, edit] : pending)
            ds->restorePendingEdit(edit);
    };
    // A new content receives its key in a short transaction of its own, committed before the save: a
    // failed save does not take the counter back, so the next try draws a fresh key.
    if (TblKS->state() == DatasetState::Insert && TblKS->fieldByName(QStringLiteral("ID_KS"))->isNull())
        TblKS->fieldByName(QStringLiteral("ID_KS"))->setValue(NextKey(QStringLiteral("KS")));

    // Started outside the try: a failure here leaves the edits as they are and needs no rollback.
    TDB::StartTransaction(DataBase, IsolationLevel::ReadCommitted);
    try {
        // TblKS is posted first so that its key and installation can be read and written into the
        // other rows.
        if (TblKS->isEditing())
            TblKS->post();
        const QVariant id = TblKS->fieldByName(QStringLiteral("ID_KS"))->value();
        const QVariant inst = TblKS->fieldByName(QStringLiteral("ID_INST_KS"))->value();
        for (size_t i = 1; i < m_questionnaire.size(); ++i) {
            Dataset* ds = m_questionnaire[i];
            // Each row, new or existing, gets the agreement's key before it is posted.
            ds->edit();
            ds->fieldByName(QStringLiteral("ID_KS"))->setValue(id);
            ds->fieldByName(QStringLiteral("ID_INST_KS"))->setValue(inst);
            ds->post();
        }
        // A registration is posted only while being edited or when TblEPKS has rows.
        if (TblEPKS->isActive() && (TblEPKS->isEditing() || !TblEPKS->isEmpty())) {
            TblEPKS->edit();
            TblEPKS->fieldByName(QStringLiteral("ID_KS"))->setValue(id);
            TblEPKS->fieldByName(QStringLiteral("ID_INST_KS"))->setValue(inst);
            TblEPKS->post();
        }
        TDB::Commit(DataBase);
        return true;
    } catch (...) {
        try {
            // An error from the rollback itself is ignored so that the edits are still restored.
            TDB::Rollback(DataBase);
        } catch (const std::exception&) {
        }
        restore();
        try {
            // Rethrows the caught error; a SilentAbort, already shown to the user, becomes false
            // and any other error reaches the caller.
            throw;
        } catch (const SilentAbort&) {
            return false;
        }
    }
}

// Drops the unsaved edits of every questionnaire dataset, and of TblEPKS only while it is editing.
void TData::CancelQuestionnaire() {
    for (Dataset* ds : m_questionnaire)
        ds->cancel();
    if (TblEPKS->isEditing())
        TblEPKS->cancel();
}

} // namespace mero

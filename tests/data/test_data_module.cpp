/*
 * Tests TData, the data module, on a small fixture database that openFixture opens inside each
 * test's own QTemporaryDir, so no state passes from one test to the next. The tests cover opening
 * the datasets and the key texts joined by 0x1F. They also cover saving, copying, discarding and
 * failing to save an agreement across the questionnaire tables, key drawing from the AUTOINC
 * counter table, and the creator rule that refuses changes to rows of another installation.
 * Failures are forced with SQLite triggers that RAISE(ABORT) and are dropped again to show a retry
 * succeeds. Rows of installation 99999 belong to this installation, and rows of 12345 belong to
 * another. The rounding helpers of TMath close the file.
 */
#include "data_fixture.h"

#include "data/connection.h"
#include "data/data_module.h"
#include "data/errors.h"
#include "data/key_text.h"
#include "data/math_utils.h"
#include "data/sql_utils.h"
#include "support/test_support.h"

#include <QtTest>

using namespace mero;
using namespace mero::test;

namespace {

// Separator between the parts of a key text, e.g. "1" + US + "99999" for key 1 of installation
// 99999; the createdFields rows write it as '|'.
const QChar US(0x1F);

// Returns the first column of the first row as an integer; used both for count(*) and for reading
// a counter value out of AUTOINC.
qlonglong count(Connection* c, const QString& sql) {
    return TDB::QueryValue(c, sql).toLongLong();
}

// Appends a registration for employer 1 / organisation 1, as the new-agreement dialog does.
void appendRegistration(TData& data, int year) {
    // Leaves TblEPKS in insert state with the year set. Both Assign calls must report a change, so
    // the fixture needs organisation 1 and employer 1 of installation 99999.
    data.TblEPKS->append();
    data.TblEPKS->fieldByName(QStringLiteral("ROK"))->setValue(year);
    QVERIFY(data.AssignUnionOrganisation(QString(QStringLiteral("1")) + US + QStringLiteral("99999")));
    QVERIFY(data.AssignEmployer(QString(QStringLiteral("1")) + US + QStringLiteral("99999")));
}

} // namespace

// Most tests open a fresh fixture copy; questionnaireTable and the rounding tests need no
// database.
class TestDataModule : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void createFieldsAndOpenAll();
    void calculatedKeyTexts();
    void createdFields_data();
    void createdFields();
    void newAgreementSavedCompletely();
    void newAgreementDiscardedLeavesNothing();
    void saveFailureKeepsEveryAnswer();
    void saveRetryDrawsAFreshKey();
    void editFailureKeepsTheEdits();
    void saveRefusedByCreatorRule();
    void copyAgreement();
    void copyWithMissingRowRaises();
    void locateAgreement();
    void nextKey();
    void nextKeyWithoutCounterRow();
    void gapAfterFailedPost();
    void creatorRule();
    void creatorRuleWithNullInstallation();
    void installationZeroMakesOwnRowsForeign();
    void registrationDatasetsGuards_data();
    void registrationDatasetsGuards();
    void subjectTypeOf_data();
    void subjectTypeOf();
    void assignEmployerFillsType();
    void refreshCascades();
    void epksWrittenThroughStatements();
    void questionnaireTable_data();
    void questionnaireTable();
    void roundHalfAway_data();
    void roundHalfAway();
    void roundTo_data();
    void roundTo();
};

// All datasets must open, and lookup and calculated fields must show code-and-name texts on the
// first fixture rows.
void TestDataModule::createFieldsAndOpenAll() {
    QTemporaryDir dir;
    auto data = openFixture(dir);
    QVERIFY(data);
    for (Dataset* ds : data->AllDatasets())
        QVERIFY2(ds->isActive(), qPrintable(ds->name()));
    // The module creates 31 datasets in all, and this count changes with its dataset list.
    QCOMPARE(data->AllDatasets().size(), size_t(31));
    QCOMPARE(data->TblEPKS->recordCount(), 3);
    QCOMPARE(data->TblForma->fieldByName(QStringLiteral("KOD"))->asString(), QStringLiteral("112"));
    // On TblODVINTER2 the parent column is a lookup field that shows the parent's code and name
    // rather than its key.
    Field* odv2 = data->TblODVINTER2->fieldByName(QStringLiteral("ODVINTER1"));
    QCOMPARE(odv2->kind(), FieldKind::Lookup);
    QCOMPARE(odv2->asString(), QStringLiteral("A Hutnictví"));
    QCOMPARE(data->TblZOOS->fieldByName(QStringLiteral("SVAZ"))->asString(), QStringLiteral("OS KOVO"));
    QCOMPARE(data->TblNUTS4->fieldByName(QStringLiteral("NUTS3"))->asString(), QStringLiteral("CZ010 Hlavní město Praha"));
    QCOMPARE(data->TblNUTS4->fieldByName(QStringLiteral("KODNAZEV"))->asString(), QStringLiteral("CZ0100 Praha"));
    // The NACE code-and-name field is 510 wide, against 110 for the other code lists in
    // createdFields_data.
    QCOMPARE(data->TblNACE->fieldByName(QStringLiteral("KODNAZEV"))->size(), 510);
    QCOMPARE(data->TblEVKS->fieldByName(QStringLiteral("POPIS"))->asString(),
             QStringLiteral("OS KOVO (Hutnictví) - Svaz průmyslu"));
    // CT is read as a decimal: 1.5 on the first SF row and 5.0 on the next.
    QCOMPARE(data->TblSF->fieldByName(QStringLiteral("CT"))->type(), FieldType::Decimal);
    QCOMPARE(data->TblSF->fieldByName(QStringLiteral("CT"))->asFloat(), 1.5);
    data->TblSF->next();
    QCOMPARE(data->TblSF->fieldByName(QStringLiteral("CT"))->asFloat(), 5.0);
    // The detail of the first registration lists both registrations that share its content.
    QCOMPARE(data->TblSharedEPKS->recordCount(), 2);
}

// Key texts join the key parts with US, and a NULL part becomes an empty text.
void TestDataModule::calculatedKeyTexts() {
    QTemporaryDir dir;
    auto data = openFixture(dir);
    QVERIFY(data->TblZOOS->locate(QStringLiteral("ID_ZOOS"), {2}));
    // Row 2 of ZOOS has key 2 of installation 99999, so its text is "2" + US + "99999".
    QCOMPARE(data->TblZOOS->fieldByName(QStringLiteral("ID_ZOOS_INST"))->asString(), QStringLiteral("2") + US + QStringLiteral("99999"));
    // NULL parts are empty texts.
    QCOMPARE(data->TblZOOS->fieldByName(QStringLiteral("ID_ODVINTER2"))->asString(), QStringLiteral("2") + US + US);
    QVERIFY(data->TblKS->locate(QStringLiteral("ID_KS"), {2}));
    // Both parts of this key are NULL on KS row 2, so the text is the separator alone.
    QCOMPARE(data->TblKS->fieldByName(QStringLiteral("ID_KS_VKS_INST"))->asString(), QString(US));
    // A new row has the key text 0x1F alone until it gets its key.
    data->TblZOOS->append();
    // On append the installation is already 99999 while the key is still NULL, which gives an
    // empty first part.
    QCOMPARE(data->TblZOOS->fieldByName(QStringLiteral("ID_ZOOS_INST"))->asString(), QString(US) + QStringLiteral("99999"));
    // Cancelled so the half-made row is never posted.
    data->TblZOOS->cancel();
}

// Each row names a dataset and an added field, whether it is a lookup or calculated, its width,
// and the text it shows on the dataset's first row.
void TestDataModule::createdFields_data() {
    QTest::addColumn<QString>("dataset");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("lookup");
    QTest::addColumn<int>("width");
    // The value on the dataset's first fixture row; 0x1F is written as '|'.
    QTest::addColumn<QString>("value");
    // The row name is "dataset.field", e.g. "TblZOOS.SVAZ".
    const auto row = [](const char* ds, const char* field, bool lookup, int width, const char* value) {
        QTest::newRow(qPrintable(QStringLiteral("%1.%2").arg(QLatin1String(ds), QLatin1String(field))))
            << QString::fromLatin1(ds) << QString::fromLatin1(field) << lookup << width
            << QString::fromUtf8(value);
    };
    row("TblODVINTER1", "ID_ODVINTER1", false, 31, "1|A");
    row("TblODVINTER1", "KODNAZEV", false, 40, "A Hutnictví");
    row("TblODVINTER1", "SVAZ", true, 100, "OS KOVO");
    row("TblODVINTER2", "ID_ODVINTER2", false, 42, "1|A|01");
    row("TblODVINTER2", "KODNAZEV", false, 40, "01 Výroba železa");
    row("TblODVINTER2", "ODVINTER1", true, 40, "A Hutnictví");
    row("TblODVINTER2", "SVAZ", true, 100, "OS KOVO");
    row("TblREGINTER", "ID_REGINTER", false, 31, "1|R1");
    row("TblREGINTER", "KODNAZEV", false, 40, "R1 Morava");
    row("TblREGINTER", "SVAZ", true, 100, "OS KOVO");
    row("TblCININTER", "ID_CININTER", false, 31, "1|C1");
    row("TblCININTER", "KODNAZEV", false, 40, "C1 Velké podniky");
    row("TblCININTER", "SVAZ", true, 100, "OS KOVO");
    row("TblZOOS", "ID_ZOOS_INST", false, 41, "1|99999");
    row("TblZOOS", "ID_ODVINTER1", false, 31, "1|A");
    row("TblZOOS", "ID_ODVINTER2", false, 42, "1|A|01");
    // The region of ZOOS row 1 is NULL, so only "1" and the separator remain.
    row("TblZOOS", "ID_REGINTER", false, 31, "1|");
    row("TblZOOS", "ID_CININTER", false, 31, "1|");
    row("TblZOOS", "SVAZ", true, 100, "OS KOVO");
    row("TblKATP", "KODNAZEV", false, 110, "1 do 50");
    row("TblNUTS4", "KODNAZEV", false, 110, "CZ0100 Praha");
    row("TblDRVLST", "KODNAZEV", false, 110, "1 soukromé");
    row("TblForma", "KODNAZEV", false, 110, "112 Společnost s ručením omezeným");
    row("TblOKEC", "KODNAZEV", false, 110, "27.10 Výroba železa");
    row("TblNACE", "KODNAZEV", false, 510, "24.10 Výroba surového železa");
    row("TblTYPSUBJ", "KODNAZEV", false, 110, "1 Podnikatelská sféra");
    row("TblSUBJ", "ID_SUBJ_INST", false, 41, "1|99999");
    row("TblSUBJ", "SVAZ", true, 100, "OS KOVO");
    row("TblKS", "ID_KS_VKS_INST", false, 41, "50|1");
    row("TblEVKS", "ID_KS_INST", false, 41, "50|1");
}

// Finds the dataset by name, then checks kind, type, width and first-row text of the added field.
void TestDataModule::createdFields() {
    QFETCH(QString, dataset);
    QFETCH(QString, field);
    QFETCH(bool, lookup);
    QFETCH(int, width);
    QFETCH(QString, value);
    QTemporaryDir dir;
    auto data = openFixture(dir);
    Dataset* ds = nullptr;
    for (Dataset* d : data->AllDatasets())
        if (d->name() == dataset)
            ds = d;
    QVERIFY(ds);
    // Moves to the first row, because the expected values are those of the first fixture row.
    ds->first();
    Field* f = ds->fieldByName(field);
    // Every field that is not a lookup is expected to be calculated, and all of them are text.
    QCOMPARE(f->kind(), lookup ? FieldKind::Lookup : FieldKind::Calculated);
    QCOMPARE(f->type(), FieldType::Text);
    QCOMPARE(f->size(), width);
    // Turns each '|' of the expected text back into the 0x1F separator before comparing.
    QCOMPARE(f->asString(), QString(value).replace(QLatin1Char('|'), US));
    // The source columns stay beside the added fields.
    QVERIFY(ds->findField(QStringLiteral("NAZEV")) || ds->findField(QStringLiteral("ID_KS")));
}

// A new agreement is written to every questionnaire table and to EPKS in one save, under a key
// drawn at save time.
void TestDataModule::newAgreementSavedCompletely() {
    QTemporaryDir dir;
    auto data = openFixture(dir);
    Connection* c = data->DataBase;
    appendRegistration(*data, 2011);
    // Starts a pending row in each questionnaire dataset for the registration appended just above.
    data->NewQuestionnaire();
    // Starts at index 1, so the first questionnaire dataset is not checked here. Every other one
    // already carries installation 99999 and no ID_KS.
    for (size_t i = 1; i < data->QuestionnaireDatasets().size(); ++i) {
        Dataset* ds = data->QuestionnaireDatasets()[i];
        QCOMPARE(ds->fieldByName(QStringLiteral("ID_INST_KS"))->value(), QVariant(qlonglong(99999)));
        QVERIFY(ds->fieldByName(QStringLiteral("ID_KS"))->isNull());
    }
    // A freshly started questionnaire counts as modified before anything is typed.
    QVERIFY(data->IsQuestionnaireModified());
    // Typed with a decimal comma; "123,5" is read back from the file below as 123.5.
    data->TblMZN->fieldByName(QStringLiteral("MZN1"))->setAsString(QStringLiteral("123,5"));
    QVERIFY(data->SaveQuestionnaire());
    QVERIFY(!data->IsQuestionnaireModified());
    // The save leaves no transaction open on the connection.
    QVERIFY(!c->inTransaction());
    // KS counter was 2: the new content key is 3.
    for (const char* t : {"KS", "SPOLUP", "MZN", "MZT", "PRIPLAT", "ODMENY", "PRDOBA", "PREKAZKY", "SF", "ZAMEST"})
        QVERIFY2(count(c, QStringLiteral("SELECT count(*) FROM %1 WHERE ID_KS = 3 AND ID_INST_KS = 99999").arg(QLatin1String(t))) == 1, t);
    // The registration is stored with the drawn content key 3, the year typed, subject type 1
    // taken from employer 1, and this installation.
    QCOMPARE(count(c, QStringLiteral("SELECT count(*) FROM EPKS WHERE ID_KS = 3 AND ID_INST_KS = 99999 AND ROK = 2011 "
                                     "AND ID_TYPSUBJ = 1 AND ID_INST_EPKS = 99999")), 1);
    QCOMPARE(TDB::QueryValue(c, QStringLiteral("SELECT MZN1 FROM MZN WHERE ID_KS = 3")).toDouble(), 123.5);
    // The list re-read the row with the identifier the database gave it and stands on it.
    QCOMPARE(data->TblEPKS->recordCount(), 4);
    // The fixture holds three registrations, so the new one is the fourth: the list has 4 rows and
    // the file gave ID_EPKS 4.
    QCOMPARE(data->TblEPKS->fieldByName(QStringLiteral("ID_EPKS"))->asInteger(), 4);
    QCOMPARE(data->TblEPKS->fieldByName(QStringLiteral("ROK"))->asInteger(), 2011);
    // Content key 3 is new, so only the new registration shares it.
    QCOMPARE(data->TblSharedEPKS->recordCount(), 1);
    // Saving again writes the same rows, no duplicates.
    QVERIFY(data->SaveQuestionnaire());
    // SPOLUP had two fixture rows, and one saved row makes 3. The KS counter stays at 3, so the
    // second save drew no new key.
    QCOMPARE(count(c, QStringLiteral("SELECT count(*) FROM SPOLUP")), 3);
    QCOMPARE(count(c, QStringLiteral("SELECT HODNOTA FROM AUTOINC WHERE TABULKA = 'KS'")), 3);
}

// Cancelling a new agreement writes nothing and draws no key.
void TestDataModule::newAgreementDiscardedLeavesNothing() {
    QTemporaryDir dir;
    auto data = openFixture(dir);
    Connection* c = data->DataBase;
    appendRegistration(*data, 2011);
    data->NewQuestionnaire();
    // Types an answer so that there is a pending change to throw away.
    data->TblSPOLUP->fieldByName(QStringLiteral("SPOLUP1"))->setValue(true);
    data->CancelQuestionnaire();
    QVERIFY(!data->IsQuestionnaireModified());
    QVERIFY(!data->TblEPKS->isEditing());
    // The fixture holds 3 KS rows and 2 rows in each other listed table. After the cancel the file
    // counts are unchanged.
    for (const char* t : {"KS", "SPOLUP", "MZN", "SF", "ZAMEST"})
        QCOMPARE(count(c, QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(t))), qlonglong(QByteArray(t) == "KS" ? 3 : 2));
    QCOMPARE(count(c, QStringLiteral("SELECT count(*) FROM EPKS")), 3);
    // The datasets show the same counts as the file, so the pending rows are gone from them as
    // well.
    QCOMPARE(data->TblKS->recordCount(), 3);
    QCOMPARE(data->TblSPOLUP->recordCount(), 2);
    QCOMPARE(data->TblEPKS->recordCount(), 3);
    // The counter is still 2: a key is drawn only by the save, never by NewQuestionnaire.
    QCOMPARE(count(c, QStringLiteral("SELECT HODNOTA FROM AUTOINC WHERE TABULKA = 'KS'")), 2);
}

// A save that fails part-way writes nothing of the agreement to the file, but keeps every typed
// answer pending so a later save can store it.
void TestDataModule::saveFailureKeepsEveryAnswer() {
    QTemporaryDir dir;
    auto data = openFixture(dir);
    Connection* c = data->DataBase;
    // A write that fails part-way through the save, as on a full disk.
    TDB::Execute(
        c, QStringLiteral(
               "CREATE TRIGGER NOZAMEST BEFORE INSERT ON ZAMEST BEGIN SELECT RAISE(ABORT, 'disk'); END"));
    // The registration is appended after the trigger is created, so the ZAMEST insert of this save
    // is the one that aborts.
    appendRegistration(*data, 2011);
    data->NewQuestionnaire();
    data->TblMZN->fieldByName(QStringLiteral("MZN1"))->setAsString(QStringLiteral("123,5"));
    data->TblSPOLUP->fieldByName(QStringLiteral("SPOLUP1"))->setValue(true);
    // Remembers the KS row so the test can check the failed save left the dataset on it.
    const int ksRow = data->TblKS->recNo();
    // The trigger's RAISE(ABORT) comes out of the save as a DbError.
    QVERIFY_THROWS_EXCEPTION(DbError, data->SaveQuestionnaire());
    QVERIFY(!c->inTransaction());
    // Nothing of the agreement is in the file; the key drawn for it stays drawn.
    QCOMPARE(count(c, QStringLiteral("SELECT count(*) FROM KS")), 3);
    QCOMPARE(count(c, QStringLiteral("SELECT count(*) FROM SPOLUP")), 2);
    QCOMPARE(count(c, QStringLiteral("SELECT count(*) FROM MZN")), 2);
    QCOMPARE(count(c, QStringLiteral("SELECT count(*) FROM EPKS")), 3);
    // The counter moved from 2 to 3 during the failed save and is not set back, so key 3 is used
    // up.
    QCOMPARE(count(c, QStringLiteral("SELECT HODNOTA FROM AUTOINC WHERE TABULKA = 'KS'")), 3);
    // Every answer is still pending where it was typed, on the same rows.
    QVERIFY(data->IsQuestionnaireModified());
    // Every questionnaire dataset is back in insert state, including the ones whose rows were sent
    // before ZAMEST failed.
    for (Dataset* ds : data->QuestionnaireDatasets())
        QVERIFY2(ds->state() == DatasetState::Insert, qPrintable(ds->name()));
    QCOMPARE(data->TblKS->recNo(), ksRow);
    // The drawn key is taken off the pending row again; the retry below therefore draws a new one.
    QVERIFY(data->TblKS->fieldByName(QStringLiteral("ID_KS"))->isNull());
    QCOMPARE(data->TblMZN->fieldByName(QStringLiteral("MZN1"))->asFloat(), 123.5);
    QCOMPARE(data->TblSPOLUP->fieldByName(QStringLiteral("SPOLUP1"))->value(), QVariant(true));
    // The registration is pending again too, with its typed year.
    QCOMPARE(data->TblEPKS->state(), DatasetState::Insert);
    QCOMPARE(data->TblEPKS->fieldByName(QStringLiteral("ROK"))->asInteger(), 2011);

    // Once the cause is gone, the next save stores it all under a fresh key.
    TDB::Execute(c, QStringLiteral("DROP TRIGGER NOZAMEST"));
    // The retry after the trigger is dropped succeeds and clears the modified flag.
    QVERIFY(data->SaveQuestionnaire());
    QVERIFY(!data->IsQuestionnaireModified());
    // Every table now has the agreement under key 4, the key after the used-up 3.
    for (const char* t :
         {"KS", "SPOLUP", "MZN", "MZT", "PRIPLAT", "ODMENY", "PRDOBA", "PREKAZKY", "SF", "ZAMEST"})
        QVERIFY2(count(c, QStringLiteral("SELECT count(*) FROM %1 WHERE ID_KS = 4 AND ID_INST_KS = 99999")
                              .arg(QLatin1String(t))) == 1,
                 t);
    QCOMPARE(TDB::QueryValue(c, QStringLiteral("SELECT MZN1 FROM MZN WHERE ID_KS = 4")).toDouble(), 123.5);
    QCOMPARE(count(c, QStringLiteral("SELECT count(*) FROM EPKS WHERE ID_KS = 4 AND ROK = 2011")), 1);
    // Three fixture rows plus the new one make 4; no row has key 3.
    QCOMPARE(count(c, QStringLiteral("SELECT count(*) FROM KS")), 4);
}

// A counter that is behind the keys in the file makes the first save collide. The save fails, and
// the retry succeeds with the next key.
void TestDataModule::saveRetryDrawsAFreshKey() {
    QTemporaryDir dir;
    auto data = openFixture(dir);
    Connection* c = data->DataBase;
    // The counter is behind the keys in the file: the first key drawn (2) is taken.
    TDB::Execute(c, QStringLiteral("UPDATE AUTOINC SET HODNOTA = 1 WHERE TABULKA = 'KS'"));
    appendRegistration(*data, 2011);
    data->NewQuestionnaire();
    data->TblMZN->fieldByName(QStringLiteral("MZN1"))->setAsString(QStringLiteral("7"));
    // With the counter set to 1, the save draws 2, which KS row 2 already has, and it fails.
    QVERIFY_THROWS_EXCEPTION(DbError, data->SaveQuestionnaire());
    // The failed save left no KS row behind.
    QCOMPARE(count(c, QStringLiteral("SELECT count(*) FROM KS")), 3);
    QVERIFY(data->IsQuestionnaireModified());
    // The retry draws 3, which is free, and stores both the answer and the registration under it.
    QVERIFY(data->SaveQuestionnaire());
    QCOMPARE(count(c, QStringLiteral("SELECT count(*) FROM MZN WHERE ID_KS = 3 AND MZN1 = 7")), 1);
    QCOMPARE(count(c, QStringLiteral("SELECT count(*) FROM EPKS WHERE ID_KS = 3 AND ROK = 2011")), 1);
    // The agreement saved before is untouched.
    QCOMPARE(count(c, QStringLiteral("SELECT count(*) FROM SPOLUP WHERE ID_KS = 2")), 1);
}

// When a save of edits to an existing agreement fails, the file keeps the old values and the
// datasets keep the typed ones, still in edit state.
void TestDataModule::editFailureKeepsTheEdits() {
    QTemporaryDir dir;
    auto data = openFixture(dir);
    Connection* c = data->DataBase;
    // Puts every questionnaire dataset on agreement 1 before editing.
    QVERIFY(data->LocateAgreement(1, 99999));
    const QVariant before = TDB::QueryValue(c, QStringLiteral("SELECT MZN1 FROM MZN WHERE ID_KS = 1"));
    TDB::Execute(
        c, QStringLiteral("CREATE TRIGGER NOSF BEFORE UPDATE ON SF BEGIN SELECT RAISE(ABORT, 'disk'); END"));
    // Edits two tables, so that the MZN update is sent in the same save that fails on SF.
    data->TblMZN->edit();
    data->TblMZN->fieldByName(QStringLiteral("MZN1"))->setAsString(QStringLiteral("99,25"));
    data->TblSF->edit();
    data->TblSF->fieldByName(QStringLiteral("CT1"))->setAsString(QStringLiteral("2,5"));
    // The trigger on SF updates aborts the save.
    QVERIFY_THROWS_EXCEPTION(DbError, data->SaveQuestionnaire());
    // The edit of SF stays pending with its typed value.
    QCOMPARE(data->TblSF->state(), DatasetState::Edit);
    QCOMPARE(data->TblSF->fieldByName(QStringLiteral("CT1"))->asFloat(), 2.5);
    // The file holds the old value, the dataset the typed one, still pending; the row the dataset holds
    // is the stored one again, so cancelling gives back what the file holds.
    QCOMPARE(TDB::QueryValue(c, QStringLiteral("SELECT MZN1 FROM MZN WHERE ID_KS = 1")), before);
    // The MZN edit stays pending too, although its update had been sent before SF failed.
    QCOMPARE(data->TblMZN->state(), DatasetState::Edit);
    QCOMPARE(data->TblMZN->fieldByName(QStringLiteral("MZN1"))->asFloat(), 99.25);
    data->TblMZN->cancel();
    QCOMPARE(data->TblMZN->fieldByName(QStringLiteral("MZN1"))->asFloat(), before.toDouble());
    // Types the edit again after the cancel, so the retry has a pending MZN change to write.
    data->TblMZN->edit();
    data->TblMZN->fieldByName(QStringLiteral("MZN1"))->setAsString(QStringLiteral("99,25"));
    TDB::Execute(c, QStringLiteral("DROP TRIGGER NOSF"));
    // The retry, with the trigger gone, stores the typed value.
    QVERIFY(data->SaveQuestionnaire());
    QCOMPARE(TDB::QueryValue(c, QStringLiteral("SELECT MZN1 FROM MZN WHERE ID_KS = 1")).toDouble(), 99.25);
}

// The creator rule refuses a save that changes another installation's agreement. The save returns
// false instead of throwing, and it keeps the edits.
void TestDataModule::saveRefusedByCreatorRule() {
    QTemporaryDir dir;
    auto data = openFixture(dir);
    RecordingSink sink;
    // Moves agreement 2 in KS and SPOLUP to installation 12345, so it belongs to another
    // installation.
    TDB::Execute(data->DataBase, QStringLiteral("UPDATE KS SET ID_INST_KS = 12345 WHERE ID_KS = 2; "
                                                "UPDATE SPOLUP SET ID_INST_KS = 12345 WHERE ID_KS = 2"));
    // Re-reads KS so that the dataset holds the new installation value.
    data->TblKS->refresh();
    QVERIFY(data->LocateAgreement(1, 99999));
    // Goes straight to agreement 2 in KS and SPOLUP by their composite key after the locate of
    // agreement 1.
    QVERIFY(data->TblKS->locate(QStringLiteral("ID_KS;ID_INST_KS"), {2, 12345}));
    QVERIFY(data->TblSPOLUP->locate(QStringLiteral("ID_KS;ID_INST_KS"), {2, 12345}));
    data->TblKS->edit();
    data->TblKS->fieldByName(QStringLiteral("MEMO"))->setValue(QStringLiteral("změna"));
    data->TblSPOLUP->edit();
    data->TblSPOLUP->fieldByName(QStringLiteral("SPOLUP1"))->setValue(true);
    // The save reports failure by its return value and sends exactly one error text to the sink.
    QVERIFY(!data->SaveQuestionnaire());
    QCOMPARE(sink.errors(), QStringList{QStringLiteral("Záznam může upravovat pouze jeho zakladatel.")});
    // Both edits remain pending, and the questionnaire still counts as modified.
    QCOMPARE(data->TblKS->state(), DatasetState::Edit);
    QCOMPARE(data->TblSPOLUP->state(), DatasetState::Edit);
    QVERIFY(data->IsQuestionnaireModified());
    // Neither change reached the file; both columns are still NULL there.
    QVERIFY(TDB::QueryValue(data->DataBase, QStringLiteral("SELECT MEMO FROM KS WHERE ID_KS = 2")).isNull());
    QVERIFY(TDB::QueryValue(data->DataBase, QStringLiteral("SELECT SPOLUP1 FROM SPOLUP WHERE ID_KS = 2")).isNull());
    // Discards the pending edits before the fixture goes away.
    data->CancelQuestionnaire();
}

// Copying an agreement fills new pending rows with the source's values and no content key; the
// save then stores them under a fresh key.
void TestDataModule::copyAgreement() {
    QTemporaryDir dir;
    auto data = openFixture(dir);
    QStringList log;
    // Collects the log lines that the copy writes, one QString per line.
    data->setLogger([&log](const QString& line) { log << line; });
    appendRegistration(*data, 2012);
    // Copies agreement 1 of installation 99999 into the rows of the new registration.
    data->CopyQuestionnaire(1, 99999);
    // Each table logs seven lines, starting with its dataset name and the source key. Ten tables
    // make 70 lines, and the tenth, TblZAMEST, starts at 9 × 7 = 63.
    QCOMPARE(log.mid(0, 7), (QStringList{QStringLiteral("CopyTableData TblKS"), QStringLiteral("ID_KS 1"),
                                         QStringLiteral("zjisteni vsech poli v datasetu"),
                                         QStringLiteral("zjisteni vsech hodnot urceneho zaznamu"),
                                         QStringLiteral("DataSet.Append"), QStringLiteral("prekopirovani hodnot"),
                                         QStringLiteral("ukonceno kopirovani")}));
    QCOMPARE(log.size(), 70);
    QCOMPARE(log.at(63), QStringLiteral("CopyTableData TblZAMEST"));
    Dataset* ks = data->TblKS;
    // The copy is a new row: insert state, no ID_KS, this installation. ID_KS_VKS is copied from
    // the source.
    QCOMPARE(ks->state(), DatasetState::Insert);
    QVERIFY(ks->fieldByName(QStringLiteral("ID_KS"))->isNull());
    QCOMPARE(ks->fieldByName(QStringLiteral("ID_INST_KS"))->asInteger(), 99999);
    QCOMPARE(ks->fieldByName(QStringLiteral("ID_KS_VKS"))->asInteger(), 50);
    // A memo with an apostrophe is copied unchanged.
    QCOMPARE(ks->fieldByName(QStringLiteral("MEMO"))->asString(), QStringLiteral("Poznámka O'Neil"));
    QCOMPARE(ks->fieldByName(QStringLiteral("DATPLOD"))->asDate(), QDate(2009, 2, 1));
    QCOMPARE(ks->fieldByName(QStringLiteral("ID_KS_VKS_INST"))->asString(), QStringLiteral("50") + US + QStringLiteral("1"));
    QCOMPARE(data->TblSPOLUP->fieldByName(QStringLiteral("SPOLUP2"))->asString(), QStringLiteral("spolupráce"));
    // The copied SPOLUP row carries no installation, unlike TblKS.
    QVERIFY(data->TblSPOLUP->fieldByName(QStringLiteral("ID_INST_KS"))->isNull());
    QCOMPARE(data->TblSF->fieldByName(QStringLiteral("CT"))->asFloat(), 1.5);
    // The save draws key 3, and the copied values, such as PD1 37.5 and the date DATPL, are stored
    // under it.
    QVERIFY(data->SaveQuestionnaire());
    Connection* c = data->DataBase;
    QCOMPARE(count(c, QStringLiteral("SELECT count(*) FROM PRDOBA WHERE ID_KS = 3 AND ID_INST_KS = 99999 AND PD1 = 37.5")), 1);
    QCOMPARE(count(c, QStringLiteral("SELECT count(*) FROM KS WHERE ID_KS = 3 AND ID_KS_VKS = 50 AND DATPL = '2010-01-31'")), 1);
    // The source is untouched.
    QCOMPARE(count(c, QStringLiteral("SELECT count(*) FROM SPOLUP WHERE ID_KS = 1 AND SPOLUP2 = 'spolupráce'")), 1);
}

// When a source row is missing, the copy throws part-way. The tables copied before it are left
// pending and the rest are untouched.
void TestDataModule::copyWithMissingRowRaises() {
    QTemporaryDir dir;
    auto data = openFixture(dir);
    // Removes agreement 1's SPOLUP row and re-reads the dataset, so the copy cannot find its
    // source there.
    TDB::Execute(data->DataBase, QStringLiteral("DELETE FROM SPOLUP WHERE ID_KS = 1"));
    data->TblSPOLUP->refresh();
    try {
        data->CopyQuestionnaire(1, 99999);
        QFAIL("no error");
    } catch (const DbError& e) {
        QCOMPARE(e.message(), QStringLiteral("Nezdařilo se hledání zdrojového záznamu"));
    }
    // KS was copied before SPOLUP, so it is pending in insert state while SPOLUP is still
    // browsing.
    QCOMPARE(data->TblKS->state(), DatasetState::Insert);
    QCOMPARE(data->TblSPOLUP->state(), DatasetState::Browse);
    // Cancelling the half-made copy leaves the three fixture KS rows in both the file and the
    // dataset.
    data->CancelQuestionnaire();
    QCOMPARE(count(data->DataBase, QStringLiteral("SELECT count(*) FROM KS")), 3);
    QCOMPARE(data->TblKS->recordCount(), 3);
}

// LocateAgreement moves every questionnaire dataset to the agreement. It returns false when a
// table has no row for it.
void TestDataModule::locateAgreement() {
    QTemporaryDir dir;
    auto data = openFixture(dir);
    QVERIFY(data->LocateAgreement(2, 99999));
    for (Dataset* ds : data->QuestionnaireDatasets())
        QCOMPARE(ds->fieldByName(QStringLiteral("ID_KS"))->asInteger(), 2);
    QVERIFY(data->LocateAgreement(1, 99999));
    TDB::Execute(data->DataBase, QStringLiteral("DELETE FROM MZT WHERE ID_KS = 2"));
    data->TblMZT->refresh();
    // MZT no longer has agreement 2, so the locate fails part-way.
    QVERIFY(!data->LocateAgreement(2, 99999));
    // Tables before the missing one moved, the rest did not.
    QCOMPARE(data->TblMZN->fieldByName(QStringLiteral("ID_KS"))->asInteger(), 2);
    QCOMPARE(data->TblPRIPLAT->fieldByName(QStringLiteral("ID_KS"))->asInteger(), 1);
    // An installation with no agreement fails too.
    QVERIFY(!data->LocateAgreement(1, 12345));
}

// NextKey adds one to the table's AUTOINC counter, stores the key it hands out, and commits at
// once.
void TestDataModule::nextKey() {
    QTemporaryDir dir;
    auto data = openFixture(dir);
    // NULL counts as 0: the first key of a NULL counter is 1.
    TDB::Execute(data->DataBase, QStringLiteral("UPDATE AUTOINC SET HODNOTA = NULL WHERE TABULKA = 'ZOOS'"));
    // The counter is NULL, so the first key is 1 and the next is 2; the counter then holds the
    // last key given.
    QCOMPARE(data->NextKey(QStringLiteral("ZOOS")), 1);
    QCOMPARE(data->NextKey(QStringLiteral("ZOOS")), 2);
    QCOMPARE(count(data->DataBase, QStringLiteral("SELECT HODNOTA FROM AUTOINC WHERE TABULKA = 'ZOOS'")), 2);
    // NextKey ends its own transaction before it returns.
    QVERIFY(!data->DataBase->inTransaction());
    // Two employers in a row differ by one and both belong to this installation.
    for (int i = 0; i < 2; ++i) {
        // Each post draws a SUBJ key; the two posts got 3 and 4, with this installation.
        data->TblSUBJ->append();
        data->TblSUBJ->fieldByName(QStringLiteral("NAZEV"))->setValue(QStringLiteral("Nový %1").arg(i));
        data->TblSUBJ->post();
    }
    QCOMPARE(count(data->DataBase, QStringLiteral("SELECT count(*) FROM SUBJ WHERE ID_SUBJ IN (3, 4) AND ID_INST_SUBJ = 99999")), 2);
    // After the posts the dataset stands on the last row, key 4.
    QCOMPARE(data->TblSUBJ->fieldByName(QStringLiteral("ID_SUBJ_INST"))->asString(), QStringLiteral("4") + US + QStringLiteral("99999"));
}

// Without a counter row NextKey throws, and it does not create the row.
void TestDataModule::nextKeyWithoutCounterRow() {
    QTemporaryDir dir;
    auto data = openFixture(dir);
    RecordingSink sink;
    TDB::Execute(data->DataBase, QStringLiteral("DELETE FROM AUTOINC WHERE TABULKA = 'ZOOS'"));
    try {
        data->NextKey(QStringLiteral("ZOOS"));
        QFAIL("no error");
    } catch (const DbError& e) {
        // The Czech message is the exact text NextKey raises.
        QCOMPARE(e.message(), QStringLiteral("Nelze získat hodnotu AutoInc."));
    }
    QVERIFY(!data->DataBase->inTransaction());
    QCOMPARE(count(data->DataBase, QStringLiteral("SELECT count(*) FROM AUTOINC WHERE TABULKA = 'ZOOS'")), 0);
    // The post that asked for it fails and stays in insert state.
    data->TblZOOS->append();
    // The post needs a key, so it fails too and stays in insert state.
    QVERIFY_THROWS_EXCEPTION(DbError, data->TblZOOS->post());
    QCOMPARE(data->TblZOOS->state(), DatasetState::Insert);
    data->TblZOOS->cancel();
    // The cancelled row was never written; ZOOS keeps its three rows.
    QCOMPARE(count(data->DataBase, QStringLiteral("SELECT count(*) FROM ZOOS")), 3);
    // The failures were thrown, not reported to the message sink.
    QVERIFY(sink.messages.isEmpty());
}

// A failed post uses up the key it drew, so keys can have gaps.
void TestDataModule::gapAfterFailedPost() {
    QTemporaryDir dir;
    auto data = openFixture(dir);
    // A trigger makes the insert of the next organisation fail after its key was handed out.
    TDB::Execute(data->DataBase, QStringLiteral("CREATE TRIGGER NOZOOS BEFORE INSERT ON ZOOS WHEN NEW.NAZEV = 'x' "
                                                "BEGIN SELECT RAISE(ABORT, 'odmítnuto'); END"));
    data->TblZOOS->append();
    data->TblZOOS->fieldByName(QStringLiteral("NAZEV"))->setValue(QStringLiteral("x"));
    // The trigger refuses the name 'x'. The row stays in insert state, so the name can be changed
    // and posted again.
    QVERIFY_THROWS_EXCEPTION(DbError, data->TblZOOS->post());
    QCOMPARE(data->TblZOOS->state(), DatasetState::Insert);
    data->TblZOOS->fieldByName(QStringLiteral("NAZEV"))->setValue(QStringLiteral("y"));
    data->TblZOOS->post();
    // Key 3 went to the failed post; the stored row got 4 and no row has 3.
    QCOMPARE(data->TblZOOS->fieldByName(QStringLiteral("ID_ZOOS"))->asInteger(), 4);
    QCOMPARE(count(data->DataBase, QStringLiteral("SELECT count(*) FROM ZOOS WHERE ID_ZOOS = 3")), 0);
    QCOMPARE(count(data->DataBase, QStringLiteral("SELECT count(*) FROM ZOOS WHERE ID_ZOOS = 4 AND ID_INST_ZOOS = 99999")), 1);
}

// Rows of another installation can be neither changed nor deleted. Each attempt throws SilentAbort
// and sends one error text to the sink.
void TestDataModule::creatorRule() {
    QTemporaryDir dir;
    auto data = openFixture(dir);
    RecordingSink sink;
    Dataset* subj = data->TblSUBJ;
    // Employer 7 of installation 12345 is another installation's row in the fixture.
    QVERIFY(subj->locate(QStringLiteral("ID_SUBJ;ID_INST_SUBJ"), {7, 12345}));
    subj->edit();
    subj->fieldByName(QStringLiteral("NAZEV"))->setValue(QStringLiteral("Změna"));
    QVERIFY_THROWS_EXCEPTION(SilentAbort, subj->post());
    // The refused edit stays pending, so it can still be cancelled.
    QCOMPARE(subj->state(), DatasetState::Edit);
    QCOMPARE(sink.errors(), QStringList{QStringLiteral("Záznam může upravovat pouze jeho zakladatel.")});
    subj->cancel();
    QVERIFY_THROWS_EXCEPTION(SilentAbort, subj->deleteRecord());
    // A refused delete has its own message, different from the one for an edit.
    QCOMPARE(sink.errors().last(), QStringLiteral("Záznam může smazat pouze jeho zakladatel."));
    QCOMPARE(count(data->DataBase, QStringLiteral("SELECT count(*) FROM SUBJ WHERE ID_SUBJ = 7 AND NAZEV = 'Cizí zaměstnavatel'")), 1);
    // The refused delete leaves the cursor on row 7.
    QCOMPARE(subj->fieldByName(QStringLiteral("ID_SUBJ"))->asInteger(), 7);
    // Own rows pass; a registration of another installation cannot be deleted, but its post is free.
    QVERIFY(subj->locate(QStringLiteral("ID_SUBJ"), {1}));
    subj->edit();
    subj->fieldByName(QStringLiteral("NAZEV"))->setValue(QStringLiteral("Železárny Nové"));
    // A row of this installation posts normally.
    subj->post();
    QCOMPARE(count(data->DataBase, QStringLiteral("SELECT count(*) FROM SUBJ WHERE NAZEV = 'Železárny Nové'")), 1);
    // Moves registration 2 to installation 12345; a registration of another installation may be
    // posted but not deleted.
    TDB::Execute(data->DataBase, QStringLiteral("UPDATE EPKS SET ID_INST_EPKS = 12345 WHERE ID_EPKS = 2"));
    data->TblEPKS->refresh();
    QVERIFY(data->TblEPKS->locate(QStringLiteral("ID_EPKS"), {2}));
    data->TblEPKS->edit();
    data->TblEPKS->fieldByName(QStringLiteral("PLATNOST"))->setValue(true);
    data->TblEPKS->post();
    // The boolean true is stored as 'Y'.
    QCOMPARE(count(data->DataBase, QStringLiteral("SELECT count(*) FROM EPKS WHERE ID_EPKS = 2 AND PLATNOST = 'Y'")), 1);
    QVERIFY(data->TblEPKS->locate(QStringLiteral("ID_EPKS"), {2}));
    QVERIFY_THROWS_EXCEPTION(SilentAbort, data->TblEPKS->deleteRecord());
    // The refused delete left all three registrations in the file.
    QCOMPARE(count(data->DataBase, QStringLiteral("SELECT count(*) FROM EPKS")), 3);
}

// A NULL installation counts as another installation's, so both the post and the delete are
// refused.
void TestDataModule::creatorRuleWithNullInstallation() {
    QTemporaryDir dir;
    auto data = openFixture(dir);
    RecordingSink sink;
    TDB::Execute(data->DataBase, QStringLiteral("UPDATE KS SET ID_INST_KS = NULL WHERE ID_KS = 2"));
    data->TblKS->refresh();
    QVERIFY(data->TblKS->locate(QStringLiteral("ID_KS"), {2}));
    data->TblKS->edit();
    data->TblKS->fieldByName(QStringLiteral("MEMO"))->setValue(QStringLiteral("x"));
    QVERIFY_THROWS_EXCEPTION(SilentAbort, data->TblKS->post());
    data->TblKS->cancel();
    QVERIFY_THROWS_EXCEPTION(SilentAbort, data->TblKS->deleteRecord());
    // One error per refused operation, two in all.
    QCOMPARE(sink.errors().size(), 2);
    QVERIFY(data->IsForeignRecord(QVariant()));
}

// The fixture is opened with arguments that give installation id 0.
void TestDataModule::installationZeroMakesOwnRowsForeign() {
    QTemporaryDir dir;
    auto data = openFixture(dir, true, false);
    RecordingSink sink;
    QCOMPARE(data->InstallationId(), 0);
    data->TblZOOS->append();
    // A new row takes installation 0, the current id, instead of 99999.
    QCOMPARE(data->TblZOOS->fieldByName(QStringLiteral("ID_INST_ZOOS"))->value(), QVariant(qlonglong(0)));
    data->TblZOOS->post();
    // The row is stored with key 3 and installation 0.
    QCOMPARE(count(data->DataBase, QStringLiteral("SELECT count(*) FROM ZOOS WHERE ID_ZOOS = 3 AND ID_INST_ZOOS = 0")), 1);
    QVERIFY(data->TblZOOS->locate(QStringLiteral("ID_ZOOS"), {1}));
    data->TblZOOS->edit();
    data->TblZOOS->fieldByName(QStringLiteral("KOD"))->setValue(QStringLiteral("9"));
    // Row 1 belongs to 99999, which is not the current installation here, so the edit is refused.
    QVERIFY_THROWS_EXCEPTION(SilentAbort, data->TblZOOS->post());
    // The grid check agrees with the refused post.
    QVERIFY(data->IsForeignRow(data->GridViewZOOS, data->TblZOOS->recNo()));
    QCOMPARE(sink.errors().size(), 1);
}

// Each row gives a dataset, its installation column, its key columns and the key of another
// installation's row. It also gives a field to edit and whether the post is refused. For EPKS and
// EVKS the post is allowed, while the delete is refused for every row.
void TestDataModule::registrationDatasetsGuards_data() {
    QTest::addColumn<QString>("dataset");
    QTest::addColumn<QString>("installation");
    // A row of another installation in the fixture (ID_EPKS 2 is made foreign by the test).
    QTest::addColumn<QString>("keyFields");
    QTest::addColumn<QVariantList>("foreignKey");
    QTest::addColumn<QString>("editedField");
    QTest::addColumn<QVariant>("editedValue");
    QTest::addColumn<bool>("postGuarded");
    QTest::newRow("ZOOS") << "TblZOOS" << "ID_INST_ZOOS" << "ID_ZOOS;ID_INST_ZOOS" << QVariantList{5, 12345} << "NAZEV"
                          << QVariant(QStringLiteral("Změna")) << true;
    QTest::newRow("SUBJ") << "TblSUBJ" << "ID_INST_SUBJ" << "ID_SUBJ;ID_INST_SUBJ" << QVariantList{7, 12345} << "NAZEV"
                          << QVariant(QStringLiteral("Změna")) << true;
    QTest::newRow("KS") << "TblKS" << "ID_INST_KS" << "ID_KS;ID_INST_KS" << QVariantList{50, 1} << "MEMO"
                        << QVariant(QStringLiteral("Změna")) << true;
    QTest::newRow("EPKS") << "TblEPKS" << "ID_INST_EPKS" << "ID_EPKS;ID_INST_EPKS" << QVariantList{2, 12345}
                          << "PLATNOST" << QVariant(true) << false;
    QTest::newRow("EVKS") << "TblEVKS" << "ID_INST_EVKS" << "ID_EVKS;ID_INST_EVKS" << QVariantList{1, 1} << "PLATNOST"
                          << QVariant(false) << false;
}

// A new row gets this installation, and another installation's row is checked against the creator
// rule for post and delete.
void TestDataModule::registrationDatasetsGuards() {
    QFETCH(QString, dataset);
    QFETCH(QString, installation);
    QFETCH(QString, keyFields);
    QFETCH(QVariantList, foreignKey);
    QFETCH(QString, editedField);
    QFETCH(QVariant, editedValue);
    QFETCH(bool, postGuarded);
    QTemporaryDir dir;
    auto data = openFixture(dir);
    RecordingSink sink;
    Connection* c = data->DataBase;
    // Registration 2 is moved to another installation for every row, because the EPKS row needs
    // it.
    TDB::Execute(c, QStringLiteral("UPDATE EPKS SET ID_INST_EPKS = 12345 WHERE ID_EPKS = 2"));
    data->TblEPKS->refresh();
    Dataset* ds = nullptr;
    for (Dataset* d : data->AllDatasets())
        if (d->name() == dataset)
            ds = d;
    QVERIFY(ds);
    // The table name is the dataset name without "Tbl", e.g. "TblZOOS" gives "ZOOS".
    const QString table = dataset.mid(3);
    const QStringList keys = keyFields.split(QLatin1Char(';'));
    // Builds the condition for the foreign row, e.g. "ID_ZOOS = 5 AND ID_INST_ZOOS = 12345".
    const QString where = QStringLiteral("%1 = %2 AND %3 = %4")
                              .arg(keys[0], foreignKey[0].toString(), keys[1], foreignKey[1].toString());
    // The row count before the refused delete, compared with the count after it.
    const qlonglong rows = count(c, QStringLiteral("SELECT count(*) FROM %1").arg(table));

    // A new row belongs to this installation from the moment it is inserted.
    ds->append();
    // Append fills the installation at once, before any post.
    QCOMPARE(ds->fieldByName(installation)->value(), QVariant(qlonglong(99999)));
    ds->cancel();

    // Changing a row of another installation.
    QVERIFY(ds->locate(keyFields, foreignKey));
    ds->edit();
    ds->fieldByName(editedField)->setValue(editedValue);
    const QString stored = QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(editedField, table, where);
    // The stored value before the post, to show that a refused post changes nothing.
    const QVariant before = TDB::QueryValue(c, stored);
    if (postGuarded) {
        QVERIFY_THROWS_EXCEPTION(SilentAbort, ds->post());
        QCOMPARE(ds->state(), DatasetState::Edit);
        QCOMPARE(sink.errors(), QStringList{QStringLiteral("Záznam může upravovat pouze jeho zakladatel.")});
        QCOMPARE(TDB::QueryValue(c, stored), before);
        ds->cancel();
    } else {
        ds->post();
        QVERIFY(sink.errors().isEmpty());
        // Booleans are stored as 'Y' or 'N'.
        const QString expected = editedValue.toBool() ? QStringLiteral("Y") : QStringLiteral("N");
        QCOMPARE(TDB::QueryValue(c, stored).toString(), expected);
    }

    // Deleting it.
    QVERIFY(ds->locate(keyFields, foreignKey));
    // Clears the sink so that only the delete's message is compared.
    sink.clear();
    QVERIFY_THROWS_EXCEPTION(SilentAbort, ds->deleteRecord());
    QCOMPARE(sink.errors(), QStringList{QStringLiteral("Záznam může smazat pouze jeho zakladatel.")});
    QCOMPARE(count(c, QStringLiteral("SELECT count(*) FROM %1").arg(table)), rows);
    QCOMPARE(count(c, QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(table, where)), 1);
    // After the refused delete the row is still found.
    QVERIFY(ds->locate(keyFields, foreignKey));
}

// Maps an employer key text to the employer's subject type. The key of an employer that does not
// exist, NULL, a text without the separator and empty parts give 0, and so do texts with SQL
// fragments in either part.
void TestDataModule::subjectTypeOf_data() {
    QTest::addColumn<QVariant>("key");
    QTest::addColumn<int>("expected");
    QTest::newRow("own employer") << QVariant(QString(QStringLiteral("2")) + US + QStringLiteral("99999")) << 3;
    QTest::newRow("foreign employer") << QVariant(QString(QStringLiteral("7")) + US + QStringLiteral("12345")) << 2;
    QTest::newRow("no such employer") << QVariant(QString(QStringLiteral("9")) + US + QStringLiteral("99999")) << 0;
    QTest::newRow("NULL") << QVariant() << 0;
    QTest::newRow("no separator") << QVariant(QStringLiteral("1")) << 0;
    QTest::newRow("empty parts") << QVariant(QString(US)) << 0;
    QTest::newRow("injection") << QVariant(QString(QStringLiteral("1")) + US + QStringLiteral("1 OR 1=1")) << 0;
    QTest::newRow("injection first") << QVariant(QStringLiteral("0 OR 1=1") + US + QStringLiteral("99999")) << 0;
    QTest::newRow("statement") << QVariant(QStringLiteral("1; DELETE FROM SUBJ") + US + QStringLiteral("99999")) << 0;
}

void TestDataModule::subjectTypeOf() {
    QFETCH(QVariant, key);
    QFETCH(int, expected);
    QTemporaryDir dir;
    auto data = openFixture(dir);
    QCOMPARE(data->SubjectTypeOf(key), expected);
    // SUBJ still has its three rows after every key, including the one that holds a DELETE.
    QCOMPARE(count(data->DataBase, QStringLiteral("SELECT count(*) FROM SUBJ")), 3);
}

// AssignEmployer sets the employer and also fills the subject type from it; for employer 2 that
// type is 3, as in subjectTypeOf.
void TestDataModule::assignEmployerFillsType() {
    QTemporaryDir dir;
    auto data = openFixture(dir);
    Dataset* epks = data->TblEPKS;
    epks->append();
    const QString key = QStringLiteral("2") + US + QStringLiteral("99999");
    QVERIFY(data->AssignEmployer(key));
    QCOMPARE(epks->fieldByName(QStringLiteral("ID_SUBJ"))->asInteger(), 2);
    QCOMPARE(epks->fieldByName(QStringLiteral("ID_TYPSUBJ"))->asInteger(), 3);
    // The same key again changes nothing; filling the type alone does not count.
    QVERIFY(!data->AssignEmployer(key));
    // A NULL key and a key with a non-numeric part return false and leave the organisation empty.
    QVERIFY(!data->AssignUnionOrganisation(QVariant()));
    QVERIFY(!data->AssignUnionOrganisation(QStringLiteral("x") + US + QStringLiteral("1")));
    QVERIFY(epks->fieldByName(QStringLiteral("ID_ZOOS"))->isNull());
    epks->cancel();
    // On an existing row the list goes into edit state.
    QVERIFY(epks->locate(QStringLiteral("ID_EPKS"), {1}));
    // Assigning to a stored registration puts the list into edit state. The organisation does not
    // change the subject type, which stays 1.
    QVERIFY(data->AssignUnionOrganisation(QStringLiteral("2") + US + QStringLiteral("99999")));
    QCOMPARE(epks->state(), DatasetState::Edit);
    QCOMPARE(epks->fieldByName(QStringLiteral("ID_TYPSUBJ"))->asInteger(), 1);
    epks->cancel();
}

// Refreshing TblKS re-reads every questionnaire table in a fixed order. A post of a registration
// re-reads the shared list.
void TestDataModule::refreshCascades() {
    QTemporaryDir dir;
    auto data = openFixture(dir);
    // Rows inserted straight into the file are not seen by the datasets until a refresh.
    TDB::Execute(data->DataBase, QStringLiteral("INSERT INTO ZAMEST VALUES (9, 99999, 'Y', 1); "
                                                "INSERT INTO SPOLUP VALUES (9, 99999, 'Y', NULL)"));
    QCOMPARE(data->TblZAMEST->recordCount(), 2);
    QStringList order;
    for (Dataset* ds : data->QuestionnaireDatasets())
        connect(ds, &Dataset::dataReset, this, [&order, ds] { order << ds->name(); });
    // Each dataReset signal appends its dataset's name, which records the refresh order.
    data->TblKS->refresh();
    QCOMPARE(order, (QStringList{QStringLiteral("TblKS"), QStringLiteral("TblSPOLUP"), QStringLiteral("TblMZN"),
                                  QStringLiteral("TblMZT"), QStringLiteral("TblPRIPLAT"), QStringLiteral("TblODMENY"),
                                  QStringLiteral("TblPRDOBA"), QStringLiteral("TblPREKAZKY"), QStringLiteral("TblSF"),
                                  QStringLiteral("TblZAMEST")}));
    // After the cascade TblZAMEST shows the row inserted above.
    QCOMPARE(data->TblZAMEST->recordCount(), 3);
    // After a post of a registration, the shared list is read again.
    TDB::Execute(data->DataBase, QStringLiteral("UPDATE EPKS SET ROK = 2020 WHERE ID_EPKS = 3"));
    // Registration 3 shares its content with registration 1, so a post of 1 must show 3's new year
    // in the shared list.
    QVERIFY(data->TblEPKS->locate(QStringLiteral("ID_EPKS"), {1}));
    data->TblEPKS->edit();
    data->TblEPKS->fieldByName(QStringLiteral("PLATNOST"))->setValue(false);
    data->TblEPKS->post();
    // The post leaves the list on the posted registration.
    QCOMPARE(data->TblEPKS->fieldByName(QStringLiteral("ID_EPKS"))->asInteger(), 1);
    QVERIFY(data->TblSharedEPKS->locate(QStringLiteral("ID_EPKS"), {3}));
    QCOMPARE(data->TblSharedEPKS->fieldByName(QStringLiteral("ROK"))->asInteger(), 2020);
}

// EPKS and EVKS are written with statements that bind their values. The modify statement leaves
// out ROK, and the delete removes the registration row only.
void TestDataModule::epksWrittenThroughStatements() {
    QTemporaryDir dir;
    auto data = openFixture(dir);
    Connection* c = data->DataBase;
    Dataset* epks = data->TblEPKS;
    QVERIFY(epks->locate(QStringLiteral("ID_EPKS"), {2}));
    epks->edit();
    // ROK never changes after insert: the modify statement does not write it.
    epks->fieldByName(QStringLiteral("ROK"))->setValue(1999);
    // ROK is set above but not written; only PLATNOST is stored.
    epks->fieldByName(QStringLiteral("PLATNOST"))->setValue(true);
    epks->post();
    QCOMPARE(count(c, QStringLiteral("SELECT count(*) FROM EPKS WHERE ID_EPKS = 2 AND ROK = 2010 AND PLATNOST = 'Y'")), 1);
    // The dataset shows the stored year 2010 again after the post, not the typed 1999.
    QCOMPARE(epks->fieldByName(QStringLiteral("ROK"))->asInteger(), 2010);
    // Delete removes the registration only; the shared content stays.
    QVERIFY(epks->locate(QStringLiteral("ID_EPKS"), {3}));
    // Deletes registration 3; its content key 1 is still used elsewhere, and KS and SPOLUP keep
    // their rows.
    epks->deleteRecord();
    QCOMPARE(count(c, QStringLiteral("SELECT count(*) FROM EPKS")), 2);
    QCOMPARE(count(c, QStringLiteral("SELECT count(*) FROM KS WHERE ID_KS = 1")), 1);
    QCOMPARE(count(c, QStringLiteral("SELECT count(*) FROM SPOLUP WHERE ID_KS = 1")), 1);
    // A text with quotes goes through bound parameters.
    QVERIFY(data->TblEVKS->locate(QStringLiteral("ID_EVKS"), {1}));
    data->TblEVKS->edit();
    // A text with a quote and a comment mark is stored exactly as typed.
    data->TblEVKS->fieldByName(QStringLiteral("KOD_ODVINTER1"))->setValue(QStringLiteral("A');--"));
    data->TblEVKS->post();
    QCOMPARE(TDB::QueryValue(c, QStringLiteral("SELECT KOD_ODVINTER1 FROM EVKS WHERE ID_EVKS = 1")).toString(),
             QStringLiteral("A');--"));
    // KS still has its three rows after the quoted text.
    QCOMPARE(count(c, QStringLiteral("SELECT count(*) FROM KS")), 3);
}

// The twelve upper-case table names map to "Tbl" plus the name. Lower case, a code-list name and
// an empty name give no dataset.
void TestDataModule::questionnaireTable_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("dataset");
    for (const char* n : {"KS", "EPKS", "EVKS", "SPOLUP", "MZN", "MZT", "PRIPLAT", "ODMENY", "PRDOBA", "PREKAZKY", "SF", "ZAMEST"})
        QTest::newRow(n) << QString::fromLatin1(n) << QStringLiteral("Tbl") + QLatin1String(n);
    QTest::newRow("lower case") << QStringLiteral("ks") << QString();
    QTest::newRow("code list") << QStringLiteral("SVAZ") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestDataModule::questionnaireTable() {
    QFETCH(QString, name);
    QFETCH(QString, dataset);
    // A TData with no database is enough, since the lookup is by name alone.
    TData data;
    Dataset* ds = data.QuestionnaireTable(name);
    QCOMPARE(ds ? ds->name() : QString(), dataset);
}

// Halves round away from zero in both directions.
void TestDataModule::roundHalfAway_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("expected");
    QTest::newRow("2.5") << 2.5 << 3.0;
    QTest::newRow("-2.5") << -2.5 << -3.0;
    // 2.4999999999999996 is the closest double below 2.5, and it is still expected to give 3.
    QTest::newRow("2.4999999999999996") << 2.4999999999999996 << 3.0;
    QTest::newRow("-2.4999999999999996") << -2.4999999999999996 << -3.0;
    QTest::newRow("2.49") << 2.49 << 2.0;
    QTest::newRow("-2.49") << -2.49 << -2.0;
    QTest::newRow("0") << 0.0 << 0.0;
    QTest::newRow("0.5") << 0.5 << 1.0;
    QTest::newRow("7") << 7.0 << 7.0;
}

void TestDataModule::roundHalfAway() {
    QFETCH(double, x);
    QFETCH(double, expected);
    QCOMPARE(TMath::RoundHalfAway(x), expected);
}

void TestDataModule::roundTo_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("digits");
    QTest::addColumn<double>("expected");
    // The digits count the places after the point, and negative digits round to tens or hundreds:
    // 1250 at -2 gives 1300.
    QTest::newRow("6 digits") << 1.23456785 << 6 << 1.234568;
    QTest::newRow("-2 digits") << 1250.0 << -2 << 1300.0;
    // 2.675 has no exact binary form and is stored slightly below it, yet 2.68 is expected.
    QTest::newRow("2 digits") << 2.675 << 2 << 2.68;
    // -0.5 at 0 digits gives -1, away from zero.
    QTest::newRow("0 digits") << -0.5 << 0 << -1.0;
}

void TestDataModule::roundTo() {
    QFETCH(double, x);
    QFETCH(int, digits);
    QFETCH(double, expected);
    QCOMPARE(TMath::RoundTo(x, digits), expected);
}

// A main without a GUI; these tests need no windows.
QTEST_GUILESS_MAIN(TestDataModule)
#include "test_data_module.moc"

// How the delivered catalogue's bindings react to typing, on real agreements of each variant: nothing
// is answered that the user did not give, a refused answer sets nothing, and a question answered by one
// binding counts for the others.

#include "agreement_rows.h"
#include "support/test_support.h"

#include "checks/check_module.h"
#include "data/data_module.h"

#include <QTest>

using namespace mero;
using namespace mero::test;

// Each test row works on a fresh copy of the delivered database with one agreement per variant.
// The variant is the subject type, 1 to 4, keyed 700 plus the variant with installation 99999.
class TestDeliveredReactions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test row. The agreements are added through a plain Connection whose block
    // ends before TData connects to the same file and opens its datasets.
    void init();
    // Discards pending questionnaire edits, then deletes the data module and only after it the
    // directory that holds its file.
    void cleanup();
    void noAnswerTheVariantDoesNotShow_data();
    void noAnswerTheVariantDoesNotShow();
    void refusedNestedAnswerLeavesItsQuestion_data();
    void refusedNestedAnswerLeavesItsQuestion();
    void combinationFollowsQuestionsSetByOtherBindings();

private:
    // Types a value into a column of the agreement of the variant, as an editor of the sheet does.
    void type(int variant, const QString& column, const QVariant& value);
    // Reads from the questionnaire dataset named before the dot. It does not move to the variant,
    // so it reads the agreement the last type() stood on. An unknown table gives "?", which fails
    // both the true and the null checks.
    QVariant value(int variant, const QString& column);
    // A failed QVERIFY here records the failure and returns from this helper only.
    void position(int variant);

    // Both are created in init and deleted in cleanup for each test row.
    QTemporaryDir* m_dir = nullptr;
    TData* m_data = nullptr;
};

void TestDeliveredReactions::init() {
    m_dir = new QTemporaryDir;
    // Works on a copy inside the temporary directory, not on the delivered file itself.
    const QString path = copyInto(*m_dir, deliveredDatabase());
    {
        Connection c;
        c.open(path);
        // Variant v gets ID_KS 700 + v, e.g. variant 4 is 704, which position() finds with
        // installation 99999.
        for (int v = 1; v <= 4; ++v) {
            AgreementRow a;
            a.idKs = 700 + v;
            a.subjectType = v;
            a.employer = QStringLiteral("Zaměstnavatel %1").arg(v);
            addAgreement(c, a);
        }
    }
    m_data = new TData;
    // Connecting must succeed; the fields are created before the datasets are opened.
    QVERIFY(m_data->ConnectDatabase(path));
    m_data->CreateFields();
    m_data->OpenAll();
}

void TestDeliveredReactions::cleanup() {
    if (m_data)
        m_data->CancelQuestionnaire();
    delete m_data;
    m_data = nullptr;
    delete m_dir;
}

void TestDeliveredReactions::position(int variant) {
    // Moves the registration list first, then all questionnaire datasets, to agreement 700 +
    // variant.
    QVERIFY(m_data->TblEPKS->locate(QStringLiteral("ID_KS;ID_INST_KS"), {700 + variant, 99999}));
    QVERIFY(m_data->LocateAgreement(700 + variant, 99999));
}

void TestDeliveredReactions::type(int variant, const QString& column, const QVariant& value) {
    position(variant);
    // The part before the dot names the table and the rest the field, e.g. "SF.SFXJ1" gives table
    // SF and field SFXJ1.
    Dataset* ds = m_data->QuestionnaireTable(column.section(QLatin1Char('.'), 0, 0));
    QVERIFY(ds);
    Field* field = ds->fieldByName(column.section(QLatin1Char('.'), 1));
    // A dataset already in edit from an earlier type() on the same agreement is not put into edit
    // again.
    if (!ds->isEditing())
        ds->edit();
    // Taken before setValue so that the check module gets both the old and the new value.
    const QVariant old = field->value();
    field->setValue(value);
    // The new value is read back from the field, so the bindings see the value as the field stored
    // it.
    m_data->CheckModule()->ItemValueChanged(ds, field, field->value(), old);
}

QVariant TestDeliveredReactions::value(int variant, const QString& column) {
    Q_UNUSED(variant);
    Dataset* ds = m_data->QuestionnaireTable(column.section(QLatin1Char('.'), 0, 0));
    return ds ? ds->fieldByName(column.section(QLatin1Char('.'), 1))->value() : QVariant(QStringLiteral("?"));
}

// Each row gives a column typed with a value, the columns that must become true, and the columns
// that must stay empty. The same typed column can react differently by variant.
void TestDeliveredReactions::noAnswerTheVariantDoesNotShow_data() {
    QTest::addColumn<int>("variant");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QVariant>("typedValue");
    QTest::addColumn<QStringList>("answeredYes");
    QTest::addColumn<QStringList>("untouched");
    const QVariant text(QStringLiteral("jiná opatření"));
    const QVariant amount(125.0);
    // In variant 4 the question ZAMEST.TOJU stays empty; in variant 1 it is answered together with
    // ZAMEST.TO.
    QTest::newRow("04: other safety measures")
        << 4 << "ZAMEST.TOJ" << text << QStringList{"ZAMEST.TO"} << QStringList{"ZAMEST.TOJU"};
    QTest::newRow("01: other safety measures")
        << 1 << "ZAMEST.TOJ" << text << QStringList{"ZAMEST.TOJU", "ZAMEST.TO"} << QStringList{};
    QTest::newRow("04: fund formed otherwise")
        << 4 << "SF.SFXJ1" << text << QStringList{"SF.T1"} << QStringList{"SF.SFX1"};
    QTest::newRow("04: second fund otherwise")
        << 4 << "SF.SFXJ2" << text << QStringList{"SF.T2"} << QStringList{"SF.SFX2"};
    QTest::newRow("01: fund formed otherwise")
        << 1 << "SF.SFXJ1" << text << QStringList{"SF.SFX1", "SF.T1"} << QStringList{};
    // SF.CT1 answers SF.RFKSP in variant 2 but SF.T1 in variants 1 and 3; each leaves the other
    // empty.
    QTest::newRow("02: fund total") << 2 << "SF.CT1" << amount << QStringList{"SF.RFKSP"}
                                    << QStringList{"SF.T1"};
    QTest::newRow("01: fund total") << 1 << "SF.CT1" << amount << QStringList{"SF.T1"}
                                    << QStringList{"SF.RFKSP"};
    QTest::newRow("03: fund total") << 3 << "SF.CT1" << amount << QStringList{"SF.T1"}
                                    << QStringList{"SF.RFKSP"};
}

void TestDeliveredReactions::noAnswerTheVariantDoesNotShow() {
    QFETCH(int, variant);
    QFETCH(QString, typed);
    QFETCH(QVariant, typedValue);
    QFETCH(QStringList, answeredYes);
    QFETCH(QStringList, untouched);
    // One typed value triggers the bindings, then both lists are checked.
    type(variant, typed, typedValue);
    for (const QString& c : std::as_const(answeredYes))
        QVERIFY2(value(variant, c) == QVariant(true), qPrintable(c));
    for (const QString& c : std::as_const(untouched))
        QVERIFY2(value(variant, c).isNull(),
                 qPrintable(c + QStringLiteral(" = ") + value(variant, c).toString()));
    // Clearing the typed answer takes back what it answered.
    type(variant, typed, QVariant());
    // Only the columns that had to stay empty are checked after the answer is cleared.
    for (const QString& c : std::as_const(untouched))
        QVERIFY(value(variant, c).isNull());
}

// Each row gives a nested yes/no column, the question above it, and the detail that must be filled
// for "yes" to stand.
void TestDeliveredReactions::refusedNestedAnswerLeavesItsQuestion_data() {
    QTest::addColumn<int>("variant");
    QTest::addColumn<QString>("nested");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("detail");
    QTest::newRow("5.2 minimum wage above the law") << 1 << "MZN.ZPNMB"
                                                    << "MZN.ZPNM"
                                                    << "MZN.ZPNMPRB";
    QTest::newRow("5.2 minimum wage increase") << 1 << "MZN.ZPRMB"
                                               << "MZN.ZPRM"
                                               << "MZN.ZPRMBPR";
    QTest::newRow("7.4.1 fund formed otherwise") << 1 << "SF.SFX1"
                                                 << "SF.T1"
                                                 << "SF.SFXJ1";
    QTest::newRow("7.4.2 second fund otherwise") << 1 << "SF.SFX2"
                                                 << "SF.T2"
                                                 << "SF.SFXJ2";
    QTest::newRow("5.6 other supplement form") << 1 << "PRIPLAT.SMJF"
                                               << "PRIPLAT.SMJ"
                                               << "PRIPLAT.SMJFJ";
}

void TestDeliveredReactions::refusedNestedAnswerLeavesItsQuestion() {
    QFETCH(int, variant);
    QFETCH(QString, nested);
    QFETCH(QString, question);
    QFETCH(QString, detail);
    // "ano" without a detail is refused, and the question above is not answered either.
    type(variant, nested, true);
    // The refused "yes" leaves the nested column empty, not false.
    QVERIFY2(value(variant, nested).isNull(), qPrintable(value(variant, nested).toString()));
    QVERIFY2(value(variant, question).isNull(), qPrintable(value(variant, question).toString()));
    // A detail answers both.
    const bool number = m_data->QuestionnaireTable(detail.section(QLatin1Char('.'), 0, 0))
                                ->fieldByName(detail.section(QLatin1Char('.'), 1))
                                ->type() != FieldType::Text &&
                        m_data->QuestionnaireTable(detail.section(QLatin1Char('.'), 0, 0))
                                ->fieldByName(detail.section(QLatin1Char('.'), 1))
                                ->type() != FieldType::Memo;
    // The value typed depends on the detail's type worked out above: a field that is neither Text
    // nor Memo gets 12, and a text or memo gets a word.
    type(variant, detail, number ? QVariant(12.0) : QVariant(QStringLiteral("jinak")));
    // Typing the detail sets both the nested answer and the question above it to true.
    QCOMPARE(value(variant, nested), QVariant(true));
    QCOMPARE(value(variant, question), QVariant(true));
}

void TestDeliveredReactions::combinationFollowsQuestionsSetByOtherBindings() {
    // Two of the ways of wage development answered through their details: the combination flag
    // follows, though neither question was clicked.
    type(1, QStringLiteral("MZN.ZPNMPR"), 5.0);
    // One detail answers its own question, but one way alone is no combination, so MVKOMB only has
    // to be other than true.
    QCOMPARE(value(1, QStringLiteral("MZN.ZPNM")), QVariant(true));
    QVERIFY(value(1, QStringLiteral("MZN.MVKOMB")) != QVariant(true));
    type(1, QStringLiteral("MZN.ZPRMPR"), 3.0);
    QCOMPARE(value(1, QStringLiteral("MZN.ZPRM")), QVariant(true));
    // With both questions answered through their details, the combination flag is set.
    QCOMPARE(value(1, QStringLiteral("MZN.MVKOMB")), QVariant(true));
    // One of them taken back: no longer a combination.
    type(1, QStringLiteral("MZN.ZPRMPR"), QVariant());
    // The cleared detail sets its question to false, not to empty, and the combination flag
    // follows to false.
    QCOMPARE(value(1, QStringLiteral("MZN.ZPRM")), QVariant(false));
    QCOMPARE(value(1, QStringLiteral("MZN.MVKOMB")), QVariant(false));
}

QTEST_GUILESS_MAIN(TestDeliveredReactions)
#include "test_delivered_reactions.moc"

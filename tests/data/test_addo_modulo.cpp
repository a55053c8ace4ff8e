// The IČO checksum: eight decimal digits, the last the modulo-11 check digit of the first seven.

#include "data/addo_modulo.h"

#include <QtTest>

using namespace mero;

class TestAddoModulo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void isValidICO_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // 1234567: sum 112, r = 2, check digit 9.
        QTest::newRow("check digit 9") << QStringLiteral("12345679") << true;
        QTest::newRow("wrong check digit") << QStringLiteral("12345678") << false;
        // Sum 0: r = 0 gives the check digit 1.
        QTest::newRow("seven zeros and 1") << QStringLiteral("00000001") << true;
        QTest::newRow("seven zeros and 0") << QStringLiteral("00000000") << false;
        // 0000006: sum 12, r = 1 gives the check digit 0.
        QTest::newRow("remainder 1 gives 0") << QStringLiteral("00000060") << true;
        // 0000005: sum 10, r = 10 gives the check digit 1.
        QTest::newRow("remainder 10 gives 1") << QStringLiteral("00000051") << true;
        QTest::newRow("remainder 10, digit 0") << QStringLiteral("00000050") << false;
        // Real-world numbers.
        QTest::newRow("25596641") << QStringLiteral("25596641") << true;
        QTest::newRow("00006947") << QStringLiteral("00006947") << true;
        QTest::newRow("seven digits") << QStringLiteral("1234567") << false;
        QTest::newRow("nine digits") << QStringLiteral("123456790") << false;
        QTest::newRow("leading space") << QStringLiteral(" 12345679") << false;
        QTest::newRow("trailing space") << QStringLiteral("12345679 ") << false;
        QTest::newRow("inner space") << QStringLiteral("1234 679") << false;
        QTest::newRow("letter among the first seven") << QStringLiteral("1234A679") << false;
        QTest::newRow("letter as the eighth") << QStringLiteral("1234567X") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("eight blanks") << QStringLiteral("        ") << false;
        // Digits of other scripts are not decimal digits 0 to 9.
        QTest::newRow("arabic-indic digit") << QStringLiteral("1234567") + QChar(0x0669) << false;
        QTest::newRow("fullwidth digit") << QChar(0xFF11) + QStringLiteral("2345679") << false;
    }
    void isValidICO() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(IsValidICO(text), valid);
    }
};

QTEST_APPLESS_MAIN(TestAddoModulo)
#include "test_addo_modulo.moc"

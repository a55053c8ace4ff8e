/*
 * Tests TextCodec's conversion between QString and Windows-1250 bytes, first on its own and then
 * through Connection. Data-driven slots cover round trips, the byte of single characters, refused
 * characters and the decoding of every possible byte; decoding is compared with Qt's own
 * windows-1250 decoder. Two slots use a temporary database file. One reads the stored bytes back
 * through the raw SQLite API. The other shows that SQL text is encoded too, and that an
 * unencodable literal throws EncodingError and inserts no row.
 */
#include "data/connection.h"
#include "data/errors.h"
#include "data/text_codec.h"

#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <algorithm>

using namespace mero;

class TestTextCodec : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void singleBytes_data();
    void singleBytes();
    void refusesUnencodable_data();
    void refusesUnencodable();
    void bytesInFileAreWindows1250();
    void sqlTextIsEncodedToo();
    void decodesEveryByteAsTheConverter_data();
    void decodesEveryByteAsTheConverter();
};

void TestTextCodec::roundTrip_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QStringLiteral("Plain text 123");
    QTest::newRow("czech lower") << QStringLiteral("příliš žluťoučký kůň úpěl ďábelské ódy");
    QTest::newRow("czech upper") << QStringLiteral("PŘÍLIŠ ŽLUŤOUČKÝ KŮŇ ÚPĚL ĎÁBELSKÉ ÓDY");
    QTest::newRow("quotes and dash") << QStringLiteral("„Kolektivní smlouva“ – § 12");
    // A null QString; QCOMPARE counts it equal to an empty string, so the row passes whether
    // decode gives a null or an empty string.
    QTest::newRow("empty") << QString();
}

void TestTextCodec::roundTrip() {
    QFETCH(QString, text);
    QVERIFY(TextCodec::canEncode(text));
    QCOMPARE(TextCodec::decode(TextCodec::encode(text)), text);
}

void TestTextCodec::singleBytes_data() {
    QTest::addColumn<QString>("character");
    QTest::addColumn<int>("byte");
    QTest::newRow("ý") << QStringLiteral("ý") << 0xFD;
    QTest::newRow("ř") << QStringLiteral("ř") << 0xF8;
    QTest::newRow("Š") << QStringLiteral("Š") << 0x8A;
    QTest::newRow("ů") << QStringLiteral("ů") << 0xF9;
    QTest::newRow("„") << QStringLiteral("„") << 0x84;
    QTest::newRow("€") << QStringLiteral("€") << 0x80;
}

void TestTextCodec::singleBytes() {
    QFETCH(QString, character);
    QFETCH(int, byte);
    const QByteArray bytes = TextCodec::encode(character);
    QCOMPARE(bytes.size(), 1);
    // The uchar cast is needed because char is signed on common platforms, where 0xF8 would read
    // back as -8 and never equal the expected int.
    QCOMPARE(int(uchar(bytes.at(0))), byte);
}

void TestTextCodec::decodesEveryByteAsTheConverter_data() {
    QTest::addColumn<QByteArray>("bytes");
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    QTest::newRow("all bytes in order") << all;
    QByteArray reversed = all;
    // Reversed order puts the high bytes first and NUL last, so any dependence on position or on
    // earlier bytes makes the two decoders diverge.
    std::reverse(reversed.begin(), reversed.end());
    QTest::newRow("all bytes reversed") << reversed;
    // Undefined code points (0x81, 0x83, 0x88, 0x90, 0x98) between letters.
    QTest::newRow("undefined bytes") << QByteArray("A\x81"
                                                   "B\x83\x88\x90"
                                                   "C\x98");
    QTest::newRow("czech text") << QByteArray("P\xF8\xEDli\xB9 \x9Elu\x9Do\xE8k\xFD k\xF9\xF2");
    // The explicit length 3 is required: built from the literal alone, QByteArray stops at the
    // embedded NUL and the row would hold one byte.
    QTest::newRow("nul inside") << QByteArray("a\0\xE8", 3);
    QTest::newRow("one high byte") << QByteArray("\xFF");
}

void TestTextCodec::decodesEveryByteAsTheConverter() {
    QFETCH(QByteArray, bytes);
    // Stateless keeps the reference decoder from carrying state between calls, so each row starts
    // fresh.
    QStringDecoder converter("windows-1250", QStringConverter::Flag::Stateless);
    const QString expected = converter.decode(bytes);
    QCOMPARE(TextCodec::decode(bytes), expected);
    // One character per byte: undefined bytes and NUL must each still give one QChar and must not
    // be dropped or merged.
    QCOMPARE(TextCodec::decode(bytes).size(), bytes.size());
}

void TestTextCodec::refusesUnencodable_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("offending");
    // offending is the first character that must be refused; the emoji is a surrogate pair, so its
    // offending.size() is 2.
    QTest::newRow("cyrillic") << QStringLiteral("Obec Ж") << QStringLiteral("Ж");
    QTest::newRow("emoji") << QStringLiteral("ok 😀 ok") << QStringLiteral("😀");
    QTest::newRow("japanese") << QStringLiteral("日本") << QStringLiteral("日");
    QTest::newRow("polish ok then ñ") << QStringLiteral("łódź ñ") << QStringLiteral("ñ");
}

void TestTextCodec::refusesUnencodable() {
    QFETCH(QString, text);
    QFETCH(QString, offending);
    QVERIFY(!TextCodec::canEncode(text));
    // firstUnencodable gives an index into text, and mid takes offending.size() units from it,
    // e.g. index 3 and two units for "ok 😀 ok".
    QCOMPARE(text.mid(TextCodec::firstUnencodable(text), offending.size()), offending);
    try {
        TextCodec::encode(text);
        QFAIL("encode accepted a character outside Windows-1250");
    } catch (const EncodingError& e) {
        QVERIFY(e.message().contains(offending));
        QVERIFY(e.message().contains(QStringLiteral("Windows-1250")));
    }
}

void TestTextCodec::bytesInFileAreWindows1250() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.db3"));
    {
        // The block ends the Connection and both statements before the file is opened again below.
        Connection c;
        c.open(path, Connection::OpenMode::Create);
        c.execute(QStringLiteral("CREATE TABLE T (A TEXT)"));
        Statement ins = c.prepare(QStringLiteral("INSERT INTO T (A) VALUES (?)"));
        ins.bind(1, QStringLiteral("Kýta"));
        QVERIFY(!ins.step());
        Statement sel = c.prepare(QStringLiteral("SELECT A FROM T"));
        QVERIFY(sel.step());
        QCOMPARE(sel.value(0).toString(), QStringLiteral("Kýta"));
    }
    // Read the stored bytes with SQLite itself, past our codec.
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    // length(CAST(A AS BLOB)) counts stored bytes, not characters.
    QCOMPARE(sqlite3_prepare_v2(db, "SELECT A, length(CAST(A AS BLOB)) FROM T", -1, &stmt, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_step(stmt), SQLITE_ROW);
    // The text pointer is valid only until the statement moves on, so it is copied at once, with
    // the length from sqlite3_column_bytes.
    const QByteArray raw(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), sqlite3_column_bytes(stmt, 0));
    // Four bytes: ý is stored as the single byte 0xFD that singleBytes checks; a UTF-8 store would
    // take five.
    QCOMPARE(raw, QByteArray("K\xFDta"));
    QCOMPARE(sqlite3_column_int(stmt, 1), 4);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

void TestTextCodec::sqlTextIsEncodedToo() {
    QTemporaryDir dir;
    Connection c;
    c.open(dir.filePath(QStringLiteral("t.db3")), Connection::OpenMode::Create);
    c.execute(QStringLiteral("CREATE TABLE T (A TEXT); INSERT INTO T VALUES ('Žďár');"));
    // The literal in the WHERE clause is encoded as well; otherwise it would not match the stored
    // bytes and step would return false.
    Statement sel = c.prepare(QStringLiteral("SELECT A, hex(A) FROM T WHERE A = 'Žďár'"));
    QVERIFY(sel.step());
    QCOMPARE(sel.value(0).toString(), QStringLiteral("Žďár"));
    // hex(A) shows the stored bytes: eight hex digits are four bytes, one per character.
    QCOMPARE(sel.value(1).toString(), QStringLiteral("8EEFE172"));
    QVERIFY_THROWS_EXCEPTION(EncodingError, c.execute(QStringLiteral("INSERT INTO T VALUES ('Ж')")));
    Statement count = c.prepare(QStringLiteral("SELECT count(*) FROM T"));
    QVERIFY(count.step());
    // The refused INSERT left the table at one row.
    QCOMPARE(count.value(0).toInt(), 1);
}

QTEST_GUILESS_MAIN(TestTextCodec)
#include "test_text_codec.moc"

#include "data/connection.h"
#include "data/errors.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace mero;

namespace {

qlonglong scalar(Connection& c, const QString& sql) {
    Statement s = c.prepare(sql);
    return s.step() ? s.value(0).toLongLong() : -1;
}

} // namespace

// Writes that fail part-way must never leave the database file itself half-written.
class TestConnection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fullDatabaseRollsBackInTheSameProcess_data();
    void fullDatabaseRollsBackInTheSameProcess();
    void failedStatementKeepsTheScriptTransactionOpen();
    void closeRollsBackAnOpenTransaction();
};

void TestConnection::fullDatabaseRollsBackInTheSameProcess_data() {
    QTest::addColumn<bool>("prepared");
    QTest::newRow("script") << false;
    QTest::newRow("prepared statement") << true;
}

void TestConnection::fullDatabaseRollsBackInTheSameProcess() {
    QFETCH(bool, prepared);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.db3"));
    Connection c;
    c.open(path, Connection::OpenMode::Create);
    c.execute(QStringLiteral("CREATE TABLE T (A INTEGER PRIMARY KEY, B TEXT); "
                             "INSERT INTO T (B) VALUES ('první'), ('druhý'), ('třetí');"));
    const qlonglong pages = scalar(c, QStringLiteral("PRAGMA page_count"));
    // A small page cache makes the engine write changed pages into the file before the commit,
    // which is what a large write does; the page limit then makes the file "full" part-way.
    c.execute(QStringLiteral("PRAGMA cache_size = 2; PRAGMA max_page_count = %1").arg(pages + 40));

    int code = 0;
    try {
        if (prepared) {
            c.execute(QStringLiteral("BEGIN"));
            Statement insert = c.prepare(QStringLiteral("INSERT INTO T (B) VALUES (?)"));
            for (int i = 0; i < 10000; ++i) {
                insert.bind(1, QString(600, QLatin1Char('x')));
                insert.step();
                insert.reset();
            }
            c.execute(QStringLiteral("COMMIT"));
        } else {
            c.execute(QStringLiteral(
                "begin;\r\n"
                "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 10000) "
                "INSERT INTO T (B) SELECT printf('%.600c', 'x') FROM N;\r\n"
                "commit;"));
        }
        QFAIL("the write did not fail");
    } catch (const DbError& e) {
        code = e.code();
    }
    QCOMPARE(code & 0xff, SQLITE_FULL);

    // Rolled back at once: no open transaction, no journal beside the file, and a copy of the file
    // alone (a backup, an e-mail attachment) is the database as it was before the write.
    QVERIFY(!c.inTransaction());
    QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
    const QString copy = dir.filePath(QStringLiteral("kopie.db3"));
    QVERIFY(QFile::copy(path, copy));
    {
        Connection check;
        check.open(copy, Connection::OpenMode::ReadOnly);
        Statement integrity = check.prepare(QStringLiteral("PRAGMA integrity_check"));
        QVERIFY(integrity.step());
        QCOMPARE(integrity.value(0).toString(), QStringLiteral("ok"));
        QCOMPARE(scalar(check, QStringLiteral("SELECT count(*) FROM T")), 3);
        QCOMPARE(scalar(check, QStringLiteral("PRAGMA page_count")), pages);
    }

    // The connection goes on working.
    c.execute(QStringLiteral("INSERT INTO T (B) VALUES ('čtvrtý')"));
    QCOMPARE(scalar(c, QStringLiteral("SELECT count(*) FROM T")), 4);
}

void TestConnection::failedStatementKeepsTheScriptTransactionOpen() {
    // A statement that is refused (not a failed write) leaves the script's transaction to the caller.
    QTemporaryDir dir;
    Connection c;
    c.open(dir.filePath(QStringLiteral("data.db3")), Connection::OpenMode::Create);
    c.execute(QStringLiteral("CREATE TABLE T (A INTEGER PRIMARY KEY)"));
    QVERIFY_THROWS_EXCEPTION(DbError, c.execute(QStringLiteral("begin; INSERT INTO T VALUES (1); "
                                                               "INSERT INTO T VALUES (1); commit;")));
    QVERIFY(c.inTransaction());
    c.execute(QStringLiteral("ROLLBACK"));
    QCOMPARE(scalar(c, QStringLiteral("SELECT count(*) FROM T")), 0);
}

void TestConnection::closeRollsBackAnOpenTransaction() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.db3"));
    Connection c;
    c.open(path, Connection::OpenMode::Create);
    c.execute(
        QStringLiteral("CREATE TABLE T (A INTEGER PRIMARY KEY); PRAGMA cache_size = 2; BEGIN; "
                       "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 20000) "
                       "INSERT INTO T SELECT I FROM N"));
    QVERIFY(c.inTransaction());
    c.close();
    QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
    c.open(path, Connection::OpenMode::ReadOnly);
    QCOMPARE(scalar(c, QStringLiteral("SELECT count(*) FROM T")), 0);
}

QTEST_GUILESS_MAIN(TestConnection)
#include "test_connection.moc"

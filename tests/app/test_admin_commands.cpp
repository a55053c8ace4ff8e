// mero-admin apply-updates and info, run as child processes on real database files.
#include "data/connection.h"
#include "data/sql_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace mero;

namespace {

// code stays -1 when the child did not finish within the wait, because it timed out or never
// started; out and err then stay empty.
struct Result {
    int code = -1;
    QString out, err;
};

// Runs the program whose path MERO_ADMIN gives at build time, waits up to 30 seconds and reads
// both output streams only after it has ended.
Result admin(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(MERO_ADMIN), args);
    Result r;
    if (!p.waitForFinished(30000))
        return r;
    // A crash gives -2, so it is never mistaken for an exit code the child chose.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Creates data.db3 with just the tables the commands read, update level 2 in AUTOINC and data
// version 3 in user_version; extra is SQL appended to the same batch. info then reports exactly
// these as 'Verze dat: 3' and 'Úroveň aktualizací: 2'.
QString makeDatabase(const QTemporaryDir& dir, const QString& extra = QString()) {
    const QString path = dir.filePath("data.db3");
    Connection c;
    c.open(path, Connection::OpenMode::Create);
    c.execute("CREATE TABLE AUTOINC (TABULKA VARCHAR(30) NOT NULL PRIMARY KEY, HODNOTA INTEGER);"
              "CREATE TABLE INST (ID_INST INTEGER NOT NULL PRIMARY KEY);"
              "CREATE TABLE EPKS (ID_EPKS INTEGER, ID_INST_EPKS INTEGER, ROK INTEGER);"
              "INSERT INTO AUTOINC VALUES ('ID_UPDATE', 2);"
              "PRAGMA user_version = 3;" +
              extra);
    return path;
}

// A failing QVERIFY here returns only from this helper; the calling test is marked failed but goes
// on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestAdminCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void info();
    void applyUpdates();
    void applyUpdatesFailure();
    void badInput_data();
    void badInput();
    void help();
};

// A fresh database has no ID_INST row and is reported as not activated. After one is added with
// two agreements of that installation, both lines follow it.
void TestAdminCommands::info() {
    QTemporaryDir dir;
    const QString path = makeDatabase(dir);
    Result r = admin({"info", path});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("Verze dat: 3\n"), qPrintable(r.out));
    QVERIFY(r.out.contains("Úroveň aktualizací: 2\n"));
    QVERIFY(r.out.contains("Instalace: neaktivována\n"));
    QVERIFY(r.out.contains("Evidované kolektivní smlouvy: 0\n"));

    {
        // The block ends this connection before the child process opens the same file.
        Connection c;
        c.open(path);
        c.execute("INSERT INTO AUTOINC VALUES ('ID_INST', 99999);"
                  "INSERT INTO EPKS VALUES (1, 99999, 2025); INSERT INTO EPKS VALUES (2, 99999, 2026);");
    }
    r = admin({"info", path});
    QCOMPARE(r.code, 0);
    QVERIFY(r.out.contains("Instalace: 99999\n"));
    QVERIFY(r.out.contains("Evidované kolektivní smlouvy: 2\n"));
}

// Three runs: no updates.xml beside the database, then a file with updates 2 to 4, then the same
// file again.
void TestAdminCommands::applyUpdates() {
    QTemporaryDir dir;
    const QString path = makeDatabase(dir);
    Result r = admin({"apply-updates", path});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("neexistuje"), qPrintable(r.out));

    // Update 2 equals the current level and must be skipped. Update 3 also raises the data version
    // to 4, and update 4 changes the structure.
    writeFile(dir.filePath("updates.xml"),
              "<?xml version=\"1.0\"?><updates>"
              "<update><id>2</id><data>INSERT INTO EPKS VALUES (0, 0, 0);</data></update>"
              "<update><id>3</id><data>INSERT INTO EPKS VALUES (3, 99999, "
              "2026);</data><version>4</version></update>"
              "<update><id>4</id><structure>CREATE TABLE NOVA (A INTEGER);</structure></update>"
              "</updates>");
    r = admin({"apply-updates", path});
    QCOMPARE(r.code, 0);
    // Only 3 and 4 are listed, and the level moves 2 -> 4.
    QVERIFY2(r.out.contains("Provedené aktualizace: 3, 4."), qPrintable(r.out));
    QVERIFY(r.out.contains("2 -> 4"));
    // A backup copy is expected for each level the file stood at before an update: data.2 and
    // data.3.
    QVERIFY(QFile::exists(dir.filePath("data.2.db3")));
    QVERIFY(QFile::exists(dir.filePath("data.3.db3")));
    r = admin({"info", path});
    QVERIFY(r.out.contains("Verze dat: 4\n"));
    QVERIFY(r.out.contains("Úroveň aktualizací: 4\n"));
    QVERIFY(r.out.contains("Evidované kolektivní smlouvy: 1\n"));

    // Everything is applied now, so a repeat run reports the database as current and still exits
    // with 0.
    r = admin({"apply-updates", path});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("aktuální"), qPrintable(r.out));
}

// Update 4 fails in its second statement on a missing table, so its first insert must be undone
// with it. Update 3 stays, giving level 3, one agreement and exit code 1.
void TestAdminCommands::applyUpdatesFailure() {
    QTemporaryDir dir;
    const QString path = makeDatabase(dir);
    writeFile(dir.filePath("updates.xml"),
              "<updates><update><id>3</id><data>INSERT INTO EPKS VALUES (3, 99999, 2026);</data></update>"
              "<update><id>4</id><data>INSERT INTO EPKS VALUES (4, 99999, 2026); INSERT INTO CHYBI VALUES "
              "(1);</data>"
              "</update></updates>");
    Result r = admin({"apply-updates", path});
    QCOMPARE(r.code, 1);
    QVERIFY(r.out.contains("Provedené aktualizace: 3."));
    QVERIFY2(r.err.contains("Aktualizace 4 byla vrácena zpět"), qPrintable(r.err));
    QVERIFY(r.err.contains("CHYBI"));
    r = admin({"info", path});
    QVERIFY(r.out.contains("Úroveň aktualizací: 3\n"));
    QVERIFY(r.out.contains("Evidované kolektivní smlouvy: 1\n"));

    // A cut-off updates.xml is refused as invalid XML, again with exit code 1.
    writeFile(dir.filePath("updates.xml"), "<updates><update><id>9</id>");
    r = admin({"apply-updates", path});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("není platný XML"), qPrintable(r.err));
}

// Each case runs for both commands; message is a part of the expected error text.
void TestAdminCommands::badInput_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("kind"); // missing, folder, garbage, foreign, none, two, option
    QTest::addColumn<QString>("message");
    for (const char* command : {"info", "apply-updates"}) {
        const QString c = QString::fromLatin1(command);
        QTest::addRow("%s missing file", command) << c << "missing"
                                                  << "Databáze neexistuje";
        QTest::addRow("%s folder", command) << c << "folder"
                                            << "nevede k souboru";
        QTest::addRow("%s not a database", command) << c << "garbage"
                                                    << "nelze otevřít jako databázi SQLite";
        QTest::addRow("%s no path", command) << c << "none"
                                             << "právě jednu cestu";
        QTest::addRow("%s two paths", command) << c << "two"
                                               << "právě jednu cestu";
        QTest::addRow("%s unknown option", command) << c << "option"
                                                    << "Neznámá volba: --force";
    }
    // These are files SQLite opens without complaint but that lack the program's tables: a
    // database with another schema, and a zero-length file, which SQLite treats as an empty
    // database.
    for (const char* command : {"info", "apply-updates"}) {
        const QString c = QString::fromLatin1(command);
        QTest::addRow("%s other database", command) << c << "foreign"
                                                    << "chybí tabulka AUTOINC";
        QTest::addRow("%s empty file", command) << c << "empty"
                                                << "chybí tabulka AUTOINC";
    }
}

void TestAdminCommands::badInput() {
    QFETCH(QString, command);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // An update waits beside every file: a refused file gets neither a backup copy nor the update.
    writeFile(dir.filePath("updates.xml"),
              "<?xml version=\"1.0\"?><updates>"
              "<update><id>1</id><structure>CREATE TABLE NOVA (A INTEGER);</structure>"
              "</update></updates>");
    QStringList args{command};
    if (kind == "missing") {
        args << dir.filePath("nic.db3");
    } else if (kind == "folder") {
        args << dir.path();
    } else if (kind == "garbage") {
        writeFile(dir.filePath("data.db3"), QByteArray(4096, 'x'));
        args << dir.filePath("data.db3");
    } else if (kind == "foreign") {
        Connection c;
        c.open(dir.filePath("jina.db3"), Connection::OpenMode::Create);
        c.execute("CREATE TABLE X (A INTEGER);");
        args << dir.filePath("jina.db3");
    } else if (kind == "empty") {
        writeFile(dir.filePath("data.db3"), QByteArray());
        args << dir.filePath("data.db3");
    } else if (kind == "two") {
        // b.db3 does not exist; the call is refused because two paths were given.
        args << makeDatabase(dir) << dir.filePath("b.db3");
    } else if (kind == "option") {
        args << makeDatabase(dir) << "--force";
    }
    // The exact bytes the garbage case wrote, so the test can check they are left as they were.
    const QByteArray before = kind == "garbage" ? QByteArray(4096, 'x') : QByteArray();
    // Listed after the setup, with hidden files included, so any file the command leaves behind,
    // such as a backup copy or a journal, shows up in the comparison.
    const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    const Result r = admin(args);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), filesBefore);
    // The refused empty file must still have 0 bytes, so nothing was written into it.
    if (kind == "empty") {
        QCOMPARE(QFileInfo(dir.filePath("data.db3")).size(), 0);
    }
    if (kind == "garbage") { // left as it was
        QFile f(dir.filePath("data.db3"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }
}

// --help works both alone and after a command and exits with 0; after a command it prints that
// command's usage line.
void TestAdminCommands::help() {
    Result r = admin({"--help"});
    QCOMPARE(r.code, 0);
    QVERIFY(r.out.contains("apply-updates CESTA"));
    QVERIFY(r.out.contains("info CESTA"));
    r = admin({"info", "--help"});
    QCOMPARE(r.code, 0);
    QVERIFY(r.out.contains("Použití: mero-admin info CESTA"));
}

// Runs without a GUI application, because the tests only start child processes and touch files.
QTEST_GUILESS_MAIN(TestAdminCommands)
#include "test_admin_commands.moc"

// The first start of an installed program: the user's database made from the delivered one, and
// every case in which nothing is made (the start-up then reports as it always does).
#include "app/core/startup.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace mero;

namespace {

// A file that cannot be opened reads as empty, so a missing file compares unequal to any expected
// content.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the parent folders first; a failing QVERIFY returns from this helper only.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

// Both a first-start copy and every refusal run against a temporary data folder, settings store
// and delivered file.
class TestFirstStart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void deliveredPath();
    void provide_data();
    void provide();
    void failedCopyIsReported();
};

// The delivered database lies beside the bin folder, under share/mero.
void TestFirstStart::deliveredPath() {
    QCOMPARE(Startup::DeliveredDatabasePath("/usr/bin"), QStringLiteral("/usr/share/mero/data.db3"));
    QCOMPARE(Startup::DeliveredDatabasePath("/home/u/.local/opt/mero/bin"),
             QStringLiteral("/home/u/.local/opt/mero/share/mero/data.db3"));
}

void TestFirstStart::provide_data() {
    // DataPath as written in the store ("{data}" stands for the data folder's own path, "{other}" for
    // a folder beside it), what is there beforehand, whether the delivered database is installed.
    QTest::addColumn<QString>("dataPath");
    QTest::addColumn<QString>("before"); // "", "file", "link", "no key", "no value"
    QTest::addColumn<bool>("delivered");
    QTest::addColumn<bool>("copied");
    // The first three rows copy. Each later row breaks one condition: something already at the
    // target, no delivered file, a target outside or equal to the data folder, a lower-case token,
    // a relative path, no DataPath, or no key.
    QTest::newRow("first start") << "%APPDATA%/mero/data.db3"
                                 << "" << true << true;
    QTest::newRow("absolute path in the data folder") << "{data}/mero/data.db3"
                                                      << "" << true << true;
    QTest::newRow("deeper folder") << "%APPDATA%/a/b/data.db3"
                                   << "" << true << true;
    QTest::newRow("user has a database") << "%APPDATA%/mero/data.db3"
                                         << "file" << true << false;
    QTest::newRow("dangling link") << "%APPDATA%/mero/data.db3"
                                   << "link" << true << false;
    QTest::newRow("delivered not installed") << "%APPDATA%/mero/data.db3"
                                             << "" << false << false;
    QTest::newRow("outside the data folder") << "{other}/data.db3"
                                             << "" << true << false;
    QTest::newRow("climbs out of the data folder") << "%APPDATA%/../other/data.db3"
                                                   << "" << true << false;
    QTest::newRow("the data folder itself") << "%APPDATA%"
                                            << "" << true << false;
    QTest::newRow("lower-case token") << "%appdata%/mero/data.db3"
                                      << "" << true << false;
    QTest::newRow("relative path") << "mero/data.db3"
                                   << "" << true << false;
    QTest::newRow("key without DataPath") << ""
                                          << "no value" << true << false;
    QTest::newRow("no key") << "%APPDATA%/mero/data.db3"
                            << "no key" << true << false;
}

void TestFirstStart::provide() {
    QFETCH(QString, dataPath);
    QFETCH(QString, before);
    QFETCH(bool, delivered);
    QFETCH(bool, copied);

    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    const QString other = dir.filePath("other");
    QDir().mkpath(data);
    const QString deliveredDb = dir.filePath("usr/share/mero/data.db3");
    // Distinctive content, later compared byte for byte with both the copy and the delivered file.
    const QByteArray deliveredBytes = "delivered database " + QByteArray(70000, 'x');
    if (delivered)
        writeFile(deliveredDb, deliveredBytes);
    dataPath.replace("{data}", data).replace("{other}", other);

    // The store.
    QByteArray ini;
    // Without the section header the DataPath line lies outside the key; without the DataPath line
    // the key is present but has no value.
    if (before != "no key")
        ini = "[SOFTWARE\\Velmora\\Nastel]\n";
    if (before != "no value")
        ini += "DataPath=" + dataPath.toUtf8() + "\n";
    writeFile(dir.filePath("etc/Velmora/mero.ini"), ini);
    const SettingsStoreSource settings(SettingsStore({dir.filePath("etc")}));

    // Where a copy would land. Only %APPDATA% is replaced, so the other rows keep their own path.
    const QString target = QString(dataPath).replace("%APPDATA%", data);
    if (before == "file")
        writeFile(target, "the user's own data");
    if (before == "link") {
        QDir().mkpath(QFileInfo(target).absolutePath());
        // A link to a file that does not exist: the target name is taken even though no file
        // stands behind it.
        QVERIFY(QFile::link(dir.filePath("nowhere.db3"), target));
    }
    // System is included so that a dangling link is listed too.
    const QStringList filesBefore =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);

    test::RecordingSink sink;
    QCOMPARE(Startup::ProvideUserDatabase(settings, data, deliveredDb), copied);
    // Copying and refusing are both silent here; a failed copy is reported, see
    // failedCopyIsReported.
    QCOMPARE(sink.messages.size(), 0);
    if (copied) {
        QCOMPARE(readAll(target), deliveredBytes);
        // ReadUser, WriteUser and ExeUser mirror the current user's rights and are masked out.
        // What remains must be read and write for the owner only, with nothing for group or
        // others.
        QCOMPARE(QFileInfo(target).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        // Nothing else beside it (no temporary file left).
        QCOMPARE(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"data.db3"});
        // 0x0077 covers the group and other bits of QFile::Permissions, so the new folder is
        // closed to everyone but its owner.
        QCOMPARE(QFileInfo(QFileInfo(target).absolutePath()).permissions() & 0x0077, QFile::Permissions());
    } else {
        if (before == "file")
            QCOMPARE(readAll(target), QByteArray("the user's own data"));
        else if (before == "link")
            QVERIFY(QFileInfo(target).isSymLink());
        else
            QVERIFY(!QFileInfo(target).isFile());
        // A refused target outside the data folder must not even get its folder created.
        QVERIFY(!QFileInfo::exists(other));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 filesBefore);
        // The data folder stays empty unless the row put a file or link into it beforehand.
        QCOMPARE(QDir(data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty(),
                 before.isEmpty() || before.startsWith("no"));
    }
    // The delivered database is only read, never changed.
    if (delivered)
        QCOMPARE(readAll(deliveredDb), deliveredBytes);
}

void TestFirstStart::failedCopyIsReported() {
    // The folder of the user's database cannot be made (a file stands in its way): said plainly,
    // nothing made, and the start-up's own message follows when it opens the database.
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    // A plain file named mero sits where the database's folder would have to be created.
    writeFile(data + "/mero", "not a folder");
    writeFile(dir.filePath("delivered.db3"), "delivered");
    writeFile(dir.filePath("etc/Velmora/mero.ini"),
              "[SOFTWARE\\Velmora\\Nastel]\nDataPath=%APPDATA%/mero/data.db3\n");
    const SettingsStoreSource settings(SettingsStore({dir.filePath("etc")}));

    test::RecordingSink sink;
    QVERIFY(!Startup::ProvideUserDatabase(settings, data, dir.filePath("delivered.db3")));
    // Exactly one error, starting with the text, the target path and an opening bracket; what
    // follows is not pinned down.
    QCOMPARE(sink.errors().size(), 1);
    QVERIFY2(
        sink.errors().first().startsWith(
            QStringLiteral("Databázi nelze vytvořit.\r\n[Cesta: \"%1\"]\r\n[").arg(data + "/mero/data.db3")),
        qPrintable(sink.errors().first()));
    // The file in the way is left untouched.
    QCOMPARE(readAll(data + "/mero"), QByteArray("not a folder"));
}

QTEST_MAIN(TestFirstStart)
#include "test_first_start.moc"

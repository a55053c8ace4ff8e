// The Debian package as a user's machine gets it: CPack makes it from this build, dpkg-deb and
// desktop-file-validate check it, and the program unpacked into a scratch root starts on a copy of
// the delivered database.
#include "app/core/startup.h"
#include "data/connection.h"
#include "data/settings_store.h"
#include "data/sql_utils.h"
#include "support/test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace mero;

namespace {

const QList<int> kIconSizes{16, 24, 32, 48, 64, 128, 256};

struct Run {
    int exitCode = -1;
    QString out;
};

// Runs a tool to its end; a tool that cannot start or does not finish fails the test.
Run run(const QString& program, const QStringList& arguments, int timeoutMs = 60000,
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForStarted())
        qWarning("%s cannot be started", qPrintable(program));
    else if (!p.waitForFinished(timeoutMs)) {
        qWarning("%s did not finish", qPrintable(program));
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

QByteArray sha256(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

QVariant queryFile(const QString& path, const QString& sql) {
    Connection c;
    c.open(path, Connection::OpenMode::ReadOnly);
    return TDB::QueryValue(&c, sql);
}

// "Field: value" lines of a control file.
QString controlField(const QString& control, const QString& name) {
    for (const QString& line : control.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.startsWith(name + QLatin1Char(':')))
            return t.mid(name.size() + 1).trimmed();
    }
    return {};
}

} // namespace

class TestPackage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void controlAndContents();
    void desktopEntryAndIcon();
    void settingsStore();
    void firstStartFromScratchRoot();
    void installUpgradeRemove();

private:
    // Starts the unpacked program with its settings and data folders inside the scratch root; the
    // probe's lines (main window or message boxes) and the exit code.
    Run startProgram(QStringList& probe);

    QTemporaryDir m_dir;
    QString m_package;
    QString m_root;
};

void TestPackage::initTestCase() {
    QVERIFY(m_dir.isValid());
    const QString out = m_dir.filePath("package");
    const Run made =
        run(QStringLiteral(CPACK_COMMAND),
            {QStringLiteral("--config"), QStringLiteral(CPACK_CONFIG), QStringLiteral("-B"), out},
            50 * 60 * 1000);
    QVERIFY2(made.exitCode == 0, qPrintable(made.out));
    const QStringList debs = QDir(out).entryList({QStringLiteral("*.deb")}, QDir::Files);
    QCOMPARE(debs.size(), 1);
    QVERIFY2(debs.first().startsWith(QStringLiteral("mero_")), qPrintable(debs.first()));
    m_package = QDir(out).filePath(debs.first());

    m_root = m_dir.filePath("root");
    const Run unpacked = run(QStringLiteral("dpkg"), {QStringLiteral("-x"), m_package, m_root});
    QVERIFY2(unpacked.exitCode == 0, qPrintable(unpacked.out));
}

void TestPackage::controlAndContents() {
    const Run info = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--info"), m_package});
    QVERIFY2(info.exitCode == 0, qPrintable(info.out));
    QCOMPARE(controlField(info.out, "Package"), QStringLiteral("mero"));
    QCOMPARE(controlField(info.out, "Version"), QStringLiteral(MERO_PACKAGE_VERSION));
    QVERIFY(!controlField(info.out, "Maintainer").isEmpty());
    // The run-time dependencies, each a package name at the start of one alternative.
    const QStringList depends = controlField(info.out, "Depends").split(QLatin1Char(','));
    QStringList names;
    for (const QString& d : depends)
        names << d.trimmed().section(QLatin1Char(' '), 0, 0);
    for (const char* needed : {"libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6printsupport6",
                               "qt6-qpa-plugins", "libsqlite3-0", "libcurl4", "xdg-utils"})
        QVERIFY2(names.contains(QLatin1String(needed)), needed);

    // The settings store is a configuration file: an upgrade keeps the administrator's version.
    const Run conffiles =
        run(QStringLiteral("dpkg-deb"), {QStringLiteral("--info"), m_package, QStringLiteral("conffiles")});
    QCOMPARE(conffiles.exitCode, 0);
    QCOMPARE(conffiles.out.trimmed(), QStringLiteral("/etc/xdg/Velmora/mero.ini"));
    // No maintainer script: removing the package touches nothing but its own files.
    for (const char* script : {"preinst", "postinst", "prerm", "postrm"})
        QVERIFY2(!info.out.contains(QLatin1String(script)), script);

    const Run contents = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), m_package});
    QCOMPARE(contents.exitCode, 0);
    QStringList files;
    for (const QString& line : contents.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.startsWith(QLatin1Char('-')))
            files << line.section(QLatin1Char(' '), -1);
    QStringList expected{"./usr/bin/mero", "./usr/bin/mero-admin", "./usr/share/mero/data.db3",
                         "./etc/xdg/Velmora/mero.ini", "./usr/share/applications/mero.desktop"};
    for (int size : kIconSizes)
        expected << QStringLiteral("./usr/share/icons/hicolor/%1x%1/apps/mero.png").arg(size);
    files.sort();
    expected.sort();
    QCOMPARE(files, expected); // nothing else: no updater, no user database
    QVERIFY(contents.out.contains(QRegularExpression("^-rwxr-xr-x root/root .* \\./usr/bin/mero\\n",
                                                     QRegularExpression::MultilineOption)));

    // The delivered database is the one this build made.
    QCOMPARE(sha256(m_root + "/usr/share/mero/data.db3"), sha256(test::deliveredDatabase()));
}

void TestPackage::desktopEntryAndIcon() {
    const QString entry = m_root + "/usr/share/applications/mero.desktop";
    const Run valid = run(QStringLiteral("desktop-file-validate"), {entry});
    QVERIFY2(valid.exitCode == 0 && valid.out.trimmed().isEmpty(), qPrintable(valid.out));
    QFile f(entry);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    QVERIFY(lines.contains("Name=Lokální pořizovací program MERO"));
    QVERIFY(lines.contains("Exec=mero"));
    QVERIFY(lines.contains("Icon=mero"));
    QVERIFY(lines.contains("Type=Application"));
    QVERIFY(lines.contains("Categories=Office;"));
    const auto comment =
        std::find_if(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith("Comment="); });
    QVERIFY(comment != lines.end());
    QVERIFY(comment->size() > 20);

    for (int size : kIconSizes) {
        const QImage icon(m_root + QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/mero.png").arg(size));
        QVERIFY2(!icon.isNull(), qPrintable(QString::number(size)));
        QCOMPARE(icon.size(), QSize(size, size));
        QVERIFY(icon.hasAlphaChannel());
        // Drawn, not empty: the middle of the tile is opaque, the very corner transparent.
        QCOMPARE(qAlpha(icon.pixel(size / 2, size / 2)), 255);
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
    }
}

void TestPackage::settingsStore() {
    const SettingsStore store({m_root + "/etc/xdg"});
    const auto program = store.openKey(QString::fromLatin1(kProgramKey));
    QVERIFY(program);
    QCOMPARE(program->text("DataPath"), QStringLiteral("%APPDATA%/mero/data.db3"));
    QVERIFY(program->text("EmailZpracovatele").contains(QRegularExpression("^[^@\\s]+@[^@\\s]+\\.[a-z]+$")));
    const auto updater = store.openKey(QString::fromLatin1(kAutoUpdateKey));
    QVERIFY(updater);
    QCOMPARE(updater->text("CheckInterval"), QStringLiteral("-1"));
}

Run TestPackage::startProgram(QStringList& probe) {
    const QString home = m_root + "/home/user";
    const QString probeFile = m_dir.filePath("probe.txt");
    QFile::remove(probeFile);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_DIRS", m_root + "/etc/xdg");
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("LD_PRELOAD", QStringLiteral(WINDOW_PROBE));
    env.insert("MERO_PROBE_OUT", probeFile);
    QDir().mkpath(home);
    const Run r = run(m_root + "/usr/bin/mero", {}, 60000, env);
    QFile f(probeFile);
    probe = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
                                        : QStringList();
    return r;
}

void TestPackage::firstStartFromScratchRoot() {
    const QString delivered = m_root + "/usr/share/mero/data.db3";
    const QByteArray deliveredHash = sha256(delivered);
    const QString userDb = m_root + "/home/user/.local/share/mero/data.db3";
    QVERIFY(!QFile::exists(userDb));

    // First start: the user's database is made from the delivered one, the main window is shown.
    QStringList probe;
    Run r = startProgram(probe);
    QVERIFY2(r.exitCode == 0, qPrintable(probe.join('\n') + '\n' + r.out));
    QCOMPARE(probe.size(), 1);
    const QStringList main = probe.first().split('\t');
    QCOMPARE(main.value(0), QStringLiteral("main"));
    QCOMPARE(main.value(2), QStringLiteral("Lokální pořizovací program MERO"));
    QCOMPARE(main.value(3), QStringLiteral("16,24,32,48,64,128,256")); // the application icon
    QVERIFY(QFile::exists(userDb));
    QCOMPARE(QFile::permissions(userDb) &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
    QCOMPARE(QFile::permissions(QFileInfo(userDb).absolutePath()) & (QFile::ReadOther | QFile::ExeOther),
             QFile::Permissions());
    QCOMPARE(queryFile(userDb, "SELECT HODNOTA FROM AUTOINC WHERE TABULKA = 'ID_INST'").toInt(), 99999);
    QCOMPARE(queryFile(userDb, "SELECT COUNT(*) FROM POLOZKA").toInt(),
             queryFile(delivered, "SELECT COUNT(*) FROM POLOZKA").toInt());
    QCOMPARE(sha256(delivered), deliveredHash); // the delivered database itself is never written

    // Later starts use the user's database as it is: it is never replaced by the delivered one.
    {
        Connection c;
        c.open(userDb);
        c.execute("UPDATE AUTOINC SET HODNOTA = 4242 WHERE TABULKA = 'ID_INST';");
    }
    r = startProgram(probe);
    QVERIFY2(r.exitCode == 0, qPrintable(probe.join('\n') + '\n' + r.out));
    QCOMPARE(probe.value(0).section('\t', 0, 0), QStringLiteral("main"));
    QCOMPARE(queryFile(userDb, "SELECT HODNOTA FROM AUTOINC WHERE TABULKA = 'ID_INST'").toInt(), 4242);

    // Without the delivered database the start-up reports the missing one as always, and makes nothing.
    QFile::remove(userDb);
    QVERIFY(QFile::rename(delivered, delivered + ".away"));
    r = startProgram(probe);
    QVERIFY(QFile::rename(delivered + ".away", delivered));
    QCOMPARE(r.exitCode, 1);
    // (the dialogs show the application icon too)
    QCOMPARE(
        probe,
        QStringList{
            QStringLiteral("message\tChyba\tNenalezena databáze: %1\t16,24,32,48,64,128,256").arg(userDb)});
    QVERIFY(!QFile::exists(userDb));
}

void TestPackage::installUpgradeRemove() {
    // dpkg with a database of its own in a scratch root (the machine's own packages are not
    // involved, hence --force-depends).
    const QString root = m_dir.filePath("dpkgroot");
    for (const char* sub : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers"})
        QVERIFY(QDir().mkpath(root + "/" + sub));
    QFile status(root + "/var/lib/dpkg/status");
    QVERIFY(status.open(QIODevice::WriteOnly));
    status.close();
    const auto dpkg = [&](const QStringList& action) {
        return run(QStringLiteral("dpkg"),
                   QStringList{"--root=" + root, "--force-not-root", "--force-depends", "--log=/dev/null",
                               "--force-confold"} +
                       action);
    };
    const QString store = root + "/etc/xdg/Velmora/mero.ini";
    const QString userDb = root + "/home/user/.local/share/mero/data.db3";

    Run r = dpkg({"-i", m_package});
    QVERIFY2(r.exitCode == 0, qPrintable(r.out));
    QVERIFY(QFile::exists(root + "/usr/bin/mero"));
    QVERIFY(QFile::exists(store));
    QDir().mkpath(QFileInfo(userDb).absolutePath());
    QVERIFY(QFile::copy(root + "/usr/share/mero/data.db3", userDb));
    {
        Connection c;
        c.open(userDb);
        c.execute("INSERT OR REPLACE INTO AUTOINC (TABULKA, HODNOTA) VALUES ('ID_INST', 99999);");
    }
    const QByteArray userBytes = sha256(userDb);

    // The administrator's change of the store survives installing the package again.
    {
        QFile f(store);
        QVERIFY(f.open(QIODevice::Append));
        f.write("EmailZpracovatele=sber@example.org\n");
    }
    const QByteArray changedStore = sha256(store);
    r = dpkg({"-i", m_package});
    QVERIFY2(r.exitCode == 0, qPrintable(r.out));
    QCOMPARE(sha256(store), changedStore);
    QCOMPARE(sha256(userDb), userBytes);

    // Removing keeps the configuration and every user's database; purging drops the configuration.
    r = dpkg({"-r", "mero"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.out));
    QVERIFY(!QFile::exists(root + "/usr/bin/mero"));
    QVERIFY(!QFile::exists(root + "/usr/share/mero/data.db3"));
    QVERIFY(QFile::exists(store));
    QCOMPARE(sha256(userDb), userBytes);
    r = dpkg({"-P", "mero"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.out));
    QVERIFY(!QFile::exists(store));
    QCOMPARE(sha256(userDb), userBytes);
}

QTEST_MAIN(TestPackage)
#include "test_package.moc"

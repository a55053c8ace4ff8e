// scripts/run.sh, run with stand-ins for cmake that record what the script asks them to build.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

void writeExecutable(const QString& path, const QByteArray& text) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    QVERIFY(f.setPermissions(f.permissions() | QFile::ExeOwner));
}

} // namespace

class TestRunScript : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void buildsTheDeliveredDatabaseTarget();
};

// The install step asks the build system for its targets and builds the delivered database with the
// program when that target exists, so that changed database sources reach the installation. A long
// target list (the help of a real build folder) must not break that question.
void TestRunScript::buildsTheDeliveredDatabaseTarget() {
    QTemporaryDir dir;
    const QString bin = dir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const QString calls = dir.filePath(QStringLiteral("cmake-calls.txt"));
    // The stand-in for cmake records every call; "--target help" lists the delivered database first
    // and then many more targets, as a build folder with all tests and benchmarks does.
    writeExecutable(
        bin + QStringLiteral("/cmake"),
        QByteArrayLiteral("#!/bin/sh\n"
                          "echo \"$*\" >> \"$CMAKE_CALLS\"\n"
                          "case \"$*\" in\n"
                          "  *'--target help'*)\n"
                          "    echo 'The following are some of the valid targets for this Makefile:'\n"
                          "    echo '... delivered_database'\n"
                          "    i=0; while [ $i -lt 20000 ]; do echo \"... target_$i\"; i=$((i+1)); done ;;\n"
                          "esac\n"
                          "exit 0\n"));
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString prefix = dir.filePath(QStringLiteral("prefix"));
    const QString dataHome = home + QStringLiteral("/.local/share");
    // The user has a database already: the script keeps it and needs no delivered copy.
    QVERIFY(QDir().mkpath(dataHome + QStringLiteral("/mero")));
    {
        QFile db(dataHome + QStringLiteral("/mero/data.db3"));
        QVERIFY(db.open(QIODevice::WriteOnly));
        db.write("the user's data");
    }
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("etc"))));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("CMAKE_CALLS"), calls);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), dir.filePath(QStringLiteral("etc")));
    env.insert(QStringLiteral("MERO_PREFIX"), prefix);
    env.insert(QStringLiteral("MERO_BUILD_DIR"), dir.filePath(QStringLiteral("build")));
    env.insert(QStringLiteral("MERO_NO_START"), QStringLiteral("1"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("bash"), {QStringLiteral(MERO_SOURCE_DIR "/scripts/run.sh")});
    QVERIFY(p.waitForFinished(120000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, qPrintable(err + out));
    QVERIFY2(!err.contains(QStringLiteral("Broken pipe")), qPrintable(err));
    QVERIFY2(out.contains(QStringLiteral("Using the existing database")), qPrintable(out));

    QFile f(calls);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList builds = lines.filter(QRegularExpression(QStringLiteral("^--build .* --target mero ")));
    QCOMPARE(builds.size(), 1);
    QVERIFY2(builds.first().split(QLatin1Char(' ')).contains(QStringLiteral("delivered_database")),
             qPrintable(builds.first()));
    // The user's database is left as it was.
    QFile db(dataHome + QStringLiteral("/mero/data.db3"));
    QVERIFY(db.open(QIODevice::ReadOnly));
    QCOMPARE(db.readAll(), QByteArray("the user's data"));
}

QTEST_GUILESS_MAIN(TestRunScript)
#include "test_run_script.moc"

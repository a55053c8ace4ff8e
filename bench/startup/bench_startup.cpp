// Starts the program's start-up sequence on a copy of the delivered database and a bare Qt window
// program, each as a child process on the offscreen platform, and reports the median CPU time (user
// and system, of the child) and wall time from process start to exit after the main window is shown,
// and their ratios. The machine may be shared: CPU time does not count waiting for a core.
//
//   bench_startup [RUNS] [DATABASE]
#include "bench_support.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

using mero::bench::median;

namespace {

double childrenCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

struct Times {
    double wall = 0, cpu = 0;
};

Times runOnce(const QString& program, const QProcessEnvironment& env, bool* ok) {
    const double cpuBefore = childrenCpuMs();
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    p.start(program, {});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        *ok = false;
    Times t;
    t.wall = double(timer.nsecsElapsed()) / 1e6;
    t.cpu = childrenCpuMs() - cpuBefore;
    return t;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 15;
    const QString delivered = args.size() > 2 ? args.at(2) : QStringLiteral(DELIVERED_DATABASE);
    if (!QFile::exists(delivered)) {
        std::fprintf(stderr,
                     "The delivered database %s does not exist; build it first "
                     "(cmake --build build --target delivered_database).\n",
                     qPrintable(delivered));
        return 1;
    }

    // A private installation: the database copy and a settings store pointing at it.
    QTemporaryDir dir;
    const QString database = dir.filePath("data/data.db3");
    QDir().mkpath(dir.filePath("data"));
    QDir().mkpath(dir.filePath("etc/Velmora"));
    QDir().mkpath(dir.filePath("home"));
    QFile::copy(delivered, database);
    QFile::setPermissions(database, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile ini(dir.filePath("etc/Velmora/mero.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write("[SOFTWARE\\Velmora\\Nastel]\nDataPath=" + database.toUtf8() +
              "\n[SOFTWARE\\Velmora\\Nastel\\KorvaAutoUpdate]\nCheckInterval=-1\n");
    ini.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_DIRS", dir.filePath("etc"));
    env.insert("HOME", dir.filePath("home"));
    env.insert("XDG_DATA_HOME", dir.filePath("home/.local/share"));

    bool ok = true;
    // Warm-up: the first start also activates the installation; both programs get their files cached.
    runOnce(QStringLiteral(STARTUP_MERO), env, &ok);
    runOnce(QStringLiteral(STARTUP_BARE), env, &ok);
    if (!ok) {
        std::fprintf(stderr, "A start failed.\n");
        return 1;
    }
    QList<double> mero, bare, meroCpu, bareCpu;
    for (int i = 0; i < runs; ++i) {
        const Times m = runOnce(QStringLiteral(STARTUP_MERO), env, &ok);
        const Times b = runOnce(QStringLiteral(STARTUP_BARE), env, &ok);
        mero.append(m.wall);
        meroCpu.append(m.cpu);
        bare.append(b.wall);
        bareCpu.append(b.cpu);
    }
    if (!ok) {
        std::fprintf(stderr, "A start failed.\n");
        return 1;
    }
    const double m = median(mero), b = median(bare), mc = median(meroCpu), bc = median(bareCpu);
    std::printf("runs: %d (medians, from process start to exit after the main window is shown)\n", runs);
    std::printf("start-up sequence with the delivered database: CPU %8.1f ms, wall %8.1f ms\n", mc, m);
    std::printf("bare Qt window program:                        CPU %8.1f ms, wall %8.1f ms\n", bc, b);
    std::printf("ratio: CPU %.2f (target <= 1.3), wall %.2f\n", mc / bc, m / b);
    return 0;
}

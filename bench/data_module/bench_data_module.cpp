// The data module over a demo database of N agreements (default 10,000): CreateFields and OpenAll, then
// LocateAgreement of every registered agreement, with the peak memory of this process.
// Target: peak memory at most 150 MB.
//
// The demo database is made by a child process (mero-admin demo) so that the figures of this process
// are those of the data module alone.
//
// Usage: bench_data_module [--agreements N] [--db DEMO_DATABASE]

#include "bench_support.h"
#include "data/connection.h"
#include "data/data_module.h"
#include "data/dataset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <malloc.h>

using namespace mero;
using namespace mero::bench;

namespace {

// Returns the first number after the key on the first line of /proc/self/status that starts with
// it, in the kernel's kB. For example, "VmRSS:   48212 kB" is trimmed to "48212 kB" and gives
// 48212. It returns -1 when the file cannot be opened or no line matches.
qint64 memoryKb(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(key))
                return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLongLong();
    return -1;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    int agreements = 10000;
    QString path;
    const QStringList args = app.arguments();
    // Arguments are read in pairs. An unknown flag is skipped along with its value, and a trailing
    // argument without a value is ignored.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--agreements"))
            agreements = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--db"))
            path = args.at(i + 1);
    }

    QTemporaryDir dir;
    // Without --db, a demo database is made inside the temporary directory, which lasts until main
    // returns. With --db, the given file is opened in place.
    if (path.isEmpty()) {
        path = dir.filePath(QStringLiteral("demo.db3"));
        if (!MakeDemoDatabase(QStringLiteral(MERO_ADMIN), QStringLiteral(MERO_DELIVERED_DATABASE), path,
                              {QStringLiteral("--agreements"), QString::number(agreements)}))
            return 1;
    }
    // The resident size before the data module exists, so the report can show how much of the peak
    // was already there.
    const qint64 rssBefore = memoryKb("VmRSS:");

    QElapsedTimer wall;
    wall.start();
    qint64 cpu = cpuNanoseconds();
    TData data;
    if (!data.ConnectDatabase(path))
        return 1;
    data.CreateFields();
    data.OpenAll();
    const qint64 openWall = wall.nsecsElapsed(), openCpu = cpuNanoseconds() - cpu;

    // The keys of every registered agreement, in the list's order.
    QList<QPair<qlonglong, qlonglong>> keys;
    Dataset* epks = data.TblEPKS;
    // The keys are gathered before the clock restarts, so the timed loop measures only
    // LocateAgreement.
    const int idKs = epks->fieldByName(QStringLiteral("ID_KS"))->index();
    const int idInstKs = epks->fieldByName(QStringLiteral("ID_INST_KS"))->index();
    for (int r = 0; r < epks->recordCount(); ++r)
        keys.append({epks->valueAt(r, idKs).toLongLong(), epks->valueAt(r, idInstKs).toLongLong()});

    wall.restart();
    cpu = cpuNanoseconds();
    int found = 0;
    for (const auto& [ks, inst] : keys)
        if (data.LocateAgreement(ks, inst))
            ++found;
    const qint64 locateWall = wall.nsecsElapsed(), locateCpu = cpuNanoseconds() - cpu;

    // The row count is summed over every dataset of the data module, not only the agreement list.
    qint64 rows = 0;
    for (Dataset* ds : data.AllDatasets())
        rows += ds->recordCount();
    // VmHWM is the highest resident size since the process started. It includes the Qt application
    // and the baseline read above, so the target applies to the whole process.
    const qint64 peak = memoryKb("VmHWM:");
    // These are glibc's heap figures. uordblks is the memory allocated and in use; arena plus
    // hblkhd is what the heap holds from the system, including mmapped blocks.
    const struct mallinfo2 heap = mallinfo2();
    print(QStringLiteral("heap in use: %1 MB, heap held: %2 MB, now resident: %3 MB")
              .arg(heap.uordblks / 1048576.0, 0, 'f', 1)
              .arg((heap.arena + heap.hblkhd) / 1048576.0, 0, 'f', 1)
              .arg(memoryKb("VmRSS:") / 1024.0, 0, 'f', 1));
    print(QStringLiteral("datasets: %1 with %2 rows; agreements registered: %3")
              .arg(data.AllDatasets().size())
              .arg(rows)
              .arg(keys.size()));
    print(QStringLiteral("CreateFields + OpenAll: CPU %1 ms, wall %2 ms")
              .arg(openCpu / 1e6, 0, 'f', 1)
              .arg(openWall / 1e6, 0, 'f', 1));
    print(QStringLiteral(
              "LocateAgreement of every agreement (%1 found): CPU %2 ms, wall %3 ms, %4 us per agreement")
              .arg(found)
              .arg(locateCpu / 1e6, 0, 'f', 1)
              .arg(locateWall / 1e6, 0, 'f', 1)
              .arg(keys.isEmpty() ? 0.0 : locateCpu / 1e3 / keys.size(), 0, 'f', 1));
    // Both figures are in kB, so the 150 MB target is compared against 150 * 1024.
    print(QStringLiteral("peak memory of this process: %1 MB (before opening: %2 MB; target <= 150 MB: %3)")
              .arg(peak / 1024.0, 0, 'f', 1)
              .arg(rssBefore / 1024.0, 0, 'f', 1)
              .arg(peak <= 150 * 1024 ? QStringLiteral("met") : QStringLiteral("NOT met")));
    // The exit code is 1 when even one listed agreement could not be located.
    return found == keys.size() ? 0 : 1;
}

#pragma once

// What every benchmark needs: a line of output at once, the process's CPU time, a median and a demo
// database to measure on.

#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace mero::bench {

// Writes a line and flushes it, so that a long run shows its progress.
inline void print(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// CPU time of this process: the machine is shared, so wall-clock time also counts waiting for a core.
inline qint64 cpuNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The median of the values (the mean of the middle two for an even count); 0 for none.
template <class T> double median(std::vector<T> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? double(values[n / 2]) : (double(values[n / 2 - 1]) + double(values[n / 2])) / 2;
}

template <class T> double median(const QList<T>& values) {
    return median(std::vector<T>(values.begin(), values.end()));
}

// A writable copy of the database at path; false, said on the output, when there is none.
inline bool CopyDatabase(const QString& source, const QString& path) {
    if (!QFile::copy(source, path)) {
        print(QStringLiteral("Cannot copy %1: build the project first.").arg(source));
        return false;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

// A copy of the delivered database at path filled by `mero-admin demo` (admin) with the given options
// after --db; false, said on the output, when it cannot be made.
inline bool MakeDemoDatabase(const QString& admin, const QString& delivered, const QString& path,
                             const QStringList& options) {
    if (!CopyDatabase(delivered, path))
        return false;
    QProcess demo;
    demo.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    demo.start(admin, QStringList{QStringLiteral("demo"), QStringLiteral("--db"), path} + options);
    if (!demo.waitForFinished(-1) || demo.exitStatus() != QProcess::NormalExit || demo.exitCode() != 0) {
        print(QStringLiteral("mero-admin demo failed: ") + QString::fromUtf8(demo.readAllStandardError()));
        return false;
    }
    return true;
}

} // namespace mero::bench

#pragma once

// What every benchmark needs: a line of output at once, the process's CPU time and a median.

#include <QList>
#include <QString>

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

template <class T>
double median(const QList<T>& values) {
    return median(std::vector<T>(values.begin(), values.end()));
}

} // namespace mero::bench

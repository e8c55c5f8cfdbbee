#pragma once

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace LumBench {

/// Median wall time of `runs` runs of `work`, in milliseconds; -1 as soon as
/// one run fails.
inline double medianMs(int runs, const std::function<bool()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!work())
            return -1;
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

/// Best (shortest) wall time of `runs` runs of `work`, in seconds; -1 as soon
/// as one run fails.
inline double bestOfSeconds(int runs, const std::function<bool()>& work)
{
    double best = -1;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!work())
            return -1;
        const double seconds = timer.nsecsElapsed() / 1e9;
        best = best < 0 ? seconds : std::min(best, seconds);
    }
    return best;
}

/// Writes a file's data out to its device, as the saver does with each output
/// before it names it: a peer's output timed with this pays for the same work.
inline bool syncToDevice(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

} // namespace LumBench

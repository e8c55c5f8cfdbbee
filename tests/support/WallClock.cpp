/*
 * Shifts this process's real-time clock by standing in for two C library functions, which share
 * one atomic offset in milliseconds.
 */
#include "support/WallClock.h"

#include <atomic>
#include <ctime>
#include <dlfcn.h>
#include <sys/time.h>

namespace {
std::atomic<qint64> g_offsetMs{0};
} // namespace

void LumTest::setWallClockOffset(qint64 offsetMs)
{
    g_offsetMs = offsetMs;
}

// Both calls the program's wall clock goes through, replaced in this process.
extern "C" int clock_gettime(clockid_t clock, struct timespec* time)
{
    using Real = int (*)(clockid_t, struct timespec*);
    // RTLD_NEXT finds the next definition after this one; a plain call by name would recurse.
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "clock_gettime"));
    const int result = real(clock, time);
    const qint64 offset = g_offsetMs;
    if (result == 0 && clock == CLOCK_REALTIME && offset != 0) {
        // Adding in nanoseconds carries into the seconds: 1.9 s plus 200 ms is 2100000000 ns,
        // stored as 2 s and 100000000 ns.
        const qint64 ns = qint64(time->tv_sec) * 1000000000 + time->tv_nsec + offset * 1000000;
        time->tv_sec = ns / 1000000000;
        time->tv_nsec = ns % 1000000000;
    }
    return result;
}

extern "C" int gettimeofday(struct timeval* time, void*)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    time->tv_sec = now.tv_sec;
    time->tv_usec = now.tv_nsec / 1000;
    return 0;
}

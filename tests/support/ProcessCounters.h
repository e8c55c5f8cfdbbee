#pragma once

#include <QFile>
#include <QRegularExpression>

namespace LumTest {

/// What this process has cost the system so far, from Linux's own counters:
/// they count work, not time, so a check on them holds however busy the
/// machine is. -1 where the kernel does not keep the counter.
namespace ProcessCounters {

inline qint64 field(const QString& file, const QString& name)
{
    QFile counters(file);
    if (!counters.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(QStringLiteral("^%1:\\s*(\\d+)").arg(name),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(counters.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

/// Read calls made by every thread of the process.
inline qint64 readCalls()
{
    return field(QStringLiteral("/proc/self/io"), QStringLiteral("syscr"));
}

/// Starts the peak of resident memory again from what is resident now.
inline bool resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

/// The peak of resident memory since the start or the last reset, in KiB.
inline qint64 peakMemoryKiB()
{
    return field(QStringLiteral("/proc/self/status"), QStringLiteral("VmHWM"));
}

} // namespace ProcessCounters
} // namespace LumTest

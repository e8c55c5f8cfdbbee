#pragma once

// Records what the imaging framework and the engine log, in place of their
// default logger: install with Orvo::SetLoggingToUseCallback(&LumTest::recordFrameworkLine).

#include <OrvoFramework/Logging.h>

#include <QByteArrayList>
#include <QMutex>
#include <QMutexLocker>

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace LumTest {

struct FrameworkLogLine
{
    QByteArray module;
    int level;
    QByteArray format;
    QByteArray text;
};

inline QMutex& frameworkLogMutex()
{
    static QMutex mutex;
    return mutex;
}

/// Every line recorded so far; clear it before the step under test.
inline std::vector<FrameworkLogLine>& frameworkLogLines()
{
    static std::vector<FrameworkLogLine> lines;
    return lines;
}

inline void recordFrameworkLine(const char* module, Orvo::LogLevel level, const char* format, va_list args)
{
    char buffer[1024];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    QMutexLocker lock(&frameworkLogMutex());
    frameworkLogLines().push_back({module, int(level), format, buffer});
}

/// The recorded lines as "<level> <text>".
inline QByteArrayList frameworkLogTexts()
{
    QMutexLocker lock(&frameworkLogMutex());
    QByteArrayList texts;
    for (const FrameworkLogLine& line : frameworkLogLines())
        texts << QByteArray::number(line.level) + ' ' + line.text;
    return texts;
}

} // namespace LumTest

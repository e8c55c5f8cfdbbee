/*
 * Filters log lines by a minimum level, then hands them to an installed callback or to standard
 * error. Both settings are atomics, so they may change while other threads log; a line already
 * under way can still reach a callback that was just replaced.
 */
#include "OrvoFramework/Logging.h"

#include <atomic>
#include <cstdio>

namespace Orvo {
namespace {

std::atomic<LogCallback> g_callback{nullptr};
std::atomic<int> g_minimumLevel{kLogWarning};

const char* levelName(LogLevel level)
{
    switch (level) {
    case kLogDebug:
        return "debug";
    case kLogInfo:
        return "info";
    case kLogWarning:
        return "warning";
    case kLogError:
        return "error";
    }
    return "log";
}

// A va_list can be made only inside a variadic function, so this one wraps plain arguments for the
// callback.
void callWithArguments(LogCallback callback, const char* module, LogLevel level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    callback(module, level, format, args);
    va_end(args);
}

} // namespace

void SetLoggingToUseCallback(LogCallback callback)
{
    g_callback.store(callback);
}

void SetDefaultLoggerMinimumLevel(int level)
{
    g_minimumLevel.store(level);
}

void ResetToDefaultLogger()
{
    g_callback.store(nullptr);
}

LogCallback GetLoggingCallback()
{
    return g_callback.load();
}

int GetDefaultLoggerMinimumLevel()
{
    return g_minimumLevel.load();
}

void Log(LogLevel level, const char* module, const std::string& text)
{
    if (int(level) < g_minimumLevel.load())
        return;
    if (!module)
        module = "";
    // Loaded once into a local, so a reset between the test and the call cannot make it null.
    if (const LogCallback callback = g_callback.load()) {
        callWithArguments(callback, module, level, "%s", text.c_str());
        return;
    }
    // One fprintf per line: stdio locks the stream, so lines do not interleave.
    std::fprintf(stderr, "Orvo %s [%s]: %s\n", levelName(level), module, text.c_str());
}

} // namespace Orvo

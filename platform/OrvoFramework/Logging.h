#pragma once

#include <cstdarg>
#include <string>

namespace Orvo {

/// Severity of a framework or engine log line.
enum LogLevel : int
{
    kLogDebug = 1,
    kLogInfo = 2,
    kLogWarning = 3,
    kLogError = 4,
};

/// Receives every log line of the framework and the engine once installed,
/// from any thread, possibly from several at once. `module` names the part
/// that logs; `format` and `args` are printf-style. The framework always
/// passes the format "%s" with the finished text as the one argument, so a
/// text from a file never acts as a format.
using LogCallback = void (*)(const char* module, LogLevel level, const char* format, va_list args);

/// Routes log lines to `callback` instead of the default logger. Null is the same as ResetToDefaultLogger.
void SetLoggingToUseCallback(LogCallback callback);
/// Lines below `level` are not produced at all (neither callback nor default logger).
void SetDefaultLoggerMinimumLevel(int level);
/// Back to the default logger (standard error), which keeps the current minimum level.
void ResetToDefaultLogger();

/// The installed callback, or null when the default logger is in use.
LogCallback GetLoggingCallback();
/// The current minimum level (kLogWarning until set).
int GetDefaultLoggerMinimumLevel();

/// Writes one line through the current logger when `level` reaches the minimum.
void Log(LogLevel level, const char* module, const std::string& text);

} // namespace Orvo

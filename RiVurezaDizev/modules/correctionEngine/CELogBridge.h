#pragma once

// Routes the engine's log lines to Qt's message log and to the application
// log, each with its own threshold, prefixed with the engine level's name
// ("CE DEBUG", "CE INFO", "CE WARNING", "CE ERROR").

#include <OrvoFramework/Logging.h>

#include <QString>

#include <cstdarg>

/// The name of an engine level (1 to 4); empty for any other level.
QString engineLogLevelName(int level);

/// The callback installed with Orvo::SetLoggingToUseCallback. Formats the line
/// (at most 4999 bytes, read as Latin-1) and dispatches it. Any thread.
void engineLogCallback(const char* module, Orvo::LogLevel level, const char* format, va_list args);

/// Writes `line` to each sink whose threshold `level` reaches: Qt's message
/// log (console threshold) and the application log (file threshold). Levels
/// outside 1 to 4 are written nowhere. Any thread.
void dispatchEngineLog(int level, const QString& line);

/// Lowest engine level written to the application log (4 at process start).
int fileLogThreshold();
/// Lowest engine level written to Qt's message log (5, i.e. none, at process start).
int consoleLogThreshold();
/// The lower of the two thresholds.
int lowestEngineLogThreshold();

/// Store a threshold, then tell the engine the lower of the two, so it does
/// not produce lines no sink would take.
void setFileLogThreshold(int threshold);
void setConsoleLogThreshold(int threshold);

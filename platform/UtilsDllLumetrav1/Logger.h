#pragma once

#include <QString>

namespace ORVO_Lumetrav1 {

enum LoggerType {
    ltFile = 0,           ///< lines go to the log file only
    ltFileAndConsole = 1, ///< and to standard error as well
};

/// One log sink for the whole process. Thread-safe.
class ILoggerInterface
{
public:
    virtual ~ILoggerInterface() = default;
    /// Writes one line. `level` is one of 'D', 'I', 'W', 'E', 'F'.
    virtual void log(char level, const char* text) = 0;
    virtual QString filePath() const = 0;
};

/// A log file that has grown past this size when a logger starts on it is
/// kept as "<name>.1", in place of the one kept before, and a new one begun.
constexpr qint64 kLogFileKeptBytes = qint64(8) << 20;

/// Starts the process logger writing to `fileName` in the log folder
/// (CStorageLocation::logFolder), after the lines already there (see
/// kLogFileKeptBytes). A second call replaces the first logger.
/// False, with the reason on standard error, when the file cannot be opened.
bool initLogger(const QString& fileName, LoggerType type = ltFile);
/// The logger, or null before initLogger and after shutdownLogger.
ILoggerInterface* loggerInstance();
/// Stops logging: later log calls are skipped. The file stays open until
/// the process ends, since a thread may still be writing its last line.
void shutdownLogger();
/// Errors ('E', 'F') are not to be lost when there is no log.
constexpr bool isErrorLevel(char level)
{
    return level == 'E' || level == 'F';
}
/// Writes a line to standard error, for when no logger exists.
void logWithoutLogger(char level, const char* text);

} // namespace ORVO_Lumetrav1

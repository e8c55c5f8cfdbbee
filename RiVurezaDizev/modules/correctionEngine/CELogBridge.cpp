/*
 * Carries engine messages from the callback through formatting to two sinks, Qt's message log and
 * the application logger. Each sink has a process-wide threshold, and the lower of the two decides
 * whether a message is formatted at all. The dispatcher then checks each sink's own threshold
 * again, so a line let through for one sink does not reach the other. Changing a threshold also
 * updates the engine's own minimum level.
 */
#include "RiVurezaDizev/modules/correctionEngine/CELogBridge.h"

#include <UtilsDllLumetrav1/Logger.h>

#include <QMessageLogger>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QWriteLocker>

#include <cstdio>

namespace {

// Each threshold has its own lock; the two are never held together.
struct Threshold
{
    explicit Threshold(int initial) : value(initial) {}

    // Returns a copy, so the lock is released before the caller compares.
    int get()
    {
        QReadLocker locker(&lock);
        return value;
    }

    void set(int threshold)
    {
        QWriteLocker locker(&lock);
        value = threshold;
    }

    QReadWriteLock lock{QReadWriteLock::Recursive};
    int value;
};

Threshold& fileThreshold()
{
    // Created on first use, so it is ready however early the engine logs.
    static Threshold threshold(4);
    return threshold;
}

Threshold& consoleThreshold()
{
    static Threshold threshold(5);
    return threshold;
}

constexpr size_t kFormatBufferSize = 5000;

} // namespace

QString engineLogLevelName(int level)
{
    switch (level) {
    case Orvo::kLogDebug:
        return QStringLiteral("CE DEBUG");
    case Orvo::kLogInfo:
        return QStringLiteral("CE INFO");
    case Orvo::kLogWarning:
        return QStringLiteral("CE WARNING");
    case Orvo::kLogError:
        return QStringLiteral("CE ERROR");
    default:
        return QString();
    }
}

int fileLogThreshold()
{
    return fileThreshold().get();
}

int consoleLogThreshold()
{
    return consoleThreshold().get();
}

int lowestEngineLogThreshold()
{
    return qMin(fileLogThreshold(), consoleLogThreshold());
}

void setFileLogThreshold(int threshold)
{
    fileThreshold().set(threshold);
    // Runs after the new value is stored, since the minimum is read back from both thresholds:
    // file 2 with console 5 gives the engine 2.
    Orvo::SetDefaultLoggerMinimumLevel(lowestEngineLogThreshold());
}

void setConsoleLogThreshold(int threshold)
{
    consoleThreshold().set(threshold);
    Orvo::SetDefaultLoggerMinimumLevel(lowestEngineLogThreshold());
}

void engineLogCallback(const char* module, Orvo::LogLevel level, const char* format, va_list args)
{
    Q_UNUSED(module)
    const int engineLevel = int(level);
    // Checked before formatting, so rejected messages cost no more than two threshold reads.
    if (engineLevel < lowestEngineLogThreshold())
        return;
    // On the stack: the engine calls in from several threads at once.
    char buffer[kFormatBufferSize];
    // Leaves an empty text when the format is null.
    buffer[0] = '\0';
    if (format)
        std::vsnprintf(buffer, sizeof buffer, format, args);
    // The two-argument arg() replaces both places in one pass, so a "%1" inside the engine's
    // message stays as it is.
    const QString line =
        QStringLiteral("%1: %2").arg(engineLogLevelName(engineLevel), QString::fromLatin1(buffer));
    dispatchEngineLog(engineLevel, line);
}

void dispatchEngineLog(int level, const QString& line)
{
    if (line.isEmpty())
        return;
    if (level >= consoleLogThreshold()) {
        const QByteArray bytes = line.toLatin1();
        // No file, line or function: the line is the engine's, not ours.
        QMessageLogger logger;
        switch (level) {
        case Orvo::kLogDebug:
            // The text goes in as an argument, never as the format, because it may contain percent
            // signs.
            logger.debug("%s", bytes.constData());
            break;
        case Orvo::kLogInfo:
            logger.info("%s", bytes.constData());
            break;
        case Orvo::kLogWarning:
            logger.warning("%s", bytes.constData());
            break;
        case Orvo::kLogError:
            logger.critical("%s", bytes.constData());
            break;
        default:
            break;
        }
    }
    if (level >= fileLogThreshold()) {
        ORVO_Lumetrav1::ILoggerInterface* logger = ORVO_Lumetrav1::loggerInstance();
        if (!logger)
            return;
        static const char kLetters[] = {'D', 'I', 'W', 'E'};
        // The range check guards the table index: level 1 picks 'D' and level 4 picks 'E'. A
        // threshold below 1 would otherwise let level 0 index before the table.
        if (level >= Orvo::kLogDebug && level <= Orvo::kLogError)
            logger->log(kLetters[level - 1], line.toUtf8().constData());
    }
}

#include "UtilsDllLumetrav1/Logger.h"

#include "UtilsDllLumetrav1/Calendar.h"
#include "UtilsDllLumetrav1/StorageLocation.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>

namespace ORVO_Lumetrav1 {
namespace {

class FileLogger final : public ILoggerInterface
{
public:
    FileLogger(const QString& path, LoggerType type) : m_file(path), m_toConsole(type == ltFileAndConsole) {}

    bool open() { return m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text); }
    QString errorString() const { return m_file.errorString(); }

    void log(char level, const char* text) override
    {
        ensureCalendar();
        // A record's later lines start with a tab, and a carriage return is
        // written as the two characters \r: a text holding line breaks (a
        // report, a file name with them) cannot pass for records of its own.
        QByteArray body(text ? text : "");
        body.replace('\r', "\\r").replace('\n', "\n\t");
        // In the C locale: Qt 5 formats dates with the user's digits, which
        // would not survive the conversion to Latin-1.
        const QByteArray line =
            QLocale::c()
                .toString(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"))
                .toLatin1() +
            ' ' + level + " [" + QByteArray::number(quintptr(QThread::currentThreadId()), 16) + "] " + body +
            '\n';
        QMutexLocker lock(&m_mutex);
        // Every line is flushed: the log must survive a crash.
        m_file.write(line);
        m_file.flush();
        if (m_toConsole)
            std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }

    QString filePath() const override { return m_file.fileName(); }

private:
    QMutex m_mutex;
    QFile m_file;
    bool m_toConsole;
};

// The logger lives until shutdownLogger or process exit; readers take the raw
// pointer without a lock, so a replaced logger is retired, not deleted.
std::atomic<ILoggerInterface*> g_logger{nullptr};
QMutex g_ownerMutex;
std::unique_ptr<FileLogger> g_current;
std::vector<std::unique_ptr<FileLogger>> g_retired;

} // namespace

bool initLogger(const QString& fileName, LoggerType type)
{
    const QString folder = CStorageLocation::logFolder();
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(fileName);
    // Each start appends: a log of years of daily use is kept in two parts.
    if (QFileInfo(path).size() > kLogFileKeptBytes) {
        const QString older = path + QStringLiteral(".1");
        QFile::remove(older);
        QFile::rename(path, older);
    }
    auto logger = std::make_unique<FileLogger>(path, type);
    if (!logger->open()) {
        // There is no log to say so: a run without one tells its errors on
        // standard error, this one first.
        const QByteArray text =
            "Cannot open the log file " + logger->filePath().toUtf8() + ": " + logger->errorString().toUtf8();
        logWithoutLogger('E', text.constData());
        return false;
    }
    QMutexLocker lock(&g_ownerMutex);
    if (g_current)
        g_retired.push_back(std::move(g_current));
    g_current = std::move(logger);
    g_logger.store(g_current.get());
    return true;
}

ILoggerInterface* loggerInstance()
{
    return g_logger.load();
}

void logWithoutLogger(char level, const char* text)
{
    std::fprintf(stderr, "%c %s\n", level, text);
}

void shutdownLogger()
{
    QMutexLocker lock(&g_ownerMutex);
    g_logger.store(nullptr);
    if (g_current)
        g_retired.push_back(std::move(g_current));
}

} // namespace ORVO_Lumetrav1

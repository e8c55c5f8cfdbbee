#include "RiVurezaDizev/modules/crashReporter/posix/PosixCrashWatcherImplementation.h"

#include <UtilsDllLumetrav1/StorageLocation.h>

#include <QUrl>

namespace ORVO_Lumetrav1 {

CPosixCrashWatcherImplementation::CPosixCrashWatcherImplementation() = default;

CPosixCrashWatcherImplementation::~CPosixCrashWatcherImplementation()
{
    restoreHandlers();
}

void CPosixCrashWatcherImplementation::setModuleName(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    m_moduleName = name;
}

QString CPosixCrashWatcherImplementation::moduleName() const
{
    QMutexLocker lock(&m_mutex);
    return m_moduleName;
}

void CPosixCrashWatcherImplementation::setPreferencesFilePath(const QString& path) {}

QByteArray CPosixCrashWatcherImplementation::crashReportArguments() const
{
    QMutexLocker lock(&m_mutex);
    return m_arguments;
}

void CPosixCrashWatcherImplementation::attachWatcher(CCrashWatcher* watcher)
{
    QMutexLocker lock(&m_mutex);
    m_watcher = watcher;
}

void CPosixCrashWatcherImplementation::detachWatcher(CCrashWatcher* watcher)
{
    QMutexLocker lock(&m_mutex);
    if (m_watcher == watcher)
        m_watcher = nullptr;
}

void CPosixCrashWatcherImplementation::installProcessHandlers() {}

bool CPosixCrashWatcherImplementation::installThreadHandlers()
{
    return false;
}

const CPosixCrashWatcherImplementation::ThreadHandlers* CPosixCrashWatcherImplementation::threadHandlers() const
{
    return nullptr;
}

void CPosixCrashWatcherImplementation::restoreHandlers() {}

bool CPosixCrashWatcherImplementation::handleCrash(const char* text, const siginfo_t* info)
{
    return false;
}

QString CPosixCrashWatcherImplementation::crashReportFileName(const QString& moduleName, qint64 msecsSinceEpoch)
{
    return moduleName + QLatin1Char('_') + QString::number(msecsSinceEpoch) + QStringLiteral(".dmp");
}

QString CPosixCrashWatcherImplementation::crashedMarkerPath(const QString& key)
{
    return CStorageLocation::crashTempFilesPath() + QLatin1Char('/') +
           QString::fromLatin1(QUrl::toPercentEncoding(key)) + QStringLiteral(".crashed");
}

} // namespace ORVO_Lumetrav1

#include "UtilsDllLumetrav1/StorageLocation.h"

#include "UtilsDllLumetrav1/Log.h"
#include "UtilsDllLumetrav1/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>

#include <unistd.h>

namespace ORVO_Lumetrav1 {
namespace {

const QString kProductFolder = QStringLiteral("Lumetrav1");

QString ensured(const QString& path)
{
    QDir().mkpath(path);
    return path;
}

QString under(QStandardPaths::StandardLocation location, const QString& sub = QString())
{
    QString base = QStandardPaths::writableLocation(location) + QLatin1Char('/') + kProductFolder;
    if (!sub.isEmpty())
        base += QLatin1Char('/') + sub;
    return ensured(base);
}

QMutex g_preferencesMutex;
QString g_preferencesPath;

} // namespace

QString CStorageLocation::configFolder()
{
    return under(QStandardPaths::GenericConfigLocation);
}

QString CStorageLocation::logFolder()
{
    return under(QStandardPaths::GenericDataLocation, QStringLiteral("logs"));
}

QString CStorageLocation::sessionSingleAppDirectory()
{
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath() + QStringLiteral("/runtime-") + QString::number(::getuid());
    const QString path = ensured(runtime + QLatin1Char('/') + kProductFolder);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

QString CStorageLocation::crashTempFilesPath()
{
    return under(QStandardPaths::GenericDataLocation, QStringLiteral("crashes"));
}

QString CStorageLocation::dbDataPath()
{
    return under(QStandardPaths::GenericDataLocation);
}

QString CStorageLocation::diskCacheLocation()
{
    return under(QStandardPaths::GenericCacheLocation, QStringLiteral("thumbnails"));
}

void CStorageLocation::logInformation()
{
    ORVO_LOG('I', "Config folder: " << configFolder());
    ORVO_LOG('I', "Log folder: " << logFolder());
    ORVO_LOG('I', "Single instance folder: " << sessionSingleAppDirectory());
    ORVO_LOG('I', "Crash folder: " << crashTempFilesPath());
    ORVO_LOG('I', "Database folder: " << dbDataPath());
    ORVO_LOG('I', "Disk cache folder: " << diskCacheLocation());
    ORVO_LOG('I', "Preferences file: " << getCurrentPreferencesFilePath());
}

QString CStorageLocation::cafModulesPath()
{
    return under(QStandardPaths::GenericDataLocation, QStringLiteral("caf"));
}

QString CStorageLocation::getCafModulesPathCurrent()
{
    return cafModulesPath();
}

QString CStorageLocation::getCafDbFileNameDefault()
{
    return QStringLiteral("CAFList.db");
}

QString CStorageLocation::getCafDbFilePathDefault()
{
    return cafModulesPath() + QLatin1Char('/') + getCafDbFileNameDefault();
}

QString CStorageLocation::getCafDbFilePathCurrent()
{
    return getCafDbFilePathDefault();
}

QString CStorageLocation::getCafDbFilePathTemporary()
{
    return cafModulesPath() + QStringLiteral("/CAFList.download");
}

QString CStorageLocation::getCafDbLastCheckForUpdateTimeKeyName()
{
    return QStringLiteral("CafDbLastCheckForUpdateTime");
}

QString CStorageLocation::getCafDbCheckForUpdateProductName()
{
    return QStringLiteral("Lumetra CAF database");
}

QString CStorageLocation::CAFUserDecisionsStorageFilePath()
{
    return under(QStandardPaths::GenericDataLocation) + QStringLiteral("/CAFUserDecisions.dat");
}

QString CStorageLocation::cafDataPathOfKorrinLatestVersion()
{
    return QString();
}

QString CStorageLocation::cafDataPathOfVantor2()
{
    return QString();
}

QString CStorageLocation::installedModuleStorePath()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../share/Lumetrav1/modulestore"));
}

QString CStorageLocation::getDefaultPreferencesFilePath()
{
    return configFolder() + QStringLiteral("/preferences.ini");
}

void CStorageLocation::initializeFromPreferencesFile(const QString& path)
{
    QMutexLocker lock(&g_preferencesMutex);
    g_preferencesPath = path;
}

QString CStorageLocation::getCurrentPreferencesFilePath()
{
    QMutexLocker lock(&g_preferencesMutex);
    return g_preferencesPath.isEmpty() ? getDefaultPreferencesFilePath() : g_preferencesPath;
}

} // namespace ORVO_Lumetrav1

/*
 * Wraps one INI file in short-lived QSettings objects and keeps track of whether each handle has
 * changed anything. setValue() and remove() raise m_changed, sync() lowers it, and the destructor
 * syncs what is still pending, so a failed write reaches the log even when the caller checks
 * nothing. The free functions at the end each make their own CSettings and rely on its destruction
 * to write what they set. The preferences file is a separate INI file, opened anew for each
 * look-up.
 */
#include "UtilsDllLumetrav1/Settings.h"

#include "UtilsDllLumetrav1/Log.h"
#include "UtilsDllLumetrav1/StorageLocation.h"

#include <QCommandLineParser>
#include <QMutex>
#include <QSettings>
#include <QUuid>
#include <QStandardPaths>

namespace ORVO_Lumetrav1 {
namespace {
// Shared by setNotFirstLaunch() and isFirstLaunch(); with another text, profiles already in use
// would count as new.
const QString kFirstLaunchKey = QStringLiteral("firstLaunchDone");
}

CSettings::CSettings() : m_settings(std::make_unique<QSettings>(storeFilePath(), QSettings::IniFormat)) {}

CSettings::~CSettings()
{
    // QSettings writes its changes here and keeps quiet when it cannot; a
    // setting that is not kept must leave a trace.
    if (m_changed)
        sync();
}

QVariant CSettings::value(const QString& key, const QVariant& defaultValue) const
{
    return m_settings->value(key, defaultValue);
}

void CSettings::setValue(const QString& key, const QVariant& value)
{
    m_settings->setValue(key, value);
    m_changed = true;
}

bool CSettings::contains(const QString& key) const
{
    return m_settings->contains(key);
}

void CSettings::remove(const QString& key)
{
    // An empty key removes everything in the current group, or the whole store when no group is
    // open.
    m_settings->remove(key);
    m_changed = true;
}

QStringList CSettings::allKeys() const
{
    return m_settings->allKeys();
}

void CSettings::beginGroup(const QString& prefix)
{
    // Holds for later calls on this instance only, until the matching endGroup(); allKeys() then
    // gives names relative to the prefix.
    m_settings->beginGroup(prefix);
}

void CSettings::endGroup()
{
    m_settings->endGroup();
}

bool CSettings::sync()
{
    m_settings->sync();
    // Cleared on failure too, so that the destructor does not log the same failure again.
    m_changed = false;
    if (m_settings->status() == QSettings::NoError)
        return true;
    ORVO_LOG('E',
             "Cannot write the settings store "
                 << m_settings->fileName()
                 << (m_settings->status() == QSettings::AccessError ? ": no access" : ": malformed file"));
    return false;
}

QString CSettings::storeFilePath()
{
    return CStorageLocation::configFolder() + QStringLiteral("/Lumetrav1.conf");
}

int CSettings::storageMode()
{
    return QStandardPaths::isTestModeEnabled() ? 1 : 0;
}

void CSettings::addPreferencesFileOption(QCommandLineParser& parser)
{
    parser.addOption(QCommandLineOption(preferencesFilePathCommandLineOption(),
                                        QStringLiteral("Preferences file to read."), QStringLiteral("file")));
}

QString CSettings::preferencesFilePathCommandLineOption()
{
    return QStringLiteral("preferences");
}

QString CSettings::getPreferencesFilePathFromCommandLine(const QCommandLineParser& parser,
                                                         const QString& defaultPath)
{
    const QString path = parser.value(preferencesFilePathCommandLineOption());
    return path.isEmpty() ? defaultPath : path;
}

QString CSettings::getStringFromPreferencesFile(const QString& key, const QString& defaultValue)
{
    QSettings preferences(CStorageLocation::getCurrentPreferencesFilePath(), QSettings::IniFormat);
    return preferences.value(key, defaultValue).toString();
}

void setNotFirstLaunch()
{
    CSettings().setValue(kFirstLaunchKey, true);
}

QString getUserID()
{
    static QMutex mutex;
    QMutexLocker locker(&mutex);
    const QString key = QStringLiteral("Statistic/UserID");
    // Declared after the locker and so destroyed before it: a new id is in the file before another
    // thread can look for one.
    CSettings settings;
    QString id = settings.value(key).toString();
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        settings.setValue(key, id);
    }
    return id;
}

bool isFirstLaunch()
{
    // A store without the key gives false, which makes a fresh profile a first launch.
    return !CSettings().value(kFirstLaunchKey, false).toBool();
}

} // namespace ORVO_Lumetrav1

/*
 * Turns stored settings into an output folder: the chosen one while it exists, else the system's
 * pictures folder, optionally with a subfolder named after a date. Each call makes a temporary
 * settings object, so a change shows in the next call. For the destination and export paths an
 * empty string means failure, which callers have to test. The statistics opt-in lives in two free
 * functions, to which the interface's default methods forward.
 */
#include "modules/qvStandalone/settingsManager/SettingsManager.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/Settings.h>

#include <QDir>
#include <QStandardPaths>

namespace {
const char kSource[] = "modules/qvStandalone/settingsManager/SettingsManager";
constexpr int kSetHierarchyAssertLine = 83;
constexpr int kHierarchyPathAssertLine = 112;

const QString kUploadDirectoryKey = QStringLiteral("uploadDirectory");
const QString kFolderHierarchyKey = QStringLiteral("FolderHierarchy");
const QString kRawToJpegKey = QStringLiteral("RawToJpegProcessingDefault");
const QString kSendStatKey = QStringLiteral("OrvoSendStat");
// Both range checks cast the index to unsigned, so a negative one such as -1 becomes a huge number
// and fails the same comparison as 3 does.
constexpr unsigned kLastHierarchy = 2;

QString withTrailingSeparator(const QString& path)
{
    return path.endsWith(QDir::separator()) ? path : path + QDir::separator();
}

QString defaultPicturesDir()
{
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::PicturesLocation);
    const QString dir = locations.isEmpty() ? QString() : QDir::toNativeSeparators(locations.first());
    if (!dir.isEmpty())
        return withTrailingSeparator(dir);
    ORVO_LOG('E', "Could not get pictures directory");
    return QDir::currentPath();
}

QString defaultDestDir(bool createDir)
{
    const QString dir = defaultPicturesDir();
    if (createDir && !QDir(dir).exists() && !QDir().mkpath(dir)) {
        ORVO_LOG('E', "Could not create " << dir << " directory");
        return QString();
    }
    // With `createDir` false the path is returned even when no such folder exists.
    return dir;
}
} // namespace

CSettingsManager::CSettingsManager() = default;

QString CSettingsManager::getPicturesDir()
{
    return defaultPicturesDir();
}

QString CSettingsManager::getPicturesDestDir(bool createDir)
{
    const QString stored = ORVO_Lumetrav1::CSettings().value(kUploadDirectoryKey, QString()).toString();
    if (!stored.isEmpty()) {
        // A missing folder is only passed over, not erased from the settings: once it is back, say
        // on a remounted disk, it is used again.
        if (QDir(stored).exists())
            return stored;
        ORVO_LOG('E', "Directory " << stored << " doesn't exist. Switching to default directory");
    }
    return defaultDestDir(createDir);
}

void CSettingsManager::setUploadDirectory(QString path)
{
    ORVO_Lumetrav1::CSettings().setValue(kUploadDirectoryKey, path);
}

void CSettingsManager::setFolderHierarhy(int idx)
{
    ORVO_ASSERT_X_RETURN(unsigned(idx) <= kLastHierarchy, kSource, kSetHierarchyAssertLine, "Bug!!!",
                         "void CSettingsManager::setFolderHierarhy(int)");
    ORVO_Lumetrav1::CSettings().setValue(kFolderHierarchyKey, idx);
}

void CSettingsManager::setProcessingEnabled(bool processingEnabled)
{
    ORVO_Lumetrav1::CSettings().setValue(kRawToJpegKey, processingEnabled);
}

QString CSettingsManager::hierarchyExportPath(const QDate& date) const
{
    // The cast is needed because getPicturesDestDir is not const, though it changes no member.
    // Passing false keeps this query from creating folders.
    const QString base = const_cast<CSettingsManager*>(this)->getPicturesDestDir(false);
    if (base.isEmpty() || !date.isValid())
        return QString();
    const int hierarchy = ORVO_Lumetrav1::CSettings().value(kFolderHierarchyKey, 0).toInt();
    ORVO_ASSERT_X_RETURN_VALUE(unsigned(hierarchy) <= kLastHierarchy, kSource, kHierarchyPathAssertLine,
                               "Bug!!!", "QString CSettingsManager::hierarchyExportPath(const QDate&) const",
                               QString());
    QString subfolder;
    // Padding keeps the names sorting by date: month 3 and day 5 become "03" and "05". For 2 the
    // subfolder stays empty, and the outer withTrailingSeparator below adds no second separator.
    if (hierarchy == 0)
        subfolder = QString::asprintf("%.4d-%.2d-%.2d", date.year(), date.month(), date.day());
    else if (hierarchy == 1)
        subfolder = QString::asprintf("%.4d-%.2d", date.year(), date.month());
    return withTrailingSeparator(withTrailingSeparator(base) + subfolder);
}

bool isStatisticsSendingEnabled()
{
    // Compared as text: the default 0 turns into "0", so a missing key reads as off, and any other
    // text than "0" reads as on.
    return ORVO_Lumetrav1::CSettings().value(kSendStatKey, 0).toString() != QLatin1String("0");
}

void setStatisticsSendingEnabled(bool enabled)
{
    ORVO_Lumetrav1::CSettings().setValue(kSendStatKey, enabled ? QStringLiteral("1") : QStringLiteral("0"));
}

bool ISettingsManager::isStatisticsSendingEnabled()
{
    // Without the leading "::" the name would find this method itself and recurse without end.
    return ::isStatisticsSendingEnabled();
}

void ISettingsManager::setStatisticsSendingEnabled(bool enabled)
{
    ::setStatisticsSendingEnabled(enabled);
}

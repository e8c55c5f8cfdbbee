#include "OrvoKestrelDiskCache.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/StorageLocation.h>

#include <QDir>

#include <algorithm>

namespace {

const char* const kSourceFile = "modules/qvStandalone/OrvoKestrelDiskCache";
constexpr int kRemoveCacheLine = 16;
const QString kMaxItemsKey = QStringLiteral("diskCacheMaxItemsCount");
const QString kLocationKey = QStringLiteral("FileBrowserCacheLocation");
constexpr int kDefaultMaxItems = 3000;

} // namespace

COrvoKestrelDiskCache::COrvoKestrelDiskCache()
{
    ORVO_Lumetrav1::CSettings settings;
    const int slotCount = std::max(2, settings.value(kMaxItemsKey, kDefaultMaxItems).toInt());
    const QString folder = settings.contains(kLocationKey)
                               ? settings.value(kLocationKey).toString()
                               : ORVO_Lumetrav1::CStorageLocation::diskCacheLocation();
    // An empty or relative folder would put the cache in the working folder.
    if (QDir::isAbsolutePath(folder))
        open(QDir(folder), slotCount);
}

COrvoKestrelDiskCache::~COrvoKestrelDiskCache() = default;

bool COrvoKestrelDiskCache::removeCache()
{
    ORVO_ASSERT_X_RETURN_VALUE(false, kSourceFile, kRemoveCacheLine, "Unsupported!", Q_FUNC_INFO, false);
}

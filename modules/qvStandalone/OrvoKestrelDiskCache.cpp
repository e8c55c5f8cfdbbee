/*
 * Opens the thumbnail cache as the settings say and records the made instance in an atomic
 * pointer, through which the index can be saved without creating the cache.
 */
#include "OrvoKestrelDiskCache.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/StorageLocation.h>

#include <QDir>

#include <algorithm>
#include <atomic>

namespace {

const char* const kSourceFile = "modules/qvStandalone/OrvoKestrelDiskCache";
constexpr int kRemoveCacheLine = 16;
const QString kMaxItemsKey = QStringLiteral("diskCacheMaxItemsCount");
const QString kLocationKey = QStringLiteral("FileBrowserCacheLocation");
constexpr int kDefaultMaxItems = 3000;

// The instance once made; instance() would make one.
std::atomic<COrvoKestrelDiskCache*> g_made{nullptr};

} // namespace

COrvoKestrelDiskCache::COrvoKestrelDiskCache()
{
    ORVO_Lumetrav1::CSettings settings;
    // A setting that is not a number converts to 0 and, like any value below 2, gives 2 slots.
    const int slotCount = std::max(2, settings.value(kMaxItemsKey, kDefaultMaxItems).toInt());
    const QString folder = settings.contains(kLocationKey)
                               ? settings.value(kLocationKey).toString()
                               : ORVO_Lumetrav1::CStorageLocation::diskCacheLocation();
    // An empty or relative folder would put the cache in the working folder.
    if (QDir::isAbsolutePath(folder))
        open(QDir(folder), slotCount);
    // Set after the attempt to open, and also when the folder was refused, so the pointer means
    // made, not opened.
    g_made = this;
}

COrvoKestrelDiskCache::~COrvoKestrelDiskCache()
{
    g_made = nullptr;
}

void COrvoKestrelDiskCache::saveIndexOfMadeCache()
{
    // The pointer is read once; null means there is nothing to save.
    if (COrvoKestrelDiskCache* cache = g_made)
        cache->saveIndex();
}

bool COrvoKestrelDiskCache::removeCache()
{
    ORVO_ASSERT_X_RETURN_VALUE(false, kSourceFile, kRemoveCacheLine, "Unsupported!",
                               QByteArray(QByteArray(Q_FUNC_INFO) + ": Unsupported!").constData(), false);
}

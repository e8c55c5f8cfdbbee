#pragma once

#include "modules/qvStandalone/diskCache/QImageDiskCache.h"

#include <UtilsDllLumetrav1/Singleton.h>

/// The thumbnail disk cache of the process, in the folder and with the slot
/// count of the settings, read once when it is first used. Its files are
/// never deleted by the program.
class COrvoKestrelDiskCache : public DiskCache::CQImageDiskCache
{
public:
    ~COrvoKestrelDiskCache() override;

    /// Refuses.
    bool removeCache() override;

    static COrvoKestrelDiskCache* instance() { return Singleton<COrvoKestrelDiskCache>::instance(); }
    /// Saves the index of the cache if it was made, without making it: for a
    /// process that ends at once, without destroying its static objects.
    static void saveIndexOfMadeCache();

private:
    friend class Singleton<COrvoKestrelDiskCache>;
    COrvoKestrelDiskCache();
};

#include "OrvoCorrectionEngine/Engine.h"

#include <OrvoFramework/Logging.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace Orvo {

const char* const kCameraBodyBlacklistImageRaw = "ImageRaw";

namespace Engine {
namespace {

struct State
{
    std::mutex mutex;
    bool running = false;
    Configuration configuration;
    std::vector<std::pair<BodyType, Dictionary>> blackList;
};

State& state()
{
    static State instance;
    return instance;
}

/// Every photo the engine opens makes and drops picture buffers of a few MB
/// (decoded previews, converted and output copies). glibc would map and
/// unmap each one and hand fresh pages back and forth with the kernel; only
/// after a large buffer has been freed does it raise its limits, to at most
/// these values. Starting at them keeps such buffers in the heap from the
/// first photo on; larger ones (full-size pictures) are still mapped.
///
/// Each pool may then keep that much freed memory, and glibc gives threads
/// up to eight pools per core: the preview's and the decoder's threads held
/// over 2 GB after a few hundred photos, against 0.7 GB with one pool per
/// core. A limit the user set (MALLOC_ARENA_MAX) is kept.
void keepPictureBuffersInHeap()
{
#ifdef __GLIBC__
    constexpr int kMapAbove = 32 << 20;
    mallopt(M_MMAP_THRESHOLD, kMapAbove);
    mallopt(M_TRIM_THRESHOLD, 2 * kMapAbove);
    if (!std::getenv("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, int(std::max(2u, std::thread::hardware_concurrency())));
#endif
}

} // namespace

bool Initialize(const Configuration& configuration)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.running)
        return true;
    if (configuration.poolMaxMemory == 0) {
        Log(kLogError, "Engine", "Cannot start: the tile pool memory limit is 0 bytes");
        return false;
    }
    s.configuration = configuration;
    s.running = true;
    keepPictureBuffersInHeap();
    Log(kLogInfo, "Engine",
        "Started (pool limit " + std::to_string(configuration.poolMaxMemory >> 20) + " MB, " +
            std::to_string(configuration.features.GetCount()) + " feature toggles)");
    return true;
}

bool Finalize()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.running)
        return false;
    s.running = false;
    s.configuration = Configuration();
    s.blackList.clear();
    Log(kLogInfo, "Engine", "Stopped");
    return true;
}

bool IsInitialized()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.running;
}

Configuration GetConfiguration()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.configuration;
}

bool AddCameraBodyToBlackList(BodyType body, const Dictionary& options)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.running)
        return false;
    const auto found = std::find_if(s.blackList.begin(), s.blackList.end(),
                                    [body](const auto& entry) { return entry.first == body; });
    if (found != s.blackList.end())
        found->second = options;
    else
        s.blackList.emplace_back(body, options);
    return true;
}

std::vector<BodyType> GetCameraBodyBlackList()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<BodyType> bodies;
    for (const auto& entry : s.blackList)
        bodies.push_back(entry.first);
    return bodies;
}

Dictionary GetCameraBodyBlackListOptions(BodyType body)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const auto& entry : s.blackList)
        if (entry.first == body)
            return entry.second;
    return Dictionary();
}

} // namespace Engine
} // namespace Orvo

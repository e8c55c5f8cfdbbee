#pragma once

#include <OrvoFramework/Dictionary.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Orvo {

/// Engine identifier of a camera body model.
using BodyType = int;

/// Black-list option: refuse the body's raw images.
extern const char* const kCameraBodyBlacklistImageRaw;

namespace Engine {

/// How the engine is started. Made with the engine's defaults; callers set
/// what they need.
struct Configuration
{
    /// Run mode of the engine (the desktop application uses 2).
    int kind = 0;
    /// Upper bound, in bytes, of the engine's tile pool. 0 cannot run.
    uint64_t poolMaxMemory = uint64_t(1) << 30;
    /// Texts identifying the client and its folders; informational here.
    std::string clientName;
    std::string clientVersion;
    std::string resourcePath;
    std::string cachePath;
    std::string userDataPath;
    /// Feature toggles, as read from the client's feature-toggles file.
    Dictionary features;
};

/// Starts the engine with `configuration`. False (and nothing started) when
/// the configuration cannot run: a pool memory limit of 0 bytes. Starting
/// while running keeps the running configuration and answers true.
/// GUI thread only.
bool Initialize(const Configuration& configuration);
/// Stops the engine and forgets its black list; false when it was not running.
bool Finalize();
bool IsInitialized();
/// The configuration the engine runs with (the defaults when stopped).
Configuration GetConfiguration();

/// Refuses images of `body` as `options` say (e.g. kCameraBodyBlacklistImageRaw = true).
/// Adding a body again replaces its options. False when the engine is not running.
bool AddCameraBodyToBlackList(BodyType body, const Dictionary& options);
/// The black-listed bodies, in the order they were first added.
std::vector<BodyType> GetCameraBodyBlackList();
/// The options a body was black-listed with; empty when it is not listed.
Dictionary GetCameraBodyBlackListOptions(BodyType body);

} // namespace Engine
} // namespace Orvo

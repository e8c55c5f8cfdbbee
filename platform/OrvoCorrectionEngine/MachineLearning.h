#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Orvo {
namespace MachineLearning {

/// How well the engine's learned methods run on a graphics device.
enum SupportLevel : int
{
    kNotSupported = 0,
    kPartiallySupported = 1,
    kFullySupported = 2,
};

/// A graphics processor the engine can run its learned methods on.
struct GPUDevice
{
    std::string name; ///< for display
    std::string id;   ///< stable identifier, stored in settings
    int supportLevel = kNotSupported;

    bool operator==(const GPUDevice& other) const { return id == other.id; }
};

/// Let the engine pick the device.
struct AutoSelection
{
};

/// Run everything on the processor.
struct CPUDevice
{
};

/// Where the engine runs its learned methods.
using SelectionPolicy = std::variant<AutoSelection, CPUDevice, GPUDevice>;

/// The graphics devices usable by the engine. None exist in this build:
/// automatic selection and processor-only both run on the processor.
std::vector<GPUDevice> GetAvailableGPUDevices();
/// The available device with identifier `id` (exact match), if any.
std::optional<GPUDevice> GetGPUDeviceById(const std::string& id);

/// Makes `policy` current; false (and nothing changed) for a graphics device
/// that is not available. May be called before the engine starts. Thread-safe.
bool SetCurrentSelectionPolicy(const SelectionPolicy& policy);
/// The current policy (automatic selection until set).
SelectionPolicy GetCurrentSelectionPolicy();

} // namespace MachineLearning
} // namespace Orvo

/*
 * Holds the process-wide choice of where learned methods run. A policy is checked before it is
 * stored under the mutex, and readers get a copy.
 */
#include "OrvoCorrectionEngine/MachineLearning.h"

#include <mutex>

namespace Orvo {
namespace MachineLearning {
namespace {

std::mutex g_mutex;
SelectionPolicy g_policy = AutoSelection();

} // namespace

std::vector<GPUDevice> GetAvailableGPUDevices()
{
    // No graphics-processor back end exists in this build.
    return {};
}

std::optional<GPUDevice> GetGPUDeviceById(const std::string& id)
{
    for (const GPUDevice& device : GetAvailableGPUDevices())
        if (device.id == id)
            return device;
    return std::nullopt;
}

bool SetCurrentSelectionPolicy(const SelectionPolicy& policy)
{
    // Only a named device needs checking; the other two policies are stored as they are. While the
    // device list is empty, each GPUDevice is refused.
    if (const GPUDevice* device = std::get_if<GPUDevice>(&policy)) {
        if (!GetGPUDeviceById(device->id))
            return false;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    g_policy = policy;
    return true;
}

SelectionPolicy GetCurrentSelectionPolicy()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_policy;
}

} // namespace MachineLearning
} // namespace Orvo

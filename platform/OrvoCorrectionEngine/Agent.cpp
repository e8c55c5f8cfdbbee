/*
 * Keeps the targets made for one image and answers questions about them by name. The image is
 * retained for the agent's whole life and the agent deletes its targets, so a pointer from
 * AddTarget or GetTarget is dead after RemoveTarget or the agent's end. Scheduling and output
 * parameters both look the target up first and leave the size calculation to it.
 */
#include "OrvoCorrectionEngine/Agent.h"

#include "OrvoCorrectionEngine/Target.h"

#include <OrvoFramework/Image.h>

#include <algorithm>

namespace Orvo {

Agent::Agent(Image* image) : m_image(image)
{
    if (m_image)
        m_image->Retain();
}

Agent::~Agent()
{
    // Targets are built on the image's plain pointer, so they go before the agent gives up its
    // reference.
    for (Target* target : m_targets)
        delete target;
    if (m_image)
        m_image->Release();
}

Target* Agent::AddTarget(unsigned mode, const Dictionary& parameters, std::shared_ptr<const Filter> filter)
{
    // The counter only grows, so a removal never frees a name: after target1 and target2 are made
    // and target1 is removed, the next one is target3.
    auto* target =
        new Target(m_image, "target" + std::to_string(m_nextTarget++), mode, parameters, std::move(filter));
    m_targets.push_back(target);
    return target;
}

bool Agent::RemoveTarget(const std::string& name)
{
    const auto it = std::find_if(m_targets.begin(), m_targets.end(),
                                 [&name](const Target* target) { return target->GetName() == name; });
    if (it == m_targets.end())
        return false;
    delete *it;
    m_targets.erase(it);
    return true;
}

Target* Agent::GetTarget(const std::string& name) const
{
    for (Target* target : m_targets) {
        if (target->GetName() == name)
            return target;
    }
    return nullptr;
}

bool Agent::ScheduleProcess(const std::string& targetName, unsigned scale, const Region* region,
                            const std::string& processName, std::string& processState, ThreadGraph& graph)
{
    (void)processName;
    (void)processState;
    (void)graph;
    Target* target = GetTarget(targetName);
    int width = 0, height = 0;
    if (!target || !target->ComputeScaledOutputSize(scale, width, height))
        return false;
    // Without a region the size check is enough. A region is given in scale-0 output pixels and
    // must overlap that output.
    if (!region)
        return true;
    Rect scaled;
    return target->ComputeScaledDownOutputRect(region->bounds, scale, scaled);
}

Dictionary Agent::GetOutputParameters(const std::string& targetName, unsigned scale) const
{
    Target* target = GetTarget(targetName);
    if (!target)
        return Dictionary();
    Dictionary parameters = target->GetParameters();
    int width = 0, height = 0;
    // If the size cannot be computed, the parameters are returned without setting the two size
    // keys.
    if (target->ComputeScaledOutputSize(scale, width, height)) {
        parameters.SetValueForKey("OutputWidth", width);
        parameters.SetValueForKey("OutputHeight", height);
    }
    return parameters;
}

bool Agent::SetProfile(const CalibrationModule* module)
{
    m_profile = module;
    return true;
}

bool Agent::SetProfileWithImageInfo(const CalibrationModule* module, const std::shared_ptr<const Exif>& exif,
                                    int orientationMode, ImageOrientation orientation)
{
    (void)orientationMode;
    (void)orientation;
    if (!module || !exif)
        return false;
    m_profile = module;
    return true;
}

} // namespace Orvo

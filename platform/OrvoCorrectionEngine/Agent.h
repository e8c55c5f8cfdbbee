#pragma once

#include <OrvoCorrectionEngine/Rect.h>
#include <OrvoFramework/Dictionary.h>

#include <memory>
#include <string>
#include <vector>

namespace Orvo {

class Exif;
class Image;
class Target;

/// A processing filter handed to new targets; this engine has none to apply.
class Filter
{
public:
    virtual ~Filter() = default;
};

/// The engine's scheduling graph of a process; nothing here runs in parallel.
class ThreadGraph
{
};

/// An optical correction module, known by its file.
class CalibrationModule
{
public:
    explicit CalibrationModule(std::string path) : m_path(std::move(path)) {}
    const std::string& GetPath() const { return m_path; }

private:
    std::string m_path;
};

enum class ImageOrientation : int
{
    kNone = 0,
};

/// The engine's processing object for one image: it owns the targets made on
/// it and the correction profile. Not thread-safe: one user at a time.
class Agent
{
public:
    /// Keeps a reference to `image` (null makes an agent whose targets fail).
    explicit Agent(Image* image);
    ~Agent();
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    Image* GetImage() const { return m_image; }

    /// A new target, owned by the agent, with a name unique within it.
    Target* AddTarget(unsigned mode, const Dictionary& parameters, std::shared_ptr<const Filter> filter);
    /// Deletes the target of that name; false when there is none.
    bool RemoveTarget(const std::string& name);
    Target* GetTarget(const std::string& name) const;
    int GetTargetCount() const { return int(m_targets.size()); }

    /// Checks that the named target can produce its output at `scale`; the
    /// work itself is done by the target's compute calls.
    bool ScheduleProcess(const std::string& targetName, unsigned scale, const Region* region,
                         const std::string& processName, std::string& processState, ThreadGraph& graph);
    /// The named target's parameters with its output size at `scale`
    /// ("OutputWidth", "OutputHeight"); empty for an unknown name.
    Dictionary GetOutputParameters(const std::string& targetName, unsigned scale) const;

    const CalibrationModule* GetProfile() const { return m_profile; }
    /// Sets (or with null resets) the correction profile.
    bool SetProfile(const CalibrationModule* module);
    /// Sets the profile for an image described by `exif`; false without a
    /// module or a record.
    bool SetProfileWithImageInfo(const CalibrationModule* module, const std::shared_ptr<const Exif>& exif,
                                 int orientationMode, ImageOrientation orientation);

private:
    Image* m_image;
    std::vector<Target*> m_targets;
    unsigned m_nextTarget = 1;
    const CalibrationModule* m_profile = nullptr;
};

} // namespace Orvo

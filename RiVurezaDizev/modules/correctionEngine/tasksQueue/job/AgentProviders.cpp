/*
 * Gives tasks access to the engine agent of one image and brackets each engine call with an
 * acquire and a release. A target is added here, then scheduled or queried by its name, and
 * finally removed by name. The bracket goes through virtual methods, so a subclass that locks in
 * them covers all these calls without changing them. Installing a profile is a static routine that
 * works on any raw access; the sequential provider adds the image's Exif data to it.
 */
#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/AgentProviders.h"

#include "RiVurezaDizev/modules/correctionEngine/OrvoImageWrapper.h"

#include <OrvoCorrectionEngine/Agent.h>
#include <OrvoCorrectionEngine/Target.h>
#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Log.h>

namespace {

constexpr const char* kSource = "AgentProviders";
constexpr int kForeignAgentLine = 96;

/// One acquire and one release around a use of the agent.
class AgentGuard
{
public:
    // The access pointer is used at once, so it must not be null; setCafModule checks this before
    // making a guard.
    explicit AgentGuard(IOrvoAgentRawAccess* access) : m_access(access), m_agent(access->acquireAgent()) {}
    ~AgentGuard()
    {
        // A null agent is not released, so an acquireAgent that locks must unlock by itself before
        // returning null.
        if (m_agent)
            m_access->releaseAgent(m_agent);
    }
    AgentGuard(const AgentGuard&) = delete;
    AgentGuard& operator=(const AgentGuard&) = delete;

    Orvo::Agent* agent() const { return m_agent; }

private:
    IOrvoAgentRawAccess* m_access;
    Orvo::Agent* m_agent;
};

} // namespace

CAgentProvider::CAgentProvider(COrvoImageWrapper* wrapper)
    : m_wrapper(wrapper), m_agent(new Orvo::Agent(wrapper ? wrapper->image() : nullptr))
{
}

CAgentProvider::~CAgentProvider()
{
    // Dropped by hand because members are destroyed only after the destructor body, when the agent
    // would already be gone.
    m_filter.reset();
    delete m_agent;
}

Orvo::Agent* CAgentProvider::acquireAgent()
{
    return m_agent;
}

void CAgentProvider::releaseAgent(Orvo::Agent* agent)
{
    // Ownership does not move: the agent stays with the provider and this only checks that the
    // same one came back.
    ORVO_ASSERT(agent == m_agent, kSource, kForeignAgentLine, nullptr);
}

void CAgentProvider::removeTarget(Orvo::Target* target)
{
    if (!target)
        return;
    AgentGuard guard(this);
    if (guard.agent()) {
        // The name is copied: it belongs to the target that is removed.
        const std::string name = target->GetName();
        guard.agent()->RemoveTarget(name);
    }
}

// The guard covers the call alone. The returned target stays in the agent until removeTarget is
// called.
Orvo::Target* CAgentProvider::addTarget(unsigned correctionMode, const Orvo::Dictionary& parameters)
{
    AgentGuard guard(this);
    if (!guard.agent())
        return nullptr;
    return guard.agent()->AddTarget(correctionMode, parameters, m_filter);
}

bool CAgentProvider::scheduleProcess(const std::string& targetName, unsigned scale,
                                     const Orvo::Region* region, const std::string& processName,
                                     std::string& processState, Orvo::ThreadGraph& graph)
{
    if (targetName.empty())
        return false;
    AgentGuard guard(this);
    return guard.agent() &&
           guard.agent()->ScheduleProcess(targetName, scale, region, processName, processState, graph);
}

Orvo::Dictionary CAgentProvider::getOutputParameters(const std::string& targetName, unsigned scale)
{
    if (targetName.empty())
        return Orvo::Dictionary();
    AgentGuard guard(this);
    // The result is built before the guard's destructor runs, so the query is still inside the
    // bracket.
    return guard.agent() ? guard.agent()->GetOutputParameters(targetName, scale) : Orvo::Dictionary();
}

// Compares addresses, not contents: an equal profile loaded as another object does not match.
bool CAgentProvider::isProfile(const Orvo::CalibrationModule* module)
{
    AgentGuard guard(this);
    return guard.agent() && guard.agent()->GetProfile() == module;
}

// True only if the profile changed. With A installed, asking for B gives true and asking for B
// again gives false, so a caller who must tell "already there" from a refusal should ask
// isProfile.
bool CAgentProvider::setCafModule(IOrvoAgentRawAccess* access, const Orvo::CalibrationModule* module,
                                  const std::shared_ptr<const Orvo::Exif>& exif)
{
    if (!access)
        return false;
    // One guard spans the comparison, the change and the read back, so with a locking provider no
    // other thread gets in between.
    AgentGuard guard(access);
    Orvo::Agent* agent = guard.agent();
    if (!agent || agent->GetProfile() == module)
        return false;
    // The Exif route needs both a module and image data; a module alone takes the plain route
    // below, and a null module resets the profile.
    if (module && exif) {
        if (!agent->SetProfileWithImageInfo(module, exif, 1, Orvo::ImageOrientation::kNone)) {
            ORVO_LOG('E', "CAgentProvider::setCafModule"
                              << ": Cannot set profile with image info in the agent");
            return false;
        }
        // Success is confirmed by reading the profile back, not by the setter's answer alone.
        return agent->GetProfile() == module;
    }
    if (module) {
        if (!agent->SetProfile(module)) {
            ORVO_LOG('E', "CAgentProvider::setCafModule"
                              << ": Cannot set agent profile: " << module->GetPath());
            return false;
        }
        return agent->GetProfile() == module;
    }
    if (!agent->SetProfile(nullptr)) {
        ORVO_LOG('E', "CAgentProvider::setCafModule"
                          << ": Cannot reset profile in the agent");
        return false;
    }
    return agent->GetProfile() == nullptr;
}

CSequentialAgentProvider::CSequentialAgentProvider(COrvoImageWrapper* wrapper) : CAgentProvider(wrapper) {}

bool CSequentialAgentProvider::installCafModule(const Orvo::CalibrationModule* module)
{
    // Without a wrapper the Exif data is null, which selects the plain SetProfile route.
    return setCafModule(this, module, wrapper() ? wrapper()->exif() : nullptr);
}

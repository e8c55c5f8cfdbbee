#pragma once

#include <OrvoFramework/Dictionary.h>

#include <memory>
#include <string>

class COrvoImageWrapper;

namespace Orvo {
class Agent;
class CalibrationModule;
class Exif;
class Filter;
struct Region;
class Target;
class ThreadGraph;
} // namespace Orvo

/// The only way tasks reach the engine agent of one loaded image.
class IOrvoAgentProvider
{
public:
    virtual ~IOrvoAgentProvider() = default;

    /// Gives a target back; the caller must not use it afterwards.
    virtual void removeTarget(Orvo::Target* target) = 0;
    virtual Orvo::Target* addTarget(unsigned correctionMode, const Orvo::Dictionary& parameters) = 0;
    virtual bool scheduleProcess(const std::string& targetName, unsigned scale, const Orvo::Region* region,
                                 const std::string& processName, std::string& processState,
                                 Orvo::ThreadGraph& graph) = 0;
    virtual Orvo::Dictionary getOutputParameters(const std::string& targetName, unsigned scale) = 0;
    virtual bool installCafModule(const Orvo::CalibrationModule* module) = 0;
    virtual bool isProfile(const Orvo::CalibrationModule* module) = 0;
};

/// Bracket of every use of the agent: a provider shared between threads
/// locks in acquireAgent and unlocks in releaseAgent.
class IOrvoAgentRawAccess
{
public:
    virtual ~IOrvoAgentRawAccess() = default;

    virtual Orvo::Agent* acquireAgent() = 0;
    virtual void releaseAgent(Orvo::Agent* agent) = 0;
};

/// Owns the agent made on one image wrapper, which must outlive it.
class CAgentProvider : public IOrvoAgentProvider, public IOrvoAgentRawAccess
{
public:
    explicit CAgentProvider(COrvoImageWrapper* wrapper);
    ~CAgentProvider() override;
    CAgentProvider(const CAgentProvider&) = delete;
    CAgentProvider& operator=(const CAgentProvider&) = delete;

    void removeTarget(Orvo::Target* target) override;
    Orvo::Target* addTarget(unsigned correctionMode, const Orvo::Dictionary& parameters) override;
    bool scheduleProcess(const std::string& targetName, unsigned scale, const Orvo::Region* region,
                         const std::string& processName, std::string& processState,
                         Orvo::ThreadGraph& graph) override;
    Orvo::Dictionary getOutputParameters(const std::string& targetName, unsigned scale) override;
    bool isProfile(const Orvo::CalibrationModule* module) override;

    Orvo::Agent* acquireAgent() override;
    void releaseAgent(Orvo::Agent* agent) override;

    /// Installs `module` as the agent's profile (null resets it); false when
    /// nothing changed or the engine refused.
    static bool setCafModule(IOrvoAgentRawAccess* access, const Orvo::CalibrationModule* module,
                             const std::shared_ptr<const Orvo::Exif>& exif);

protected:
    COrvoImageWrapper* wrapper() const { return m_wrapper; }

private:
    COrvoImageWrapper* m_wrapper;
    Orvo::Agent* m_agent;
    std::shared_ptr<const Orvo::Filter> m_filter;
};

/// The provider of one image loader task: used by one task at a time on the
/// engine worker thread, so it does not lock.
class CSequentialAgentProvider : public CAgentProvider
{
public:
    explicit CSequentialAgentProvider(COrvoImageWrapper* wrapper);

    bool installCafModule(const Orvo::CalibrationModule* module) override;
};

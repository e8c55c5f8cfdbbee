#include "RiVurezaDizev/modules/caf/CAFModulesManager.h"

struct CAFModulesManager::Impl
{
};

CAFModulesManager::CAFModulesManager() = default;

CAFModulesManager::~CAFModulesManager() = default;

bool CAFModulesManager::init()
{
    m_impl = std::make_unique<Impl>();
    return true;
}

void CAFModulesManager::checkNewCafDbVersion() {}

void CAFModulesManager::finalize()
{
    m_impl.reset();
}

QStringList CAFModulesManager::modulesForImage(const Orvo::Exif*) const
{
    return QStringList();
}

#include "RiVurezaDizev/modules/caf/CAFModulesManager.h"

#include <UtilsDllLumetrav1/StorageLocation.h>

#include <QDir>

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

QString cafModuleFilePath(const QString& moduleId)
{
    return ORVO_Lumetrav1::CStorageLocation::cafModulesPath() + QDir::separator() + moduleId +
           QStringLiteral(".caf");
}

#include "modules/qvStandalone/externalAppsLauncher/HostApplications.h"

#include "modules/qvStandalone/externalAppsLauncher/HostApplicationLauncher.h"

CHostApplications::~CHostApplications()
{
    qDeleteAll(m_launchers);
}

void CHostApplications::setLauncher(int type, CHostApplicationLauncher* launcher)
{
    if (launcher)
        m_launchers.insert(type, launcher);
    else
        m_launchers.remove(type);
}

bool CHostApplications::isInstalled(int type) const
{
    const CHostApplicationLauncher* launcher = m_launchers.value(type);
    if (!launcher)
        return false;
    const QString path = launcher->executablePath();
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool CHostApplications::launch(int type, const QList<QFileInfo>& files, const QVariant& datum) const
{
    CHostApplicationLauncher* launcher = m_launchers.value(type);
    return launcher && launcher->launch(files, datum);
}

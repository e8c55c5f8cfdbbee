#include "modules/qvStandalone/processManager/ProcessManager.h"

#include "modules/qvStandalone/settingsManager/SettingsManager.h"

#include <UtilsDllLumetrav1/Log.h>

#include <QGuiApplication>

CProcessManager::CProcessManager() : m_settingsManager(new CSettingsManager)
{
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QCoreApplication::aboutToQuit, this, &CProcessManager::onAppAboutToBeQuit);
        connect(app, &QGuiApplication::applicationStateChanged, this,
                &CProcessManager::onApplicationStateChanged);
    }
}

CProcessManager::~CProcessManager() = default;

bool CProcessManager::isProcessingInprogress()
{
    return isOptimizingInProgress();
}

bool CProcessManager::isOptimizingInProgress()
{
    return m_optimizing;
}

QObject* CProcessManager::dbManager()
{
    return nullptr;
}

void CProcessManager::cancelOptimizing() {}

void CProcessManager::onAppAboutToBeQuit()
{
    ORVO_LOG('D', "Processing manager stops: application quits");
}

void CProcessManager::onApplicationStateChanged(Qt::ApplicationState) {}

#pragma once

#include "modules/qvStandalone/processManager/IProcessManager.h"
#include "modules/qvStandalone/settingsManager/ISettingsManager.h"

#include <UtilsDllLumetrav1/Singleton.h>

#include <QSharedPointer>

/// The one entry point for processing photos, reached as
/// Singleton<CProcessManager>::instance(). Owns the output-folder settings
/// manager and the import-database reader. Until batches can run it reports
/// no work in progress.
class CProcessManager : public IProcessManager
{
    Q_OBJECT
public:
    CProcessManager();
    ~CProcessManager() override;

    Q_INVOKABLE bool isProcessingInprogress() override;
    bool isOptimizingInProgress() override;
    QObject* dbManager() override;
    QSharedPointer<ISettingsManager> settingsManager() const { return m_settingsManager; }

public slots:
    void cancelOptimizing() override;

private slots:
    void onAppAboutToBeQuit();
    void onApplicationStateChanged(Qt::ApplicationState state);

private:
    QSharedPointer<ISettingsManager> m_settingsManager;
    bool m_optimizing = false;
};

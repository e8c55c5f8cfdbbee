#include "modules/qvStandalone/mainWindow/QueueBrowserMessagesManager.h"

#include "modules/qvStandalone/processManager/ProcessManager.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/MessageBox.h>
#include <UtilsDllLumetrav1/Singleton.h>

#include <QGuiApplication>

namespace {

const char kSource[] = "QueueBrowserMessagesManager.cpp";
const char kFilterHintKey[] = "showFilterWarningDialogAgain1.0.12.208";
const char kInfoIcon[] = ":/icons/messagebox/info_light_icon.svg";

} // namespace

CQueueBrowserMessagesManager::CQueueBrowserMessagesManager(QObject* parent) : QObject(parent)
{
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this,
                &CQueueBrowserMessagesManager::onApplicationStateChanged);
}

CQueueBrowserMessagesManager::~CQueueBrowserMessagesManager() = default;

int CQueueBrowserMessagesManager::batchSuccessCount() const
{
    const auto* manager = qobject_cast<const CProcessManager*>(parent());
    return manager ? manager->successCount() : 0;
}

void CQueueBrowserMessagesManager::onProcessingFinished(bool)
{
    if ((m_batchState == BatchStarted || m_batchState == BatchStartedAgain) && batchSuccessCount() > 0) {
        emit optimizationDoneDialogAboutToBeShown();
        Singleton<ORVO_Lumetrav1::CDelayedCall>::instance()->invoke(50, this, "showOptimizationDoneDialog",
                                                                    true);
    }
    m_batchState = Idle;
}

void CQueueBrowserMessagesManager::showOptimizationDoneDialog()
{
    if (m_doneBox && m_doneBox->isVisible())
        return;
    ORVO_LOG('I', "Processing done: " << batchSuccessCount() << " file(s) saved");
}

void CQueueBrowserMessagesManager::showFilterWarningMessageBox()
{
    ORVO_Lumetrav1::CMessageBox box(m_mainWindow.data());
    box.showMessageBoxWithDontShowCheckbox(
        tr("To browse more comfortably your optimised pictures, you can <span style=\"font-family: "
           "RobotoBold;\">hide the unprocessed pictures</span> using the filters available in the command "
           "bar."),
        QString::fromLatin1(kInfoIcon), QString::fromLatin1(kFilterHintKey));
}

void CQueueBrowserMessagesManager::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive && m_showFilterHintOnActivation) {
        m_showFilterHintOnActivation = false;
        showFilterWarningMessageBox();
    }
}

OrvoTandemMixpanelStatisticHandler::ImportDoneDialogResult
CQueueBrowserMessagesManager::showImportDoneDialog(int importedPhotoCount, bool& closeOfImportDlgWasForced)
{
    closeOfImportDlgWasForced = false;
    const auto result = OrvoTandemMixpanelStatisticHandler::ImportDoneDialogResult(3);
    ORVO_ASSERT_X_RETURN_VALUE(importedPhotoCount > 0, kSource, __LINE__, "Bug!!!",
                               "OrvoTandemMixpanelStatisticHandler::ImportDoneDialogResult "
                               "CQueueBrowserMessagesManager::showImportDoneDialog(int, bool&)",
                               result);
    return result;
}

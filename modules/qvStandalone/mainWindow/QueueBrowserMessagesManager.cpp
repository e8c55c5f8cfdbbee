/*
 * Follows the process manager's batches and asks the user what to do next once one has produced
 * results. The start signal sets m_batchState, the finish signal checks it along with the success
 * count, and a delayed call then opens the done box. The clicked button decides which main window
 * method is called by name. Two flags postpone the filter hint, and the one for activation is
 * consumed when the application becomes active again.
 */
#include "modules/qvStandalone/mainWindow/QueueBrowserMessagesManager.h"

#include "modules/qvStandalone/Dialogs/FramelessMessageBox.h"
#include "modules/qvStandalone/processManager/ProcessManager.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/MessageBox.h>
#include <UtilsDllLumetrav1/Singleton.h>
#include <UtilsDllLumetrav1/WindowUtils.h>

#include <QGuiApplication>

#include <memory>

namespace {

const char kSource[] = "QueueBrowserMessagesManager.cpp";
const char kFilterHintKey[] = "showFilterWarningDialogAgain1.0.12.208";
const char kInfoIcon[] = ":/icons/messagebox/info_light_icon.svg";

} // namespace

// The process manager is also the QObject parent, so it owns this object, and later code gets back
// to it through parent(). With a null manager no batch signals are connected.
CQueueBrowserMessagesManager::CQueueBrowserMessagesManager(CProcessManager* processManager)
    : QObject(processManager)
{
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this,
                &CQueueBrowserMessagesManager::onApplicationStateChanged);
    if (processManager) {
        connect(processManager, &IProcessManager::processingStarted, this,
                &CQueueBrowserMessagesManager::onBatchStarted);
        connect(processManager, &IProcessManager::processingFinished, this,
                &CQueueBrowserMessagesManager::onBatchFinished);
    }
}

// Finds or creates the one instance among the manager's direct children. A second instance would
// receive the same signals and open a second done box, so callers should come through here.
CQueueBrowserMessagesManager* CQueueBrowserMessagesManager::forProcessManager(CProcessManager* processManager)
{
    if (!processManager)
        return nullptr;
    auto* existing =
        processManager->findChild<CQueueBrowserMessagesManager*>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? existing : new CQueueBrowserMessagesManager(processManager);
}

void CQueueBrowserMessagesManager::onBatchStarted()
{
    m_batchState = BatchStarted;
}

void CQueueBrowserMessagesManager::onBatchFinished()
{
    // Only batches whose caller asked for the done box end here.
    const auto* manager = qobject_cast<const CProcessManager*>(parent());
    if (manager && (manager->batch().startFlags & ShowDoneDialog))
        onProcessingFinished(manager->batch().cancelRequested);
}

CQueueBrowserMessagesManager::~CQueueBrowserMessagesManager() = default;

int CQueueBrowserMessagesManager::batchSuccessCount() const
{
    const auto* manager = qobject_cast<const CProcessManager*>(parent());
    return manager ? manager->successCount() : 0;
}

// The cancel flag is ignored: a batch cancelled after 3 successes still gets the box, while one
// that ends with 0 successes does not. Without a CProcessManager as parent the count is 0 as well.
void CQueueBrowserMessagesManager::onProcessingFinished(bool)
{
    if ((m_batchState == BatchStarted || m_batchState == BatchStartedAgain) && batchSuccessCount() > 0) {
        emit optimizationDoneDialogAboutToBeShown();
        // The delay lets the finish signal's other receivers run before the box blocks in exec().
        // The method is named by a string, so renaming it means changing this text too.
        Singleton<ORVO_Lumetrav1::CDelayedCall>::instance()->invoke(50, this, "showOptimizationDoneDialog",
                                                                    true);
    }
    // Reset whether or not a box was requested, so another finish without a new start shows
    // nothing.
    m_batchState = Idle;
}

void CQueueBrowserMessagesManager::showOptimizationDoneDialog()
{
    // exec() keeps handling events, so another delayed call can arrive while the box is still
    // open; it must not stack a second one.
    if (m_doneBox && m_doneBox->isVisible())
        return;
    QPointer<QWidget> window = m_mainWindow;
    std::unique_ptr<FramelessMessageBox> box(FramelessMessageBox::createInformation(
        window.data(), tr("Processing done!"), tr("What do you want to do next?"), Qt::AlignRight,
        Qt::AlignHCenter | Qt::AlignTop));
    m_doneBox = box.get();
    if (window)
        ORVO_Lumetrav1::showWindowTopmost(window);
    box->setMessageMargins(QMargins(31, 24, 31, 0));

    const auto add = [&box](const QString& text, const char* name, FramelessMessageBoxButtonRole role,
                            int group) {
        FramelessMessageBox::Button button;
        button.text = text;
        button.objectName = QLatin1String(name);
        button.receiver = box.get();
        // All four buttons, the close button included, accept the box. The result of exec()
        // therefore only says that some button was used, and clickedButton() has to tell which.
        button.member = SLOT(accept());
        button.role = role;
        button.alignment = group;
        return box->addButton(button);
    };
    FramelessMessageBoxButton* exportButton =
        add(tr("Export to ..."), "pbExportTo", FramelessMessageBoxButtonRole::ExportRole, 1);
    FramelessMessageBoxButton* resultsButton =
        add(tr("View results"), "pbSeeResults", FramelessMessageBoxButtonRole::ViewResultsRole, 1);
    FramelessMessageBoxButton* explorerButton =
        add(tr("Go to Explorer"), "pbGoToViewer", FramelessMessageBoxButtonRole::ShowInShellRole, 0);
    add(QString(), "pbCloseDialog", FramelessMessageBoxButtonRole::CloseRole, 1);
    // Results can only be viewed where the window has its preview.
    resultsButton->setEnabled(windowHasPreview(window));

    emit processingDialogAboutToBeShown();
    const int result = box->exec();
    if (result == QDialog::Accepted) {
        if (window) {
            FramelessMessageBoxButton* clicked = box->clickedButton();
            if (clicked && clicked == resultsButton) {
                // Raised before the direct call, so whatever that call triggers already finds the
                // flag set.
                m_showFilterHintOnBrowserPage = true;
                callWindow(window, "showOptimizationResultsPreviewAfterProcessing");
            } else if (clicked && clicked == explorerButton) {
                // The file manager is about to come to the front, so the hint waits until the user
                // returns to this application.
                m_showFilterHintOnActivation = true;
                callWindow(window, "showResultsInExplorerAfterOptimizing");
            } else if (clicked && clicked == exportButton) {
                callWindow(window, "exportResultsAfterProcessing");
            } else {
                // The close button ends up here: there is no follow-up to wait for, so the hint is
                // shown at once.
                showFilterWarningMessageBox();
            }
        }
    } else {
        emit optimizationDoneDialogRejectedByAppQuit();
        if (window)
            callWindow(window, "clearSelectionAfterProcessing");
    }
    // Reached after every exec(), whatever its result. The unusual spelling is part of the name
    // being looked up.
    Singleton<ORVO_Lumetrav1::CDelayedCall>::instance()->invoke(50, this, "processingDialogWasClosedManualy",
                                                                true);
}

// The direct connection runs the method before this returns. It must be a slot or Q_INVOKABLE and
// callable without arguments, and it is given here without parentheses.
void CQueueBrowserMessagesManager::callWindow(QWidget* window, const char* method)
{
    // The window's follow-ups are reached by name: the window may not offer
    // every one of them, and a missing one is logged, not fatal.
    if (!QMetaObject::invokeMethod(window, method, Qt::DirectConnection))
        ORVO_LOG('W', "The main window has no " << method);
}

// Answers true when there is no window or it does not offer hasPreviewPage(), so "View results" is
// disabled only by an explicit no. indexOfMethod() needs the full signature with parentheses,
// while invokeMethod() takes the bare name.
bool CQueueBrowserMessagesManager::windowHasPreview(QWidget* window)
{
    if (!window)
        return true;
    bool has = true;
    if (window->metaObject()->indexOfMethod("hasPreviewPage()") >= 0)
        QMetaObject::invokeMethod(window, "hasPreviewPage", Qt::DirectConnection, Q_RETURN_ARG(bool, has));
    return has;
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
        // Cleared first, so another activation while the hint is open does not show it twice.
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

#pragma once

#include "modules/qvStandalone/mixpanelStatisticSender/orvoTandemMixpanelStatisticHandler.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class CProcessManager;

/// Decides what the user is told when a batch ends, shows the "Processing
/// done!" box and carries out the user's choice through the main window, and
/// shows the hint that the browser's filters can hide unprocessed photos
/// (after every such batch until the user ticks "Don't show this again").
/// It follows the processing manager's batches and lives as its child; the
/// processing manager itself knows nothing of it.
class CQueueBrowserMessagesManager : public QObject
{
    Q_OBJECT
public:
    enum BatchState
    {
        Idle = 0,
        BatchStarted = 2,
        BatchStartedAgain = 3,
    };

    explicit CQueueBrowserMessagesManager(CProcessManager* processManager);
    ~CQueueBrowserMessagesManager() override;

    /// The messages manager of `processManager`, made on first use.
    static CQueueBrowserMessagesManager* forProcessManager(CProcessManager* processManager);

    int batchState() const { return m_batchState; }
    void setMainWindow(QWidget* window) { m_mainWindow = window; }
    QWidget* mainWindow() const { return m_mainWindow.data(); }
    bool showFilterHintOnBrowserPage() const { return m_showFilterHintOnBrowserPage; }
    void setShowFilterHintOnBrowserPage(bool show) { m_showFilterHintOnBrowserPage = show; }

signals:
    void optimizationDoneDialogAboutToBeShown();
    void optimizationDoneDialogRejectedByAppQuit();
    void processingDialogAboutToBeShown();
    void processingDialogWasClosedManualy();

public slots:
    /// End of a batch whose caller asked for the done box; the argument is
    /// not used.
    void onProcessingFinished(bool optimizeWasCanceled);
    void showOptimizationDoneDialog();
    void showFilterWarningMessageBox();
    void onApplicationStateChanged(Qt::ApplicationState state);
    OrvoTandemMixpanelStatisticHandler::ImportDoneDialogResult
    showImportDoneDialog(int importedPhotoCount, bool& closeOfImportDlgWasForced);

private slots:
    void onBatchStarted();
    void onBatchFinished();

private:
    /// Successes of the batch that just ended, as the processing manager counts them.
    int batchSuccessCount() const;
    /// Runs the window's slot or invokable of that name.
    static void callWindow(QWidget* window, const char* method);
    /// Whether the window can show results in its preview; a window without
    /// the question can.
    static bool windowHasPreview(QWidget* window);

    int m_batchState = Idle;
    QPointer<QWidget> m_mainWindow;
    QPointer<QWidget> m_doneBox;
    bool m_showFilterHintOnBrowserPage = false;
    bool m_showFilterHintOnActivation = false;
};

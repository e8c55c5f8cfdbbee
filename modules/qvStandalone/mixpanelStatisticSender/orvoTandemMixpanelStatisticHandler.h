#pragma once

#include "RiVurezaDizev/modules/mixpanelStatisticSender/MixpanelStatisticHandler.h"

#include <QDateTime>
#include <QVariant>

class CHostApplications;

/// A batch (or another user action) started.
struct OrvoTandemMixpanelStatisticHandlerActionStartedData
{
    int actionType = 0;
    int trigger = 0;
    int itemCount = 0;
    int processedOutputCount = 0;
    int sourceWithoutBuddyCount = 0;
    int sourceWithBuddyCount = 0;
    int tabKind = 0;
    int fromPreview = 0;
    int processingType = 0;
    QVariant folderHierarchy;
    int outputFormat = -1;
};

/// A batch (or another user action) ended.
struct OrvoTandemMixpanelStatisticHandlerActionEndedData
{
    int actionType = 0;
    int trigger = 0;
    double duration = 0.0;
    int doneCount = 0;
    int skippedCount = 0;
    int errorCount = 0;
    int remainingCount = 0;
    bool waitForReply = false;
    int fromPreview = 0;
    int filesDeleted = 0;
};

/// One image imported or processed.
struct OrvoTandemMixpanelStatisticHandlerProcessedImageData
{
    double daysSinceShot = 0.0;
    bool imported = false;
    bool processed = false;
    uint iso = 0;
    double exposureTime = 0.0;
    double aperture = 0.0;
    double exposureBias = 0.0;
    uint meteringMode = 0;
    bool isRaw = false;
    uint sceneMode = 0;
    int processingType = 0;
    double digitalZoom = 0.0;
};

/// Photos handed over by dragging or through the clipboard.
struct SelectionTransferCounts;

/// Files shown in the desktop's file manager.
struct OrvoTandemMixpanelStatisticHandlerViewInFinderData
{
    int itemCount = 0;
    int viewableFileCount = 0;
    int differentFolders = 0;
    int differentDisks = 0;
    int parentFolderDepth = 0;
    int tab = 0;
    bool activeView = false;
    /// "Button", "Contextual menu" or "End of processing".
    QString method;
};

/// The application's usage-statistics handler. It chooses the project token
/// and sends the start-up events from its constructor.
class OrvoTandemMixpanelStatisticHandler : public MixpanelStatisticHandler
{
    Q_OBJECT
public:
    enum Instance
    {
        Standalone = 1,
        Lightroom = 2,
    };

    enum SlideComparisonMethod
    {
        SlideEndOfProcessing = 1,
        SlideContextMenuQueueBrowser = 2,
        SlideContextMenuPreview = 3,
        SlideButton = 4,
        SlideImageSwitching = 5,
    };

    enum ToggleComparisonMethod
    {
        ToggleButton = 1,
        ToggleKeyboardShortcut = 2,
        ToggleMiddleClick = 3,
    };

    /// Answers of the import-done dialog; this application shows none.
    enum ImportDoneDialogResult
    {
        ImportDoneDialogNotShown = 3,
    };

    OrvoTandemMixpanelStatisticHandler(const QString& previousRunState, QObject* parent,
                                       CHostApplications* launchers);

    QString previousRunState() const { return m_previousRunState; }
    Instance instance() const { return m_instance; }

    void sendApplicationStartedStatistics(CHostApplications* launchers);
    void sendAbnormalTerminationStatistics();
    /// The saver process crashed (true) or its previous run never ended (false).
    void sendImageSaverTerminationStatistics(bool crashed);

    /// Starts a new action (its id and start time) and reports it.
    void sendActionStartedStatistics(const OrvoTandemMixpanelStatisticHandlerActionStartedData& data);
    /// Reports the end of the current action with its measured duration.
    void sendActionEndedStatistics(const OrvoTandemMixpanelStatisticHandlerActionEndedData& data);
    void sendImageProcessingStatistics(const OrvoTandemMixpanelStatisticHandlerProcessedImageData& data);
    /// A drag of photos ended with `dropAction` (Qt::DropAction; 0 when ignored).
    void sendDragAndDropStatistics(const SelectionTransferCounts& counts, int dropAction);
    void sendCopyStatistics(const SelectionTransferCounts& counts, const QString& method);
    void sendViewInFinderStatistics(const OrvoTandemMixpanelStatisticHandlerViewInFinderData& data);
    /// A split comparison ended; `timeElapsed` in whole seconds. The preview
    /// waits for the reply only while the application quits.
    virtual void sendSlideComparisonStatistics(int method, qint64 timeElapsed, qint64 sliderMoved, int tab,
                                               bool waitForReply);
    /// A press-to-toggle comparison ended; `timeElapsed` in milliseconds.
    virtual void sendToggleComparisonStatistics(int method, qint64 timeElapsed, int tab);

    /// The identifier of the last batch started (36 characters), empty before one.
    QString actionId() const { return m_actionId; }

private:
    Instance m_instance = Standalone;
    QString m_previousRunState;
    QString m_actionId;
    QDateTime m_actionStartTime;
    int m_tab = 1;
    bool m_previewModeActive = false;
};

/// The texts of an instance and of a folder-hierarchy value, packed as
/// statistics names.
QByteArray toByteArray(OrvoTandemMixpanelStatisticHandler::Instance instance);
QByteArray folderHierarchyVariantToByteArray(const QVariant& value);

/// The statistics project token: the sandbox one when the preferences file
/// sets "Statistic/UseSandbox" to anything but "0". Tokens are settings, not
/// part of the program; both are empty until configured.
QString statisticsProjectToken();

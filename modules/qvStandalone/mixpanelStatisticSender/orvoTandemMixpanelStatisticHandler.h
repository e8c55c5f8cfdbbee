#pragma once

#include "RiVurezaDizev/modules/mixpanelStatisticSender/MixpanelStatisticHandler.h"

#include <QDateTime>
#include <QVariant>

class CHostApplications;
struct SelectionTransferCounts;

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
    /// Photos dragged out of the browser; `dropAction` is what the drop did.
    void sendDragAndDropStatistics(const SelectionTransferCounts& counts, int dropAction);
    /// Photos copied to the clipboard, and how the copy was asked for.
    void sendCopyStatistics(const SelectionTransferCounts& counts, const QString& method);

private:
    Properties actionContext() const;

    Instance m_instance = Standalone;
    QString m_previousRunState;
    QString m_actionId;
    QDateTime m_actionStart;
    int m_actionTabKind = 0;
    int m_actionFromPreview = 0;
};

/// The statistics project token: the sandbox one when the preferences file
/// sets "Statistic/UseSandbox" to anything but "0". Tokens are settings, not
/// part of the program; both are empty until configured.
QString statisticsProjectToken();

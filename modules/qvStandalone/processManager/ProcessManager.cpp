/*
 * Drives a batch of photos from request to final report. startOptimization fills m_batch, connects
 * a new operator's signals to the slots here and runs it; those slots update the counters in
 * m_batch and pass most results on as this class's own signals. The started and ended statistics
 * records are computed from m_batch alone, so its fields must be right before each send. The
 * record stays readable after the batch ends, until the next start resets it. Without a statistics
 * handler the reports are dropped and processing goes on.
 */
#include "modules/qvStandalone/processManager/ProcessManager.h"

#include "modules/qvStandalone/dbManager/DbManager.h"
#include "modules/qvStandalone/processManager/OptimizationOperator.h"
#include "modules/qvStandalone/processManager/ProcessManagerUtils.h"
#include "modules/qvStandalone/settingsManager/SettingsManager.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Log.h>

#include <QCoreApplication>
#include <QDateTime>

namespace {

const char kSource[] = "ProcessManager.cpp";

// Sent as the record's actionType, so the numbers must stay as they are. startOptimization sets
// optimizeOnly, so its batches report 2.
enum ActionType
{
    ActionOptimize = 1,
    ActionOptimizeOnly = 2,
};

// Why a batch ended, sent in the ended record's trigger field. In the started record the same
// field name holds a different set of values.
enum ActionEndReason
{
    EndDone = 3,
    EndUserInterruption = 4,
    EndApplicationExit = 6,
};

} // namespace

// Assigning a fresh record restores every default, also for fields added later. It lets go of the
// item lists but does not delete an operator; the QPointer merely forgets it.
void CProcessingBatch::reset()
{
    *this = CProcessingBatch();
}

// Searches by type among the application's direct children only, so a handler parented deeper is
// not found. It is looked up at each send and may therefore appear or go away between batches.
OrvoTandemMixpanelStatisticHandler* applicationStatisticsHandler()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app ? app->findChild<OrvoTandemMixpanelStatisticHandler*>(QString(), Qt::FindDirectChildrenOnly)
               : nullptr;
}

CProcessManager::CProcessManager()
{
    m_batch.reset();
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &CProcessManager::onAppAboutToBeQuit);
    // Shared with callers of settingsManager(), who can keep it alive longer than this object.
    m_settingsManager.reset(new CSettingsManager);
    m_dbManager = new CDbManager(this);
}

CProcessManager::~CProcessManager() = default;

// Refuses a second batch by testing the operator pointer, not the optimizing flag: the flag drops
// when the end is reported, while the pointer stays set until the operator has deleted itself.
void CProcessManager::startOptimization(const QList<CAbstractFileItemPtr>& items, const int& startFlags,
                                        int selectedCount, int processingType, int jpegQuality, QWidget*,
                                        int outputFormat, const QString& outputFolder)
{
    if (m_batch.batchOperator) {
        ORVO_ASSERT(false, kSource, __LINE__, "optimization is already started, wrong behaviour!");
        return;
    }
    ORVO_LOG('I', "Start processing type: " << processingType << " Jpeg quality: " << jpegQuality
                                            << " Tiff quality: " << kTiffQuality
                                            << " Output File Format: " << outputFormat);
    // Sent before the reset, so a directly connected listener that reads batch() here still sees
    // the previous batch.
    emit processingStarted(false);

    m_batch.reset();
    // Counted once each, as the operator processes them.
    m_batch.items = COptimizationOperator::uniqueItems(COptimizationOperator::filterProcessableItems(items));
    m_batch.startFlags = startFlags;
    m_batch.selectedCount = selectedCount;
    m_batch.optimizeOnly = true;
    m_batch.processingType = processingType;
    m_batch.outputFormat = outputFormat;

    auto* batchOperator = new COptimizationOperator(m_batch.items, processingType, jpegQuality, outputFormat,
                                                    outputFolder, this);
    // A QPointer, which turns null by itself once the operator is deleted and so opens the way for
    // the next batch.
    m_batch.batchOperator = batchOperator;
    connect(batchOperator, &COptimizationOperator::started, this, &IProcessManager::optimizingStarted);
    connect(batchOperator, &COptimizationOperator::finished, this, &CProcessManager::onOptimizingFinished);
    connect(batchOperator, &COptimizationOperator::progressChanged, this,
            &CProcessManager::onOptimizingProgressChanged);
    connect(batchOperator, &COptimizationOperator::operationError, this, &CProcessManager::onOptimizingError);
    connect(batchOperator, &COptimizationOperator::operationSuccess, this,
            &CProcessManager::onOptimizingSuccess);
    connect(batchOperator, &COptimizationOperator::operationSkip, this, &CProcessManager::onOptimizingSkip);

    // Needs the items and flags stored above, and goes out before run() so that the start is
    // reported ahead of any result.
    sendActionStartedStatistics();
    // Set before run(): whatever the operator emits from inside it finds the batch in progress,
    // and a finish reported there is not overwritten afterwards.
    m_batch.optimizing = true;
    batchOperator->run();
}

bool CProcessManager::isProcessingInprogress()
{
    return isOptimizingInProgress();
}

bool CProcessManager::isOptimizingInProgress()
{
    return m_batch.optimizing;
}

CDbManager* CProcessManager::dbManager()
{
    return m_dbManager;
}

// The flag is set before stop(), so an end reported during that call already counts as a user
// interruption. With no operator only the flag changes, and the next start clears it.
void CProcessManager::cancelOptimizing()
{
    m_batch.cancelRequested = true;
    if (m_batch.batchOperator)
        m_batch.batchOperator->stop();
}

void CProcessManager::onOptimizingFinished()
{
    // Set before sending: the send waits for its reply, and a quit meanwhile
    // finds the operator still alive.
    m_batch.endReported = true;
    sendActionEndedStatistics();
    // Cleared before the signal, so listeners that ask isOptimizingInProgress() get false.
    m_batch.optimizing = false;
    emit optimizingFinished();
    if (!isProcessingInprogress())
        onProcessingFinished();
}

void CProcessManager::onProcessingFinished()
{
    emit processingFinished();
}

// Cancelled files are passed on to listeners but not counted as errors; they end up in the ended
// record's remainingCount.
void CProcessManager::onOptimizingError(CAbstractFileItemPtr item, ImageSaveResult error)
{
    if (!item)
        return;
    emit optimizingError(item->attribute(faSourcePath).toString(), error);
    if (error != ImageSaveResult::Canceled)
        ++m_batch.errorCount;
}

// Counts and stores the item before emitting, so a listener that reads successCount() or
// batch().saved finds this item included.
void CProcessManager::onOptimizingSuccess(CAbstractFileItemPtr item)
{
    if (!item)
        return;
    CProcessManagerStatisticSender::sendImageProcessingStatistics(item);
    ++m_batch.successCount;
    m_batch.saved.append(item);
    emit optimizingSuccess(item);
}

// Skipped files only show up in the count; no signal is passed on for them.
void CProcessManager::onOptimizingSkip(CAbstractFileItemPtr item)
{
    if (item)
        ++m_batch.skipCount;
}

void CProcessManager::onOptimizingProgressChanged(int processedCount, int totalCount, double currentProgress)
{
    emit optimizingProgressChanged(processedCount, totalCount, currentProgress);
}

// Reports a batch cut short by the quit. Once onOptimizingFinished has set endReported, nothing is
// sent from here, even if the operator still exists.
void CProcessManager::onAppAboutToBeQuit()
{
    m_batch.appQuitting = true;
    if (m_batch.batchOperator && !m_batch.endReported)
        sendActionEndedStatistics();
}

OrvoTandemMixpanelStatisticHandlerActionStartedData
CProcessManager::actionStartedData(const CProcessingBatch& batch)
{
    OrvoTandemMixpanelStatisticHandlerActionStartedData data;
    data.actionType = batch.optimizeOnly ? ActionOptimizeOnly : ActionOptimize;
    // Gives 2 for a start from the context menu and 1 otherwise. Start flags of 5 (1 + 4), for
    // example, give trigger 2, tabKind 0 and fromPreview 0.
    data.trigger = (batch.startFlags & StartedFromContextMenu) + 1;
    countFileItemKinds(batch.items, &data.processedOutputCount, &data.sourceWithoutBuddyCount,
                       &data.sourceWithBuddyCount);
    data.itemCount = data.processedOutputCount + data.sourceWithoutBuddyCount + data.sourceWithBuddyCount;
    data.tabKind = (batch.startFlags & StartedFromLocalDisk) ? 0 : 1;
    data.fromPreview = (batch.startFlags & StartedFromPreview) ? 1 : 0;
    data.processingType = batch.processingType;
    data.folderHierarchy = QVariant();
    data.outputFormat = batch.outputFormat;
    return data;
}

OrvoTandemMixpanelStatisticHandlerActionEndedData
CProcessManager::actionEndedData(const CProcessingBatch& batch)
{
    OrvoTandemMixpanelStatisticHandlerActionEndedData data;
    data.actionType = batch.optimizeOnly ? ActionOptimizeOnly : ActionOptimize;
    // Quitting outranks cancelling: a batch the user cancelled just before the quit is reported as
    // ended by the application's exit.
    data.trigger =
        batch.appQuitting ? EndApplicationExit : (batch.cancelRequested ? EndUserInterruption : EndDone);
    data.duration = 0.0;
    data.doneCount = batch.successCount;
    data.skippedCount = batch.skipCount;
    data.errorCount = batch.errorCount;
    // Whatever had no counted outcome, cancelled files included. Of 10 items with 6 saved, 1
    // skipped and 1 failed, 2 remain.
    data.remainingCount = batch.items.size() - batch.successCount - batch.skipCount - batch.errorCount;
    // Makes the send wait, which is why onOptimizingFinished sets endReported before it.
    data.waitForReply = true;
    data.fromPreview = (batch.startFlags & StartedFromPreview) ? 1 : 0;
    data.filesDeleted = 0;
    return data;
}

void CProcessManager::sendActionStartedStatistics()
{
    if (OrvoTandemMixpanelStatisticHandler* handler = applicationStatisticsHandler())
        handler->sendActionStartedStatistics(actionStartedData(m_batch));
}

void CProcessManager::sendActionEndedStatistics()
{
    if (OrvoTandemMixpanelStatisticHandler* handler = applicationStatisticsHandler())
        handler->sendActionEndedStatistics(actionEndedData(m_batch));
}

// Fills a local record and copies it out only after both checks pass, so on false the caller's
// data is untouched. A null `data` just runs the checks.
bool CProcessManagerStatisticSender::processedImageData(
    const QSharedPointer<CAbstractFileItem>& item, OrvoTandemMixpanelStatisticHandlerProcessedImageData* data)
{
    ORVO_ASSERT_X_RETURN_VALUE(
        item, kSource, __LINE__, "Bug!!!",
        "static void CProcessManagerStatisticSender::sendImageProcessingStatistics(const "
        "QSharedPointer<CAbstractFileItem>&)",
        false);
    OrvoTandemMixpanelStatisticHandlerProcessedImageData record;
    const QDateTime shot = item->attribute(faShootDateTime).toDateTime();
    // Fractional days: a photo taken 36 hours ago gives 129600 / 86400 = 1.5. A missing or invalid
    // date gives 0.
    record.daysSinceShot = shot.isValid() ? double(shot.secsTo(QDateTime::currentDateTime())) / 86400.0 : 0.0;
    record.imported = false;
    record.processed = true;
    record.iso = item->attribute(faIsoLevel).toUInt();
    record.exposureTime = item->attribute(faExposureTime).toDouble();
    record.aperture = item->attribute(faAperture).toDouble();
    record.exposureBias = item->attribute(faExposureBias).toDouble();
    record.meteringMode = item->attribute(faMeteringMode).toUInt();
    record.isRaw = true;
    record.sceneMode = item->attribute(faSceneMode).toUInt();
    // The stored mode counts only while the item is marked as known; prepareProcessingRequest
    // clears that mark, and until it is set again 0 is reported.
    record.processingType = item->knownInCameraDatabase ? int(item->makerNoteProcessingKey) : 0;
    record.digitalZoom = item->attribute(faDigitalZoom).toDouble();
    ORVO_ASSERT_X_RETURN_VALUE(
        item->kind == SourceItem, kSource, __LINE__, "something is wrong!!!",
        "static void CProcessManagerStatisticSender::sendImageProcessingStatistics(const "
        "QSharedPointer<CAbstractFileItem>&)",
        false);
    if (data)
        *data = record;
    return true;
}

void CProcessManagerStatisticSender::sendImageProcessingStatistics(
    const QSharedPointer<CAbstractFileItem>& item)
{
    OrvoTandemMixpanelStatisticHandlerProcessedImageData data;
    if (!processedImageData(item, &data))
        return;
    if (OrvoTandemMixpanelStatisticHandler* handler = applicationStatisticsHandler())
        handler->sendImageProcessingStatistics(data);
}

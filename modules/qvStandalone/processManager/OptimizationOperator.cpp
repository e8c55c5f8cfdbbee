/*
 * Sends a batch of source items to the background saver and turns the saver's reports into item
 * attributes and signals of its own. After work() has submitted the files, the saver's signals
 * drive the rest: each report about a file finds its item by input path, and m_currentItem
 * remembers the one in progress. Failures, whether met while submitting or reported later, meet in
 * failItem(), which gives the item its earlier state back. The batch ends once, in
 * onBackgroundProcessingFinished(), which updates the estimates, empties the list, emits finished
 * and schedules the object's deletion, so nobody may rely on the pointer after that signal.
 */
#include "modules/qvStandalone/processManager/OptimizationOperator.h"

#include "RiVurezaDizev/modules/backgroundSaver/clientSide/backgroundSaver.h"
#include "modules/qvStandalone/estimations/ProcessingEstimationManager.h"
#include "modules/qvStandalone/processManager/ProcessManagerUtils.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/Singleton.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

const char kSource[] = "OptimizationOperator.cpp";

// An empty result covers a null item, an item of another kind and a missing path alike; callers
// take it as nothing to submit.
QString itemPath(const CAbstractFileItemPtr& item)
{
    return item && item->kind == SourceItem ? item->attribute(faSourcePath).toString() : QString();
}

void clearBuddyProgress(const CAbstractFileItemPtr& item)
{
    if (const QSharedPointer<CFileItem> buddy = item->currentBuddy())
        buddy->clearProcessingProgress(false);
}

} // namespace

// The items are filtered before the base class removes repeats, so the batch holds only source
// items with a path.
COptimizationOperator::COptimizationOperator(const QList<CAbstractFileItemPtr>& items, int processingType,
                                             int jpegQuality, int outputFormat, const QString& outputFolder,
                                             QObject* parent)
    : CFileItemOperator(filterProcessableItems(items), parent),
      m_client(Singleton<CBackgroundSaver>::instance()), m_jpegQuality(jpegQuality),
      m_tiffQuality(kTiffQuality), m_processingType(processingType), m_outputFormat(outputFormat),
      m_outputFolder(outputFolder)
{
    // Started once and never reset between files: a file's duration is the difference between two
    // readings.
    m_clock.start();
    connect(m_client, &CBackgroundSaver::imageSaveComplete, this,
            &COptimizationOperator::onImageSaveComplete);
    connect(m_client, &CBackgroundSaver::imageSaveStarted, this, &COptimizationOperator::onImageSaveStarted);
    connect(m_client, &CBackgroundSaver::imageSaveError, this, &COptimizationOperator::onImageSaveError);
    connect(m_client, &CBackgroundSaver::progressChanged, this, &COptimizationOperator::onProgressChanged);
    connect(m_client, &CBackgroundSaver::backgroundProcessingStarted, this,
            &COptimizationOperator::onBackgroundProcessingStarted);
    connect(m_client, &CBackgroundSaver::backgroundProcessingFinished, this,
            &COptimizationOperator::onBackgroundProcessingFinished);
}

COptimizationOperator::~COptimizationOperator()
{
    // A batch that ended normally is already Finished when its deferred deletion arrives, so this
    // concerns an operator destroyed in mid-batch.
    if (state() == Running)
        stop();
}

QList<CAbstractFileItemPtr>
COptimizationOperator::filterProcessableItems(const QList<CAbstractFileItemPtr>& items)
{
    QList<CAbstractFileItemPtr> processable;
    for (const CAbstractFileItemPtr& item : items) {
        // A null or wrong kind of item is a caller's mistake and asserts; a source item without a
        // path is left out silently.
        if (!item || item->kind != SourceItem) {
            ORVO_ASSERT(false, kSource, __LINE__, "Invalid type for operator");
            continue;
        }
        if (!item->attribute(faSourcePath).toString().isEmpty())
            processable.append(item);
    }
    return processable;
}

Orvo::Dictionary COptimizationOperator::buildProcessingPreset(const CAbstractFileItemPtr& item,
                                                              int processingType, int outputFormat)
{
    // The leading :: picks the free function; without it the method would call itself.
    return ::buildProcessingPreset(item, processingType, outputFormat);
}

// False unless both times are valid, which is how failed items are told apart, since failItem()
// clears them. The seconds pointer may be null when only that answer matters. A start of 12:00:05
// with an end of 12:00:03 gives 0, not -2.
bool COptimizationOperator::itemProcessingSeconds(const CAbstractFileItemPtr& item, qint64* seconds)
{
    const QDateTime start = item ? item->attribute(faProcessingStartTime).toDateTime() : QDateTime();
    const QDateTime end = item ? item->attribute(faProcessingEndTime).toDateTime() : QDateTime();
    if (!start.isValid() || !end.isValid()) {
        if (seconds)
            *seconds = 0;
        return false;
    }
    // The wall clock may have been set back meanwhile: the times are what
    // the photo shows, not a measure (the estimates take a monotonic one).
    if (seconds)
        *seconds = std::max<qint64>(0, start.secsTo(end));
    return true;
}

bool COptimizationOperator::work()
{
    const bool submitted = submitAll();
    // Nothing went to the saver, so no end will come from it: the batch ends
    // here, the way every batch ends.
    if (!submitted)
        onBackgroundProcessingFinished();
    // On false, finished has already been emitted and deletion scheduled, so the caller must not
    // start this operator again.
    return submitted;
}

bool COptimizationOperator::submitAll()
{
    {
        // Checked before the state moves to Running, so a batch with nothing to submit never
        // counts as running. The block also releases the lock before any file is submitted.
        QReadLocker lock(&m_itemsLock);
        bool any = false;
        for (const CAbstractFileItemPtr& item : qAsConst(m_items))
            any = any || !itemPath(item).isEmpty();
        if (!any)
            return false;
    }
    if (!CFileItemOperator::work())
        return false;
    m_hadError = false;
    m_currentItem.clear();

    // A copy: a file that fails at once may reach slots that read the list.
    const QList<CAbstractFileItemPtr> batch = items();
    // The batch mostly shares one preset: read and parsed for each of
    // thousands of photos, it held the window for a second.
    PresetFiles presetFiles;
    bool submitted = false;
    for (const CAbstractFileItemPtr& item : batch)
        submitted = submitItem(item, &presetFiles) || submitted;
    return submitted;
}

bool COptimizationOperator::submitItem(const CAbstractFileItemPtr& item, PresetFiles* presetFiles)
{
    const QString path = itemPath(item);
    if (path.isEmpty())
        return false;
    ProcessingRequest request;
    // Caught for each file, so one photo whose request cannot be prepared is reported as failed
    // and the others still go out.
    try {
        request = prepareProcessingRequest(item, m_processingType, m_jpegQuality, m_outputFormat,
                                           m_outputFolder, presetFiles);
    } catch (const std::exception& e) {
        ORVO_LOG('E', "File " << path << " not processed: " << e.what());
        failItem(item, ImageSaveResult::ProcessingError);
        return false;
    }
    ORVO_ASSERT(request.preset.GetCount() > 0, kSource, __LINE__, nullptr);
    if (!m_client) {
        failItem(item, ImageSaveResult::ProcessingError);
        return false;
    }
    m_client->addFileToProcess(request.inputFile, request.outputFolder, request.preset, request.customExif,
                               request.megapixels, request.jpegQuality, request.tiffQuality,
                               request.moduleFile, request.outputFormat);
    // Has to come before the status is overwritten below; otherwise a later failure would restore
    // ItemNotProcessed instead of the status the photo had before this run.
    saveState(item);
    clearBuddyProgress(item);
    item->setAttribute(faProcessingProgress, QVariant(), false);
    item->setAttribute(faProcessingStatus, int(ItemNotProcessed), true);
    return true;
}

void COptimizationOperator::onImageSaveStarted(QFileInfo inputPath, QFileInfo)
{
    // The first file to start marks the beginning of the batch; the date then keeps later files
    // from emitting started again.
    if (m_batchStart.isNull()) {
        m_batchStart = QDateTime::currentDateTime();
        emit started();
    }
    ORVO_ASSERT(state() == Running, kSource, __LINE__, nullptr);
    m_currentItem = findItemByPath(inputPath);
    if (!m_currentItem) {
        ORVO_ASSERT(false, kSource, __LINE__, nullptr);
        return;
    }
    m_currentItem->setAttribute(faProcessingProgress, 0.0, false);
    // Removes the error left by an earlier attempt, so a photo being processed again does not show
    // it.
    if (CFileItem* fileItem = asFileItem(m_currentItem))
        fileItem->setErrorCode(int(ImageSaveResult::Success));
    else
        m_currentItem->setAttribute(faErrorCode, QVariant(), true);
    m_currentItem->setAttribute(faProcessingStartTime, QDateTime::currentDateTimeUtc(), false);
    // Keyed by address without owning the item. The list keeps the items alive, and the map is
    // cleared when the batch ends.
    m_fileStartedMs.insert(m_currentItem.data(), m_clock.elapsed());
    m_currentItem->setAttribute(faProcessingStatus, int(ItemProcessing), true);
}

void COptimizationOperator::onProgressChanged(int processedCount, int totalCount, double currentProgress,
                                              double processedMpx, double totalMpx)
{
    // The saver counts only the files it has received since it was last
    // idle: it starts the first one before the rest of the batch arrives, and
    // when the first files fail at once it may finish them all, reporting a
    // whole batch done, then count afresh. The batch's own megapixels (an
    // unknown size counting as one, as the saver counts it) keep the total
    // steady, and what the saver finished before it started afresh (its
    // count fell) stays done.
    if (processedCount < m_saverProcessedCount) {
        // Example: the saver finished 2 files of 20 Mpx in all, then reports a count of 0. Those 2
        // and 20 are carried over, so with 5 Mpx done since and a batch of 100 Mpx the fraction is
        // 25 / 100 = 0.25.
        m_earlierCount += m_saverProcessedCount;
        m_earlierMpx += m_saverProcessedMpx;
    }
    m_saverProcessedCount = processedCount;
    // A NaN stored here would later be added to the carried megapixels and spoil every fraction
    // after it.
    m_saverProcessedMpx = std::isnan(processedMpx) ? 0.0 : processedMpx;
    // A negative value means not summed yet, so the items are walked once and not on each report.
    if (m_batchMpx < 0.0) {
        QReadLocker lock(&m_itemsLock);
        m_batchMpx = 0.0;
        for (const CAbstractFileItemPtr& item : qAsConst(m_items)) {
            const double mpx = itemMegapixels(item);
            m_batchMpx += mpx > 0.0 ? mpx : 1.0;
        }
    }
    const double total = qMax(m_earlierMpx + totalMpx, m_batchMpx);
    const double fraction = total > 0.0 ? (m_earlierMpx + processedMpx) / total : 0.0;
    // NaN never equals anything, so it always counts as a change.
    if (!(fraction == m_lastProgress)) {
        // The saver reports the current file in percent, the item stores a fraction: 45 becomes
        // 0.45.
        if (m_currentItem)
            m_currentItem->setAttribute(faProcessingProgress, currentProgress / 100.0, true);
        else
            ORVO_ASSERT(currentProgress == 0.0, kSource, __LINE__, nullptr);
        m_lastProgress = std::isnan(fraction) ? 0.0 : qBound(0.0, fraction, 1.0);
        // The same holds for the file count.
        int batchSize = 0;
        {
            // The lock is held only for reading the size and is gone before the signal runs its
            // slots.
            QReadLocker lock(&m_itemsLock);
            batchSize = m_items.size();
        }
        emit progressChanged(m_earlierCount + processedCount, qMax(m_earlierCount + totalCount, batchSize),
                             m_lastProgress);
    }
    // A total of exactly zero is taken as nothing left to process and ends the batch. After a stop
    // this path is closed and the end is left to the saver's own finished signal.
    if (totalMpx == 0.0 && state() != Stopped)
        onBackgroundProcessingFinished();
}

void COptimizationOperator::onImageSaveComplete(QFileInfo inputPath, QFileInfo outputPath)
{
    const CAbstractFileItemPtr item = findItemByPath(inputPath);
    if (!item) {
        ORVO_ASSERT(false, kSource, __LINE__, nullptr);
        return;
    }
    // The new result replaces the old one, so the copy kept by saveState() is dropped and can no
    // longer be restored over it.
    item->setAttribute(faSavedStatus, QVariant(), false);
    item->setAttribute(faSavedProcessedPath, QVariant(), false);
    item->setAttribute(faProcessedFromBuddy, QVariant(), false);
    item->setAttribute(faProcessedPath, outputPath.absoluteFilePath(), false);
    item->setAttribute(faProcessingProgress, 1.0, false);
    item->setAttribute(faProcessingEndTime, QDateTime::currentDateTimeUtc(), false);
    const auto started = m_fileStartedMs.constFind(item.data());
    // With a start at 2000 ms and completion at 3500 ms, 1500 is stored. A file whose start was
    // never reported gets no entry and later adds 0 to the batch time.
    if (started != m_fileStartedMs.constEnd())
        m_fileTookMs.insert(item.data(), m_clock.elapsed() - *started);
    // The path, progress and times are set quietly before this, so whoever is notified of the
    // status finds them complete.
    item->setAttribute(faProcessingStatus, int(ItemProcessed), true);
    item->setAttribute(faErrorCode, QVariant(), true);
    item->knownInCameraDatabase = true;
    if (m_currentItem == item)
        m_currentItem.clear();
    emit operationSuccess(item, QVariant());
}

void COptimizationOperator::onImageSaveError(QFileInfo path, ImageSaveResult error)
{
    const CAbstractFileItemPtr item = findItemByPath(path);
    if (!item) {
        ORVO_ASSERT(false, kSource, __LINE__, nullptr);
        return;
    }
    failItem(item, error);
}

void COptimizationOperator::failItem(const CAbstractFileItemPtr& item, ImageSaveResult error)
{
    // Without both times the closing count and the estimate pass over this item, even when the
    // restore below makes it ItemProcessed again.
    item->setAttribute(faProcessingStartTime, QVariant(), false);
    item->setAttribute(faProcessingEndTime, QVariant(), false);
    // Returns false when nothing was kept, as for a file whose first request could not be
    // prepared; its status then stays as it was.
    restorePreviousState(item);
    if (CFileItem* fileItem = asFileItem(item))
        fileItem->setErrorCode(int(error));
    // A cancelled file is reported like the others but does not mark the batch as having had
    // errors.
    if (error != ImageSaveResult::Canceled)
        m_hadError = true;
    clearBuddyProgress(item);
    item->setAttribute(faProcessingProgress, QVariant(), false);
    if (m_currentItem == item)
        m_currentItem.clear();
    emit operationError(item, error);
}

void COptimizationOperator::onBackgroundProcessingStarted(int)
{
    m_lastProgress = 0.0;
}

void COptimizationOperator::onBackgroundProcessingFinished()
{
    // The end can be reached from the saver's signal, from a zero total in a progress report, and
    // from work() when nothing was submitted. Only the first arrival counts.
    if (m_ended)
        return;
    m_ended = true;
    m_lastProgress = 1.0;
    {
        QWriteLocker lock(&m_stateLock);
        // Only a running batch becomes Finished, so a stopped one keeps Stopped.
        if (m_state == Running)
            m_state = Finished;
    }

    int totalCount = 0;
    int processedCount = 0;
    double megapixels = 0.0;
    qint64 milliseconds = 0;
    {
        QReadLocker lock(&m_itemsLock);
        // The totals are taken before the list is emptied below. With 10 items of which 8
        // completed and 2 failed, the last progress report says 8 of 10, at fraction 1.0.
        totalCount = m_items.size();
        for (const CAbstractFileItemPtr& item : qAsConst(m_items)) {
            const CFileItem* fileItem = asFileItem(item);
            if (!fileItem || !itemProcessingSeconds(item, nullptr))
                continue;
            if (fileItem->processingStatus() == ItemProcessed)
                ++processedCount;
            if (item->kind == SourceItem) {
                // Milliseconds: files done within a second still teach the estimate.
                megapixels += itemMegapixels(item);
                milliseconds += m_fileTookMs.value(item.data());
            }
        }
    }
    // An empty batch has measured nothing, so it leaves the estimates alone.
    if (totalCount > 0)
        CProcessingEstimationManager::updateEstimation(megapixels, double(milliseconds) / 1000.0,
                                                       m_processingType, m_outputFormat);
    {
        QWriteLocker lock(&m_itemsLock);
        // List and hash are emptied together, so a lookup cannot return an item that is no longer
        // in the batch. Slots of the signals below already see an empty items().
        m_items.clear();
        m_itemsByPath.clear();
    }
    m_fileStartedMs.clear();
    m_fileTookMs.clear();
    emit progressChanged(processedCount, totalCount, 1.0);
    emit finished(m_hadError, stopRequired());

    // Late reports of the client reach nobody any more.
    if (m_client)
        m_client->disconnect(this);
    // Drops the listeners of this operator, so it must follow the last emit. Deletion is deferred
    // because this code may be running inside a signal of the saver or inside work().
    disconnect();
    deleteLater();
}

void COptimizationOperator::doStopped()
{
    ORVO_ASSERT(!m_batchStart.isNull(), kSource, __LINE__, nullptr);
    // A batch already over has nothing left to cancel.
    if (!m_ended && m_client)
        m_client->cancelPendingTasks();
    m_currentItem.clear();
    // From here on a zero total in a progress report no longer ends the batch, and the closing
    // step leaves the state as Stopped.
    setState(Stopped);
}

/*
 * Feeds files one by one to a processor on a worker thread and turns its answers into batch
 * figures. A request goes from enqueue through startNext to SaverWorker::run; queued signals bring
 * the answers back to onWorkerProgress and onWorkerFinished, and the latter starts the next file.
 * The counters therefore change on the queue's own thread and need no lock, while an atomic flag
 * carries a cancel across to the worker.
 */
#include "SaverQueue.h"

#include <UtilsDllLumetrav1/Log.h>

#include <QFile>
#include <QMetaObject>

namespace LumetraSaver {

SaverQueue::SaverQueue(std::unique_ptr<IFileProcessor> processor, QObject* parent)
    : QObject(parent), m_cancel(std::make_shared<std::atomic_bool>(false))
{
    // Queued calls copy their arguments into an event and need these types registered by name;
    // otherwise the invokeMethod call in startNext would fail.
    qRegisterMetaType<LumetraSaver::SaveRequest>();
    qRegisterMetaType<std::shared_ptr<std::atomic_bool>>();
    // Naming the output is stateless and safe beside the running worker.
    m_planner = processor.get();
    // Created without a parent, because moveToThread refuses an object that has one. The thread's
    // finished signal deletes the worker, and the processor with it.
    m_worker = new SaverWorker(std::move(processor));
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &SaverWorker::progress, this, &SaverQueue::onWorkerProgress, Qt::QueuedConnection);
    connect(m_worker, &SaverWorker::finished, this, &SaverQueue::onWorkerFinished, Qt::QueuedConnection);
    m_thread.setObjectName(QStringLiteral("saver worker"));
    m_thread.start();
}

SaverQueue::~SaverQueue()
{
    stopAndWait();
}

void SaverQueue::enqueue(const SaveRequest& request)
{
    // Also true while a cancelled file is still winding down: the new batch counts from zero at
    // once, but its first file waits for onWorkerFinished.
    if (isIdle()) {
        m_processedCount = m_totalCount = 0;
        m_processedMpx = m_totalMpx = 0.0;
    }
    Entry entry;
    entry.request = request;
    // Never a batch of zero megapixels: an unknown size counts as one until
    // the file is decoded.
    entry.weightGuessed = !(request.fileMpx > 0.0);
    entry.weight = entry.weightGuessed ? 1.0 : request.fileMpx;
    m_waiting.append(entry);
    ++m_totalCount;
    m_totalMpx += entry.weight;
    if (!m_running)
        startNext();
}

void SaverQueue::cancelPending()
{
    ORVO_LOG('I', "Cancel: dropping " << m_waiting.size() << " waiting files"
                                      << (m_running ? " and the running one" : ""));
    m_waiting.clear();
    // m_running stays set until the worker answers, so a new file cannot start beside the one
    // being stopped.
    if (m_running && !m_currentCancelled) {
        m_currentCancelled = true;
        *m_cancel = true;
    }
}

void SaverQueue::requestStop()
{
    *m_cancel = true;
    m_currentCancelled = true;
}

bool SaverQueue::stopAndWait(unsigned long timeoutMs)
{
    // Emptied first, so that a late onWorkerFinished finds nothing to start. quit takes effect
    // once run has returned to the thread's event loop.
    m_waiting.clear();
    requestStop();
    m_thread.quit();
    return m_thread.wait(timeoutMs);
}

bool SaverQueue::isIdle() const
{
    return m_waiting.isEmpty() && (!m_running || m_currentCancelled);
}

void SaverQueue::startNext()
{
    if (m_running || m_waiting.isEmpty())
        return;
    m_current = m_waiting.takeFirst();
    m_running = true;
    m_currentCancelled = false;
    m_lastPercent = -1;
    // Each file gets its own flag, so a late cancel of the previous file
    // cannot stop this one.
    m_cancel = std::make_shared<std::atomic_bool>(false);
    ++m_currentJob;
    ORVO_LOG('I', "Processing " << m_current.request.inputFile);
    // The event holds its own reference to the flag, which keeps it alive for the worker even
    // after m_cancel is replaced.
    QMetaObject::invokeMethod(m_worker, "run", Qt::QueuedConnection, Q_ARG(quint64, m_currentJob),
                              Q_ARG(LumetraSaver::SaveRequest, m_current.request),
                              Q_ARG(std::shared_ptr<std::atomic_bool>, m_cancel));
    emit fileStarted(m_current.request.inputFile, m_planner->plannedOutputPath(m_current.request));
    emitProgress(0.0);
}

void SaverQueue::emitProgress(double percent)
{
    m_lastPercent = percent;
    // The running file counts in part: with 20 megapixels done and a 10 megapixel file at 50
    // percent, 25 is reported.
    emit progress(percent, m_processedCount, m_totalCount,
                  m_processedMpx + m_current.weight * percent / 100.0, m_totalMpx);
}

void SaverQueue::onWorkerProgress(quint64 job, double percent)
{
    if (job != m_currentJob || m_currentCancelled)
        return;
    // Whole percents are enough for a progress bar.
    if (percent < 100.0 && percent - m_lastPercent < 1.0)
        return;
    emitProgress(percent);
}

void SaverQueue::onWorkerFinished(quint64 job, const QString& outputFile, int code, double decodedMpx)
{
    if (job != m_currentJob)
        return;
    m_running = false;
    if (m_currentCancelled) {
        ORVO_LOG('I', "Cancelled " << m_current.request.inputFile << " (result " << code << ")");
        // The cancel came after the output was named: the window has counted
        // the file cancelled, so no output may stay behind for it.
        if (code == SaveCode::Success && !outputFile.isEmpty() && !QFile::remove(outputFile))
            ORVO_LOG('W', "Cannot remove the output of a cancelled file " << outputFile);
    } else {
        // Swaps the guess for the real size in the total too: a file guessed at 1 and decoded at
        // 24 adds 23.
        if (m_current.weightGuessed && decodedMpx > 0.0) {
            m_totalMpx += decodedMpx - m_current.weight;
            m_current.weight = decodedMpx;
        }
        ++m_processedCount;
        m_processedMpx += m_current.weight;
        ORVO_LOG('I', "Finished " << m_current.request.inputFile << " with result " << code << " as "
                                  << outputFile);
        m_lastPercent = 100.0;
        // Emitted directly, since emitProgress would add the current weight a second time.
        emit progress(100.0, m_processedCount, m_totalCount, m_processedMpx, m_totalMpx);
        emit fileFinished(m_current.request.inputFile, outputFile, code);
    }
    startNext();
}

void SaverWorker::run(quint64 job, const SaveRequest& request, std::shared_ptr<std::atomic_bool> cancel)
{
    SaveOutcome outcome;
    // An exception must not leave the slot, and finished must still be sent, or the queue would
    // stay marked as running.
    try {
        outcome = m_processor->process(request, *cancel,
                                       [this, job](double percent) { emit progress(job, percent); });
    } catch (const std::exception& e) {
        ORVO_LOG('E', "Processing " << request.inputFile << " failed: " << e.what());
        outcome.code = SaveCode::ProcessingError;
    } catch (...) {
        outcome.code = SaveCode::ProcessingError;
    }
    emit finished(job, outcome.outputFile, outcome.code, outcome.decodedMpx);
}

} // namespace LumetraSaver

#include "modules/qvStandalone/fileModelView/models/FilesScanner.h"

#include "modules/qvStandalone/common/IFilesSource.h"
#include "modules/qvStandalone/fileModelView/models/FilesCollectionContainers.h"
#include "modules/qvStandalone/fileModelView/models/IFileItemReceiverInterface.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/Singleton.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QReadWriteLock>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <atomic>

namespace {

const char* const kAssertSource = "FilesScanner";
const char* const kVerifySlot = "verifyIfLastScanItemProcessed";
// How long the GUI thread waits before it looks again whether the scan is
// over: short enough to go unnoticed, long enough to leave the thread idle.
constexpr int kVerifyIntervalMs = 10;

/// Runs of a runnable that were started on the pool and have not ended,
/// including those still waiting in the pool's queue.
class RunCounter
{
public:
    void queued() { ++m_queued; }
    void began() { --m_queued; }
    bool outstanding(const ORVO_Lumetrav1::CQRunnableItem& item) const
    {
        return m_queued > 0 || item.isStarted();
    }

    /// Drops the starts still waiting in the pool's queue.
    void dropQueued(QThreadPool& pool, ORVO_Lumetrav1::CQRunnableItem* item)
    {
        while (pool.tryTake(item))
            --m_queued;
    }

private:
    std::atomic<int> m_queued{0};
};

/// Waits until the runnable has no run left. A run may be blocked on a call
/// it queued to this (the GUI) thread, so the receiver's queued calls keep
/// being delivered meanwhile; nothing else is dispatched.
void waitForRuns(const RunCounter& counter, const ORVO_Lumetrav1::CQRunnableItem& item, QObject* receiver)
{
    while (counter.outstanding(item)) {
        if (receiver && receiver->thread() == QThread::currentThread())
            QCoreApplication::sendPostedEvents(receiver, QEvent::MetaCall);
        QThread::msleep(1);
    }
}

} // namespace

class CFilesScanner::pimpl : public ORVO_Lumetrav1::CQRunnableItem
{
public:
    explicit pimpl(IFileItemReceiverInterface* r)
        : CQRunnableItem(false), receiver(r), receiverObject(dynamic_cast<QObject*>(r))
    {
        setAutoDelete(false);
        // As many threads as Qt's global pool, but not its threads: a receive
        // can wait for the GUI thread, and the GUI thread waits for the
        // global pool in Qt's own work (a smooth scale of a large picture in a
        // paint is cut into pieces that run there). Sharing one pool, the
        // three could wait for each other for good.
        pool.setMaxThreadCount(QThreadPool::globalInstance()->maxThreadCount());
        pending.reserve(1000);
        inFlight.reserve(qMax(1, pool.maxThreadCount()));
    }

    ~pimpl() override
    {
        for (const Source& source : qAsConst(sources)) {
            if (source.owned)
                delete source.source;
        }
    }

    void enqueueSource(IFilesSource* source)
    {
        ORVO_ASSERT(source, kAssertSource, 187, nullptr);
        if (!source)
            return;
        QWriteLocker lock(&sourcesLock);
        sources.append({true, source});
    }

    bool addFile(const QFileInfo& file)
    {
        // Only regular files (or links to them) with content: folders,
        // devices, FIFOs, sockets and looping links are never queued.
        if (!file.isFile() || file.size() <= 0)
            return false;
        const QString key = FilesCollectionContainers::pathKey(file.absoluteFilePath());
        {
            // Both checks under the pending lock: a file moves from pending
            // to in flight under that lock, so it cannot slip between them.
            QWriteLocker lock(&pendingLock);
            if (pending.contains(key))
                return false;
            {
                QReadLocker flightLock(&inFlightLock);
                if (inFlight.contains(key))
                    return false;
            }
            pending.insert(key, file);
        }
        startOnPool(this, fileRuns, 4);
        return true;
    }

    void startOnPool(ORVO_Lumetrav1::CQRunnableItem* item, RunCounter& counter, int priority)
    {
        counter.queued();
        pool.start(item, priorityBase.load() + priority);
    }

    bool hasPendingWork() const
    {
        {
            QReadLocker lock(&sourcesLock);
            if (!sources.isEmpty())
                return true;
        }
        {
            QReadLocker lock(&pendingLock);
            if (!pending.isEmpty())
                return true;
        }
        QReadLocker lock(&inFlightLock);
        return !inFlight.isEmpty();
    }

    void dropPendingWork()
    {
        {
            QWriteLocker lock(&pendingLock);
            pending.clear();
        }
        QList<Source> dropped;
        {
            QWriteLocker lock(&sourcesLock);
            dropped.swap(sources);
        }
        for (const Source& source : qAsConst(dropped)) {
            if (source.owned)
                delete source.source;
        }
    }

    struct Source
    {
        bool owned;
        IFilesSource* source;
    };

    IFileItemReceiverInterface* receiver;
    QObject* receiverObject;
    QMutex receiveMutex;
    QThreadPool pool;
    mutable QReadWriteLock pendingLock{QReadWriteLock::Recursive};
    QHash<QString, QFileInfo> pending;
    mutable QReadWriteLock inFlightLock{QReadWriteLock::Recursive};
    QSet<QString> inFlight;
    mutable QReadWriteLock sourcesLock{QReadWriteLock::Recursive};
    QList<Source> sources;
    bool idleAnnounced = true;
    /// Added to the pool priorities of both runnables.
    std::atomic<int> priorityBase{0};
    RunCounter sourceRuns;
    RunCounter fileRuns;

protected:
    // Feeds one queued file to the receiver.
    bool work() override
    {
        fileRuns.began();
        if (!receiver || stopRequired())
            return false;
        QString key;
        QFileInfo file;
        {
            QWriteLocker lock(&pendingLock);
            if (pending.isEmpty())
                return false;
            const auto first = pending.begin();
            key = first.key();
            file = first.value();
            {
                QWriteLocker flightLock(&inFlightLock);
                inFlight.insert(key);
            }
            pending.erase(first);
        }
        // Reading the file runs on every pool thread at once; only taking
        // the result in is one at a time.
        if (!stopRequired())
            receiver->prepare(file);
        bool received = false;
        {
            QMutexLocker lock(&receiveMutex);
            // Runs that waited here while a stop came in leave their file.
            if (!stopRequired())
                received = receiver->receive(file);
        }
        QWriteLocker lock(&inFlightLock);
        inFlight.remove(key);
        return received;
    }
};

CFilesScanner::CFilesScanner(IFileItemReceiverInterface* receiver, QObject* parent)
    : CQRunnableItem(false, parent), m_pimpl(new pimpl(receiver))
{
    setAutoDelete(false);
}

CFilesScanner::~CFilesScanner()
{
    stop();
    // Starts still queued on the pool must not outlive this object.
    m_pimpl->sourceRuns.dropQueued(m_pimpl->pool, this);
    m_pimpl->fileRuns.dropQueued(m_pimpl->pool, m_pimpl);
    setStopFlag(true);
    m_pimpl->setStopFlag(true);
    waitForRuns(m_pimpl->sourceRuns, *this, nullptr);
    waitForRuns(m_pimpl->fileRuns, *m_pimpl, m_pimpl->receiverObject);
    Singleton<ORVO_Lumetrav1::CDelayedCall>::instance()->discard(this, kVerifySlot);
    // The counts end inside the runs: their threads may still be leaving them.
    m_pimpl->pool.waitForDone();
    delete m_pimpl;
}

void CFilesScanner::addSource(IFilesSource* source)
{
    if (!source)
        return;
    if (!isBusy() && m_pimpl->idleAnnounced) {
        m_pimpl->idleAnnounced = false;
        emit scanningStarted();
    }
    m_pimpl->enqueueSource(source);
    m_pimpl->startOnPool(this, m_pimpl->sourceRuns, 5);
    // The end is announced from the event loop even when the pool has done
    // everything already: callers start waiting for it once this returns.
    Singleton<ORVO_Lumetrav1::CDelayedCall>::instance()->invoke(0, this, kVerifySlot, true);
}

void CFilesScanner::setPriorityBase(quint8 base)
{
    m_pimpl->priorityBase.store(base);
}

bool CFilesScanner::isBusy() const
{
    // Order matters: work moves from sources to pending to in flight, and a
    // run ends only after its work has moved on.
    return m_pimpl->sourceRuns.outstanding(*this) || m_pimpl->hasPendingWork() ||
           m_pimpl->fileRuns.outstanding(*m_pimpl);
}

void CFilesScanner::verifyIfLastScanItemProcessed()
{
    if (isBusy())
        Singleton<ORVO_Lumetrav1::CDelayedCall>::instance()->invoke(kVerifyIntervalMs, this, kVerifySlot,
                                                                    true);
    else
        announceIdle();
}

void CFilesScanner::announceIdle()
{
    Singleton<ORVO_Lumetrav1::CDelayedCall>::instance()->discard(this, kVerifySlot);
    m_pimpl->idleAnnounced = true;
    emit scanningFinished();
}

bool CFilesScanner::work()
{
    m_pimpl->sourceRuns.began();
    if (stopRequired())
        return false;
    pimpl::Source taken{false, nullptr};
    {
        QWriteLocker lock(&m_pimpl->sourcesLock);
        if (!m_pimpl->sources.isEmpty())
            taken = m_pimpl->sources.takeLast();
    }
    if (!taken.source)
        return false;
    bool queued = false;
    taken.source->begin();
    QFileInfo file;
    while (!stopRequired() && taken.source->next(file))
        queued = m_pimpl->addFile(file) || queued;
    if (taken.owned)
        delete taken.source;
    return queued;
}

void CFilesScanner::doStopped()
{
    if (isBusy()) {
        m_pimpl->sourceRuns.dropQueued(m_pimpl->pool, this);
        waitForRuns(m_pimpl->sourceRuns, *this, nullptr);
        m_pimpl->dropPendingWork();
        m_pimpl->stop();
        m_pimpl->fileRuns.dropQueued(m_pimpl->pool, m_pimpl);
        waitForRuns(m_pimpl->fileRuns, *m_pimpl, m_pimpl->receiverObject);
        const bool busy = isBusy();
        ORVO_ASSERT(!busy, kAssertSource, 105, nullptr);
        if (busy)
            Singleton<ORVO_Lumetrav1::CDelayedCall>::instance()->invoke(0, this, kVerifySlot, true);
        else
            announceIdle();
    } else if (!m_pimpl->idleAnnounced) {
        // The work is done but its end not yet told: told now, as the check
        // that would have told it goes. Left untold, the next scan would not
        // be announced either.
        announceIdle();
    } else {
        Singleton<ORVO_Lumetrav1::CDelayedCall>::instance()->discard(this, kVerifySlot);
    }
    setStopFlag(false);
    m_pimpl->setStopFlag(false);
}

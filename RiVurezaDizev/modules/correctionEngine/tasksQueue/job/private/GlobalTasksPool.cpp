/*
 * Runs queued tasks one after another on a single worker thread that is created when the first
 * task arrives. A caller's thread puts a task in the queue and then wakes the worker; the worker
 * takes it, records it as running, lets its job process it, ends the record and deletes it. Waits
 * are built on predicates that watch the queue, the record or the task object. Separate locks
 * guard the enabled flag, the job set, the running record and the worker pointer; where the jobs
 * and running locks are both needed, the jobs lock is taken first. Shut-down disables the pool
 * before it joins the worker, so that new work is refused meanwhile.
 */
#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/private/GlobalTasksPool.h"

#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/BaseProcessEngineTask.h"
#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/ProcessEngineJob.h"
#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/private/TasksLocks.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/Singleton.h>
#include <UtilsDllLumetrav1/Wait.h>

#include <QCoreApplication>
#include <QPointer>
#include <QReadWriteLock>
#include <QThread>
#include <QThreadPool>

#include <exception>
#include <set>

using ORVO_Lumetrav1::CDelayedCall;
using ORVO_Lumetrav1::ICustomWaitPredicate;

namespace {

constexpr const char* kSource = "GlobalTasksPool";

/// What the worker's runnable needs of the pool.
class IProcessingRunnableDataProvider
{
public:
    virtual CTasksGlobalQueue& queue() = 0;
    /// Records (start) or forgets (end) the running task; false when refused.
    virtual bool setCurrentTask(CBaseTask* task, const CTaskExtraData& extra, bool start) = 0;
    virtual bool isEnabled() const = 0;
    virtual ~IProcessingRunnableDataProvider() = default;
};

/// The worker's stop request: the pool shut down or the thread interrupted.
class CRunnableDataProviderCancelFlag : public Testable
{
public:
    // Must be built on the worker thread, because it remembers the current thread as the one whose
    // interruption it tests.
    explicit CRunnableDataProviderCancelFlag(IProcessingRunnableDataProvider* provider)
        : m_provider(provider), m_thread(QThread::currentThread())
    {
    }

    bool Test() override
    {
        return !m_provider->isEnabled() || (m_thread && m_thread->isInterruptionRequested());
    }

private:
    IProcessingRunnableDataProvider* m_provider;
    QThread* m_thread;
};

/// Holds one thread of Qt's global pool for as long as it lives, so that the
/// engine worker counts against the pool's limit.
class GlobalPoolReservation
{
public:
    GlobalPoolReservation() : m_pool(QThreadPool::globalInstance())
    {
        if (m_pool)
            m_pool->reserveThread();
    }
    ~GlobalPoolReservation()
    {
        if (m_pool)
            m_pool->releaseThread();
    }
    // A copy would release the same reservation twice.
    GlobalPoolReservation(const GlobalPoolReservation&) = delete;
    GlobalPoolReservation& operator=(const GlobalPoolReservation&) = delete;

private:
    QThreadPool* m_pool;
};

class CTaskWaitPredicate : public ICustomWaitPredicate
{
public:
    explicit CTaskWaitPredicate(CBaseTask* task) : m_task(task) {}
    // The QPointer turns null when the task object is destroyed, whatever the cause: it ran, was
    // refused by the worker, was removed, or was replaced by a task with the same id.
    bool isWaitFinished() const override { return m_task.isNull(); }

private:
    QPointer<CBaseTask> m_task;
};

class CPendingTasksWaitPredicate : public ICustomWaitPredicate
{
public:
    CPendingTasksWaitPredicate(const CTasksGlobalQueue& queue, CProcessEngineJob* job)
        : m_queue(queue), m_job(job)
    {
    }
    // Also true once the job itself is destroyed, so a slot that deletes the job during the wait
    // cannot leave the wait hanging.
    bool isWaitFinished() const override { return !m_job || !m_queue.containsTaskOfJob(m_job); }

private:
    const CTasksGlobalQueue& m_queue;
    QPointer<CProcessEngineJob> m_job;
};

class CJobActivityPredicate : public ICustomWaitPredicate
{
public:
    CJobActivityPredicate(CProcessEngineJob* job, const CGlobalTasksPool* pool) : m_job(job), m_pool(pool)
    {
        ORVO_ASSERT(m_pool, kSource, 54, "");
    }
    bool isWaitFinished() const override { return !m_job || !m_pool || !m_pool->isRunningJob(m_job); }

private:
    QPointer<CProcessEngineJob> m_job;
    const CGlobalTasksPool* m_pool;
};

} // namespace

/// Lives in the worker thread and drains the queue there.
class CProcessingRunnable : public QObject
{
    Q_OBJECT
public:
    explicit CProcessingRunnable(IProcessingRunnableDataProvider* provider) : m_provider(provider) {}

public slots:
    void processQueue();

private:
    bool runOne(Testable* stopRequest);

    IProcessingRunnableDataProvider* m_provider;
    bool m_busy = false;
};

/// The engine worker thread.
class CGlobalTaskPoolThread : public QThread
{
    Q_OBJECT
public:
    explicit CGlobalTaskPoolThread(IProcessingRunnableDataProvider* provider) : m_provider(provider) {}

signals:
    void needToQueueProcessing();

public slots:
    void processQueue() { emit needToQueueProcessing(); }

protected:
    void run() override
    {
        // Created inside run, so it belongs to the worker thread, and wake-ups emitted from other
        // threads arrive through this thread's event loop.
        CProcessingRunnable runnable(m_provider);
        connect(this, &CGlobalTaskPoolThread::needToQueueProcessing, &runnable,
                &CProcessingRunnable::processQueue);
        // Picks up tasks queued before the connection existed. A wake-up emitted that early
        // reaches no one, but its task is already in the queue, because callers queue first and
        // wake afterwards.
        runnable.processQueue();
        exec();
    }

private:
    IProcessingRunnableDataProvider* m_provider;
};

// Drains the queue until it is empty or a stop is requested. A task added while the last one runs
// is left to its own wake-up: with only A queued, takeFirst reports no more, so the loop ends
// after A even if B arrived meanwhile, and B's signal starts the next drain.
void CProcessingRunnable::processQueue()
{
    CRunnableDataProviderCancelFlag stopRequest(m_provider);
    if (stopRequest.Test())
        return;
    // If a nested event loop consumed that wake-up, simply returning could leave the new task
    // waiting with nothing to start it; the delayed call asks again later.
    if (m_busy) {
        // Called from an event loop nested in the running task: tasks never nest.
        Singleton<CDelayedCall>::instance()->invoke(100, this, "processQueue", true);
        return;
    }
    GlobalPoolReservation reservation;
    bool more = true;
    while (more && !stopRequest.Test())
        more = runOne(&stopRequest);
}

// Takes one task through its whole life and returns whether more were waiting when it was taken.
// The record ends before the task is deleted on return, so a wait on the job can finish slightly
// before a wait on the task object.
bool CProcessingRunnable::runOne(Testable* stopRequest)
{
    CTaskExtraData extra;
    bool more = false;
    // Deleted whether it ran or not.
    std::unique_ptr<CBaseTask> task(m_provider->queue().takeFirst(extra, more));
    if (!task)
        return false;
    // A recorded task's job stays registered, hence alive, until the record ends.
    const bool recorded = m_provider->setCurrentTask(task.get(), extra, true);
    // Comes after the recording on purpose. Until here the queue still counts the task for its
    // job, so a waiter sees it as waiting, as running, or briefly as both, but not as neither.
    m_provider->queue().settleTaken();
    if (recorded) {
        m_busy = true;
        try {
            extra.job()->processTask(task.get(), stopRequest);
        } catch (const std::exception& e) {
            ORVO_LOG('E', "engine task \"" << task->taskId() << "\" failed with an exception: " << e.what());
        } catch (...) {
            // Swallowed like the case above, so that one failing task does not end the worker
            // thread and the record below is still cleared.
            ORVO_LOG('E', "engine task \"" << task->taskId() << "\" failed with an unknown exception");
        }
        m_busy = false;
        m_provider->setCurrentTask(task.get(), extra, false);
    }
    return more;
}

class CGlobalTasksPool::pimpl : public IProcessingRunnableDataProvider
{
public:
    explicit pimpl(CGlobalTasksPool* q) : q(q) {}

    CTasksGlobalQueue& queue() override { return m_queue; }
    bool setCurrentTask(CBaseTask* task, const CTaskExtraData& extra, bool start) override;
    bool isEnabled() const override
    {
        TasksLocks::ReadLocker lock(&m_enabledLock);
        return m_enabled;
    }

    void wakeWorker();
    bool onWorkerThread() const
    {
        TasksLocks::ReadLocker lock(&m_workerLock);
        return m_worker && QThread::currentThread() == m_worker;
    }
    /// Blocking while the pool stops or the application closes down.
    void wait(const ICustomWaitPredicate& predicate, bool bBlockUserInput) const
    {
        if (!isEnabled() || QCoreApplication::closingDown())
            ORVO_Lumetrav1::waitBlocking(predicate);
        else
            ORVO_Lumetrav1::waitNonBlocking(predicate, bBlockUserInput);
    }

    CGlobalTasksPool* q;
    bool m_enabled = true;
    mutable QReadWriteLock m_enabledLock{QReadWriteLock::Recursive};
    CTasksGlobalQueue m_queue;
    std::set<CProcessEngineJob*> m_jobs;
    mutable QReadWriteLock m_jobsLock{QReadWriteLock::Recursive};
    // Set and cleared together with m_runningExtra under m_runningLock. Weak, since the worker's
    // runOne owns the task.
    QPointer<CBaseTask> m_runningTask;
    CTaskExtraData m_runningExtra;
    mutable QReadWriteLock m_runningLock{QReadWriteLock::Recursive};
    CGlobalTaskPoolThread* m_worker = nullptr;
    mutable QReadWriteLock m_workerLock{QReadWriteLock::Recursive};
};

// Start succeeds only while the pool is enabled, the job is registered and nothing else is
// recorded; on refusal the worker drops the task without running it. End clears the record only if
// it still names this task.
bool CGlobalTasksPool::pimpl::setCurrentTask(CBaseTask* task, const CTaskExtraData& extra, bool start)
{
    if (!task || !extra.job())
        return false;
    if (start) {
        if (!isEnabled())
            return false;
        // The jobs lock stays held while the task is recorded, so a job cannot
        // be unregistered between the check and the record.
        TasksLocks::ReadLocker jobsLock(&m_jobsLock);
        CProcessEngineJob* job = extra.job();
        if (!job || m_jobs.count(job) == 0)
            return false;
        TasksLocks::WriteLocker runningLock(&m_runningLock);
        if (m_runningTask)
            return false;
        ORVO_ASSERT(!m_runningExtra.job(), kSource, 303, "");
        m_runningTask = task;
        m_runningExtra = extra;
        return true;
    }
    {
        // cancelRunningTask holds this lock for reading while it uses the task, so the record
        // cannot end, and the task cannot be deleted, under its hands.
        TasksLocks::WriteLocker runningLock(&m_runningLock);
        if (m_runningTask.data() != task)
            return false;
        ORVO_ASSERT(m_runningExtra.job() == extra.job(), kSource, 312, "");
        m_runningTask.clear();
        m_runningExtra.clear();
    }
    return true;
}

// Signals the worker, or creates it on first use. Expects the task to be in the queue already,
// since a new thread looks there as soon as it starts.
void CGlobalTasksPool::pimpl::wakeWorker()
{
    if (!isEnabled())
        return;
    {
        TasksLocks::ReadLocker lock(&m_workerLock);
        if (m_worker) {
            // Emitted under the lock, because onAppQuit clears the pointer under the write lock
            // before it deletes the worker.
            emit m_worker->needToQueueProcessing();
            return;
        }
    }
    TasksLocks::WriteLocker lock(&m_workerLock);
    // Checked again: between releasing the read lock and getting the write lock another thread may
    // have created the worker.
    if (m_worker) {
        emit m_worker->needToQueueProcessing();
        return;
    }
    // The new thread drains the queue as soon as it runs.
    m_worker = new CGlobalTaskPoolThread(this);
    m_worker->setObjectName(QStringLiteral("EngineTasksWorker"));
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, q, &CGlobalTasksPool::onAppQuit,
                         Qt::UniqueConnection);
    m_worker->start(QThread::InheritPriority);
}

CGlobalTasksPool::CGlobalTasksPool() : d(std::make_unique<pimpl>(this))
{
    // Made first, so it outlives the pool: the worker may use it until joined.
    Singleton<CDelayedCall>::instance();
}

CGlobalTasksPool::~CGlobalTasksPool()
{
    onAppQuit();
}

void CGlobalTasksPool::registerJob(CProcessEngineJob* job)
{
    ORVO_ASSERT(job, kSource, 330, "");
    if (!job)
        return;
    TasksLocks::WriteLocker lock(&d->m_jobsLock);
    d->m_jobs.insert(job);
}

// Loops because the worker may start another task of the job between the end of a wait and the
// next check. Once the job is erased, setCurrentTask refuses any of its tasks still in the queue,
// and the worker deletes them.
void CGlobalTasksPool::unregisterJob(CProcessEngineJob* job)
{
    if (!job)
        return;
    for (;;) {
        const bool enabled = isEnabled();
        {
            // Checked and removed under one jobs lock: the worker records a
            // task as running only for a job it finds registered. On the
            // worker itself no wait could end.
            TasksLocks::WriteLocker jobsLock(&d->m_jobsLock);
            if (!enabled || d->onWorkerThread() || !isRunningJob(job)) {
                const bool known = d->m_jobs.erase(job) > 0;
                ORVO_ASSERT(known, kSource, 147, "");
                return;
            }
        }
        // Waits with the jobs lock released: the worker needs that lock to record a task, and
        // would otherwise be blocked while this thread waits for it.
        waitForJob(job, true);
    }
}

void CGlobalTasksPool::addTask(CBaseTask* task, CProcessEngineJob* job, int waitMode, const QVariant& data)
{
    if (!task)
        return;
    if (!isEnabled()) {
        delete task;
        return;
    }
    if (waitMode != 0 && d->onWorkerThread()) {
        // Only the worker could end that wait.
        ORVO_LOG('E', "engine task \"" << task->taskId()
                                       << "\" queued from the worker thread with a wait; not waiting");
        waitMode = 0;
    }
    // Built before the task is queued, because from then on the worker may run and delete it at
    // any moment; a predicate made later could start from a dangling pointer.
    std::unique_ptr<CTaskWaitPredicate> predicate;
    if (waitMode != 0)
        predicate = std::make_unique<CTaskWaitPredicate>(task);
    d->m_queue.addTask(task, job, data);
    d->wakeWorker();
    if (waitMode == 1) {
        ORVO_Lumetrav1::waitBlocking(*predicate);
    } else if (waitMode != 0) {
        ORVO_ASSERT(waitMode == 2, kSource, 175, "");
        ORVO_Lumetrav1::waitNonBlocking(*predicate, true);
    }
}

void CGlobalTasksPool::pushTasks(CProcessEngineJob* job, QList<CPendingTask>& entries)
{
    if (entries.isEmpty())
        return;
    if (!isEnabled()) {
        for (CPendingTask& entry : entries) {
            if (entry.task)
                deletePendingTask(entry);
        }
        entries.clear();
        return;
    }
    d->m_queue.addTasks(job, entries);
    d->wakeWorker();
}

void CGlobalTasksPool::removeTasks(CProcessEngineJob* job, const ITasksListPredicate* predicate)
{
    if (!job)
        return;
    d->m_queue.removeJobTasks(job, predicate);
}

void CGlobalTasksPool::cancelRunningTask(CProcessEngineJob* job, const ITasksListPredicate* predicate)
{
    if (!job)
        return;
    // Held over the predicate and the flag, so the task stays alive for both. The predicate should
    // be brief, since the worker needs the write lock to end or begin a record.
    TasksLocks::ReadLocker lock(&d->m_runningLock);
    CBaseTask* task = d->m_runningTask.data();
    if (!task || d->m_runningExtra.job() != job)
        return;
    if (!predicate || predicate->test(task, d->m_runningExtra.data()))
        task->setCancelFlag(true);
}

bool CGlobalTasksPool::isRunningJob(CProcessEngineJob* job) const
{
    // The null check matters: with nothing running the record's job is null too, and a null
    // argument would count as running. After shut-down the answer is false, which lets waiters
    // stop.
    if (!job || !isEnabled())
        return false;
    TasksLocks::ReadLocker lock(&d->m_runningLock);
    return d->m_runningExtra.job() == job;
}

// Waits in two steps, first until the job has nothing queued or just taken, then until none of its
// tasks is recorded as running. The order follows a task's path; testing the running state first
// could miss a task that starts right after the test.
void CGlobalTasksPool::waitForJob(CProcessEngineJob* job, bool bBlockUserInput)
{
    if (!job)
        return;
    if (d->onWorkerThread()) {
        ORVO_LOG('E', "a job was waited for on the engine worker thread; not waiting");
        return;
    }
    QPointer<CProcessEngineJob> alive(job);
    if (isEnabled())
        d->wait(CPendingTasksWaitPredicate(d->m_queue, job), bBlockUserInput);
    QThread::yieldCurrentThread();
    // The job may have been destroyed by a slot run during the wait.
    if (alive && isRunningJob(job))
        d->wait(CJobActivityPredicate(job, this), bBlockUserInput);
}

bool CGlobalTasksPool::hasJobTasks(CProcessEngineJob* job) const
{
    return d->m_queue.containsTaskOfJob(job);
}

bool CGlobalTasksPool::isEnabled() const
{
    return d->isEnabled();
}

void CGlobalTasksPool::onAppQuit()
{
    {
        // Turning the flag off first makes addTask and pushTasks delete new work, and makes the
        // stop request seen by the running task true. A second call, such as the destructor's
        // after aboutToQuit, returns here.
        TasksLocks::WriteLocker lock(&d->m_enabledLock);
        if (!d->m_enabled)
            return;
        d->m_enabled = false;
    }
    CGlobalTaskPoolThread* worker = nullptr;
    {
        TasksLocks::WriteLocker lock(&d->m_workerLock);
        worker = d->m_worker;
        if (worker) {
            worker->requestInterruption();
            worker->quit();
        }
    }
    if (worker) {
        // Joined without the worker lock, since the running task may still call into the pool and
        // need that lock for reading. The pointer is cleared only after the join, so
        // onWorkerThread keeps answering correctly for that task.
        worker->wait();
        {
            TasksLocks::WriteLocker lock(&d->m_workerLock);
            d->m_worker = nullptr;
        }
        delete worker;
    }
}

#include "GlobalTasksPool.moc"

/*
 * Gives callers a front on the shared pool. Tasks either go straight to the pool or gather in a
 * held-back list that a delayed call pushes in one batch, so waiting, removing and stopping have
 * to deal with both places. The worker thread comes back into the job through processTask, which
 * runs one task under a combined stop request. The constructor registers the job and the
 * destructor stops and then unregisters it; the pool runs tasks only for registered jobs.
 */
#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/ProcessEngineJob.h"

#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/BaseProcessEngineTask.h"
#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/private/GlobalTasksPool.h"
#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/private/TasksLocks.h"

#include <OrvoFramework/Exception.h>
#include <OrvoFramework/Progress.h>
#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/Singleton.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QReadWriteLock>
#include <QThread>

using ORVO_Lumetrav1::CDelayedCall;

namespace {

constexpr const char* kSource = "ProcessEngineJob";

CGlobalTasksPool* pool()
{
    return Singleton<CGlobalTasksPool>::instance();
}

CDelayedCall* delayedCalls()
{
    return Singleton<CDelayedCall>::instance();
}

/// True when the job's, the task's or the worker's stop request is set.
class CUnionCancel : public Testable
{
public:
    CUnionCancel(Testable* job, Testable* task, Testable* extra) : m_job(job), m_task(task), m_extra(extra)
    {
        ORVO_ASSERT(m_job, kSource, 222, "");
        ORVO_ASSERT(m_task, kSource, 223, "");
    }

    bool Test() override
    {
        return (m_job && m_job->Test()) || (m_task && m_task->Test()) || (m_extra && m_extra->Test());
    }

private:
    Testable* m_job;
    Testable* m_task;
    Testable* m_extra;
};

} // namespace

class CProcessEngineJob::pimpl : public COrvoCancelable
{
public:
    explicit pimpl(QObject* owner) : m_owner(owner) { m_deferred.reserve(100); }

    ~pimpl() override
    {
        for (CPendingTask& entry : m_deferred)
            deletePendingTask(entry);
    }

    IOrvoAgentProvider* agentProvider() const
    {
        TasksLocks::ReadLocker lock(&m_agentProviderLock);
        return m_agentProvider;
    }

    void deleteDeferred()
    {
        for (CPendingTask& entry : m_deferred) {
            if (entry.task)
                deletePendingTask(entry);
        }
        m_deferred.clear();
    }

    // Stays empty: image tasks build their own provider.
    IOrvoAgentProvider* m_agentProvider = nullptr;
    mutable QReadWriteLock m_agentProviderLock{QReadWriteLock::Recursive};
    QPointer<QObject> m_owner;
    // Owns the tasks added with Deferred until a push hands them to the pool. addTask refuses
    // null, so each entry arrives with a task.
    QList<CPendingTask> m_deferred;
    int m_delay = 50;
    bool m_destroying = false;
};

CProcessEngineJob::CProcessEngineJob(QObject* owner) : QObject(nullptr), d(std::make_unique<pimpl>(owner))
{
    pool()->registerJob(this);
}

CProcessEngineJob::~CProcessEngineJob()
{
    // Set before stop so that the cancel state stays on until the job is gone: unregisterJob may
    // still wait for a running task that tests this pimpl through CUnionCancel.
    d->m_destroying = true;
    stop(true);
    pool()->unregisterJob(this);
}

void CProcessEngineJob::addTask(CBaseTask* task, const QVariant& data, int mode)
{
    if (!task)
        return;
    // The slot is found by its name in a string, so renaming pushPendingTasksToPool means changing
    // the strings here too.
    if (mode == Deferred) {
        d->m_deferred.append(CPendingTask{task, data});
        // Scheduled once per batch: later adds must not keep postponing it.
        if (!delayedCalls()->isActive(this, "pushPendingTasksToPool"))
            delayedCalls()->invoke(d->m_delay, this, "pushPendingTasksToPool", true);
        return;
    }
    // An unknown mode falls back to a plain hand-over: 7 or -1 becomes Queue, and the caller does
    // not wait.
    if (mode < Queue || mode > QueueAndWaitNonBlocking) {
        ORVO_ASSERT(false, kSource, 90, "");
        mode = Queue;
    }
    // The pool takes the mode as a bare number 0, 1 or 2, so the enum values must stay in step
    // with its wait modes.
    pool()->addTask(task, this, mode, data);
}

void CProcessEngineJob::pushPendingTasksToPool()
{
    pool()->pushTasks(this, d->m_deferred);
}

void CProcessEngineJob::wait(bool bBlockUserInput)
{
    // The queue knows nothing of held-back tasks; without this push the wait could end while they
    // still sit here.
    if (pool()->isEnabled())
        pushPendingTasksToPool();
    pool()->waitForJob(this, bBlockUserInput);
}

void CProcessEngineJob::wait()
{
    wait(true);
}

void CProcessEngineJob::clearPendingTasks()
{
    delayedCalls()->discard(this, nullptr);
    d->deleteDeferred();
    pool()->removeTasks(this, nullptr);
}

// One predicate serves both lists: the queue unwraps its own entry and passes on the caller's
// data, just as the loop here does.
void CProcessEngineJob::removeTasks(ITasksListPredicate* predicate)
{
    if (!predicate)
        return;
    for (auto it = d->m_deferred.begin(); it != d->m_deferred.end();) {
        if (predicate->test(it->task, it->data)) {
            deletePendingTask(*it);
            it = d->m_deferred.erase(it);
        } else {
            ++it;
        }
    }
    pool()->removeTasks(this, predicate);
    if (d->m_deferred.isEmpty())
        delayedCalls()->discard(this, nullptr);
}

void CProcessEngineJob::cancelTasks(ITasksListPredicate* predicate, bool wait)
{
    if (!predicate)
        return;
    // Waiting tasks go first. In the other order the worker could finish the flagged task and
    // start a matching one that was still queued.
    removeTasks(predicate);
    pool()->cancelRunningTask(this, predicate);
    if (wait) {
        // Tasks that did not match are pushed and waited for as well, so this wait covers the
        // whole job.
        if (pool()->isEnabled())
            pushPendingTasksToPool();
        pool()->waitForJob(this, true);
    }
}

void CProcessEngineJob::stop(bool wait)
{
    // A slot run during a wait may destroy this job.
    QPointer<CProcessEngineJob> alive(this);
    // Reaches any task of this job that starts during the stop, not just the one cancelRunningTask
    // flags below: processTask tests this state before it runs anything.
    d->setCancelled(true);
    delayedCalls()->discard(this, nullptr);
    clearPendingTasks();
    pool()->cancelRunningTask(this, nullptr);
    if (wait) {
        if (pool()->isEnabled())
            pushPendingTasksToPool();
        pool()->waitForJob(this, true);
        if (!alive)
            return;
    }
    QObject* owner = d->m_owner.data();
    // Qt allows sendPostedEvents only on the receiver's own thread.
    if (owner && owner->thread() == QThread::currentThread()) {
        // Signals the stopped tasks emitted reach the owner before stop returns.
        QCoreApplication::sendPostedEvents(owner, QEvent::MetaCall);
        if (!alive)
            return;
    }
    if (!d->m_destroying)
        d->setCancelled(false);
    // Drops what slots added during the wait or the event delivery above.
    clearPendingTasks();
    emit stopped();
}

bool CProcessEngineJob::hasTasks() const
{
    return !d->m_deferred.isEmpty() || pool()->hasJobTasks(const_cast<CProcessEngineJob*>(this));
}

bool CProcessEngineJob::isRunning() const
{
    return pool()->isRunningJob(const_cast<CProcessEngineJob*>(this));
}

QObject* CProcessEngineJob::owner() const
{
    return d->m_owner.data();
}

IOrvoAgentProvider* CProcessEngineJob::agentProvider() const
{
    return d->agentProvider();
}

bool CProcessEngineJob::isCancelled() const
{
    return d->isCancelled();
}

void CProcessEngineJob::processTask(CBaseTask* task, Testable* extraCancel)
{
    if (!task)
        return;
    try {
        CUnionCancel cancel(d.get(), &task->cancelState(), extraCancel);
        // Tested before connecting, so a task that is already cancelled is not connected to the
        // owner.
        if (cancel.Test())
            return;
        // Declared after the cancel object it is given, so it is destroyed first.
        Orvo::Progress progress(&cancel);
        task->connectToReceiver(d->m_owner.data());
        // Tested again because a stop may arrive while the task is being connected.
        if (!cancel.Test())
            task->process(this, &progress);
    } catch (const Orvo::Exception& e) {
        // Framework exceptions end here; others pass on to the worker's runOne, which logs them
        // and carries on with the queue.
        ORVO_LOG('W',
                 QStringLiteral("exception of Orvo framework (%1) occurred: %2 ")
                     .arg(QString::fromStdString(e.GetName()), QString::fromStdString(e.GetDescription())));
    }
}

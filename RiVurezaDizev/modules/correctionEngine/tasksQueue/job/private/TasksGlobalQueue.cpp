/*
 * Keeps waiting tasks in a map sorted by priority, each with a variant that wraps its job and the
 * caller's data. Tasks enter through insert, which replaces one with the same id, and leave
 * through takeFirst or removal by predicate. A taken task leaves its extra behind in m_taken until
 * settleTaken, so the job still counts as waiting meanwhile. One recursive lock guards the map and
 * m_taken.
 */
#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/private/TasksGlobalQueue.h"

#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/BaseProcessEngineTask.h"
#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/ProcessEngineJob.h"
#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/private/TasksLocks.h"

#include <UtilsDllLumetrav1/Assert.h>

#include <QPointer>

namespace {

constexpr const char* kSource = "TasksGlobalQueue";

// A variant of another type yields a default extra with a null job, which JobOwnerPredicate does
// not match.
CTaskExtraData toExtraData(const QVariant& extra, int line)
{
    ORVO_ASSERT(extra.canConvert<CTaskExtraData>(), kSource, line, "");
    return extra.value<CTaskExtraData>();
}

/// Selects the tasks of one job; an inner predicate sees the caller's data.
class JobOwnerPredicate : public ITasksListPredicate
{
public:
    JobOwnerPredicate(CProcessEngineJob* job, const ITasksListPredicate* inner) : m_job(job), m_inner(inner)
    {
    }

    bool test(CBaseTask* task, const QVariant& extra) const override
    {
        if (!m_job)
            return false;
        const CTaskExtraData data = toExtraData(extra, 130);
        if (data.job() != m_job)
            return false;
        // The inner predicate gets the unwrapped value, so callers need not know about
        // CTaskExtraData.
        return !m_inner || m_inner->test(task, data.data());
    }

private:
    CProcessEngineJob* m_job;
    const ITasksListPredicate* m_inner;
};

} // namespace

struct CTaskExtraData::Data : QSharedData
{
    QPointer<CProcessEngineJob> job;
    QVariant data;
};

CTaskExtraData::CTaskExtraData() : d(new Data) {}

CTaskExtraData::CTaskExtraData(CProcessEngineJob* job, const QVariant& data) : d(new Data)
{
    d->job = job;
    d->data = data;
}

// Defined here because copying and destroying the shared pointer need the complete Data type.
CTaskExtraData::CTaskExtraData(const CTaskExtraData& other) = default;
CTaskExtraData& CTaskExtraData::operator=(const CTaskExtraData& other) = default;
CTaskExtraData::~CTaskExtraData() = default;

CProcessEngineJob* CTaskExtraData::job() const
{
    return d->job.data();
}

QVariant CTaskExtraData::data() const
{
    return d->data;
}

void CTaskExtraData::clear()
{
    // Non-const access detaches the shared data first, so other copies keep their values. The
    // worker relies on this: clearing the pool's running record leaves its own extra intact.
    d->job.clear();
    d->data = QVariant();
}

void deletePendingTask(CPendingTask& entry)
{
    ORVO_ASSERT(entry.task, kSource, 42, "");
    delete entry.task;
    // Lets a later pass over the list skip the entry instead of deleting the task twice.
    entry.task = nullptr;
}

CTasksGlobalQueue::CTasksGlobalQueue()
{
    qRegisterMetaType<CTaskExtraData>("CTaskExtraData");
}

CTasksGlobalQueue::~CTasksGlobalQueue()
{
    removeIf(nullptr);
}

void CTasksGlobalQueue::addTask(CBaseTask* task, CProcessEngineJob* job, const QVariant& data)
{
    if (!task)
        return;
    const QVariant extra = QVariant::fromValue(CTaskExtraData(job, data));
    TasksLocks::WriteLocker lock(&m_lock);
    insert(task, extra);
}

void CTasksGlobalQueue::addTasks(CProcessEngineJob* job, QList<CPendingTask>& entries)
{
    if (entries.isEmpty())
        return;
    {
        // Held for the whole batch, so the worker cannot take an early entry before a later one
        // with a better priority is in.
        TasksLocks::WriteLocker lock(&m_lock);
        for (const CPendingTask& entry : qAsConst(entries)) {
            if (entry.task)
                insert(entry.task, QVariant::fromValue(CTaskExtraData(job, entry.data)));
        }
    }
    // The queue owns the tasks now; entries left in the job's list would be deleted a second time.
    entries.clear();
}

// The caller must hold the write lock. Ids are compared across all jobs, and since each insertion
// removes a match, at most one waiting task has a given id. The replacement goes behind the tasks
// already waiting at its priority instead of inheriting the old place.
void CTasksGlobalQueue::insert(CBaseTask* task, const QVariant& extra)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->second.task->hasSameId(*task)) {
            // The same object queued again only moves.
            if (it->second.task != task)
                delete it->second.task;
            m_entries.erase(it);
            break;
        }
    }
    // Negative priorities become large keys and so rank last.
    const quint32 key = quint32(task->priority());
    m_entries.emplace(key, Entry{task, extra});
}

CBaseTask* CTasksGlobalQueue::takeFirst(CTaskExtraData& extra, bool& more)
{
    CBaseTask* task = nullptr;
    QVariant taken;
    {
        TasksLocks::WriteLocker lock(&m_lock);
        if (m_entries.empty()) {
            more = false;
            return nullptr;
        }
        auto first = m_entries.begin();
        task = first->second.task;
        taken = first->second.extra;
        m_entries.erase(first);
        // Set under the same lock as the removal, so containsTaskOfJob cannot see the task in
        // neither place.
        m_taken = taken;
        more = !m_entries.empty();
    }
    extra = toExtraData(taken, 111);
    return task;
}

void CTasksGlobalQueue::settleTaken()
{
    TasksLocks::WriteLocker lock(&m_lock);
    m_taken = QVariant();
}

void CTasksGlobalQueue::removeJobTasks(CProcessEngineJob* job, const ITasksListPredicate* predicate)
{
    if (!job)
        return;
    const JobOwnerPredicate owned(job, predicate);
    TasksLocks::WriteLocker lock(&m_lock);
    // removeIf takes the lock again, which works because m_lock is recursive.
    removeIf(&owned);
}

void CTasksGlobalQueue::removeIf(const ITasksListPredicate* predicate)
{
    TasksLocks::WriteLocker lock(&m_lock);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!predicate || predicate->test(it->second.task, it->second.extra)) {
            // Predicates and task destructors run here under the write lock, on the caller's
            // thread.
            delete it->second.task;
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
}

bool CTasksGlobalQueue::containsTaskOfJob(CProcessEngineJob* job) const
{
    if (!job)
        return false;
    const JobOwnerPredicate owned(job, nullptr);
    TasksLocks::ReadLocker lock(&m_lock);
    // The null task is harmless: without an inner predicate the test looks only at the job. An
    // invalid variant means that no taken task is unsettled.
    if (m_taken.isValid() && owned.test(nullptr, m_taken))
        return true;
    for (const auto& entry : m_entries) {
        if (owned.test(entry.second.task, entry.second.extra))
            return true;
    }
    return false;
}

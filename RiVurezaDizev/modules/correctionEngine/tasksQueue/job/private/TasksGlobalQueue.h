#pragma once

#include <QList>
#include <QMetaType>
#include <QReadWriteLock>
#include <QSharedDataPointer>
#include <QVariant>

#include <map>

class CBaseTask;
class CProcessEngineJob;

/// What travels with a queued task: the job that queued it (weak) and the
/// caller's own value. Implicitly shared.
class CTaskExtraData
{
public:
    CTaskExtraData();
    CTaskExtraData(CProcessEngineJob* job, const QVariant& data);
    CTaskExtraData(const CTaskExtraData& other);
    CTaskExtraData& operator=(const CTaskExtraData& other);
    ~CTaskExtraData();

    /// The job, or null once it is destroyed.
    CProcessEngineJob* job() const;
    QVariant data() const;
    void clear();

private:
    struct Data;
    QSharedDataPointer<Data> d;
};
Q_DECLARE_METATYPE(CTaskExtraData)

/// A test over waiting tasks; `data` is the value the caller queued with the task.
class ITasksListPredicate
{
public:
    virtual ~ITasksListPredicate() = default;
    virtual bool test(CBaseTask* task, const QVariant& data) const = 0;
};

/// A task held back by a job before it reaches the queue.
struct CPendingTask
{
    CBaseTask* task = nullptr;
    QVariant data;
};

/// Deletes the entry's task.
void deletePendingTask(CPendingTask& entry);

/// The one queue of engine tasks of every job, ordered by priority, then
/// arrival. Owns its tasks. Thread-safe.
class CTasksGlobalQueue
{
public:
    CTasksGlobalQueue();
    ~CTasksGlobalQueue();
    CTasksGlobalQueue(const CTasksGlobalQueue&) = delete;
    CTasksGlobalQueue& operator=(const CTasksGlobalQueue&) = delete;

    /// Queues the task, deleting a waiting task with the same id.
    void addTask(CBaseTask* task, CProcessEngineJob* job, const QVariant& data);
    /// Queues every entry with a task, in list order, under one lock; empties the list.
    void addTasks(CProcessEngineJob* job, QList<CPendingTask>& entries);
    /// Removes the first task and hands it, with its extra, to the caller;
    /// `more` tells whether tasks remain. Null when the queue is empty. The
    /// task still counts as its job's waiting task until settleTaken.
    CBaseTask* takeFirst(CTaskExtraData& extra, bool& more);
    /// The task last taken is now recorded as running, or dropped.
    void settleTaken();
    /// Deletes the job's waiting tasks that match (all of them without a predicate).
    void removeJobTasks(CProcessEngineJob* job, const ITasksListPredicate* predicate);
    /// Deletes the waiting tasks whose (task, extra) match; all without a predicate.
    void removeIf(const ITasksListPredicate* predicate);
    /// Whether a task of the job waits, or was taken and is not settled yet.
    bool containsTaskOfJob(CProcessEngineJob* job) const;

private:
    struct Entry
    {
        CBaseTask* task;
        QVariant extra;
    };

    void insert(CBaseTask* task, const QVariant& extra);

    // std::multimap keeps equal keys in insertion order.
    std::multimap<quint32, Entry> m_entries;
    // Extra of the task handed out and not yet settled: without it a job's
    // wait could end between take and run, and the task run after a stop.
    QVariant m_taken;
    mutable QReadWriteLock m_lock{QReadWriteLock::Recursive};
};

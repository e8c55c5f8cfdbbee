#pragma once

#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/private/TasksGlobalQueue.h"

#include <QObject>

#include <memory>

class CBaseTask;
class CProcessEngineJob;

/// Process-wide owner of engine work off the GUI thread: the global queue, the
/// registered jobs, the running task and the one worker thread that runs every
/// task in queue order. Reached as Singleton<CGlobalTasksPool>::instance().
class CGlobalTasksPool : public QObject
{
    Q_OBJECT
public:
    CGlobalTasksPool();
    ~CGlobalTasksPool() override;

    void registerJob(CProcessEngineJob* job);
    /// Waits while a task of the job runs, then forgets the job.
    void unregisterJob(CProcessEngineJob* job);

    /// Queues the task (wait mode 0), or queues it and waits until the task
    /// object is gone, blocking (1) or processing events (2). Deletes the task
    /// when the pool is shut down.
    void addTask(CBaseTask* task, CProcessEngineJob* job, int waitMode, const QVariant& data);
    /// Queues the job's held-back tasks in one batch and empties the list;
    /// deletes them instead when the pool is shut down.
    void pushTasks(CProcessEngineJob* job, QList<CPendingTask>& entries);
    /// Deletes the job's waiting tasks that match (all without a predicate).
    void removeTasks(CProcessEngineJob* job, const ITasksListPredicate* predicate);
    /// Sets the cancel flag of the running task when it is the job's and matches.
    void cancelRunningTask(CProcessEngineJob* job, const ITasksListPredicate* predicate);
    bool isRunningJob(CProcessEngineJob* job) const;
    /// Returns when the job has no waiting task and none of its tasks runs.
    void waitForJob(CProcessEngineJob* job, bool bBlockUserInput);
    bool hasJobTasks(CProcessEngineJob* job) const;
    /// True until the shut-down.
    bool isEnabled() const;

public slots:
    /// Shut-down, once: refuses new tasks, stops the running one and joins the worker.
    void onAppQuit();

private:
    class pimpl;
    std::unique_ptr<pimpl> d;
};

#pragma once

#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/private/TasksGlobalQueue.h"

#include <QObject>
#include <QVariant>

#include <memory>

class CBaseTask;
class IOrvoAgentProvider;
class Testable;

/// A client's handle on the global engine task queue: adds tasks, holds some
/// back for a batched push, and waits for, cancels or stops its own tasks
/// without touching other jobs' tasks. Lives on the GUI thread; only
/// processTask runs on the worker thread.
class CProcessEngineJob : public QObject
{
    Q_OBJECT
public:
    enum AddMode
    {
        Queue = 0,                   ///< hand over and return
        QueueAndWaitBlocking = 1,    ///< and wait, processing no events, until the task is gone
        QueueAndWaitNonBlocking = 2, ///< and wait, processing events, until the task is gone
        Deferred = 3,                ///< hold back; pushed with the others after a short delay
    };

    /// `owner` receives the tasks' signals; it is watched, not owned.
    explicit CProcessEngineJob(QObject* owner);
    ~CProcessEngineJob() override;

    /// Takes ownership of the task; `data` travels with it to predicates.
    void addTask(CBaseTask* task, const QVariant& data, int mode);
    /// Deletes the waiting and held-back tasks that match; the running task is not touched.
    void removeTasks(ITasksListPredicate* predicate);
    /// removeTasks, then cancels the running task when it matches; optionally waits.
    void cancelTasks(ITasksListPredicate* predicate, bool wait);
    /// Cancels every task of the job, optionally waits for the running one;
    /// the job takes new tasks afterwards.
    void stop(bool wait);
    /// Held-back or waiting tasks (the running one does not count).
    bool hasTasks() const;
    bool isRunning() const;
    QObject* owner() const;
    IOrvoAgentProvider* agentProvider() const;
    /// True while the job is being stopped.
    bool isCancelled() const;

    /// Runs one task on the worker thread; `extraCancel` is the worker's stop request.
    void processTask(CBaseTask* task, Testable* extraCancel);

public slots:
    void pushPendingTasksToPool();
    void wait(bool bBlockUserInput);
    void wait();
    void clearPendingTasks();

signals:
    void stopped();

private:
    class pimpl;
    std::unique_ptr<pimpl> d;
};

#pragma once

#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/private/TasksGlobalQueue.h"

#include <QObject>
#include <QStringList>

#include "FakeTask.h"

/// Receives the signals of fake tasks, as a job's owner does.
class TaskOwner : public QObject
{
    Q_OBJECT
public:
    QStringList received;

public slots:
    void onDone(const QString& id) { received << id; }
};

/// Matches tasks whose queued data equals a value.
class DataIs : public ITasksListPredicate
{
public:
    explicit DataIs(const QVariant& value) : m_value(value) {}
    bool test(CBaseTask*, const QVariant& data) const override { return data == m_value; }

private:
    QVariant m_value;
};

/// Matches tasks by id.
class IdIn : public ITasksListPredicate
{
public:
    explicit IdIn(const QStringList& ids) : m_ids(ids) {}
    bool test(CBaseTask* task, const QVariant&) const override { return m_ids.contains(task->taskId()); }

private:
    QStringList m_ids;
};

/// Bounded so that a broken worker fails the test instead of hanging it.
inline bool waitForGate(Probe& probe)
{
    return probe.gateReached.tryAcquire(10000);
}

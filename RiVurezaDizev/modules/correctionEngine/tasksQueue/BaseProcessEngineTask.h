#pragma once

#include <OrvoFramework/Progress.h>

#include <QObject>
#include <QReadWriteLock>
#include <QString>

class CProcessEngineJob;

/// Cancel test over one flag: set from any thread, polled by the engine.
class COrvoCancelable : public Testable
{
public:
    COrvoCancelable() = default;
    ~COrvoCancelable() override = default;
    COrvoCancelable(const COrvoCancelable&) = delete;
    COrvoCancelable& operator=(const COrvoCancelable&) = delete;

    bool Test() override { return isCancelled(); }
    bool isCancelled() const;
    void setCancelled(bool cancelled);

private:
    bool m_cancelled = false;
    mutable QReadWriteLock m_lock{QReadWriteLock::Recursive};
};

/// Base of every engine task: a unit of work with an id and a priority, run on
/// the engine worker thread, cancellable from the GUI thread while it runs.
class CBaseTask : public QObject
{
    Q_OBJECT
public:
    explicit CBaseTask(const QString& taskId);
    ~CBaseTask() override = default;

    /// Does the work on the worker thread; the engine polls `progress` for
    /// cancellation. Results leave through the task's own signals.
    virtual void process(CProcessEngineJob* job, Orvo::Progress* progress) = 0;
    /// Queue key: smaller runs earlier.
    virtual int priority() const = 0;
    /// True when `other`, newly queued, replaces this waiting task.
    virtual bool hasSameId(const CBaseTask& other) const;
    virtual bool isSameTask(const CBaseTask& other) const;
    /// Called on the worker thread right before process, with the job's owner
    /// (null once it is gone); tasks that report through signals connect here.
    virtual void connectToReceiver(QObject* receiver);

    const QString& taskId() const { return m_taskId; }
    const COrvoCancelable& cancelState() const { return m_cancelState; }
    COrvoCancelable& cancelState() { return m_cancelState; }

public slots:
    void setCancelFlag(bool b);
    void cancel();

private:
    const QString m_taskId;
    COrvoCancelable m_cancelState;
};

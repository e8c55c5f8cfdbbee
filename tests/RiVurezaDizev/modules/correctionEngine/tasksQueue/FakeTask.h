#pragma once

#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/BaseProcessEngineTask.h"

#include <OrvoFramework/Exception.h>
#include <OrvoFramework/Progress.h>

#include <QEventLoop>
#include <QStringList>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>

/// A counting semaphore on standard primitives, which ThreadSanitizer follows.
class Gate
{
public:
    void release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_count;
        m_changed.notify_all();
    }
    /// Takes one count, waiting at most `ms` milliseconds for it.
    bool tryAcquire(int ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_count > 0; }))
            return false;
        --m_count;
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};

/// What fake tasks did, shared with the test; thread-safe.
class Probe
{
public:
    QStringList started() const { return copy(m_started); }
    QStringList finished() const { return copy(m_finished); }
    QStringList cancelled() const { return copy(m_cancelled); }
    QStringList destroyed() const { return copy(m_destroyed); }
    QList<QThread*> threads() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }

    /// Released once each time a gated task starts.
    Gate gateReached;
    /// A gated task runs until it takes one of these or is cancelled.
    Gate gate;

    void recordStart(const QString& id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_started << id;
        m_threads << QThread::currentThread();
    }
    void recordFinish(const QString& id, bool cancelled)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finished << id;
        if (cancelled)
            m_cancelled << id;
    }
    void recordDestroyed(const QString& id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_destroyed << id;
    }

private:
    QStringList copy(const QStringList& list) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return list;
    }

    mutable std::mutex m_mutex;
    QStringList m_started, m_finished, m_cancelled, m_destroyed;
    QList<QThread*> m_threads;
};

/// A task that needs no engine: it records what happens to it and polls its
/// progress like engine work does.
class FakeTask : public CBaseTask
{
    Q_OBJECT
public:
    enum Behaviour
    {
        Quick,      ///< returns at once
        Gated,      ///< runs until the probe's gate opens or it is cancelled
        NestedLoop, ///< as Gated, running an event loop of the worker meanwhile
        Stubborn,   ///< runs until the gate opens, cancelled or not
        ThrowOrvo,  ///< throws the framework's exception
        ThrowBadAlloc,
        ThrowOther, ///< throws something that is no std::exception
    };

    FakeTask(Probe* probe, const QString& id, int priority, Behaviour behaviour = Quick)
        : CBaseTask(id), m_probe(probe), m_priority(priority), m_behaviour(behaviour)
    {
    }
    ~FakeTask() override { m_probe->recordDestroyed(taskId()); }

    int priority() const override { return m_priority; }

    /// Runs on the worker thread when the task starts.
    std::function<void(CProcessEngineJob*)> onStart;

    void connectToReceiver(QObject* receiver) override
    {
        if (receiver)
            connect(this, SIGNAL(done(QString)), receiver, SLOT(onDone(QString)));
    }

    void process(CProcessEngineJob* job, Orvo::Progress* progress) override
    {
        m_probe->recordStart(taskId());
        if (onStart)
            onStart(job);
        switch (m_behaviour) {
        case Quick:
            break;
        case Gated:
        case NestedLoop:
            m_probe->gateReached.release();
            while (!progress->IsCancelled() && !m_probe->gate.tryAcquire(2)) {
                if (m_behaviour == NestedLoop) {
                    QEventLoop loop;
                    loop.processEvents(QEventLoop::AllEvents, 2);
                }
            }
            break;
        case Stubborn:
            m_probe->gateReached.release();
            while (!m_probe->gate.tryAcquire(2)) {
            }
            break;
        case ThrowOrvo:
            throw Orvo::Exception(Orvo::kErrorGeneric, "the fake task failed", "TestFailure");
        case ThrowBadAlloc:
            throw std::bad_alloc();
        case ThrowOther:
            throw 42;
        }
        m_probe->recordFinish(taskId(), progress->IsCancelled());
        emit done(taskId());
    }

signals:
    void done(const QString& id);

private:
    Probe* m_probe;
    int m_priority;
    Behaviour m_behaviour;
};

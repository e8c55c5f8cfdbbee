#pragma once

#include <QObject>
#include <QRunnable>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace ORVO_Lumetrav1 {

/// A QObject that is also a reusable QRunnable with a cooperative stop
/// request. run() calls work() on the pool thread. Constructed with
/// `bEmitSignals` true, run() itself emits started() before the work and
/// finished(result, stopRequired()) after it; with false the subclass emits
/// them. Auto-deletion follows QRunnable (on by default).
class CQRunnableItem : public QObject, public QRunnable
{
    Q_OBJECT
public:
    explicit CQRunnableItem(bool bEmitSignals, QObject* parent = nullptr);
    ~CQRunnableItem() override;

    void run() override;

    bool stopRequired() const { return m_stop.load(); }
    void setStopFlag(bool stop) { m_stop.store(stop); }
    /// True while a run is in progress.
    bool isStarted() const;
    /// Blocks until no run is in progress.
    void waitFinishBlocking();

public slots:
    /// Raises the stop request: doBeforeStopped(), the flag, then doStopped().
    void stop();

signals:
    void started();
    void finished(bool result, bool stopped);

protected:
    /// The work of one run, on the pool thread; true when it was done.
    virtual bool work() = 0;
    virtual void doBeforeStopped() {}
    virtual void doStopped() {}

private:
    const bool m_emitSignals;
    std::atomic<bool> m_stop{false};
    // Standard primitives rather than Qt's: thread checkers see through them.
    mutable std::mutex m_runMutex;
    std::condition_variable m_runEnded;
    int m_runs = 0;
};

} // namespace ORVO_Lumetrav1

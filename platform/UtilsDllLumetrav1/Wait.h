#pragma once

#include <QEventLoop>
#include <QObject>
#include <QPointer>

namespace ORVO_Lumetrav1 {

/// A condition a wait helper polls until it holds.
class ICustomWaitPredicate
{
public:
    virtual ~ICustomWaitPredicate() = default;
    /// True once the wait is over. Called from the waiting thread.
    virtual bool isWaitFinished() const = 0;
};

/// Blocks the calling thread (no event processing) until the predicate holds.
/// Meant for waits on work done by other threads.
void waitBlocking(const ICustomWaitPredicate& predicate);

/// Waits until the predicate holds while the calling thread keeps processing
/// its events (timers, queued calls, sockets). With `bBlockUserInput` the
/// user's input events are held back meanwhile.
void waitNonBlocking(const ICustomWaitPredicate& predicate, bool bBlockUserInput);

/// An event loop that delivers every event but user input until quit().
class CExcludeUserInpuEventLoop : public QEventLoop
{
    Q_OBJECT
public:
    explicit CExcludeUserInpuEventLoop(QObject* parent = nullptr);
    /// Also swallows the user input that reaches `inputSource` (the
    /// application object catches all of it) while the loop runs.
    CExcludeUserInpuEventLoop(QObject* inputSource, QObject* parent);
    int exec(ProcessEventsFlags flags = AllEvents);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QObject> m_inputSource;
    bool m_running = false;
};

/// Runs a nested event loop until `sender` emits `signal` (a SIGNAL() text).
/// The signal may come from any thread. With `bBlockUserInput` the user's
/// input events are held back while waiting.
class COperationCompletionWaiter : public QObject
{
    Q_OBJECT
public:
    COperationCompletionWaiter(QObject* sender, const char* signal, bool bBlockUserInput,
                               QObject* parent = nullptr);

    /// Returns once the signal came (also when it came before this call) or
    /// the sender was destroyed; false in the latter case and when the
    /// signal could not be connected.
    bool startWaiting();

private slots:
    void onCompleted();
    void onSenderDestroyed();

private:
    QEventLoop m_loop;
    bool m_blockUserInput;
    bool m_connected = false;
    bool m_completed = false;
    bool m_senderGone = false;
};

} // namespace ORVO_Lumetrav1

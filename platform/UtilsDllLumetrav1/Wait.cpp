/*
 * Offers two ways to wait. The free functions poll a predicate, either sleeping or processing
 * events between checks. The two classes run a nested event loop instead, ended by quit(), and can
 * keep user input out meanwhile.
 */
#include "UtilsDllLumetrav1/Wait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace ORVO_Lumetrav1 {
namespace {
// Poll step of the waits: short enough to feel immediate, long enough not
// to spin a core.
constexpr unsigned long kPollMs = 5;
} // namespace

void waitBlocking(const ICustomWaitPredicate& predicate)
{
    // Nothing queued to this thread runs here, so a predicate that depends on such a call would
    // never hold.
    while (!predicate.isWaitFinished())
        QThread::msleep(kPollMs);
}

void waitNonBlocking(const ICustomWaitPredicate& predicate, bool bBlockUserInput)
{
    const QEventLoop::ProcessEventsFlags flags =
        bBlockUserInput ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents;
    while (!predicate.isWaitFinished()) {
        // processEvents() alone does not deliver deferred deletions, so objects given to
        // deleteLater() would pile up during a long wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(flags, int(kPollMs));
        // Checked again so that a wait ended by the events just handled returns without another
        // sleep. The sleep keeps an idle loop from spinning.
        if (!predicate.isWaitFinished())
            QThread::msleep(1);
    }
}

CExcludeUserInpuEventLoop::CExcludeUserInpuEventLoop(QObject* parent) : QEventLoop(parent) {}

CExcludeUserInpuEventLoop::CExcludeUserInpuEventLoop(QObject* inputSource, QObject* parent)
    : QEventLoop(parent), m_inputSource(inputSource)
{
}

int CExcludeUserInpuEventLoop::exec(ProcessEventsFlags flags)
{
    // Guarded, because the source may be destroyed by an event the loop handles; the removal below
    // is then skipped.
    const QPointer<QObject> source = m_inputSource;
    if (source)
        source->installEventFilter(this);
    m_running = true;
    const int result = QEventLoop::exec(flags | ExcludeUserInputEvents);
    m_running = false;
    if (source)
        source->removeEventFilter(this);
    return result;
}

bool CExcludeUserInpuEventLoop::eventFilter(QObject* watched, QEvent* event)
{
    if (m_running) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ShortcutOverride:
            // Input that still reaches the source is dropped, not kept for later.
            return true;
        default:
            break;
        }
    }
    return QEventLoop::eventFilter(watched, event);
}

COperationCompletionWaiter::COperationCompletionWaiter(QObject* sender, const char* signal,
                                                       bool bBlockUserInput, QObject* parent)
    : QObject(parent), m_blockUserInput(bBlockUserInput)
{
    if (!sender || !signal)
        return;
    // Queued, so the slot runs in the waiter's thread whichever thread emits, and a signal sent
    // before startWaiting() is delivered once the loop runs.
    m_connected = connect(sender, signal, this, SLOT(onCompleted()), Qt::QueuedConnection);
    // Queued as well, so a signal emitted just before the sender died counts.
    connect(sender, &QObject::destroyed, this, &COperationCompletionWaiter::onSenderDestroyed,
            Qt::QueuedConnection);
}

bool COperationCompletionWaiter::startWaiting()
{
    if (!m_connected)
        return false;
    // A quit() before exec() has no lasting effect, so without these flags an end that was already
    // handled would leave the loop waiting forever.
    if (!m_completed && !m_senderGone)
        m_loop.exec(m_blockUserInput ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
    return m_completed;
}

void COperationCompletionWaiter::onCompleted()
{
    m_completed = true;
    m_loop.quit();
}

void COperationCompletionWaiter::onSenderDestroyed()
{
    m_senderGone = true;
    m_loop.quit();
}

} // namespace ORVO_Lumetrav1

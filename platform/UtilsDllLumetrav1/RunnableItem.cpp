#include "UtilsDllLumetrav1/RunnableItem.h"

#include "UtilsDllLumetrav1/Log.h"

#include <exception>

namespace ORVO_Lumetrav1 {

CQRunnableItem::CQRunnableItem(bool bEmitSignals, QObject* parent)
    : QObject(parent), m_emitSignals(bEmitSignals)
{
}

CQRunnableItem::~CQRunnableItem() = default;

void CQRunnableItem::run()
{
    {
        std::lock_guard<std::mutex> lock(m_runMutex);
        ++m_runs;
    }
    if (m_emitSignals)
        emit started();
    bool result = false;
    // No exception may leave a pool thread.
    try {
        result = work();
    } catch (const std::exception& e) {
        ORVO_LOG('E', "Exception in background work: " << e.what());
    } catch (...) {
        ORVO_LOG('E', "Unknown exception in background work");
    }
    const bool autoDeleting = autoDelete();
    if (m_emitSignals)
        emit finished(result, stopRequired());
    // An auto-deleting item is destroyed by the pool right after run();
    // nobody may wait on it, so its counters are not touched again.
    if (autoDeleting)
        return;
    std::lock_guard<std::mutex> lock(m_runMutex);
    --m_runs;
    m_runEnded.notify_all();
}

bool CQRunnableItem::isStarted() const
{
    std::lock_guard<std::mutex> lock(m_runMutex);
    return m_runs > 0;
}

void CQRunnableItem::waitFinishBlocking()
{
    std::unique_lock<std::mutex> lock(m_runMutex);
    m_runEnded.wait(lock, [this] { return m_runs == 0; });
}

void CQRunnableItem::stop()
{
    doBeforeStopped();
    m_stop.store(true);
    doStopped();
}

} // namespace ORVO_Lumetrav1

#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/BaseProcessEngineTask.h"

#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/private/TasksLocks.h"

#include <UtilsDllLumetrav1/Assert.h>

namespace {
constexpr const char* kSource = "BaseProcessEngineTask";
}

bool COrvoCancelable::isCancelled() const
{
    TasksLocks::ReadLocker lock(&m_lock);
    return m_cancelled;
}

void COrvoCancelable::setCancelled(bool cancelled)
{
    TasksLocks::WriteLocker lock(&m_lock);
    m_cancelled = cancelled;
}

CBaseTask::CBaseTask(const QString& taskId) : QObject(nullptr), m_taskId(taskId)
{
    ORVO_ASSERT(!m_taskId.isEmpty(), kSource, 58, "");
}

bool CBaseTask::hasSameId(const CBaseTask& other) const
{
    return m_taskId == other.m_taskId;
}

bool CBaseTask::isSameTask(const CBaseTask&) const
{
    ORVO_ASSERT_X_RETURN_VALUE(false, kSource, 47, "implement this function for your object",
                               "bool __cdecl CBaseTask::isSameTask(const class CBaseTask &) const: "
                               "implement this function for your object",
                               false);
    return false;
}

void CBaseTask::connectToReceiver(QObject*) {}

void CBaseTask::setCancelFlag(bool b)
{
    m_cancelState.setCancelled(b);
}

void CBaseTask::cancel()
{
    setCancelFlag(true);
}

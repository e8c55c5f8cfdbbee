#include "UtilsDllLumetrav1/Calendar.h"

#include <QCalendar>
#include <QCoreApplication>

namespace ORVO_Lumetrav1 {

void ensureCalendar()
{
    // A function-local static is built exactly once; other threads wait.
    static const bool built = QCalendar().isValid();
    Q_UNUSED(built)
}

// On the thread making the application object, before any worker exists.
Q_COREAPP_STARTUP_FUNCTION(ensureCalendar)

} // namespace ORVO_Lumetrav1

/*
 * Answers no unconditionally, consulting no setting or state.
 */
#include "UtilsDllLumetrav1/CrashReport.h"

namespace ORVO_Lumetrav1 {

bool crashReportSendingAllowed()
{
    return false;
}

} // namespace ORVO_Lumetrav1

#pragma once

namespace ORVO_Lumetrav1 {

/// Whether crash reports may be sent. There is no report sender on Linux:
/// crash reports stay in the crash folder, so this is always false.
bool crashReportSendingAllowed();

} // namespace ORVO_Lumetrav1

#pragma once

namespace ORVO_Lumetrav1 {

/// Makes sure Qt's Gregorian calendar exists. Qt 5.15 builds it on the first
/// date formatted or parsed and publishes it before it is fully built, so
/// threads handling their first dates at once may crash ("pure virtual
/// method called") or get empty text. This runs by itself when the
/// application object is made, before any worker starts; code that handles
/// dates off the GUI thread also calls it first, which is cheap once done
/// and safe from any thread.
void ensureCalendar();

} // namespace ORVO_Lumetrav1

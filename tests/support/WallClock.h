#pragma once

#include <QtGlobal>

namespace LumTest {
/// Sets the wall clock the test process reads (QDateTime and the C library's
/// real-time clock) `offsetMs` away from the real one, as a clock set back or
/// a machine waking from sleep would; 0 puts it right. Monotonic clocks and
/// other processes are not affected. Link WallClock.cpp into the test.
void setWallClockOffset(qint64 offsetMs);
} // namespace LumTest

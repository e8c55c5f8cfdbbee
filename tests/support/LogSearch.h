#pragma once

#include "RiVurezaDizev/modules/correctionEngine/LogCapture.h"

namespace LumTest {

/// True when one of the log entries written since the last look holds `text`.
inline bool logShows(AppLogReader& log, const QString& text)
{
    return log.take().join(QLatin1Char('\n')).contains(text);
}

} // namespace LumTest

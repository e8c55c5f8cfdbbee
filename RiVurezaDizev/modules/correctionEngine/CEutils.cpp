#include "RiVurezaDizev/modules/correctionEngine/CEutils.h"

#include <UtilsDllLumetrav1/Settings.h>

#include <atomic>

namespace {
std::atomic<bool> g_started{false};
}

bool initializeEngine(const std::string&, const std::string&, const std::string&, const std::string&,
                      const std::string&)
{
    // The engine cannot run without memory for its tile pool.
    const ORVO_Lumetrav1::CSettings settings;
    const QString poolKey = QStringLiteral("OrvoTitlePoolMaxRAM64");
    if (settings.contains(poolKey) && settings.value(poolKey).toLongLong() == 0)
        return false;
    g_started = true;
    return true;
}

void finalizeEngine()
{
    g_started = false;
}

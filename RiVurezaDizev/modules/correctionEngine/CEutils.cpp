#include "RiVurezaDizev/modules/correctionEngine/CEutils.h"

#include <atomic>

namespace {
std::atomic<bool> g_started{false};
}

bool initializeEngine(const std::string&, const std::string&, const std::string&, const std::string&,
                      const std::string&)
{
    g_started = true;
    return true;
}

void finalizeEngine()
{
    g_started = false;
}

#pragma once

#include "RiVurezaDizev/modules/caf/CAFModulesManager.h"

#include <OrvoCorrectionEngine/Engine.h>

#include <cstdio>

namespace LumTest {

/// What the program has running before it makes photo items: the engine, and
/// the list of optical modules that each photo's modules are looked up in.
/// False, with a message, when either does not start.
inline bool startEngineAndModules()
{
    if (!Orvo::Engine::Initialize(Orvo::Engine::Configuration())) {
        std::fprintf(stderr, "Engine did not start\n");
        return false;
    }
    if (!CAFModulesManager::init()) {
        std::fprintf(stderr, "The optical modules list did not load\n");
        return false;
    }
    return true;
}

} // namespace LumTest

#pragma once

#include <OrvoCorrectionEngine/MachineLearning.h>

#include <QString>

#include <string>

/// Starts the correction engine once per process, with the pool memory
/// limit, feature toggles (":/presets/lumetra1.lua"), log thresholds and
/// processing device from the settings, then black-lists the camera bodies
/// the engine must refuse. True when the engine runs. GUI thread only.
bool initializeEngine(const std::string& text1 = std::string(), const std::string& text2 = std::string(),
                      const std::string& text3 = std::string(), const std::string& text4 = std::string(),
                      const std::string& text5 = std::string());
/// Stops the engine if it runs and gives the engine back its own logger.
void finalizeEngine();

/// Hands the device stored under "selectedDeviceId" to the engine ("Auto
/// selection", "Use CPU Only" or a graphics device identifier; an unknown
/// identifier falls back to automatic selection).
void applySavedGpuSelection();
/// Hands one device choice to the engine and logs the outcome under `displayName`.
void applyGpuSelectionPolicy(const Orvo::MachineLearning::SelectionPolicy& policy,
                             const QString& displayName);

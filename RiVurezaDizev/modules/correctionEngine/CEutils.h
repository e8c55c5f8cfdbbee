#pragma once

#include <string>

/// Starts the correction engine once per process; true when it runs.
bool initializeEngine(const std::string& text1 = std::string(), const std::string& text2 = std::string(),
                      const std::string& text3 = std::string(), const std::string& text4 = std::string(),
                      const std::string& text5 = std::string());
/// Stops the engine if it runs.
void finalizeEngine();

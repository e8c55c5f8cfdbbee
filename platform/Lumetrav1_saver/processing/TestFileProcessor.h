#pragma once

#include "FileProcessor.h"

namespace LumetraSaver {

/// Stand-in used only when the tests ask for it: after `delayMs` it writes a
/// tiny valid output (or fails with `failCode` when that is not 0), with the
/// same naming, temporary file and cancel behaviour as the real one.
class TestFileProcessor : public IFileProcessor
{
public:
    TestFileProcessor(int delayMs, int failCode);
    SaveOutcome process(const SaveRequest& request, const std::atomic_bool& cancel,
                        const Progress& progress) override;

private:
    int m_delayMs;
    int m_failCode;
};

} // namespace LumetraSaver

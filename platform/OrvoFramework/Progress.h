#pragma once

#include <atomic>

/// A cancel test polled by long-running framework and engine work. Implement
/// Test() to answer whether the work should stop; it may be called from any
/// thread the work runs on, often, so keep it cheap and thread-safe.
class Testable
{
public:
    /// True when the work should stop.
    virtual bool Test() = 0;
    virtual ~Testable() = default;
};

namespace Orvo {

using ::Testable;

/// Handed to every long framework or engine call: the work polls
/// IsCancelled() between steps and stops early when it is true, and reports
/// how far it got. A Progress does not own its cancel test.
class Progress
{
public:
    /// `cancelTest` may be null (never cancelled); it must outlive the Progress.
    explicit Progress(Testable* cancelTest = nullptr) : m_cancelTest(cancelTest) {}
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    /// Polls the cancel test. Once true, stays true for this Progress, so a
    /// stop seen by one step is seen by every later step.
    bool IsCancelled();

    /// Null-safe poll for the framework's own loops.
    static bool IsCancelled(Progress* progress) { return progress && progress->IsCancelled(); }

    /// Fraction done, 0 to 1 (values outside are clamped).
    void SetFraction(double fraction);
    double GetFraction() const { return m_fraction.load(); }

private:
    Testable* m_cancelTest;
    std::atomic<bool> m_cancelled{false};
    std::atomic<double> m_fraction{0.0};
};

} // namespace Orvo

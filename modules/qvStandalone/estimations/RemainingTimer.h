#pragma once

#include <QString>

#include <functional>
#include <memory>

/// Turns the progress of a running operation into a remaining time: the
/// elapsed time per percent of progress, smoothed over successive queries,
/// optionally blended with an up-front estimate, and said as a sentence.
class CRemainingTimer
{
public:
    /// `monotonicMs` replaces the steady clock (milliseconds from any fixed
    /// point); tests give their own.
    explicit CRemainingTimer(std::function<qint64()> monotonicMs = nullptr);
    ~CRemainingTimer();
    CRemainingTimer(const CRemainingTimer&) = delete;
    CRemainingTimer& operator=(const CRemainingTimer&) = delete;

    /// Starts timing once; nothing while already started.
    void start(double progress);
    /// Forgets the timing, so that the next start begins anew.
    void reset();
    /// Records new progress in percent (0 to 100).
    void setProgress(double percent);
    qint64 remainingMs();
    qint64 elapsedMs() const;
    bool isStarted() const;
    double progress() const;

    /// Lets the measurement take over from the estimate within the first
    /// (at most 30) seconds.
    static qint64 blendWithEstimate(qint64 measuredMs, qint64 estimatedMs, qint64 elapsedMs);
    /// The remaining time as a sentence; empty for a negative time.
    static QString remainingText(qint64 ms);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

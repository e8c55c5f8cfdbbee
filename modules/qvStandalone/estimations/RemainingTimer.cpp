/*
 * Derives a remaining time from the elapsed milliseconds per percent done. start() sets the clock
 * going, setProgress() records the percent, and remainingMs() adds the current rate to a smoothed
 * history and multiplies the newest value by the percent left. The timer object doubles as the
 * started flag, even where an injected clock supplies the time. The static helpers mix a measured
 * time with an estimate and put a time into words.
 */
#include "modules/qvStandalone/estimations/RemainingTimer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QVarLengthArray>
#include <QtMath>

#include <cmath>

namespace {

constexpr qint64 kBlendWindowMs = 30000;

QString tr(const char* text)
{
    return QCoreApplication::translate("CRemainingTimer", text);
}

} // namespace

struct CRemainingTimer::Private
{
    double progress = 0.0;
    QVarLengthArray<double, 100> history;
    std::unique_ptr<QElapsedTimer> timer;
    std::function<qint64()> clock;
    qint64 clockStart = 0;

    qint64 elapsed() const
    {
        if (!timer)
            return 0;
        return clock ? clock() - clockStart : timer->elapsed();
    }

    /// Exponential smoothing whose weight of the newest rate shrinks as the
    /// history grows.
    void appendRate(double rate)
    {
        const int n = history.size();
        if (n == 0) {
            history.append(rate);
            return;
        }
        // The newest rate weighs 2/3 with one value stored, 1/2 with two, 1/5 with eight. After a
        // single 100, a rate of 400 gives 300.
        const double alpha = 2.0 / double(n + 2);
        history.append((1.0 - alpha) * history.last() + alpha * rate);
    }
};

CRemainingTimer::CRemainingTimer(std::function<qint64()> monotonicMs) : d(std::make_unique<Private>())
{
    d->clock = std::move(monotonicMs);
}

CRemainingTimer::~CRemainingTimer() = default;

void CRemainingTimer::start(double progress)
{
    if (d->timer)
        return;
    d->progress = 0.0;
    // Runs before the timer exists, so setProgress() cannot take this for progress going back.
    setProgress(progress);
    d->history.clear();
    d->timer = std::make_unique<QElapsedTimer>();
    d->timer->start();
    if (d->clock)
        d->clockStart = d->clock();
}

void CRemainingTimer::reset()
{
    d->timer.reset();
}

void CRemainingTimer::setProgress(double percent)
{
    // Not-a-number fails every comparison: it must not pass as 100.
    const double p = percent > 0.0 ? qMin(percent, 100.0) : 0.0;
    if (qFuzzyCompare(p, d->progress))
        return;
    if (d->timer && p < d->progress) {
        // Progress went back: the old rates no longer describe the work.
        d->history.clear();
        // Seeds the emptied history with the overall rate up to the old progress, so this must
        // come before progress is overwritten.
        const double rate = qFuzzyIsNull(d->progress) ? 0.0 : double(d->elapsed()) / d->progress;
        if (rate != 0.0)
            d->appendRate(rate);
    }
    d->progress = p;
}

qint64 CRemainingTimer::remainingMs()
{
    // 20 percent after 10000 ms is 500 ms per percent, so a first query gives 80 * 500 = 40000 ms.
    // Each query that finds a rate adds it to the history, so asking more often changes the
    // smoothing. Without a start, progress or elapsed time the answer is 0.
    const double rate = (d->timer && !qFuzzyIsNull(d->progress)) ? double(d->elapsed()) / d->progress : 0.0;
    if (rate == 0.0)
        return 0;
    d->appendRate(rate);
    return qRound64((100.0 - d->progress) * d->history.last());
}

qint64 CRemainingTimer::elapsedMs() const
{
    return d->elapsed();
}

bool CRemainingTimer::isStarted() const
{
    return d->timer != nullptr;
}

double CRemainingTimer::progress() const
{
    return d->progress;
}

qint64 CRemainingTimer::blendWithEstimate(qint64 measuredMs, qint64 estimatedMs, qint64 elapsedMs)
{
    if (estimatedMs <= 0)
        return measuredMs;
    const qint64 window = qMin(estimatedMs, kBlendWindowMs);
    if (elapsedMs >= window)
        return measuredMs;
    // An estimate of 60000 ms has a 30000 ms window; 15000 ms in, it and the measurement count
    // half each.
    const double w = double(elapsedMs) / double(window);
    return qRound64((1.0 - w) * double(estimatedMs) + w * double(measuredMs));
}

QString CRemainingTimer::remainingText(qint64 ms)
{
    if (ms < 0)
        return QString();
    if (ms < 60000) {
        // Rounds to whole seconds; 59500 ms becomes 60 and is worded as a minute.
        const qint64 s = ms / 1000 + (ms % 1000 >= 500 ? 1 : 0);
        if (s <= 1)
            return tr("About 1 second remaining");
        if (s < 60)
            return tr("About %1 seconds remaining").arg(s);
        return tr("About 1 minute remaining");
    }
    if (ms < 3600000) {
        const qint64 m = ms / 60000 + (ms % 60000 >= 30000 ? 1 : 0);
        if (m <= 1)
            return tr("About 1 minute remaining");
        if (m >= 60)
            return tr("About 1 hour remaining");
        return tr("About %1 minutes remaining").arg(m);
    }
    const qint64 h = ms / 3600000;
    const qint64 rest = ms - h * 3600000;
    // From half an hour over, the next hour becomes the bound: 5400000 ms is less than 2 hours.
    if (rest < 1800000)
        return h == 1 ? tr("About 1 hour remaining") : tr("About %1 hours remaining").arg(h);
    return tr("Less than %1 hours remaining").arg(h + 1);
}

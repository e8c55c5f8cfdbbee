/*
 * Keeps, for a processing mode and output format, a running mean of seconds per megapixel in the
 * settings and turns it into predicted durations. A finished batch goes to updateEstimation(),
 * which weights the stored mean by the megapixels measured so far. estimateSeconds() later
 * multiplies that mean by the size of the work, and durationText() words the seconds. Both
 * directions read the store through the same plausibility checks, so a damaged figure gives way to
 * a built-in default or to an empty count.
 */
#include "modules/qvStandalone/estimations/ProcessingEstimationManager.h"

#include <UtilsDllLumetrav1/Settings.h>

#include <QCoreApplication>
#include <QMap>

#include <cmath>

namespace {

struct ProcessingEstimationEntry
{
    QString countKey;
    QString averageKey;
    double defaultSecondsPerMpx;
};

constexpr double kHqSecondsPerMpx = 0.7178847096299926;
// Noise reduction takes about four times as long as the plain mode.
constexpr double kNoiseSecondsPerMpx = 2.8715388385199705;

// Keyed by the processing type. Built on first use and not changed after, so iterators into it
// stay valid.
const QMap<int, ProcessingEstimationEntry>& estimationTable()
{
    static const QMap<int, ProcessingEstimationEntry> table = {
        {0,
         {QStringLiteral("ProcessingEstimationRawHQCountMPX"),
          QStringLiteral("ProcessingEstimationRawHqAvgTimePerMPX"), kHqSecondsPerMpx}},
        {1,
         {QStringLiteral("ProcessingEstimationRawStillaCountMPX"),
          QStringLiteral("ProcessingEstimationRawStillaAvgTimePerMPX"), kNoiseSecondsPerMpx}},
        {2,
         {QStringLiteral("ProcessingEstimationRawNoctisCountMPX"),
          QStringLiteral("ProcessingEstimationRawNoctisAvgTimePerMPX"), kNoiseSecondsPerMpx}},
    };
    return table;
}

// No machine takes this long for a megapixel, and no user processes this
// many; larger stored figures were not measured here.
constexpr double kMaxSecondsPerMpx = 1e6;
constexpr double kMaxCountMpx = 1e12;

/// The stored average, or the mode's default when the store holds no
/// plausible one (edited by hand, or damaged): every batch folds the old
/// average into the new one, so a NaN or a negative would stay for good.
double storedAverage(const ORVO_Lumetrav1::CSettings& settings, const QString& key, double fallback)
{
    const double average = settings.value(key, fallback).toDouble();
    return std::isfinite(average) && average > 0.0 && average <= kMaxSecondsPerMpx ? average : fallback;
}

/// The stored count of megapixels measured, 0 when none is plausible.
double storedCount(const ORVO_Lumetrav1::CSettings& settings, const QString& key)
{
    // A count of 0 gives the old mean no weight, so the next batch starts the mean afresh.
    const double count = settings.value(key, 0.0).toDouble();
    return std::isfinite(count) && count > 0.0 && count <= kMaxCountMpx ? count : 0.0;
}

QString tr(const char* text)
{
    return QCoreApplication::translate("CProcessingEstimationManager", text);
}

} // namespace

QString CProcessingEstimationManager::countKey(int processingType, int outputFormat)
{
    // The format number is appended to the prefix: type 1 with format 2 gives
    // ProcessingEstimationRawStillaCountMPX2.
    const auto found = estimationTable().constFind(processingType);
    return found == estimationTable().constEnd() ? QString()
                                                 : found->countKey + QString::number(outputFormat);
}

QString CProcessingEstimationManager::averageKey(int processingType, int outputFormat)
{
    const auto found = estimationTable().constFind(processingType);
    return found == estimationTable().constEnd() ? QString()
                                                 : found->averageKey + QString::number(outputFormat);
}

double CProcessingEstimationManager::estimateSeconds(double megapixels, int processingType, int outputFormat)
{
    const auto found = estimationTable().constFind(processingType);
    if (found == estimationTable().constEnd())
        return 0.0;
    return storedAverage(ORVO_Lumetrav1::CSettings(), averageKey(processingType, outputFormat),
                         found->defaultSecondsPerMpx) *
           megapixels;
}

void CProcessingEstimationManager::updateEstimation(double megapixels, double seconds, int processingType,
                                                    int outputFormat)
{
    const auto found = estimationTable().constFind(processingType);
    // Written as negated comparisons so that a NaN is turned away too.
    if (found == estimationTable().constEnd() || !(megapixels > 0.0) || !(seconds > 0.0))
        return;
    ORVO_Lumetrav1::CSettings settings;
    const QString countName = countKey(processingType, outputFormat);
    const QString averageName = averageKey(processingType, outputFormat);
    const double count = storedCount(settings, countName);
    settings.setValue(countName, count + megapixels);
    const double average = storedAverage(settings, averageName, found->defaultSecondsPerMpx);
    const double total = count + megapixels;
    // Mean weighted by megapixels: 10 at 2 s each, then 5 in 20 s, give (20 + 20) / 15, about 2.67
    // s. A first batch counts alone, because the old mean is multiplied by 0. A total too close to
    // zero stores 0, which storedAverage() rejects in favour of the default.
    const double newAverage =
        qFuzzyIsNull(total) ? 0.0 : ((seconds / megapixels) * megapixels + average * count) / total;
    settings.setValue(averageName, newAverage);
}

QString CProcessingEstimationManager::durationText(qint64 seconds)
{
    if (seconds == 1)
        return tr("About %1 second").arg(1);
    const qint64 minutes = seconds / 60;
    if (minutes == 0)
        return tr("About %1 seconds").arg(seconds);
    // Rounds to the nearest minute: 89 s gives 1, 90 s gives 2. From 3570 to 3599 s the result is
    // 60, worded as 60 minutes since hours is still 0.
    const qint64 roundedMinutes = qint64(double(seconds) / 60.0 + 0.5);
    if (roundedMinutes == 1)
        return tr("About %1 minute").arg(1);
    const qint64 hours = seconds / 3600;
    if (hours == 0)
        return tr("About %1 minutes").arg(roundedMinutes);
    const qint64 rest = seconds - hours * 3600;
    // With less than half an hour over, the full hours are named; from there on the next hour is
    // given as the upper bound. 5399 s is "About 1 hour", 5400 s is "Less than 2 hours".
    if (rest < 1800)
        return hours == 1 ? tr("About %1 hour").arg(1) : tr("About %1 hours").arg(hours);
    return tr("Less than %1 hours").arg(hours + 1);
}

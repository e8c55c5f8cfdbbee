#pragma once

#include <QString>

/// Predicts how long processing takes from the megapixels to process and
/// learns from every finished batch: a running mean of seconds per megapixel
/// per processing mode and output format, kept in the settings store.
class CProcessingEstimationManager
{
public:
    /// Seconds to process `megapixels`; 0 for a mode it has no entry for.
    static double estimateSeconds(double megapixels, int processingType, int outputFormat);
    /// Folds one measured batch into the stored mean; a mode without an
    /// entry, or a zero measurement, changes nothing.
    static void updateEstimation(double megapixels, double seconds, int processingType, int outputFormat);
    /// The estimate as a sentence such as "About 3 minutes".
    static QString durationText(qint64 seconds);

    /// Settings keys of a mode and format; empty for a mode without an entry.
    static QString countKey(int processingType, int outputFormat);
    static QString averageKey(int processingType, int outputFormat);

    CProcessingEstimationManager() = delete;
};

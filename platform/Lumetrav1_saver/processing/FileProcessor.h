#pragma once

#include "SaveRequest.h"

#include <atomic>
#include <functional>

namespace LumetraSaver {

/// Turns one request into one output file. Runs on a worker thread; polls
/// `cancel` and reports the file's progress in percent.
class IFileProcessor
{
public:
    using Progress = std::function<void(double percent)>;

    virtual ~IFileProcessor() = default;
    /// The name the output would get now (for the "started" report); the
    /// final name can differ when another file takes it meanwhile.
    virtual QString plannedOutputPath(const SaveRequest& request) const;
    /// Never throws. A cancelled file gives code 7 and leaves nothing behind.
    virtual SaveOutcome process(const SaveRequest& request, const std::atomic_bool& cancel,
                                const Progress& progress) = 0;

    /// Destination folder of a request: its own, else the default beside the input.
    static QString destinationFolder(const SaveRequest& request);
    /// Whether a missing destination folder is made: only the default one
    /// beside the input.
    static bool mayCreateFolder(const SaveRequest& request);
    /// File extension of an output format, without the dot.
    static QString extensionFor(int outputFormat);
};

/// Raw development with LibRaw, our own finishing, Qt JPEG or libtiff DNG
/// output and Exiv2 metadata; made in memory, stored as an unnamed file
/// (else a hidden temporary one) in the destination and then named.
class RawFileProcessor : public IFileProcessor
{
public:
    struct Options
    {
        /// Room for a linear DNG source of 400 megapixels, four 16-bit
        /// samples a pixel, as the window shows one.
        unsigned maxRawMemoryMb = 3200;
        /// Free space to keep beyond the output's size.
        qint64 reserveBytes = 16 * 1024 * 1024;
    };

    RawFileProcessor();
    explicit RawFileProcessor(const Options& options);
    SaveOutcome process(const SaveRequest& request, const std::atomic_bool& cancel,
                        const Progress& progress) override;

private:
    Options m_options;
};

} // namespace LumetraSaver

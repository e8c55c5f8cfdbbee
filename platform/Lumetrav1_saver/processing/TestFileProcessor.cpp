/*
 * Imitates a slow save without decoding anything: it waits out a delay, then fails with a preset
 * code or writes a 2 by 2 pixel picture. The input check comes first, then the wait, the preset
 * failure, the folder and the output, so each early return leaves the later steps undone.
 */
#include "TestFileProcessor.h"

#include "Destination.h"
#include "DngWriter.h"
#include "PendingOutput.h"

#include <UtilsDllLumetrav1/OutputPath.h>

#include <QBuffer>
#include <QColor>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QThread>

#include <vector>

namespace LumetraSaver {

TestFileProcessor::TestFileProcessor(int delayMs, int failCode) : m_delayMs(delayMs), m_failCode(failCode) {}

SaveOutcome TestFileProcessor::process(const SaveRequest& request, const std::atomic_bool& cancel,
                                       const Progress& progress)
{
    SaveOutcome result;
    const QFileInfo input(request.inputFile);
    if (!input.isFile()) {
        result.code = SaveCode::InputNotFound;
        return result;
    }
    // Work that takes its time, cancellable at every step.
    QDeadlineTimer deadline(m_delayMs);
    // Wakes at least about every 5 ms to look at the flag. With a delay of 200 ms and 150 ms
    // remaining, progress is 25 percent; a delay of 0 skips the loop.
    while (!deadline.hasExpired()) {
        if (cancel) {
            result.code = SaveCode::Canceled;
            return result;
        }
        if (progress && m_delayMs > 0)
            progress(100.0 * (m_delayMs - deadline.remainingTime()) / m_delayMs);
        QThread::msleep(std::min<qint64>(5, std::max<qint64>(0, deadline.remainingTime())));
    }
    // Catches a cancel that came during the last sleep or with no delay at all. From here on the
    // flag is not read again.
    if (cancel) {
        result.code = SaveCode::Canceled;
        return result;
    }
    if (m_failCode != 0) {
        result.code = m_failCode;
        return result;
    }
    const QString folder = destinationFolder(request);
    result.code = Destination::prepareFolder(folder, mayCreateFolder(request));
    if (result.code != 0)
        return result;
    // Four pixels expressed in megapixels; the 12 samples below are three for each of them.
    result.decodedMpx = 4e-6;
    PendingOutput pending(folder);
    LinearImage tiny;
    tiny.width = tiny.height = 2;
    tiny.pixels.assign(12, 30000);
    std::vector<unsigned char> dngBytes;
    QByteArray jpegBytes;
    QBuffer jpegBuffer(&jpegBytes);
    jpegBuffer.open(QIODevice::WriteOnly);
    // Filled: a new image's memory holds whatever was there before.
    QImage small(2, 2, QImage::Format_RGB888);
    small.fill(QColor(117, 117, 117));
    const bool encoded = request.outputFormat == OutputFormat::Dng
                             ? DngWriter::encode(tiny, DngWriter::Info(), &dngBytes)
                             : small.save(&jpegBuffer, "jpeg");
    const bool written = encoded && pending.isValid() &&
                         (request.outputFormat == OutputFormat::Dng
                              ? pending.store(dngBytes.data(), dngBytes.size())
                              : pending.store(jpegBytes.constData(), size_t(jpegBytes.size())));
    // The final name is chosen after the bytes are stored, shortly before the commit. An empty
    // name means none was free and takes precedence over a failed write in the result code.
    const QString target = OutputPath::uniqueOutputPath(folder, input, extensionFor(request.outputFormat));
    if (!written || target.isEmpty() || !pending.commit(target)) {
        result.code = target.isEmpty() ? SaveCode::OutputFileExists : SaveCode::ProcessingError;
        return result;
    }
    if (progress)
        progress(100.0);
    result.code = SaveCode::Success;
    result.outputFile = QDir::toNativeSeparators(target);
    return result;
}

} // namespace LumetraSaver

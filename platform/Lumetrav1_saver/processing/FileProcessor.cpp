#include "FileProcessor.h"

#include "Destination.h"
#include "DngWriter.h"
#include "ImageOps.h"
#include "MetadataWriter.h"
#include "ModuleCorrection.h"
#include "PendingOutput.h"
#include "PresetReader.h"
#include "RawDecoder.h"

#include <UtilsDllLumetrav1/FileUtils.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/OutputPath.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace LumetraSaver {
namespace {

constexpr int kRenameAttempts = 100;

SaveOutcome outcome(int code, const QString& output = QString(), double mpx = 0.0)
{
    SaveOutcome result;
    result.code = code;
    result.outputFile = output;
    result.decodedMpx = mpx;
    return result;
}

/// Whether `folder` has room for `needed` bytes (or its room is unknown);
/// the log tells the figures of a refusal, which the user sees only as a
/// full disk.
bool hasRoom(const QString& folder, qint64 needed)
{
    const qint64 available = Destination::availableBytes(folder);
    if (available < 0 || available >= needed)
        return true;
    ORVO_LOG('E', "Not enough room in " << folder << ": " << available << " bytes free, about " << needed
                                        << " needed");
    return false;
}

/// The failure of a step that reads the source: a source gone (a card
/// pulled) is reported as not found, one that is there as an error.
int sourceFailureCode(const QString& input)
{
    return QFileInfo::exists(input) ? SaveCode::ProcessingError : SaveCode::InputNotFound;
}

int decodeFailureCode(RawDecoder::Status status, const QString& input)
{
    switch (status) {
    case RawDecoder::Status::Unreadable:
        return sourceFailureCode(input);
    case RawDecoder::Status::Cancelled:
        return SaveCode::Canceled;
    default:
        return SaveCode::ProcessingError;
    }
}

/// Watches a source from the reading its picture is developed from to the
/// one its metadata is copied from: a source replaced in between under its
/// name (a sync tool, a card copied again) would give an output with another
/// photo's camera and date. The source is held open meanwhile, which keeps
/// its inode number: memory cards (FAT, exFAT), some shares and FUSE file
/// systems number a file anew each time it is looked up afresh.
class SourceWatch
{
public:
    explicit SourceWatch(const QString& path)
        : m_path(QFile::encodeName(path)), m_fd(::open(m_path.constData(), O_RDONLY | O_CLOEXEC))
    {
        if (m_fd >= 0 && ::fstat(m_fd, &m_start) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~SourceWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SourceWatch(const SourceWatch&) = delete;
    SourceWatch& operator=(const SourceWatch&) = delete;

    /// Whether the name still leads to the file held, unchanged; true when
    /// it could not be held (the decoder then said why it cannot read it).
    bool unchanged() const
    {
        if (m_fd < 0)
            return true;
        struct stat named
        {
        };
        struct stat held
        {
        };
        if (::stat(m_path.constData(), &named) != 0 || ::fstat(m_fd, &held) != 0)
            return false;
        return named.st_dev == held.st_dev && named.st_ino == held.st_ino &&
               held.st_size == m_start.st_size && held.st_mtim.tv_sec == m_start.st_mtim.tv_sec &&
               held.st_mtim.tv_nsec == m_start.st_mtim.tv_nsec;
    }

private:
    const QByteArray m_path;
    int m_fd = -1;
    struct stat m_start
    {
    };
};

/// Takes away again a folder made for an output that did not come about, so
/// a failed or cancelled first photo leaves no empty output folder beside
/// the user's photos. Only an empty folder goes.
class MadeFolder
{
public:
    explicit MadeFolder(const QString& path) : m_path(QFile::encodeName(path)) {}
    ~MadeFolder()
    {
        if (!m_path.isEmpty())
            ::rmdir(m_path.constData());
    }
    MadeFolder(const MadeFolder&) = delete;
    MadeFolder& operator=(const MadeFolder&) = delete;

    void keep() { m_path.clear(); }

private:
    QByteArray m_path;
};

/// Lens correction with the request's module; a module that cannot be used
/// leaves the picture as decoded.
ModuleCorrection::Status applyModule(LinearImage& image, const QString& input, const QString& moduleFile,
                                     const std::atomic_bool& cancel)
{
    ModuleCorrection::Shot shot;
    if (!ModuleCorrection::readShot(input, &shot))
        ORVO_LOG('W', "No lens data for " << input << "; the module is applied at its own defaults");
    return ModuleCorrection::apply(image, moduleFile, shot, cancel);
}

/// The mode's finishing of the developed picture, and the camera's digital
/// zoom where the settings ask for it; `white` gets the picture's display
/// white. Answers the photo's failure code, or success.
int finishPicture(LinearImage& image, const ProcessingSettings& settings, bool mosaicDenoised,
                  const QString& input, const std::atomic_bool& cancel, int* white)
{
    // Sensors whose mosaic could not be filtered get the mode's noise
    // reduction on the developed picture. A filtered mosaic still leaves
    // colour mottle wider than its search window, which the wide colour
    // window of the same pass takes out (it measures the noise left, so
    // it works gently there); both modes then use its middle strength,
    // as the strongest one's wider brightness window smooths away the
    // fine texture the mosaic filter kept.
    if (settings.mode != ProcessingMode::HQ) {
        const bool strong = settings.mode == ProcessingMode::Noctis;
        const int strength = mosaicDenoised ? 2 : (strong ? 3 : 1);
        if (!ImageOps::reduceNoise(image, strength, cancel))
            return SaveCode::Canceled;
    }
    if (cancel)
        return SaveCode::Canceled;
    // Measured on the whole picture, as the original's render is brightened
    // before it is cut to the zoomed part: measured on that part alone, a
    // zoomed output would be lighter or darker than the original beside it.
    *white = ImageOps::whiteLevelForDisplay(image);

    if (settings.digitalZoomCrop) {
        const std::optional<double> ratio = MetadataWriter::digitalZoomRatio(input);
        if (!ratio) {
            ORVO_LOG('E', "Cannot read " << input << " again for its zoom ratio");
            return sourceFailureCode(input);
        }
        if (*ratio > 1.0) {
            const int fullWidth = image.width, fullHeight = image.height;
            image = ImageOps::cropDigitalZoom(image, *ratio);
            if (settings.scaleCropToFullSize)
                image = ImageOps::resizeBilinear(image, fullWidth, fullHeight);
        }
    }
    return SaveCode::Success;
}

/// An output's bytes before its metadata, in the form its encoder gives.
struct EncodedOutput
{
    bool isDng = false;
    std::vector<unsigned char> dng;
    QByteArray jpeg;

    unsigned char* data() { return isDng ? dng.data() : reinterpret_cast<unsigned char*>(jpeg.data()); }
    size_t size() const { return isDng ? dng.size() : size_t(jpeg.size()); }
};

/// A linear DNG in the camera's colours, or a display JPEG. The picture is
/// let go either way: it is in the encoded bytes now, and need not stay in
/// memory beside them and the metadata's copy.
bool encodeOutput(LinearImage& image, const RawDecoder::Result& decoded, const SaveRequest& request,
                  int white, EncodedOutput* out, QString* error)
{
    bool encoded = false;
    out->isDng = request.outputFormat == OutputFormat::Dng;
    if (out->isDng) {
        DngWriter::Info info;
        info.make = decoded.make;
        info.model = decoded.model;
        info.software = MetadataWriter::softwareText();
        info.baselineExposure = std::log2(65535.0 / white);
        info.colors = decoded.colors;
        transformColors(image, decoded.colors.cameraFromSrgb);
        encoded = DngWriter::encode(image, info, &out->dng, error);
    } else {
        QBuffer buffer(&out->jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(std::min(100, std::max(1, request.jpegQuality)));
        encoded = writer.write(ImageOps::toDisplayImage(image, white));
        if (!encoded)
            *error = writer.errorString();
    }
    image = LinearImage();
    return encoded;
}

/// Gives the stored output the first free name of its photo, again when
/// another file takes that name first. Answers the failure code, or success.
int nameOutput(PendingOutput& pending, const QString& folder, const QFileInfo& input, const QString& ext,
               QString* target)
{
    for (int attempt = 0; attempt < kRenameAttempts; ++attempt) {
        *target = OutputPath::uniqueOutputPath(folder, input, ext);
        if (target->isEmpty())
            return SaveCode::OutputFileExists;
        if (pending.commit(*target))
            return SaveCode::Success;
        // Taken before logging, which may set errno again.
        const int commitErrno = errno;
        if (commitErrno != EEXIST) {
            ORVO_LOG('E', "Cannot store output " << *target << ": " << strerror(commitErrno));
            return Destination::codeForWriteErrno(commitErrno);
        }
    }
    return SaveCode::OutputFileExists;
}

} // namespace

QString IFileProcessor::plannedOutputPath(const SaveRequest& request) const
{
    return QDir::toNativeSeparators(OutputPath::uniqueOutputPath(
        destinationFolder(request), QFileInfo(request.inputFile), extensionFor(request.outputFormat)));
}

QString IFileProcessor::destinationFolder(const SaveRequest& request)
{
    return request.outputDir.isEmpty()
               ? OutputPath::defaultProcessedDirFromInput(QFileInfo(request.inputFile))
               : request.outputDir;
}

bool IFileProcessor::mayCreateFolder(const SaveRequest& request)
{
    // The photo's own output folder is made with its first output. Any other
    // folder was chosen by the user and there when the batch began: gone now,
    // it may be a share or card that dropped out, and one made anew would
    // hide the outputs on the local disk under its empty mount point.
    const QString own = OutputPath::defaultProcessedDirFromInput(QFileInfo(request.inputFile));
    return QDir::cleanPath(QFileInfo(destinationFolder(request)).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(own).absoluteFilePath());
}

QString IFileProcessor::extensionFor(int outputFormat)
{
    return outputFormat == OutputFormat::Dng ? QStringLiteral("dng") : QStringLiteral("jpg");
}

RawFileProcessor::RawFileProcessor() = default;

RawFileProcessor::RawFileProcessor(const Options& options) : m_options(options) {}

SaveOutcome RawFileProcessor::process(const SaveRequest& request, const std::atomic_bool& cancel,
                                      const Progress& progress)
{
    try {
        auto report = [&](double percent) {
            if (progress)
                progress(std::min(100.0, std::max(0.0, percent)));
        };
        const QFileInfo input(request.inputFile);
        // The file is there, only not under a name that can be sent here:
        // not "missing", and nothing else would be true of it either.
        if (ORVO_Lumetrav1::isUndecodableFileName(request.inputFile)) {
            ORVO_LOG('E',
                     "Refused " << request.inputFile << ": " << ORVO_Lumetrav1::undecodableFileNameText());
            return outcome(SaveCode::ProcessingError);
        }
        if (!input.isFile())
            return outcome(SaveCode::InputNotFound);
        QFile readable(request.inputFile);
        if (!readable.open(QIODevice::ReadOnly)) {
            // There, but not to be read (its access rights): not "missing".
            ORVO_LOG('E', "Cannot read " << request.inputFile << " (" << readable.errorString() << ")");
            return outcome(sourceFailureCode(request.inputFile));
        }
        readable.close();
        if (request.outputFormat != OutputFormat::Jpeg && request.outputFormat != OutputFormat::Dng) {
            ORVO_LOG('E', "Unknown output format " << request.outputFormat << " for " << request.inputFile);
            return outcome(SaveCode::ProcessingError);
        }

        const QString folder = QDir::cleanPath(destinationFolder(request));
        bool createdFolder = false;
        const int folderCode = Destination::prepareFolder(folder, mayCreateFolder(request), &createdFolder);
        if (folderCode != 0)
            return outcome(folderCode);
        MadeFolder madeFolder(createdFolder ? folder : QString());
        const qint64 bytesPerPixel = request.outputFormat == OutputFormat::Dng ? 6 : 3;
        // A full disk is told before the photo is developed, which takes a
        // while for each photo of a batch: a quarter of the room the output
        // is checked for below, from the photo's size as the window knows it.
        if (!hasRoom(folder, qint64(std::max(0.0, request.fileMpx) * 1e6 / 4.0) * bytesPerPixel +
                                 m_options.reserveBytes))
            return outcome(SaveCode::NoSpaceLeft);

        bool presetOk = true;
        const ProcessingSettings settings =
            ProcessingSettings::fromPreset(PresetReader::read(request.presetText, &presetOk));
        if (!presetOk)
            ORVO_LOG('W', "Preset of " << request.inputFile << " is not readable; processing with defaults");

        const SourceWatch source(request.inputFile);
        RawDecoder::Result decoded = RawDecoder::decode(
            request.inputFile, settings.mode, cancel, [&](double p) { report(p * 0.6); },
            m_options.maxRawMemoryMb);
        if (decoded.status != RawDecoder::Status::Ok)
            return outcome(decodeFailureCode(decoded.status, request.inputFile));
        const double decodedMpx = decoded.image.megapixels();
        report(60);
        if (!request.moduleFile.isEmpty() && applyModule(decoded.image, request.inputFile, request.moduleFile,
                                                         cancel) == ModuleCorrection::Status::Cancelled)
            return outcome(SaveCode::Canceled);

        // Moved, not copied: most photos need no turning, and a copy would
        // hold a second whole picture in memory.
        LinearImage image = ImageOps::orient(std::move(decoded.image), decoded.flip);
        decoded.image = LinearImage();
        int white = 65535;
        const int finished =
            finishPicture(image, settings, decoded.mosaicDenoised, request.inputFile, cancel, &white);
        if (finished != SaveCode::Success)
            return outcome(finished);
        report(80);

        const qint64 expectedBytes = qint64(image.width) * image.height * bytesPerPixel;
        if (!hasRoom(folder, expectedBytes + m_options.reserveBytes))
            return outcome(SaveCode::NoSpaceLeft);

        PendingOutput pending(folder);
        if (!pending.isValid()) {
            const int openErrno = errno;
            ORVO_LOG('E', "Cannot create an output in " << folder << ": " << strerror(openErrno));
            return outcome(Destination::codeForWriteErrno(openErrno));
        }

        // The whole output, metadata included, is made in memory and then
        // stored with writes that are each checked: neither the JPEG encoder
        // nor Exiv2 reports every failed write of a file, and a full disk
        // must not leave a cut-short file that looks saved.
        const QSize outputSize(image.width, image.height);
        EncodedOutput encodedOutput;
        QString error;
        if (!encodeOutput(image, decoded, request, white, &encodedOutput, &error)) {
            ORVO_LOG('E', "Cannot encode output for " << request.inputFile << ": " << error);
            return outcome(SaveCode::ProcessingError);
        }
        if (cancel)
            return outcome(SaveCode::Canceled);
        report(90);

        MetadataWriter::Tagged tagged;
        if (!MetadataWriter::write(request.inputFile, encodedOutput.data(), encodedOutput.size(), outputSize,
                                   request.customExif,
                                   {decoded.shutter, decoded.aperture, decoded.timestamp, decoded.focalLength,
                                    decoded.make, decoded.model},
                                   &tagged, &error)) {
            ORVO_LOG('E', "Cannot write metadata for " << request.inputFile << ": " << error);
            return outcome(sourceFailureCode(request.inputFile));
        }
        if (!source.unchanged()) {
            ORVO_LOG('E', "Source " << request.inputFile << " changed while it was processed");
            return outcome(sourceFailureCode(request.inputFile));
        }
        if (cancel)
            return outcome(SaveCode::Canceled);
        if (!pending.store(tagged.data(), tagged.size())) {
            const int storeErrno = errno;
            ORVO_LOG('E', "Cannot write output for " << request.inputFile << ": " << strerror(storeErrno));
            return outcome(Destination::codeForWriteErrno(storeErrno));
        }
        // Storing syncs the file to the disk, which takes a while; a cancel
        // that came meanwhile was already acknowledged to the window, and a
        // file named now would belong to no photo.
        if (cancel)
            return outcome(SaveCode::Canceled);

        QString target;
        const int named = nameOutput(pending, folder, input, extensionFor(request.outputFormat), &target);
        if (named != SaveCode::Success)
            return outcome(named);
        madeFolder.keep();
        report(100);
        return outcome(SaveCode::Success, QDir::toNativeSeparators(target), decodedMpx);
    } catch (const std::bad_alloc&) {
        ORVO_LOG('E', "Out of memory processing " << request.inputFile);
    } catch (const std::exception& e) {
        ORVO_LOG('E', "Processing " << request.inputFile << " failed: " << e.what());
    } catch (...) {
        ORVO_LOG('E', "Processing " << request.inputFile << " failed");
    }
    return outcome(SaveCode::ProcessingError);
}

} // namespace LumetraSaver

#include "RawDecoder.h"

#include "MosaicDenoiser.h"

#include <OrvoFramework/ClassicLocale.h>
#include <OrvoFramework/Dictionary.h>
#include <OrvoFramework/Exif.h>
#include <OrvoFramework/GuardedLibRaw.h>
#include <OrvoFramework/GuardedRawStream.h>
#include <OrvoFramework/Image.h>
#include <OrvoFramework/RawDataCheck.h>
#include <OrvoFramework/RawOrientation.h>
#include <OrvoFramework/RawWhiteLevel.h>

#include <UtilsDllLumetrav1/Log.h>

#include <QFile>
#include <QFileInfo>

#include <libraw/libraw.h>

#include <algorithm>
#include <memory>

namespace LumetraSaver {
namespace {

// Share of the photosites that may sit at one extreme before the data is
// taken to be missing (stripped or truncated raws read as black or white).
constexpr double kMaxFlatShare = 0.85;

struct Callbacks
{
    const std::atomic_bool* cancel = nullptr;
    const std::function<void(double)>* progress = nullptr;
    bool dataError = false;
    int stagesSeen = 0;
    // The mosaic filter's share of the progress, and the part of it done.
    double filterShare = 0;
    double filtered = 0;

    // Stages arrive in order; each one moves the bar on a little, in the
    // room the filter leaves.
    double percent() const
    {
        return std::min(95.0, stagesSeen * 6.0) * (1.0 - filterShare) + 100.0 * filterShare * filtered;
    }
};

void onDataError(void* data, const char* file, int offset)
{
    auto* callbacks = static_cast<Callbacks*>(data);
    callbacks->dataError = true;
    ORVO_LOG('W', "Raw data error in " << (file ? file : "") << " at " << offset);
}

int onProgress(void* data, LibRaw_progress stage, int iteration, int expected)
{
    auto* callbacks = static_cast<Callbacks*>(data);
    if (callbacks->progress && *callbacks->progress && iteration == 0) {
        ++callbacks->stagesSeen;
        (*callbacks->progress)(callbacks->percent());
    }
    return callbacks->cancel && callbacks->cancel->load() ? 1 : 0;
}

RawDecoder::Status statusOf(int code)
{
    switch (code) {
    case LIBRAW_FILE_UNSUPPORTED:
        return RawDecoder::Status::NotRaw;
    case LIBRAW_CANCELLED_BY_CALLBACK:
        return RawDecoder::Status::Cancelled;
    case LIBRAW_UNSUFFICIENT_MEMORY:
    case LIBRAW_MEMPOOL_OVERFLOW:
    case LIBRAW_TOO_BIG:
        return RawDecoder::Status::OutOfMemory;
    default:
        return RawDecoder::Status::Corrupt;
    }
}

// True when the unpacked photosites look like absent data: nearly all at
// zero or at one value (the maximum), as stripped and cut files give.
bool rawDataLooksEmpty(const LibRaw& raw)
{
    const libraw_rawdata_t& data = raw.imgdata.rawdata;
    const libraw_image_sizes_t& sizes = raw.imgdata.sizes;
    const ushort* samples = nullptr;
    size_t count = 0;
    size_t stride = 1;
    if (data.raw_image) {
        samples = data.raw_image;
        count = size_t(sizes.raw_pitch / 2) * sizes.raw_height;
    } else if (data.color3_image) {
        samples = &data.color3_image[0][0];
        count = size_t(sizes.raw_pitch / 6) * sizes.raw_height * 3;
    } else if (data.color4_image) {
        samples = &data.color4_image[0][0];
        count = size_t(sizes.raw_pitch / 8) * sizes.raw_height * 4;
    } else if (data.float_image || data.float3_image || data.float4_image) {
        return false;
    }
    if (!samples || count == 0)
        return true;
    // A sparse sample is enough to see a flat file.
    stride = std::max<size_t>(1, count / 2000000);
    std::vector<uint32_t> histogram(65536, 0);
    size_t seen = 0;
    for (size_t i = 0; i < count; i += stride, ++seen)
        ++histogram[samples[i]];
    const uint32_t largest = *std::max_element(histogram.begin(), histogram.end());
    return seen == 0 || double(largest) / double(seen) > kMaxFlatShare;
}

// The unpacked photosites of a colour filter pattern that repeats every two
// rows and columns, with one colour on two sites of the cell, filtered in
// place. Other sensors (three-colour, X-Trans, linear data) are left as they are.
MosaicDenoiser::Result denoiseMosaic(LibRaw& raw, ProcessingMode mode, const std::atomic_bool& cancel,
                                     const std::function<void(double)>& progress)
{
    const libraw_iparams_t& id = raw.imgdata.idata;
    const libraw_image_sizes_t& sizes = raw.imgdata.sizes;
    const libraw_colordata_t& colour = raw.imgdata.color;
    if (!raw.imgdata.rawdata.raw_image || id.filters < 1000 || id.colors < 3 || sizes.width < 2 ||
        sizes.height < 2 || sizes.raw_pitch < 2 * (sizes.left_margin + sizes.width) ||
        sizes.raw_height < sizes.top_margin + sizes.height)
        return MosaicDenoiser::Result::NotApplicable;
    auto fc = [&](int row, int col) { return int(id.filters >> ((((row << 1) & 14) | (col & 1)) << 1) & 3); };
    for (int row = 2; row < 8; ++row)
        for (int col = 0; col < 2; ++col)
            if (fc(row, col) != fc(row % 2, col))
                return MosaicDenoiser::Result::NotApplicable;

    MosaicView view;
    view.stride = sizes.raw_pitch / 2;
    view.data = raw.imgdata.rawdata.raw_image + size_t(sizes.top_margin) * view.stride + sizes.left_margin;
    view.width = sizes.width & ~1;
    view.height = sizes.height & ~1;
    view.white = float(colour.maximum);
    for (int k = 0; k < 4; ++k) {
        const int row = k / 2, col = k % 2, c = fc(row, col);
        float black = float(colour.black) + float(colour.cblack[c]);
        if (colour.cblack[4] > 0 && colour.cblack[5] > 0 && colour.cblack[4] * colour.cblack[5] <= 4096 - 6)
            black += float(
                colour.cblack[6 + (row % colour.cblack[4]) * colour.cblack[5] + col % colour.cblack[5]]);
        view.black[k] = black;
        // Green is colour 1, or 3 where LibRaw tells the two greens apart.
        if (c == 1 || c == 3) {
            if (view.twinA < 0)
                view.twinA = k;
            else if (view.twinB < 0)
                view.twinB = k;
        }
    }
    if (view.twinB < 0 || !(view.white > 0))
        return MosaicDenoiser::Result::NotApplicable;
    return MosaicDenoiser::denoise(view,
                                   mode == ProcessingMode::Noctis ? MosaicDenoiser::Strength::Strong
                                                                  : MosaicDenoiser::Strength::Light,
                                   cancel, progress);
}

/// The turn the program gives the photo where it shows it: the orientation
/// of the file's EXIF, LibRaw's where the EXIF has none. LibRaw reads the
/// tag's value modulo 8, so a 0 (as stored) came out turned and mirrored, and
/// other values past 8 turned in ways the program never showed them.
int shownFlip(const QString& path, int librawFlip)
{
    static const Orvo::Dictionary options{{Orvo::kImageLoadOptionEXIFData, true}};
    Orvo::Exif exif;
    Orvo::LoadStatus status;
    if (!exif.Load(QFile::encodeName(path).toStdString(), -1, options, status, nullptr) ||
        !exif.HasValue(Orvo::Exif::kMetaDataOrientationKey))
        return librawFlip;
    return Orvo::FlipFromExifOrientation(exif.GetValue(Orvo::Exif::kMetaDataOrientationKey).AsUInt());
}

} // namespace

RawDecoder::Result RawDecoder::decode(const QString& path, ProcessingMode mode,
                                      const std::atomic_bool& cancel,
                                      const std::function<void(double)>& progress, unsigned maxRawMemoryMb)
{
    const Orvo::ClassicLocaleScope classic;
    Result result;
    // Every failure names its reason in the log: the batch itself only
    // reports that the photo could not be processed. A cancel is the user's
    // doing, no error; the queue logs it.
    auto refuse = [&](Status status, const QString& message) {
        result.status = status;
        result.message = message;
        result.image = LinearImage();
        if (status != Status::Cancelled)
            ORVO_LOG('E', "Cannot decode " << path << " (" << result.message << ")");
        return result;
    };
    const QFileInfo info(path);
    if (!info.isFile() || !QFile(path).open(QIODevice::ReadOnly))
        return refuse(Status::Unreadable, QStringLiteral("cannot read the file"));

    // Declared first: the decoder reads from it until its own end.
    Orvo::GuardedFileStream stream(QFile::encodeName(path).constData());
    // The LibRaw object is far too large for a thread's stack.
    auto raw = std::make_unique<Orvo::GuardedLibRaw>(LIBRAW_OPTIONS_NONE);
    Callbacks callbacks;
    // Set before the first stage, so that the bar never goes back.
    callbacks.filterShare = mode == ProcessingMode::HQ ? 0.0 : mode == ProcessingMode::Noctis ? 0.8 : 0.45;
    callbacks.cancel = &cancel;
    callbacks.progress = &progress;
    raw->set_dataerror_handler(&onDataError, &callbacks);
    raw->set_progress_handler(&onProgress, &callbacks);

    libraw_output_params_t& params = raw->imgdata.params;
    params.max_raw_memory_mb = maxRawMemoryMb;

    auto fail = [&](int code, const char* step) {
        raw->recycle();
        return refuse(statusOf(code), QString::fromLatin1(step) + QStringLiteral(": ") +
                                          QString::fromUtf8(libraw_strerror(code)));
    };

    int code = stream.valid() ? raw->open_datastream(&stream) : LIBRAW_IO_ERROR;
    if (code != LIBRAW_SUCCESS)
        return fail(code, "open");
    result.flip = shownFlip(path, raw->imgdata.sizes.flip);
    result.make = QString::fromUtf8(raw->imgdata.idata.make);
    result.model = QString::fromUtf8(raw->imgdata.idata.model);
    // LibRaw names a DNG without camera tags "DNG": a placeholder, not a camera to write into outputs.
    if (raw->imgdata.idata.dng_version != 0 && result.make == QLatin1String("DNG") && result.model.isEmpty())
        result.make.clear();
    result.iso = raw->imgdata.other.iso_speed;
    result.shutter = raw->imgdata.other.shutter;
    result.aperture = raw->imgdata.other.aperture;
    result.focalLength = raw->imgdata.other.focal_len;
    result.timestamp = qint64(raw->imgdata.other.timestamp);

    std::string why;
    if (!Orvo::RawDataFitsFile(*raw, info.size(), why))
        return refuse(Status::Corrupt, QString::fromStdString(why));

    code = raw->unpack();
    if (code != LIBRAW_SUCCESS)
        return fail(code, "unpack");
    if (callbacks.dataError || raw->error_count() > 0 || rawDataLooksEmpty(*raw))
        return refuse(Status::Corrupt, QStringLiteral("raw data missing or damaged"));

    // Linear 16-bit sRGB; white balance as shot; orientation left to us.
    params.user_flip = 0;
    params.output_bps = 16;
    params.output_color = 1;
    params.gamm[0] = 1.0;
    params.gamm[1] = 1.0;
    params.no_auto_bright = 1;
    params.use_camera_wb = 1;
    params.use_camera_matrix = 1;
    params.highlight = 0;
    Orvo::KeepStatedWhiteLevel(*raw);
    // Every mode demosaics with AHD and leaves LibRaw's own noise filters
    // off. This LibRaw corrupts the picture when DHT demosaicing meets its
    // wavelet denoising (a false-colour, half-width copy of the scene over the
    // top of the frame), and its wavelet, FBDD and median filters work on
    // data that is already interpolated or scaled, where the sensor's noise
    // law is lost; the quieter modes filter the mosaic themselves instead.
    params.user_qual = 3;
    params.threshold = 0;
    params.fbdd_noiserd = 0;
    params.med_passes = 0;
    if (mode != ProcessingMode::HQ) {
        // The filter takes most of a quiet mode's decoding time (measured:
        // four fifths in Noctis, nearly half in Stilla); without its own
        // progress the bar would stand still for it.
        std::function<void(double)> filterProgress;
        if (progress)
            filterProgress = [&](double done) {
                callbacks.filtered = done;
                progress(callbacks.percent());
            };
        const auto outcome = denoiseMosaic(*raw, mode, cancel, filterProgress);
        if (outcome == MosaicDenoiser::Result::Cancelled)
            return fail(LIBRAW_CANCELLED_BY_CALLBACK, "noise reduction");
        result.mosaicDenoised = outcome == MosaicDenoiser::Result::Done;
        // A mosaic left as it is gives the filter's room back to the
        // development, which then moves the bar stage by stage as in HQ; a
        // jump over the room would make the remaining time climb again.
        if (result.mosaicDenoised)
            callbacks.filtered = 1.0;
        else
            callbacks.filterShare = 0;
    }

    // The daylight balance the decoder takes from the camera's matrix; the
    // development replaces these figures with the balance it applied.
    const float daylight[3] = {raw->imgdata.color.pre_mul[0], raw->imgdata.color.pre_mul[1],
                               raw->imgdata.color.pre_mul[2]};
    code = raw->dcraw_process();
    if (code != LIBRAW_SUCCESS)
        return fail(code, "process");
    if (callbacks.dataError || raw->error_count() > 0)
        return refuse(Status::Corrupt, QStringLiteral("raw data damaged"));
    if (raw->imgdata.idata.colors == 3) {
        if (const auto colors =
                CameraColors::fromDecoder(raw->imgdata.color.rgb_cam, raw->imgdata.color.pre_mul, daylight))
            result.colors = *colors;
    }

    // LibRaw copies the developed picture straight into ours: going through
    // its own memory image would fill and fault in one more picture-sized
    // buffer and copy it again.
    int width = 0, height = 0, colors = 0, bits = 0;
    raw->get_mem_image_format(&width, &height, &colors, &bits);
    // A monochrome sensor develops to one colour, which becomes grey RGB.
    if ((colors != 3 && colors != 1) || bits != 16 || width <= 0 || height <= 0)
        return refuse(Status::Corrupt, QStringLiteral("unexpected output layout"));
    try {
        result.image.pixels.resize(size_t(width) * size_t(height) * 3);
    } catch (const std::bad_alloc&) {
        return refuse(Status::OutOfMemory, QStringLiteral("no memory for the developed picture"));
    }
    uint16_t* pixels = result.image.pixels.data();
    code = raw->copy_mem_image(pixels, width * colors * int(sizeof(uint16_t)), 0);
    if (code != LIBRAW_SUCCESS)
        return fail(code, "output");
    if (colors == 1) {
        // From the end, so that no grey value is overwritten before it is spread.
        for (size_t i = size_t(width) * size_t(height); i-- > 0;)
            pixels[3 * i] = pixels[3 * i + 1] = pixels[3 * i + 2] = pixels[i];
    }
    // One value throughout is no photo, whatever the photosites held: a
    // white level at or below the black level clips every one of them.
    const size_t samples = size_t(width) * size_t(height) * 3;
    if (std::all_of(pixels, pixels + samples, [first = pixels[0]](uint16_t value) { return value == first; }))
        return refuse(Status::Corrupt, QStringLiteral("decoded image holds no picture"));
    result.image.width = width;
    result.image.height = height;
    if (progress)
        progress(100.0);
    result.status = Status::Ok;
    return result;
}

} // namespace LumetraSaver

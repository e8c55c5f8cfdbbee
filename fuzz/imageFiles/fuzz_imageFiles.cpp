// Reads each input as a file of a folder the user added: the first byte picks
// the extension (among those the scanner and the loaders accept), the rest is
// the file. Then, as the window does:
//   the scanner: suffix, engine support check, full EXIF, capture date and the
//     values an item shows, as a source and as a processed output;
//   the thumbnail: the format from the header, a small load fitted to the
//     thumbnail's side with the EXIF from the raw headers, size check, a
//     render turned as the EXIF says;
//   the preview: the engine support check, a full load, size check and a
//     render of the turned, cropped picture.
//
// Seeds (seeds/, each a selector byte then the file), all made for the
// purpose: made_* are small DNGs written with tests/support/DngFixture
// (mosaic, strips, big-endian, linear, float, monochrome, lossy, turned, with
// a whole or a cut JPEG preview) and JPEGs and a TIFF saved by Qt; exif_* put
// a hand-built EXIF block (camera, dates, exposure, orientation) into that
// JPEG or a bare TIFF; magic_* are the first bytes of each raw layout the
// format detection tells apart, before that EXIF block where the layout
// allows one. Run with -max_len=65536.

#include "RiVurezaDizev/modules/correctionEngine/CEExifUtils.h"
#include "RiVurezaDizev/modules/correctionEngine/CEParams.h"
#include "RiVurezaDizev/modules/correctionEngine/CEPixelData.h"
#include "RiVurezaDizev/modules/correctionEngine/CESupportedFileFormat.h"
#include "RiVurezaDizev/modules/correctionEngine/OrvoImageWrapper.h"
#include "fuzz/FuzzSupport.h"
#include "modules/qvStandalone/utils/qvUtils.h"

#include <OrvoCorrectionEngine/Agent.h>
#include <OrvoCorrectionEngine/Engine.h>
#include <OrvoCorrectionEngine/Target.h>
#include <OrvoFramework/Dictionary.h>
#include <OrvoFramework/Exception.h>
#include <OrvoFramework/Exif.h>
#include <OrvoFramework/Image.h>
#include <OrvoFramework/PixelData.h>
#include <OrvoFramework/Progress.h>
#include <OrvoFramework/Value.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// Every extension a scanned or previewed file may carry; upper case too, as
// cameras name them.
const char* const kExtensions[] = {"jpg", "jpeg", "jpe", "tif", "tiff", "dng", "orvo", "cr2",
                                   "cr3", "crw",  "nef", "mrw", "arw",  "raf", "pef",  "orf",
                                   "ori", "rw2",  "rwl", "nrw", "srw",  "3fr", "thm",  "png"};
constexpr int kExtensionCount = int(sizeof(kExtensions) / sizeof(kExtensions[0]));
constexpr int kThumbnailSide = 700;

QString g_folder;
quint64 g_serial = 0;

void readItemValues(const std::shared_ptr<const Orvo::Exif>& exif)
{
    using Orvo::Exif;
    exifDateTime(exif);
    exif->GetValue(Exif::kMetaDataMakerKey).AsCStr();
    exif->GetValue(Exif::kMetaDataModelKey).AsString();
    exif->GetValue(Exif::kMetaDataSoftwareKey).AsString();
    exif->GetValue(Exif::kMetaDataIsoSpeedRatingKey).AsUInt();
    exif->GetValue(Exif::kMetaDataExposureTimeKey).AsDouble();
    exif->GetValue(Exif::kMetaDataApertureKey).AsDouble();
    exif->GetValue(Exif::kMetaDataExposureBiasKey).AsDouble();
    exif->GetValue(Exif::kMetaDataMeteringModeKey).AsUInt();
    exif->GetValue("M:16").IsNumber();
    exif->GetValue(Exif::kMetaDataOrvoImageHeightKey).AsUInt();
    exif->GetValue(Exif::kMetaDataOrvoImageWidthKey).AsUInt();
    exif->GetValue(Exif::kMetaDataExifImageWidthKey).AsUInt();
    exif->GetValue(Exif::kMetaDataLensModelKey).AsString();
    exif->GetValue(Exif::kMetaDataHasExtraFramesKey).AsBool();
    double zoom = 0;
    isDigitallyZoomed(exif, &zoom);
    CeUtils::exposureProgramFlags(exif);
    CeUtils::sceneCaptureTypeFlags(exif);
    CeUtils::rawMakerKind(exif);
    Orvo::IsLinearDngImage(exif->GetInternalExif());
}

/// What the scanner does with a file of a watched folder.
void scan(const QFileInfo& file)
{
    if (!isSupportedSuffix(file) &&
        !outputFormatExtensions().contains('.' + file.suffix(), Qt::CaseInsensitive))
        return;
    std::shared_ptr<const Orvo::Exif> exif;
    if (isAcceptedImageFile(file, exif))
        readItemValues(exif);
    std::shared_ptr<const Orvo::Exif> output;
    if (isAcceptedOutputFormatFile(file, output)) {
        readItemValues(output);
        if (exif)
            isProcessedOutputOf(*exif, *output);
    }
}

/// Renders a loaded image as the preview pane and the thumbnail task do:
/// turned, auto-cropped.
void render(Orvo::Image* image, int quarterTurns, Orvo::Progress* progress)
{
    Orvo::Agent agent(image);
    Orvo::Dictionary parameters;
    parameters.SetValueForKey(CEParams::kOutputRotation.stdString(), quarterTurns);
    parameters.SetValueForKey(CEParams::kCropAuto.stdString(), true);
    parameters.SetValueForKey(CEParams::kCropActive.stdString(), true);
    parameters.SetValueForKey(CEParams::kKeystoningKeepOriginalSize.stdString(), false);
    Orvo::Target* target = agent.AddTarget(3, parameters, nullptr);
    if (!target)
        return;
    int width = 0, height = 0;
    if (target->ComputeScaledOutputSize(0, width, height)) {
        CEPixelData buffer(width, height, 1, kPixelFormatScreenDefault);
        if (!buffer.isNull() && !buffer.pixelData()->IsInvalid())
            target->ComputeScaledOutputImage(0, *buffer.pixelData(), progress);
    }
    agent.RemoveTarget(target->GetName());
}

/// The thumbnail task's load.
void thumbnail(const QFileInfo& file, Orvo::Progress* progress)
{
    const CEFileType type = fileTypeOf(file);
    if (type == -1)
        return;
    const ImageLoadFlags flags = type == 0 ? kLoadFlagReport : (kLoadFlagReport | kLoadFlagCheckOutput);
    QString error;
    std::unique_ptr<COrvoImageWrapper> wrapper(createImageWrapper(
        file.absoluteFilePath(), flags, kLoadKindSmall, type, progress, &error, kThumbnailSide));
    if (!wrapper)
        return;
    render(wrapper->image(), wrapper->rotation(), progress);
}

/// The preview pane's load and render.
void preview(const QFileInfo& file, Orvo::Progress* progress)
{
    const CEString path(file.absoluteFilePath());
    if (!checkImageSupported(path, false))
        return;
    int fileFormat = -1;
    Orvo::Image* image =
        loadEngineImage(path, kLoadFlagCheckSupport, kLoadKindFullDefault, progress, fileFormat);
    if (!image)
        return;
    if (!checkImageProcessable(image, kLoadKindFullDefault, fileFormat, false, false)) {
        image->Release();
        return;
    }
    COrvoImageWrapper wrapper(image, file.absoluteFilePath(), fileFormat);
    const std::shared_ptr<const Orvo::Exif> exif = wrapper.exif();
    const unsigned orientation = exif ? exif->GetValue(Orvo::Exif::kMetaDataOrientationKey).AsUInt() : 0;
    render(image, orientation > 8 ? 0 : CeUtils::exifOrientationToQuarterTurns(exif), progress);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const QString home = LumFuzz::isolateProfile();
    // The raw decoder's OpenMP threads spin between regions: on 2 workers
    // that time goes to spinning, not to inputs.
    setenv("OMP_NUM_THREADS", "1", 1);
    setenv("OMP_WAIT_POLICY", "passive", 1);
    LumFuzz::startApplication<QGuiApplication>("fuzz_imageFiles");
    g_folder = home + QStringLiteral("/photos");
    if (!QDir().mkpath(g_folder))
        abort();
    Orvo::Engine::Configuration configuration;
    configuration.kind = 2;
    if (!Orvo::Engine::Initialize(configuration))
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int selector = data[0];
    QString extension = QString::fromLatin1(kExtensions[selector % kExtensionCount]);
    if (selector / kExtensionCount % 2)
        extension = extension.toUpper();
    // A new name each time: the framework remembers what it read of a path.
    const QString path = QStringLiteral("%1/IMG_%2.%3").arg(g_folder).arg(++g_serial).arg(extension);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            abort();
        file.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
    }
    const QFileInfo info(path);
    Orvo::Progress progress;
    try {
        scan(info);
        thumbnail(info, &progress);
        preview(info, &progress);
    } catch (const Orvo::Exception&) {
        // The framework's own failures (memory): the window drops the file.
    }
    QFile::remove(path);
    return 0;
}

/*
 * Decides from a file's headers and metadata whether the engine takes an image, and derives the
 * body number that the black list and the calibration check share. IsImageSupported runs its
 * checks in a fixed order: engine running, file present, format known, metadata readable, then the
 * raw decoder or Qt's reader, and the black list last. The first check that fails gives the
 * answer, so a damaged image of a listed body is reported as damaged.
 */
#include "OrvoCorrectionEngine/ImageSupport.h"

#include <OrvoFramework/Dictionary.h>
#include <OrvoFramework/Exif.h>
#include <OrvoFramework/FileFormat.h>
#include <OrvoFramework/Image.h>
#include <OrvoFramework/Value.h>

#include <QFileInfo>
#include <QImageReader>
#include <QString>

namespace Orvo {
namespace Engine {
namespace {

std::string normalized(const std::string& text)
{
    return QString::fromStdString(text).trimmed().toUpper().toStdString();
}

bool isDng(int format)
{
    return format == kFileFormatDNG || format == kFileFormatLinearDNG || format == kFileFormatORVO;
}

bool isBlacklisted(const Exif& exif)
{
    const BodyType body = BodyTypeForCamera(exif.GetValue(Exif::kMetaDataMakerKey).AsString(),
                                            exif.GetValue(Exif::kMetaDataModelKey).AsString());
    // Without maker and model there is no body to look up, so such images count as not listed.
    if (body == 0)
        return false;
    return GetCameraBodyBlackListOptions(body).GetValueForKey(kCameraBodyBlacklistImageRaw).AsBool();
}

/// Images decoded without the raw decoder: the header must give a size
/// and a pixel format.
int checkDecodedFormat(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid() || reader.imageFormat() == QImage::Format_Invalid)
        return kImageLoadFailed;
    if (size.width() < kMinimumImageSide || size.height() < kMinimumImageSide)
        return kImageTooSmall;
    return kImageSupported;
}

} // namespace

BodyType BodyTypeForCamera(const std::string& make, const std::string& model)
{
    // The line break keeps the texts apart, so "AB" with "C" differs from "A" with "BC". Both are
    // trimmed first, so a lone line break means that both were empty.
    const std::string key = normalized(make) + '\n' + normalized(model);
    if (key == "\n")
        return 0;
    // FNV-1a, folded to a positive int: stable across runs and builds.
    uint32_t hash = 2166136261u;
    // The unsigned char keeps UTF-8 bytes above 127 from being sign-extended into the hash; the
    // multiplication is meant to wrap at 32 bits.
    for (unsigned char c : key) {
        hash ^= c;
        hash *= 16777619u;
    }
    const BodyType body = BodyType(hash & 0x7fffffff);
    // 0 is reserved for "no body", so a hash that folds to 0 becomes 1.
    return body == 0 ? 1 : body;
}

int IsImageSupported(const std::string& path)
{
    if (!IsInitialized())
        return kImageEngineNotInitialized;
    try {
        const QString qpath = QString::fromStdString(path);
        const QFileInfo fileInfo(qpath);
        if (path.empty() || !fileInfo.isFile() || fileInfo.size() == 0)
            return kImageLoadFailed;
        const FileFormat format = GetFileFormatFromPath(path);
        if (format == kFileFormatNone)
            return kImageLoadFailed;

        Exif exif;
        LoadStatus status;
        if (!exif.Load(path, format, Dictionary{{kImageLoadOptionEXIFData, true}}, status, nullptr))
            return kImageExifError;

        if (ORVOImage_IsRawFormat(ImageFormatForFileFormat(format))) {
            const ORVOExif* record = exif.GetInternalExif();
            // The decoder is the judge of raw data: a container it does not
            // open, or one without enough bytes for its pixels, is refused
            // here rather than developed into a black or garbage picture.
            if (!ORVOExif_IsRaw(record) && !IsLinearDngImage(record))
                return isDng(format) ? kImageDngNotRaw : kImageLoadFailed;
            Image* info = LoadInfoImage(path, format, Dictionary(), status);
            if (!info)
                return kImageLoadFailed;
            // Only the size is wanted from this image, so it is released before the check that may
            // return.
            int width = 0, height = 0;
            info->GetSize(width, height);
            info->Release();
            if (width < kMinimumImageSide || height < kMinimumImageSide)
                return kImageTooSmall;
        } else {
            const int code = checkDecodedFormat(qpath);
            if (code != kImageSupported)
                return code;
        }
        if (isBlacklisted(exif))
            return kImageBlacklisted;
        return kImageSupported;
    } catch (...) {
        return kImageLoadFailed;
    }
}

int IsBodyCalibrated(const Exif& exif, int format)
{
    if (format == kFileFormatNone)
        return 0;
    // Maker or model text alone is enough for an identifier, and any identifier counts as
    // calibrated.
    return BodyTypeForCamera(exif.GetValue(Exif::kMetaDataMakerKey).AsString(),
                             exif.GetValue(Exif::kMetaDataModelKey).AsString()) != 0
               ? 1
               : 0;
}

} // namespace Engine
} // namespace Orvo

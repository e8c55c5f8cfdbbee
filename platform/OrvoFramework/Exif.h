#pragma once

#include "OrvoFramework/FileFormat.h"

#include <cstddef>
#include <memory>
#include <string>

struct ORVOExif;

namespace Orvo {

class Dictionary;
class Exif;
class Progress;
class Value;
struct LoadStatus;
struct MetaData;

/// A record holding `data` as read (framework-internal).
std::shared_ptr<const Exif> makeExif(MetaData data);

/// Whether a Software tag names this program's saver: its outputs are
/// developed already, and stand as the picture it measured.
bool isSaverSoftware(const std::string& software);

/// The metadata of one image file: its EXIF values (through Exiv2) and what
/// the raw decoder knows of a raw file. Values are read by key; a missing
/// entry gives an invalid Value (0, false or an empty text).
class Exif
{
public:
    // Metadata keys. "M:16" is the scene capture type.
    static const char* const kMetaDataMakerKey;
    static const char* const kMetaDataModelKey;
    static const char* const kMetaDataSoftwareKey;
    static const char* const kMetaDataDateTimeKey;
    static const char* const kMetaDataDateTimeOriginalKey;
    static const char* const kMetaDataDateTimeDigitalizedKey;
    static const char* const kMetaDataOrientationKey;
    static const char* const kMetaDataIsoSpeedRatingKey;
    static const char* const kMetaDataExposureTimeKey;
    static const char* const kMetaDataApertureKey;
    static const char* const kMetaDataExposureBiasKey;
    static const char* const kMetaDataMeteringModeKey;
    static const char* const kMetaDataExposureProgramKey;
    static const char* const kMetaDataExifDigitalZoomRatioKey;
    static const char* const kMetaDataLensModelKey;
    static const char* const kMetaDataExifSceneCaptureTypeKey;
    static const char* const kMetaDataExifImageWidthKey;
    static const char* const kMetaDataExifImageHeightKey;
    static const char* const kMetaDataFocalLengthKey;
    static const char* const kMetaDataHasExtraFramesKey;
    static const char* const kMetaDataOrvoDNGMakerNoteTandemProcessingKey;
    // Facts the framework derives rather than reads; not counted by GetCount.
    static const char* const kMetaDataOrvoIsRawKey;
    static const char* const kMetaDataOrvoImageWidthKey;
    static const char* const kMetaDataOrvoImageHeightKey;

    Exif();
    ~Exif();
    Exif(const Exif&) = delete;
    Exif& operator=(const Exif&) = delete;

    /// Reads the metadata of `path` (UTF-8). `format` -1 detects it. Options:
    /// kImageLoadOptionEXIFMakerNote allows values from the makers' notes.
    /// Returns false and fills `status` when nothing could be read; never
    /// throws.
    bool Load(const std::string& path, int format, const Dictionary& options, LoadStatus& status,
              Progress* progress);

    /// The value for `key`; invalid when absent.
    Value GetValue(const std::string& key) const;
    bool HasValue(const std::string& key) const;
    /// Number of values read from the file.
    std::size_t GetCount() const;
    FileFormat GetFileFormat() const;

    /// The framework's own record behind this object (null before a
    /// successful load).
    const ORVOExif* GetInternalExif() const;

private:
    friend std::shared_ptr<const Exif> makeExif(MetaData data);

    std::unique_ptr<ORVOExif> m_internal;
};

/// True when the image behind `exif` is a linear (demosaiced) DNG.
bool IsLinearDngImage(const ORVOExif* exif);

} // namespace Orvo

/// Raw tests on the framework's record; false for null.
bool ORVOExif_IsRaw(const ORVOExif* exif);
bool ORVOExif_IsSRaw(const ORVOExif* exif);
bool ORVOExif_IsCRaw(const ORVOExif* exif);

/*
 * Gives each metadata key its text, under which the value sits in a record's entries map. The
 * texts starting with "O:" are the derived facts that Exif::GetCount leaves out. Two keys must not
 * share a text, or they would read the same entry.
 */
#include "OrvoFramework/Exif.h"

// Metadata keys are short stable texts; the application stores some of them.
namespace Orvo {

// Stored copies of a key are matched by its text, so a changed text would no longer find its
// entry; a new key needs an unused number.
const char* const Exif::kMetaDataMakerKey = "M:1";
const char* const Exif::kMetaDataModelKey = "M:2";
const char* const Exif::kMetaDataSoftwareKey = "M:3";
const char* const Exif::kMetaDataDateTimeKey = "M:4";
const char* const Exif::kMetaDataDateTimeOriginalKey = "M:5";
const char* const Exif::kMetaDataDateTimeDigitalizedKey = "M:6";
const char* const Exif::kMetaDataOrientationKey = "M:7";
const char* const Exif::kMetaDataIsoSpeedRatingKey = "M:8";
const char* const Exif::kMetaDataExposureTimeKey = "M:9";
const char* const Exif::kMetaDataApertureKey = "M:10";
const char* const Exif::kMetaDataExposureBiasKey = "M:11";
const char* const Exif::kMetaDataMeteringModeKey = "M:12";
const char* const Exif::kMetaDataExposureProgramKey = "M:13";
const char* const Exif::kMetaDataExifDigitalZoomRatioKey = "M:14";
const char* const Exif::kMetaDataLensModelKey = "M:15";
const char* const Exif::kMetaDataExifSceneCaptureTypeKey = "M:16";
const char* const Exif::kMetaDataExifImageWidthKey = "M:17";
const char* const Exif::kMetaDataExifImageHeightKey = "M:18";
const char* const Exif::kMetaDataFocalLengthKey = "M:19";
const char* const Exif::kMetaDataHasExtraFramesKey = "M:20";
const char* const Exif::kMetaDataOrvoDNGMakerNoteTandemProcessingKey = "M:21";
// A key added to this group must also be added to isDerivedKey in Exif.cpp, or GetCount will count
// it.
const char* const Exif::kMetaDataOrvoIsRawKey = "O:1";
const char* const Exif::kMetaDataOrvoImageWidthKey = "O:2";
const char* const Exif::kMetaDataOrvoImageHeightKey = "O:3";

} // namespace Orvo

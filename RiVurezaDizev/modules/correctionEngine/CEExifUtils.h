#pragma once

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace Orvo {
class Exif;
class Image;
class IWritableDictionary;
} // namespace Orvo

/// EXIF facts derived for the image wrapper, the image tasks and the
/// statistics; every helper takes a record that may be empty.
namespace CeUtils {

using ExifPtr = std::shared_ptr<const Orvo::Exif>;

/// The maker's own name, as its cameras write it.
extern const QString kMakerName;
/// Capture-date keys in the order they are tried.
const std::vector<std::string>& exifDateKeys();
/// "yyyy:MM:dd hh:mm:ss".
const QString& exifDateFormat();

bool isBodyCalibratedForFormat(int fileFormat, const ExifPtr& exif);
bool hasDigitalZoom(const ExifPtr& exif);
bool hasDigitalZoom(const Orvo::Image* image);
/// Clockwise quarter turns for the EXIF orientation; mirroring is ignored.
int exifOrientationToQuarterTurns(const ExifPtr& exif);
int exifOrientationToQuarterTurns(const Orvo::Image* image);
/// One bit (11 + program) for EXIF exposure programs 1 to 8, else 0.
int exposureProgramFlags(const ExifPtr& exif);
/// 0x200, 0x400 or 0x800 for scene capture types 1 to 3, else 0.
int sceneCaptureTypeFlags(const ExifPtr& exif);
/// 0 not raw, 1 raw, 2 a raw of the maker's own cameras, 3 the same with
/// extra frames.
int rawMakerKind(const ExifPtr& exif);
int rawMakerKind(const Orvo::Image* image);

QString shootingModeText(int mode);
QString meteringModeText(int mode);

/// Turns automatic cropping on without keeping the original size.
void applyCropDefaults(Orvo::IWritableDictionary& parameters);

} // namespace CeUtils

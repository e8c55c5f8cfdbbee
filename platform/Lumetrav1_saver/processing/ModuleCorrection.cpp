#include "ModuleCorrection.h"

#include "MetadataWriter.h"
#include "ParallelRows.h"

#include <OrvoFramework/ClassicLocale.h>
#include <UtilsDllLumetrav1/Log.h>

#include <QFile>

#include <lensfun/lensfun.h>
#include <libraw/libraw.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace LumetraSaver {
namespace {

/// A module larger than this is not a module.
constexpr qint64 kMaxModuleBytes = 64 * 1024 * 1024;
/// Rows per parallel work item.
constexpr int kRowsPerTask = 32;
/// How far the crop factor a shot's 35 mm equivalent gives must lie above
/// the body's to be taken as a crop mode: cameras round the equivalent to
/// a whole millimetre, and a short focal length rounded up must not count.
constexpr float kCropModeMargin = 1.1f;

/// Bilinear sample of one channel at (x, y); outside the picture the edge
/// pixel repeats.
inline float sample(const LinearImage& image, float x, float y, int channel)
{
    // Extreme calibrations can still overflow to a place that is no number;
    // it takes the first pixel rather than memory before the picture.
    const float cx = std::isnan(x) ? 0.0f : std::min(std::max(x, 0.0f), float(image.width - 1));
    const float cy = std::isnan(y) ? 0.0f : std::min(std::max(y, 0.0f), float(image.height - 1));
    const int x0 = int(cx), y0 = int(cy);
    const int x1 = std::min(x0 + 1, image.width - 1), y1 = std::min(y0 + 1, image.height - 1);
    const float fx = cx - float(x0), fy = cy - float(y0);
    const uint16_t* r0 = image.row(y0);
    const uint16_t* r1 = image.row(y1);
    const float top = r0[x0 * 3 + channel] * (1 - fx) + r0[x1 * 3 + channel] * fx;
    const float bottom = r1[x0 * 3 + channel] * (1 - fx) + r1[x1 * 3 + channel] * fx;
    return top * (1 - fy) + bottom * fy;
}

/// The lens database installed with lensfun, read once on first use and
/// shared by every correction; null when it cannot be read. It is never
/// freed, so a correction still running while the program exits keeps it.
const lfDatabase* installedLensDatabase()
{
    static const lfDatabase* const installed = []() -> const lfDatabase* {
        auto db = std::make_unique<lfDatabase>();
        if (db->Load() != LF_NO_ERROR) {
            ORVO_LOG('W', "The installed lens database cannot be read");
            return nullptr;
        }
        return db.release();
    }();
    return installed;
}

/// `name` in lower case with single spaces, less a first word that is in `makers`.
QString bareName(const QString& name, const QStringList& makers)
{
    QString bare = name.simplified().toLower();
    const int space = bare.indexOf(QLatin1Char(' '));
    if (space > 0 && makers.contains(bare.left(space)))
        bare.remove(0, space + 1);
    return bare;
}

/// How well `camera` is the body named by `shot`'s make and model, with or
/// without the maker in front: 2 by the camera's own name, 1 by one of its
/// translations (which may be another body's own name), 0 not at all.
int bodyNameMatch(const lfCamera* camera, const ModuleCorrection::Shot& shot)
{
    QStringList makers;
    for (const QString& maker : {shot.make, QString::fromUtf8(camera->Maker)}) {
        const QString word = maker.simplified().toLower().section(QLatin1Char(' '), 0, 0);
        if (!word.isEmpty())
            makers.append(word);
    }
    const QString wanted = bareName(shot.model, makers);
    // A lens-database name: the camera's own text, then language and text pairs.
    const char* text = camera->Model;
    if (!text)
        return 0;
    if (bareName(QString::fromUtf8(text), makers) == wanted)
        return 2;
    for (text += std::strlen(text) + 1; *text; text += std::strlen(text) + 1) {
        text += std::strlen(text) + 1;
        if (bareName(QString::fromUtf8(text), makers) == wanted)
            return 1;
    }
    return 0;
}

/// The crop factor of `shot`'s body as `db` knows it, else 0: of the body
/// with exactly the shot's name, or when `exactly` is false and there is
/// none, of the closest the database's loose search finds. Without a model
/// nothing is looked up, as any body would match.
float bodyCropIn(const lfDatabase& db, const ModuleCorrection::Shot& shot, bool exactly)
{
    if (shot.model.trimmed().isEmpty())
        return 0.0f;
    const lfCamera** cameras =
        db.FindCamerasExt(shot.make.toUtf8().constData(), shot.model.toUtf8().constData());
    const lfCamera* body = nullptr;
    int best = 0;
    for (int i = 0; cameras && cameras[i]; ++i) {
        const int match = bodyNameMatch(cameras[i], shot);
        if (match > best) {
            best = match;
            body = cameras[i];
        }
    }
    if (!body && !exactly && cameras)
        body = cameras[0];
    const float crop = body ? body->CropFactor : 0.0f;
    lf_free(cameras);
    return std::isfinite(crop) && crop > 0 ? crop : 0.0f;
}

bool allFinite(std::initializer_list<float> values)
{
    return std::all_of(values.begin(), values.end(), [](float value) { return std::isfinite(value); });
}

/// Whether `finite` holds for each of a lens's calibrations (a null-ended list).
template <typename Calibration, typename Check>
bool eachCalibration(Calibration* const* calibrations, Check finite)
{
    for (int i = 0; calibrations && calibrations[i]; ++i)
        if (!finite(*calibrations[i]))
            return false;
    return true;
}

/// Whether every number of `lens` is finite. The lens database reads "nan"
/// and "inf" as numbers, and a correction with them would sample the picture
/// at no place at all.
bool numbersFinite(const lfLens& lens)
{
    return allFinite({lens.MinFocal, lens.MaxFocal, lens.MinAperture, lens.MaxAperture, lens.CenterX,
                      lens.CenterY, lens.CropFactor, lens.AspectRatio}) &&
           eachCalibration(lens.CalibDistortion,
                           [](const lfLensCalibDistortion& c) {
                               return allFinite({c.Focal, c.Terms[0], c.Terms[1], c.Terms[2]});
                           }) &&
           eachCalibration(lens.CalibTCA,
                           [](const lfLensCalibTCA& c) {
                               return allFinite({c.Focal, c.Terms[0], c.Terms[1], c.Terms[2], c.Terms[3],
                                                 c.Terms[4], c.Terms[5]});
                           }) &&
           eachCalibration(
               lens.CalibVignetting,
               [](const lfLensCalibVignetting& c) {
                   return allFinite({c.Focal, c.Aperture, c.Distance, c.Terms[0], c.Terms[1], c.Terms[2]});
               }) &&
           eachCalibration(lens.CalibCrop,
                           [](const lfLensCalibCrop& c) {
                               return allFinite({c.Focal, c.Crop[0], c.Crop[1], c.Crop[2], c.Crop[3]});
                           }) &&
           eachCalibration(lens.CalibFov,
                           [](const lfLensCalibFov& c) {
                               return allFinite({c.Focal, c.FieldOfView});
                           }) &&
           eachCalibration(lens.CalibRealFocal, [](const lfLensCalibRealFocal& c) {
               return allFinite({c.Focal, c.RealFocal});
           });
}

/// No shipped module holds more than about 450 calibration rows. The lens
/// library files each row in time that grows with the rows before it, so a
/// module of a million rows (which fits the size limit) would hold a photo
/// for most of an hour, deaf to a cancel.
constexpr int kMaxCalibrationRows = 4096;

/// The calibration rows written in `content`, also any in a comment. A
/// crop row's name may end in any space, so the lens's crop factor, whose
/// element starts alike, is taken back out.
int calibrationRows(const QByteArray& content)
{
    int rows = 0;
    for (const char* tag :
         {"<distortion", "<tca", "<vignetting", "<crop", "<field_of_view", "<real-focal-length"})
        rows += content.count(tag);
    return rows - content.count("<cropfactor");
}

/// Reads `moduleFile` into `db`; false, with a log line, when it is not a module.
bool loadModule(const QString& moduleFile, lfDatabase& db)
{
    QFile file(moduleFile);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxModuleBytes) {
        ORVO_LOG('W', "Optical module " << moduleFile << " cannot be read");
        return false;
    }
    const QByteArray content = file.readAll();
    if (calibrationRows(content) > kMaxCalibrationRows) {
        ORVO_LOG('W', "Optical module " << moduleFile << " holds more calibration rows than any lens needs");
        return false;
    }
    if (db.Load(moduleFile.toUtf8().constData(), content.constData(), size_t(content.size())) !=
        LF_NO_ERROR) {
        ORVO_LOG('W', "Optical module " << moduleFile << " is not a module");
        return false;
    }
    const lfLens* const* lenses = db.GetLenses();
    if (!lenses || !lenses[0]) {
        ORVO_LOG('W', "Optical module " << moduleFile << " holds no lens");
        return false;
    }
    for (int i = 0; lenses[i]; ++i) {
        if (!numbersFinite(*lenses[i])) {
            ORVO_LOG('W', "Optical module " << moduleFile << " holds a number that is not finite");
            return false;
        }
    }
    return true;
}

/// The crop factor that scales the calibration of `lens` for `shot`'s body:
/// the body's own, from the module or else from the installed lens database
/// (a module lists the bodies of its lens's mounts, while it is also offered
/// to bodies of mounts that take the lens). A body named exactly comes
/// before a loose match, which may be another body of a similar name; only
/// for a body neither database knows, the crop factor the lens was
/// calibrated on.
float cropFactorFor(const lfDatabase& module, const lfLens& lens, const QString& moduleFile,
                    const ModuleCorrection::Shot& shot)
{
    float crop = bodyCropIn(module, shot, true);
    // Read only when the module does not name the body.
    const lfDatabase* installed = crop > 0 ? nullptr : installedLensDatabase();
    if (!(crop > 0) && installed)
        crop = bodyCropIn(*installed, shot, true);
    if (!(crop > 0))
        crop = bodyCropIn(module, shot, false);
    if (!(crop > 0) && installed)
        crop = bodyCropIn(*installed, shot, false);
    if (!(crop > 0)) {
        crop = lens.CropFactor > 0 ? lens.CropFactor : 1.0f;
        ORVO_LOG('W', "Body " << shot.make << " " << shot.model << " is unknown to optical module "
                              << moduleFile << " and to the lens database; correcting with the crop factor "
                              << crop << " the lens was calibrated on");
    }
    // A body in a crop mode (a full-frame body with a lens for smaller
    // sensors, or set to one) records only the middle of its sensor, whose
    // corners the lens bends and darkens far less than the sensor's own.
    // Its 35 mm equivalent tells; a camera that folds its digital zoom into
    // it still records the whole sensor. An equivalent below the body's is
    // taken for a wrong one, as some cameras write the real focal length.
    if (shot.focalLength > 0 && shot.focalLength35 > 0) {
        const double zoom = shot.digitalZoom > 1 ? shot.digitalZoom : 1.0;
        const float recorded = float(shot.focalLength35 / shot.focalLength / zoom);
        if (std::isfinite(recorded) && recorded > crop * kCropModeMargin) {
            ORVO_LOG('I', "Photo of body " << shot.make << " " << shot.model << " at " << shot.focalLength
                                           << " mm (" << shot.focalLength35
                                           << " mm equivalent) covers the middle of the sensor; correcting "
                                              "with the crop factor "
                                           << recorded << " instead of " << crop);
            crop = recorded;
        }
    }
    return crop;
}

/// Whether the correction `modifier` is set up for (`corrections`) keeps a
/// `width` x `height` picture. Finite terms far beyond any lens's, as from a
/// slip in a hand-edited module, pass the loader but fill the frame from its
/// edges or darken it to nothing. On a coarse grid over the middle of the
/// frame each point is taken from a place within half a frame of it, further
/// right and further down than its left and upper neighbours', and the
/// vignetting gain leaves a dark value visible. The outer parts are left out:
/// there sound modules fold the geometry (outside a fisheye's image circle)
/// or darken to black (past where the vignetting was measured).
bool correctionKeepsThePicture(const lfModifier& modifier, int corrections, int width, int height)
{
    constexpr int kSteps = 8;
    float above[kSteps + 1][3] = {};
    for (int j = 0; j <= kSteps; ++j) {
        const float y = float(height - 1) * (0.25f + 0.5f * j / kSteps);
        float left[3] = {};
        for (int i = 0; i <= kSteps; ++i) {
            const float x = float(width - 1) * (0.25f + 0.5f * i / kSteps);
            float from[6];
            if ((corrections & (LF_MODIFY_TCA | LF_MODIFY_DISTORTION | LF_MODIFY_SCALE)) &&
                modifier.ApplySubpixelGeometryDistortion(x, y, 1, 1, from)) {
                for (int k = 0; k < 3; ++k) {
                    const float fx = from[2 * k], fy = from[2 * k + 1];
                    if (!(fx >= -0.5f * width && fx <= 1.5f * width && fy >= -0.5f * height &&
                          fy <= 1.5f * height))
                        return false;
                    if ((i > 0 && !(fx > left[k])) || (j > 0 && !(fy > above[i][k])))
                        return false;
                    left[k] = fx;
                    above[i][k] = fy;
                }
            }
            if (corrections & LF_MODIFY_VIGNETTING) {
                uint16_t pixel[3] = {1024, 1024, 1024};
                modifier.ApplyColorModification(pixel, x, y, 1, 1, LF_CR_3(RED, GREEN, BLUE),
                                                int(sizeof(pixel)));
                if (*std::min_element(pixel, pixel + 3) < 16)
                    return false;
            }
        }
    }
    return true;
}

} // namespace

bool ModuleCorrection::readShot(const QString& rawPath, Shot* shot)
{
    const Orvo::ClassicLocaleScope classic;
    auto raw = std::make_unique<LibRaw>();
    if (raw->open_file(QFile::encodeName(rawPath).constData()) != LIBRAW_SUCCESS)
        return false;
    shot->make = QString::fromUtf8(raw->imgdata.idata.make);
    shot->model = QString::fromUtf8(raw->imgdata.idata.model);
    shot->focalLength = raw->imgdata.other.focal_len;
    shot->aperture = raw->imgdata.other.aperture;
    shot->focalLength35 = raw->imgdata.lens.FocalLengthIn35mmFormat;
    // Only the equivalent needs it, and it takes a second reading of the file.
    if (shot->focalLength > 0 && shot->focalLength35 > 0)
        shot->digitalZoom = MetadataWriter::digitalZoomRatio(rawPath).value_or(0.0);
    return true;
}

float ModuleCorrection::cropFactor(const QString& moduleFile, const Shot& shot)
{
    lfDatabase db;
    if (!loadModule(moduleFile, db))
        return 0.0f;
    return cropFactorFor(db, *db.GetLenses()[0], moduleFile, shot);
}

ModuleCorrection::Status ModuleCorrection::apply(LinearImage& image, const QString& moduleFile,
                                                 const Shot& shot, const std::atomic_bool& cancel)
{
    if (image.isNull()) {
        ORVO_LOG('W', "No picture to correct with optical module " << moduleFile);
        return Status::BadModule;
    }
    lfDatabase db;
    if (!loadModule(moduleFile, db))
        return Status::BadModule;
    const lfLens* lens = db.GetLenses()[0];
    const float crop = cropFactorFor(db, *lens, moduleFile, shot);

    // What the file does not say is not guessed: a zoom corrected at its
    // widest end bends a long shot's lines the other way, and vignetting
    // corrected wide open brightens a stopped-down photo's corners by stops.
    // A lens of one focal length has it known all the same.
    const bool focalKnown = shot.focalLength > 0 || lens->MinFocal == lens->MaxFocal;
    const float focal = shot.focalLength > 0 ? shot.focalLength : lens->MinFocal;
    const float aperture = shot.aperture > 0 ? shot.aperture : lens->MinAperture;
    lfModifier modifier(lens, crop, image.width, image.height);
    int wanted = 0;
    if (focalKnown)
        wanted |= LF_MODIFY_TCA | LF_MODIFY_DISTORTION | LF_MODIFY_SCALE;
    if (focalKnown && shot.aperture > 0)
        wanted |= LF_MODIFY_VIGNETTING;
    if (!wanted) {
        ORVO_LOG('I', "Optical module " << moduleFile << " left out: the photo gives no focal length");
        return Status::NothingToCorrect;
    }
    const int done =
        modifier.Initialize(lens, LF_PF_U16, focal, aperture, 1000.0f, 0.0f, lens->Type, wanted, false);
    if (!(done & (LF_MODIFY_VIGNETTING | LF_MODIFY_TCA | LF_MODIFY_DISTORTION))) {
        ORVO_LOG('I', "Optical module " << moduleFile << " has no calibration for " << focal << " mm, f/"
                                        << aperture << "; the photo is not corrected");
        return Status::NothingToCorrect;
    }
    if (!correctionKeepsThePicture(modifier, done, image.width, image.height)) {
        ORVO_LOG('W', "Optical module " << moduleFile << " would not keep the picture at " << focal
                                        << " mm, f/" << aperture << "; the photo is not corrected");
        return Status::BadModule;
    }
    ORVO_LOG('I', "Applying optical module " << moduleFile << " at " << focal << " mm, f/" << aperture
                                             << " (corrections " << done << ")");

    if (done & LF_MODIFY_VIGNETTING) {
        forEachRowRun(
            image.height,
            [&](int first, int last) {
                for (int y = first; y < last && !cancel; ++y)
                    modifier.ApplyColorModification(image.row(y), 0.0f, float(y), image.width, 1,
                                                    LF_CR_3(RED, GREEN, BLUE),
                                                    image.width * 3 * int(sizeof(uint16_t)));
            },
            kRowsPerTask);
    }
    if (cancel)
        return Status::Cancelled;

    if (done & (LF_MODIFY_TCA | LF_MODIFY_DISTORTION | LF_MODIFY_SCALE)) {
        LinearImage corrected;
        corrected.width = image.width;
        corrected.height = image.height;
        corrected.pixels.resize(image.pixels.size());
        forEachRowRun(
            image.height,
            [&](int first, int last) {
                std::vector<float> coords(size_t(image.width) * 6);
                for (int y = first; y < last && !cancel; ++y) {
                    uint16_t* out = corrected.row(y);
                    if (!modifier.ApplySubpixelGeometryDistortion(0.0f, float(y), image.width, 1,
                                                                  coords.data())) {
                        std::copy(image.row(y), image.row(y) + image.width * 3, out);
                        continue;
                    }
                    for (int x = 0; x < image.width; ++x) {
                        const float* c = coords.data() + size_t(x) * 6;
                        for (int channel = 0; channel < 3; ++channel) {
                            const float value = sample(image, c[channel * 2], c[channel * 2 + 1], channel);
                            out[x * 3 + channel] = uint16_t(std::min(65535.0f, std::max(0.0f, value + 0.5f)));
                        }
                    }
                }
            },
            kRowsPerTask);
        if (cancel)
            return Status::Cancelled;
        image = std::move(corrected);
    }
    return Status::Applied;
}

} // namespace LumetraSaver

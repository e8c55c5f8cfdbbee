#include "ModuleCorrection.h"

#include "ParallelRows.h"

#include <UtilsDllLumetrav1/Log.h>

#include <QFile>

#include <lensfun/lensfun.h>
#include <libraw/libraw.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace LumetraSaver {
namespace {

/// A module larger than this is not a module.
constexpr qint64 kMaxModuleBytes = 64 * 1024 * 1024;
/// Rows per parallel work item.
constexpr int kRowsPerTask = 32;

/// Bilinear sample of one channel at (x, y); outside the picture the edge
/// pixel repeats.
inline float sample(const LinearImage& image, float x, float y, int channel)
{
    const float cx = std::min(std::max(x, 0.0f), float(image.width - 1));
    const float cy = std::min(std::max(y, 0.0f), float(image.height - 1));
    const int x0 = int(cx), y0 = int(cy);
    const int x1 = std::min(x0 + 1, image.width - 1), y1 = std::min(y0 + 1, image.height - 1);
    const float fx = cx - float(x0), fy = cy - float(y0);
    const uint16_t* r0 = image.row(y0);
    const uint16_t* r1 = image.row(y1);
    const float top = r0[x0 * 3 + channel] * (1 - fx) + r0[x1 * 3 + channel] * fx;
    const float bottom = r1[x0 * 3 + channel] * (1 - fx) + r1[x1 * 3 + channel] * fx;
    return top * (1 - fy) + bottom * fy;
}

} // namespace

bool ModuleCorrection::readShot(const QString& rawPath, Shot* shot)
{
    auto raw = std::make_unique<LibRaw>();
    if (raw->open_file(QFile::encodeName(rawPath).constData()) != LIBRAW_SUCCESS)
        return false;
    shot->make = QString::fromUtf8(raw->imgdata.idata.make);
    shot->model = QString::fromUtf8(raw->imgdata.idata.model);
    shot->focalLength = raw->imgdata.other.focal_len;
    shot->aperture = raw->imgdata.other.aperture;
    return true;
}

ModuleCorrection::Status ModuleCorrection::apply(LinearImage& image, const QString& moduleFile,
                                                 const Shot& shot, const std::atomic_bool& cancel)
{
    QFile file(moduleFile);
    if (image.isNull() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxModuleBytes) {
        ORVO_LOG('W', "Optical module " << moduleFile << " cannot be read");
        return Status::BadModule;
    }
    const QByteArray content = file.readAll();
    lfDatabase db;
    if (db.Load(moduleFile.toUtf8().constData(), content.constData(), size_t(content.size())) !=
        LF_NO_ERROR) {
        ORVO_LOG('W', "Optical module " << moduleFile << " is not a module");
        return Status::BadModule;
    }
    const lfLens* const* lenses = db.GetLenses();
    if (!lenses || !lenses[0]) {
        ORVO_LOG('W', "Optical module " << moduleFile << " holds no lens");
        return Status::BadModule;
    }
    const lfLens* lens = lenses[0];

    // The body's crop factor scales the calibration; without the body, the
    // crop factor the lens was calibrated on.
    float crop = lens->CropFactor;
    const lfCamera** cameras =
        db.FindCamerasExt(shot.make.toUtf8().constData(), shot.model.toUtf8().constData());
    if (cameras && cameras[0])
        crop = cameras[0]->CropFactor;
    lf_free(cameras);
    if (!(crop > 0))
        crop = 1.0f;

    const float focal = shot.focalLength > 0 ? shot.focalLength : lens->MinFocal;
    const float aperture = shot.aperture > 0 ? shot.aperture : lens->MinAperture;
    lfModifier modifier(lens, crop, image.width, image.height);
    const int wanted = LF_MODIFY_VIGNETTING | LF_MODIFY_TCA | LF_MODIFY_DISTORTION | LF_MODIFY_SCALE;
    const int done =
        modifier.Initialize(lens, LF_PF_U16, focal, aperture, 1000.0f, 0.0f, lens->Type, wanted, false);
    if (!(done & (LF_MODIFY_VIGNETTING | LF_MODIFY_TCA | LF_MODIFY_DISTORTION)))
        return Status::NothingToCorrect;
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

/*
 * Computes a target's output size and pixels from its image and parameters. geometry() is the
 * common base: it reads rotation, crop and size bound and works out the output for one scale. The
 * size and rectangle queries return its numbers, while render() goes on to cut, turn, resize and
 * copy into the caller's buffer. Scale 0 is the cropped picture without the size bound, scale 1
 * applies the bound, and higher scales divide that result. Failures are recorded per scale by
 * fail() for GetError(), and only a new render at that scale clears them.
 */
#include "OrvoCorrectionEngine/Target.h"

#include <OrvoFramework/Exif.h>
#include <OrvoFramework/Image.h>
#include <OrvoFramework/PixelData.h>
#include <OrvoFramework/Progress.h>
#include <OrvoFramework/ValueArray.h>

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace Orvo {

const char* const kTargetOutputRotation = "OutputRotation";
const char* const kTargetCropActive = "CropActive";
const char* const kTargetCropRect = "CropRect";
const char* const kTargetCropAuto = "CropAuto";
const char* const kTargetOutputSize = "OutputSize";
const char* const kTargetOutputSizeUnit = "OutputSizeUnit";
const char* const kTargetOutputInterpolation = "OutputInterpolation";
const char* const kTargetOutputICCProfile = "OutputICCProfile";

namespace {

// Rows copied between two polls of the progress.
constexpr int kRowsPerPoll = 64;

bool cancelled(Progress* progress)
{
    return Progress::IsCancelled(progress);
}

int ceilDiv(int value, unsigned divisor)
{
    // The sum is made in 64 bits so that adding the divisor cannot overflow. For example, 1001 by
    // 4 gives 251.
    return int((qint64(value) + divisor - 1) / divisor);
}

/// The source rectangle under `turned`, a rectangle of the picture turned
/// clockwise by `turns` quarters; the source is `w` by `h`.
QRect unturn(const QRect& turned, int turns, int w, int h)
{
    const int u0 = turned.left(), u1 = turned.right(), v0 = turned.top(), v1 = turned.bottom();
    switch (turns) {
    case 1:
        // A clockwise quarter turn moves source pixel (x, y) to (h - 1 - y, x), so x comes back
        // from v and y from h - 1 - u. The larger u gives the smaller y, hence u1 in the top
        // corner. In a 4 by 3 source, u 0 to 0 and v 0 to 1 lead back to x 0 to 1 in row 2.
        return QRect(QPoint(v0, h - 1 - u1), QPoint(v1, h - 1 - u0));
    case 2:
        return QRect(QPoint(w - 1 - u1, h - 1 - v1), QPoint(w - 1 - u0, h - 1 - v0));
    case 3:
        return QRect(QPoint(w - 1 - v1, u0), QPoint(w - 1 - v0, u1));
    default:
        return turned;
    }
}

QImage::Format formatForLayout(int layout)
{
    switch (layout) {
    case kLayoutRGB:
        return QImage::Format_RGB888;
    case kLayoutARGB32:
        return QImage::Format_ARGB32_Premultiplied;
    // Other layouts have no matching picture format; render() refuses them as a bad buffer.
    default:
        return QImage::Format_Invalid;
    }
}

enum class RowCopy
{
    Same,    ///< the lines are copied as they are
    Expand,  ///< 24-bit RGB lines widen to opaque 32-bit pixels
    Convert, ///< the picture is converted first
};

RowCopy rowCopyFor(QImage::Format source, QImage::Format wanted)
{
    if (source == wanted)
        return RowCopy::Same;
    const bool opaque32 = wanted == QImage::Format_RGB32 || wanted == QImage::Format_ARGB32_Premultiplied;
    // RGB32 pixels already carry an opaque alpha: premultiplied they are the same bytes.
    if (source == QImage::Format_RGB32 && opaque32)
        return RowCopy::Same;
    if (source == QImage::Format_RGB888 && opaque32)
        return RowCopy::Expand;
    return RowCopy::Convert;
}

void expandRgbRow(const uchar* in, uchar* out, int width)
{
    // The output line must hold four bytes per pixel. qRgb sets alpha to 255, so the result is
    // valid both as RGB32 and as premultiplied ARGB32.
    auto* pixels = reinterpret_cast<QRgb*>(out);
    for (int x = 0; x < width; ++x, in += 3)
        pixels[x] = qRgb(in[0], in[1], in[2]);
}

/// The digital zoom ratio a raw records, 0 for other images. The developed
/// files (JPEG, TIFF, a camera's own JPEG, the linear DNGs the saver writes)
/// keep the ratio but hold only the zoomed part already; a linear DNG of
/// another program is a source, which the saver cuts as any raw.
double digitalZoomRatio(const Image& image)
{
    const FileFormat format = image.GetFileFormat();
    if (!ORVOImage_IsRawFormat(ImageFormatForFileFormat(format)))
        return 0.0;
    const std::shared_ptr<const Exif> exif = image.GetExif();
    if (!exif)
        return 0.0;
    if (format == kFileFormatLinearDNG &&
        isSaverSoftware(exif->GetValue(Exif::kMetaDataSoftwareKey).AsString()))
        return 0.0;
    return exif->GetValue(Exif::kMetaDataExifDigitalZoomRatioKey).AsDouble();
}

/// The zoomed part of a `width` by `height` picture: the centre cut the saver
/// makes of the turned picture, so that a render meets the saved output.
QRect digitalZoomCut(int width, int height, double ratio)
{
    // A 6000 by 4000 picture at ratio 1.5 gives a 4000 by 2667 cut at (1000, 666). The caller
    // passes only ratios above 1, so the cut stays inside the picture, and the lower limit of 1
    // keeps it from vanishing at very large ratios.
    const int cutWidth = std::max(1, int(std::lround(width / ratio)));
    const int cutHeight = std::max(1, int(std::lround(height / ratio)));
    return QRect((width - cutWidth) / 2, (height - cutHeight) / 2, cutWidth, cutHeight);
}

} // namespace

// What geometry() works out for one scale. The source size is that of the unturned picture while
// the crop lies in the turned one; render() needs both to find the source pixels.
struct Target::Geometry
{
    int sourceWidth = 0, sourceHeight = 0;
    int turns = 0;
    QRect crop;                ///< in the turned picture; its size is the scale-0 output
    int width = 0, height = 0; ///< the output at the asked scale
    Qt::TransformationMode mode = Qt::SmoothTransformation;
};

Target::Target(const Image* image, std::string name, unsigned mode, const Dictionary& parameters,
               std::shared_ptr<const Filter> filter)
    : m_image(image), m_name(std::move(name)), m_mode(mode), m_parameters(parameters),
      m_filter(std::move(filter))
{
}

Target::~Target() = default;

bool Target::fail(unsigned scale, int error)
{
    // A later error at the same scale replaces the earlier one. Returning false lets callers
    // record and leave in one statement.
    m_errors[scale] = error;
    return false;
}

int Target::GetError(unsigned scale) const
{
    const auto it = m_errors.find(scale);
    return it == m_errors.end() ? kTargetErrorNone : it->second;
}

bool Target::geometry(unsigned scale, Geometry& g)
{
    if (!m_image)
        return fail(scale, kTargetErrorNoPixels);
    // Decoded pixels decide the size when present. Otherwise the image's own size is used, so
    // sizes can be answered without pixels, while render() still insists on them.
    const QImage& pixels = m_image->GetPixels();
    if (!pixels.isNull()) {
        g.sourceWidth = pixels.width();
        g.sourceHeight = pixels.height();
    } else if (!m_image->GetSize(g.sourceWidth, g.sourceHeight)) {
        return fail(scale, kTargetErrorNoPixels);
    }
    if (g.sourceWidth < 1 || g.sourceHeight < 1)
        return fail(scale, kTargetErrorNoPixels);

    const Value rotation = m_parameters.GetValueForKey(kTargetOutputRotation);
    if (!rotation.IsNull() && !rotation.IsNumber())
        return fail(scale, kTargetErrorBadParameters);
    // The remainder keeps the sign in C++, so the second step brings it into 0 to 3: -1 becomes 3
    // and 5 becomes 1.
    g.turns = ((rotation.AsInt() % 4) + 4) % 4;
    const int turnedWidth = g.turns % 2 ? g.sourceHeight : g.sourceWidth;
    const int turnedHeight = g.turns % 2 ? g.sourceWidth : g.sourceHeight;

    g.crop = QRect(0, 0, turnedWidth, turnedHeight);
    const Value cropRect = m_parameters.GetValueForKey(kTargetCropRect);
    const bool cropActive = m_parameters.GetValueForKey(kTargetCropActive).AsBool();
    if (cropActive && !cropRect.IsNull()) {
        const ValueArray& r = cropRect.AsArray();
        if (r.GetCount() != 4 ||
            !std::all_of(r.begin(), r.end(), [](const Value& v) { return v.IsNumber(); }))
            return fail(scale, kTargetErrorBadParameters);
        const double x = r[0].AsDouble(), y = r[1].AsDouble(), w = r[2].AsDouble(), h = r[3].AsDouble();
        if (!(w > 0 && h > 0)) // also refuses NaN
            return fail(scale, kTargetErrorBadParameters);
        // The crop is given in fractions of the turned picture. Both edges are rounded, rather
        // than a start and a size, so crops that share an edge meet without gap or overlap. At a
        // width of 1000, x 0.25 and w 0.5 give columns 250 to 749, the last one included.
        const QRect wanted(QPoint(int(std::lround(std::clamp(x, 0.0, 1.0) * turnedWidth)),
                                  int(std::lround(std::clamp(y, 0.0, 1.0) * turnedHeight))),
                           QPoint(int(std::lround(std::clamp(x + w, 0.0, 1.0) * turnedWidth)) - 1,
                                  int(std::lround(std::clamp(y + h, 0.0, 1.0) * turnedHeight)) - 1));
        g.crop = wanted.intersected(g.crop);
        // A crop outside the picture, or one too thin to cover a pixel after rounding, ends here:
        // x = 1 at width 1000 gives left 1000 and right 999.
        if (g.crop.isEmpty())
            return fail(scale, kTargetErrorBadParameters);
    } else if (cropActive && m_parameters.GetValueForKey(kTargetCropAuto).AsBool()) {
        // Reached only when no crop rectangle is set, so an explicit rectangle wins over the
        // recorded zoom. A ratio of 1 or less keeps the whole picture.
        const double ratio = digitalZoomRatio(*m_image);
        if (ratio > 1.0)
            g.crop = digitalZoomCut(turnedWidth, turnedHeight, ratio);
    }

    const std::string interpolation = m_parameters.GetValueForKey(kTargetOutputInterpolation).AsString();
    g.mode = interpolation == "NearestNeighbor" ? Qt::FastTransformation : Qt::SmoothTransformation;

    g.width = g.crop.width();
    g.height = g.crop.height();
    // Scale 0 is the reference in which callers give their rectangles, so it leaves before the
    // size parameters are read or checked.
    if (scale == 0)
        return true;

    const Value outputSize = m_parameters.GetValueForKey(kTargetOutputSize);
    const Value unit = m_parameters.GetValueForKey(kTargetOutputSizeUnit);
    if ((!outputSize.IsNull() && !outputSize.IsNumber()) || (!unit.IsNull() && unit.AsString() != "px"))
        return fail(scale, kTargetErrorBadParameters);
    const int bound = outputSize.AsInt();
    if (bound < 0)
        return fail(scale, kTargetErrorBadParameters);
    const int longer = std::max(g.width, g.height);
    if (bound > 0 && longer > bound) {
        // Outputs are only ever reduced to their bound, never enlarged.
        const double factor = double(bound) / longer;
        // The longer side is set to the bound itself and only the shorter one is rounded: 6000 by
        // 4000 with a bound of 2000 becomes 2000 by 1333. The minimum of 1 keeps a very narrow
        // strip from rounding to nothing.
        if (g.width >= g.height) {
            g.height = std::max(1, int(std::lround(g.height * factor)));
            g.width = bound;
        } else {
            g.width = std::max(1, int(std::lround(g.width * factor)));
            g.height = bound;
        }
    }
    // Scales above 1 divide the bounded size and round up: 2000 by 1333 at scale 4 gives 500 by
    // 334.
    if (scale > 1) {
        g.width = std::max(1, ceilDiv(g.width, scale));
        g.height = std::max(1, ceilDiv(g.height, scale));
    }
    return true;
}

bool Target::ComputeScaledOutputSize(unsigned scale, int& width, int& height)
{
    Geometry g;
    // On failure the caller's width and height stay untouched.
    if (!geometry(scale, g))
        return false;
    width = g.width;
    height = g.height;
    return true;
}

bool Target::ComputeScaledDownOutputRect(const Rect& referenceRect, unsigned scale, Rect& scaledRect)
{
    Geometry reference, g;
    // The rectangle is in scale-0 pixels, so both sizes are needed. An error in the reference
    // geometry is recorded under scale 0.
    if (!geometry(0, reference) || !geometry(scale, g))
        return false;
    // Rect and a QRect made from two points both include their last row and column, so the edges
    // carry over unchanged.
    const QRect area = QRect(QPoint(referenceRect.left, referenceRect.top),
                             QPoint(referenceRect.right, referenceRect.bottom))
                           .intersected(QRect(0, 0, reference.width, reference.height));
    if (area.isEmpty())
        return fail(scale, kTargetErrorOutsideOutput);
    const double fx = double(g.width) / reference.width, fy = double(g.height) / reference.height;
    // Near edges round down and far edges round up, so each output pixel the area touches is
    // included. With 6000 columns reduced to 1500, columns 10 to 17 become 2 to 4. The clamps keep
    // at least one pixel and stay inside the output.
    const int left = std::min(g.width - 1, int(std::floor(area.left() * fx)));
    const int top = std::min(g.height - 1, int(std::floor(area.top() * fy)));
    const int right = std::clamp(int(std::ceil((area.right() + 1) * fx)) - 1, left, g.width - 1);
    const int bottom = std::clamp(int(std::ceil((area.bottom() + 1) * fy)) - 1, top, g.height - 1);
    scaledRect = Rect(left, top, right, bottom);
    return true;
}

bool Target::ComputeScaledOutputImage(unsigned scale, PixelData& pixels, Progress* progress)
{
    return render(scale, nullptr, pixels, progress);
}

bool Target::ComputeScaledOutputSubImage(const Rect& referenceRect, unsigned scale, PixelData& pixels,
                                         Progress* progress)
{
    return render(scale, &referenceRect, pixels, progress);
}

bool Target::render(unsigned scale, const Rect* referenceRect, PixelData& pixels, Progress* progress)
{
    try {
        // An error left from an earlier render at this scale must not outlive a successful one.
        m_errors.erase(scale);
        Geometry g;
        if (!geometry(scale, g))
            return false;
        const QImage& source = m_image->GetPixels();
        if (source.isNull())
            return fail(scale, kTargetErrorNoPixels);

        // The area to render in the turned, cropped picture and its size in the output.
        QRect area(0, 0, g.crop.width(), g.crop.height());
        QSize outputSize(g.width, g.height);
        if (referenceRect) {
            Rect scaled;
            // The call records its own error and refuses a rectangle outside the output, so the
            // area below keeps at least one pixel.
            if (!ComputeScaledDownOutputRect(*referenceRect, scale, scaled))
                return false;
            area &= QRect(QPoint(referenceRect->left, referenceRect->top),
                          QPoint(referenceRect->right, referenceRect->bottom));
            outputSize = QSize(scaled.Width(), scaled.Height());
        }
        const QImage::Format format = formatForLayout(pixels.GetLayout());
        // The caller allocates the buffer beforehand, with 8-bit samples and exactly the size that
        // ComputeScaledOutputSize or, for a part, ComputeScaledDownOutputRect gives.
        if (pixels.IsInvalid() || pixels.GetSampleType() != kSampleUInt8 ||
            format == QImage::Format_Invalid || pixels.GetWidth() != outputSize.width() ||
            pixels.GetHeight() != outputSize.height())
            return fail(scale, kTargetErrorBadBuffer);
        if (cancelled(progress))
            return fail(scale, kTargetErrorCancelled);

        // Cut first, so that turning and resizing touch only the pixels kept;
        // the whole picture is shared, not copied.
        const QRect kept =
            unturn(area.translated(g.crop.topLeft()), g.turns, g.sourceWidth, g.sourceHeight);
        QImage image = kept == source.rect() ? source : source.copy(kept);
        if (image.isNull())
            return fail(scale, kTargetErrorOutOfMemory);
        if (g.turns) {
            if (cancelled(progress))
                return fail(scale, kTargetErrorCancelled);
            // Positive angles turn clockwise in Qt's image coordinates, the same direction that
            // unturn() reverses.
            image = image.transformed(QTransform().rotate(90.0 * g.turns));
        }
        if (image.size() != outputSize && !image.isNull()) {
            if (cancelled(progress))
                return fail(scale, kTargetErrorCancelled);
            // The output size already carries the proportions, rounded to whole pixels. Keeping
            // the aspect ratio here could miss it by a pixel and fail the size check below.
            image = image.scaled(outputSize, Qt::IgnoreAspectRatio, g.mode);
        }
        // Opaque pixels reach a 32-bit buffer line by line, without a
        // converted copy of the whole picture first.
        const RowCopy copy = rowCopyFor(image.format(), format);
        if (!image.isNull() && copy == RowCopy::Convert)
            image = image.convertToFormat(format);
        // A null picture from turning, resizing or converting passes through the steps above, so
        // this one check catches all of them.
        if (image.isNull() || image.size() != outputSize)
            return fail(scale, kTargetErrorOutOfMemory);

        // Line lengths may differ, as QImage pads its lines to four bytes: 101 RGB pixels take 303
        // bytes in a 304-byte line. The smaller length keeps the copy inside both lines.
        const size_t rowBytes = std::min(pixels.GetBytesPerRow(), size_t(image.bytesPerLine()));
        // Widening writes four bytes per pixel whatever rowBytes says, so the buffer's line length
        // is checked separately.
        if (copy == RowCopy::Expand && pixels.GetBytesPerRow() < size_t(image.width()) * 4)
            return fail(scale, kTargetErrorBadBuffer);
        for (int row = 0; row < image.height(); ++row) {
            // Polls at rows 0, 64, 128 and so on. A cancel here leaves the rows copied so far in
            // the caller's buffer.
            if (row % kRowsPerPoll == 0) {
                if (cancelled(progress))
                    return fail(scale, kTargetErrorCancelled);
                if (progress)
                    progress->SetFraction(double(row) / image.height());
            }
            if (copy == RowCopy::Expand)
                expandRgbRow(image.constScanLine(row), pixels.Buffer(row), image.width());
            else
                std::memcpy(pixels.Buffer(row), image.constScanLine(row), rowBytes);
        }
        if (progress)
            progress->SetFraction(1.0);
        return true;
    } catch (const std::bad_alloc&) {
        // Only a failed allocation becomes an error code; other exceptions pass to the caller.
        return fail(scale, kTargetErrorOutOfMemory);
    }
}

} // namespace Orvo

#include "ImageOps.h"

#include "ExpTable.h"
#include "Lanes.h"
#include "ParallelRows.h"

#include <QThread>

#include <algorithm>
#include <array>
#include <cmath>

namespace LumetraSaver {
namespace ImageOps {
namespace {

inline uint16_t clamp16(float v)
{
    return uint16_t(std::min(65535.0f, std::max(0.0f, v + 0.5f)));
}

inline float lookUp(const ExpTable& table, float t)
{
    return table(t);
}

inline Lanes lookUp(const ExpTable& table, Lanes t)
{
    // The table's call for each lane, its indices found in one pass: a lane
    // at or past the range (or not a number) reads the zero entry.
    const Lanes within = t < ExpTable::kRange ? t : ExpTable::kRange;
    const IntLanes index = __builtin_convertvector(within * float(ExpTable::kSteps), IntLanes);
    Lanes v;
    for (int l = 0; l < kLanes; ++l)
        v[l] = table.at(index[l]);
    return v;
}

// Opponent colour planes: Y carries the detail, A and B the colour.
struct Planes
{
    int width = 0;
    int height = 0;
    std::vector<float> y, a, b;
    float at(const std::vector<float>& p, int x, int yy) const
    {
        x = std::min(width - 1, std::max(0, x));
        yy = std::min(height - 1, std::max(0, yy));
        return p[size_t(yy) * size_t(width) + size_t(x)];
    }
};

Planes toPlanes(const LinearImage& image)
{
    Planes p;
    p.width = image.width;
    p.height = image.height;
    const size_t n = size_t(image.width) * size_t(image.height);
    p.y.resize(n);
    p.a.resize(n);
    p.b.resize(n);
    const uint16_t* src = image.pixels.data();
    forEachRowRun(image.height, [&](int firstRow, int endRow) {
        for (size_t i = size_t(firstRow) * image.width; i < size_t(endRow) * image.width; ++i) {
            // Square root lifts the shadows so that one noise threshold fits
            // bright and dark areas alike (photon noise grows with the signal).
            const float r = std::sqrt(float(src[3 * i])), g = std::sqrt(float(src[3 * i + 1])),
                        bl = std::sqrt(float(src[3 * i + 2]));
            p.y[i] = (r + 2 * g + bl) / 4;
            p.a[i] = (r - bl) / 2;
            p.b[i] = (2 * g - r - bl) / 4;
        }
    });
    return p;
}

// Median absolute difference of horizontal neighbours: a robust noise level.
float estimateNoise(const Planes& p)
{
    std::vector<float> diffs;
    const int stepY = std::max(1, p.height / 256), stepX = std::max(1, p.width / 256);
    for (int y = 0; y < p.height; y += stepY)
        for (int x = 0; x + 1 < p.width; x += stepX)
            diffs.push_back(std::fabs(p.at(p.y, x + 1, y) - p.at(p.y, x, y)));
    if (diffs.empty())
        return 0;
    auto mid = diffs.begin() + diffs.size() / 2;
    std::nth_element(diffs.begin(), mid, diffs.end());
    return *mid / 0.6745f / std::sqrt(2.0f);
}

} // namespace

LinearImage orient(LinearImage image, int flip)
{
    if ((flip & 7) == 0 || image.isNull())
        return image;
    LinearImage out;
    const bool transpose = flip & 4;
    out.width = transpose ? image.height : image.width;
    out.height = transpose ? image.width : image.height;
    out.pixels.resize(image.pixels.size());
    for (int row = 0; row < out.height; ++row) {
        uint16_t* dst = out.row(row);
        for (int col = 0; col < out.width; ++col) {
            int sr = transpose ? col : row;
            int sc = transpose ? row : col;
            if (flip & 2)
                sr = image.height - 1 - sr;
            if (flip & 1)
                sc = image.width - 1 - sc;
            const uint16_t* src = image.row(sr) + size_t(sc) * 3;
            std::copy(src, src + 3, dst + size_t(col) * 3);
        }
    }
    return out;
}

LinearImage cropDigitalZoom(const LinearImage& image, double ratio)
{
    if (!(ratio > 1.0) || image.isNull())
        return image;
    const int width = std::max(1, int(std::lround(image.width / ratio)));
    const int height = std::max(1, int(std::lround(image.height / ratio)));
    const int left = (image.width - width) / 2;
    const int top = (image.height - height) / 2;
    LinearImage out;
    out.width = width;
    out.height = height;
    out.pixels.resize(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y) {
        const uint16_t* src = image.row(top + y) + size_t(left) * 3;
        std::copy(src, src + size_t(width) * 3, out.row(y));
    }
    return out;
}

LinearImage resizeBilinear(const LinearImage& image, int width, int height)
{
    if (image.isNull() || width <= 0 || height <= 0)
        return LinearImage();
    if (width == image.width && height == image.height)
        return image;
    LinearImage out;
    out.width = width;
    out.height = height;
    out.pixels.resize(size_t(width) * size_t(height) * 3);
    const double sx = double(image.width) / width, sy = double(image.height) / height;
    for (int y = 0; y < height; ++y) {
        const double fy = std::max(0.0, (y + 0.5) * sy - 0.5);
        const int y0 = std::min(image.height - 1, int(fy));
        const int y1 = std::min(image.height - 1, y0 + 1);
        const float wy = float(fy - y0);
        uint16_t* dst = out.row(y);
        for (int x = 0; x < width; ++x) {
            const double fx = std::max(0.0, (x + 0.5) * sx - 0.5);
            const int x0 = std::min(image.width - 1, int(fx));
            const int x1 = std::min(image.width - 1, x0 + 1);
            const float wx = float(fx - x0);
            for (int c = 0; c < 3; ++c) {
                const float top = image.row(y0)[x0 * 3 + c] * (1 - wx) + image.row(y0)[x1 * 3 + c] * wx;
                const float bottom = image.row(y1)[x0 * 3 + c] * (1 - wx) + image.row(y1)[x1 * 3 + c] * wx;
                dst[x * 3 + c] = clamp16(top * (1 - wy) + bottom * wy);
            }
        }
    }
    return out;
}

bool reduceNoise(LinearImage& image, int strength, const std::atomic_bool& cancel)
{
    if (strength <= 0 || image.isNull())
        return !cancel;
    Planes in = toPlanes(image);
    const float sigma = std::max(0.5f, estimateNoise(in));
    const int width = in.width, height = in.height;
    // Colour noise is blurred over a wide window, detail over a narrow one;
    // both stop at edges of the luminance. From strength 2 on, the colour
    // window is sampled every second pixel: its weights vary slowly, and it
    // costs a quarter.
    const int chromaRadius = 2 + 2 * strength;
    const int chromaStep = strength >= 2 ? 2 : 1;
    const int lumaRadius = strength >= 3 ? 2 : 1;
    const float lumaRange = sigma * (1.0f + 0.75f * strength);
    const float chromaRange = sigma * (2.0f + strength);
    const float lumaSpatial = 2.0f * lumaRadius * lumaRadius;
    const float chromaSpatial = 2.0f * (chromaRadius / 2.0f) * (chromaRadius / 2.0f) + 1.0f;

    // The planes with a border repeated from the edge, so that the windows
    // need no bounds checks, and each window's offsets with their spatial
    // weights. Each plane is let go once its copy is made: a 100-megapixel
    // photo needs 0.8 GB less at the peak.
    const int pad = std::max(chromaRadius, lumaRadius);
    const int stride = width + 2 * pad;
    auto padded = [&](std::vector<float>& plane) {
        std::vector<float> out(size_t(stride) * size_t(height + 2 * pad));
        forEachRowRun(height + 2 * pad, [&](int firstRow, int endRow) {
            for (int row = firstRow; row < endRow; ++row) {
                const int y = std::min(height - 1, std::max(0, row - pad));
                const float* source = plane.data() + size_t(y) * size_t(width);
                float* target = out.data() + size_t(row) * stride;
                std::fill_n(target, pad, source[0]);
                std::copy_n(source, width, target + pad);
                std::fill_n(target + pad + width, pad, source[width - 1]);
            }
        });
        std::vector<float>().swap(plane);
        return out;
    };
    const std::vector<float> py = padded(in.y), pa = padded(in.a), pb = padded(in.b);
    struct Tap
    {
        ptrdiff_t offset;
        float weight;
    };
    std::vector<Tap> lumaTaps, chromaTaps;
    for (int dy = -lumaRadius; dy <= lumaRadius; ++dy)
        for (int dx = -lumaRadius; dx <= lumaRadius; ++dx)
            lumaTaps.push_back(
                {ptrdiff_t(dy) * stride + dx, std::exp(-float(dx * dx + dy * dy) / lumaSpatial)});
    for (int dy = -chromaRadius; dy <= chromaRadius; dy += chromaStep)
        for (int dx = -chromaRadius; dx <= chromaRadius; dx += chromaStep)
            chromaTaps.push_back(
                {ptrdiff_t(dy) * stride + dx, std::exp(-float(dx * dx + dy * dy) / chromaSpatial)});
    const float invLuma2 = 1.0f / (lumaRange * lumaRange);
    const float invGuide2 = 1.0f / (4.0f * lumaRange * lumaRange);
    const float invChroma2 = 1.0f / (chromaRange * chromaRange);
    static const ExpTable expTable;

    std::atomic_bool stopped(false);
    forEachRowRun(image.height, [&](int firstRow, int endRow) {
        for (int y = firstRow; y < endRow; ++y) {
            if (cancel || stopped) {
                stopped = true;
                return;
            }
            uint16_t* dst = image.row(y);
            const size_t rowStart = size_t(y + pad) * stride + size_t(pad);
            // The same filter for one pixel (float) or four side by side
            // (Lanes): each lane does one pixel's operations in the same order.
            const auto filterAt = [&](int x, auto zero) {
                using T = decltype(zero);
                const float* cy = py.data() + rowStart + x;
                const float* ca = pa.data() + rowStart + x;
                const float* cb = pb.data() + rowStart + x;
                const T y0 = load(cy, zero), a0 = load(ca, zero), b0 = load(cb, zero);
                T ly = zero, lw = zero;
                for (const Tap& tap : lumaTaps) {
                    const T v = load(cy + tap.offset, zero);
                    const T d = v - y0;
                    const T w = tap.weight * lookUp(expTable, d * d * invLuma2);
                    ly += w * v;
                    lw += w;
                }
                T sa = zero, sb = zero, sw = zero;
                for (const Tap& tap : chromaTaps) {
                    const T dyv = load(cy + tap.offset, zero) - y0;
                    const T va = load(ca + tap.offset, zero), vb = load(cb + tap.offset, zero);
                    const T dc = (va - a0) * (va - a0) + (vb - b0) * (vb - b0);
                    const T w = tap.weight * lookUp(expTable, dyv * dyv * invGuide2 + dc * invChroma2);
                    sa += w * va;
                    sb += w * vb;
                    sw += w;
                }
                // The centre tap always has weight 1, so no sum is zero.
                return std::array<T, 3>{ly / lw, sa / sw, sb / sw};
            };
            const auto store = [dst](int x, float ny, float na, float nb) {
                const float g = ny + nb;
                const float r = ny - nb + na;
                const float bl = ny - nb - na;
                dst[x * 3] = clamp16(std::max(0.0f, r) * std::max(0.0f, r));
                dst[x * 3 + 1] = clamp16(std::max(0.0f, g) * std::max(0.0f, g));
                dst[x * 3 + 2] = clamp16(std::max(0.0f, bl) * std::max(0.0f, bl));
            };
            int x = 0;
            for (; x + kLanes <= width; x += kLanes) {
                const auto n = filterAt(x, Lanes{});
                for (int l = 0; l < kLanes; ++l)
                    store(x + l, n[0][l], n[1][l], n[2][l]);
            }
            for (; x < width; ++x) {
                const auto n = filterAt(x, 0.0f);
                store(x, n[0], n[1], n[2]);
            }
        }
    });
    return !stopped && !cancel;
}

int whiteLevelForDisplay(const LinearImage& image)
{
    if (image.isNull())
        return 65535;
    // LibRaw brightens its renders this way: each colour's level above which
    // 1 % of the pixels lie, the highest of the three, and no more than 256
    // times. Renders of originals come from LibRaw, so a JPEG output shown
    // beside its original in the comparison has the same brightness, also
    // for a photo taken in the dark.
    // Each band of rows counts on its own core; the counts are then added.
    const int bands = std::max(1, std::min(image.height, QThread::idealThreadCount()));
    const int rowsPerBand = (image.height + bands - 1) / bands;
    std::vector<std::vector<uint32_t>> counts(static_cast<size_t>(bands));
    forEachRowRun(
        image.height,
        [&](int firstRow, int endRow) {
            std::vector<uint32_t>& histogram = counts[size_t(firstRow / rowsPerBand)];
            histogram.assign(3 * 65536, 0);
            const uint16_t* p = image.row(firstRow);
            const uint16_t* end = image.row(endRow);
            for (; p != end; p += 3) {
                ++histogram[p[0]];
                ++histogram[65536 + p[1]];
                ++histogram[2 * 65536 + p[2]];
            }
        },
        rowsPerBand);
    std::vector<uint32_t> histogram(3 * 65536, 0);
    for (const std::vector<uint32_t>& band : counts)
        for (size_t i = 0; i < band.size(); ++i)
            histogram[i] += band[i];
    const size_t n = image.pixels.size();
    const uint64_t limit = uint64_t(n / 3) / 100;
    int white = 256;
    for (int c = 0; c < 3; ++c) {
        const uint32_t* channel = histogram.data() + c * 65536;
        uint64_t total = 0;
        int level = 65535;
        for (; level > white; --level) {
            total += channel[level];
            if (total > limit)
                break;
        }
        white = std::max(white, level);
    }
    return white;
}

QImage toDisplayImage(const LinearImage& image, int white)
{
    if (image.isNull())
        return QImage();
    QImage out(image.width, image.height, QImage::Format_RGB888);
    if (out.isNull())
        return out;
    std::vector<uint8_t> curve(65536);
    const double scale = 1.0 / std::max(1, white);
    for (int v = 0; v < 65536; ++v) {
        const double l = std::min(1.0, v * scale);
        const double s = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
        curve[size_t(v)] = uint8_t(std::lround(std::min(1.0, s) * 255));
    }
    // Rows are filled in parallel, found from one pointer taken up front:
    // scanLine() updates the image's shared data on every call, which
    // threads may not do at once.
    uchar* bits = out.bits();
    const qsizetype bytesPerLine = out.bytesPerLine();
    forEachRowRun(image.height, [&](int firstRow, int endRow) {
        for (int y = firstRow; y < endRow; ++y) {
            const uint16_t* src = image.row(y);
            uchar* dst = bits + y * bytesPerLine;
            for (int i = 0; i < image.width * 3; ++i)
                dst[i] = curve[src[i]];
        }
    });
    return out;
}

} // namespace ImageOps
} // namespace LumetraSaver

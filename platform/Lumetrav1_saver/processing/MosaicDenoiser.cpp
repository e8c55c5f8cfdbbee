#include "MosaicDenoiser.h"

#include "ExpTable.h"
#include "Lanes.h"
#include "ParallelRows.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace LumetraSaver {
namespace MosaicDenoiser {
namespace {

// Brightness bins of the noise measurement (spaced evenly in square root, so
// that the shadows get bins of their own) and the samples a bin needs.
constexpr int kBins = 32;
constexpr size_t kMinBlocksPerBin = 24;
// Cells per side of a measuring block, the quantile of block variances taken
// as noise, and that quantile of the sample variance of pure noise over the
// block (chi-square with 15 degrees of freedom at 10 %, over 15).
constexpr int kBlockCells = 4;
constexpr double kQuantile = 0.1;
constexpr double kQuantileOfNoise = 8.547 / 15.0;
// Least brightness step, as a share of the range, over which a slope of the
// noise law is measured.
constexpr double kMinRun = 0.001;
// Sites this close to saturation are clipped, not noisy.
constexpr float kClippedShare = 0.97f;
// Rows of cells each worker filters at a time.
constexpr int kStripRows = 16;
// Weight of the colour planes in the patch distance (brightness counts 1).
constexpr float kColourDistanceWeight = 0.5f;

struct Settings
{
    int searchRadius;
    int patchRadius;
    /// Filtering strength of brightness and colour, in noise deviations.
    float lumaH;
    float chromaH;
    /// How far the second pass looks for alike blocks, in cells, and the
    /// most blocks it stacks (a power of two).
    int groupRadius;
    int groupSize;
    /// The second pass's runs, each guided by the one before: the cells per
    /// side of its blocks (2 or 4), the cells from one block it filters to
    /// the next, and the time it takes relative to the first pass's (as
    /// measured on real raws; the progress follows it).
    struct Run
    {
        int block;
        int step;
        double time;
    };
    Run runs[2];
    int runCount;
};

Settings settingsFor(Strength strength)
{
    switch (strength) {
    case Strength::Light:
        return {3, 1, 0.45f, 1.2f, 7, 8, {{4, 3, 2.0}}, 1};
    case Strength::Strong:
    default:
        // Small blocks first: they find alike ones in fine texture (foliage,
        // hair) far more often than large ones do. Large blocks then, guided
        // by that, take out what the small stacks leave in flat areas.
        return {5, 1, 0.5f, 1.2f, 12, 16, {{2, 2, 3.0}, {4, 2, 5.0}}, 2};
    }
}

// Makes noise of the measured law even (unit deviation): above the law's
// level a generalised Anscombe transform, written so that a law without
// photon noise (gain 0) is handled too; below it a straight line.
struct Stabiliser
{
    float gain;
    float q0; // variance at black, plus the transform's constant
    float s0;
    float level;
    explicit Stabiliser(const NoiseModel& model)
        : gain(float(model.gain)), q0(float(3.0 / 8.0 * model.gain * model.gain + model.floor)),
          s0(std::sqrt(std::max(q0, 1e-6f))), level(float(model.level))
    {
    }
    float forward(float x) const
    {
        const float d = x - level;
        return d <= 0 ? d / s0 : 2.0f * d / (std::sqrt(gain * d + q0) + s0);
    }
    // The algebraic inverse: with the read noise of real sensors its bias is
    // a few hundredths of the noise even at black.
    float inverse(float y) const { return level + (y <= 0 ? y * s0 : y * s0 + 0.25f * gain * y * y); }
};

// Four planes of cells with a mirrored border, so that filters need no
// bounds checks.
struct Planes
{
    int width = 0;
    int height = 0;
    int pad = 0;
    int stride = 0;
    std::vector<float> plane[4];

    Planes(int w, int h, int border) : width(w), height(h), pad(border), stride(w + 2 * border)
    {
        for (auto& p : plane)
            p.assign(size_t(stride) * size_t(h + 2 * border), 0.0f);
    }
    float* row(int c, int y) { return plane[c].data() + size_t(y + pad) * stride + pad; }
    const float* row(int c, int y) const { return plane[c].data() + size_t(y + pad) * stride + pad; }

    void mirrorBorders()
    {
        auto mirror = [](int i, int n) {
            while (i < 0 || i >= n)
                i = i < 0 ? -i : 2 * (n - 1) - i;
            return i;
        };
        for (int c = 0; c < 4; ++c) {
            for (int y = 0; y < height; ++y) {
                float* r = row(c, y);
                for (int x = 1; x <= pad; ++x) {
                    r[-x] = r[mirror(-x, width)];
                    r[width - 1 + x] = r[mirror(width - 1 + x, width)];
                }
            }
            for (int y = 1; y <= pad; ++y) {
                std::copy_n(row(c, mirror(-y, height)) - pad, stride, row(c, -y) - pad);
                std::copy_n(row(c, mirror(height - 1 + y, height)) - pad, stride,
                            row(c, height - 1 + y) - pad);
            }
        }
    }
};

// Order of the cell's sites for the plane transform: the twins in the middle,
// so that their difference gets a plane of its own.
void siteOrder(const MosaicView& m, int order[4])
{
    int others[2], n = 0;
    for (int k = 0; k < 4; ++k)
        if (k != m.twinA && k != m.twinB)
            others[n++] = k;
    order[0] = others[0];
    order[1] = m.twinA;
    order[2] = m.twinB;
    order[3] = others[1];
}

const float kHalfRoot2 = 0.70710678f;

// Orthonormal: each plane keeps the sites' unit noise.
inline void toPlanes(const float s[4], float c[4])
{
    c[0] = 0.5f * (s[0] + s[1] + s[2] + s[3]);
    c[1] = kHalfRoot2 * (s[0] - s[3]);
    c[2] = kHalfRoot2 * (s[1] - s[2]);
    c[3] = 0.5f * (s[1] + s[2] - s[0] - s[3]);
}

inline void fromPlanes(const float c[4], float s[4])
{
    s[0] = 0.5f * c[0] + kHalfRoot2 * c[1] - 0.5f * c[3];
    s[1] = 0.5f * c[0] + kHalfRoot2 * c[2] + 0.5f * c[3];
    s[2] = 0.5f * c[0] - kHalfRoot2 * c[2] + 0.5f * c[3];
    s[3] = 0.5f * c[0] - kHalfRoot2 * c[1] - 0.5f * c[3];
}

// Non-local means over rows [y0, y1) of the planes, into `out` (unpadded,
// width * height per plane). Distances are taken over whole patches for one
// offset at a time with running sums, so the cost does not grow with the
// patch size.
void filterStrip(const Planes& in, const Planes& values, std::vector<float> out[4], int y0, int y1,
                 const Settings& s, const ExpTable& expTable)
{
    const int w = in.width, P = s.patchRadius, R = s.searchRadius;
    const int rows = y1 - y0;
    const int dRows = rows + 2 * P, dCols = w + 2 * P;
    const size_t n = size_t(rows) * w;
    std::vector<float> dist(size_t(dRows) * dCols), column(size_t(rows) * dCols);
    std::vector<float> acc[4], sumL(n, 0.0f), sumC(n, 0.0f), maxL(n, 0.0f), maxC(n, 0.0f);
    for (auto& a : acc)
        a.assign(n, 0.0f);
    const float patchNorm = 1.0f / (float((2 * P + 1) * (2 * P + 1)) * (1.0f + 2.0f * kColourDistanceWeight));
    const float invL = 1.0f / (s.lumaH * s.lumaH), invC = 1.0f / (s.chromaH * s.chromaH);

    for (int oy = -R; oy <= R; ++oy)
        for (int ox = -R; ox <= R; ++ox) {
            if (ox == 0 && oy == 0)
                continue;
            for (int r = 0; r < dRows; ++r) {
                const int y = y0 - P + r;
                const float* a0 = in.row(0, y) - P;
                const float* a1 = in.row(1, y) - P;
                const float* a3 = in.row(3, y) - P;
                const float* b0 = in.row(0, y + oy) - P + ox;
                const float* b1 = in.row(1, y + oy) - P + ox;
                const float* b3 = in.row(3, y + oy) - P + ox;
                float* d = dist.data() + size_t(r) * dCols;
                for (int x = 0; x < dCols; ++x) {
                    const float e0 = a0[x] - b0[x], e1 = a1[x] - b1[x], e3 = a3[x] - b3[x];
                    d[x] = e0 * e0 + kColourDistanceWeight * (e1 * e1 + e3 * e3);
                }
            }
            for (int r = 0; r < rows; ++r) {
                float* col = column.data() + size_t(r) * dCols;
                const float* d = dist.data() + size_t(r) * dCols;
                std::copy_n(d, dCols, col);
                for (int k = 1; k <= 2 * P; ++k) {
                    const float* dk = d + size_t(k) * dCols;
                    for (int x = 0; x < dCols; ++x)
                        col[x] += dk[x];
                }
            }
            for (int r = 0; r < rows; ++r) {
                const int y = y0 + r;
                const float* col = column.data() + size_t(r) * dCols;
                const float* b[4];
                for (int c = 0; c < 4; ++c)
                    b[c] = values.row(c, y + oy) + ox;
                const size_t base = size_t(r) * w;
                float box = 0;
                for (int k = 0; k < 2 * P; ++k)
                    box += col[k];
                for (int x = 0; x < w; ++x) {
                    box += col[x + 2 * P];
                    const float excess = std::max(0.0f, box * patchNorm - 2.0f);
                    box -= col[x];
                    const float wl = expTable(excess * invL);
                    const float wc = expTable(excess * invC);
                    if (wc == 0.0f)
                        continue;
                    const size_t i = base + x;
                    acc[0][i] += wl * b[0][x];
                    acc[1][i] += wc * b[1][x];
                    acc[2][i] += wc * b[2][x];
                    acc[3][i] += wc * b[3][x];
                    sumL[i] += wl;
                    sumC[i] += wc;
                    maxL[i] = std::max(maxL[i], wl);
                    maxC[i] = std::max(maxC[i], wc);
                }
            }
        }

    // The cell itself counts as much as its best match.
    for (int r = 0; r < rows; ++r) {
        const int y = y0 + r;
        const float* self[4];
        for (int c = 0; c < 4; ++c)
            self[c] = values.row(c, y);
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(r) * w + x;
            const size_t o = size_t(y) * w + x;
            const float cl = std::max(maxL[i], 1e-3f), cc = std::max(maxC[i], 1e-3f);
            out[0][o] = (acc[0][i] + cl * self[0][x]) / (sumL[i] + cl);
            for (int c = 1; c < 4; ++c)
                out[c][o] = (acc[c][i] + cc * self[c][x]) / (sumC[i] + cc);
        }
    }
}

// Collaborative Wiener filtering of groups of alike blocks: for each block
// of cells (every few cells), the blocks of the search window that
// look most like it in the first pass's result are stacked, transformed in
// three dimensions (a cosine transform of each block, a Walsh-Hadamard
// transform across the stack) and each coefficient of the noisy stack is
// scaled by pilot^2 / (pilot^2 + noise). Texture that repeats (foliage,
// fabric, hair) is then seen by the filter many times over, which a single
// block cannot offer. The filtered blocks go back where they came from,
// blended with weights that favour the groups the filter could clean most.
// It works on stabilised values: one noise level fits every block, and
// the dark parts of a block, which show their errors most once developed,
// are not judged by the noise of its bright parts.
constexpr int kGroupMax = 16;
template <int B> struct SmallDct
{
    // The transform and its inverse (the transpose), each applied as
    // b = A * b * A^T.
    float forward[B][B];
    float inverse[B][B];
    SmallDct()
    {
        for (int k = 0; k < B; ++k)
            for (int n = 0; n < B; ++n) {
                forward[k][n] = float((k == 0 ? std::sqrt(1.0 / B) : std::sqrt(2.0 / B)) *
                                      std::cos(M_PI * (n + 0.5) * k / B));
                inverse[n][k] = forward[k][n];
            }
    }
    // In place; a fixed matrix per call lets the loops unroll.
    static void apply(const float (&a)[B][B], float b[B * B])
    {
        if constexpr (B == 4) {
            // A row of four results at once, each lane summing its own
            // products in the order the loops below do, from 0 as they
            // start (0 + a product of -0 is +0).
            static_assert(B == kLanes, "one lane a column");
            Lanes rows[B], tmp[B];
            for (int n = 0; n < B; ++n)
                rows[n] = load(b + n * B, Lanes{});
            for (int i = 0; i < B; ++i) {
                Lanes sum = Lanes{} + a[i][0] * rows[0];
                for (int n = 1; n < B; ++n)
                    sum += a[i][n] * rows[n];
                tmp[i] = sum;
            }
            // a[j][n] for the four j of a lane row.
            Lanes columns[B];
            for (int n = 0; n < B; ++n)
                columns[n] = Lanes{a[0][n], a[1][n], a[2][n], a[3][n]};
            for (int i = 0; i < B; ++i) {
                Lanes sum = Lanes{} + tmp[i][0] * columns[0];
                for (int n = 1; n < B; ++n)
                    sum += tmp[i][n] * columns[n];
                std::memcpy(b + i * B, &sum, sizeof sum);
            }
            return;
        }
        float tmp[B * B];
        for (int i = 0; i < B; ++i)
            for (int j = 0; j < B; ++j) {
                float sum = 0;
                for (int n = 0; n < B; ++n)
                    sum += a[i][n] * b[n * B + j];
                tmp[i * B + j] = sum;
            }
        for (int i = 0; i < B; ++i)
            for (int j = 0; j < B; ++j) {
                float sum = 0;
                for (int n = 0; n < B; ++n)
                    sum += tmp[i * B + n] * a[j][n];
                b[i * B + j] = sum;
            }
    }
};

// Orthonormal Walsh-Hadamard transform across `count` (a power of two)
// vectors of `length` values each, in place; it is its own inverse.
void hadamard(float* data, int count, int length)
{
    for (int half = 1; half < count; half *= 2)
        for (int i = 0; i < count; i += 2 * half)
            for (int j = i; j < i + half; ++j) {
                float* a = data + size_t(j) * length;
                float* b = data + size_t(j + half) * length;
                for (int k = 0; k < length; ++k) {
                    const float x = a[k], y = b[k];
                    a[k] = x + y;
                    b[k] = x - y;
                }
            }
    const float scale = 1.0f / std::sqrt(float(count));
    for (int k = 0; k < count * length; ++k)
        data[k] *= scale;
}

/// The filter's progress, counted in bands (strips of cells, rows of
/// blocks) as the threads finish them; each pass's bands together stand for
/// the pass's share of the time. Reports go out one at a time and only when
/// the whole percent rises, so that they arrive in order and do not flood
/// the receiver.
class BandProgress
{
public:
    explicit BandProgress(const std::function<void(double)>& report) : m_report(report) {}

    /// The next pass, of `bands` bands, takes the work from `from` to `to`
    /// (shares of the whole). Called between passes, when no band runs.
    void startPass(int bands, double from, double to)
    {
        m_bands = std::max(1, bands);
        m_from = from;
        m_to = to;
        m_done = 0;
    }
    void bandDone()
    {
        if (!m_report)
            return;
        const int done = ++m_done;
        const int percent = int(100.0 * (m_from + (m_to - m_from) * std::min(done, m_bands) / m_bands));
        if (percent <= m_reported)
            return;
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (percent <= m_reported)
            return;
        m_reported = percent;
        m_report(percent / 100.0);
    }

private:
    const std::function<void(double)>& m_report;
    int m_bands = 1;
    double m_from = 0;
    double m_to = 0;
    std::atomic_int m_done{0};
    std::atomic_int m_reported{0};
    std::mutex m_mutex;
};

template <int B>
void groupWienerPass(const Planes& noisy, std::vector<float> pilot[4], const Settings& settings, int step,
                     const std::atomic_bool& cancel, std::atomic_bool& stopped, BandProgress& progress,
                     double from, double to)
{
    constexpr int BB = B * B;
    const int w = noisy.width, h = noisy.height;
    if (w < B || h < B)
        return;
    static const SmallDct<B> dct;
    std::vector<int> xs, ys;
    const int searchRadius = settings.groupRadius;
    const int groupSize = std::min(kGroupMax, settings.groupSize);
    for (int x = 0;; x += step) {
        xs.push_back(std::min(x, w - B));
        if (x + B >= w)
            break;
    }
    for (int y = 0;; y += step) {
        ys.push_back(std::min(y, h - B));
        if (y + B >= h)
            break;
    }
    progress.startPass(int(ys.size()), from, to);
    std::vector<float> sum[4], weight(size_t(w) * h, 0.0f);
    for (auto& v : sum)
        v.assign(size_t(w) * h, 0.0f);
    // What one row of reference blocks adds to the rows its groups reach.
    struct Sums
    {
        int top = 0;
        std::vector<float> sum[4];
        std::vector<float> weight;
    };
    using RowSums = std::shared_ptr<const Sums>;
    const std::function<RowSums(int)> filterRow = [&](int y0) -> RowSums {
        if (cancel || stopped) {
            stopped = true;
            return nullptr;
        }
        const int top = std::max(0, y0 - searchRadius), bottom = std::min(h - B, y0 + searchRadius);
        const int rows = bottom + B - top;
        auto part = std::make_shared<Sums>();
        part->top = top;
        auto& localSum = part->sum;
        auto& localWeight = part->weight;
        localWeight.assign(size_t(rows) * w, 0.0f);
        for (auto& v : localSum)
            v.assign(size_t(rows) * w, 0.0f);
        // The nearest blocks so far, nearest first: distance, then position
        // (no two are equal, their positions differ).
        std::pair<float, int> candidates[kGroupMax];
        float ref[4][BB];
        float stackNoisy[4][kGroupMax * BB], stackPilot[4][kGroupMax * BB];
        for (int x0 : xs) {
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < B; ++i)
                    for (int j = 0; j < B; ++j)
                        ref[c][i * B + j] = pilot[c][size_t(y0 + i) * w + x0 + j];
            const int left = std::max(0, x0 - searchRadius), right = std::min(w - B, x0 + searchRadius);
            const int searched = (bottom - top + 1) * (right - left + 1);
            int count = 1;
            while (count * 2 <= groupSize && count * 2 <= searched)
                count *= 2;
            int found = 0;
            for (int y = top; y <= bottom; ++y)
                for (int x = left; x <= right; ++x) {
                    // Alike in brightness: the colour planes tell no more
                    // apart, and cost three times as much to compare.
                    float d = 0;
                    for (int i = 0; i < B; ++i) {
                        const float* row = pilot[0].data() + size_t(y + i) * w + x;
                        const float* r = ref[0] + i * B;
                        for (int j = 0; j < B; ++j) {
                            const float e = row[j] - r[j];
                            d += e * e;
                        }
                    }
                    const std::pair<float, int> candidate(d, (y - top) * w + x);
                    if (found == count && !(candidate < candidates[count - 1]))
                        continue;
                    int at = found < count ? found++ : count - 1;
                    for (; at > 0 && candidate < candidates[at - 1]; --at)
                        candidates[at] = candidates[at - 1];
                    candidates[at] = candidate;
                }
            for (int g = 0; g < count; ++g) {
                const int y = top + candidates[g].second / w, x = candidates[g].second % w;
                for (int c = 0; c < 4; ++c) {
                    float* bn = stackNoisy[c] + g * BB;
                    float* bp = stackPilot[c] + g * BB;
                    for (int i = 0; i < B; ++i) {
                        const float* rn = noisy.row(c, y + i) + x;
                        const float* rp = pilot[c].data() + size_t(y + i) * w + x;
                        for (int j = 0; j < B; ++j) {
                            bn[i * B + j] = rn[j];
                            bp[i * B + j] = rp[j];
                        }
                    }
                    dct.apply(dct.forward, bn);
                    dct.apply(dct.forward, bp);
                }
            }
            float gains = 0;
            for (int c = 0; c < 4; ++c) {
                hadamard(stackNoisy[c], count, BB);
                hadamard(stackPilot[c], count, BB);
                for (int k = 0; k < count * BB; ++k) {
                    const float p2 = stackPilot[c][k] * stackPilot[c][k];
                    const float gain = p2 / (p2 + 1.0f);
                    stackNoisy[c][k] *= gain;
                    gains += gain * gain;
                }
                hadamard(stackNoisy[c], count, BB);
            }
            const float bw = 1.0f / std::max(1e-3f, gains);
            for (int g = 0; g < count; ++g) {
                const int at = candidates[g].second;
                for (int c = 0; c < 4; ++c) {
                    float* bn = stackNoisy[c] + g * BB;
                    dct.apply(dct.inverse, bn);
                    for (int i = 0; i < B; ++i) {
                        float* out = localSum[c].data() + size_t(at) + size_t(i) * w;
                        for (int j = 0; j < B; ++j)
                            out[j] += bw * bn[i * B + j];
                    }
                }
                for (int i = 0; i < B; ++i) {
                    float* out = localWeight.data() + size_t(at) + size_t(i) * w;
                    for (int j = 0; j < B; ++j)
                        out[j] += bw;
                }
            }
        }
        progress.bandDone();
        return part;
    };
    // Rows of reference blocks are filtered in parallel, and their sums added
    // in row order: added as they come, they would round differently from
    // run to run, and the same photo would not give the same file twice.
    QtConcurrent::blockingMappedReduced<int>(
        ys, filterRow,
        [&](int&, const RowSums& part) {
            if (!part)
                return;
            const size_t offset = size_t(part->top) * w;
            for (size_t i = 0; i < part->weight.size(); ++i) {
                if (part->weight[i] == 0)
                    continue;
                weight[offset + i] += part->weight[i];
                for (int c = 0; c < 4; ++c)
                    sum[c][offset + i] += part->sum[c][i];
            }
        },
        QtConcurrent::OrderedReduce | QtConcurrent::SequentialReduce);
    if (stopped || cancel)
        return;
    forEachRowRun(h, [&](int firstRow, int endRow) {
        for (int c = 0; c < 4; ++c)
            for (size_t i = size_t(firstRow) * w; i < size_t(endRow) * w; ++i)
                if (weight[i] > 0)
                    pilot[c][i] = sum[c][i] / weight[i];
    });
}

} // namespace

NoiseModel estimateNoise(const MosaicView& m)
{
    NoiseModel model;
    if (!m.data || m.twinA < 0 || m.twinB < 0 || m.twinA > 3 || m.twinB > 3 || m.twinA == m.twinB ||
        m.width < 32 || m.height < 32)
        return model;
    const float blackA = m.black[m.twinA], blackB = m.black[m.twinB];
    const float range = m.white - std::min(blackA, blackB);
    if (!(range > 16))
        return model;
    const float clipped = m.white - (1.0f - kClippedShare) * range;
    const int rowA = m.twinA / 2, colA = m.twinA % 2, rowB = m.twinB / 2, colB = m.twinB % 2;

    // Twin differences are gathered in small blocks of cells; the variance of
    // the flattest blocks of each brightness is the noise (texture only adds).
    std::vector<float> blockVariances[kBins];
    double levelSum[kBins] = {};
    const int blockCells = kBlockCells;
    for (int by = 0; by + 2 * blockCells <= m.height; by += 2 * blockCells)
        for (int bx = 0; bx + 2 * blockCells <= m.width; bx += 2 * blockCells) {
            double sumD = 0, sumD2 = 0, sumLevel = 0;
            bool clip = false;
            for (int cy = 0; cy < blockCells && !clip; ++cy) {
                const int y = by + 2 * cy;
                const uint16_t* rA = m.data + size_t(y + rowA) * m.stride + colA + bx;
                const uint16_t* rB = m.data + size_t(y + rowB) * m.stride + colB + bx;
                for (int cx = 0; cx < blockCells; ++cx) {
                    const float va = rA[2 * cx], vb = rB[2 * cx];
                    if (va >= clipped || vb >= clipped) {
                        clip = true;
                        break;
                    }
                    const double d = double(va - blackA) - double(vb - blackB);
                    sumD += d;
                    sumD2 += d * d;
                    sumLevel += 0.5 * (double(va - blackA) + double(vb - blackB));
                }
            }
            if (clip)
                continue;
            const double count = double(blockCells * blockCells);
            const double level = std::max(0.0, sumLevel / count);
            const double variance = (sumD2 - sumD * sumD / count) / (count - 1);
            const int bin = std::min(kBins - 1, int(std::sqrt(level / range) * kBins));
            blockVariances[bin].push_back(float(variance));
            levelSum[bin] += level;
        }

    // The low quantile of each bin, corrected for where that quantile of a
    // pure-noise sample variance lies; then a straight-line fit of variance
    // against level, weighted by the blocks.
    struct Point
    {
        double level, variance, weight;
    };
    std::vector<Point> points;
    for (int i = 0; i < kBins; ++i) {
        std::vector<float>& v = blockVariances[i];
        if (v.size() < kMinBlocksPerBin)
            continue;
        auto low = v.begin() + long(double(v.size()) * kQuantile);
        std::nth_element(v.begin(), low, v.end());
        points.push_back({levelSum[i] / double(v.size()), *low / kQuantileOfNoise / 2.0, double(v.size())});
    }
    if (points.empty())
        return model;

    // Texture still lifts some bins, and more so in brighter ones, which a
    // least-squares line would follow (too steep, too little noise in the
    // shadows). So the darkest bin fixes the noise there, and the slope is
    // the smaller of the slope to the next bin and the weighted median of the
    // slopes to all brighter bins.
    const Point dark = points.front();
    std::vector<std::pair<double, double>> slopes; // slope, weight
    double totalWeight = 0;
    for (size_t i = 1; i < points.size(); ++i) {
        const double run = points[i].level - dark.level;
        if (run <= kMinRun * range)
            continue;
        slopes.emplace_back(std::max(0.0, (points[i].variance - dark.variance) / run), points[i].weight);
        totalWeight += points[i].weight;
    }
    double gain = 0;
    if (!slopes.empty()) {
        const double nearest = slopes.front().first;
        std::sort(slopes.begin(), slopes.end());
        double seen = 0;
        for (const auto& slope : slopes) {
            seen += slope.second;
            if (seen >= totalWeight / 2) {
                gain = std::min(nearest, slope.first);
                break;
            }
        }
    }
    // Below the darkest bin the noise is taken as there: read noise does not
    // fall, and a line run down to black would guess too little of it.
    // Some noise is always there: the steps of the converter.
    const double floor = std::max(dark.variance, 0.25);
    model.gain = gain;
    model.floor = floor;
    model.level = dark.level;
    model.valid = std::isfinite(gain) && std::isfinite(floor);
    return model;
}

Result denoise(MosaicView& m, Strength strength, const std::atomic_bool& cancel,
               const std::function<void(double)>& report)
{
    const NoiseModel model = estimateNoise(m);
    if (!model.valid)
        return Result::NotApplicable;
    if (cancel)
        return Result::Cancelled;
    const Settings settings = settingsFor(strength);
    const Stabiliser vst(model);
    const int cw = m.width / 2, ch = m.height / 2;
    int order[4];
    siteOrder(m, order);
    auto site = [&](int cx, int cy, int k) -> uint16_t& {
        return m.data[size_t(2 * cy + k / 2) * m.stride + size_t(2 * cx + k % 2)];
    };

    // Patches are compared where the noise is even; the means are taken of
    // the linear values, which keeps them free of the bias a mean of
    // stabilised values has in the deep shadows.
    const int border = settings.searchRadius + settings.patchRadius;
    Planes guide(cw, ch, border), values(cw, ch, border);
    forEachRowRun(ch, [&](int firstRow, int endRow) {
        for (int cy = firstRow; cy < endRow; ++cy) {
            float* g[4];
            float* v[4];
            for (int c = 0; c < 4; ++c) {
                g[c] = guide.row(c, cy);
                v[c] = values.row(c, cy);
            }
            for (int cx = 0; cx < cw; ++cx) {
                float lin[4], st[4], c[4];
                for (int k = 0; k < 4; ++k) {
                    lin[k] = float(site(cx, cy, order[k])) - m.black[order[k]];
                    st[k] = vst.forward(lin[k]);
                }
                toPlanes(st, c);
                for (int p = 0; p < 4; ++p)
                    g[p][cx] = c[p];
                toPlanes(lin, c);
                for (int p = 0; p < 4; ++p)
                    v[p][cx] = c[p];
            }
        }
    });
    guide.mirrorBorders();
    values.mirrorBorders();

    // Saturated sites carry no noise to remove, and the brightest level must
    // stay where it is: LibRaw scales the picture to it, and a filtered
    // picture must come out as bright as the unfiltered one.
    uint16_t highest = 0;
    for (int y = 0; y < m.height; ++y) {
        const uint16_t* row = m.data + size_t(y) * m.stride;
        highest = std::max(highest, *std::max_element(row, row + m.width));
    }
    const uint16_t keep =
        uint16_t(std::min<float>(highest, m.white - (1.0f - kClippedShare) * (m.white - m.black[0])));

    std::vector<float> out[4];
    for (auto& o : out)
        o.assign(size_t(cw) * ch, 0.0f);
    static const ExpTable expTable;
    std::atomic_bool stopped(false);
    // The passes share the progress by the time each takes.
    double totalTime = 1.0;
    for (int run = 0; run < settings.runCount; ++run)
        totalTime += settings.runs[run].time;
    BandProgress progress(report);
    progress.startPass((ch + kStripRows - 1) / kStripRows, 0.0, 1.0 / totalTime);
    forEachRowRun(
        ch,
        [&](int firstRow, int endRow) {
            if (cancel || stopped) {
                stopped = true;
                return;
            }
            filterStrip(guide, values, out, firstRow, endRow, settings, expTable);
            progress.bandDone();
        },
        kStripRows);
    // The second pass filters the stabilised sites, guided by the first
    // pass's result made stable the same way.
    auto mapSites = [&](auto f) {
        forEachRowRun(ch, [&](int firstRow, int endRow) {
            for (size_t i = size_t(firstRow) * cw; i < size_t(endRow) * cw; ++i) {
                float c[4] = {out[0][i], out[1][i], out[2][i], out[3][i]}, s[4];
                fromPlanes(c, s);
                for (float& v : s)
                    v = f(v);
                toPlanes(s, c);
                for (int p = 0; p < 4; ++p)
                    out[p][i] = c[p];
            }
        });
    };
    mapSites([&](float x) { return vst.forward(x); });
    double passStart = 1.0 / totalTime;
    for (int run = 0; run < settings.runCount && !stopped && !cancel; ++run) {
        const Settings::Run& r = settings.runs[run];
        const double passEnd = passStart + r.time / totalTime;
        if (r.block == 2)
            groupWienerPass<2>(guide, out, settings, r.step, cancel, stopped, progress, passStart, passEnd);
        else
            groupWienerPass<4>(guide, out, settings, r.step, cancel, stopped, progress, passStart, passEnd);
        passStart = passEnd;
    }
    if (stopped || cancel)
        return Result::Cancelled;
    mapSites([&](float y) { return vst.inverse(y); });

    forEachRowRun(ch, [&](int firstRow, int endRow) {
        for (int cy = firstRow; cy < endRow; ++cy)
            for (int cx = 0; cx < cw; ++cx) {
                const size_t i = size_t(cy) * cw + cx;
                const float c[4] = {out[0][i], out[1][i], out[2][i], out[3][i]};
                float s[4];
                fromPlanes(c, s);
                for (int k = 0; k < 4; ++k) {
                    uint16_t& value = site(cx, cy, order[k]);
                    if (value >= keep)
                        continue;
                    const float v = s[k] + m.black[order[k]];
                    value = uint16_t(std::min(float(highest), std::max(0.0f, v + 0.5f)));
                }
            }
    });
    return Result::Done;
}

} // namespace MosaicDenoiser
} // namespace LumetraSaver

// Noise reduction as photographers judge it, against a known ground truth.
//
// The mosaic of a real raw is written as a clean reference DNG, and as copies
// shot 16x and 64x darker: the light of each photosite counted in electrons
// (a full-well figure), photon noise drawn from it, read noise added, and the
// result pushed back by the same factor, with the ISO tag raised to match.
// Every copy is developed by every saver mode and by LibRaw's own noise
// reduction (dcraw_emu with wavelet denoising and FBDD), all in this run;
// beside them a ceiling that no method can be expected to reach, a filter
// told the clean picture (oracleDenoise), developed by HQ. All are compared
// with the HQ development of the clean copy:
//   PSNR     over the frame, in display (sRGB) values
//   luma     noise (RMS error, 8-bit levels) in the flattest blocks
//   chroma   noise (RMS error of R-G and B-G, 8-bit levels) in those blocks
//   detail   gradient kept in the most textured blocks: the projection of the
//            output's gradient on the clean one (1 = all, noise adds nothing)
//   s/MP     seconds per megapixel, file in to file out, the file written out
//            to its device as the saver does (best of the runs)
// and the targets each mode is built to meet are checked at the end.

#include "bench/BenchTiming.h"

#include "DngWriter.h"
#include "FileProcessor.h"
#include "ImageOps.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <libraw/libraw.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>

using namespace LumetraSaver;

namespace {

// The simulated sensor at the raw's own ISO: electrons at saturation and the
// read noise (electrons RMS) of the darker shots.
constexpr double kFullWell = 30000.0;
constexpr double kReadNoise = 3.0;
// The reference DNG's levels: black and the span above it.
constexpr double kBlack = 1024.0;
constexpr double kSpan = 60000.0;
constexpr int kBlock = 16;
// The reference averages kBin x kBin cells of the raw into one.
constexpr int kBin = 3;
constexpr double kBlockShare = 0.2; // flattest / most textured share of the blocks
// The copies are a third of a megapixel, a tenth of a second a run: the best
// of five keeps the time comparisons from flipping with the machine's noise.
constexpr int kRuns = 5;
constexpr int kSpeedRuns = 5; // for HQ against LibRaw on the full raw

const char* const kPresets[] = {
    "Dictionary = { NoiseActive = false }",
    "Dictionary = { NoiseActive = true, NoiseRemovalMethod = \"ultra\" }",
    "Dictionary = { NoiseActive = true, NoiseRemovalMethod = \"DeepRaw2RGB\", BlurIntensity = 1 }",
};
const char* const kModeNames[] = {"HQ", "Stilla", "Noctis"};
// LibRaw's wavelet thresholds tried for the peer (it has no noise measure of
// its own, so it gets a light, a medium and a strong setting).
const int kPeerThresholds[] = {100, 300, 700};
// The row of the ceiling (oracleDenoise), developed by HQ.
const char* const kOracleName = "oracle (sees the clean)";

struct Mosaic
{
    int width = 0;
    int height = 0;
    std::vector<float> light; // 0..1 of saturation, per photosite
    uint8_t cfa[4] = {0, 1, 1, 2};
    float colorMatrix[9] = {};
    float neutral[3] = {1, 1, 1};
    QByteArray make, model;
    float iso = 100;
};

bool loadMosaic(const QString& path, Mosaic& m, QString& why)
{
    auto raw = std::make_unique<LibRaw>();
    if (raw->open_file(QFile::encodeName(path).constData()) != LIBRAW_SUCCESS ||
        raw->unpack() != LIBRAW_SUCCESS) {
        why = QStringLiteral("LibRaw cannot read it");
        return false;
    }
    const libraw_iparams_t& id = raw->imgdata.idata;
    const libraw_image_sizes_t& s = raw->imgdata.sizes;
    const libraw_colordata_t& c = raw->imgdata.color;
    if (!raw->imgdata.rawdata.raw_image || id.filters < 1000 || id.colors != 3) {
        why = QStringLiteral("not a Bayer mosaic");
        return false;
    }
    auto fc = [&](int row, int col) { return int(id.filters >> ((((row << 1) & 14) | (col & 1)) << 1) & 3); };
    for (int row = 2; row < 8; ++row)
        for (int col = 0; col < 2; ++col)
            if (fc(row, col) != fc(row % 2, col)) {
                why = QStringLiteral("pattern does not repeat every two rows");
                return false;
            }
    m.width = s.width & ~1;
    m.height = s.height & ~1;
    m.light.resize(size_t(m.width) * m.height);
    const size_t pitch = s.raw_pitch / 2;
    for (int y = 0; y < m.height; ++y) {
        const ushort* src = raw->imgdata.rawdata.raw_image + size_t(y + s.top_margin) * pitch + s.left_margin;
        for (int x = 0; x < m.width; ++x) {
            const int colour = fc(y, x);
            float black = float(c.black + c.cblack[colour]);
            if (c.cblack[4] && c.cblack[5] && c.cblack[4] * c.cblack[5] <= 4090)
                black += c.cblack[6 + (y % c.cblack[4]) * c.cblack[5] + x % c.cblack[5]];
            const float span = float(c.maximum) - black;
            m.light[size_t(y) * m.width + x] = std::min(1.0f, std::max(0.0f, (src[x] - black) / span));
        }
    }
    // Each site of the reference is the mean of the same site in kBin x kBin
    // cells, so that the camera's own noise drops by that factor and the
    // reference is clean next to the darker copies.
    {
        const int w = m.width / (2 * kBin) * 2, h = m.height / (2 * kBin) * 2;
        std::vector<float> binned(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int sy = (y / 2) * 2 * kBin + y % 2, sx = (x / 2) * 2 * kBin + x % 2;
                float sum = 0;
                for (int i = 0; i < kBin; ++i)
                    for (int j = 0; j < kBin; ++j)
                        sum += m.light[size_t(sy + 2 * i) * m.width + sx + 2 * j];
                binned[size_t(y) * w + x] = sum / float(kBin * kBin);
            }
        m.width = w;
        m.height = h;
        m.light.swap(binned);
    }
    for (int k = 0; k < 4; ++k)
        m.cfa[k] = uint8_t(fc(k / 2, k % 2) == 3 ? 1 : fc(k / 2, k % 2));
    bool haveMatrix = false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            m.colorMatrix[i * 3 + j] = c.cam_xyz[i][j];
            haveMatrix = haveMatrix || c.cam_xyz[i][j] != 0;
        }
    if (!haveMatrix) {
        why = QStringLiteral("no colour matrix known for the camera");
        return false;
    }
    for (int i = 0; i < 3; ++i)
        m.neutral[i] = c.cam_mul[i] > 0 && c.cam_mul[1] > 0 ? c.cam_mul[1] / c.cam_mul[i] : 1.0f;
    m.make = QByteArray(id.make).isEmpty() ? QByteArray("Unknown") : QByteArray(id.make);
    m.model = QByteArray(id.model).isEmpty() ? QByteArray("Camera") : QByteArray(id.model);
    m.iso = raw->imgdata.other.iso_speed > 0 ? raw->imgdata.other.iso_speed : 100.0f;
    return true;
}

// The mosaic as if shot `darker` times darker and pushed back (1: clean).
std::vector<uint16_t> shoot(const Mosaic& m, double darker, uint32_t seed)
{
    std::vector<uint16_t> out(m.light.size());
    std::mt19937 random(seed);
    std::normal_distribution<double> read(0.0, kReadNoise);
    // The brightest site of the reference is the white level, so that every
    // copy reaches it (the darker ones by clipping) and LibRaw, which scales
    // to the brightest level found, scales them all alike.
    const double brightest = std::max(1e-6f, *std::max_element(m.light.begin(), m.light.end()));
    const double electronsAtWhite = kFullWell / darker;
    for (size_t i = 0; i < out.size(); ++i) {
        double light = m.light[i] / brightest;
        if (darker > 1) {
            const double mean = light * electronsAtWhite;
            const double electrons = mean > 0 ? double(std::poisson_distribution<int>(mean)(random)) : 0.0;
            light = (electrons + read(random)) / electronsAtWhite;
        }
        out[i] =
            uint16_t(std::lround(std::min(65535.0, std::max(0.0, kBlack + std::min(1.0, light) * kSpan))));
    }
    return out;
}

// A ceiling for the methods, not a method: ideal Wiener shrinkage of every
// coefficient of a sliding 8x8 DCT, with the coefficients of the clean
// mosaic, which no method sees. It works on the values the mosaic filters
// work on, with the noise made even by the generalised Anscombe transform,
// in the four planes of an orthonormal split of each 2x2 cell (a brightness
// and three differences), and each site takes the mean of the windows over
// it, weighted by how little each window kept.
std::vector<uint16_t> oracleDenoise(const Mosaic& m, const std::vector<uint16_t>& noisy, double darker)
{
    constexpr int kN = 8;
    const double brightest = std::max(1e-6f, *std::max_element(m.light.begin(), m.light.end()));
    const double electronsAtWhite = kFullWell / darker;
    const double offset = kReadNoise * kReadNoise + 0.375;
    const auto even = [&](double light) {
        return 2 * std::sqrt(std::max(0.0, light * electronsAtWhite + offset));
    };
    const auto linear = [&](double v) { return ((v / 2) * (v / 2) - offset) / electronsAtWhite; };
    static const double split[4][4] = {
        {.5, .5, .5, .5}, {.5, -.5, .5, -.5}, {.5, .5, -.5, -.5}, {.5, -.5, -.5, .5}};
    double basis[kN][kN];
    for (int k = 0; k < kN; ++k)
        for (int n = 0; n < kN; ++n)
            basis[k][n] =
                std::sqrt((k == 0 ? 1.0 : 2.0) / kN) * std::cos(M_PI * (2 * n + 1) * k / (2.0 * kN));
    // Forward (rows, then columns) or back.
    const auto transform = [&](const double in[kN][kN], double out[kN][kN], bool back) {
        double rows[kN][kN];
        for (int y = 0; y < kN; ++y)
            for (int k = 0; k < kN; ++k) {
                double sum = 0;
                for (int n = 0; n < kN; ++n)
                    sum += (back ? basis[n][k] : basis[k][n]) * in[y][n];
                rows[y][k] = sum;
            }
        for (int k = 0; k < kN; ++k)
            for (int x = 0; x < kN; ++x) {
                double sum = 0;
                for (int n = 0; n < kN; ++n)
                    sum += (back ? basis[n][k] : basis[k][n]) * rows[n][x];
                out[k][x] = sum;
            }
    };

    const int w = m.width / 2, h = m.height / 2;
    const size_t cells = size_t(w) * h;
    std::vector<double> noisyPlanes(4 * cells), cleanPlanes(4 * cells), variance(cells);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t cell = size_t(y) * w + x;
            double n[4], c[4], v = 0;
            for (int k = 0; k < 4; ++k) {
                const size_t i = size_t(2 * y + k / 2) * m.width + 2 * x + k % 2;
                const double clean = std::min(1.0, m.light[i] / brightest);
                // The transform's slope at the clean value carries the
                // noise's variance (electrons plus read noise) over.
                const double slope = electronsAtWhite / std::sqrt(clean * electronsAtWhite + offset);
                v += (clean * electronsAtWhite + kReadNoise * kReadNoise) /
                     (electronsAtWhite * electronsAtWhite) * slope * slope / 4;
                n[k] = even((noisy[i] - kBlack) / kSpan);
                c[k] = even(clean);
            }
            variance[cell] = v;
            for (int a = 0; a < 4; ++a) {
                noisyPlanes[a * cells + cell] = 0;
                cleanPlanes[a * cells + cell] = 0;
                for (int k = 0; k < 4; ++k) {
                    noisyPlanes[a * cells + cell] += split[a][k] * n[k];
                    cleanPlanes[a * cells + cell] += split[a][k] * c[k];
                }
            }
        }

    std::vector<double> sum(4 * cells, 0.0), weight(4 * cells, 0.0);
    for (int a = 0; a < 4; ++a)
        for (int wy = 0; wy + kN <= h; ++wy)
            for (int wx = 0; wx + kN <= w; ++wx) {
                double n[kN][kN], c[kN][kN], nt[kN][kN], ct[kN][kN], kept[kN][kN], back[kN][kN];
                double v = 0;
                for (int y = 0; y < kN; ++y)
                    for (int x = 0; x < kN; ++x) {
                        const size_t cell = size_t(wy + y) * w + wx + x;
                        n[y][x] = noisyPlanes[a * cells + cell];
                        c[y][x] = cleanPlanes[a * cells + cell];
                        v += variance[cell];
                    }
                v /= kN * kN;
                transform(n, nt, false);
                transform(c, ct, false);
                double gains = 0;
                for (int k = 0; k < kN; ++k)
                    for (int l = 0; l < kN; ++l) {
                        const double power = ct[k][l] * ct[k][l];
                        const double gain = power / (power + v);
                        kept[k][l] = nt[k][l] * gain;
                        gains += gain * gain;
                    }
                transform(kept, back, true);
                const double windowWeight = 1.0 / (v * std::max(gains, 1e-3));
                for (int y = 0; y < kN; ++y)
                    for (int x = 0; x < kN; ++x) {
                        const size_t cell = size_t(wy + y) * w + wx + x;
                        sum[a * cells + cell] += windowWeight * back[y][x];
                        weight[a * cells + cell] += windowWeight;
                    }
            }

    std::vector<uint16_t> out(noisy.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t cell = size_t(y) * w + x;
            double planes[4];
            for (int a = 0; a < 4; ++a)
                planes[a] = weight[a * cells + cell] > 0 ? sum[a * cells + cell] / weight[a * cells + cell]
                                                         : noisyPlanes[a * cells + cell];
            for (int k = 0; k < 4; ++k) {
                double v = 0;
                for (int a = 0; a < 4; ++a)
                    v += split[a][k] * planes[a];
                const size_t i = size_t(2 * y + k / 2) * m.width + 2 * x + k % 2;
                out[i] = uint16_t(
                    std::lround(std::min(65535.0, std::max(0.0, kBlack + std::min(1.0, linear(v)) * kSpan))));
            }
        }
    return out;
}

bool writeCfaDng(const QString& path, const Mosaic& m, const std::vector<uint16_t>& sites, float iso)
{
    {
        std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(QFile::encodeName(path).constData(), "w"),
                                                    [](TIFF* t) {
                                                        if (t)
                                                            TIFFClose(t);
                                                    });
        if (!tiff)
            return false;
        TIFF* t = tiff.get();
        const uint8_t version[4] = {1, 4, 0, 0}, backward[4] = {1, 1, 0, 0};
        const uint16_t repeat[2] = {2, 2};
        const float black = float(kBlack);
        const uint32_t white = uint32_t(kBlack + kSpan);
        const QByteArray unique = m.make + ' ' + m.model;
        bool ok =
            TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0) && TIFFSetField(t, TIFFTAG_IMAGEWIDTH, m.width) &&
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, m.height) && TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16) &&
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1) &&
            TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE) &&
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, 32803 /* CFA */) &&
            TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, m.height) &&
            TIFFSetField(t, TIFFTAG_MAKE, m.make.constData()) &&
            TIFFSetField(t, TIFFTAG_MODEL, m.model.constData()) &&
            TIFFSetField(t, TIFFTAG_CFAREPEATPATTERNDIM, repeat) &&
            TIFFSetField(t, TIFFTAG_CFAPATTERN, 4, m.cfa) && TIFFSetField(t, TIFFTAG_DNGVERSION, version) &&
            TIFFSetField(t, TIFFTAG_DNGBACKWARDVERSION, backward) &&
            TIFFSetField(t, TIFFTAG_UNIQUECAMERAMODEL, unique.constData()) &&
            TIFFSetField(t, TIFFTAG_COLORMATRIX1, 9, m.colorMatrix) &&
            TIFFSetField(t, TIFFTAG_CALIBRATIONILLUMINANT1, 21 /* D65 */) &&
            TIFFSetField(t, TIFFTAG_ASSHOTNEUTRAL, 3, m.neutral) &&
            TIFFSetField(t, TIFFTAG_BLACKLEVEL, 1, &black) &&
            TIFFSetField(t, TIFFTAG_WHITELEVEL, 1, &white) && TIFFSetField(t, TIFFTAG_EXIFIFD, uint64_t(0));
        for (int y = 0; ok && y < m.height; ++y)
            ok = TIFFWriteScanline(t, const_cast<uint16_t*>(sites.data() + size_t(y) * m.width), y, 0) >= 0;
        if (!ok || !TIFFWriteDirectory(t))
            return false;
        // The ISO speed goes in an EXIF directory, linked from the main one.
        uint64_t exifOffset = 0;
        const uint16_t isoSpeed = uint16_t(std::min(65535.0f, iso));
        if (TIFFCreateEXIFDirectory(t) != 0 || !TIFFSetField(t, EXIFTAG_ISOSPEEDRATINGS, 1, &isoSpeed) ||
            !TIFFWriteCustomDirectory(t, &exifOffset) || !TIFFSetDirectory(t, 0) ||
            !TIFFSetField(t, TIFFTAG_EXIFIFD, exifOffset) || !TIFFRewriteDirectory(t))
            return false;
    }
    return true;
}

struct Developed
{
    LinearImage image;
    double seconds = -1;
};

Developed develop(RawFileProcessor& processor, const QString& input, int mode, const QString& outDir,
                  int runs = kRuns)
{
    Developed d;
    d.seconds = LumBench::bestOfSeconds(runs, [&] {
        SaveRequest request;
        request.inputFile = input;
        request.outputDir = outDir;
        request.outputFormat = OutputFormat::Dng;
        request.presetText = QString::fromLatin1(kPresets[mode]);
        std::atomic_bool cancel(false);
        const SaveOutcome outcome = processor.process(request, cancel, {});
        if (outcome.code != 0) {
            std::fprintf(stderr, "The saver gives code %d for %s\n", outcome.code, qPrintable(input));
            return false;
        }
        d.image = DngWriter::readPixels(outcome.outputFile);
        QFile::remove(outcome.outputFile);
        return !d.image.isNull();
    });
    return d;
}

// dcraw_emu with the saver's HQ settings (linear 16-bit sRGB, camera white
// balance, no flip, clipped highlights) plus the given options. Its output is
// written out to the device within the time, as the saver's outputs are, so
// that both pay for the same work.
Developed developWithLibRaw(const QString& dcraw, const QString& input, const QStringList& options,
                            const QString& workDir, int runs = kRuns)
{
    Developed d;
    const QString copy = QDir(workDir).filePath(QStringLiteral("peer_") + QFileInfo(input).fileName());
    QFile::remove(copy);
    if (!QFile::copy(input, copy))
        return d;
    d.seconds = LumBench::bestOfSeconds(runs, [&] {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(dcraw, QStringList{QStringLiteral("-4"), QStringLiteral("-T"), QStringLiteral("-w"),
                                         QStringLiteral("-o"), QStringLiteral("1"), QStringLiteral("-t"),
                                         QStringLiteral("0"), QStringLiteral("-H"), QStringLiteral("0")}
                                 << options << copy);
        if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0 || !LumBench::syncToDevice(copy + QStringLiteral(".tiff")))
            return false;
        d.image = DngWriter::readPixels(copy + QStringLiteral(".tiff"));
        QFile::remove(copy + QStringLiteral(".tiff"));
        return !d.image.isNull();
    });
    QFile::remove(copy);
    return d;
}

// Display values (sRGB, 0..1) of linear levels, white at `white`.
struct Display
{
    std::vector<float> curve;
    explicit Display(int white) : curve(65536)
    {
        for (int v = 0; v < 65536; ++v) {
            const double l = std::min(1.0, double(v) / white);
            curve[size_t(v)] = float(l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055);
        }
    }
};

struct Reference
{
    const LinearImage* image = nullptr;
    std::vector<float> luma;
    std::vector<int> flatBlocks, texturedBlocks; // block indices
    int blocksX = 0;
};

float lumaAt(const LinearImage& image, const Display& display, size_t i)
{
    const uint16_t* p = image.pixels.data() + 3 * i;
    return 0.25f * (display.curve[p[0]] + 2 * display.curve[p[1]] + display.curve[p[2]]);
}

Reference makeReference(const LinearImage& clean, const Display& display)
{
    Reference ref;
    ref.image = &clean;
    const size_t n = size_t(clean.width) * clean.height;
    ref.luma.resize(n);
    for (size_t i = 0; i < n; ++i)
        ref.luma[i] = lumaAt(clean, display, i);
    ref.blocksX = clean.width / kBlock;
    const int blocksY = clean.height / kBlock;
    std::vector<std::pair<double, int>> energy;
    for (int by = 0; by < blocksY; ++by)
        for (int bx = 0; bx < ref.blocksX; ++bx) {
            double e = 0, mean = 0;
            for (int y = by * kBlock; y < (by + 1) * kBlock; ++y)
                for (int x = bx * kBlock; x < (bx + 1) * kBlock; ++x) {
                    const size_t i = size_t(y) * clean.width + x;
                    mean += ref.luma[i];
                    if (x + 1 < clean.width && y + 1 < clean.height) {
                        const double gx = ref.luma[i + 1] - ref.luma[i];
                        const double gy = ref.luma[i + clean.width] - ref.luma[i];
                        e += gx * gx + gy * gy;
                    }
                }
            // Clipped highlights are flat for want of data, not of detail.
            if (mean / (kBlock * kBlock) < 0.97)
                energy.emplace_back(e, by * ref.blocksX + bx);
        }
    std::sort(energy.begin(), energy.end());
    const size_t share = std::max<size_t>(1, size_t(energy.size() * kBlockShare));
    for (size_t i = 0; i < share && i < energy.size(); ++i) {
        ref.flatBlocks.push_back(energy[i].second);
        ref.texturedBlocks.push_back(energy[energy.size() - 1 - i].second);
    }
    return ref;
}

struct Figures
{
    double psnr = 0, luma = 0, chroma = 0, detail = 0;
};

Figures measure(const LinearImage& out, const Reference& ref, const Display& display)
{
    Figures f;
    const LinearImage& clean = *ref.image;
    if (out.width != clean.width || out.height != clean.height)
        return f;
    const size_t n = size_t(clean.width) * clean.height;
    double se = 0;
    for (size_t i = 0; i < 3 * n; ++i) {
        const double d = display.curve[out.pixels[i]] - display.curve[clean.pixels[i]];
        se += d * d;
    }
    f.psnr = se > 0 ? 10 * std::log10(3.0 * n / se) : 99.0;

    std::vector<float> luma(n);
    for (size_t i = 0; i < n; ++i)
        luma[i] = lumaAt(out, display, i);
    double lumaSe = 0, chromaSe = 0, count = 0;
    for (int block : ref.flatBlocks) {
        const int bx = block % ref.blocksX, by = block / ref.blocksX;
        for (int y = by * kBlock; y < (by + 1) * kBlock; ++y)
            for (int x = bx * kBlock; x < (bx + 1) * kBlock; ++x) {
                const size_t i = size_t(y) * clean.width + x;
                const uint16_t* o = out.pixels.data() + 3 * i;
                const uint16_t* c = clean.pixels.data() + 3 * i;
                const double dl = luma[i] - ref.luma[i];
                const double drg =
                    (display.curve[o[0]] - display.curve[o[1]]) - (display.curve[c[0]] - display.curve[c[1]]);
                const double dbg =
                    (display.curve[o[2]] - display.curve[o[1]]) - (display.curve[c[2]] - display.curve[c[1]]);
                lumaSe += dl * dl;
                chromaSe += 0.5 * (drg * drg + dbg * dbg);
                ++count;
            }
    }
    f.luma = 255 * std::sqrt(lumaSe / std::max(1.0, count));
    f.chroma = 255 * std::sqrt(chromaSe / std::max(1.0, count));

    double projected = 0, own = 0;
    for (int block : ref.texturedBlocks) {
        const int bx = block % ref.blocksX, by = block / ref.blocksX;
        for (int y = by * kBlock; y < (by + 1) * kBlock && y + 1 < clean.height; ++y)
            for (int x = bx * kBlock; x < (bx + 1) * kBlock && x + 1 < clean.width; ++x) {
                const size_t i = size_t(y) * clean.width + x;
                const double rx = ref.luma[i + 1] - ref.luma[i], ry = ref.luma[i + clean.width] - ref.luma[i];
                const double ox = luma[i + 1] - luma[i], oy = luma[i + clean.width] - luma[i];
                projected += ox * rx + oy * ry;
                own += rx * rx + ry * ry;
            }
    }
    f.detail = own > 0 ? projected / own : 0;
    return f;
}

struct Row
{
    QString copy, method;
    Figures figures;
    double secondsPerMp = -1;
};

int failures = 0;

void check(bool ok, const QString& what)
{
    std::printf("  %s  %s\n", ok ? "pass" : "FAIL", qPrintable(what));
    if (!ok)
        ++failures;
}

bool benchFile(const QString& source, const QString& dcraw)
{
    Mosaic mosaic;
    QString why;
    if (!loadMosaic(source, mosaic, why)) {
        std::printf("%s: skipped (%s)\n\n", qPrintable(QFileInfo(source).fileName()), qPrintable(why));
        return true;
    }
    QTemporaryDir dir;
    const QString outDir = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(outDir);
    const double mp = double(mosaic.width) * mosaic.height / 1e6;
    const QString base = QFileInfo(source).completeBaseName();

    struct Copy
    {
        QString name;
        double darker;
    };
    const Copy copies[] = {
        {QStringLiteral("clean"), 1}, {QStringLiteral("16x"), 16}, {QStringLiteral("64x"), 64}};
    std::map<QString, QString> files;
    for (const Copy& copy : copies) {
        const QString path = dir.filePath(base + QLatin1Char('_') + copy.name + QStringLiteral(".dng"));
        const std::vector<uint16_t> sites = shoot(mosaic, copy.darker, 19u + uint32_t(copy.darker));
        if (!writeCfaDng(path, mosaic, sites, float(mosaic.iso * copy.darker))) {
            std::fprintf(stderr, "Cannot write %s\n", qPrintable(path));
            return false;
        }
        files[copy.name] = path;
        if (copy.darker == 1)
            continue;
        const QString oracle =
            dir.filePath(base + QLatin1Char('_') + copy.name + QStringLiteral("_oracle.dng"));
        if (!writeCfaDng(oracle, mosaic, oracleDenoise(mosaic, sites, copy.darker),
                         float(mosaic.iso * copy.darker))) {
            std::fprintf(stderr, "Cannot write %s\n", qPrintable(oracle));
            return false;
        }
        files[copy.name + QStringLiteral(" oracle")] = oracle;
    }

    RawFileProcessor processor;
    const Developed clean = develop(processor, files[QStringLiteral("clean")], 0, outDir);
    if (clean.image.isNull()) {
        std::fprintf(stderr, "The saver cannot develop %s\n", qPrintable(files[QStringLiteral("clean")]));
        return false;
    }
    const Display display(ImageOps::whiteLevelForDisplay(clean.image));
    const Reference ref = makeReference(clean.image, display);

    QList<Row> rows;
    std::map<QString, Row> byName; // "copy method"
    auto add = [&](const QString& copy, const QString& method, const Developed& d) {
        Row row{copy, method, measure(d.image, ref, display), d.seconds > 0 ? d.seconds / mp : -1};
        if (d.image.isNull())
            row.secondsPerMp = -1;
        rows.append(row);
        byName[copy + QLatin1Char(' ') + method] = row;
    };
    for (const Copy& copy : copies) {
        for (int mode = 0; mode < 3; ++mode)
            add(copy.name, QLatin1String(kModeNames[mode]),
                mode == 0 && copy.darker == 1 ? clean : develop(processor, files[copy.name], mode, outDir));
        if (copy.darker > 1) {
            // Developed by HQ; its time is HQ's, so none is given.
            add(copy.name, QLatin1String(kOracleName),
                develop(processor, files[copy.name + QStringLiteral(" oracle")], 0, outDir, 1));
        }
        if (dcraw.isEmpty())
            continue;
        add(copy.name, QStringLiteral("LibRaw AHD"),
            developWithLibRaw(dcraw, files[copy.name], {QStringLiteral("-q"), QStringLiteral("3")},
                              dir.path()));
        if (copy.darker == 1)
            continue;
        for (int threshold : kPeerThresholds)
            add(copy.name, QStringLiteral("LibRaw AHD -n %1 FBDD").arg(threshold),
                developWithLibRaw(dcraw, files[copy.name],
                                  {QStringLiteral("-q"), QStringLiteral("3"), QStringLiteral("-n"),
                                   QString::number(threshold), QStringLiteral("-fbdd"), QStringLiteral("1")},
                                  dir.path()));
    }

    std::printf("%s: %dx%d mosaic (%.2f MP), ISO %g; darker copies: full well %.0f e-, read noise %.1f e-; "
                "%d threads\n",
                qPrintable(QFileInfo(source).fileName()), mosaic.width, mosaic.height, mp, double(mosaic.iso),
                kFullWell, kReadNoise, QThread::idealThreadCount());
    std::printf("%-6s %-26s %8s %7s %7s %7s %7s %7s\n", "copy", "method", "PSNR dB", "vs HQ", "luma",
                "chroma", "detail", "s/MP");
    for (const Row& row : rows) {
        const Row& hq = byName[row.copy + QStringLiteral(" HQ")];
        if (row.secondsPerMp < 0) {
            std::printf("%-6s %-26s %8s\n", qPrintable(row.copy), qPrintable(row.method), "failed");
            continue;
        }
        const QString time = row.method == QLatin1String(kOracleName)
                                 ? QStringLiteral("-")
                                 : QString::number(row.secondsPerMp, 'f', 3);
        std::printf("%-6s %-26s %8.2f %+7.2f %7.2f %7.2f %7.3f %7s\n", qPrintable(row.copy),
                    qPrintable(row.method), row.figures.psnr, row.figures.psnr - hq.figures.psnr,
                    row.figures.luma, row.figures.chroma, row.figures.detail, qPrintable(time));
    }

    std::printf("targets:\n");
    auto get = [&](const QString& copy, const QString& method) {
        return byName[copy + QLatin1Char(' ') + method];
    };
    for (const QString& copy : {QStringLiteral("16x"), QStringLiteral("64x")}) {
        const Row hq = get(copy, QStringLiteral("HQ")), stilla = get(copy, QStringLiteral("Stilla")),
                  noctis = get(copy, QStringLiteral("Noctis"));
        if (copy == QLatin1String("16x")) {
            check(stilla.figures.psnr - hq.figures.psnr >= 2.0,
                  QStringLiteral("16x Stilla at least +2 dB over HQ (%1)")
                      .arg(stilla.figures.psnr - hq.figures.psnr, 0, 'f', 2));
            check(stilla.figures.detail >= 0.95,
                  QStringLiteral("16x Stilla keeps at least 0.95 of the detail (%1)")
                      .arg(stilla.figures.detail, 0, 'f', 3));
            check(noctis.figures.psnr - hq.figures.psnr >= 3.5,
                  QStringLiteral("16x Noctis at least +3.5 dB over HQ (%1)")
                      .arg(noctis.figures.psnr - hq.figures.psnr, 0, 'f', 2));
            check(noctis.figures.detail >= 0.93,
                  QStringLiteral("16x Noctis keeps at least 0.93 of the detail (%1)")
                      .arg(noctis.figures.detail, 0, 'f', 3));
        }
        check(noctis.figures.psnr >= stilla.figures.psnr && noctis.figures.chroma <= stilla.figures.chroma,
              QStringLiteral("%1 Noctis not below Stilla in PSNR (%2 / %3) or chroma noise (%4 / %5)")
                  .arg(copy)
                  .arg(noctis.figures.psnr, 0, 'f', 2)
                  .arg(stilla.figures.psnr, 0, 'f', 2)
                  .arg(noctis.figures.chroma, 0, 'f', 2)
                  .arg(stilla.figures.chroma, 0, 'f', 2));
        check(noctis.secondsPerMp <= 3 * stilla.secondsPerMp,
              QStringLiteral("%1 Noctis at most 3x Stilla's time (%2x)")
                  .arg(copy)
                  .arg(noctis.secondsPerMp / stilla.secondsPerMp, 0, 'f', 2));
        if (dcraw.isEmpty())
            continue;
        // Stilla against every peer setting as fast as it or slower.
        for (int threshold : kPeerThresholds) {
            const Row peer = get(copy, QStringLiteral("LibRaw AHD -n %1 FBDD").arg(threshold));
            if (peer.secondsPerMp < 0)
                continue;
            const bool fasterOrEqual = stilla.secondsPerMp <= peer.secondsPerMp;
            check(fasterOrEqual && stilla.figures.psnr > peer.figures.psnr &&
                      stilla.figures.chroma < peer.figures.chroma,
                  QStringLiteral(
                      "%1 Stilla (%2 dB, chroma %3, %4 s/MP) beats LibRaw -n %5 FBDD (%6 dB, chroma %7, "
                      "%8 s/MP)")
                      .arg(copy)
                      .arg(stilla.figures.psnr, 0, 'f', 2)
                      .arg(stilla.figures.chroma, 0, 'f', 2)
                      .arg(stilla.secondsPerMp, 0, 'f', 3)
                      .arg(threshold)
                      .arg(peer.figures.psnr, 0, 'f', 2)
                      .arg(peer.figures.chroma, 0, 'f', 2)
                      .arg(peer.secondsPerMp, 0, 'f', 3));
        }
    }
    if (!dcraw.isEmpty()) {
        const Row peer = get(QStringLiteral("clean"), QStringLiteral("LibRaw AHD"));
        check(
            peer.figures.psnr >= 45,
            QStringLiteral("HQ looks as LibRaw's AHD does (%1 dB apart)").arg(peer.figures.psnr, 0, 'f', 1));
        // Speed on the camera's own file, at its full size.
        const QString original = dir.filePath(QFileInfo(source).fileName());
        QFile::copy(source, original);
        // The two take turns, so that the shared machine's slower moments
        // fall on both alike; the best run of each counts.
        Developed hq, ahd;
        for (int run = 0; run < kSpeedRuns; ++run) {
            const Developed hqRun = develop(processor, original, 0, outDir, 1);
            const Developed ahdRun = developWithLibRaw(
                dcraw, original, {QStringLiteral("-q"), QStringLiteral("3")}, dir.path(), 1);
            if (hqRun.seconds < 0 || ahdRun.seconds < 0) {
                hq = ahd = Developed();
                break;
            }
            if (hq.seconds < 0 || hqRun.seconds < hq.seconds)
                hq = hqRun;
            if (ahd.seconds < 0 || ahdRun.seconds < ahd.seconds)
                ahd = ahdRun;
        }
        const double fullMp = hq.image.isNull() ? 0 : hq.image.megapixels();
        check(hq.seconds > 0 && ahd.seconds > 0 && hq.seconds <= 1.1 * ahd.seconds,
              QStringLiteral("HQ at most 10 % slower than LibRaw's AHD on the raw file (%1 vs %2 s/MP)")
                  .arg(fullMp > 0 ? hq.seconds / fullMp : 0, 0, 'f', 3)
                  .arg(fullMp > 0 ? ahd.seconds / fullMp : 0, 0, 'f', 3));
    }
    std::printf("\n");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList sources;
    for (int i = 1; i < argc; ++i)
        sources << QString::fromLocal8Bit(argv[i]);
    if (sources.isEmpty())
        for (const char* name : {"Canon_EOS_D30.CRW", "RAW_NIKON_D1.NEF", "Canon_PowerShot_G2_CRW_0304.CRW"})
            sources << QStringLiteral(LUM_TESTDATA_DIR "/raw/") + QLatin1String(name);
    const QString dcraw = QStandardPaths::findExecutable(QStringLiteral("dcraw_emu"));
    if (dcraw.isEmpty())
        std::printf("dcraw_emu is not installed: no LibRaw peer in this run\n\n");
    for (const QString& source : sources)
        if (!benchFile(source, dcraw))
            return 2;
    std::printf("%d target(s) missed\n", failures);
    return failures == 0 ? 0 : 1;
}

#include "OrvoFramework/private/AreaScaler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Orvo {
namespace AreaScaler {
namespace {

/// Each product of a blend rounds down, by half a 256th of a level on
/// average, which the final rounding makes good for up to this many old
/// pixels a new one covers; the thumbnails' reductions stay well within it.
constexpr double kMaxReduction = 8.0;

/// Along one side: for each new position, the first old position it covers
/// and the share of each covered one, in 1/65536ths (at most 65535, so that
/// a share fits 16 bits; together at most 65536).
struct Taps
{
    /// Shares kept a position, unused ones 0: enough for the most old
    /// positions one new one covers, rounded up to an even count.
    int count = 0;
    std::vector<int> first;
    std::vector<uint16_t> shares;
};

Taps tapsFor(int from, int to)
{
    Taps taps;
    const double step = double(from) / to;
    taps.count = (int(std::ceil(step)) + 2) & ~1;
    taps.first.resize(size_t(to));
    taps.shares.assign(size_t(to) * size_t(taps.count), 0);
    for (int i = 0; i < to; ++i) {
        const double start = i * step, end = (i + 1) * step;
        const int first = int(start);
        const int last = std::min(from - 1, int(std::ceil(end)) - 1);
        taps.first[size_t(i)] = first;
        uint16_t* shares = &taps.shares[size_t(i) * size_t(taps.count)];
        long total = 0;
        int largest = 0;
        for (int k = 0; k <= last - first && k < taps.count; ++k) {
            const double covered = std::min(end, first + k + 1.0) - std::max(start, double(first + k));
            shares[k] = uint16_t(std::clamp(std::lround(covered / step * 65536.0), 0L, 65535L));
            total += shares[k];
            if (shares[k] > shares[largest])
                largest = k;
        }
        // The shares may not add up to more than the whole: a white pixel
        // would overflow the 16-bit sums. Over many old pixels their
        // rounding could add up to that.
        shares[largest] = uint16_t(std::clamp(shares[largest] + 65536L - total, 0L, 65535L));
    }
    return taps;
}

/// One new line from the old lines under it, as 8.8 fixed-point channels:
/// the first line's share is written, the others' added, one line at a time.
/// (A line whose share rounds to nothing, at the very edge of a step that
/// lands a hair short of a whole line, is passed over.)
void blendLines(const std::vector<const uint8_t*>& lines, const uint16_t* shares, int bytes, uint16_t* out)
{
    bool written = false;
    for (size_t k = 0; k < lines.size(); ++k) {
        if (!shares[k])
            continue;
        const bool add = written;
        written = true;
        const uint8_t* line = lines[k];
        const uint16_t share = shares[k];
        int i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i factor = _mm_set1_epi16(short(share));
        for (; i + 16 <= bytes; i += 16) {
            const __m128i bytes16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
            // Each byte becomes the high byte of its 16-bit lane: value << 8.
            __m128i low = _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, bytes16), factor);
            __m128i high = _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, bytes16), factor);
            if (add) {
                low = _mm_add_epi16(low, _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i)));
                high = _mm_add_epi16(high, _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i + 8)));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), low);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), high);
        }
#endif
        for (; i < bytes; ++i) {
            const uint16_t part = uint16_t((unsigned(line[i]) << 8) * share >> 16);
            out[i] = add ? uint16_t(out[i] + part) : part;
        }
    }
    if (!written)
        std::fill_n(out, bytes, uint16_t(0));
}

/// Each share of `taps` four times over, once for each channel of a pixel.
std::vector<uint16_t> sharesPerChannel(const Taps& taps)
{
    std::vector<uint16_t> lanes(taps.shares.size() * 4);
    for (size_t i = 0; i < taps.shares.size(); ++i)
        std::fill_n(lanes.begin() + std::ptrdiff_t(i * 4), 4, taps.shares[i]);
    return lanes;
}

/// One new line's pixels from a blended line (`line` holds `taps.count`
/// spare pixels of zeros past its end); `lanes` holds the shares across,
/// each once for each channel.
void blendPixels(const uint16_t* line, const Taps& taps, const uint16_t* lanes, int width, int rounding,
                 uint32_t* out)
{
    const size_t perPixel = size_t(taps.count) * 4;
    int x = 0;
#if defined(__SSE2__)
    // Old pixels two to a register, four channels each, under their shares;
    // summed, the two halves give the new pixel.
    const auto weighed = [&](int at) {
        const uint16_t* shares = lanes + size_t(at) * perPixel;
        const uint16_t* pixels = line + size_t(taps.first[size_t(at)]) * 4;
        __m128i sum = _mm_setzero_si128();
        for (size_t k = 0; k < perPixel; k += 8)
            sum = _mm_add_epi16(
                sum, _mm_mulhi_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + k)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(shares + k))));
        return sum;
    };
    const __m128i half = _mm_set1_epi16(short(rounding));
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    // Two new pixels at a time.
    for (; x + 2 <= width; x += 2) {
        const __m128i a = weighed(x), b = weighed(x + 1);
        __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
        sum = _mm_srli_epi16(_mm_add_epi16(sum, half), 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x),
                         _mm_or_si128(_mm_packus_epi16(sum, sum), opaque));
    }
    for (; x < width; ++x) {
        __m128i sum = weighed(x);
        sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
        sum = _mm_srli_epi16(_mm_add_epi16(sum, half), 8);
        out[x] = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum))) | 0xFF000000u;
    }
#else
    for (; x < width; ++x) {
        const uint16_t* shares = lanes + size_t(x) * perPixel;
        const uint16_t* pixels = line + size_t(taps.first[size_t(x)]) * 4;
        uint32_t pixel = 0xFF000000u;
        for (int c = 0; c < 3; ++c) {
            unsigned sum = 0;
            for (size_t k = 0; k < perPixel; k += 4)
                sum += unsigned(pixels[k + c]) * shares[k] >> 16;
            pixel |= std::min(255u, (sum + unsigned(rounding)) >> 8) << (8 * c);
        }
        out[x] = pixel;
    }
#endif
}

} // namespace

QImage reduced(const QImage& image, const QSize& size)
{
    if (image.format() != QImage::Format_RGB32 || size.isEmpty() || size.width() > image.width() ||
        size.height() > image.height() || image.width() > kMaxReduction * size.width() ||
        image.height() > kMaxReduction * size.height())
        return QImage();
    QImage out(size, QImage::Format_RGB32);
    if (out.isNull())
        return QImage();
    const Taps across = tapsFor(image.width(), size.width());
    const Taps down = tapsFor(image.height(), size.height());
    const std::vector<uint16_t> lanes = sharesPerChannel(across);
    const int bytes = image.width() * 4;
    std::vector<uint16_t> line(size_t(bytes) + size_t(across.count) * 4, 0);
    std::vector<const uint8_t*> lines(size_t(down.count));
    // Half a level, plus what the blends' products lose on average by
    // rounding down: half a 256th of a level for each line and pixel blended.
    const double blended = double(image.width()) / size.width() + double(image.height()) / size.height() + 2;
    const int rounding = 128 + int(std::lround(blended / 2));
    for (int y = 0; y < size.height(); ++y) {
        const int first = down.first[size_t(y)];
        for (int k = 0; k < down.count; ++k)
            lines[size_t(k)] = image.constScanLine(std::min(image.height() - 1, first + k));
        blendLines(lines, &down.shares[size_t(y) * size_t(down.count)], bytes, line.data());
        blendPixels(line.data(), across, lanes.data(), size.width(), rounding,
                    reinterpret_cast<uint32_t*>(out.scanLine(y)));
    }
    return out;
}

} // namespace AreaScaler
} // namespace Orvo

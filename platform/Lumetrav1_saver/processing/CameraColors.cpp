/*
 * Derives the matrices that link a camera's color space with XYZ and linear sRGB, and applies such
 * a matrix to an image. fromDecoder() takes the white balance out of a decoder's matrix and
 * records the neutral; srgbFromCamera() goes the other way, from an XYZ matrix and a neutral to a
 * balanced conversion. Matrices are stored row by row and act on column vectors, so in a product
 * the right-hand one applies first. Input that cannot be inverted or balanced yields no value
 * rather than a distorted matrix.
 */
#include "CameraColors.h"

#include "ParallelRows.h"

#include <cmath>

namespace LumetraSaver {
namespace {

// XYZ (D65) to linear sRGB, and back.
const Matrix3 kXyzToSrgb = {3.2404542, -1.5371385, -0.4985314, -0.9692660, 1.8760108,
                            0.0415560, 0.0556434,  -0.2040259, 1.0572252};

Matrix3 multiply(const Matrix3& a, const Matrix3& b)
{
    // Must start at zero, since the loop adds into it.
    Matrix3 product{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                product[size_t(i * 3 + j)] += a[size_t(i * 3 + k)] * b[size_t(k * 3 + j)];
    return product;
}

std::optional<Matrix3> inverse(const Matrix3& m)
{
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    // The limit is absolute, so scale matters: a diagonal of 0.0005 has a determinant of 1.25e-10
    // and is refused although it has an inverse.
    if (!std::isfinite(det) || std::abs(det) < 1e-9)
        return std::nullopt;
    const Matrix3 adjugate = {
        m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
        m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
        m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
    Matrix3 result;
    for (size_t i = 0; i < 9; ++i)
        result[i] = adjugate[i] / det;
    return result;
}

Matrix3 scaleRows(const Matrix3& m, const std::array<double, 3>& factors)
{
    Matrix3 scaled = m;
    // i / 3 is the row: entries 0 to 2 take the first factor, 3 to 5 the second. This equals
    // multiplying by a diagonal matrix from the left.
    for (size_t i = 0; i < 9; ++i)
        scaled[i] *= factors[i / 3];
    return scaled;
}

bool usable(const Matrix3& m)
{
    for (double value : m) {
        if (!std::isfinite(value))
            return false;
    }
    return true;
}

// Multipliers scaled so that the smallest is 1; nothing unless all are positive.
std::optional<std::array<double, 3>> normalised(const float multipliers[3])
{
    std::array<double, 3> result{};
    double smallest = 0;
    for (size_t c = 0; c < 3; ++c) {
        result[c] = multipliers[c];
        if (!std::isfinite(result[c]) || result[c] <= 0)
            return std::nullopt;
        // Seeded from the first channel, because the initial 0 would win each comparison. {4, 2,
        // 3} ends as {2, 1, 1.5}.
        smallest = c == 0 ? result[c] : std::min(smallest, result[c]);
    }
    for (double& value : result)
        value /= smallest;
    return result;
}

} // namespace

CameraColors CameraColors::srgb()
{
    return {{1, 0, 0, 0, 1, 0, 0, 0, 1}, kXyzToSrgb, {1, 1, 1}};
}

std::optional<CameraColors> CameraColors::fromDecoder(const float rgbFromCamera[3][4], const float asShot[3],
                                                      const float daylight[3])
{
    Matrix3 rgbCam;
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j)
            rgbCam[i * 3 + j] = rgbFromCamera[i][j];
    // The inverse leads from sRGB to camera values that are already white balanced. The fourth
    // column of the decoder's matrix is not used.
    const auto balanced = inverse(rgbCam);
    const auto shot = normalised(asShot);
    if (!balanced || !shot)
        return std::nullopt;
    // A daylight balance is what turns the matrix into the camera's own; a
    // sensor without one keeps the balance the picture was made with.
    const auto day = normalised(daylight);
    // Dividing by the multipliers undoes the balance. As-shot {4, 2, 3} is normalised to {2, 1,
    // 1.5}, which gives a neutral of about {0.5, 1, 0.667}: what the sensor records for a gray
    // object.
    const std::array<double, 3> unbalance = {1 / (*shot)[0], 1 / (*shot)[1], 1 / (*shot)[2]};
    const std::array<double, 3> toDaylight =
        day ? std::array<double, 3>{1 / (*day)[0], 1 / (*day)[1], 1 / (*day)[2]} : unbalance;
    CameraColors colors;
    colors.cameraFromSrgb = scaleRows(*balanced, unbalance);
    // Read from the right: XYZ to sRGB, to balanced camera values, then the daylight balance taken
    // out. Swapping the factors would give a different matrix.
    colors.xyzToCamera = multiply(scaleRows(*balanced, toDaylight), kXyzToSrgb);
    const double greatest = std::max({unbalance[0], unbalance[1], unbalance[2]});
    colors.neutral = {unbalance[0] / greatest, unbalance[1] / greatest, unbalance[2] / greatest};
    if (!usable(colors.cameraFromSrgb) || !usable(colors.xyzToCamera))
        return std::nullopt;
    return colors;
}

std::optional<Matrix3> CameraColors::srgbFromCamera(const Matrix3& xyzToCamera,
                                                    const std::array<double, 3>& neutral)
{
    // As a raw reader does: the camera's matrix against sRGB primaries, each
    // row scaled so that white gives white, then the neutral's balance.
    const auto srgbToXyz = inverse(kXyzToSrgb);
    if (!srgbToXyz)
        return std::nullopt;
    Matrix3 camFromRgb = multiply(xyzToCamera, *srgbToXyz);
    std::array<double, 3> rowScale{};
    for (size_t i = 0; i < 3; ++i) {
        const double sum = camFromRgb[i * 3] + camFromRgb[i * 3 + 1] + camFromRgb[i * 3 + 2];
        if (!std::isfinite(sum) || std::abs(sum) < 1e-9 || !std::isfinite(neutral[i]) || neutral[i] <= 0)
            return std::nullopt;
        // With each row summing to 1, equal red, green and blue give equal camera values, and the
        // inverse keeps that. It also cancels the scale of each row of `xyzToCamera`. A sum near
        // zero has no such factor and is refused above.
        rowScale[i] = 1 / sum;
    }
    const auto rgbCam = inverse(scaleRows(camFromRgb, rowScale));
    if (!rgbCam)
        return std::nullopt;
    const Matrix3 balance = {1 / neutral[0], 0, 0, 0, 1 / neutral[1], 0, 0, 0, 1 / neutral[2]};
    // The balance applies to the camera values first: a pixel equal to the neutral becomes {1, 1,
    // 1}, which the row-scaled matrix then keeps as white.
    const Matrix3 result = multiply(*rgbCam, balance);
    return usable(result) ? std::optional<Matrix3>(result) : std::nullopt;
}

void transformColors(LinearImage& image, const Matrix3& matrix)
{
    // Rounds half up; the value is not negative by then, so this is what
    // lround gives, without a library call for each of the millions of
    // samples.
    const auto clamp = [](double value) { return uint16_t(std::min(65535.0, std::max(0.0, value)) + 0.5); };
    // Work is divided by whole rows, and a run touches only rows `first` to `end` - 1, so separate
    // runs share no samples.
    forEachRowRun(image.height, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            uint16_t* pixel = image.row(y);
            for (int x = 0; x < image.width; ++x, pixel += 3) {
                // Copied before any write: the green and blue sums still need the original red,
                // which the first assignment replaces.
                const double r = pixel[0], g = pixel[1], b = pixel[2];
                // Results outside the sample range are cut off, not wrapped: 72000 is stored as
                // 65535 and -12 as 0, while 100.5 becomes 101.
                pixel[0] = clamp(matrix[0] * r + matrix[1] * g + matrix[2] * b);
                pixel[1] = clamp(matrix[3] * r + matrix[4] * g + matrix[5] * b);
                pixel[2] = clamp(matrix[6] * r + matrix[7] * g + matrix[8] * b);
            }
        }
    });
}

} // namespace LumetraSaver

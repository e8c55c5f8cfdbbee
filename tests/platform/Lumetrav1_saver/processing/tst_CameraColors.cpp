#include "support/TestMain.h"

#include "CameraColors.h"

#include <cmath>

using namespace LumetraSaver;

namespace {

// A camera as a decoder describes it: its matrix to sRGB (rows summing to 1,
// so balanced white gives white), the balance a shot was made with under
// tungsten, and the camera's daylight balance.
const float kRgbFromCamera[3][4] = {
    {1.72f, -0.58f, -0.14f, 0}, {-0.21f, 1.49f, -0.28f, 0}, {0.05f, -0.52f, 1.47f, 0}};
const float kAsShot[3] = {1.4f, 1.0f, 2.6f};
const float kDaylight[3] = {2.1f, 1.0f, 1.5f};

std::array<double, 3> times(const Matrix3& m, const std::array<double, 3>& v)
{
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

// `v` scaled so that its greatest value is 1.
std::array<double, 3> normalised(std::array<double, 3> v)
{
    const double greatest = std::max({v[0], v[1], v[2]});
    for (double& x : v)
        x /= greatest;
    return v;
}

} // namespace

class tst_CameraColors : public QObject
{
    Q_OBJECT
private slots:
    // What an editor reads from the DNG: the colour matrix takes daylight
    // white (D65) to the camera's daylight neutral, and the as-shot neutral
    // is the camera's value of the white the shot was balanced to. Processed
    // again, the stored camera values develop to the picture they came from.
    void dngColoursDescribeTheCamera()
    {
        const auto colors = CameraColors::fromDecoder(kRgbFromCamera, kAsShot, kDaylight);
        QVERIFY(colors);
        const std::array<double, 3> d65 = {0.95047, 1.0, 1.08883};
        const auto daylightWhite = normalised(times(colors->xyzToCamera, d65));
        const auto expectedDaylight = normalised({1 / kDaylight[0], 1 / kDaylight[1], 1 / kDaylight[2]});
        const auto expectedShot = normalised({1 / kAsShot[0], 1 / kAsShot[1], 1 / kAsShot[2]});
        const auto shotWhite = normalised(times(colors->cameraFromSrgb, {1, 1, 1}));
        for (size_t c = 0; c < 3; ++c) {
            QVERIFY2(std::abs(daylightWhite[c] - expectedDaylight[c]) < 1e-3,
                     qPrintable(QStringLiteral("daylight, colour %1: %2, not %3")
                                    .arg(c)
                                    .arg(daylightWhite[c])
                                    .arg(expectedDaylight[c])));
            QVERIFY(std::abs(colors->neutral[c] - expectedShot[c]) < 1e-6);
            QVERIFY(std::abs(shotWhite[c] - expectedShot[c]) < 1e-3);
        }

        const auto back = CameraColors::srgbFromCamera(colors->xyzToCamera, colors->neutral);
        QVERIFY(back);
        for (const std::array<double, 3>& srgb :
             {std::array<double, 3>{20000, 20000, 20000}, {30000, 12000, 4000}, {3000, 9000, 25000}}) {
            const auto again = times(*back, times(colors->cameraFromSrgb, srgb));
            for (size_t c = 0; c < 3; ++c)
                QVERIFY2(
                    std::abs(again[c] - srgb[c]) < 0.5,
                    qPrintable(QStringLiteral("colour %1: %2, not %3").arg(c).arg(again[c]).arg(srgb[c])));
        }
    }
};

LUM_TEST_GUILESS_MAIN(tst_CameraColors)
#include "tst_CameraColors.moc"

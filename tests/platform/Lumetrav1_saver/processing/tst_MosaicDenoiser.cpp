/*
 * Checks the mosaic noise filter on synthetic sensor data whose true light is known. A Fixture
 * turns a scene function into noisy 16-bit photosites and keeps the noiseless light beside them,
 * so a test can measure the error before and after filtering. The tests hand the filter a view of
 * those photosites, which it changes in place, and then hold the remaining error and the shift of
 * the mean against limits. The fixed default seed repeats the input, so two fixtures of one scene
 * start from the same noise.
 */
#include "support/TestMain.h"

#include "MosaicDenoiser.h"

#include <cmath>
#include <functional>
#include <random>
#include <utility>
#include <vector>

using namespace LumetraSaver;

namespace {

// The signal spans 60000 units above this offset: light of 6000 is stored around 7024, and light
// of 60000 lands on the white level.
constexpr float kBlack = 1024;
constexpr float kWhite = 61024;

// A 2x2-pattern mosaic (greens on sites 1 and 2) of the light `scene`
// gives, with photon noise of `gain` units per electron and read noise.
struct Fixture
{
    int width = 256, height = 256;
    std::vector<uint16_t> sites;
    // Light above black, without the offset: kBlack has to be taken off a site before the two are
    // compared.
    std::vector<float> truth;

    // The noise variance comes to gain * light + readNoise squared: light 6000 at gain 32 and read
    // noise 60 gives 192000 + 3600, a deviation of about 442. A gain of 0 leaves the photon part
    // out and stores the light itself.
    Fixture(const std::function<float(int, int)>& scene, double gain, double readNoise, uint32_t seed = 7)
    {
        sites.resize(size_t(width) * height);
        truth.resize(sites.size());
        // One generator feeds both distributions site by site, so another loop order or order of
        // draws gives a different noise pattern.
        std::mt19937 random(seed);
        std::normal_distribution<double> read(0.0, readNoise);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const size_t i = size_t(y) * width + x;
                truth[i] = scene(x, y);
                const double electrons =
                    gain > 0 ? std::poisson_distribution<int>(truth[i] / gain)(random) : 0;
                const double v = kBlack + (gain > 0 ? electrons * gain : truth[i]) + read(random);
                // Noise can carry a value below 0 or past 65535; without the clamp the 16-bit
                // conversion could turn a very bright site dark.
                sites[i] = uint16_t(std::lround(std::min(65535.0, std::max(0.0, v))));
            }
    }
    // The view points into `sites`, so the fixture must outlive it and `sites` must not be resized
    // while it is in use.
    MosaicView view()
    {
        MosaicView m;
        m.data = sites.data();
        m.stride = size_t(width);
        m.width = width;
        m.height = height;
        for (float& b : m.black)
            b = kBlack;
        m.white = kWhite;
        m.twinA = 1;
        m.twinB = 2;
        return m;
    }
    // Deviation from the truth over the sites at position k of the cell.
    double siteError(int k, double* bias) const
    {
        double sum = 0, sum2 = 0;
        int n = 0;
        // An even margin of 8 keeps k's place in the cell: k = 3 starts at row 9, column 9 and
        // steps by 2 from there. The margin also keeps the picture's border out of the figures.
        for (int y = 8 + k / 2; y < height - 8; y += 2)
            for (int x = 8 + k % 2; x < width - 8; x += 2) {
                const size_t i = size_t(y) * width + x;
                const double d = double(sites[i]) - kBlack - truth[i];
                sum += d;
                sum2 += d * d;
                ++n;
            }
        *bias = sum / n;
        // This is the root mean square, not the spread around the mean, so a shifted level raises
        // it as well as noise.
        return std::sqrt(sum2 / n);
    }
    // Deviation from the truth over a column range of one site colour.
    double error(int x0, int x1, double* bias = nullptr) const
    {
        double sum = 0, sum2 = 0;
        int n = 0;
        // Only even rows are visited, so an even x0 measures site 0 and an odd one site 1. The
        // range must hold a column, or the mean divides by zero.
        for (int y = 8; y < height - 8; y += 2)
            for (int x = x0; x < x1; x += 2) {
                const size_t i = size_t(y) * width + x;
                const double d = double(sites[i]) - kBlack - truth[i];
                sum += d;
                sum2 += d * d;
                ++n;
            }
        if (bias)
            *bias = sum / n;
        return std::sqrt(sum2 / n);
    }
};

using Scene = std::function<float(int, int)>;

} // namespace

// Qt has to know the type before it can be a test data column. The macro specialises a Qt
// template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Scene)

class tst_MosaicDenoiser : public QObject
{
    Q_OBJECT
private slots:
    void measuresTheNoiseLaw_data()
    {
        QTest::addColumn<double>("gain");
        QTest::addColumn<double>("readNoise");
        QTest::newRow("photon noise") << 32.0 << 10.0;
        QTest::newRow("read noise") << 4.0 << 150.0;
        QTest::newRow("both") << 20.0 << 80.0;
    }
    void measuresTheNoiseLaw()
    {
        QFETCH(double, gain);
        QFETCH(double, readNoise);
        // A ramp from black to half scale, so that every brightness is seen.
        Fixture f([](int x, int) { return float(x) / 256.0f * 30000.0f; }, gain, readNoise);
        const MosaicDenoiser::NoiseModel model = MosaicDenoiser::estimateNoise(f.view());
        QVERIFY(model.valid);
        for (const double level : {2000.0, 10000.0, 25000.0}) {
            // Levels count from black. For "both" at 10000 the variance is 20 * 10000 + 80 * 80 =
            // 206400, so the model may answer between about 144500 and 289000.
            const double truth = gain * level + readNoise * readNoise;
            // The model stays at its floor up to its own level and rises by its gain above that;
            // the max keeps darker levels from going below the floor.
            const double measured = model.floor + model.gain * std::max(0.0, level - model.level);
            QVERIFY2(measured > 0.7 * truth && measured < 1.4 * truth,
                     qPrintable(QStringLiteral("level %1: %2 for %3").arg(level).arg(measured).arg(truth)));
        }
    }

    void noiseGoesAndTheLevelStays_data()
    {
        QTest::addColumn<Scene>("scene");
        // The divisor the light filter's error must beat: flat light of 6000 starts near 442, so
        // 3.0 asks for less than about 147.
        QTest::addColumn<double>("reduction");
        QTest::newRow("flat") << Scene([](int, int) { return 6000.0f; }) << 3.0;
        // Foliage-like texture a few photosites across: the stronger filter
        // must not buy its smoother flat areas with the texture.
        QTest::newRow("fine texture") << Scene([](int x, int y) {
            return 6000.0f + 1000.0f * std::sin(float(x) * 0.9f + 2.0f * std::sin(float(y) * 0.35f)) *
                                 std::sin(float(y) * 0.7f + 1.5f * std::sin(float(x) * 0.25f));
        }) << 1.2;
    }
    void noiseGoesAndTheLevelStays()
    {
        QFETCH(Scene, scene);
        QFETCH(double, reduction);
        // Same scene, same seed, separate buffers: both strengths get identical noise, and neither
        // sees the other's result.
        Fixture light(scene, 32, 60), strong(scene, 32, 60);
        const double before = light.error(0, light.width);
        std::atomic_bool cancel(false);
        MosaicView lv = light.view(), sv = strong.view();
        QCOMPARE(MosaicDenoiser::denoise(lv, MosaicDenoiser::Strength::Light, cancel),
                 MosaicDenoiser::Result::Done);
        QCOMPARE(MosaicDenoiser::denoise(sv, MosaicDenoiser::Strength::Strong, cancel),
                 MosaicDenoiser::Result::Done);
        double lightBias = 0, strongBias = 0;
        const double afterLight = light.error(0, light.width, &lightBias);
        const double afterStrong = strong.error(0, strong.width, &strongBias);
        QVERIFY2(afterLight < before / reduction,
                 qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(afterLight)));
        QVERIFY2(afterStrong <= afterLight,
                 qPrintable(QStringLiteral("%1 / %2").arg(afterStrong).arg(afterLight)));
        QVERIFY2(std::fabs(lightBias) < 0.01 * 6000, qPrintable(QString::number(lightBias)));
        QVERIFY2(std::fabs(strongBias) < 0.01 * 6000, qPrintable(QString::number(strongBias)));
    }

    // A coloured scene: the four sites of a cell see different light. Each
    // must keep its level (no colour cast) and lose most of its noise: the
    // light filter leaves about a seventh, the strong one less (measured
    // 6.7 to 8 times less noise; the floors leave room for that).
    void everySiteKeepsItsColour_data()
    {
        QTest::addColumn<QList<double>>("levels");
        QTest::newRow("warm") << QList<double>{9000, 6000, 6000, 2500};
        QTest::newRow("cool") << QList<double>{2000, 5000, 5000, 8000};
    }
    void everySiteKeepsItsColour()
    {
        QFETCH(QList<double>, levels);
        const std::pair<MosaicDenoiser::Strength, double> strengths[] = {
            {MosaicDenoiser::Strength::Light, 5.0}, {MosaicDenoiser::Strength::Strong, 6.0}};
        for (const auto& [strength, reduction] : strengths) {
            // The index numbers sites as siteError does, so levels[k] is the true light at
            // position k. The fixture is made anew for each strength, as the filter overwrites it.
            Fixture f([&](int x, int y) { return float(levels[(y % 2) * 2 + x % 2]); }, 32, 60);
            double before[4], bias = 0;
            for (int k = 0; k < 4; ++k)
                before[k] = f.siteError(k, &bias);
            std::atomic_bool cancel(false);
            MosaicView view = f.view();
            QCOMPARE(MosaicDenoiser::denoise(view, strength, cancel), MosaicDenoiser::Result::Done);
            for (int k = 0; k < 4; ++k) {
                const double after = f.siteError(k, &bias);
                const QString where =
                    QStringLiteral("%1, site %2: ")
                        .arg(strength == MosaicDenoiser::Strength::Light ? "light" : "strong")
                        .arg(k);
                // The limit follows each site's own level: 25 units at 2500 but 90 at 9000, so a
                // dim colour cannot hide a cast behind a bright one.
                QVERIFY2(std::fabs(bias) < 0.01 * levels[k], qPrintable(where + QString::number(bias)));
                QVERIFY2(after < before[k] / reduction,
                         qPrintable(where + QStringLiteral("%1 -> %2").arg(before[k]).arg(after)));
            }
        }
    }

    void edgesStaySharp()
    {
        // A dark and a bright half: the filter must not carry one into the other.
        Fixture f([](int x, int) { return x < 128 ? 3000.0f : 24000.0f; }, 16, 40);
        std::atomic_bool cancel(false);
        MosaicView view = f.view();
        QCOMPARE(MosaicDenoiser::denoise(view, MosaicDenoiser::Strength::Strong, cancel),
                 MosaicDenoiser::Result::Done);
        double darkBias = 0, brightBias = 0;
        // Just the columns nearest the edge count here, 124 and 126 on the dark side, 128 and 130
        // on the bright. Mixing 1% of the bright half into the dark would shift it by 210, past
        // the limit of 150.
        f.error(124, 128, &darkBias);
        f.error(128, 132, &brightBias);
        QVERIFY2(std::fabs(darkBias) < 0.05 * 3000, qPrintable(QString::number(darkBias)));
        QVERIFY2(std::fabs(brightBias) < 0.02 * 24000, qPrintable(QString::number(brightBias)));
    }

    void brightestLevelAndSaturationStay()
    {
        // Blocks of 16 sites alternate between 5000 and 60000. The bright ones sit at the white
        // level, so their noise falls on both sides of it.
        Fixture f([](int x, int y) { return (x / 16 + y / 16) % 2 ? 5000.0f : 60000.0f; }, 32, 60);
        const std::vector<uint16_t> before = f.sites;
        const uint16_t highest = *std::max_element(before.begin(), before.end());
        std::atomic_bool cancel(false);
        MosaicView view = f.view();
        QCOMPARE(MosaicDenoiser::denoise(view, MosaicDenoiser::Strength::Strong, cancel),
                 MosaicDenoiser::Result::Done);
        QCOMPARE(*std::max_element(f.sites.begin(), f.sites.end()), highest);
        // Sites from 61024 - 0.03 * 60000 = 59224 upwards count as saturated and must come back
        // bit for bit.
        for (size_t i = 0; i < before.size(); ++i)
            if (before[i] >= kWhite - 0.03f * (kWhite - kBlack))
                QCOMPARE(f.sites[i], before[i]);
    }

    void leavesWhatItCannotMeasureOrWasCancelled()
    {
        Fixture f([](int, int) { return 6000.0f; }, 32, 60);
        const std::vector<uint16_t> before = f.sites;
        std::atomic_bool cancel(false);
        MosaicView noTwins = f.view();
        noTwins.twinA = noTwins.twinB = -1;
        QCOMPARE(MosaicDenoiser::denoise(noTwins, MosaicDenoiser::Strength::Light, cancel),
                 MosaicDenoiser::Result::NotApplicable);
        cancel = true;
        MosaicView view = f.view();
        QCOMPARE(MosaicDenoiser::denoise(view, MosaicDenoiser::Strength::Strong, cancel),
                 MosaicDenoiser::Result::Cancelled);
        // One comparison covers both calls, since neither the refused nor the cancelled one may
        // have changed a site.
        QVERIFY(f.sites == before);
    }
};

LUM_TEST_GUILESS_MAIN(tst_MosaicDenoiser)
#include "tst_MosaicDenoiser.moc"

#include "support/TestMain.h"

#include "ImageOps.h"

#include <algorithm>
#include <array>
#include <random>

using namespace LumetraSaver;

namespace {

// Each pixel's red value is its index, so a pixel can be traced.
LinearImage numbered(int width, int height)
{
    LinearImage image;
    image.width = width;
    image.height = height;
    for (int i = 0; i < width * height; ++i)
        image.pixels.insert(image.pixels.end(), {uint16_t(i), 0, 0});
    return image;
}

int at(const LinearImage& image, int x, int y)
{
    return image.row(y)[x * 3];
}

using Colour = std::array<double, 3>;

// A picture whose left half is `left` and right half `right`, each sample
// with its own noise of the given deviation.
LinearImage noisyHalves(int width, int height, const Colour& left, const Colour& right, double deviation,
                        unsigned seed)
{
    LinearImage image;
    image.width = width;
    image.height = height;
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, deviation);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Colour& level = x < width / 2 ? left : right;
            for (double value : level)
                image.pixels.push_back(uint16_t(std::clamp(value + noise(random), 0.0, 65535.0)));
        }
    return image;
}

double stddev(const LinearImage& image, int x0, int x1, int channel)
{
    double sum = 0, sum2 = 0;
    int n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = x0; x < x1; ++x) {
            const double v = image.row(y)[x * 3 + channel];
            sum += v;
            sum2 += v * v;
            ++n;
        }
    const double mean = sum / n;
    return std::sqrt(std::max(0.0, sum2 / n - mean * mean));
}

} // namespace

class tst_ImageOps : public QObject
{
    Q_OBJECT
private slots:
    // 3x2 source:  0 1 2 / 3 4 5
    void orientationCodes_data()
    {
        QTest::addColumn<int>("flip");
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("none") << 0 << 3 << QList<int>{0, 1, 2, 3, 4, 5};
        QTest::newRow("180") << 3 << 3 << QList<int>{5, 4, 3, 2, 1, 0};
        QTest::newRow("mirror") << 1 << 3 << QList<int>{2, 1, 0, 5, 4, 3};
        QTest::newRow("90 ccw") << 5 << 2 << QList<int>{2, 5, 1, 4, 0, 3};
        QTest::newRow("90 cw") << 6 << 2 << QList<int>{3, 0, 4, 1, 5, 2};
        // The mirrored turns some phones and editors record (EXIF 4, 5 and 7).
        QTest::newRow("upside-down mirror") << 2 << 3 << QList<int>{3, 4, 5, 0, 1, 2};
        QTest::newRow("transpose") << 4 << 2 << QList<int>{0, 3, 1, 4, 2, 5};
        QTest::newRow("transverse") << 7 << 2 << QList<int>{5, 2, 4, 1, 3, 0};
    }
    void orientationCodes()
    {
        QFETCH(int, flip);
        QFETCH(int, width);
        QFETCH(QList<int>, rows);
        const LinearImage out = ImageOps::orient(numbered(3, 2), flip);
        QCOMPARE(out.width, width);
        QCOMPARE(out.height, 6 / width);
        QList<int> values;
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x)
                values << at(out, x, y);
        QCOMPARE(values, rows);
    }

    void digitalZoomCropsTheCentreAndScalesBack()
    {
        const LinearImage source = numbered(8, 6);
        const LinearImage crop = ImageOps::cropDigitalZoom(source, 2.0);
        QCOMPARE(crop.width, 4);
        QCOMPARE(crop.height, 3);
        QCOMPARE(at(crop, 0, 0), at(source, 2, 1));
        QCOMPARE(at(crop, 3, 2), at(source, 5, 3));
        QCOMPARE(ImageOps::cropDigitalZoom(source, 1.0).width, 8);
        QCOMPARE(ImageOps::cropDigitalZoom(source, 0.0).height, 6);

        const LinearImage scaled = ImageOps::resizeBilinear(crop, 8, 6);
        QCOMPARE(scaled.width, 8);
        QCOMPARE(scaled.height, 6);
        QCOMPARE(int(scaled.pixels.size()), 8 * 6 * 3);
        // Corners keep the crop's corner values; the middle lies between.
        QCOMPARE(at(scaled, 0, 0), at(crop, 0, 0));
        QCOMPARE(at(scaled, 7, 5), at(crop, 3, 2));
    }

    // A plane that rises 1000 per pixel across and 100 down: bilinear
    // sampling at the pixel centres reproduces it exactly (held at the
    // border), so a shifted or transposed sampling shows everywhere.
    void resizeSamplesAtPixelCentres_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("up 2x") << QSize(8, 8);
        QTest::newRow("down 2x") << QSize(2, 2);
        QTest::newRow("wide and flat") << QSize(6, 3);
    }
    void resizeSamplesAtPixelCentres()
    {
        QFETCH(QSize, size);
        LinearImage plane;
        plane.width = plane.height = 4;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                plane.pixels.insert(plane.pixels.end(), {uint16_t(1000 * x + 100 * y), 0, 0});
        const LinearImage out = ImageOps::resizeBilinear(plane, size.width(), size.height());
        QCOMPARE(out.width, size.width());
        QCOMPARE(out.height, size.height());
        const auto source = [](int i, int n) { return std::clamp((i + 0.5) * 4.0 / n - 0.5, 0.0, 3.0); };
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x) {
                const double expected = 1000 * source(x, out.width) + 100 * source(y, out.height);
                QVERIFY2(std::abs(at(out, x, y) - expected) <= 1,
                         qPrintable(QStringLiteral("(%1, %2): %3, not %4")
                                        .arg(x)
                                        .arg(y)
                                        .arg(at(out, x, y))
                                        .arg(expected)));
            }
    }

    // A coloured area keeps its colour through every strength: the filter
    // works on brightness and two colour differences, and each colour must
    // come back from them as it went in, only with less noise.
    void noiseReductionKeepsEachColour_data()
    {
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("blue");
        QTest::newRow("warm") << 30000 << 18000 << 7000;
        QTest::newRow("cool") << 6000 << 12000 << 26000;
        QTest::newRow("foliage") << 5000 << 24000 << 3000;
    }
    void noiseReductionKeepsEachColour()
    {
        QFETCH(int, red);
        QFETCH(int, green);
        QFETCH(int, blue);
        const int level[3] = {red, green, blue};
        for (int strength = 1; strength <= 3; ++strength) {
            const Colour colour{double(red), double(green), double(blue)};
            LinearImage image = noisyHalves(48, 48, colour, colour, 500, 11);
            std::atomic_bool cancel(false);
            QVERIFY(ImageOps::reduceNoise(image, strength, cancel));
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (size_t i = size_t(c); i < image.pixels.size(); i += 3)
                    sum += image.pixels[i];
                const double mean = sum / (image.width * image.height);
                QVERIFY2(std::abs(mean - level[c]) < 0.01 * level[c],
                         qPrintable(QStringLiteral("strength %1, colour %2: %3 for %4")
                                        .arg(strength)
                                        .arg(c)
                                        .arg(mean)
                                        .arg(level[c])));
                QVERIFY2(stddev(image, 0, image.width, c) < 0.7 * 500,
                         qPrintable(QStringLiteral("strength %1, colour %2: noise %3")
                                        .arg(strength)
                                        .arg(c)
                                        .arg(stddev(image, 0, image.width, c))));
            }
        }
    }

    void noiseReductionSmoothsFlatAreasAndKeepsEdges()
    {
        // Left half dark, right half bright, both with colour noise.
        LinearImage image = noisyHalves(64, 48, {8000, 8000, 8000}, {40000, 40000, 40000}, 600, 7);
        const double before = stddev(image, 4, 28, 0);
        std::atomic_bool cancel(false);
        QVERIFY(ImageOps::reduceNoise(image, 3, cancel));
        QVERIFY2(stddev(image, 4, 28, 0) < before * 0.6, "noise not reduced");
        // The edge stays sharp: the columns beside it keep their levels.
        QVERIFY(std::abs(at(image, 30, 20) - 8000) < 1500);
        QVERIFY(std::abs(at(image, 33, 20) - 40000) < 3000);

        cancel = true;
        QVERIFY(!ImageOps::reduceNoise(image, 1, cancel));
    }

    // A noiseless flat area comes out of every strength exactly as it went
    // in: the filter's square roots and squares must round, not truncate,
    // or a whole flat sky loses half a level.
    void noiseReductionLeavesAFlatAreaAsItWas_data()
    {
        QTest::addColumn<QList<int>>("colour");
        QTest::newRow("white") << QList<int>{65535, 65535, 65535};
        QTest::newRow("grey") << QList<int>{20000, 20000, 20000};
        QTest::newRow("warm") << QList<int>{30001, 18003, 7005};
        QTest::newRow("cool") << QList<int>{6007, 12011, 26013};
        QTest::newRow("shadow") << QList<int>{17, 29, 41};
    }
    void noiseReductionLeavesAFlatAreaAsItWas()
    {
        QFETCH(QList<int>, colour);
        for (int strength = 1; strength <= 3; ++strength) {
            LinearImage image;
            image.width = image.height = 16;
            for (int i = 0; i < image.width * image.height; ++i)
                for (int c = 0; c < 3; ++c)
                    image.pixels.push_back(uint16_t(colour[c]));
            std::atomic_bool cancel(false);
            QVERIFY(ImageOps::reduceNoise(image, strength, cancel));
            for (size_t i = 0; i < image.pixels.size(); ++i)
                QVERIFY2(image.pixels[i] == colour[int(i % 3)],
                         qPrintable(QStringLiteral("strength %1, pixel %2, colour %3: %4")
                                        .arg(strength)
                                        .arg(i / 3)
                                        .arg(i % 3)
                                        .arg(image.pixels[i])));
        }
    }

    // Brightness grain left on a flat grey at each strength, as a share of
    // the grain that went in: the strongest one averages over a wider
    // window (measured 0.65, 0.52, 0.29; with the narrow window at the
    // strongest, 0.45).
    void strongestReductionSmoothsBrightnessWidest_data()
    {
        QTest::addColumn<int>("strength");
        QTest::addColumn<double>("most");
        QTest::newRow("1") << 1 << 0.75;
        QTest::newRow("2") << 2 << 0.6;
        QTest::newRow("3") << 3 << 0.37;
    }
    void strongestReductionSmoothsBrightnessWidest()
    {
        QFETCH(int, strength);
        QFETCH(double, most);
        LinearImage image;
        image.width = image.height = 64;
        std::mt19937 random(5);
        std::normal_distribution<double> noise(0, 400);
        for (int i = 0; i < image.width * image.height; ++i) {
            const double grain = noise(random); // the same on all three: brightness only
            for (int c = 0; c < 3; ++c)
                image.pixels.push_back(uint16_t(std::clamp(16000 + grain, 0.0, 65535.0)));
        }
        const double before = stddev(image, 0, image.width, 1);
        std::atomic_bool cancel(false);
        QVERIFY(ImageOps::reduceNoise(image, strength, cancel));
        const double left = stddev(image, 0, image.width, 1) / before;
        QVERIFY2(left < most, qPrintable(QStringLiteral("%1 of the grain left").arg(left)));
    }

    // A faint colour edge that lies on a brightness edge stays where it is:
    // the colour window stops at edges of the brightness, so a dark neutral
    // area beside a bright warm one takes none of its warmth.
    void colourStaysOnItsSideOfABrightnessEdge()
    {
        LinearImage image = noisyHalves(64, 32, {10000, 10000, 10000}, {15129, 14400, 13689}, 300, 3);
        std::atomic_bool cancel(false);
        QVERIFY(ImageOps::reduceNoise(image, 3, cancel));
        // Mean red over blue on the three columns each side of the edge: 1
        // on the neutral side, 15129 / 13689 on the warm one.
        const auto warmth = [&](int x0, int x1) {
            double r = 0, b = 0;
            for (int y = 0; y < image.height; ++y)
                for (int x = x0; x < x1; ++x) {
                    r += image.row(y)[x * 3];
                    b += image.row(y)[x * 3 + 2];
                }
            return r / b;
        };
        QVERIFY2(std::abs(warmth(29, 32) - 1.0) < 0.01, qPrintable(QString::number(warmth(29, 32))));
        QVERIFY2(std::abs(warmth(32, 35) - 15129.0 / 13689) < 0.01,
                 qPrintable(QString::number(warmth(32, 35))));
    }

    void displayImageMapsWhiteToWhite()
    {
        LinearImage image = numbered(2, 1);
        image.pixels = {0, 0, 0, 20000, 20000, 20000};
        const QImage out = ImageOps::toDisplayImage(image, 20000);
        QCOMPARE(out.size(), QSize(2, 1));
        QCOMPARE(out.pixel(0, 0), qRgb(0, 0, 0));
        QCOMPARE(out.pixel(1, 0), qRgb(255, 255, 255));
    }

    // The sRGB curve between black and white: its straight foot in the deep
    // shadows, then the 1/2.4 power; above white stays white.
    void displayImageFollowsTheSrgbCurve_data()
    {
        QTest::addColumn<int>("linear");
        QTest::addColumn<int>("shown");
        QTest::newRow("deep shadow") << 40 << 7;  // 0.2 % of white
        QTest::newRow("mid grey") << 3600 << 118; // 18 %
        QTest::newRow("half") << 10000 << 188;
        QTest::newRow("above white") << 30000 << 255;
    }
    void displayImageFollowsTheSrgbCurve()
    {
        QFETCH(int, linear);
        QFETCH(int, shown);
        LinearImage image = numbered(1, 1);
        image.pixels = {uint16_t(linear), uint16_t(linear), uint16_t(linear)};
        const QImage out = ImageOps::toDisplayImage(image, 20000);
        QCOMPARE(out.pixel(0, 0), qRgb(shown, shown, shown));
    }

    // The display white is the highest of the three colours' 99 % levels:
    // the brightest 1 % of the pixels may clip, no more; a dark picture is
    // brightened as LibRaw brightens the original's render, up to 256 times.
    void whiteLevelLetsOnePercentClip_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("bright"); // pixels of 1000 at 50000, the rest at `base`
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("white");
        QTest::newRow("1 % bright: clipped") << 0 << 10 << 10000 << 10000;
        QTest::newRow("over 1 % bright: kept") << 0 << 11 << 10000 << 50000;
        QTest::newRow("blue decides") << 2 << 11 << 10000 << 50000;
        QTest::newRow("dark picture") << 1 << 0 << 1000 << 1000;
        QTest::newRow("darkest picture") << 1 << 0 << 100 << 256;
    }
    void whiteLevelLetsOnePercentClip()
    {
        QFETCH(int, channel);
        QFETCH(int, bright);
        QFETCH(int, base);
        LinearImage image;
        image.width = 100;
        image.height = 10;
        for (int i = 0; i < image.width * image.height; ++i)
            for (int c = 0; c < 3; ++c)
                image.pixels.push_back(uint16_t(
                    c == channel && i < bright ? 50000 : (c == channel ? base : std::min(base, 1000))));
        QTEST(ImageOps::whiteLevelForDisplay(image), "white");
    }
};

LUM_TEST_GUILESS_MAIN(tst_ImageOps)
#include "tst_ImageOps.moc"

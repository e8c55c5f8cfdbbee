#include "support/TestMain.h"

#include "ImageOps.h"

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

    void noiseReductionSmoothsFlatAreasAndKeepsEdges()
    {
        // Left half dark, right half bright, both with colour noise.
        LinearImage image;
        image.width = 64;
        image.height = 48;
        std::mt19937 random(7);
        std::normal_distribution<double> noise(0, 600);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const double level = x < 32 ? 8000 : 40000;
                for (int c = 0; c < 3; ++c)
                    image.pixels.push_back(uint16_t(std::clamp(level + noise(random), 0.0, 65535.0)));
            }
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

    void displayImageMapsWhiteToWhite()
    {
        LinearImage image = numbered(2, 1);
        image.pixels = {0, 0, 0, 20000, 20000, 20000};
        const QImage out = ImageOps::toDisplayImage(image, 20000);
        QCOMPARE(out.size(), QSize(2, 1));
        QCOMPARE(out.pixel(0, 0), qRgb(0, 0, 0));
        QCOMPARE(out.pixel(1, 0), qRgb(255, 255, 255));
    }
};

LUM_TEST_GUILESS_MAIN(tst_ImageOps)
#include "tst_ImageOps.moc"

#include "support/TestData.h"
#include "support/TestMain.h"

#include "FileProcessor.h"
#include "ModuleCorrection.h"

#include <QImage>
#include <QTemporaryDir>

using namespace LumetraSaver;

namespace {

const QString kZoomModule =
    QStringLiteral(LUM_MODULE_STORE "/Modules/canon-ef-24-105mm-f-4l-is-usm-canon-ef.caf");
const QString kCompactModule = QStringLiteral(LUM_MODULE_STORE "/Modules/fixed-lens-canong2.caf");

LinearImage flat(int width, int height, uint16_t value)
{
    LinearImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(size_t(width) * height * 3, value);
    return image;
}

double meanOf(const LinearImage& image, int x0, int y0, int size, int channel)
{
    double sum = 0;
    for (int y = y0; y < y0 + size; ++y)
        for (int x = x0; x < x0 + size; ++x)
            sum += image.row(y)[x * 3 + channel];
    return sum / (size * size);
}

double meanLuma(const QImage& image, int x0, int y0, int size)
{
    double sum = 0;
    for (int y = y0; y < y0 + size; ++y)
        for (int x = x0; x < x0 + size; ++x)
            sum += qGray(image.pixel(x, y));
    return sum / (size * size);
}

/// Corner brightness relative to the centre, over the four corners.
double cornerToCentre(const QImage& image)
{
    const int s = std::min(image.width(), image.height()) / 10;
    const double centre = meanLuma(image, image.width() / 2 - s / 2, image.height() / 2 - s / 2, s);
    const double corners = (meanLuma(image, 0, 0, s) + meanLuma(image, image.width() - s, 0, s) +
                            meanLuma(image, 0, image.height() - s, s) +
                            meanLuma(image, image.width() - s, image.height() - s, s)) /
                           4;
    return corners / centre;
}

} // namespace

/// Lens correction with an optical module, on synthetic pictures and in the saver.
class tst_ModuleCorrection : public QObject
{
    Q_OBJECT

private slots:
    void vignettingBrightensCorners()
    {
        LinearImage image = flat(600, 400, 20000);
        ModuleCorrection::Shot shot{QStringLiteral("Canon"), QStringLiteral("Canon EOS 6D"), 24.0f, 4.0f};
        std::atomic_bool cancel(false);
        QCOMPARE(ModuleCorrection::apply(image, kZoomModule, shot, cancel),
                 ModuleCorrection::Status::Applied);
        const double centre = meanOf(image, 290, 190, 20, 1);
        const double corner = meanOf(image, 0, 0, 20, 1);
        QVERIFY2(std::abs(centre - 20000) < 400, qPrintable(QString::number(centre)));
        QVERIFY2(corner > centre * 1.2, qPrintable(QStringLiteral("%1 vs %2").arg(corner).arg(centre)));
        // The correction is symmetric about the centre.
        QVERIFY(std::abs(meanOf(image, 580, 380, 20, 1) - corner) < corner * 0.05);
    }

    void distortionMovesOffCentrePixels()
    {
        // A white frame one pixel inside the border: corrected barrel or
        // pincushion distortion moves it, the centre stays.
        LinearImage image = flat(400, 300, 1000);
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < 3; ++c)
                image.row(30)[x * 3 + c] = 60000;
        for (int c = 0; c < 3; ++c)
            image.row(150)[200 * 3 + c] = 60000;
        const LinearImage before = image;
        ModuleCorrection::Shot shot{QStringLiteral("Canon"), QStringLiteral("PowerShot G2"), 7.0f, 2.0f};
        std::atomic_bool cancel(false);
        QCOMPARE(ModuleCorrection::apply(image, kCompactModule, shot, cancel),
                 ModuleCorrection::Status::Applied);
        QVERIFY(image.pixels != before.pixels);
        QVERIFY(image.row(150)[200 * 3] > 30000); // centre pixel in place
        // The line near the top edge is bent: its ends and its middle no longer share a row.
        auto brightestRow = [&](int x) {
            int best = 0;
            for (int y = 0; y < 80; ++y)
                if (image.row(y)[x * 3] > image.row(best)[x * 3])
                    best = y;
            return best;
        };
        QVERIFY2(brightestRow(10) != brightestRow(200),
                 qPrintable(QStringLiteral("%1 %2").arg(brightestRow(10)).arg(brightestRow(200))));
    }

    void unusableModuleLeavesThePicture_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not xml") << QByteArray("garbage \x01\x02");
        QTest::newRow("no lens") << QByteArray("<lensdatabase version=\"1\"></lensdatabase>");
    }

    void unusableModuleLeavesThePicture()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("m.caf"));
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        LinearImage image = flat(64, 48, 1234);
        const LinearImage before = image;
        std::atomic_bool cancel(false);
        QCOMPARE(ModuleCorrection::apply(image, path, ModuleCorrection::Shot(), cancel),
                 ModuleCorrection::Status::BadModule);
        QVERIFY(image.pixels == before.pixels);
    }

    void saverAppliesTheRequestedModule()
    {
        LUM_REQUIRE_TESTDATA();
        QTemporaryDir dir;
        const QString input = dir.filePath(QStringLiteral("IMG.dng"));
        QVERIFY(
            QFile::copy(LumTest::testDataFile(QStringLiteral("raw/Canon_EOS_6D_lossy_reduced.dng")), input));
        ModuleCorrection::Shot shot;
        QVERIFY(ModuleCorrection::readShot(input, &shot));
        QCOMPARE(shot.make, QStringLiteral("Canon"));

        RawFileProcessor processor;
        std::atomic_bool cancel(false);
        SaveRequest plain;
        plain.inputFile = input;
        plain.outputDir = dir.filePath(QStringLiteral("plain"));
        plain.jpegQuality = 95;
        SaveRequest corrected = plain;
        corrected.outputDir = dir.filePath(QStringLiteral("corrected"));
        corrected.moduleFile = kZoomModule;
        const SaveOutcome a = processor.process(plain, cancel, {});
        const SaveOutcome b = processor.process(corrected, cancel, {});
        QCOMPARE(a.code, 0);
        QCOMPARE(b.code, 0);
        const QImage without(a.outputFile), with(b.outputFile);
        QVERIFY(!without.isNull() && !with.isNull());
        QCOMPARE(with.size(), without.size());
        QVERIFY2(
            cornerToCentre(with) > cornerToCentre(without) * 1.02,
            qPrintable(QStringLiteral("%1 vs %2").arg(cornerToCentre(with)).arg(cornerToCentre(without))));
    }
};

LUM_TEST_GUILESS_MAIN(tst_ModuleCorrection)
#include "tst_ModuleCorrection.moc"

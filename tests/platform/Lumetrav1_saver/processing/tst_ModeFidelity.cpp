// Every processing mode, in both output formats, must give the same photo as
// the plain HQ development: noise reduction may change the grain, never the
// picture. Outputs are compared on a small grid (so that grain averages out)
// after matching brightness: PSNR over the frame and in each quarter, and the
// colour of every block.

#include "support/TestData.h"
#include "support/TestMain.h"

#include "DngWriter.h"
#include "FileProcessor.h"
#include "ImageOps.h"
#include "ModePresets.h"

#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QTemporaryDir>

#include <cmath>

using namespace LumetraSaver;

namespace {

// Width of the comparison grid; every output is scaled to it with area averaging.
constexpr int kGridWidth = 240;
// Blocks per side for the colour check.
constexpr int kBlocks = 8;

// Floors for "the same photo". A ruined output (colour cast, a shifted or
// doubled part of the scene) falls far below them; grain and demosaicing
// differences stay far above.
constexpr double kMinFramePsnr = 30.0;
constexpr double kMinQuarterPsnr = 27.0;
constexpr double kMinBlockPsnr = 20.0;
// Largest shift of a block's mean colour (8-bit levels of R-G or B-G). Not
// zero: in near-black areas of a noisy file the plain development shows the
// noise clipped at black as a faint cast, which noise reduction removes.
constexpr double kMaxBlockColourShift = 12.0;

const char* const kModeNames[] = {"HQ", "Stilla", "Noctis"};

// An output as a viewer shows it: JPEGs as they are, linear DNGs through the
// saver's own display rendering.
QImage viewOf(const QString& path)
{
    if (path.endsWith(QLatin1String(".dng"), Qt::CaseInsensitive)) {
        const LinearImage linear = DngWriter::readPixels(path);
        return ImageOps::toDisplayImage(linear, ImageOps::whiteLevelForDisplay(linear));
    }
    return QImageReader(path).read().convertToFormat(QImage::Format_RGB888);
}

QImage toGrid(const QImage& image, const QSize& grid)
{
    return image.scaled(grid, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB888);
}

struct Comparison
{
    double framePsnr = 0;
    double worstQuarterPsnr = 1e9;
    double worstBlockPsnr = 1e9;
    double worstColourShift = 0;
    QString worstBlock;
};

double psnrOf(double squaredError, double count)
{
    const double mse = squaredError / std::max(1.0, count);
    return mse <= 1e-12 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Compares `image` with `reference` (both on the same grid) after a single
// brightness gain, so that a different exposure choice is not an error but a
// colour cast still is.
Comparison compare(const QImage& image, const QImage& reference)
{
    const int w = reference.width(), h = reference.height();
    double num = 0, den = 0;
    for (int y = 0; y < h; ++y) {
        const uchar* a = image.constScanLine(y);
        const uchar* b = reference.constScanLine(y);
        for (int i = 0; i < w * 3; ++i) {
            num += double(a[i]) * b[i];
            den += double(a[i]) * a[i];
        }
    }
    const double gain = den > 0 ? num / den : 1.0;

    std::vector<double> error(size_t(w) * h);
    std::vector<double> shiftRG(error.size()), shiftBG(error.size());
    for (int y = 0; y < h; ++y) {
        const uchar* a = image.constScanLine(y);
        const uchar* b = reference.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            double e = 0;
            double d[3];
            for (int c = 0; c < 3; ++c) {
                d[c] = std::min(255.0, a[x * 3 + c] * gain) - b[x * 3 + c];
                e += d[c] * d[c];
            }
            const size_t i = size_t(y) * w + x;
            error[i] = e;
            shiftRG[i] = d[0] - d[1];
            shiftBG[i] = d[2] - d[1];
        }
    }
    auto sumOver = [&](const std::vector<double>& v, int x0, int y0, int x1, int y1) {
        double s = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                s += v[size_t(y) * w + x];
        return s;
    };

    Comparison result;
    result.framePsnr = psnrOf(sumOver(error, 0, 0, w, h), 3.0 * w * h);
    for (int q = 0; q < 4; ++q) {
        const int x0 = (q % 2) * w / 2, x1 = x0 + w / 2, y0 = (q / 2) * h / 2, y1 = y0 + h / 2;
        result.worstQuarterPsnr = std::min(
            result.worstQuarterPsnr, psnrOf(sumOver(error, x0, y0, x1, y1), 3.0 * (x1 - x0) * (y1 - y0)));
    }
    for (int by = 0; by < kBlocks; ++by)
        for (int bx = 0; bx < kBlocks; ++bx) {
            const int x0 = bx * w / kBlocks, x1 = (bx + 1) * w / kBlocks;
            const int y0 = by * h / kBlocks, y1 = (by + 1) * h / kBlocks;
            const double n = double(x1 - x0) * (y1 - y0);
            const double psnr = psnrOf(sumOver(error, x0, y0, x1, y1), 3.0 * n);
            const double shift =
                std::hypot(sumOver(shiftRG, x0, y0, x1, y1) / n, sumOver(shiftBG, x0, y0, x1, y1) / n);
            if (psnr < result.worstBlockPsnr || shift > result.worstColourShift)
                result.worstBlock = QStringLiteral("block (%1,%2)").arg(bx).arg(by);
            result.worstBlockPsnr = std::min(result.worstBlockPsnr, psnr);
            result.worstColourShift = std::max(result.worstColourShift, shift);
        }
    return result;
}

} // namespace

class tst_ModeFidelity : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void everyModeGivesTheSamePhotoAsHQ_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("format");
        const char* const files[] = {"raw/Apple_QuickTake100_IMAGE01.QTK",
                                     "raw/Apple_QuickTake100_Image__2.qtk",
                                     "raw/Canon_550D_MagicLantern_colorchart.dng",
                                     "raw/Canon_EOS_6D_lossy_reduced.dng",
                                     "raw/Canon_EOS_D30.CRW",
                                     "raw/Canon_PowerShot_G2_CRW_0304.CRW",
                                     "raw/Kodak_DC120_P003908.KDC",
                                     "raw/Kodak_DC50_DC0008L.KDC",
                                     "raw/RAW_KODAK_C330_FORMAT_NONE_YRGB.raw",
                                     "raw/RAW_NIKON_D1.NEF",
                                     "raw/synthetic_emubayer_no_make.dng"};
        for (const char* file : files)
            for (int mode = 0; mode < 3; ++mode)
                for (const int format : {int(OutputFormat::Jpeg), int(OutputFormat::Dng)})
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3")
                                                 .arg(QFileInfo(QString::fromLatin1(file)).fileName(),
                                                      QLatin1String(kModeNames[mode]),
                                                      format == OutputFormat::Dng ? "DNG" : "JPEG")))
                        << QString::fromLatin1(file) << mode << format;
    }
    void everyModeGivesTheSamePhotoAsHQ()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QString, file);
        QFETCH(int, mode);
        QFETCH(int, format);
        const QString input = inputFor(file);
        QVERIFY(!input.isEmpty());

        // The reference is the HQ development in the lossless format.
        if (!m_references.contains(file)) {
            const QString path = output(input, 0, OutputFormat::Dng);
            QVERIFY(!path.isEmpty());
            const QImage view = viewOf(path);
            QVERIFY(!view.isNull());
            const QSize grid(kGridWidth, std::max(8, kGridWidth * view.height() / view.width()));
            m_references.insert(file, toGrid(view, grid));
            m_fullSize.insert(file, view.size());
        }
        const QImage reference = m_references.value(file);

        const QString path = output(input, mode, format);
        QVERIFY(!path.isEmpty());
        const QImage view = viewOf(path);
        QVERIFY(!view.isNull());
        QCOMPARE(view.size(), m_fullSize.value(file));
        const Comparison c = compare(toGrid(view, reference.size()), reference);
        const QByteArray figures = QStringLiteral("frame %1 dB, worst quarter %2 dB, worst block %3 dB, "
                                                  "colour shift %4 (%5)")
                                       .arg(c.framePsnr, 0, 'f', 1)
                                       .arg(c.worstQuarterPsnr, 0, 'f', 1)
                                       .arg(c.worstBlockPsnr, 0, 'f', 1)
                                       .arg(c.worstColourShift, 0, 'f', 1)
                                       .arg(c.worstBlock)
                                       .toUtf8();
        qInfo("%s", figures.constData());
        QVERIFY2(c.framePsnr >= kMinFramePsnr, figures.constData());
        QVERIFY2(c.worstQuarterPsnr >= kMinQuarterPsnr, figures.constData());
        QVERIFY2(c.worstBlockPsnr >= kMinBlockPsnr, figures.constData());
        QVERIFY2(c.worstColourShift <= kMaxBlockColourShift, figures.constData());
    }

private:
    // One private copy of each shared file, made on first use.
    QString inputFor(const QString& relativePath)
    {
        const QString target = m_dir.filePath(QFileInfo(relativePath).fileName());
        if (!QFile::exists(target)) {
            if (!QFile::copy(LumTest::testDataFile(relativePath), target))
                return QString();
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        }
        return target;
    }

    QString output(const QString& input, int mode, int format)
    {
        SaveRequest request;
        request.inputFile = input;
        request.outputDir = m_dir.filePath(QStringLiteral("out"));
        QDir().mkpath(request.outputDir);
        request.outputFormat = format;
        request.jpegQuality = 95;
        request.presetText = SaverTest::presetFor(mode);
        std::atomic_bool cancel(false);
        RawFileProcessor processor;
        const SaveOutcome outcome = processor.process(request, cancel, {});
        if (outcome.code != 0)
            return QString();
        return outcome.outputFile;
    }

    QTemporaryDir m_dir;
    QHash<QString, QImage> m_references;
    QHash<QString, QSize> m_fullSize;
};

LUM_TEST_GUILESS_MAIN(tst_ModeFidelity)
#include "tst_ModeFidelity.moc"

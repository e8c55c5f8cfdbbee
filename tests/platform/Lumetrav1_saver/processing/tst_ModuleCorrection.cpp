#include "support/LocaleScope.h"
#include "support/TestData.h"
#include "support/TestMain.h"

#include "FileProcessor.h"
#include "ModuleCorrection.h"

#include <QDirIterator>
#include <QImage>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <lensfun/lensfun.h>

#include <algorithm>
#include <cmath>
#include <thread>

using namespace LumetraSaver;

namespace {

const QString kZoomModule =
    QStringLiteral(LUM_MODULE_STORE "/Modules/canon-ef-24-105mm-f-4l-is-usm-canon-ef.caf");
const QString kCompactModule = QStringLiteral(LUM_MODULE_STORE "/Modules/fixed-lens-canong2.caf");

/// `module` with `body` (maker, model, crop factor) added to its bodies.
QByteArray withBody(const QString& module, const QString& maker, const QString& model, float crop)
{
    QFile file(module);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray content = file.readAll();
    const QString camera = QStringLiteral("<camera><maker>%1</maker><model>%2</model><mount>Generic</mount>"
                                          "<cropfactor>%3</cropfactor></camera>\n")
                               .arg(maker, model)
                               .arg(double(crop));
    const int end = content.lastIndexOf("</lensdatabase>");
    if (end < 0)
        return QByteArray();
    return content.insert(end, camera.toUtf8());
}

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

/// A module of a 10-30 mm lens calibrated on a full-frame body, with
/// barrel distortion and vignetting at 10 mm, f/4; it lists a full-frame
/// body and one of crop factor 1.5.
QByteArray syntheticModule()
{
    return QByteArrayLiteral(
        "<lensdatabase>\n<mount><name>TMount</name></mount>\n"
        "<camera><maker>Testco</maker><model>Testco Full</model><mount>TMount</mount>"
        "<cropfactor>1</cropfactor></camera>\n"
        "<camera><maker>Testco</maker><model>Testco C15</model><mount>TMount</mount>"
        "<cropfactor>1.5</cropfactor></camera>\n"
        "<lens><maker>Testco</maker><model>Testco 10-30mm</model><mount>TMount</mount>"
        "<focal min=\"10\" max=\"30\"/><cropfactor>1</cropfactor><aspect-ratio>1.5</aspect-ratio>"
        "<calibration>\n"
        "<distortion focal=\"10\" model=\"ptlens\" a=\"0\" b=\"-0.05\" c=\"0\"/>\n"
        "<vignetting model=\"pa\" focal=\"10\" aperture=\"4\" distance=\"1000\" k1=\"-0.4\" k2=\"0\" "
        "k3=\"0\"/>\n"
        "</calibration></lens>\n</lensdatabase>\n");
}

/// What the synthetic module's lens draws on a full-frame sensor of
/// 1800x1200: a flat field darkened towards the corners, and two straight
/// horizontal lines (brighter than the field) bent by its barrel distortion.
LinearImage fullFrameShot()
{
    const double b = -0.05, k1 = -0.4;
    LinearImage image = flat(1800, 1200, 0);
    const double cx = (image.width - 1) / 2.0, cy = (image.height - 1) / 2.0;
    const double halfDiagonal = std::hypot(cx, cy);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const double r = std::hypot(x - cx, y - cy) / halfDiagonal;
            std::fill_n(image.row(y) + x * 3, 3, uint16_t(std::lround(10000 * (1 + k1 * r * r))));
        }
    for (double lineY : {-0.6, 0.6})
        for (double lineX = -1.6; lineX <= 1.6; lineX += 0.0005) {
            const double r = std::hypot(lineX, lineY), scale = (b * r * r + 1 - b) * cy;
            const int x = int(std::lround(lineX * scale + cx)), y = int(std::lround(lineY * scale + cy));
            if (x >= 0 && x < image.width && y >= 0 && y < image.height)
                std::fill_n(image.row(y) + x * 3, 3, uint16_t(40000));
        }
    return image;
}

/// The middle two thirds of `image`, as a body with crop factor 1.5 records it.
LinearImage middleThird(const LinearImage& image)
{
    LinearImage middle = flat(image.width * 2 / 3, image.height * 2 / 3, 0);
    const int left = (image.width - middle.width) / 2, top = (image.height - middle.height) / 2;
    for (int y = 0; y < middle.height; ++y)
        std::copy_n(image.row(y + top) + left * 3, middle.width * 3, middle.row(y));
    return middle;
}

/// How far the bright lines of `image` stray from straight, in pixels: the
/// largest spread of a line's height across the picture, each half its own line.
double lineBow(const LinearImage& image)
{
    double worst = 0;
    for (int top : {0, image.height / 2}) {
        double lowest = image.height, highest = 0;
        for (int x = 10; x < image.width - 10; x += 5) {
            double sum = 0, weighted = 0;
            for (int y = top; y < top + image.height / 2; ++y) {
                const double value = image.row(y)[x * 3 + 1];
                if (value > 30000) {
                    sum += value;
                    weighted += value * y;
                }
            }
            if (sum > 0) {
                lowest = std::min(lowest, weighted / sum);
                highest = std::max(highest, weighted / sum);
            }
        }
        worst = std::max(worst, highest - lowest);
    }
    return worst;
}

/// The module file `module` with the value of `attribute` set to `value` in
/// every `element` of it.
QByteArray withTerm(const QByteArray& module, const QString& element, const QString& attribute,
                    const QString& value)
{
    const QRegularExpression term(QStringLiteral("<%1\\s[^>]*\\b%2=\"([^\"]*)\"").arg(element, attribute));
    QString text = QString::fromUtf8(module);
    for (QRegularExpressionMatch match = term.match(text); match.hasMatch();
         match = term.match(text, match.capturedStart(1) + value.size()))
        text.replace(match.capturedStart(1), match.capturedLength(1), value);
    return text.toUtf8();
}

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// A picture with detail everywhere, so that any resampling or change of
/// brightness shows.
LinearImage textured(int width, int height)
{
    LinearImage image = flat(width, height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                image.row(y)[x * 3 + c] = uint16_t(2000 + (x * 131 + y * 71 + c * 29) % 200 * 250);
    return image;
}

} // namespace

/// Lens correction with an optical module, on synthetic pictures and in the saver.
class tst_ModuleCorrection : public QObject
{
    Q_OBJECT

private slots:
    void concurrentFirstLookupsAgree()
    {
        // The first lookups in the installed lens database, from several
        // saver threads at once, read it once and all find the body.
        std::vector<float> crops(8);
        std::vector<std::thread> threads;
        for (float& crop : crops)
            threads.emplace_back([&crop] {
                crop = ModuleCorrection::cropFactor(
                    kZoomModule, {QStringLiteral("Canon"), QStringLiteral("EOS Kiss X4"), 24.0f, 4.0f});
            });
        for (std::thread& thread : threads)
            thread.join();
        for (float crop : crops)
            QVERIFY2(std::abs(crop - 1.613f) < 0.002f, qPrintable(QString::number(crop)));
    }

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

    // A zoom is not corrected at a guessed focal length, nor vignetting at a
    // guessed aperture: both made photos worse than no correction.
    void unknownShotSettingsAreNotGuessed()
    {
        std::atomic_bool cancel(false);
        LinearImage image = flat(600, 400, 20000);
        const LinearImage before = image;
        ModuleCorrection::Shot noFocal{QStringLiteral("Canon"), QStringLiteral("Canon EOS 6D"), 0.0f, 8.0f};
        QCOMPARE(ModuleCorrection::apply(image, kZoomModule, noFocal, cancel),
                 ModuleCorrection::Status::NothingToCorrect);
        QVERIFY(image.pixels == before.pixels);

        ModuleCorrection::Shot noAperture{QStringLiteral("Canon"), QStringLiteral("Canon EOS 6D"), 24.0f,
                                          0.0f};
        QCOMPARE(ModuleCorrection::apply(image, kZoomModule, noAperture, cancel),
                 ModuleCorrection::Status::Applied);
        const double centre = meanOf(image, 290, 190, 20, 1);
        const double corner = meanOf(image, 0, 0, 20, 1);
        QVERIFY2(std::abs(corner - centre) < centre * 0.02,
                 qPrintable(QStringLiteral("%1 vs %2").arg(corner).arg(centre)));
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

    // Bodies as the saver reads them from raw files; the module lists the
    // bodies of the lens's own mount (Canon EF) only, while it is also offered
    // to bodies of mounts that take the lens.
    void bodies_data()
    {
        QTest::addColumn<QString>("make");
        QTest::addColumn<QString>("model");
        QTest::addColumn<float>("crop");
        QTest::newRow("full-frame body of the lens's mount") << "Canon"
                                                             << "EOS 6D" << 1.005f;
        QTest::newRow("crop body of a mount that takes the lens") << "Canon"
                                                                  << "EOS Kiss X4" << 1.613f;
        QTest::newRow("same body by its other name") << "Canon"
                                                     << "EOS 550D" << 1.613f;
        QTest::newRow("mirrorless crop body with an adapter") << "Canon"
                                                              << "EOS M" << 1.613f;
        // Neither the module nor the lens database knows it: the crop factor
        // the lens was calibrated on.
        QTest::newRow("unknown body") << "Canon"
                                      << "EOS 9900 Imaginary" << 1.0f;
        QTest::newRow("no body") << ""
                                 << "" << 1.0f;
    }

    void cropFactorIsTheBodysOwn_data() { bodies_data(); }

    void cropFactorIsTheBodysOwn()
    {
        QFETCH(QString, make);
        QFETCH(QString, model);
        QFETCH(float, crop);
        const ModuleCorrection::Shot shot{make, model, 24.0f, 4.0f};
        const float used = ModuleCorrection::cropFactor(kZoomModule, shot);
        QVERIFY2(std::abs(used - crop) < 0.002f, qPrintable(QStringLiteral("%1 vs %2").arg(used).arg(crop)));
        QCOMPARE(ModuleCorrection::cropFactor(QStringLiteral("/nonexistent/m.caf"), shot), 0.0f);
    }

    void cropModeIsCorrectedForTheMiddle_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<float>("focal35");
        QTest::addColumn<double>("digitalZoom");
        QTest::addColumn<bool>("recordsMiddle");
        QTest::addColumn<float>("crop");
        // Focal length 10 mm throughout.
        QTest::newRow("full frame") << "Testco Full" << 10.0f << 0.0 << false << 1.0f;
        QTest::newRow("full frame in a 1.5x crop mode") << "Testco Full" << 15.0f << 0.0 << true << 1.5f;
        QTest::newRow("crop body, equivalent rounded up") << "Testco C15" << 16.0f << 0.0 << true << 1.5f;
        QTest::newRow("crop body, equivalent below its crop") << "Testco C15" << 10.0f << 0.0 << true << 1.5f;
        // The camera folds its digital zoom into the equivalent, while the
        // raw holds the whole sensor.
        QTest::newRow("full frame, digital zoom") << "Testco Full" << 15.0f << 1.5 << false << 1.0f;
        QTest::newRow("crop mode and digital zoom") << "Testco Full" << 30.0f << 2.0 << true << 1.5f;
    }

    void cropModeIsCorrectedForTheMiddle()
    {
        // The picture the body records, corrected, has straight lines and
        // an evenly lit field from the centre to the corners.
        QFETCH(QString, model);
        QFETCH(float, focal35);
        QFETCH(double, digitalZoom);
        QFETCH(bool, recordsMiddle);
        QFETCH(float, crop);
        QTemporaryDir dir;
        const QString module = dir.filePath(QStringLiteral("synthetic.caf"));
        {
            QFile file(module);
            const QByteArray content = syntheticModule();
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        }
        ModuleCorrection::Shot shot{QStringLiteral("Testco"), model, 10.0f, 4.0f};
        shot.focalLength35 = focal35;
        shot.digitalZoom = digitalZoom;
        const float used = ModuleCorrection::cropFactor(module, shot);
        QVERIFY2(std::abs(used - crop) < 0.002f, qPrintable(QString::number(used)));

        const LinearImage full = fullFrameShot();
        LinearImage image = recordsMiddle ? middleThird(full) : full;
        QVERIFY2(lineBow(image) > 10, qPrintable(QString::number(lineBow(image))));
        std::atomic_bool cancel(false);
        QCOMPARE(ModuleCorrection::apply(image, module, shot, cancel), ModuleCorrection::Status::Applied);
        const double bow = lineBow(image);
        QVERIFY2(bow < 2, qPrintable(QString::number(bow)));
        const double cornerLight =
            meanOf(image, 0, 0, 8, 1) / meanOf(image, image.width / 2 - 4, image.height / 2 - 4, 8, 1);
        QVERIFY2(std::abs(cornerLight - 1) < 0.03, qPrintable(QString::number(cornerLight)));
    }

    void rawFileBodyHasItsCrop_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<float>("crop");
        QTest::newRow("EOS 6D") << "raw/Canon_EOS_6D_lossy_reduced.dng" << 1.005f;
        QTest::newRow("EOS Kiss X4") << "raw/Canon_550D_MagicLantern_colorchart.dng" << 1.613f;
        // Its name is close to the EOS 30D's, of another crop factor.
        QTest::newRow("EOS D30") << "raw/Canon_EOS_D30.CRW" << 1.587f;
        // 70 mm given as 105 mm: a little below the body's own crop factor.
        QTest::newRow("FinePix S5Pro") << "raw/metadata-only/FujiFilm.raf" << 1.56f;
        // Unknown to both databases; its 26 mm equivalent of 4.2 mm tells its sensor.
        QTest::newRow("iPhone") << "raw/metadata-only/Apple_iPhone_IMG_1361.dng" << 6.19f;
    }

    void rawFileBodyHasItsCrop()
    {
        // The body as the saver reads it from the raw file of a photo the
        // zoom's module is offered to.
        LUM_REQUIRE_TESTDATA();
        QFETCH(QString, file);
        QFETCH(float, crop);
        ModuleCorrection::Shot shot;
        QVERIFY(ModuleCorrection::readShot(LumTest::testDataFile(file), &shot));
        const float used = ModuleCorrection::cropFactor(kZoomModule, shot);
        QVERIFY2(std::abs(used - crop) < 0.002f,
                 qPrintable(QStringLiteral("%1 %2: %3").arg(shot.make, shot.model).arg(used)));
    }

    // As the decoder names the body in any language (in Turkish, "NIKON" is
    // not "Nikon" to the C library Qt sets to the user's language).
    void shotIsReadAlikeInEveryLanguage()
    {
        LUM_REQUIRE_TESTDATA();
        const QString file = LumTest::testDataFile(QStringLiteral("raw/RAW_NIKON_D1.NEF"));
        ModuleCorrection::Shot shot;
        QVERIFY(ModuleCorrection::readShot(file, &shot));
        QCOMPARE(shot.make, QStringLiteral("Nikon"));
        LumTest::LocaleScope turkish(LC_CTYPE, "tr_TR.UTF-8");
        QVERIFY2(turkish.isActive(), "no Turkish locale could be made");
        ModuleCorrection::Shot inTurkish;
        QVERIFY(ModuleCorrection::readShot(file, &inTurkish));
        QCOMPARE(inTurkish.make, shot.make);
        QCOMPARE(inTurkish.model, shot.model);
    }

    void correctionIsTheOneForTheBodysCrop_data() { bodies_data(); }

    void correctionIsTheOneForTheBodysCrop()
    {
        // The picture corrected with the module matches the one corrected
        // with a module that lists the body with its own crop factor.
        QFETCH(QString, make);
        QFETCH(QString, model);
        QFETCH(float, crop);
        QTemporaryDir dir;
        const QString listed = dir.filePath(QStringLiteral("listed.caf"));
        {
            QFile file(listed);
            const QByteArray content = withBody(kZoomModule, make.isEmpty() ? QStringLiteral("Nobody") : make,
                                                model.isEmpty() ? QStringLiteral("Nothing") : model, crop);
            QVERIFY(!content.isEmpty() && file.open(QIODevice::WriteOnly) &&
                    file.write(content) == content.size());
        }
        const ModuleCorrection::Shot shot{make, model, 24.0f, 4.0f};
        std::atomic_bool cancel(false);
        LinearImage image = flat(600, 400, 5000), reference = image;
        QCOMPARE(ModuleCorrection::apply(image, kZoomModule, shot, cancel),
                 ModuleCorrection::Status::Applied);
        QCOMPARE(ModuleCorrection::apply(reference, listed, shot, cancel), ModuleCorrection::Status::Applied);
        QVERIFY(image.pixels == reference.pixels);
        // A crop body sees only the middle of the lens's circle: its corners
        // need far less light than a full-frame body's.
        const double gain = meanOf(image, 0, 0, 20, 1) / meanOf(image, 290, 190, 20, 1);
        QVERIFY2(gain > 1.05 && gain < (crop > 1.5f ? 1.6 : 8.0), qPrintable(QString::number(gain)));
    }

    void everyBodyOfferedAModuleIsKnown_data()
    {
        QTest::addColumn<QString>("mount");
        QTest::newRow("Canon EF") << "Canon EF";
        QTest::newRow("Canon EF-S") << "Canon EF-S";
        QTest::newRow("Nikon F AF") << "Nikon F AF";
        QTest::newRow("Minolta AF") << "Minolta AF";
        QTest::newRow("Leica M") << "Leica M";
        QTest::newRow("Pentax KAF2") << "Pentax KAF2";
        // Taken by almost every interchangeable-lens body through an adapter.
        QTest::newRow("M42") << "M42";
    }

    void everyBodyOfferedAModuleIsKnown()
    {
        // A module of a lens of `mount` is offered to the bodies of every
        // mount that takes it (the module list's mount compatibility); each
        // of them is corrected with its own crop factor.
        QFETCH(QString, mount);
        QString cid, module;
        QList<ModuleCorrection::Shot> shots;
        QList<float> crops;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("offers"));
            db.setDatabaseName(QStringLiteral(LUM_CAF_DB));
            QSqlQuery query(db);
            if (db.open()) {
                query.prepare(QStringLiteral("SELECT min(cid) FROM moduleMounts WHERE mount = ?"));
                query.addBindValue(mount);
                if (query.exec() && query.next())
                    cid = query.value(0).toString();
                query.prepare(
                    QStringLiteral("SELECT DISTINCT c.maker, c.model, c.crop FROM cameras c JOIN mountCompat "
                                   "m ON m.mount = c.mount "
                                   "WHERE m.compatible IN (SELECT mount FROM moduleMounts WHERE cid = ?) "
                                   "AND c.mount NOT IN (SELECT mount FROM moduleMounts WHERE cid = ?)"));
                query.addBindValue(cid);
                query.addBindValue(cid);
                for (query.exec(); query.next();) {
                    shots.append({query.value(0).toString(), query.value(1).toString(), 0, 0});
                    crops.append(query.value(2).toFloat());
                }
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("offers"));
        QVERIFY(!cid.isEmpty());
        QVERIFY2(shots.size() > 5, qPrintable(QString::number(shots.size())));
        module = QStringLiteral(LUM_MODULE_STORE "/Modules/") + cid + QStringLiteral(".caf");
        QStringList wrong;
        for (int i = 0; i < shots.size(); ++i) {
            const float used = ModuleCorrection::cropFactor(module, shots.at(i));
            if (std::abs(used - crops.at(i)) > 0.002f)
                wrong << QStringLiteral("%1 %2: %3 instead of %4")
                             .arg(shots.at(i).make, shots.at(i).model)
                             .arg(used)
                             .arg(crops.at(i));
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(cid + QStringLiteral(": ") + wrong.join(QStringLiteral("; "))));
    }

    void unusableModuleLeavesThePicture_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not xml") << QByteArray("garbage \x01\x02");
        QTest::newRow("no lens") << QByteArray("<lensdatabase version=\"1\"></lensdatabase>");
        {
            // Rows the lens library would take minutes to file, each at its
            // own focal length.
            QFile file(kCompactModule);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QByteArray module = file.readAll();
            const QByteArray row(
                "<distortion focal=\"7\" model=\"ptlens\" a=\"0.01966\" b=\"-0.051543\" c=\"0\" />");
            QVERIFY(module.contains(row));
            QByteArray rows;
            for (int i = 0; i < 5000; ++i)
                rows += "<distortion focal=\"" + QByteArray::number(7.0 + i / 1000.0, 'f', 3) +
                        "\" model=\"ptlens\" a=\"0.01966\" b=\"-0.051543\" c=\"0\" />\n";
            QTest::newRow("thousands of calibration rows") << QByteArray(module).replace(row, rows);
            rows.clear();
            for (int i = 0; i < 5000; ++i)
                rows += "<crop\tfocal=\"" + QByteArray::number(7.0 + i / 1000.0, 'f', 3) +
                        "\" mode=\"crop_rectangle\" left=\"0\" right=\"1\" top=\"0\" bottom=\"1\" />\n";
            QTest::newRow("thousands of crop rows, a tab after the name") << module.replace(row, row + rows);
        }
        // The lens database reads these as numbers; the picture would be
        // sampled at no place at all.
        QFile file(kCompactModule);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray module = file.readAll();
        const QByteArray term("a=\"0.01966\"");
        QVERIFY(module.contains(term));
        QTest::newRow("distortion not a number") << QByteArray(module).replace(term, "a=\"nan\"");
        QTest::newRow("distortion infinite") << QByteArray(module).replace(term, "a=\"inf\"");
        QTest::newRow("lens crop factor infinite")
            << QByteArray(module).replace("<cropfactor>4.843</cropfactor>\n\t\t<aspect-ratio>",
                                          "<cropfactor>inf</cropfactor>\n\t\t<aspect-ratio>");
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
        const ModuleCorrection::Shot shot{QStringLiteral("Canon"), QStringLiteral("PowerShot G2"), 7.0f,
                                          2.0f};
        QCOMPARE(ModuleCorrection::apply(image, path, shot, cancel), ModuleCorrection::Status::BadModule);
        QVERIFY(image.pixels == before.pixels);
    }

    // Finite terms far beyond any lens's pass the module's reading, but the
    // correction would take the whole frame from its edges or darken it to
    // nothing: the module is refused and the picture stays as it was.
    void absurdCalibrationLeavesThePicture_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("make");
        QTest::addColumn<QString>("model");
        QTest::addColumn<float>("focal");
        QTest::addColumn<float>("aperture");
        QTest::addColumn<QSize>("size");

        const QByteArray zoom = fileContent(kZoomModule);
        const QByteArray lensCrop("<cropfactor>1</cropfactor>\n\t\t<aspect-ratio>1.5</aspect-ratio>");
        QVERIFY(zoom.contains(lensCrop));
        auto onD30 = [](const char* name, const QByteArray& content) {
            QTest::newRow(name) << content << QStringLiteral("Canon") << QStringLiteral("EOS D30") << 24.0f
                                << 4.0f << QSize(300, 200);
        };
        const QString vignetting = QStringLiteral("vignetting"), distortion = QStringLiteral("distortion");
        onD30("vignetting darkening without end", withTerm(zoom, vignetting, QStringLiteral("k1"), "-1e30"));
        onD30("vignetting brightening without end", withTerm(zoom, vignetting, QStringLiteral("k1"), "1e30"));
        onD30("lens crop factor huge",
              QByteArray(zoom).replace(lensCrop,
                                       "<cropfactor>1e30</cropfactor><aspect-ratio>1.5</aspect-ratio>"));
        onD30("aspect ratio huge",
              QByteArray(zoom).replace(lensCrop,
                                       "<cropfactor>1</cropfactor><aspect-ratio>1e30</aspect-ratio>"));
        onD30("centre far outside the frame",
              QByteArray(zoom).replace(lensCrop, lensCrop + "<center x=\"1e30\" y=\"-1e30\"/>"));
        onD30("distortion folding the frame", withTerm(zoom, distortion, QStringLiteral("a"), "1e6"));
        onD30("distortion folding the frame inwards",
              withTerm(zoom, distortion, QStringLiteral("b"), "-1e6"));
        onD30("red and blue from the centre",
              withTerm(withTerm(zoom, QStringLiteral("tca"), QStringLiteral("vr"), "0"),
                       QStringLiteral("tca"), QStringLiteral("vb"), "0"));

        const QByteArray compact = fileContent(kCompactModule);
        const QByteArray compactTerms("a=\"0.01966\" b=\"-0.051543\"");
        QVERIFY(compact.contains(compactTerms));
        QTest::newRow("distortion overflowing")
            << QByteArray(compact).replace(compactTerms, "a=\"3e38\" b=\"-3e38\"") << QStringLiteral("Canon")
            << QStringLiteral("PowerShot G2") << 7.0f << 2.0f << QSize(200, 150);

        const QByteArray prime =
            fileContent(QStringLiteral(LUM_MODULE_STORE "/Modules/nikkor-af-24mm-f-2.8d-nikon-f-af.caf"));
        QVERIFY(prime.contains("<vignetting"));
        QTest::newRow("vignetting brightening without end on another maker's body")
            << withTerm(prime, vignetting, QStringLiteral("k1"), "1e30") << QStringLiteral("Nikon")
            << QStringLiteral("D1") << 24.0f << 2.8f << QSize(300, 200);
    }

    void absurdCalibrationLeavesThePicture()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, make);
        QFETCH(QString, model);
        QFETCH(float, focal);
        QFETCH(float, aperture);
        QFETCH(QSize, size);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("m.caf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        file.close();
        LinearImage image = textured(size.width(), size.height());
        const LinearImage before = image;
        std::atomic_bool cancel(false);
        QCOMPARE(ModuleCorrection::apply(image, path, {make, model, focal, aperture}, cancel),
                 ModuleCorrection::Status::BadModule);
        QVERIFY(image.pixels == before.pixels);
    }

    void everyShippedModuleIsApplied()
    {
        // Each shipped module, at the ends of its lens's focal range, wide
        // open, on a body of the crop factor it was calibrated on, is taken
        // for a sound one.
        QStringList refused;
        int modules = 0;
        std::atomic_bool cancel(false);
        const LinearImage plain = textured(150, 100);
        for (QDirIterator it(QStringLiteral(LUM_MODULE_STORE "/Modules"), {QStringLiteral("*.caf")});
             it.hasNext();) {
            const QString path = it.next();
            const QByteArray content = fileContent(path);
            lfDatabase db;
            QVERIFY(db.Load(path.toUtf8().constData(), content.constData(), size_t(content.size())) ==
                    LF_NO_ERROR);
            const lfLens* const* lenses = db.GetLenses();
            QVERIFY(lenses && lenses[0]);
            ++modules;
            for (float focal : {lenses[0]->MinFocal, lenses[0]->MaxFocal}) {
                LinearImage image = plain;
                // No body: the lens's own crop factor.
                if (ModuleCorrection::apply(image, path,
                                            {QString(), QString(), focal, lenses[0]->MinAperture},
                                            cancel) == ModuleCorrection::Status::BadModule)
                    refused << QStringLiteral("%1 at %2 mm").arg(it.fileName()).arg(focal);
            }
        }
        QVERIFY2(modules > 1000, qPrintable(QString::number(modules)));
        QVERIFY2(refused.isEmpty(), qPrintable(refused.join(QStringLiteral("; "))));
    }

    // Terms so large that the geometry overflows to no number at the corners
    // leave the picture as it was.
    void overflowingCalibrationGivesAPicture()
    {
        QFile file(kCompactModule);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray term("a=\"0.01966\" b=\"-0.051543\"");
        QByteArray module = file.readAll();
        QVERIFY(module.contains(term));
        module.replace(term, "a=\"3e38\" b=\"-3e38\"");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("m.caf"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(module) == module.size());
        out.close();
        LinearImage image = flat(64, 48, 1234);
        const ModuleCorrection::Shot shot{QStringLiteral("Canon"), QStringLiteral("PowerShot G2"), 7.0f,
                                          2.0f};
        std::atomic_bool cancel(false);
        QCOMPARE(ModuleCorrection::apply(image, path, shot, cancel), ModuleCorrection::Status::BadModule);
        QVERIFY(std::all_of(image.pixels.begin(), image.pixels.end(), [](uint16_t v) { return v == 1234; }));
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
        QVERIFY(QDir().mkpath(plain.outputDir) && QDir().mkpath(corrected.outputDir));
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

#include "support/DngFixture.h"
#include "support/FileSizeLimit.h"
#include "support/ImageCompare.h"
#include "support/LocaleScope.h"
#include "support/LogSearch.h"
#include "support/NativeTemporaryDir.h"
#include "support/RafFixture.h"
#include "support/TestData.h"
#include "support/TestMain.h"
#include "support/TimeZone.h"

#include "DngWriter.h"
#include "FileProcessor.h"
#include "ImageOps.h"
#include "MetadataWriter.h"
#include "ModePresets.h"
#include "RawDecoder.h"

#include <OrvoCorrectionEngine/Agent.h>
#include <OrvoCorrectionEngine/Target.h>
#include <OrvoFramework/Dictionary.h>
#include <OrvoFramework/Exif.h>
#include <OrvoFramework/Image.h>
#include <OrvoFramework/PixelData.h>
#include <OrvoFramework/Value.h>
#include <UtilsDllLumetrav1/OutputPath.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <exiv2/exiv2.hpp>
#include <libraw/libraw.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace LumetraSaver;

namespace {

const QString kModeKey = QStringLiteral("OrvoDNGMakerNoteTandemProcessing");

// Copies a test file into `dir` so that nothing is ever written beside the
// shared originals.
QString copyInput(const QTemporaryDir& dir, const QString& relativePath)
{
    const QString target = dir.filePath(QFileInfo(relativePath).fileName());
    if (!QFile::copy(LumTest::testDataFile(relativePath), target))
        return QString();
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

// A request to process into a folder the user chose, which is there when a
// batch starts (the options dialog takes no other).
SaveRequest request(const QString& input, const QString& outputDir, int format, int mode = 0)
{
    if (!outputDir.isEmpty())
        QDir().mkpath(outputDir);
    SaveRequest r;
    r.inputFile = input;
    r.outputDir = outputDir;
    r.outputFormat = format;
    r.jpegQuality = 85;
    r.presetText = SaverTest::presetFor(mode);
    r.customExif.insert(kModeKey, mode);
    return r;
}

// The camera and capture time as the program reads them from a file; the
// browser links an output to its source only when they agree.
QStringList shotFacts(const QString& path)
{
    static const Orvo::Dictionary options{{Orvo::kImageLoadOptionEXIFData, true},
                                          {Orvo::kImageLoadOptionEXIFMakerNote, true}};
    Orvo::Exif exif;
    Orvo::LoadStatus status;
    if (!exif.Load(path.toStdString(), -1, options, status, nullptr))
        return {};
    QStringList facts;
    for (const char* key : {Orvo::Exif::kMetaDataModelKey, Orvo::Exif::kMetaDataDateTimeOriginalKey})
        facts << QString::fromStdString(exif.GetValue(key).AsString()).trimmed();
    return facts;
}

SaveOutcome run(IFileProcessor& processor, const SaveRequest& r)
{
    std::atomic_bool cancel(false);
    return processor.process(r, cancel, {});
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

std::map<std::string, std::string> readMetadata(const QString& path)
{
    std::map<std::string, std::string> values;
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        for (const auto& datum : image->exifData()) {
            values[datum.key()] = datum.toString();
            values[datum.key() + "#type"] = datum.typeName() ? datum.typeName() : "";
        }
        for (const auto& datum : image->xmpData())
            values[datum.key()] = datum.toString();
    } catch (const Exiv2::AnyError&) {
        // A format Exiv2 does not know has no metadata to compare.
    }
    return values;
}

// EXIF values by group and tag number, the first of each: Exiv2 gives some
// maker-note tags of one group the same name, which keys by name fold together.
std::map<std::string, std::string> readTagsByNumber(const QString& path)
{
    std::map<std::string, std::string> values;
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        for (const auto& datum : image->exifData())
            values.emplace(datum.groupName() + '.' + std::to_string(datum.tag()), datum.toString());
    } catch (const Exiv2::AnyError&) {
    }
    return values;
}

// The text of one key of readMetadata's answer; empty when it is absent.
QString valueOf(const std::map<std::string, std::string>& metadata, const char* key)
{
    const auto it = metadata.find(key);
    return it == metadata.end() ? QString() : QString::fromStdString(it->second);
}

// A small grey JPEG, such as the saver hands the metadata writer.
QByteArray greyJpeg(const QSize& size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::darkGray);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    return buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "JPEG") ? jpeg : QByteArray();
}

// The metadata writer's output stored in `file`, for reading back.
bool storeTagged(const MetadataWriter::Tagged& tagged, QTemporaryFile& file)
{
    const bool stored = file.open() && file.write(reinterpret_cast<const char*>(tagged.data()),
                                                  qint64(tagged.size())) == qint64(tagged.size());
    file.close();
    return stored;
}

// What the metadata writer gives a small grey JPEG for `input`, read back;
// empty, with `error` set, when it writes nothing.
std::map<std::string, std::string> metadataWrittenFor(const QString& input, QString* error,
                                                      decltype(&readMetadata) read = readMetadata)
{
    const QSize size(32, 24);
    QByteArray jpeg = greyJpeg(size);
    MetadataWriter::Tagged tagged;
    QTemporaryFile output;
    if (jpeg.isEmpty() ||
        !MetadataWriter::write(input, reinterpret_cast<unsigned char*>(jpeg.data()), size_t(jpeg.size()),
                               size, {}, {}, &tagged, error) ||
        !storeTagged(tagged, output))
        return {};
    return read(output.fileName());
}

// The groups of EXIF keys that come from a maker note.
QSet<QString> makerNoteGroups(const std::map<std::string, std::string>& metadata)
{
    static const QSet<QString> standard{"Image", "Photo", "GPSInfo", "Iop", "Thumbnail", "MakerNote"};
    QSet<QString> groups;
    for (const auto& entry : metadata) {
        const QStringList parts = QString::fromStdString(entry.first).split('.');
        if (parts.size() == 3 && parts[0] == "Exif" && !standard.contains(parts[1]) &&
            !parts[1].startsWith("SubImage") && !parts[1].startsWith("SubThumb") &&
            !parts[1].startsWith("Image"))
            groups.insert(parts[1]);
    }
    return groups;
}

// Size of the image LibRaw reads from `path`; `linear` tells whether it
// reads as a demosaiced DNG (a DNG without a colour filter pattern).
QSize libRawSize(const QString& path, int* openCode, bool* linear = nullptr)
{
    auto raw = std::make_unique<LibRaw>();
    *openCode = raw->open_file(QFile::encodeName(path).constData());
    if (*openCode != LIBRAW_SUCCESS)
        return QSize();
    if (linear) {
        const libraw_iparams_t& id = raw->imgdata.idata;
        *linear = id.dng_version != 0 && id.filters == 0 && id.colors >= 3;
    }
    if (raw->unpack() != LIBRAW_SUCCESS)
        return QSize();
    return QSize(raw->imgdata.sizes.iwidth, raw->imgdata.sizes.iheight);
}

// The photometric interpretation of a three-sample DNG that has the tags a
// raw reader needs to render it, else -1.
int linearDngPhotometric(const QString& path)
{
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return -1;
    uint16_t photometric = 0, samples = 0, count = 0;
    const uint8_t* version = nullptr;
    const char* model = nullptr;
    const float* matrix = nullptr;
    const float* neutral = nullptr;
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const bool complete = TIFFGetField(tiff, TIFFTAG_DNGVERSION, &version) && version && version[0] == 1 &&
                          TIFFGetField(tiff, TIFFTAG_UNIQUECAMERAMODEL, &model) && model && *model &&
                          TIFFGetField(tiff, TIFFTAG_COLORMATRIX1, &count, &matrix) && count == 9 &&
                          TIFFGetField(tiff, TIFFTAG_ASSHOTNEUTRAL, &count, &neutral) && count == 3;
    TIFFClose(tiff);
    return samples == 3 && complete ? photometric : -1;
}

// Rewrites the file's EXIF as `edit` changes it; false when Exiv2 cannot.
bool editExif(const QString& path, const std::function<void(Exiv2::ExifData&)>& edit)
{
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        edit(exif);
        image->setExifData(exif);
        image->writeMetadata();
        return true;
    } catch (const Exiv2::AnyError&) {
        return false;
    }
}

// A copy of a real raw with EXIF values set, as a camera would have written them.
QString fixtureWith(const QTemporaryDir& dir, const QString& relativePath, int orientation, double zoomRatio)
{
    const QString path = copyInput(dir, relativePath);
    const bool edited = editExif(path, [&](Exiv2::ExifData& exif) {
        exif["Exif.Image.Orientation"] = uint16_t(orientation);
        if (zoomRatio > 0)
            exif["Exif.Photo.DigitalZoomRatio"] = Exiv2::Rational(int(zoomRatio * 100), 100);
    });
    return edited ? path : QString();
}

// Nikon Capture's block of edit settings in a Nikon maker note.
bool isNikonCaptureBlock(const std::string& group, uint16_t tag)
{
    return tag == 0x0e01 && (group == "Nikon1" || group == "Nikon3");
}

// Offsets within a Nikon maker note, to its preview's directory and picture:
// they move when an output leaves a block of the note out.
bool isNikonNoteOffset(const std::string& group, uint16_t tag)
{
    return (group == "Nikon3" && tag == 0x0011) || (group == "NikonPreview" && tag == 0x0201);
}

// Sets the rotation, in degrees clockwise, that Nikon Capture's block
// records. After a header of 22 bytes come records of a 4-byte id, 14 bytes
// and a 4-byte size that counts itself, all little-endian.
bool setCaptureRotation(std::vector<Exiv2::byte>& block, uint16_t degrees)
{
    for (size_t at = 22; at + 22 <= block.size();) {
        const uint32_t id = Exiv2::getULong(&block[at], Exiv2::littleEndian);
        const uint32_t size = Exiv2::getULong(&block[at + 18], Exiv2::littleEndian);
        if (size < 4 || size > block.size() - at - 18)
            return false;
        if (id == 0x76a43207 && size >= 6) {
            Exiv2::us2Data(&block[at + 22], degrees, Exiv2::littleEndian);
            return true;
        }
        at += 18 + size;
    }
    return false;
}

// Gives `path`, a Nikon raw, the block Nikon Capture writes into the maker
// note of a raw it turned by `degrees` (its settings taken from a real one)
// and, unless 0, an Orientation tag.
bool turnInNikonCapture(const QString& path, uint16_t degrees, int orientation)
{
    std::vector<Exiv2::byte> block;
    try {
        auto capture = Exiv2::ImageFactory::open(
            QFile::encodeName(LumTest::testDataFile(QStringLiteral("raw/metadata-only/Nikon.nef")))
                .toStdString());
        capture->readMetadata();
        const auto found = capture->exifData().findKey(Exiv2::ExifKey("Exif.Nikon3.CaptureData"));
        if (found == capture->exifData().end())
            return false;
        block.resize(size_t(found->size()));
        found->copy(block.data(), Exiv2::littleEndian);
    } catch (const Exiv2::AnyError&) {
        return false;
    }
    if (!setCaptureRotation(block, degrees))
        return false;
    return editExif(path, [&](Exiv2::ExifData& exif) {
        Exiv2::DataValue value(block.data(), long(block.size()), Exiv2::invalidByteOrder, Exiv2::undefined);
        exif.add(Exiv2::ExifKey(0x0e01, "Nikon1"), &value);
        if (orientation)
            exif["Exif.Image.Orientation"] = uint16_t(orientation);
    });
}

// The picture of `path` as the comparison shows it: developed by the
// engine, a digitally zoomed raw cut to its zoomed part; null on failure.
QImage shownByEngine(const QString& path)
{
    Orvo::LoadStatus status;
    Orvo::Image* image = Orvo::LoadFullImage(
        path.toStdString(), -1, Orvo::Dictionary{{Orvo::kImageLoadOptionEXIFData, true}}, status, nullptr);
    if (!image)
        return QImage();
    QImage shown;
    {
        Orvo::Agent agent(image);
        Orvo::Target* target = agent.AddTarget(
            3,
            Orvo::Dictionary{{"CropAuto", true}, {"CropActive", true}, {"KeystoningKeepOriginalSize", false}},
            nullptr);
        int width = 0, height = 0;
        if (target && target->ComputeScaledOutputSize(0, width, height)) {
            Orvo::PixelData pixels(Orvo::kSampleUInt8, Orvo::kLayoutRGB, width, height);
            if (target->ComputeScaledOutputImage(0, pixels, nullptr))
                shown = QImage(pixels.Buffer(0), width, height, int(pixels.GetBytesPerRow()),
                               QImage::Format_RGB888)
                            .copy();
        }
    }
    image->Release();
    return shown;
}

// The mean light of an sRGB picture (linear luminance, 0 to 1).
double meanLuminance(const QImage& image)
{
    std::array<double, 256> linear{};
    for (int v = 0; v < 256; ++v) {
        const double s = v / 255.0;
        linear[size_t(v)] = s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* p = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x, p += 3)
            sum += 0.2126 * linear[p[0]] + 0.7152 * linear[p[1]] + 0.0722 * linear[p[2]];
    }
    return rgb.isNull() ? 0.0 : sum / (double(rgb.width()) * rgb.height());
}

} // namespace

class tst_RawFileProcessor : public QObject
{
    Q_OBJECT
private slots:
    void everyDecodableRawBecomesJpegAndLinearDng_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("size");
        // A file time another program wrote into the file, as one that
        // re-saves the raw does: it must not pass for the capture time.
        QTest::addColumn<QString>("resaved");
        QTest::newRow("QuickTake low")
            << "raw/Apple_QuickTake100_IMAGE01.QTK" << QSize(320, 240) << QString();
        QTest::newRow("QuickTake") << "raw/Apple_QuickTake100_Image__2.qtk" << QSize(640, 480) << QString();
        QTest::newRow("CFA DNG") << "raw/Canon_550D_MagicLantern_colorchart.dng" << QSize(1734, 1156)
                                 << QString();
        QTest::newRow("lossy DNG") << "raw/Canon_EOS_6D_lossy_reduced.dng" << QSize(1224, 816) << QString();
        QTest::newRow("CRW D30") << "raw/Canon_EOS_D30.CRW" << QSize(2176, 1448) << QString();
        QTest::newRow("CRW G2") << "raw/Canon_PowerShot_G2_CRW_0304.CRW" << QSize(2312, 1720) << QString();
        QTest::newRow("KDC DC120") << "raw/Kodak_DC120_P003908.KDC" << QSize(1301, 976) << QString();
        QTest::newRow("KDC DC120 re-saved")
            << "raw/Kodak_DC120_P003908.KDC" << QSize(1301, 976) << QStringLiteral("1994:01:05 10:00:00");
        QTest::newRow("KDC DC50") << "raw/Kodak_DC50_DC0008L.KDC" << QSize(768, 512) << QString();
        QTest::newRow("Kodak C330") << "raw/RAW_KODAK_C330_FORMAT_NONE_YRGB.raw" << QSize(1216, 912)
                                    << QString();
        QTest::newRow("NEF D1") << "raw/RAW_NIKON_D1.NEF" << QSize(2012, 1324) << QString();
        QTest::newRow("synthetic DNG")
            << "raw/synthetic_emubayer_no_make.dng" << QSize(1024, 1024) << QString();
    }
    void everyDecodableRawBecomesJpegAndLinearDng()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QString, file);
        QFETCH(QSize, size);
        QFETCH(QString, resaved);
        QTemporaryDir dir;
        const QString input = copyInput(dir, file);
        QVERIFY(!input.isEmpty());
        if (!resaved.isEmpty())
            QVERIFY(editExif(
                input, [&](Exiv2::ExifData& exif) { exif["Exif.Image.DateTime"] = resaved.toStdString(); }));
        const QString out = dir.filePath(QStringLiteral("out"));
        const QByteArray original = [&] {
            QFile f(input);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        const auto source = readMetadata(input);

        RawFileProcessor processor;
        const SaveOutcome jpeg = run(processor, request(input, out, OutputFormat::Jpeg, 0));
        QCOMPARE(jpeg.code, 0);
        QCOMPARE(QFileInfo(jpeg.outputFile).fileName(), QFileInfo(input).completeBaseName() + ".jpg");
        QCOMPARE(QImageReader(jpeg.outputFile).size(), size);
        // The JPEG has the tone and brightness of the program's own render of
        // the original, so the two look alike in the before/after comparison;
        // what is left is the JPEG compression's own error.
        const QImage reference = LumTest::dcrawReference(input, dir.filePath(QStringLiteral("reference")));
        QVERIFY2(!reference.isNull(), "dcraw_emu gave no picture");
        const QImage picture(jpeg.outputFile);
        const double difference = LumTest::meanAbsDifference(picture, reference);
        QVERIFY2(difference >= 0 && difference < 6, qPrintable(QStringLiteral("%1 levels apart").arg(difference)));
        const double brighter = LumTest::meanLevel(picture) - LumTest::meanLevel(reference);
        QVERIFY2(std::abs(brighter) < 2.5, qPrintable(QStringLiteral("%1 levels brighter").arg(brighter)));
        int openCode = 0;
        libRawSize(jpeg.outputFile, &openCode);
        QCOMPARE(openCode, int(LIBRAW_FILE_UNSUPPORTED)); // an output, not a raw

        const SaveOutcome dng = run(processor, request(input, out, OutputFormat::Dng, 0));
        QCOMPARE(dng.code, 0);
        QCOMPARE(QFileInfo(dng.outputFile).fileName(), QFileInfo(input).completeBaseName() + ".dng");
        QCOMPARE(linearDngPhotometric(dng.outputFile), 34892); // LinearRaw
        bool linear = false;
        QCOMPARE(libRawSize(dng.outputFile, &openCode, &linear), size);
        QVERIFY(linear);
        QCOMPARE(dng.decodedMpx, size.width() * size.height() / 1e6);

        // Only the two outputs; no temporary left, the original untouched.
        QCOMPARE(entries(out).size(), 2);
        QFile again(input);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QVERIFY(again.readAll() == original);

        const QStringList sourceFacts = shotFacts(input);
        QCOMPARE(sourceFacts.size(), 2);
        QVERIFY(resaved.isEmpty() || sourceFacts[1] != resaved);
        for (const QString& output : {jpeg.outputFile, dng.outputFile}) {
            // Where the output names the camera or capture time, it is the
            // source's, as the program reads both.
            const QStringList outputFacts = shotFacts(output);
            QCOMPARE(outputFacts.size(), 2);
            for (int i = 0; i < 2; ++i) {
                if (!sourceFacts[i].isEmpty() && !outputFacts[i].isEmpty())
                    QCOMPARE(outputFacts[i], sourceFacts[i]);
            }
            const auto meta = readMetadata(output);
            QVERIFY2(meta.count("Exif.Image.Software"), qPrintable(output));
            QVERIFY(QString::fromStdString(meta.at("Exif.Image.Software")).contains("Orvo Lumetra"));
            QCOMPARE(meta.count(MetadataWriter::customXmpKey(kModeKey).toStdString()), size_t(1));
            // An offset into the source file would point at nothing in the output.
            QCOMPARE(meta.count("Exif.Image.0x8290"), size_t(0));
            for (const char* key : {"Exif.Image.Model", "Exif.Photo.ExposureTime", "Exif.Photo.FNumber",
                                    "Exif.Photo.DateTimeOriginal", "Exif.Photo.ISOSpeedRatings"}) {
                // A CRW's exposure and date have their own test below.
                const bool mended = input.endsWith(QLatin1String(".CRW")) &&
                                    (QByteArray(key) == "Exif.Photo.ExposureTime" ||
                                     QByteArray(key) == "Exif.Photo.DateTimeOriginal");
                if (source.count(key) && !mended) {
                    QVERIFY2(meta.count(key), key);
                    QCOMPARE(QString::fromStdString(meta.at(key)), QString::fromStdString(source.at(key)));
                }
            }
            // The camera's maker note (lens, settings) goes with the photo,
            // for editors that read it.
            for (const QString& group : makerNoteGroups(source))
                QVERIFY2(makerNoteGroups(meta).contains(group), qPrintable(group));
            // A DNG names its camera in its own tags: none is made up for one without them.
            if (input.endsWith(QLatin1String(".dng")))
                for (const char* key : {"Exif.Image.Make", "Exif.Image.Model"})
                    QCOMPARE(meta.count(key), source.count(key));
            // Both outputs name the camera alike, also for a source with no
            // EXIF of its own (QuickTake, the C330).
            const auto dngMeta = readMetadata(dng.outputFile);
            for (const char* key : {"Exif.Image.Make", "Exif.Image.Model"})
                QCOMPARE(valueOf(meta, key), valueOf(dngMeta, key));
            // A shot tag stands in the EXIF directory alone, not also in the
            // first one, where readers flag it and an edit would split the two.
            for (const char* tag : {"ExposureTime", "FNumber", "DateTimeOriginal", "FocalLength", "Flash"}) {
                if (meta.count(std::string("Exif.Photo.") + tag))
                    QVERIFY2(!meta.count(std::string("Exif.Image.") + tag), tag);
            }
        }
    }

    // A DNG output holds the camera's own colours with the matrix and as-shot
    // neutral that develop them: an editor that brings its own profile for
    // the camera the file names gets the colours of one that reads the
    // file's matrix, and the program shows it as it shows the same picture
    // stored in sRGB. Processed again, it gives the picture its source gave.
    void dngHoldsTheCameraColours()
    {
        LUM_REQUIRE_TESTDATA();
        QTemporaryDir dir;
        const QString input = copyInput(dir, QStringLiteral("raw/Canon_PowerShot_G2_CRW_0304.CRW"));
        RawFileProcessor processor;
        const SaveOutcome dng =
            run(processor, request(input, dir.filePath(QStringLiteral("out")), OutputFormat::Dng));
        QCOMPARE(dng.code, 0);
        const LinearImage developed = DngWriter::readPixels(dng.outputFile);
        QVERIFY(!developed.isNull());

        // The values as stored, and the camera's matrix as the decoder knows it.
        LinearImage stored = developed;
        std::array<double, 3> balance{};
        {
            TIFF* tiff = TIFFOpen(QFile::encodeName(dng.outputFile).constData(), "r");
            QVERIFY(tiff);
            uint16_t count = 0;
            const float* neutral = nullptr;
            QVERIFY(TIFFGetField(tiff, TIFFTAG_ASSHOTNEUTRAL, &count, &neutral) && count == 3);
            for (size_t c = 0; c < 3; ++c)
                balance[c] = 1 / neutral[c];
            for (int y = 0; y < stored.height; ++y)
                QVERIFY(TIFFReadScanline(tiff, stored.row(y), uint32_t(y), 0) >= 0);
            TIFFClose(tiff);
        }
        LibRaw camera;
        QCOMPARE(camera.open_file(QFile::encodeName(input).constData()), int(LIBRAW_SUCCESS));
        const auto& rgbCam = camera.imgdata.color.rgb_cam;
        double difference = 0;
        for (size_t i = 0; i < stored.pixels.size(); i += 3) {
            for (int out = 0; out < 3; ++out) {
                double value = 0;
                for (int in = 0; in < 3; ++in)
                    value += rgbCam[out][in] * stored.pixels[i + size_t(in)] * balance[size_t(in)];
                difference +=
                    std::abs(std::min(65535.0, std::max(0.0, value)) - developed.pixels[i + size_t(out)]);
            }
        }
        difference /= double(stored.pixels.size());
        QVERIFY2(difference < 20, qPrintable(QStringLiteral("%1 levels apart").arg(difference)));

        std::vector<unsigned char> srgbBytes;
        QVERIFY(DngWriter::encode(developed, DngWriter::Info(), &srgbBytes));
        QFile srgb(dir.filePath(QStringLiteral("srgb.dng")));
        QVERIFY(srgb.open(QIODevice::WriteOnly));
        QCOMPARE(srgb.write(reinterpret_cast<const char*>(srgbBytes.data()), qint64(srgbBytes.size())),
                 qint64(srgbBytes.size()));
        srgb.close();
        const auto shown = [](const QString& path) {
            Orvo::LoadStatus status;
            const Orvo::Dictionary options{{Orvo::kImageLoadOptionReducedPreviewSide, 800}};
            Orvo::Image* image = Orvo::LoadSmallImage(path.toStdString(), -1, options, status, nullptr);
            const QImage picture = image ? image->GetPixels().copy() : QImage();
            if (image)
                image->Release();
            return picture;
        };
        const QImage asCamera = shown(dng.outputFile);
        const QImage asSrgb = shown(srgb.fileName());
        QVERIFY(!asCamera.isNull());
        const double shownDifference = LumTest::meanAbsDifference(asCamera, asSrgb);
        QVERIFY2(shownDifference >= 0 && shownDifference < 0.5,
                 qPrintable(QStringLiteral("%1 levels apart").arg(shownDifference)));

        const QString second = dir.filePath(QStringLiteral("second.dng"));
        QVERIFY(QFile::copy(dng.outputFile, second));
        const SaveOutcome fromSource =
            run(processor, request(input, dir.filePath(QStringLiteral("out")), OutputFormat::Jpeg));
        const SaveOutcome fromOutput =
            run(processor, request(second, dir.filePath(QStringLiteral("again")), OutputFormat::Jpeg));
        QCOMPARE(fromSource.code, 0);
        QCOMPARE(fromOutput.code, 0);
        const double generations =
            LumTest::meanAbsDifference(QImage(fromOutput.outputFile), QImage(fromSource.outputFile));
        QVERIFY2(generations >= 0 && generations < 0.5,
                 qPrintable(QStringLiteral("%1 levels apart").arg(generations)));
    }

    // Exiv2 turns the D30's 5 s into 1 s and moves a CRW's date by the time
    // zone, these cameras keep the ISO (and a CRW its focal length) in
    // their maker notes only, and old Kodaks the whole shot in the first
    // directory; the outputs carry what the camera recorded in the standard
    // tags, wherever they are made. Values Exiv2 gets right stay as the
    // source has them.
    void outputsCarryTheCameraExposure_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("exposureTime");
        QTest::addColumn<QString>("fNumber");
        QTest::addColumn<QString>("iso");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("focalLength");
        QTest::addColumn<QString>("flash");
        QTest::newRow("D30, 5 s") << "raw/Canon_EOS_D30.CRW"
                                  << "50/10"
                                  << "2828427/500000"
                                  << "100"
                                  << "2018:01:01 13:03:32"
                                  << "310/10"
                                  << "";
        QTest::newRow("G2, 1/52 s") << "raw/Canon_PowerShot_G2_CRW_0304.CRW"
                                    << "1/52"
                                    << "3914289/1000000"
                                    << "50"
                                    << "2022:01:20 08:13:24"
                                    << "70/10"
                                    << "";
        QTest::newRow("D1, NEF") << "raw/RAW_NIKON_D1.NEF"
                                 << "10/2500"
                                 << "76/10"
                                 << "200"
                                 << "2000:11:19 13:01:50"
                                 << "200/10"
                                 << "";
        QTest::newRow("6D, DNG") << "raw/Canon_EOS_6D_lossy_reduced.dng"
                                 << "1/60"
                                 << "56/10"
                                 << "1000"
                                 << "2019:06:06 07:29:51"
                                 << "65/1"
                                 << "16";
        // These record the shot in the first directory only, as TIFF-EP has it.
        QTest::newRow("DC120, KDC") << "raw/Kodak_DC120_P003908.KDC"
                                    << "364/100000"
                                    << "40/10"
                                    << ""
                                    << "1994:01:02 15:52:32"
                                    << "37/1"
                                    << "24";
        QTest::newRow("DC50, KDC") << "raw/Kodak_DC50_DC0008L.KDC"
                                   << "2328/100000"
                                   << "25/10"
                                   << ""
                                   << ""
                                   << "37/1"
                                   << "31";
    }
    void outputsCarryTheCameraExposure()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QString, file);
        QTemporaryDir dir;
        const QString input = copyInput(dir, file);
        QVERIFY(!input.isEmpty());
        const LumTest::TimeZoneScope tokyo("Asia/Tokyo");
        RawFileProcessor processor;
        const SaveOutcome jpeg =
            run(processor, request(input, dir.filePath(QStringLiteral("out")), OutputFormat::Jpeg, 0));
        QCOMPARE(jpeg.code, 0);
        const auto meta = readMetadata(jpeg.outputFile);
        QTEST(valueOf(meta, "Exif.Photo.ExposureTime"), "exposureTime");
        QTEST(valueOf(meta, "Exif.Photo.FNumber"), "fNumber");
        // Unsigned, as the standard has them: stricter readers drop a signed one.
        QCOMPARE(valueOf(meta, "Exif.Photo.ExposureTime#type"), QStringLiteral("Rational"));
        QCOMPARE(valueOf(meta, "Exif.Photo.FNumber#type"), QStringLiteral("Rational"));
        QTEST(valueOf(meta, "Exif.Photo.ISOSpeedRatings"), "iso");
        QTEST(valueOf(meta, "Exif.Photo.DateTimeOriginal"), "date");
        QTEST(valueOf(meta, "Exif.Photo.FocalLength"), "focalLength");
        QTEST(valueOf(meta, "Exif.Photo.Flash"), "flash");
    }

    // Captions that tools mirror into several tags can outgrow what a JPEG
    // can hold of EXIF: the output is made, with the largest of them left
    // out, and keeps what links it to its source. Exiv2 itself would drop
    // every value over 20 KiB of a segment too large.
    void overlongCaptionsLeaveRoom_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("keptInJpeg");
        const QStringList four{"Exif.Image.ImageDescription", "Exif.Image.Artist", "Exif.Image.Copyright",
                               "Exif.Photo.UserComment"};
        QTest::newRow("four of 17,010 bytes") << 17010 << four << 3;
        QTest::newRow("four of 21,000 bytes") << 21000 << four << 3;
        QTest::newRow("two of 36,000 bytes")
            << 36000 << QStringList{"Exif.Image.ImageDescription", "Exif.Photo.UserComment"} << 1;
    }

    void overlongCaptionsLeaveRoom()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(int, length);
        QFETCH(QStringList, keys);
        QFETCH(int, keptInJpeg);
        QTemporaryDir dir;
        const QString input = copyInput(dir, QStringLiteral("raw/Canon_EOS_6D_lossy_reduced.dng"));
        const std::string caption(size_t(length), 'x');
        QVERIFY(editExif(input, [&](Exiv2::ExifData& exif) {
            for (const QString& key : keys)
                exif[key.toStdString()] =
                    key.endsWith(QLatin1String("UserComment")) ? "charset=Ascii " + caption : caption;
        }));
        RawFileProcessor processor;
        for (const int format : {int(OutputFormat::Jpeg), int(OutputFormat::Dng)}) {
            const SaveOutcome result =
                run(processor, request(input, dir.filePath(QString::number(format)), format));
            QCOMPARE(result.code, 0);
            QCOMPARE(shotFacts(result.outputFile), shotFacts(input));
            const auto meta = readMetadata(result.outputFile);
            int kept = 0;
            for (const QString& key : keys)
                kept += int(meta.count(key.toStdString()));
            QCOMPARE(kept, format == int(OutputFormat::Jpeg) ? keptInJpeg : keys.size());
        }
    }

    // Where a photo was taken goes with it into both kinds of output.
    void outputsKeepTheShotsLocation()
    {
        LUM_REQUIRE_TESTDATA();
        QTemporaryDir dir;
        const QString input = copyInput(dir, QStringLiteral("raw/Canon_EOS_6D_lossy_reduced.dng"));
        QVERIFY(editExif(input, [](Exiv2::ExifData& exif) {
            exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
            exif["Exif.GPSInfo.GPSLatitude"] = "48/1 51/1 2437/100";
            exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
            exif["Exif.GPSInfo.GPSLongitude"] = "2/1 17/1 4009/100";
        }));
        RawFileProcessor processor;
        for (const int format : {int(OutputFormat::Jpeg), int(OutputFormat::Dng)}) {
            const SaveOutcome result =
                run(processor, request(input, dir.filePath(QString::number(format)), format));
            QCOMPARE(result.code, 0);
            const auto meta = readMetadata(result.outputFile);
            QCOMPARE(valueOf(meta, "Exif.GPSInfo.GPSLatitudeRef"), QStringLiteral("N"));
            QCOMPARE(valueOf(meta, "Exif.GPSInfo.GPSLatitude"), QStringLiteral("48/1 51/1 2437/100"));
            QCOMPARE(valueOf(meta, "Exif.GPSInfo.GPSLongitudeRef"), QStringLiteral("E"));
            QCOMPARE(valueOf(meta, "Exif.GPSInfo.GPSLongitude"), QStringLiteral("2/1 17/1 4009/100"));
        }
    }

    // A tag a source holds twice keeps the value the program reads, the
    // first: the output's capture time is its source's, so the two stay linked.
    void duplicateTagsKeepTheFirstValue()
    {
        LUM_REQUIRE_TESTDATA();
        QTemporaryDir dir;
        const QString input = copyInput(dir, QStringLiteral("raw/Canon_EOS_6D_lossy_reduced.dng"));
        QVERIFY(editExif(input, [](Exiv2::ExifData& exif) {
            exif["Exif.Photo.DateTimeDigitized"] = "2019:06:06 08:00:00";
        }));
        // Renames that entry to a second DateTimeOriginal (0x9004 to 0x9003;
        // little-endian, ASCII, 20 characters), the order staying sorted.
        QFile file(input);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const int entry = bytes.indexOf(QByteArray("\x04\x90\x02\x00\x14\x00\x00\x00", 8));
        QVERIFY(entry > 0);
        bytes[entry] = '\x03';
        QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
        file.close();
        RawFileProcessor processor;
        const SaveOutcome result = run(processor, request(input, dir.filePath("out"), OutputFormat::Jpeg));
        QCOMPARE(result.code, 0);
        QCOMPARE(shotFacts(result.outputFile), (QStringList{"Canon EOS 6D", "2019:06:06 07:29:51"}));
        QCOMPARE(shotFacts(input), shotFacts(result.outputFile));
    }

    // A Unicode comment of a big-endian raw reads the same in the
    // little-endian outputs, characters beyond 16 bits (emoji) included.
    void unicodeCommentOfBigEndianRaw()
    {
        LUM_REQUIRE_TESTDATA();
        QTemporaryDir dir;
        const QString input = copyInput(dir, QStringLiteral("raw/RAW_NIKON_D1.NEF"));
        const QString text = QString::fromUtf16(u"\u00dcn\u00efc\u00f6d\u00e9 \u6f22 \U0001F389");
        QByteArray stored("UNICODE\0", 8);
        for (const QChar unit : text)
            stored += char(unit.unicode() >> 8), stored += char(unit.unicode() & 0xff);
        QVERIFY(editExif(input, [&](Exiv2::ExifData& exif) {
            Exiv2::CommentValue comment;
            comment.read(reinterpret_cast<const Exiv2::byte*>(stored.constData()), long(stored.size()),
                         Exiv2::bigEndian);
            exif["Exif.Photo.UserComment"].setValue(&comment);
        }));
        RawFileProcessor processor;
        for (const int format : {int(OutputFormat::Jpeg), int(OutputFormat::Dng)}) {
            const SaveOutcome result =
                run(processor, request(input, dir.filePath(QString::number(format)), format));
            QCOMPARE(result.code, 0);
            auto image = Exiv2::ImageFactory::open(QFile::encodeName(result.outputFile).toStdString());
            image->readMetadata();
            QCOMPARE(int(image->byteOrder()), int(Exiv2::littleEndian));
            const auto it = image->exifData().findKey(Exiv2::ExifKey("Exif.Photo.UserComment"));
            QVERIFY(it != image->exifData().end());
            QByteArray bytes(int(it->size()), '\0');
            it->copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::littleEndian);
            QCOMPARE(bytes.left(8), QByteArray("UNICODE\0", 8));
            QCOMPARE(QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 8),
                                        (bytes.size() - 8) / 2),
                     text);
        }
    }

    // Compressed raw data may hold many photosites per byte; such a file is
    // whole and must be processed.
    void compressedRawWithFewBytesPerPhotosite()
    {
        QTemporaryDir dir;
        const QString input = dir.filePath("smooth.dng");
        QVERIFY(LumTest::writeLossyDng(input, 1024, 768));
        QVERIFY(QFileInfo(input).size() * 16 < 1024 * 768);
        RawFileProcessor processor;
        const SaveOutcome jpeg = run(processor, request(input, dir.filePath("out"), OutputFormat::Jpeg, 0));
        QCOMPARE(jpeg.code, 0);
        const QImage picture(jpeg.outputFile);
        QCOMPARE(picture.size(), QSize(1024, 768));
        QVERIFY2(LumTest::lossyDngPatternMismatch(picture).isEmpty(),
                 qPrintable(LumTest::lossyDngPatternMismatch(picture)));
    }

    // A monochrome sensor's raw is a grey photo in every mode and format,
    // as the program shows it.
    void monochromeRaw_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("format");
        for (const int mode : {0, 1, 2}) {
            QTest::addRow("mode %d, JPEG", mode) << mode << int(OutputFormat::Jpeg);
            QTest::addRow("mode %d, DNG", mode) << mode << int(OutputFormat::Dng);
        }
    }
    void monochromeRaw()
    {
        QFETCH(int, mode);
        QFETCH(int, format);
        QTemporaryDir dir;
        const QString input = dir.filePath("grey.dng");
        QVERIFY(LumTest::writeMonochromeDng(input, 320, 240));
        RawFileProcessor processor;
        const SaveOutcome result = run(processor, request(input, dir.filePath("out"), format, mode));
        QCOMPARE(result.code, 0);
        const auto developed = [](const QString& path) {
            Orvo::LoadStatus status;
            Orvo::Image* image =
                Orvo::LoadFullImage(path.toStdString(), -1, Orvo::Dictionary(), status, nullptr);
            const QImage picture =
                image ? image->GetPixels().convertToFormat(QImage::Format_RGB888) : QImage();
            if (image)
                image->Release();
            return picture;
        };
        const QImage picture = developed(result.outputFile);
        QVERIFY(!picture.isNull());
        for (int x : {10, 160, 310}) {
            const QRgb pixel = picture.pixel(x, 120);
            QVERIFY2(qAbs(qRed(pixel) - qGreen(pixel)) <= 2 && qAbs(qBlue(pixel) - qGreen(pixel)) <= 2,
                     qPrintable(QStringLiteral("not grey at %1").arg(x)));
        }
        QVERIFY(qGreen(picture.pixel(10, 120)) + 100 < qGreen(picture.pixel(310, 120)));
        const double difference = LumTest::meanAbsDifference(picture, developed(input));
        QVERIFY2(difference >= 0 && difference < 2.0,
                 qPrintable(QStringLiteral("%1 levels apart").arg(difference)));
    }

    // Writers commonly store a raw in strips of a few KiB, whose sizes a DNG
    // then records as 16-bit numbers; such a file is whole and must give
    // the picture it holds in one strip.
    void rawInManyStrips()
    {
        QTemporaryDir dir;
        const QString whole = dir.filePath("whole.dng"), strips = dir.filePath("strips.dng");
        QVERIFY(LumTest::writeMosaicDng(whole, 640, 96));
        QVERIFY(LumTest::writeMosaicDng(strips, 640, 96, "Orvo", "Test Body", 8));
        RawFileProcessor processor;
        const SaveOutcome reference = run(processor, request(whole, dir.filePath("a"), OutputFormat::Jpeg));
        const SaveOutcome result = run(processor, request(strips, dir.filePath("b"), OutputFormat::Jpeg));
        QCOMPARE(reference.code, 0);
        QCOMPARE(result.code, 0);
        QCOMPARE(LumTest::meanAbsDifference(QImage(result.outputFile), QImage(reference.outputFile)), 0.0);
    }

    void orientationAndDigitalZoom_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QSize>("size");
        const QString crop =
            "Dictionary = { CropAuto = true, CropActive = true, KeystoningKeepOriginalSize = false";
        QTest::newRow("upright") << 1 << 0.0 << QString() << QSize(1734, 1156);
        QTest::newRow("turned right") << 6 << 0.0 << QString() << QSize(1156, 1734);
        QTest::newRow("upside down") << 3 << 0.0 << QString() << QSize(1734, 1156);
        // Values outside 1 to 8 mean "as stored", as the program shows them.
        QTest::newRow("orientation 0") << 0 << 0.0 << QString() << QSize(1734, 1156);
        QTest::newRow("orientation 9") << 9 << 0.0 << QString() << QSize(1734, 1156);
        QTest::newRow("orientation 65535") << 65535 << 0.0 << QString() << QSize(1734, 1156);
        QTest::newRow("zoom not asked") << 1 << 2.0 << QString() << QSize(1734, 1156);
        QTest::newRow("zoom cropped") << 1 << 2.0 << crop + " }" << QSize(867, 578);
        QTest::newRow("zoom scaled back")
            << 1 << 2.0 << crop + ", OutputSizeUnit = \"px\", OutputInterpolation = \"Bilinear\" }"
            << QSize(1734, 1156);
        QTest::newRow("zoom turned") << 8 << 2.0 << crop + " }" << QSize(578, 867);
        QTest::newRow("no zoom recorded") << 1 << 1.0 << crop + " }" << QSize(1734, 1156);
    }
    void orientationAndDigitalZoom()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(int, orientation);
        QFETCH(double, zoom);
        QFETCH(QString, preset);
        QFETCH(QSize, size);
        QTemporaryDir dir;
        const QString input =
            fixtureWith(dir, QStringLiteral("raw/Canon_550D_MagicLantern_colorchart.dng"), orientation, zoom);
        QVERIFY(!input.isEmpty());
        SaveRequest r = request(input, dir.filePath("out"), OutputFormat::Jpeg);
        r.presetText = preset;
        RawFileProcessor processor;
        const SaveOutcome result = run(processor, r);
        QCOMPARE(result.code, 0);
        QCOMPARE(QImageReader(result.outputFile).size(), size);
        // Turned once, by us: the output says it needs no more turning.
        QCOMPARE(readMetadata(result.outputFile).at("Exif.Image.Orientation"), std::string("1"));
        if (orientation == 0 || orientation > 8) {
            QTemporaryDir uprightDir;
            const QString upright = fixtureWith(
                uprightDir, QStringLiteral("raw/Canon_550D_MagicLantern_colorchart.dng"), 1, zoom);
            const SaveOutcome reference =
                run(processor, request(upright, uprightDir.filePath("out"), OutputFormat::Jpeg));
            QCOMPARE(reference.code, 0);
            QCOMPARE(QImage(result.outputFile), QImage(reference.outputFile));
        }
    }

    // A digitally zoomed raw's output, JPEG or DNG as the program shows it,
    // is as bright as the original's zoomed part beside it in the
    // comparison, which the engine brightens for the whole picture.
    void digitalZoomKeepsTheOriginalsBrightness_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("format");
        const QString chart = QStringLiteral("raw/Canon_550D_MagicLantern_colorchart.dng");
        const QString nef = QStringLiteral("raw/RAW_NIKON_D1.NEF");
        for (const double zoom : {1.0, 2.0, 3.0}) {
            QTest::addRow("chart, zoom %g, JPEG", zoom) << chart << zoom << int(OutputFormat::Jpeg);
            QTest::addRow("chart, zoom %g, DNG", zoom) << chart << zoom << int(OutputFormat::Dng);
        }
        QTest::newRow("D1, zoom 3, JPEG") << nef << 3.0 << int(OutputFormat::Jpeg);
        QTest::newRow("D1, zoom 3, DNG") << nef << 3.0 << int(OutputFormat::Dng);
    }
    void digitalZoomKeepsTheOriginalsBrightness()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QString, file);
        QFETCH(double, zoom);
        QFETCH(int, format);
        QTemporaryDir dir;
        const QString input = fixtureWith(dir, file, 1, zoom);
        QVERIFY(!input.isEmpty());
        SaveRequest r = request(input, dir.filePath("out"), format);
        // As the window asks for a digitally zoomed photo.
        r.presetText = QStringLiteral("Dictionary = { CropAuto = true, CropActive = true, "
                                      "KeystoningKeepOriginalSize = false, OutputSizeUnit = \"px\", "
                                      "OutputInterpolation = \"Bilinear\" }");
        RawFileProcessor processor;
        const SaveOutcome result = run(processor, r);
        QCOMPARE(result.code, 0);
        const QImage original = shownByEngine(input);
        const QImage output = shownByEngine(result.outputFile);
        QVERIFY(!original.isNull() && !output.isNull());
        QVERIFY(LumTest::pictureCorrelation(output, original.scaled(output.size())) > 0.95);
        const double stops = std::log2(meanLuminance(output) / meanLuminance(original));
        QVERIFY2(std::abs(stops) < 0.05, qPrintable(QStringLiteral("%1 EV brighter").arg(stops)));
    }

    // The tags that describe the picture are the output's own: its size as
    // turned, sRGB, no thumbnail of the source (unturned, undeveloped) and,
    // in a JPEG, none of the source DNG's tags, which would make readers
    // take it for a raw. A DNG's matrix is for daylight (D65).
    void outputsDescribeTheirOwnPicture()
    {
        LUM_REQUIRE_TESTDATA();
        QTemporaryDir dir;
        const QString input =
            fixtureWith(dir, QStringLiteral("raw/Canon_550D_MagicLantern_colorchart.dng"), 6, 0);
        QVERIFY(!input.isEmpty());
        QImage thumb(160, 120, QImage::Format_RGB32);
        thumb.fill(Qt::red);
        QByteArray thumbBytes;
        QBuffer thumbBuffer(&thumbBytes);
        QVERIFY(thumbBuffer.open(QIODevice::WriteOnly) && thumb.save(&thumbBuffer, "JPEG"));
        QVERIFY(editExif(input, [&](Exiv2::ExifData& exif) {
            Exiv2::ExifThumb(exif).setJpegThumbnail(
                reinterpret_cast<const Exiv2::byte*>(thumbBytes.constData()), long(thumbBytes.size()));
            exif["Exif.Photo.ColorSpace"] = uint16_t(0xffff);
            // Points in the source's unturned picture.
            exif["Exif.Photo.SubjectArea"] = "20 10 4 4";
            exif["Exif.Photo.SubjectLocation"] = "20 10";
        }));
        QCOMPARE(valueOf(readMetadata(input), "Exif.Photo.SubjectLocation"), QStringLiteral("20 10"));
        QVERIFY(readMetadata(input).count("Exif.Thumbnail.JPEGInterchangeFormat"));
        QVERIFY(readMetadata(input).count("Exif.Image.DNGVersion"));
        RawFileProcessor processor;
        QImage jpegPicture;
        for (const int format : {int(OutputFormat::Jpeg), int(OutputFormat::Dng)}) {
            const SaveOutcome result =
                run(processor, request(input, dir.filePath(QString::number(format)), format));
            QCOMPARE(result.code, 0);
            const auto meta = readMetadata(result.outputFile);
            QCOMPARE(valueOf(meta, "Exif.Photo.PixelXDimension"), QStringLiteral("1156"));
            QCOMPARE(valueOf(meta, "Exif.Photo.PixelYDimension"), QStringLiteral("1734"));
            QCOMPARE(valueOf(meta, "Exif.Photo.ColorSpace"), QStringLiteral("1"));
            QVERIFY(valueOf(meta, "Exif.Photo.SubjectArea").isEmpty());
            QVERIFY(valueOf(meta, "Exif.Photo.SubjectLocation").isEmpty());
            // The source's own layout (its raw's or preview's size) is not the output's.
            for (const auto& [layout, side] :
                 {std::pair<const char*, const char*>{"Exif.Image.ImageWidth", "1156"},
                  {"Exif.Image.ImageLength", "1734"}})
                QVERIFY2(valueOf(meta, layout).isEmpty() || valueOf(meta, layout) == side, layout);
            for (const auto& entry : meta) {
                const std::string& key = entry.first;
                QVERIFY2(key.rfind("Exif.Thumbnail.", 0) != 0, key.c_str());
                if (format == int(OutputFormat::Jpeg))
                    QVERIFY2(key.rfind("Exif.Image.DNG", 0) != 0, key.c_str());
            }
            if (format == int(OutputFormat::Dng)) {
                TIFF* tiff = TIFFOpen(QFile::encodeName(result.outputFile).constData(), "r");
                QVERIFY(tiff);
                uint16_t illuminant = 0;
                const bool found = TIFFGetField(tiff, TIFFTAG_CALIBRATIONILLUMINANT1, &illuminant);
                TIFFClose(tiff);
                QVERIFY(found);
                QCOMPARE(illuminant, uint16_t(21));
                // An editor brightens the linear DNG by its baseline exposure:
                // it then looks as bright as the JPEG.
                const QStringList baseline = valueOf(meta, "Exif.Image.BaselineExposure").split('/');
                QCOMPARE(baseline.size(), 2);
                const double stops = baseline[0].toDouble() / baseline[1].toDouble();
                const QImage shown = ImageOps::toDisplayImage(DngWriter::readPixels(result.outputFile),
                                                              int(std::lround(65535 / std::exp2(stops))));
                const double brighter = LumTest::meanLevel(shown) - LumTest::meanLevel(jpegPicture);
                QVERIFY2(std::abs(brighter) < 2.5,
                         qPrintable(QStringLiteral("%1 levels brighter").arg(brighter)));
            } else {
                jpegPicture = QImage(result.outputFile);
                QCOMPARE(jpegPicture.size(), QSize(1156, 1734));
            }
        }
    }

    // The source is read again for its metadata after its picture was
    // developed. One gone meanwhile (a card pulled) fails the output, which
    // would otherwise lose the shot's facts unnoticed; one whose metadata
    // Exiv2 cannot read is processed without it.
    void sourceIsReadAgainForItsMetadata_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("written");
        QTest::newRow("gone") << "gone.crw" << false;
        QTest::newRow("a folder now") << "folder.crw" << false;
        QTest::newRow("no metadata Exiv2 reads") << "plain.crw" << true;
    }
    void sourceIsReadAgainForItsMetadata()
    {
        QFETCH(QString, source);
        QFETCH(bool, written);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("folder.crw"));
        QFile plain(dir.filePath("plain.crw"));
        QVERIFY(plain.open(QIODevice::WriteOnly) && plain.write(QByteArray(70000, 'x')) == 70000);
        plain.close();
        const QSize size(32, 24);
        QByteArray jpeg = greyJpeg(size);
        QVERIFY(!jpeg.isEmpty());

        const QString path = dir.filePath(source);
        MetadataWriter::Tagged tagged;
        QString error;
        QCOMPARE(MetadataWriter::write(path, reinterpret_cast<unsigned char*>(jpeg.data()),
                                       size_t(jpeg.size()), size, {}, {}, &tagged, &error),
                 written);
        QCOMPARE(MetadataWriter::digitalZoomRatio(path).has_value(), written);
        if (!written)
            return;
        QVERIFY(error.isEmpty());
        QTemporaryFile output;
        QVERIFY(storeTagged(tagged, output));
        QCOMPARE(QString::fromStdString(readMetadata(output.fileName()).at("Exif.Image.Software")),
                 MetadataWriter::softwareText());
        QCOMPARE(QImage(output.fileName()), QImage::fromData(jpeg));
    }

    // The source's digital zoom as the saver reads it for the zoom cut. Some
    // cameras scale an unsigned rational's terms past 2^31, which read as
    // signed numbers gave a negative ratio, and the cut was skipped.
    void digitalZoomRatioIsReadAsStored_data()
    {
        QTest::addColumn<QString>("ratio");
        QTest::addColumn<double>("expected");
        QTest::newRow("1.5") << "3/2" << 1.5;
        QTest::newRow("2, terms past 2^31") << "3000000000/1500000000" << 2.0;
        QTest::newRow("unknown") << "0/0" << 0.0;
    }
    void digitalZoomRatioIsReadAsStored()
    {
        QFETCH(QString, ratio);
        QFETCH(double, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("zoomed.jpg");
        QFile file(path);
        const QByteArray jpeg = greyJpeg(QSize(32, 24));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size());
        file.close();
        QVERIFY(editExif(path, [&](Exiv2::ExifData& exif) {
            exif["Exif.Photo.DigitalZoomRatio"].setValue(ratio.toStdString());
        }));
        const std::optional<double> read = MetadataWriter::digitalZoomRatio(path);
        QVERIFY(read);
        QCOMPARE(*read, expected);
    }

    // A converted DNG keeps the body's serial and the lens's range in tags of
    // its own that the outputs leave out; the standard tags carry them.
    void convertedDngKeepsBodyAndLens()
    {
        LUM_REQUIRE_TESTDATA();
        QTemporaryDir dir;
        const QString input = copyInput(dir, QStringLiteral("raw/metadata-only/DNG.dng"));
        QVERIFY(!input.isEmpty());
        QString error;
        const auto meta = metadataWrittenFor(input, &error);
        QVERIFY2(!meta.empty(), qPrintable(error));
        QCOMPARE(valueOf(meta, "Exif.Photo.BodySerialNumber"), QStringLiteral("012345678"));
        // 18-55 mm, its apertures unknown.
        QCOMPARE(valueOf(meta, "Exif.Photo.LensSpecification"), QStringLiteral("18/1 55/1 0/0 0/0"));
        QVERIFY(!meta.count("Exif.Image.CameraSerialNumber"));
    }

    // A JPEG has what EXIF requires of a compressed picture, sources
    // without EXIF or without these tags included; its resolution is the
    // one its JFIF header gives. A DNG gets none of the JPEG's own tags.
    void outputsHaveTheTagsExifRequires_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("exifVersion");
        QTest::newRow("QuickTake, no EXIF") << "raw/Apple_QuickTake100_IMAGE01.QTK"
                                            << "0230";
        QTest::newRow("G2, CRW") << "raw/Canon_PowerShot_G2_CRW_0304.CRW"
                                 << "0230";
        QTest::newRow("DC50, KDC") << "raw/Kodak_DC50_DC0008L.KDC"
                                   << "0230";
        QTest::newRow("6D, DNG with its own version") << "raw/Canon_EOS_6D_lossy_reduced.dng"
                                                      << "0231";
    }
    void outputsHaveTheTagsExifRequires()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QString, file);
        QFETCH(QString, exifVersion);
        QTemporaryDir dir;
        const QString input = copyInput(dir, file);
        QVERIFY(!input.isEmpty());
        // Undefined values read as their bytes' numbers.
        const auto bytes = [](const char* text, int size) {
            QStringList numbers;
            for (int i = 0; i < size; ++i)
                numbers << QString::number(int(text[i]));
            return numbers.join(' ');
        };
        RawFileProcessor processor;
        const SaveOutcome jpeg = run(processor, request(input, dir.filePath("out"), OutputFormat::Jpeg));
        QCOMPARE(jpeg.code, 0);
        auto meta = readMetadata(jpeg.outputFile);
        QCOMPARE(valueOf(meta, "Exif.Photo.ExifVersion"), bytes(qPrintable(exifVersion), 4));
        QCOMPARE(valueOf(meta, "Exif.Photo.FlashpixVersion"), bytes("0100", 4));
        QCOMPARE(valueOf(meta, "Exif.Photo.ComponentsConfiguration"), QStringLiteral("1 2 3 0"));
        QCOMPARE(valueOf(meta, "Exif.Image.YCbCrPositioning"), QStringLiteral("1"));
        const QImage picture(jpeg.outputFile);
        QVERIFY(!picture.isNull());
        const QString dpi = QStringLiteral("%1/1").arg(std::lround(picture.dotsPerMeterX() * 0.0254));
        QCOMPARE(valueOf(meta, "Exif.Image.XResolution"), dpi);
        QCOMPARE(valueOf(meta, "Exif.Image.YResolution"), dpi);
        QCOMPARE(valueOf(meta, "Exif.Image.ResolutionUnit"), QStringLiteral("2"));

        const SaveOutcome dng = run(processor, request(input, dir.filePath("out"), OutputFormat::Dng));
        QCOMPARE(dng.code, 0);
        meta = readMetadata(dng.outputFile);
        for (const char* key : {"Exif.Photo.FlashpixVersion", "Exif.Photo.ComponentsConfiguration",
                                "Exif.Image.YCbCrPositioning"})
            QVERIFY2(!meta.count(key), key);
    }

    // A maker note Exiv2 decodes is written anew, its offsets fitted to the
    // output; one it cannot decode would be copied as bytes whose offsets
    // count from the source's header, and is left out. Nikon Capture's
    // settings for the raw stay behind: readers would turn the output, turned
    // already or shown upright, by the rotation they hold.
    void makerNoteGoesOnlyWhereItStillReads_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("kept");
        // The rotation set in Nikon Capture's block and the Orientation tag given (0: none).
        QTest::addColumn<int>("captureRotation");
        QTest::addColumn<int>("orientation");
        // The DNG output's stored size, for a raw turned in Nikon Capture.
        QTest::addColumn<QSize>("dngSize");
        QTest::newRow("Minolta, not decoded")
            << "raw/metadata-only/Minolta.mrw" << false << 0 << 0 << QSize();
        QTest::newRow("Phase One, not decoded")
            << "raw/metadata-only/PhaseOne.iiq" << false << 0 << 0 << QSize();
        QTest::newRow("Canon") << "raw/metadata-only/CanonRaw.cr2" << true << 0 << 0 << QSize();
        QTest::newRow("Nikon") << "raw/metadata-only/Nikon.nef" << true << 0 << 0 << QSize();
        QTest::newRow("Nikon, big-endian") << "raw/RAW_NIKON_D1.NEF" << true << 0 << 0 << QSize();
        QTest::newRow("Nikon, turned in Nikon Capture")
            << "raw/RAW_NIKON_D1.NEF" << true << 90 << 0 << QSize(1324, 2012);
        QTest::newRow("Nikon upright, turned in Nikon Capture")
            << "raw/RAW_NIKON_D1.NEF" << true << 90 << 1 << QSize(2012, 1324);
        QTest::newRow("Fujifilm") << "raw/metadata-only/FujiFilm.raf" << true << 0 << 0 << QSize();
        QTest::newRow("Panasonic") << "raw/metadata-only/Panasonic.rw2" << true << 0 << 0 << QSize();
    }
    void makerNoteGoesOnlyWhereItStillReads()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QString, file);
        QFETCH(bool, kept);
        QFETCH(int, captureRotation);
        QFETCH(int, orientation);
        QFETCH(QSize, dngSize);
        QTemporaryDir dir;
        const QString input = copyInput(dir, file);
        QVERIFY(!input.isEmpty());
        if (captureRotation)
            QVERIFY(turnInNikonCapture(input, uint16_t(captureRotation), orientation));
        const auto source = readMetadata(input);
        QVERIFY(source.count("Exif.Photo.MakerNote"));
        QString error;
        const auto meta = metadataWrittenFor(input, &error);
        QVERIFY2(!meta.empty(), qPrintable(error));
        QCOMPARE(valueOf(meta, "Exif.Image.Model"), valueOf(source, "Exif.Image.Model"));
        QCOMPARE(bool(meta.count("Exif.Photo.MakerNote")), kept);
        // What the note holds reads the same from the output; where it lies
        // and its byte order are the output's.
        int noteValues = 0;
        for (const auto& [key, value] : source) {
            const QStringList parts = QString::fromStdString(key).split('.');
            if (parts.size() == 3 && parts[1] != "MakerNote" &&
                Exiv2::ExifTags::isMakerGroup(parts[1].toStdString())) {
                const Exiv2::ExifKey exifKey(key.substr(0, key.find('#')));
                if (isNikonCaptureBlock(exifKey.groupName(), exifKey.tag()))
                    QVERIFY2(!meta.count(key), key.c_str());
                else if (isNikonNoteOffset(exifKey.groupName(), exifKey.tag()))
                    QVERIFY2(meta.count(key), key.c_str());
                else
                    QVERIFY2(valueOf(meta, key.c_str()) == QString::fromStdString(value), key.c_str());
                ++noteValues;
            }
        }
        QCOMPARE(noteValues > 0, kept);
        // Tags named alike (the Nikon's two saturations, the Panasonic's two
        // contrasts) each keep their own number.
        const auto written = metadataWrittenFor(input, &error, readTagsByNumber);
        for (const auto& [tag, value] : readTagsByNumber(input)) {
            const std::string group = tag.substr(0, tag.find('.'));
            if (group != "MakerNote" && Exiv2::ExifTags::isMakerGroup(group)) {
                const auto it = written.find(tag);
                const auto number = uint16_t(std::stoi(tag.substr(group.size() + 1)));
                if (isNikonCaptureBlock(group, number))
                    QVERIFY2(it == written.end(), tag.c_str());
                else
                    QVERIFY2(it != written.end() && (it->second == value || isNikonNoteOffset(group, number)),
                             tag.c_str());
            }
        }
        if (dngSize.isEmpty())
            return;
        // Turned once, as the program shows it: a raw reader leaves the DNG as it is stored.
        RawFileProcessor processor;
        const SaveOutcome dng = run(processor, request(input, dir.filePath("out"), OutputFormat::Dng));
        QCOMPARE(dng.code, 0);
        auto raw = std::make_unique<LibRaw>();
        QCOMPARE(raw->open_file(QFile::encodeName(dng.outputFile).constData()), int(LIBRAW_SUCCESS));
        QCOMPARE(raw->imgdata.sizes.flip, 0);
        QCOMPARE(QSize(raw->imgdata.sizes.width, raw->imgdata.sizes.height), dngSize);
    }

    void everyModeProcesses_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("HQ") << 0;
        QTest::newRow("Stilla") << 1;
        QTest::newRow("Noctis") << 2;
    }
    void everyModeProcesses()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(int, mode);
        QTemporaryDir dir;
        const QString input = copyInput(dir, QStringLiteral("raw/Kodak_DC50_DC0008L.KDC"));
        RawFileProcessor processor;
        const SaveOutcome result =
            run(processor, request(input, dir.filePath("out"), OutputFormat::Jpeg, mode));
        QCOMPARE(result.code, 0);
        QCOMPARE(
            QString::fromStdString(
                readMetadata(result.outputFile).at(MetadataWriter::customXmpKey(kModeKey).toStdString())),
            QString::number(mode));
    }

    // The quiet modes filter the mosaic between LibRaw's unpacking and its
    // development, for most of the decoding time; the bar must move on
    // while they do, or the remaining time measured from it climbs. An HQ
    // decode goes through the same LibRaw stages without the filter (the
    // development reports one stage more or less from run to run, as its
    // threads finish), so the reports a quiet mode gives beyond it come
    // from the filter; they follow the unpacking's last one.
    void quietModesReportProgressWhileFiltering_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("mode");
        QTest::newRow("D30 Stilla") << "raw/Canon_EOS_D30.CRW" << int(ProcessingMode::Stilla);
        QTest::newRow("D30 Noctis") << "raw/Canon_EOS_D30.CRW" << int(ProcessingMode::Noctis);
        QTest::newRow("D1 Noctis") << "raw/RAW_NIKON_D1.NEF" << int(ProcessingMode::Noctis);
    }
    void quietModesReportProgressWhileFiltering()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QString, file);
        QFETCH(int, mode);
        const QString input = LumTest::testDataFile(file);

        auto raw = std::make_unique<LibRaw>();
        int unpackStages = 0;
        raw->set_progress_handler(
            [](void* data, LibRaw_progress, int iteration, int) {
                if (iteration == 0)
                    ++*static_cast<int*>(data);
                return 0;
            },
            &unpackStages);
        QCOMPARE(raw->open_file(QFile::encodeName(input).constData()), int(LIBRAW_SUCCESS));
        QCOMPARE(raw->unpack(), int(LIBRAW_SUCCESS));
        raw.reset();
        QVERIFY(unpackStages > 0);

        auto decode = [&](ProcessingMode decodeMode) {
            std::vector<double> values;
            std::atomic_bool cancel(false);
            const RawDecoder::Result result =
                RawDecoder::decode(input, decodeMode, cancel, [&](double p) { values.push_back(p); });
            if (result.status != RawDecoder::Status::Ok)
                values.clear();
            return values;
        };
        const std::vector<double> hq = decode(ProcessingMode::HQ);
        const std::vector<double> quiet = decode(ProcessingMode(mode));
        for (const auto* values : {&hq, &quiet}) {
            QVERIFY(values->size() > size_t(unpackStages));
            QVERIFY(values->front() >= 0.0);
            QCOMPARE(values->back(), 100.0);
            QVERIFY2(std::is_sorted(values->begin(), values->end()), "progress went back");
        }
        constexpr int kFilterReports = 10;
        QVERIFY2(
            quiet.size() >= hq.size() + kFilterReports,
            qPrintable(QStringLiteral("%1 reports, %2 without the filter").arg(quiet.size()).arg(hq.size())));
        const double unpacked = quiet[size_t(unpackStages) - 1];
        const auto filtering = quiet.begin() + unpackStages;
        QVERIFY2(std::adjacent_find(std::prev(filtering), filtering + kFilterReports,
                                    std::greater_equal<>()) == filtering + kFilterReports,
                 qPrintable(QStringLiteral("no progress from %1 while filtering").arg(unpacked)));
    }

    // A sensor whose mosaic the quiet modes leave as it is (the C330's) has
    // no filter to report: its bar moves stage by stage, never over the
    // filter's room in one step.
    void unfilteredMosaicProgressesByStages()
    {
        LUM_REQUIRE_TESTDATA();
        const QString input = LumTest::testDataFile("raw/RAW_KODAK_C330_FORMAT_NONE_YRGB.raw");
        std::vector<double> values;
        std::atomic_bool cancel(false);
        const RawDecoder::Result result =
            RawDecoder::decode(input, ProcessingMode::Noctis, cancel, [&](double p) { values.push_back(p); });
        QCOMPARE(int(result.status), int(RawDecoder::Status::Ok));
        QVERIFY(!result.mosaicDenoised);
        QVERIFY(values.size() > 2);
        QCOMPARE(values.back(), 100.0);
        QVERIFY2(std::is_sorted(values.begin(), values.end()), "progress went back");
        // Up to the end, where the decode finishes, each step is a stage or two.
        for (size_t i = 1; i + 1 < values.size(); ++i)
            QVERIFY2(values[i] - values[i - 1] <= 12.0,
                     qPrintable(QStringLiteral("from %1 to %2").arg(values[i - 1]).arg(values[i])));
    }

    // Grain left in the developed picture: the median step between
    // horizontal neighbours in green and in the two colour differences,
    // over the mean green (the median follows the flat areas, not edges).
    // Both quiet modes take out much of it, also on the colour; the floors
    // are set between the measured figures (D30 0.42, DC50 0.60) and what a
    // picture left with the mosaic filter only gives (0.67, 0.91). A sensor
    // whose mosaic is not filtered (the C330's, read as developed colour)
    // gets the noise reduction on the developed picture only, and there
    // Noctis must leave less than Stilla (measured 0.30 and 0.44).
    void quietModesLeaveLessGrain_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("most"); // of the grain of HQ
        QTest::addColumn<bool>("noctisQuieter");
        QTest::newRow("D30") << "raw/Canon_EOS_D30.CRW" << 0.55 << false;
        QTest::newRow("DC50") << "raw/Kodak_DC50_DC0008L.KDC" << 0.75 << false;
        QTest::newRow("C330 unfiltered mosaic") << "raw/RAW_KODAK_C330_FORMAT_NONE_YRGB.raw" << 0.55 << true;
    }
    void quietModesLeaveLessGrain()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QString, file);
        QFETCH(double, most);
        QFETCH(bool, noctisQuieter);
        QTemporaryDir dir;
        const QString input = copyInput(dir, file);
        RawFileProcessor processor;
        double grain[3] = {};
        for (int mode = 0; mode < 3; ++mode) {
            const SaveOutcome result =
                run(processor, request(input, dir.filePath(QStringLiteral("out")), OutputFormat::Dng, mode));
            QCOMPARE(result.code, 0);
            const LinearImage image = DngWriter::readPixels(result.outputFile);
            QVERIFY(!image.isNull());
            std::vector<int> steps;
            double level = 0;
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x + 1 < image.width; ++x) {
                    const uint16_t* p = image.row(y) + 3 * x;
                    steps.push_back(std::abs((int(p[3]) - int(p[4])) - (int(p[0]) - int(p[1]))) +
                                    std::abs((int(p[5]) - int(p[4])) - (int(p[2]) - int(p[1]))) +
                                    std::abs(int(p[4]) - int(p[1])));
                    level += p[1];
                }
            std::nth_element(steps.begin(), steps.begin() + long(steps.size() / 2), steps.end());
            grain[mode] = steps[steps.size() / 2] / (level / double(steps.size()));
        }
        for (int mode = 1; mode < 3; ++mode)
            QVERIFY2(grain[mode] < most * grain[0],
                     qPrintable(QStringLiteral("%1 leaves %2 of the grain of HQ")
                                    .arg(mode == 1 ? "Stilla" : "Noctis")
                                    .arg(grain[mode] / grain[0])));
        if (noctisQuieter)
            QVERIFY2(grain[2] < grain[1],
                     qPrintable(QStringLiteral("Noctis leaves %1 of the grain of HQ, Stilla %2")
                                    .arg(grain[2] / grain[0])
                                    .arg(grain[1] / grain[0])));
    }

    // The quiet modes filter on every core; the same photo must still give
    // the same picture each time it is processed.
    void quietModesGiveTheSamePictureTwice_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("Stilla") << 1;
        QTest::newRow("Noctis") << 2;
    }
    void quietModesGiveTheSamePictureTwice()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(int, mode);
        QTemporaryDir dir;
        const QString input = copyInput(dir, QStringLiteral("raw/Canon_EOS_D30.CRW"));
        RawFileProcessor processor;
        LinearImage first;
        for (int pass = 0; pass < 2; ++pass) {
            const SaveOutcome result =
                run(processor, request(input, dir.filePath("out"), OutputFormat::Dng, mode));
            QCOMPARE(result.code, 0);
            const LinearImage image = DngWriter::readPixels(result.outputFile);
            QVERIFY(!image.isNull());
            if (pass == 0) {
                first = image;
                continue;
            }
            QCOMPARE(image.width, first.width);
            QCOMPARE(image.height, first.height);
            const auto mismatch =
                std::mismatch(image.pixels.begin(), image.pixels.end(), first.pixels.begin());
            QVERIFY2(mismatch.first == image.pixels.end(),
                     qPrintable(QStringLiteral("%1 of %2 samples differ")
                                    .arg(std::inner_product(image.pixels.begin(), image.pixels.end(),
                                                            first.pixels.begin(), size_t(0), std::plus<>(),
                                                            std::not_equal_to<>()))
                                    .arg(image.pixels.size())));
        }
    }

    // The user's language changes nothing in the outputs: the decoder
    // compares maker names and reads numbers with the C library, which Qt
    // sets to the user's language (in Turkish, "NIKON" is not "Nikon").
    void outputsAreTheSameInEveryLanguage()
    {
        LUM_REQUIRE_TESTDATA();
        QTemporaryDir dir;
        const QString input = copyInput(dir, QStringLiteral("raw/RAW_NIKON_D1.NEF"));
        RawFileProcessor processor;
        QImage pictures[2];
        std::map<std::string, std::string> dngTags[2];
        for (const bool turkish : {false, true}) {
            std::unique_ptr<LumTest::LocaleScope> letters, numbers;
            if (turkish) {
                letters = std::make_unique<LumTest::LocaleScope>(LC_CTYPE, "tr_TR.UTF-8");
                numbers = std::make_unique<LumTest::LocaleScope>(LC_NUMERIC, "tr_TR.UTF-8");
                QVERIFY2(letters->isActive() && numbers->isActive(), "no Turkish locale could be made");
            }
            const QString out = dir.filePath(turkish ? QStringLiteral("tr") : QStringLiteral("c"));
            const SaveOutcome jpeg = run(processor, request(input, out, OutputFormat::Jpeg));
            QCOMPARE(jpeg.code, 0);
            pictures[turkish] = QImage(jpeg.outputFile);
            const SaveOutcome dng = run(processor, request(input, out, OutputFormat::Dng));
            QCOMPARE(dng.code, 0);
            dngTags[turkish] = readMetadata(dng.outputFile);
        }
        const double difference = LumTest::meanAbsDifference(pictures[1], pictures[0]);
        QVERIFY2(difference == 0, qPrintable(QStringLiteral("%1 levels apart").arg(difference)));
        QCOMPARE(dngTags[1].at("Exif.Image.ColorMatrix1"), dngTags[0].at("Exif.Image.ColorMatrix1"));
        QCOMPARE(dngTags[1].at("Exif.Image.Make"), dngTags[0].at("Exif.Image.Make"));
    }

    // Raws that develop to one value throughout are refused rather than saved
    // as a black photo: photosites that all read zero (a card that lost its
    // data but kept the file's layout), or a white level at or below the
    // black level (a converter's mistake), which clips every photosite.
    void flatDevelopmentFailsWithoutOutput_data()
    {
        QTest::addColumn<bool>("zeroed");
        QTest::newRow("zeroed photosites") << true;
        QTest::newRow("white level below the black level") << false;
    }

    void flatDevelopmentFailsWithoutOutput()
    {
        QFETCH(bool, zeroed);
        QTemporaryDir dir;
        const QString input = dir.filePath(QStringLiteral("flat.dng"));
        QVERIFY(LumTest::writeMosaicDng(input, 64, 64));
        TIFF* tiff = TIFFOpen(QFile::encodeName(input).constData(), "r+");
        QVERIFY(tiff);
        uint64_t* offsets = nullptr;
        const bool found = TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets) && offsets;
        const qint64 start = found ? qint64(offsets[0]) : -1;
        if (!zeroed) {
            float black = 3000;
            uint32_t white = 2000;
            TIFFSetField(tiff, TIFFTAG_BLACKLEVEL, uint16_t(1), &black);
            TIFFSetField(tiff, TIFFTAG_WHITELEVEL, uint16_t(1), &white);
            QVERIFY(TIFFRewriteDirectory(tiff));
        }
        TIFFClose(tiff);
        QVERIFY(start > 0);
        if (zeroed) {
            QFile file(input);
            QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(start));
            QCOMPARE(file.write(QByteArray(64 * 64 * 2, '\0')), qint64(64 * 64 * 2));
        }
        RawFileProcessor processor;
        for (const int format : {int(OutputFormat::Jpeg), int(OutputFormat::Dng)}) {
            const SaveOutcome result = run(processor, request(input, dir.filePath("out"), format));
            QCOMPARE(result.code, 6);
            QVERIFY(result.outputFile.isEmpty());
        }
    }

    // A photo that is there but may not be read fails as an error, with its
    // reason in the log, not as missing.
    void unreadableSourceIsNotMissing()
    {
        LUM_REQUIRE_TESTDATA();
        if (::geteuid() == 0)
            QSKIP("the superuser reads any file");
        QTemporaryDir dir;
        const QString input = copyInput(dir, QStringLiteral("raw/Apple_QuickTake100_IMAGE01.QTK"));
        QVERIFY(QFile::setPermissions(input, QFileDevice::Permissions()));
        LumTest::AppLogReader log;
        QVERIFY(log.start());
        RawFileProcessor processor;
        const SaveOutcome result = run(processor, request(input, dir.filePath("out"), OutputFormat::Jpeg));
        QCOMPARE(result.code, 6);
        const QStringList errors = log.take().filter(QRegularExpression(QStringLiteral("^E ")));
        QVERIFY2(errors.size() == 1 && errors.first().contains(input + QStringLiteral(" (")),
                 qPrintable(errors.join(QLatin1Char('\n'))));
    }

    void brokenInputsFailWithoutOutput_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("code");
        // The file's content when the test writes it; else it is a copy of the test data file.
        QTest::addColumn<QByteArray>("bytes");
        // LibRaw reports success on these, with black, white or garbage pixels.
        QTest::newRow("stripped iPhone DNG")
            << "raw/metadata-only/Apple_iPhone_IMG_1361.dng" << 6 << QByteArray();
        QTest::newRow("stripped DNG") << "raw/metadata-only/DNG.dng" << 6 << QByteArray();
        QTest::newRow("stripped CR3") << "raw/metadata-only/CanonRaw.cr3" << 6 << QByteArray();
        QTest::newRow("stripped NEF, white") << "raw/metadata-only/Nikon.nef" << 6 << QByteArray();
        QTest::newRow("stripped RW2, garbage") << "raw/metadata-only/Panasonic.rw2" << 6 << QByteArray();
        QTest::newRow("truncated ARW") << "broken/truncated_Sony_SLT-A55V.ARW" << 6 << QByteArray();
        // And the ones it refuses itself.
        QTest::newRow("stripped CRW") << "raw/metadata-only/CanonRaw.crw" << 6 << QByteArray();
        QTest::newRow("truncated CR2") << "broken/truncated_Canon_1DsMk3.CR2" << 6 << QByteArray();
        QTest::newRow("JPEG named NEF") << "broken/jpeg_named_nef_Nikon_D70s.nef" << 6 << QByteArray();
        QTest::newRow("header stub") << "broken/stub_dng_header.dng" << 6 << QByteArray();
        QTest::newRow("garbage") << "broken/garbage_368_bytes.rw2" << 6 << QByteArray();
        QTest::newRow("unsupported X3F") << "raw/unsupported/Sigma.x3f" << 6 << QByteArray();
        // LibRaw threw where nothing could catch it on these, and the saver died.
        const QByteArray whole = LumTest::compressedRaf(2, 48, QByteArray(48 * 960, '\x55'));
        QTest::newRow("compressed RAF cut short") << "DSCF0001.RAF" << 6 << whole.left(whole.size() - 1000);
        QTest::newRow("compressed RAF, blocks too short")
            << "DSCF0002.RAF" << 6 << LumTest::compressedRaf(2, 48, QByteArray(16, '\0'));
    }
    void brokenInputsFailWithoutOutput()
    {
        QFETCH(QString, file);
        QFETCH(int, code);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        QString input = dir.filePath(file);
        if (bytes.isEmpty()) {
            LUM_REQUIRE_TESTDATA();
            input = copyInput(dir, file);
        } else {
            QFile written(input);
            QVERIFY(written.open(QIODevice::WriteOnly) && written.write(bytes) == bytes.size());
        }
        const QString out = dir.filePath(QStringLiteral("out"));
        LumTest::AppLogReader log;
        QVERIFY(log.start());
        RawFileProcessor processor;
        for (const int format : {int(OutputFormat::Jpeg), int(OutputFormat::Dng)}) {
            const SaveOutcome result = run(processor, request(input, out, format));
            QCOMPARE(result.code, code);
            QVERIFY(result.outputFile.isEmpty());
            QCOMPARE(entries(out), QStringList());
            // The batch only says the photo failed: the log says why.
            const QStringList errors = log.take().filter(QRegularExpression(QStringLiteral("^E ")));
            QVERIFY2(errors.size() == 1 && errors.first().contains(input + QStringLiteral(" (")),
                     qPrintable(errors.join(QLatin1Char('\n'))));
        }
        // The photo's own output folder, made for the output, goes again;
        // one that was there stays.
        const QString own = OutputPath::defaultProcessedDirFromInput(QFileInfo(input));
        QCOMPARE(run(processor, request(input, QString(), OutputFormat::Jpeg)).code, code);
        QVERIFY(!QFileInfo::exists(own));
        QVERIFY(QDir().mkpath(own));
        QCOMPARE(run(processor, request(input, QString(), OutputFormat::Dng)).code, code);
        QVERIFY(QFileInfo(own).isDir());
    }

    void directoryPastTheEndFailsWithoutOutput()
    {
        LUM_REQUIRE_TESTDATA();
        QTemporaryDir dir;
        const QString input =
            LumTest::writeRawWithDirectoryPastTheEnd(dir.filePath(QStringLiteral("in.orf")));
        QVERIFY(!input.isEmpty());
        const QString out = dir.filePath(QStringLiteral("out"));
        RawFileProcessor processor;
        const SaveOutcome result = run(processor, request(input, out, int(OutputFormat::Dng)));
        QCOMPARE(result.code, 6);
        QCOMPARE(entries(out), QStringList());
    }

    void destinationProblemsHaveTheirCodes()
    {
        LUM_REQUIRE_TESTDATA();
        QTemporaryDir dir;
        const QString input = copyInput(dir, QStringLiteral("raw/Apple_QuickTake100_IMAGE01.QTK"));
        RawFileProcessor processor;
        // The user is only told that photos could not be saved there: each
        // refusal tells the log, in one line, which folder and why.
        LumTest::AppLogReader log;
        QVERIFY(log.start());
        const auto refusals = [&] { return log.take().filter(QRegularExpression(QStringLiteral("^E "))); };
        const auto refusal = [](const QString& folder, const QString& reason) {
            return QStringList{QStringLiteral("E Output folder ") + folder + QLatin1Char(' ') + reason};
        };
        const QString writeProtected = QStringLiteral("is write-protected");
        const QString plantedThere =
            QStringLiteral("is a link or another user's folder in a folder anyone may write in");

        const auto into = [&](const QString& source, const QString& folder) {
            SaveRequest r = request(source, QString(), OutputFormat::Jpeg);
            r.outputDir = folder;
            log.take();
            return run(processor, r).code;
        };
        // Missing input.
        QCOMPARE(into(dir.filePath("nothing.QTK"), dir.filePath("a")), 1);

        // Write-protected folder (without write bits; also for the superuser),
        // chosen or the photo's own one to be made in it.
        const QString locked = dir.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(locked));
        const QString lockedInput = locked + QStringLiteral("/IMG.QTK");
        QVERIFY(QFile::copy(input, lockedInput));
        QVERIFY(::chmod(QFile::encodeName(locked).constData(), 0555) == 0);
        QCOMPARE(into(input, locked), 4);
        QCOMPARE(refusals(), refusal(locked, writeProtected));
        QCOMPARE(into(lockedInput, QString()), 4);
        QCOMPARE(refusals(),
                 refusal(OutputPath::defaultProcessedDirFromInput(QFileInfo(lockedInput)),
                         QStringLiteral("cannot be made: ") + locked + QLatin1Char(' ') + writeProtected));
        QCOMPARE(entries(locked), QStringList{"IMG.QTK"});
        ::chmod(QFile::encodeName(locked).constData(), 0755);

        // A file where the photo's own output folder should be made.
        const QString blocked = dir.filePath(QStringLiteral("blocked"));
        QVERIFY(QDir().mkpath(blocked));
        const QString blockedInput = blocked + QStringLiteral("/IMG.QTK");
        QVERIFY(QFile::copy(input, blockedInput));
        QFile blocker(OutputPath::defaultProcessedDirFromInput(QFileInfo(blockedInput)));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QCOMPARE(into(blockedInput, QString()), 10);
        QCOMPARE(refusals(), refusal(blocker.fileName(), QStringLiteral("is not a folder")));

        // In a folder all may write in (as /tmp), the photo's own output
        // folder found there as a link, or as another user's, was put there
        // by someone else to receive the outputs.
        const QString shared = dir.filePath(QStringLiteral("shared"));
        const QString theirs = dir.filePath(QStringLiteral("theirs"));
        QVERIFY(QDir().mkpath(shared) && QDir().mkpath(theirs));
        QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
        const QString sharedInput = shared + QStringLiteral("/IMG.QTK");
        QVERIFY(QFile::copy(input, sharedInput));
        const QString planted = OutputPath::defaultProcessedDirFromInput(QFileInfo(sharedInput));
        QVERIFY(QFile::link(theirs, planted));
        QCOMPARE(into(sharedInput, QString()), 10);
        QCOMPARE(refusals(), refusal(planted, plantedThere));
        QCOMPARE(entries(theirs), QStringList());
        QVERIFY(QFile::remove(planted));
        if (::geteuid() == 0) {
            QVERIFY(QDir().mkpath(planted));
            QVERIFY(::chown(QFile::encodeName(planted).constData(), 65534, 65534) == 0);
            QCOMPARE(into(sharedInput, QString()), 10);
            QCOMPARE(refusals(), refusal(planted, plantedThere));
            QCOMPARE(entries(planted), QStringList());
            QVERIFY(QDir(planted).removeRecursively());
        }
        // One of the user's own there takes the output.
        QCOMPARE(into(sharedInput, QString()), 0);
        QCOMPARE(entries(planted).size(), 1);

        // A chosen folder that is gone: on a removable volume that is not
        // mounted, or on a share that dropped out and left its mount point,
        // where a folder made anew would hide the outputs on the local disk.
        QCOMPARE(into(input, "/media/lumetra-test-absent-volume/photos"), 5);
        QCOMPARE(refusals(), refusal(QStringLiteral("/media/lumetra-test-absent-volume/photos"),
                                     QStringLiteral("does not exist")));
        const QString mountPoint = dir.filePath(QStringLiteral("nas"));
        QVERIFY(QDir().mkpath(mountPoint));
        QCOMPARE(into(input, mountPoint + QStringLiteral("/Processed")), 5);
        QCOMPARE(entries(mountPoint), QStringList());
        QVERIFY(!QFileInfo::exists(mountPoint + QStringLiteral("/Processed")));
        // The photo's own output folder is made with its first output.
        QCOMPARE(into(input, QString()), 0);
        QCOMPARE(entries(OutputPath::defaultProcessedDirFromInput(QFileInfo(input))).size(), 1);

        // The folder removed while the photo is processed.
        const QString vanishing = dir.filePath(QStringLiteral("vanishing"));
        std::atomic_bool cancel(false);
        bool removed = false;
        const SaveOutcome gone =
            processor.process(request(input, vanishing, OutputFormat::Jpeg), cancel, [&](double) {
                if (!removed)
                    removed = QDir(vanishing).removeRecursively();
            });
        QVERIFY(removed);
        QCOMPARE(gone.code, 5);
        QVERIFY(!QFileInfo::exists(vanishing));

        // Not enough space left for the output: told before the photo is
        // developed.
        RawFileProcessor::Options tight;
        tight.reserveBytes = std::numeric_limits<qint64>::max() / 2;
        RawFileProcessor full(tight);
        double reached = 0.0;
        log.take();
        const SaveOutcome noRoom =
            full.process(request(input, dir.filePath("full"), OutputFormat::Dng), cancel,
                         [&](double percent) { reached = std::max(reached, percent); });
        QCOMPARE(noRoom.code, 3);
        const QStringList noRoomLines = refusals();
        QVERIFY2(noRoomLines.size() == 1 &&
                     QRegularExpression(
                         QStringLiteral("^E Not enough room in %1: \\d+ bytes free, about \\d+ needed$")
                             .arg(QRegularExpression::escape(dir.filePath("full"))))
                         .match(noRoomLines.first())
                         .hasMatch(),
                 qPrintable(noRoomLines.join(QLatin1Char('\n'))));
        QCOMPARE(reached, 0.0);
        QCOMPARE(entries(dir.filePath("full")), QStringList());
        // With the usual reserve, a photo whose output is told to need twice
        // the room left (a card nearly full) is refused as early.
        RawFileProcessor usual;
        SaveRequest large = request(input, dir.filePath("large"), OutputFormat::Dng);
        large.fileMpx = 2.0 * double(QStorageInfo(dir.path()).bytesAvailable()) * 4 / 6 / 1e6;
        reached = 0.0;
        const SaveOutcome noRoomForIt =
            usual.process(large, cancel, [&](double percent) { reached = std::max(reached, percent); });
        QCOMPARE(noRoomForIt.code, 3);
        QCOMPARE(reached, 0.0);
        QCOMPARE(entries(dir.filePath("large")), QStringList());
    }

    // The disk fills while the output is stored: whether its first bytes,
    // its middle or only its last ones (the end of the metadata, the JPEG's
    // end marker) do not fit, the file is reported out of space and nothing
    // is left in the folder.
    void outputCutShortFailsWithoutOutput_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<double>("share");
        QTest::addColumn<qint64>("less");
        for (const int format : {int(OutputFormat::Jpeg), int(OutputFormat::Dng)}) {
            const char* name = format == OutputFormat::Jpeg ? "JPEG" : "DNG";
            QTest::addRow("%s, last byte", name) << format << 1.0 << qint64(1);
            QTest::addRow("%s, last 4 KiB", name) << format << 1.0 << qint64(4096);
            QTest::addRow("%s, half", name) << format << 0.5 << qint64(0);
            QTest::addRow("%s, nothing", name) << format << 0.0 << qint64(0);
        }
    }
    void outputCutShortFailsWithoutOutput()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(int, format);
        QFETCH(double, share);
        QFETCH(qint64, less);
        QTemporaryDir dir;
        const QString input = copyInput(dir, QStringLiteral("raw/Apple_QuickTake100_IMAGE01.QTK"));
        QVERIFY(!input.isEmpty());
        RawFileProcessor processor;
        const SaveOutcome complete = run(processor, request(input, dir.filePath("complete"), format));
        QCOMPARE(complete.code, 0);
        const qint64 size = QFileInfo(complete.outputFile).size();
        QVERIFY(size > 4096);

        const QString out = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        SaveOutcome result;
        {
            const LumTest::FileSizeLimit limit(qint64(size * share) - less);
            QVERIFY(limit.isSet());
            result = run(processor, request(input, out, format));
        }
        QCOMPARE(result.code, int(SaveCode::NoSpaceLeft));
        QVERIFY(result.outputFile.isEmpty());
        QCOMPARE(entries(out), QStringList());

        // With room again the same file is stored whole.
        const SaveOutcome again = run(processor, request(input, out, format));
        QCOMPARE(again.code, 0);
        QCOMPARE(QFileInfo(again.outputFile).size(), size);
    }

    // A name in another encoding (Latin-1 here) reaches the saver with its
    // bytes replaced: the file is there, so it is not reported missing.
    void undecodableNameIsNotReportedMissing()
    {
        LUM_REQUIRE_TESTDATA();
        LumTest::NativeTemporaryDir dir;
        const QString copy = copyInput(dir, QStringLiteral("raw/Apple_QuickTake100_IMAGE01.QTK"));
        const QByteArray native = QFile::encodeName(dir.path()) + "/caf\xe9.QTK";
        QCOMPARE(::rename(QFile::encodeName(copy).constData(), native.constData()), 0);
        const QString input = QFile::decodeName(native);
        QVERIFY(input.contains(QChar::ReplacementCharacter));

        RawFileProcessor processor;
        const QString out = dir.filePath(QStringLiteral("out"));
        const SaveOutcome result = run(processor, request(input, out, OutputFormat::Jpeg));
        QCOMPARE(result.code, int(SaveCode::ProcessingError));
        QVERIFY(result.outputFile.isEmpty());
        QCOMPARE(entries(out), QStringList());
    }

    void existingOutputsAreNeverOverwritten()
    {
        LUM_REQUIRE_TESTDATA();
        QTemporaryDir dir;
        const QString input = copyInput(dir, QStringLiteral("raw/Apple_QuickTake100_IMAGE01.QTK"));
        const QString out = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        QFile existing(QDir(out).filePath(QStringLiteral("Apple_QuickTake100_IMAGE01.jpg")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("mine");
        existing.close();

        RawFileProcessor processor;
        const SaveOutcome first = run(processor, request(input, out, OutputFormat::Jpeg));
        const SaveOutcome second = run(processor, request(input, out, OutputFormat::Jpeg));
        QCOMPARE(QFileInfo(first.outputFile).fileName(), QStringLiteral("Apple_QuickTake100_IMAGE01_1.jpg"));
        QCOMPARE(QFileInfo(second.outputFile).fileName(), QStringLiteral("Apple_QuickTake100_IMAGE01_2.jpg"));
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), QByteArray("mine"));
    }

    // The output goes into the photo's output folder or the one chosen,
    // whatever the photo's name starts with, and never into the saver's
    // working folder: Qt reads a name starting with ':' as a resource's.
    void outputGoesIntoItsFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("chosenFolder");
        QTest::newRow("plain, photo's folder") << "IMG01.QTK" << false;
        QTest::newRow("colon, photo's folder") << ":IMG01.QTK" << false;
        QTest::newRow("colon, chosen folder") << ":IMG01.QTK" << true;
    }
    void outputGoesIntoItsFolder()
    {
        QFETCH(QString, name);
        QFETCH(bool, chosenFolder);
        LUM_REQUIRE_TESTDATA();
        QTemporaryDir dir;
        const QString input = dir.path() + QLatin1Char('/') + name;
        QVERIFY(
            QFile::copy(LumTest::testDataFile(QStringLiteral("raw/Apple_QuickTake100_IMAGE01.QTK")), input));
        const QString working = dir.filePath(QStringLiteral("working"));
        QVERIFY(QDir().mkpath(working));
        const QString out = chosenFolder ? dir.filePath(QStringLiteral("out")) : QString();
        const QString folder = chosenFolder ? out : dir.filePath(QStringLiteral("Orvo"));
        const QString output = QFileInfo(input).completeBaseName() + QStringLiteral(".jpg");

        RawFileProcessor processor;
        const QString startFolder = QDir::currentPath();
        QVERIFY(QDir::setCurrent(working));
        const SaveOutcome result = run(processor, request(input, out, OutputFormat::Jpeg));
        QVERIFY(QDir::setCurrent(startFolder));
        QCOMPARE(result.code, int(SaveCode::Success));
        QCOMPARE(result.outputFile, folder + QLatin1Char('/') + output);
        QCOMPARE(entries(folder), QStringList{output});
        QCOMPARE(entries(working), QStringList());
    }

    // The picture comes from one reading of the source and its metadata from
    // another: a source replaced in between under its name (a sync tool, a
    // card copied again) fails the photo rather than giving an output with
    // another photo's camera and date.
    void sourceReplacedWhileProcessedFails()
    {
        LUM_REQUIRE_TESTDATA();
        QTemporaryDir dir;
        const QString input = copyInput(dir, QStringLiteral("raw/RAW_NIKON_D1.NEF"));
        const QString other = dir.filePath(QStringLiteral("other.CRW"));
        QVERIFY(
            QFile::copy(LumTest::testDataFile(QStringLiteral("raw/Canon_PowerShot_G2_CRW_0304.CRW")), other));
        const QString out = dir.filePath(QStringLiteral("out"));
        RawFileProcessor processor;
        std::atomic_bool cancel(false);
        bool replaced = false;
        const SaveOutcome result =
            processor.process(request(input, out, OutputFormat::Jpeg), cancel, [&](double percent) {
                if (percent >= 60 && !replaced)
                    replaced = ::rename(QFile::encodeName(other).constData(),
                                        QFile::encodeName(input).constData()) == 0;
            });
        QVERIFY(replaced);
        QCOMPARE(result.code, 6);
        QVERIFY(result.outputFile.isEmpty());
        QCOMPARE(entries(out), QStringList());
    }

    void cancelLeavesNothing()
    {
        LUM_REQUIRE_TESTDATA();
        QTemporaryDir dir;
        const QString input = copyInput(dir, QStringLiteral("raw/Kodak_DC50_DC0008L.KDC"));
        const QString out = dir.filePath(QStringLiteral("out"));
        RawFileProcessor processor;
        LumTest::AppLogReader log;
        QVERIFY(log.start());
        const auto decodeErrors = [&] { return log.take().filter(QStringLiteral("Cannot decode")); };
        std::atomic_bool cancel(false);
        int calls = 0;
        // Cancel as soon as the decoder reports its first progress.
        const SaveOutcome result =
            processor.process(request(input, out, OutputFormat::Dng, 2), cancel, [&](double) {
                ++calls;
                cancel = true;
            });
        QCOMPARE(result.code, 7);
        QVERIFY(calls > 0);
        QCOMPARE(entries(out), QStringList());

        cancel = false;
        const SaveOutcome own = processor.process(request(input, QString(), OutputFormat::Jpeg, 2), cancel,
                                                  [&](double) { cancel = true; });
        QCOMPARE(own.code, 7);
        QVERIFY(!QFileInfo::exists(OutputPath::defaultProcessedDirFromInput(QFileInfo(input))));
        // A cancel is the user's doing, not a file the decoder failed on;
        // a damaged file still is.
        QCOMPARE(decodeErrors(), QStringList());
        const QString damaged = copyInput(dir, QStringLiteral("broken/truncated_Sony_SLT-A55V.ARW"));
        QCOMPARE(run(processor, request(damaged, out, OutputFormat::Jpeg)).code, 6);
        QCOMPARE(decodeErrors().size(), 1);
    }
};

LUM_TEST_GUILESS_MAIN(tst_RawFileProcessor)
#include "tst_RawFileProcessor.moc"

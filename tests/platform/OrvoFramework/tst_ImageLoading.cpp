#include "support/DngFixture.h"
#include "support/FrameworkLog.h"
#include "support/ImageCompare.h"
#include "support/LocaleScope.h"
#include "support/NativeTemporaryDir.h"
#include "support/ProcessCounters.h"
#include "support/RafFixture.h"
#include "support/TestData.h"
#include "support/TestMain.h"
#include "support/TimeZone.h"

#include <OrvoFramework/Dictionary.h>
#include <OrvoFramework/Exif.h>
#include <OrvoFramework/GuardedLibRaw.h>
#include <OrvoFramework/Image.h>
#include <OrvoFramework/Progress.h>
#include <OrvoFramework/RawOrientation.h>
#include <OrvoFramework/Value.h>
#include <OrvoFramework/private/AreaScaler.h>

#include <UtilsDllLumetrav1/FileUtils.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtEndian>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

using namespace Orvo;

namespace {

/// Numbers in a TIFF's bytes, read and written in the file's byte order.
struct TiffBytes
{
    explicit TiffBytes(QByteArray& bytes) : bytes(bytes), big(bytes.startsWith(QByteArray("MM\0*", 4))) {}
    uchar* at(qint64 offset) const { return reinterpret_cast<uchar*>(bytes.data()) + offset; }
    quint16 u16(qint64 offset) const
    {
        return big ? qFromBigEndian<quint16>(at(offset)) : qFromLittleEndian<quint16>(at(offset));
    }
    quint32 u32(qint64 offset) const
    {
        return big ? qFromBigEndian<quint32>(at(offset)) : qFromLittleEndian<quint32>(at(offset));
    }
    void put16(qint64 offset, quint16 value) const
    {
        big ? qToBigEndian(value, at(offset)) : qToLittleEndian(value, at(offset));
    }
    void put32(qint64 offset, quint32 value) const
    {
        big ? qToBigEndian(value, at(offset)) : qToLittleEndian(value, at(offset));
    }
    QByteArray& bytes;
    const bool big;
};

/// Writes `value` over the first directory's orientation of a TIFF (libtiff
/// refuses to store values outside 1 to 8), as a LONG when `asLong`.
bool storeOrientation(const QString& path, quint32 value, bool asLong = false)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    const TiffBytes tiff(bytes);
    if ((!tiff.big && !bytes.startsWith(QByteArray("II*\0", 4))) || bytes.size() < 8)
        return false;
    const qint64 ifd0 = tiff.u32(4);
    if (ifd0 + 2 > bytes.size())
        return false;
    for (int i = 0, entries = tiff.u16(int(ifd0)); i < entries && ifd0 + 2 + 12 * (i + 1) <= bytes.size();
         ++i) {
        const int entry = int(ifd0) + 2 + 12 * i;
        if (tiff.u16(entry) != 274)
            continue;
        tiff.put16(entry + 2, asLong ? 4 : 3);
        if (asLong)
            tiff.put32(entry + 8, value);
        else
            tiff.put16(entry + 8, quint16(value));
        return file.seek(0) && file.write(bytes) == bytes.size();
    }
    return false;
}

/// `bytes`, a TIFF-based raw, with the first entry of `tag` in its
/// directories (the chain from the header, sub-directories, the EXIF
/// directory) made to hold `count` values of `type`; when `pastTheEnd`, its
/// data starts 4 bytes before the file's end, so that it runs past it. A tag
/// the file lacks takes over the Software entry. Empty when neither is there.
QByteArray withEntry(QByteArray bytes, quint16 tag, quint16 type, quint32 count, bool pastTheEnd)
{
    const TiffBytes tiff(bytes);
    qint64 found = -1, software = -1;
    std::vector<qint64> pending{tiff.u32(4)};
    for (int walked = 0; !pending.empty() && walked < 16 && found < 0; ++walked) {
        const qint64 directory = pending.back();
        pending.pop_back();
        if (directory <= 0 || directory + 2 > bytes.size())
            continue;
        const int entries = tiff.u16(directory);
        for (int i = 0; i < entries && directory + 2 + 12 * (i + 1) <= bytes.size(); ++i) {
            const qint64 entry = directory + 2 + 12 * i;
            if (tiff.u16(entry) == tag && found < 0)
                found = entry;
            if (tiff.u16(entry) == 0x131 && software < 0)
                software = entry;
            if (tiff.u16(entry) == 0x8769 || (tiff.u16(entry) == 0x14a && tiff.u32(entry + 4) == 1))
                pending.push_back(tiff.u32(entry + 8));
        }
        if (directory + 6 + 12 * entries <= bytes.size())
            pending.push_back(tiff.u32(directory + 2 + 12 * entries));
    }
    const qint64 entry = found >= 0 ? found : software;
    if (entry < 0)
        return QByteArray();
    tiff.put16(entry, tag);
    tiff.put16(entry + 2, type);
    tiff.put32(entry + 4, count);
    if (pastTheEnd)
        tiff.put32(entry + 8, quint32(bytes.size() - 4));
    return bytes;
}

/// How an orientation test lays out its raw.
enum RawLayout
{
    kMosaicOnly,
    kRawInSubDirectory,
    kOlympusMagic,
    kBigEndianLong
};

/// Writes a small raw laid out as cameras and converters commonly do: a
/// reduced RGB preview in the first directory, with the camera's tags, and
/// the mosaic in a sub-directory. Either directory's orientation tag is left
/// out when 0.
bool writeRawWithSubDirectory(const QString& path, int firstOrientation, int rawOrientation)
{
    constexpr int kWidth = 64, kHeight = 48;
    TIFF* tiff = TIFFOpen(path.toUtf8().constData(), "wl");
    if (!tiff)
        return false;
    static const unsigned char dngVersion[] = {1, 4, 0, 0};
    static const float colorMatrix[] = {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f};
    static const float neutral[] = {1.f, 1.f, 1.f};
    uint64_t subDirectory = 0;
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth / 4);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight / 4);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kHeight / 4);
    if (firstOrientation > 0)
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, firstOrientation);
    TIFFSetField(tiff, TIFFTAG_MAKE, "Orvo");
    TIFFSetField(tiff, TIFFTAG_MODEL, "Test Body");
    TIFFSetField(tiff, TIFFTAG_DNGVERSION, dngVersion);
    TIFFSetField(tiff, TIFFTAG_UNIQUECAMERAMODEL, "Test Body");
    TIFFSetField(tiff, TIFFTAG_COLORMATRIX1, 9, colorMatrix);
    TIFFSetField(tiff, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    TIFFSetField(tiff, TIFFTAG_SUBIFD, 1, &subDirectory);
    std::vector<uchar> preview(kWidth / 4 * 3, 128);
    bool ok = true;
    for (int y = 0; y < kHeight / 4 && ok; ++y)
        ok = TIFFWriteScanline(tiff, preview.data(), uint32_t(y), 0) >= 0;
    ok = ok && TIFFWriteDirectory(tiff) == 1;
    if (ok) {
        static const uint16_t patternSize[] = {2, 2};
        static const uint8_t pattern[] = {0, 1, 1, 2};
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kHeight);
        TIFFSetField(tiff, TIFFTAG_CFAREPEATPATTERNDIM, patternSize);
        TIFFSetField(tiff, TIFFTAG_CFAPATTERN, 4, pattern);
        if (rawOrientation > 0)
            TIFFSetField(tiff, TIFFTAG_ORIENTATION, rawOrientation);
        std::vector<quint16> row(kWidth);
        for (int y = 0; y < kHeight && ok; ++y) {
            for (int x = 0; x < kWidth; ++x)
                row[size_t(x)] = quint16(4096 + 60000 * ((x + y) % 17) / 17);
            ok = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) >= 0;
        }
    }
    TIFFClose(tiff);
    return ok;
}

/// Releases a framework image when the test scope ends.
struct ImageRef
{
    explicit ImageRef(Image* image = nullptr) : image(image) {}
    ~ImageRef()
    {
        if (image)
            image->Release();
    }
    Image* operator->() const { return image; }
    explicit operator bool() const { return image != nullptr; }
    Image* image;
};

const Dictionary& fullOptions()
{
    static const Dictionary options{{kImageLoadOptionEXIFData, true}, {kImageLoadOptionEXIFMakerNote, true}};
    return options;
}

QSize sizeOf(const Image* image)
{
    int width = 0, height = 0;
    image->GetSize(width, height);
    return QSize(width, height);
}

class CancelAlways : public Testable
{
public:
    bool Test() override { return true; }
};

/// Files whose pixels cannot be had: stripped, cut short, fuzzed, mislabelled
/// garbage. Every load of pixels must answer with a refusal.
QStringList filesWithoutPixels()
{
    QStringList files;
    for (const QString& folder :
         {QStringLiteral("broken"), QStringLiteral("raw/metadata-only"), QStringLiteral("raw/unsupported")}) {
        const QDir dir(LumTest::testDataFile(folder));
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
            files << folder + QLatin1Char('/') + name;
    }
    // Decodable images with a damaged EXIF block or a misleading name.
    files.removeAll(QStringLiteral("broken/exifr_broken1.jpg"));
    files.removeAll(QStringLiteral("broken/jpeg_named_nef_Nikon_D70s.nef"));
    return files;
}

/// "<model> <preview width>" of a small load, for comparing runs.
QString describeSmallLoad(const QString& file)
{
    LoadStatus status;
    ImageRef image(
        LoadSmallImage(LumTest::testDataFile(file).toStdString(), -1, fullOptions(), status, nullptr));
    if (!image || !image->GetExif())
        return QStringLiteral("failed: ") + QString::fromStdString(status.message);
    return QString::fromStdString(image->GetExif()->GetValue(Exif::kMetaDataModelKey).AsString()) +
           QLatin1Char(' ') + QString::number(image->GetPixels().width());
}

/// The file's original date as its EXIF gives it; empty when unreadable.
QString originalDate(const QString& file)
{
    LoadStatus status;
    ImageRef info(LoadInfoImage(LumTest::testDataFile(file).toStdString(), -1, fullOptions(), status));
    if (!info || !info->GetExif())
        return QString();
    return QString::fromStdString(info->GetExif()->GetValue(Exif::kMetaDataDateTimeOriginalKey).AsString());
}

/// A copy of the D1 raw in `dir` whose EXIF entry starting with `tag` (its
/// tag and type, big-endian) is changed by `edit`, given the file's bytes,
/// where the entry starts and where its value lies; empty when it fails.
QString editedD1(const QTemporaryDir& dir, const QByteArray& tag,
                 const std::function<void(QByteArray& bytes, int entry, int offset)>& edit)
{
    const QString path = dir.filePath(QStringLiteral("D1.NEF"));
    QFile::remove(path);
    // A copy keeps the mode of the test files, which may be read-only.
    if (!QFile::copy(LumTest::testDataFile("raw/RAW_NIKON_D1.NEF"), path) ||
        !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner))
        return QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return QString();
    QByteArray bytes = file.readAll();
    const int entry = bytes.indexOf(tag);
    if (entry <= 0)
        return QString();
    edit(bytes, entry, int(qFromBigEndian<quint32>(bytes.constData() + entry + 8)));
    return file.seek(0) && file.write(bytes) == bytes.size() ? path : QString();
}

/// A Fujifilm compressed raw of two sound blocks, large enough to develop.
QByteArray wholeCompressedRaf()
{
    return LumTest::compressedRaf(2, 516, QByteArray(516 * 960, '\x55'));
}

/// What LibRaw, or our guarded kind of it, unpacks from `bytes`: the return
/// code, the count of data errors, and the photosites.
QString unpacked(LibRaw& raw, QByteArray bytes)
{
    int code = raw.open_buffer(bytes.data(), size_t(bytes.size()));
    if (code == LIBRAW_SUCCESS)
        code = raw.unpack();
    const libraw_rawdata_t& data = raw.imgdata.rawdata;
    const QByteArray photosites = code == LIBRAW_SUCCESS && data.raw_image
                                      ? QByteArray(reinterpret_cast<const char*>(data.raw_image),
                                                   int(data.sizes.raw_width) * int(data.sizes.raw_height) * 2)
                                      : QByteArray();
    return QStringLiteral("code %1, %2 data errors, %3x%4 photosites %5")
        .arg(code)
        .arg(raw.error_count())
        .arg(data.sizes.raw_width)
        .arg(data.sizes.raw_height)
        .arg(QString::fromLatin1(QCryptographicHash::hash(photosites, QCryptographicHash::Sha1).toHex()));
}

} // namespace

/// Real camera files through the framework's loads: metadata, embedded
/// previews, full decodes, and refusals of everything broken.
class tst_ImageLoading : public QObject
{
    Q_OBJECT

private slots:
    // A picture whose metadata cannot be read still loads, without it; the
    // log says why the photo then has no orientation or exposure.
    void unreadableMetadataIsLogged()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bad exif.jpg"));
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "JPEG"));
        // An EXIF segment whose TIFF header names no byte order.
        const QByteArray payload = QByteArray("Exif\0\0XX\0\x2a", 10) + QByteArray(40, '\xff');
        QByteArray segment("\xff\xe1", 2);
        segment.append(char((payload.size() + 2) >> 8))
            .append(char((payload.size() + 2) & 0xff))
            .append(payload);
        jpeg.insert(2, segment);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size());
        file.close();

        LumTest::frameworkLogLines().clear();
        SetLoggingToUseCallback(&LumTest::recordFrameworkLine);
        LoadStatus status;
        ImageRef loaded(
            LoadSmallImage(QFile::encodeName(path).toStdString(), -1, fullOptions(), status, nullptr));
        ResetToDefaultLogger();
        QVERIFY2(loaded, status.message.c_str());
        QCOMPARE(sizeOf(loaded.image), QSize(64, 48));
        QVERIFY(!loaded->GetExif());
        const QByteArray warning = "No metadata read from " + QFile::encodeName(path) + ": ";
        const auto warned = [&](const LumTest::FrameworkLogLine& line) {
            return line.level == kLogWarning && line.module == "Image" && line.text.startsWith(warning);
        };
        const std::vector<LumTest::FrameworkLogLine>& lines = LumTest::frameworkLogLines();
        QVERIFY2(std::count_if(lines.begin(), lines.end(), warned) == 1,
                 LumTest::frameworkLogTexts().join('\n').constData());
    }

    void raws_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("maker");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("date");    // empty: the file has none
        QTest::addColumn<int>("iso");         // -1: not checked (absent from the EXIF)
        QTest::addColumn<double>("exposure"); // seconds; 0: not recorded
        QTest::addColumn<double>("aperture");
        QTest::addColumn<QSize>("fullSize");
        QTest::addColumn<QSize>("smallSize");

        QTest::newRow("QuickTake 320") << "raw/Apple_QuickTake100_IMAGE01.QTK"
                                       << "Apple"
                                       << "QuickTake 100"
                                       << "" << -1 << 0.0 << 0.0 << QSize(320, 240) << QSize(160, 120);
        QTest::newRow("QuickTake 640") << "raw/Apple_QuickTake100_Image__2.qtk"
                                       << "Apple"
                                       << "QuickTake 100"
                                       << "" << -1 << 0.0 << 0.0 << QSize(640, 480) << QSize(320, 240);
        QTest::newRow("Magic Lantern DNG") << "raw/Canon_550D_MagicLantern_colorchart.dng"
                                           << "Canon"
                                           << "Canon EOS Kiss X4"
                                           << "" << 0 << 0.0 << 0.0 << QSize(1734, 1156) << QSize(867, 578);
        QTest::newRow("lossy DNG") << "raw/Canon_EOS_6D_lossy_reduced.dng"
                                   << "Canon"
                                   << "Canon EOS 6D"
                                   << "2019:06:06 07:29:51" << 1000 << 1.0 / 60 << 5.6 << QSize(1224, 816)
                                   << QSize(1024, 683);
        QTest::newRow("D30 CRW") << "raw/Canon_EOS_D30.CRW"
                                 << "Canon"
                                 << "Canon EOS D30"
                                 << "2018:01:01 13:03:32" << 100 << 5.0 << 5.7 << QSize(2176, 1448)
                                 << QSize(1440, 960);
        QTest::newRow("G2 CRW") << "raw/Canon_PowerShot_G2_CRW_0304.CRW"
                                << "Canon"
                                << "Canon PowerShot G2"
                                << "2022:01:20 08:13:24" << 50 << 1.0 / 52 << 3.9 << QSize(2312, 1720)
                                << QSize(640, 480);
        QTest::newRow("DC120 KDC") << "raw/Kodak_DC120_P003908.KDC"
                                   << "Eastman Kodak Company"
                                   << "Kodak DC120 ZOOM Digital Camera"
                                   << "1994:01:02 15:52:32" << -1 << 1.0 / 275 << 4.0 << QSize(1301, 976)
                                   << QSize(80, 60);
        QTest::newRow("DC50 KDC") << "raw/Kodak_DC50_DC0008L.KDC"
                                  << "Eastman Kodak Company"
                                  << "Kodak Digital Science DC50 Zoom Camera"
                                  << "1994:01:01 14:38:26" << -1 << 1.0 / 43 << 2.5 << QSize(768, 512)
                                  << QSize(96, 64);
        QTest::newRow("C330") << "raw/RAW_KODAK_C330_FORMAT_NONE_YRGB.raw"
                              << "Kodak"
                              << "C330"
                              << "" << -1 << 0.0 << 0.0 << QSize(1216, 912) << QSize(1216, 912);
        QTest::newRow("D1 NEF") << "raw/RAW_NIKON_D1.NEF"
                                << "NIKON CORPORATION"
                                << "NIKON D1"
                                << "2000:11:19 13:01:50" << 200 << 1.0 / 250 << 7.6 << QSize(2012, 1324)
                                << QSize(160, 104);
        QTest::newRow("no maker DNG") << "raw/synthetic_emubayer_no_make.dng"
                                      << ""
                                      << ""
                                      << "" << -1 << 0.0 << 0.0 << QSize(1024, 1024) << QSize(512, 512);
    }
    void raws()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QString, file);
        QFETCH(QString, maker);
        QFETCH(QString, model);
        QFETCH(QString, date);
        QFETCH(int, iso);
        QFETCH(double, exposure);
        QFETCH(double, aperture);
        QFETCH(QSize, fullSize);
        QFETCH(QSize, smallSize);
        const std::string path = LumTest::testDataFile(file).toStdString();

        LoadStatus status;
        ImageRef info(LoadInfoImage(path, -1, fullOptions(), status));
        QVERIFY2(info, status.message.c_str());
        QCOMPARE(sizeOf(info.image), fullSize);
        QVERIFY(info->GetPixels().isNull());

        const std::shared_ptr<const Exif> exif = info->GetExif();
        QVERIFY(exif);
        QCOMPARE(QString::fromStdString(exif->GetValue(Exif::kMetaDataMakerKey).AsString()), maker);
        QCOMPARE(QString::fromStdString(exif->GetValue(Exif::kMetaDataModelKey).AsString()), model);
        // The capture date: the first of the date tags the file has, in the
        // order the browser reads them.
        QString taken;
        for (const char* key : {Exif::kMetaDataDateTimeOriginalKey, Exif::kMetaDataDateTimeDigitalizedKey,
                                Exif::kMetaDataDateTimeKey}) {
            if (taken.isEmpty())
                taken = QString::fromStdString(exif->GetValue(key).AsString());
        }
        QCOMPARE(taken, date);
        if (iso >= 0)
            QCOMPARE(int(exif->GetValue(Exif::kMetaDataIsoSpeedRatingKey).AsUInt()), iso);
        // EXIF shows exposure values rounded (1/52 s, f/5.7); allow that much.
        auto near = [](double actual, double expected) {
            return expected == 0 ? actual == 0 : std::abs(actual - expected) <= expected * 0.04;
        };
        QVERIFY2(near(exif->GetValue(Exif::kMetaDataExposureTimeKey).AsDouble(), exposure),
                 qPrintable(QString::number(exif->GetValue(Exif::kMetaDataExposureTimeKey).AsDouble())));
        QVERIFY2(near(exif->GetValue(Exif::kMetaDataApertureKey).AsDouble(), aperture),
                 qPrintable(QString::number(exif->GetValue(Exif::kMetaDataApertureKey).AsDouble())));
        QCOMPARE(exif->GetValue(Exif::kMetaDataOrientationKey).AsUInt(), 1u);
        QVERIFY(exif->GetValue(Exif::kMetaDataOrvoIsRawKey).AsBool() !=
                IsLinearDngImage(exif->GetInternalExif()));

        ImageRef small(LoadSmallImage(path, -1, fullOptions(), status, nullptr));
        QVERIFY2(small, status.message.c_str());
        QCOMPARE(small->GetPixels().size(), smallSize);
        QCOMPARE(sizeOf(small.image), fullSize);

        Progress progress;
        ImageRef full(LoadFullImage(path, -1, Dictionary(), status, &progress));
        QVERIFY2(full, status.message.c_str());
        QCOMPARE(full->GetPixels().size(), fullSize);
        QCOMPARE(full->GetPixels().format(), QImage::Format_RGB888);
        QVERIFY(!full->GetExif());
    }

    // A small load asked for a reduced preview decodes a JPEG preview at
    // 1/2, 1/4 or 1/8 of its size, never below the side asked for, and the
    // picture is the whole preview's, only smaller.
    void reducedPreview_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("side");
        QTest::addColumn<QSize>("size");
        QTest::newRow("D30 CRW, a quarter") << "raw/Canon_EOS_D30.CRW" << 300 << QSize(360, 240);
        QTest::newRow("D30 CRW, an eighth") << "raw/Canon_EOS_D30.CRW" << 100 << QSize(180, 120);
        QTest::newRow("D30 CRW, whole") << "raw/Canon_EOS_D30.CRW" << 1000 << QSize(1440, 960);
        QTest::newRow("G2 CRW, a half") << "raw/Canon_PowerShot_G2_CRW_0304.CRW" << 300 << QSize(320, 240);
        QTest::newRow("lossy DNG, odd height")
            << "raw/Canon_EOS_6D_lossy_reduced.dng" << 300 << QSize(512, 342);
        QTest::newRow("D1 NEF, smaller than asked") << "raw/RAW_NIKON_D1.NEF" << 300 << QSize(160, 104);
    }
    void reducedPreview()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QString, file);
        QFETCH(int, side);
        QFETCH(QSize, size);
        const std::string path = LumTest::testDataFile(file).toStdString();
        LoadStatus status;
        ImageRef whole(LoadSmallImage(path, -1, fullOptions(), status, nullptr));
        QVERIFY2(whole, status.message.c_str());
        Dictionary options = fullOptions();
        options.SetValueForKey(kImageLoadOptionReducedPreviewSide, side);
        ImageRef reduced(LoadSmallImage(path, -1, options, status, nullptr));
        QVERIFY2(reduced, status.message.c_str());
        QCOMPARE(reduced->GetPixels().size(), size);
        QCOMPARE(reduced->GetPixels().format(), QImage::Format_RGB888);
        QCOMPARE(sizeOf(reduced.image), sizeOf(whole.image));
        QVERIFY(reduced->GetExif());

        // The same picture: the whole preview brought to the same size
        // differs from it by little more than the scaling does.
        const QImage expected = whole->GetPixels()
                                    .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_RGB888);
        const double difference = LumTest::meanAbsDifference(reduced->GetPixels(), expected);
        QVERIFY2(difference < 4.0, qPrintable(QString::number(difference)));
    }

    // A thumbnail has the photo's shape, also where the camera embedded a
    // preview of another (a 4:3 one holding a 3:2 photo between black bars),
    // and shows the photo to its edges.
    void smallImageHasPhotosShape_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("reducedSide");
        QTest::newRow("D1 NEF, 4:3 preview") << "raw/RAW_NIKON_D1.NEF" << 0;
        QTest::newRow("D1 NEF, 4:3 preview, reduced") << "raw/RAW_NIKON_D1.NEF" << 700;
        QTest::newRow("D30 CRW") << "raw/Canon_EOS_D30.CRW" << 700;
    }
    void smallImageHasPhotosShape()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QString, file);
        QFETCH(int, reducedSide);
        Dictionary options = fullOptions();
        if (reducedSide > 0) {
            options.SetValueForKey(kImageLoadOptionReducedPreviewSide, reducedSide);
            options.SetValueForKey(kImageLoadOptionFitSide, reducedSide);
            options.SetValueForKey(kImageLoadOptionEXIFFromRawHeaders, true);
        }
        LoadStatus status;
        ImageRef small(
            LoadSmallImage(LumTest::testDataFile(file).toStdString(), -1, options, status, nullptr));
        QVERIFY2(small, status.message.c_str());
        const QSize photo = sizeOf(small.image), pixels = small->GetPixels().size();
        const double ratio =
            (double(pixels.width()) / pixels.height()) / (double(photo.width()) / photo.height());
        QVERIFY2(std::abs(ratio - 1) < 0.02, qPrintable(QStringLiteral("%1x%2 pixels of a %3x%4 photo")
                                                            .arg(pixels.width())
                                                            .arg(pixels.height())
                                                            .arg(photo.width())
                                                            .arg(photo.height())));
        const QImage picture = small->GetPixels().convertToFormat(QImage::Format_Grayscale8);
        for (const int row : {0, picture.height() - 1}) {
            const uchar* line = picture.constScanLine(row);
            const double mean = std::accumulate(line, line + picture.width(), 0.0) / picture.width();
            QVERIFY2(mean > 16, qPrintable(QStringLiteral("row %1 is black").arg(row)));
        }
    }

    // A thumbnail's load: the decoded picture comes out within the side asked
    // for, in 32-bit pixels, as the picture's area average to that size.
    void fitSide_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("reducedSide");
        QTest::addColumn<int>("side");
        QTest::addColumn<QSize>("size");
        QTest::newRow("D30 CRW, reduced preview")
            << "raw/Canon_EOS_D30.CRW" << 700 << 700 << QSize(700, 466);
        QTest::newRow("lossy DNG") << "raw/Canon_EOS_6D_lossy_reduced.dng" << 700 << 700 << QSize(700, 466);
        QTest::newRow("G2 CRW, fits already")
            << "raw/Canon_PowerShot_G2_CRW_0304.CRW" << 700 << 700 << QSize(640, 480);
        QTest::newRow("D1 NEF, bitmap preview") << "raw/RAW_NIKON_D1.NEF" << 0 << 100 << QSize(100, 65);
        QTest::newRow("JPEG, stored upright")
            << "jpeg/orientation/Landscape_6.jpg" << 0 << 300 << QSize(200, 300);
    }
    void fitSide()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QString, file);
        QFETCH(int, reducedSide);
        QFETCH(int, side);
        QFETCH(QSize, size);
        const std::string path = LumTest::testDataFile(file).toStdString();
        Dictionary options = fullOptions();
        if (reducedSide > 0)
            options.SetValueForKey(kImageLoadOptionReducedPreviewSide, reducedSide);
        LoadStatus status;
        ImageRef decoded(LoadSmallImage(path, -1, options, status, nullptr));
        QVERIFY2(decoded, status.message.c_str());
        options.SetValueForKey(kImageLoadOptionFitSide, side);
        ImageRef fitted(LoadSmallImage(path, -1, options, status, nullptr));
        QVERIFY2(fitted, status.message.c_str());
        QCOMPARE(fitted->GetPixels().size(), size);
        QCOMPARE(fitted->GetPixels().format(), QImage::Format_RGB32);
        QCOMPARE(sizeOf(fitted.image), sizeOf(decoded.image));
        QVERIFY(fitted->GetExif());

        QImage expected = decoded->GetPixels();
        if (expected.size() != size)
            expected = LumTest::areaAverage(expected.convertToFormat(QImage::Format_RGB32), size);
        const double difference = LumTest::meanAbsDifference(fitted->GetPixels(), expected);
        QVERIFY2(difference >= 0 && difference < 0.1, qPrintable(QString::number(difference)));
    }

    // The fit's own reduction gives each new pixel the mean of the old ones
    // under it: fine patterns average out instead of turning into moiré,
    // sides and odd sizes included.
    void areaReduction_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QSize>("size");
        LoadStatus status;
        for (const char* file : {"raw/Canon_EOS_D30.CRW", "raw/Canon_EOS_6D_lossy_reduced.dng"}) {
            Dictionary options = fullOptions();
            options.SetValueForKey(kImageLoadOptionReducedPreviewSide, 700);
            ImageRef preview(
                LoadSmallImage(LumTest::testDataFile(file).toStdString(), -1, options, status, nullptr));
            const QImage pixels =
                preview ? preview->GetPixels().convertToFormat(QImage::Format_RGB32) : QImage();
            QTest::newRow(file) << pixels << pixels.size().scaled(700, 700, Qt::KeepAspectRatio);
        }
        QImage checks(301, 199, QImage::Format_RGB32);
        for (int y = 0; y < checks.height(); ++y)
            for (int x = 0; x < checks.width(); ++x)
                checks.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 40, 200));
        QTest::newRow("checks, by two thirds") << checks << QSize(204, 135);
        QTest::newRow("checks, nearly by three") << checks << QSize(101, 67);
        QTest::newRow("checks, by seven and a half") << checks << QSize(40, 26);
        QTest::newRow("checks, one side kept") << checks << QSize(301, 100);
        QTest::newRow("checks, to one pixel") << checks.copy(0, 0, 3, 3) << QSize(1, 1);
        QImage ramp(9, 7, QImage::Format_RGB32);
        for (int y = 0; y < ramp.height(); ++y)
            for (int x = 0; x < ramp.width(); ++x)
                ramp.setPixel(x, y, qRgb(x * 31, y * 42, 255 - x * y * 4));
        QTest::newRow("ramp, odd sizes") << ramp << QSize(4, 3);
        QImage white(1000, 700, QImage::Format_RGB32);
        white.fill(Qt::white);
        QTest::newRow("white, nearly by eight") << white << QSize(126, 88);
    }
    void areaReduction()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QImage, image);
        QFETCH(QSize, size);
        QVERIFY(!image.isNull());
        const QImage reduced = AreaScaler::reduced(image, size);
        QCOMPARE(reduced.size(), size);
        QCOMPARE(reduced.format(), QImage::Format_RGB32);
        const QImage expected = LumTest::areaAverage(image, size);
        QVERIFY2(LumTest::largestDifference(reduced, expected) <= 1,
                 qPrintable(QString::number(LumTest::largestDifference(reduced, expected))));
        const double difference = LumTest::meanAbsDifference(reduced, expected);
        QVERIFY2(difference < 0.05, qPrintable(QString::number(difference)));
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                QCOMPARE(qAlpha(reduced.pixel(x, y)), 255);
    }

    // What the reduction does not take is left to Qt's scaling.
    void areaReductionRefusals_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QSize>("size");
        QImage rgb32(90, 60, QImage::Format_RGB32);
        rgb32.fill(Qt::gray);
        QTest::newRow("a side that grows") << rgb32 << QSize(60, 61);
        QTest::newRow("more than eightfold") << rgb32 << QSize(11, 40);
        QTest::newRow("no pixels asked for") << rgb32 << QSize(0, 20);
        QTest::newRow("24-bit pixels") << rgb32.convertToFormat(QImage::Format_RGB888) << QSize(60, 40);
        QTest::newRow("transparency") << rgb32.convertToFormat(QImage::Format_ARGB32) << QSize(60, 40);
    }
    void areaReductionRefusals()
    {
        QFETCH(QImage, image);
        QFETCH(QSize, size);
        QVERIFY(AreaScaler::reduced(image, size).isNull());
    }

    // The header reading gives the orientation the full reading gives,
    // which is the first directory's tag as stored: thumbnails, previews and
    // outputs are turned alike. The decoder's flip may come from another
    // directory, keeps the tag's lowest three bits (a stored 0, no
    // orientation, is 8 to it) and reads the high half of a big-endian LONG;
    // it stands only where the first directory has no tag.
    void orientationFromRawHeaders_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("rawStored");
        QTest::addColumn<int>("orientation");
        for (int orientation = 0; orientation <= 8; ++orientation)
            QTest::addRow("%d", orientation) << int(kMosaicOnly) << orientation << 0 << orientation;
        // Values that name no orientation turn nothing.
        for (int stored : {9, 10, 11, 12, 14, 16})
            QTest::addRow("%d", stored) << int(kMosaicOnly) << stored << 0 << 0;
        // A photo manager turned the first directory only.
        QTest::newRow("first 6, raw 1") << int(kRawInSubDirectory) << 6 << 1 << 6;
        QTest::newRow("first 6, raw none") << int(kRawInSubDirectory) << 6 << 0 << 6;
        QTest::newRow("first 1, raw 6") << int(kRawInSubDirectory) << 1 << 6 << 1;
        QTest::newRow("first none, raw 6") << int(kRawInSubDirectory) << 0 << 6 << 6;
        QTest::newRow("Olympus magic 0") << int(kOlympusMagic) << 0 << 0 << 0;
        QTest::newRow("Olympus magic 6") << int(kOlympusMagic) << 6 << 0 << 6;
        QTest::newRow("big-endian LONG 6") << int(kBigEndianLong) << 6 << 0 << 6;
        QTest::newRow("big-endian LONG 3") << int(kBigEndianLong) << 3 << 0 << 3;
    }
    void orientationFromRawHeaders()
    {
        QFETCH(int, layout);
        QFETCH(int, stored);
        QFETCH(int, rawStored);
        QFETCH(int, orientation);
        QTemporaryDir dir;
        const QString path = dir.filePath(layout == kOlympusMagic ? "turned.orf" : "turned.dng");
        if (layout == kRawInSubDirectory) {
            QVERIFY(writeRawWithSubDirectory(path, stored, rawStored));
        } else {
            QVERIFY(LumTest::writeMosaicDng(path, 64, 48, "Orvo", "Test Body", 0, layout == kBigEndianLong));
            QVERIFY(LumTest::setDngOrientation(path, stored >= 1 && stored <= 8 ? stored : 8));
            if (stored < 1 || stored > 8 || layout == kBigEndianLong)
                QVERIFY(storeOrientation(path, quint32(stored), layout == kBigEndianLong));
        }
        if (layout == kOlympusMagic) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(2) && file.write("RO", 2) == 2);
        }
        Dictionary options = fullOptions();
        options.SetValueForKey(kImageLoadOptionReducedPreviewSide, 300);
        options.SetValueForKey(kImageLoadOptionEXIFFromRawHeaders, true);
        LoadStatus status;
        ImageRef headers(LoadSmallImage(path.toStdString(), -1, options, status, nullptr));
        QVERIFY2(headers, status.message.c_str());
        const int fromHeaders = headers->GetExif()->GetValue(Exif::kMetaDataOrientationKey).AsInt();
        QCOMPARE(fromHeaders, orientation);
        // The full reading, which the preview and the saver turn by, turns
        // the photo alike.
        Exif full;
        QVERIFY2(full.Load(path.toStdString(), -1, fullOptions(), status, nullptr), status.message.c_str());
        QCOMPARE(FlipFromExifOrientation(unsigned(fromHeaders)),
                 FlipFromExifOrientation(unsigned(full.GetValue(Exif::kMetaDataOrientationKey).AsInt())));
        // The saver turns the orientation back into the decoder's code.
        if (orientation > 0)
            QCOMPARE(ExifOrientationFromFlip(FlipFromExifOrientation(unsigned(orientation))), orientation);
    }

    // A raw's embedded preview is its thumbnail when it is whole; a preview
    // cut short is no preview, and the thumbnail is the raw's own render
    // rather than the preview with grey bands where its data ended. So is a
    // preview whose header claims a size past the decoders' limit (another
    // decoder took it at its word: seconds and gigabytes for a grey picture).
    void damagedEmbeddedPreview_data()
    {
        QTest::addColumn<int>("reducedSide");
        QTest::newRow("reduced") << 160;
        QTest::newRow("full size") << 0;
    }
    void damagedEmbeddedPreview()
    {
        QFETCH(int, reducedSide);
        QImage preview(600, 400, QImage::Format_RGB888);
        preview.fill(QColor(200, 40, 40));
        for (int y = 200; y < 400; ++y)
            std::fill_n(preview.scanLine(y), 600 * 3, uchar(90));
        QTemporaryDir dir;
        const QString whole = dir.filePath("whole.dng"), cut = dir.filePath("cut.dng");
        const QString plain = dir.filePath("plain.dng");
        QVERIFY(LumTest::writeMosaicDngWithPreview(whole, 640, 480, preview));
        QVERIFY(LumTest::writeMosaicDngWithPreview(cut, 640, 480, preview, 2500));
        QVERIFY(LumTest::writeMosaicDng(plain, 640, 480));
        const QString huge = dir.filePath("huge.dng");
        {
            QFile file(whole);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QByteArray bytes = file.readAll();
            // The baseline frame header: 8-bit samples, then height and width.
            const int frame = bytes.indexOf(QByteArray("\xff\xc0\x00\x11\x08", 5));
            QVERIFY(frame > 0);
            bytes.replace(frame + 5, 4, QByteArray("\x4e\x84\x4e\x84", 4)); // 20100 x 20100
            QFile out(huge);
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
        }
        Dictionary options = fullOptions();
        if (reducedSide > 0)
            options.SetValueForKey(kImageLoadOptionReducedPreviewSide, reducedSide);
        const auto load = [&](const QString& path) {
            LoadStatus status;
            ImageRef image(LoadSmallImage(path.toStdString(), -1, options, status, nullptr));
            return image ? image->GetPixels().convertToFormat(QImage::Format_RGB888) : QImage();
        };
        const QImage shown = load(whole);
        QVERIFY(!shown.isNull());
        QVERIFY(qAbs(qRed(shown.pixel(10, 10)) - 200) < 8);
        QVERIFY(qAbs(qRed(shown.pixel(10, shown.height() - 10)) - 90) < 8);
        const QImage render = load(plain);
        QVERIFY(!render.isNull());
        QCOMPARE(load(cut), render);
        QCOMPARE(load(huge), render);
    }

    // A raw stored big-endian, in one strip or in several, its size stated
    // in 32 or in 16 bits, is the same picture as the one stored little-endian.
    void rawInEitherByteOrder_data()
    {
        QTest::addColumn<int>("rowsPerStrip");
        QTest::addColumn<bool>("shortSize");
        QTest::newRow("one strip") << 0 << false;
        QTest::newRow("one strip, 16-bit size") << 0 << true;
        QTest::newRow("strips") << 8 << false;
    }
    void rawInEitherByteOrder()
    {
        QFETCH(int, rowsPerStrip);
        QFETCH(bool, shortSize);
        QTemporaryDir dir;
        const QString little = dir.filePath("little.dng"), big = dir.filePath("big.dng");
        QVERIFY(LumTest::writeMosaicDng(little, 64, 48, "Orvo", "Test Body", rowsPerStrip));
        QVERIFY(LumTest::writeMosaicDng(big, 64, 48, "Orvo", "Test Body", rowsPerStrip, true));
        if (shortSize) {
            // StripByteCounts (6144 bytes) retyped from LONG to SHORT.
            QFile file(big);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            const int entry = bytes.indexOf(QByteArray("\x01\x17\0\4\0\0\0\1\0\0\x18\0", 12));
            QVERIFY(entry > 0);
            bytes.replace(entry, 12, QByteArray("\x01\x17\0\3\0\0\0\1\x18\0\0\0", 12));
            QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
        }
        LoadStatus status;
        ImageRef reference(LoadFullImage(little.toStdString(), -1, fullOptions(), status, nullptr));
        QVERIFY2(reference, status.message.c_str());
        ImageRef image(LoadFullImage(big.toStdString(), -1, fullOptions(), status, nullptr));
        QVERIFY2(image, status.message.c_str());
        QCOMPARE(image->GetPixels(), reference->GetPixels());
    }

    // Writers commonly store a raw in strips of a few KiB, whose sizes a DNG
    // then records as 16-bit numbers: the picture is the one stored in one
    // strip.
    void rawInManyStrips()
    {
        QTemporaryDir dir;
        const QString whole = dir.filePath("whole.dng"), strips = dir.filePath("strips.dng");
        QVERIFY(LumTest::writeMosaicDng(whole, 640, 96));
        QVERIFY(LumTest::writeMosaicDng(strips, 640, 96, "Orvo", "Test Body", 8));
        LoadStatus status;
        ImageRef reference(LoadFullImage(whole.toStdString(), -1, fullOptions(), status, nullptr));
        QVERIFY2(reference, status.message.c_str());
        ImageRef image(LoadFullImage(strips.toStdString(), -1, fullOptions(), status, nullptr));
        QVERIFY2(image, status.message.c_str());
        QCOMPARE(image->GetPixels(), reference->GetPixels());
    }

    // A thumbnail's load takes its EXIF from the raw decoder's header reading
    // alone: the orientation, camera, date and raw kind are those of the full
    // reading, and the picture is the same.
    void exifFromRawHeaders_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("dng");
        QTest::newRow("D1 NEF, bitmap preview") << "raw/RAW_NIKON_D1.NEF" << false;
        QTest::newRow("G2 CRW") << "raw/Canon_PowerShot_G2_CRW_0304.CRW" << false;
        QTest::newRow("D30 CRW") << "raw/Canon_EOS_D30.CRW" << false;
        QTest::newRow("lossy DNG") << "raw/Canon_EOS_6D_lossy_reduced.dng" << true;
        QTest::newRow("KDC") << "raw/Kodak_DC120_P003908.KDC" << false;
    }
    void exifFromRawHeaders()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QString, file);
        QFETCH(bool, dng);
        const std::string path = LumTest::testDataFile(file).toStdString();
        Dictionary options = fullOptions();
        options.SetValueForKey(kImageLoadOptionReducedPreviewSide, 300);
        LoadStatus status;
        ImageRef full(LoadSmallImage(path, -1, options, status, nullptr));
        QVERIFY2(full, status.message.c_str());
        options.SetValueForKey(kImageLoadOptionEXIFFromRawHeaders, true);
        ImageRef headers(LoadSmallImage(path, -1, options, status, nullptr));
        QVERIFY2(headers, status.message.c_str());

        QCOMPARE(headers->GetPixels(), full->GetPixels());
        QCOMPARE(sizeOf(headers.image), sizeOf(full.image));
        const std::shared_ptr<const Exif> expected = full->GetExif();
        const std::shared_ptr<const Exif> actual = headers->GetExif();
        QVERIFY(expected && actual);
        QVERIFY(actual->GetCount() > 0);
        QCOMPARE(actual->GetFileFormat(), expected->GetFileFormat());
        for (const char* key : {Exif::kMetaDataOrientationKey, Exif::kMetaDataDateTimeOriginalKey,
                                Exif::kMetaDataOrvoIsRawKey, Exif::kMetaDataOrvoImageWidthKey,
                                Exif::kMetaDataOrvoImageHeightKey, Exif::kMetaDataHasExtraFramesKey})
            QCOMPARE(QString::fromStdString(actual->GetValue(key).StringRepr()),
                     QString::fromStdString(expected->GetValue(key).StringRepr()));
        QCOMPARE(actual->GetValue(Exif::kMetaDataOrientationKey).AsInt(), 1);
        if (!dng) {
            // The decoder's short name of the maker ("Nikon" for "NIKON CORPORATION").
            const QString maker = QString::fromStdString(actual->GetValue(Exif::kMetaDataMakerKey).AsString());
            QVERIFY(!maker.isEmpty());
            QVERIFY2(QString::fromStdString(expected->GetValue(Exif::kMetaDataMakerKey).AsString())
                         .contains(maker, Qt::CaseInsensitive),
                     qPrintable(maker));
        }
        QCOMPARE(ORVOExif_IsRaw(actual->GetInternalExif()), ORVOExif_IsRaw(expected->GetInternalExif()));
        QCOMPARE(IsLinearDngImage(actual->GetInternalExif()), IsLinearDngImage(expected->GetInternalExif()));

        // Other files keep the full reading.
        ImageRef jpeg(LoadSmallImage(LumTest::testDataFile("jpeg/Canon_EOS_5D_Mark_III__K6A7946.JPG").toStdString(),
                                     -1, options, status, nullptr));
        QVERIFY2(jpeg, status.message.c_str());
        QCOMPARE(jpeg->GetExif()->GetValue(Exif::kMetaDataOrientationKey).AsInt(), 6);
    }

    void otherImages_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QSize>("size");
        QTest::newRow("jpeg, comma in model") << "jpeg/Olympus_D-450_P3110001.JPG"
                                              << "C920Z,D450Z" << 1 << 0.0 << QSize(640, 480);
        QTest::newRow("jpeg, turned") << "jpeg/Canon_EOS_5D_Mark_III__K6A7946.JPG"
                                      << "Canon EOS 5D Mark III" << 6 << 0.0 << QSize(720, 480);
        QTest::newRow("jpeg, zoom 0/0") << "jpeg/gps/Samsung_GT-I9000_Galaxy_S.jpg"
                                        << "GT-I9000" << 6 << 0.0 << QSize(640, 480);
        QTest::newRow("jpeg, zoom 3") << "jpeg/Apple_iPhone_13_Pro_IMG_8568.JPG"
                                      << "iPhone 13 Pro" << 6 << 3.0 << QSize(4032, 3024);
        QTest::newRow("jpeg named .nef") << "broken/jpeg_named_nef_Nikon_D70s.nef"
                                         << "NIKON D70s" << 1 << 1.0 << QSize(2000, 3008);
        QTest::newRow("jpeg, bad EXIF entries") << "broken/exifr_broken1.jpg"
                                                << "Canon EOS 30D" << 0 << 0.0 << QSize(600, 900);
        QTest::newRow("tiff") << "tiff/Olympus_D-450_P3110005.TIF"
                              << "C920Z,D450Z" << 1 << 0.0 << QSize(1280, 960);
    }
    void otherImages()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QString, file);
        QFETCH(QString, model);
        QFETCH(int, orientation);
        QFETCH(double, zoom);
        QFETCH(QSize, size);
        const std::string path = LumTest::testDataFile(file).toStdString();
        LoadStatus status;
        ImageRef full(LoadFullImage(path, -1, fullOptions(), status, nullptr));
        QVERIFY2(full, status.message.c_str());
        QCOMPARE(full->GetPixels().size(), size);
        const std::shared_ptr<const Exif> exif = full->GetExif();
        QVERIFY(exif);
        QCOMPARE(QString::fromStdString(exif->GetValue(Exif::kMetaDataModelKey).AsString()), model);
        QCOMPARE(int(exif->GetValue(Exif::kMetaDataOrientationKey).AsUInt()), orientation);
        QCOMPARE(exif->GetValue(Exif::kMetaDataExifDigitalZoomRatioKey).AsDouble(), zoom);
        QVERIFY(!exif->GetValue(Exif::kMetaDataOrvoIsRawKey).AsBool());

        ImageRef small(LoadSmallImage(path, -1, Dictionary(), status, nullptr));
        QVERIFY2(small, status.message.c_str());
        QVERIFY(qMax(small->GetPixels().width(), small->GetPixels().height()) <=
                qMax(size.width(), size.height()));
        QCOMPARE(sizeOf(small.image), size);
    }

    // An exposure value stored as a number that is no finite number (or
    // that overflows to one) is unknown, whether the EXIF or the raw
    // decoder's header reading finds it, not shown as "f/inf".
    void exposureThatIsNoNumberIsUnknown_data()
    {
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("kept");
        // Big-endian tag, type RATIONAL, count 1, in the D1's EXIF directory.
        const QByteArray fNumber("\x82\x9d\x00\x05\x00\x00\x00\x01", 8);
        const QByteArray exposure("\x82\x9a\x00\x05\x00\x00\x00\x01", 8);
        const double infinite = std::numeric_limits<double>::infinity();
        QTest::newRow("f-number infinite")
            << fNumber << infinite << Exif::kMetaDataApertureKey << Exif::kMetaDataExposureTimeKey;
        QTest::newRow("f-number overflowing")
            << fNumber << 1e300 << Exif::kMetaDataApertureKey << Exif::kMetaDataExposureTimeKey;
        QTest::newRow("exposure infinite")
            << exposure << infinite << Exif::kMetaDataExposureTimeKey << Exif::kMetaDataApertureKey;
    }
    void exposureThatIsNoNumberIsUnknown()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QByteArray, tag);
        QFETCH(double, value);
        QFETCH(QString, key);
        QFETCH(QString, kept);
        QTemporaryDir dir;
        // Retyped as a DOUBLE (same 8 bytes), written big-endian at its offset.
        const QString path = editedD1(dir, tag, [value](QByteArray& bytes, int entry, int offset) {
            bytes[entry + 3] = 12;
            qToBigEndian(value, bytes.data() + offset);
        });
        QVERIFY(!path.isEmpty());

        LoadStatus status;
        ImageRef info(LoadInfoImage(path.toStdString(), -1, fullOptions(), status));
        QVERIFY2(info && info->GetExif(), status.message.c_str());
        QVERIFY(!info->GetExif()->HasValue(key.toStdString()));
        QVERIFY(info->GetExif()->GetValue(kept.toStdString()).AsDouble() > 0);
    }

    // Without ExposureTime or FNumber the EXIF's APEX values give them: a
    // shutter speed value of 8 is 1/256 s, an aperture value of 5 is f/5.7.
    void exposureFromApexValues_data()
    {
        QTest::addColumn<QByteArray>("tag"); // the direct tag, as in exposureThatIsNoNumberIsUnknown
        QTest::addColumn<QByteArray>("apexTag");
        QTest::addColumn<int>("apex");
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("expected");
        QTest::newRow("shutter speed value")
            << QByteArray("\x82\x9a\x00\x05\x00\x00\x00\x01", 8) << QByteArray("\x92\x01\x00\x0a", 4) << 8
            << Exif::kMetaDataExposureTimeKey << 1.0 / 256;
        QTest::newRow("aperture value")
            << QByteArray("\x82\x9d\x00\x05\x00\x00\x00\x01", 8) << QByteArray("\x92\x02\x00\x05", 4) << 5
            << Exif::kMetaDataApertureKey << std::pow(2.0, 2.5);
    }
    void exposureFromApexValues()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QByteArray, tag);
        QFETCH(QByteArray, apexTag);
        QFETCH(int, apex);
        QFETCH(QString, key);
        QFETCH(double, expected);
        QTemporaryDir dir;
        // The direct tag becomes the APEX one, its rational apex/1.
        const QString path = editedD1(dir, tag, [&](QByteArray& bytes, int entry, int offset) {
            bytes.replace(entry, 4, apexTag);
            qToBigEndian(qint32(apex), bytes.data() + offset);
            qToBigEndian(qint32(1), bytes.data() + offset + 4);
        });
        QVERIFY(!path.isEmpty());

        LoadStatus status;
        ImageRef info(LoadInfoImage(path.toStdString(), -1, fullOptions(), status));
        QVERIFY2(info && info->GetExif(), status.message.c_str());
        const double value = info->GetExif()->GetValue(key.toStdString()).AsDouble();
        QVERIFY2(std::abs(value - expected) < expected * 1e-6, qPrintable(QString::number(value)));
    }

    // Older compacts keep the ISO in their makers' notes only: it is read
    // from there when the notes are allowed, and then only.
    void isoFromMakersNotes_data()
    {
        QTest::addColumn<bool>("makerNotes");
        QTest::newRow("notes allowed") << true;
        QTest::newRow("notes not allowed") << false;
    }
    void isoFromMakersNotes()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(bool, makerNotes);
        Exif exif;
        LoadStatus status;
        QVERIFY(exif.Load(LumTest::testDataFile("jpeg/Canon_PowerShot_G2_IMG_0308.JPG").toStdString(), -1,
                          Dictionary{{kImageLoadOptionEXIFMakerNote, makerNotes}}, status, nullptr));
        QCOMPARE(exif.HasValue(Exif::kMetaDataIsoSpeedRatingKey), makerNotes);
        // Canon's code 128 is ISO 50, as the same camera's raws say.
        QCOMPARE(exif.GetValue(Exif::kMetaDataIsoSpeedRatingKey).AsInt(), makerNotes ? 50 : 0);
    }

    void noExifAtAll()
    {
        LUM_REQUIRE_TESTDATA();
        Exif exif;
        LoadStatus status;
        QVERIFY(exif.Load(LumTest::testDataFile("jpeg/Sony_FD7_MVC-003F_no_exif.JPG").toStdString(), -1,
                          fullOptions(), status, nullptr));
        QCOMPARE(exif.GetCount(), std::size_t(0));
        QVERIFY(exif.GetValue(Exif::kMetaDataMakerKey).AsString().empty());
        // Absent, not 0: a scene capture type of 0 is "standard".
        QVERIFY(!exif.HasValue(Exif::kMetaDataExifSceneCaptureTypeKey));
        QVERIFY(exif.GetValue(Exif::kMetaDataExifSceneCaptureTypeKey).IsNull());
        // The size comes from the picture itself.
        QCOMPARE(QSize(exif.GetValue(Exif::kMetaDataOrvoImageWidthKey).AsInt(),
                       exif.GetValue(Exif::kMetaDataOrvoImageHeightKey).AsInt()),
                 QSize(640, 480));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("file");
        if (LumTest::testDataDir().isEmpty())
            return;
        for (const QString& file : filesWithoutPixels())
            QTest::newRow(qPrintable(file)) << file;
    }
    void refusals()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QString, file);
        const std::string path = LumTest::testDataFile(file).toStdString();
        LoadStatus status;
        ImageRef small(LoadSmallImage(path, -1, fullOptions(), status, nullptr));
        QVERIFY(!small);
        QVERIFY(status.code != LoadStatus::kOk);
        QVERIFY(!status.message.empty());
        ImageRef full(LoadFullImage(path, -1, fullOptions(), status, nullptr));
        QVERIFY(!full);
        QVERIFY(status.code != LoadStatus::kOk);
    }

    void strippedRawsKeepTheirMetadata()
    {
        LUM_REQUIRE_TESTDATA();
        Exif exif;
        LoadStatus status;
        QVERIFY(exif.Load(LumTest::testDataFile("raw/metadata-only/Nikon.nef").toStdString(), -1,
                          fullOptions(), status, nullptr));
        QCOMPARE(QString::fromStdString(exif.GetValue(Exif::kMetaDataModelKey).AsString()),
                 QString("NIKON D70"));
        QCOMPARE(exif.GetValue(Exif::kMetaDataIsoSpeedRatingKey).AsUInt(), 200u);
    }

    void fixtures()
    {
        QTemporaryDir dir;
        const QString dng = dir.filePath("out.dng");
        QVERIFY(LumTest::writeLinearDng(dng, 64, 48));
        LoadStatus status;
        ImageRef full(LoadFullImage(dng.toStdString(), -1, fullOptions(), status, nullptr));
        QVERIFY2(full, status.message.c_str());
        QCOMPARE(full->GetPixels().size(), QSize(64, 48));
        QCOMPARE(int(full->GetFileFormat()), int(kFileFormatLinearDNG));
        QVERIFY(IsLinearDngImage(full->GetExif()->GetInternalExif()));
        QVERIFY(!full->GetExif()->GetValue(Exif::kMetaDataOrvoIsRawKey).AsBool());

        const QString mosaic = dir.filePath("raw.dng");
        QVERIFY(LumTest::writeMosaicDng(mosaic, 64, 48));
        ImageRef raw(LoadFullImage(mosaic.toStdString(), -1, fullOptions(), status, nullptr));
        QVERIFY2(raw, status.message.c_str());
        QCOMPARE(raw->GetPixels().size(), QSize(64, 48));
        QVERIFY(raw->GetExif()->GetValue(Exif::kMetaDataOrvoIsRawKey).AsBool());

        // The linear file cut short: its pixel rows are gone.
        QFile source(dng);
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        QFile cut(dir.filePath("cut.dng"));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write(bytes.left(bytes.size() / 10));
        cut.close();
        ImageRef truncated(LoadFullImage(cut.fileName().toStdString(), -1, fullOptions(), status, nullptr));
        QVERIFY(!truncated);
        QVERIFY(status.code != LoadStatus::kOk);

        QFile empty(dir.filePath("empty.jpg"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        ImageRef none(LoadInfoImage(empty.fileName().toStdString(), -1, fullOptions(), status));
        QVERIFY(!none);
        QCOMPARE(status.code, int(LoadStatus::kUnreadable));
    }

    // A linear DNG is developed already: one without white in it is shown
    // at the white level it states (65535), not brightened to its brightest.
    void linearDngKeepsItsWhiteLevel()
    {
        QTemporaryDir dir;
        const QString white = dir.filePath("white.dng"), dim = dir.filePath("dim.dng");
        QVERIFY(LumTest::writeLinearDng(white, 64, 48));
        QVERIFY(LumTest::writeLinearDng(dim, 64, 48, "Orvo", "Test Body", false, 52428)); // 80 %
        LoadStatus status;
        ImageRef full(LoadFullImage(white.toStdString(), -1, fullOptions(), status, nullptr));
        QVERIFY2(full, status.message.c_str());
        ImageRef darker(LoadFullImage(dim.toStdString(), -1, fullOptions(), status, nullptr));
        QVERIFY2(darker, status.message.c_str());
        // Blue, at half the brightest everywhere, shows 80 % of the other's light.
        const int blue = qBlue(full->GetPixels().pixel(32, 24));
        const int dimBlue = qBlue(darker->GetPixels().pixel(32, 24));
        QVERIFY2(blue - dimBlue >= 10, qPrintable(QStringLiteral("%1 and %2").arg(blue).arg(dimBlue)));
        const double difference = LumTest::meanAbsDifference(full->GetPixels(), darker->GetPixels());
        QVERIFY2(difference > 5, qPrintable(QString::number(difference)));
    }

    // Floating-point samples would be read as integers: such a raw is
    // refused, with its reason, rather than shown as noise.
    void floatingPointRawIsRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("merged.dng");
        QVERIFY(LumTest::writeFloatDng(path, 64, 48));
        LoadStatus status;
        ImageRef small(LoadSmallImage(path.toStdString(), -1, fullOptions(), status, nullptr));
        QVERIFY(!small);
        QVERIFY2(QString::fromStdString(status.message).contains("floating-point"), status.message.c_str());
        ImageRef full(LoadFullImage(path.toStdString(), -1, fullOptions(), status, nullptr));
        QVERIFY(!full);
        QVERIFY2(QString::fromStdString(status.message).contains("floating-point"), status.message.c_str());
    }

    // A header whose directory lies past the file's end is refused, not looped over.
    void directoryPastTheEndIsRefused()
    {
        LUM_REQUIRE_TESTDATA();
        QTemporaryDir dir;
        const QString file = LumTest::writeRawWithDirectoryPastTheEnd(dir.filePath("IMG_0001.orf"));
        QVERIFY(!file.isEmpty());
        const std::string path = file.toStdString();
        // Its first bytes are TIFF's; no raw decoder takes it.
        QCOMPARE(int(GetFileFormat(path)), int(kFileFormatTIFF));
        LoadStatus status;
        QVERIFY(!ImageRef(LoadSmallImage(path, -1, fullOptions(), status, nullptr)));
        QVERIFY(status.code != LoadStatus::kOk);
        QVERIFY(!ImageRef(LoadFullImage(path, -1, fullOptions(), status, nullptr)));
        QVERIFY(status.code != LoadStatus::kOk);
    }

    // A raw whose strip or tile table, or an entry decoding or colour reads,
    // lies past the end of the file, or whose strips are counted apart from
    // their sizes, is refused as damaged: LibRaw took the missing data as
    // zeros and a miscounted table as one strip at the file's start, and
    // made a shifted, wrapped or discoloured picture of it.
    void damagedDirectoryEntries_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("type");
        QTest::addColumn<quint32>("count");
        QTest::addColumn<bool>("pastTheEnd");
        QTest::addColumn<QString>("refusal");
        const QString pastTheEnd = QStringLiteral("raw header entry 0x%1 lies beyond the end of the file");
        QTest::newRow("sound") << "mosaic" << 0 << 0 << 0u << false << QString();
        QTest::newRow("sound, strips") << "strips" << 0 << 0 << 0u << false << QString();
        QTest::newRow("sound, tiles") << "tiles" << 0 << 0 << 0u << false << QString();
        QTest::newRow("strip offsets counted apart from their sizes")
            << "strips" << 0x111 << 4 << 5u << false << "raw strip table is damaged";
        QTest::newRow("strip offsets counted in billions")
            << "mosaic" << 0x111 << 4 << 0x7fffffffu << false << pastTheEnd.arg("0111");
        QTest::newRow("strip offsets table past the end")
            << "strips" << 0x111 << 4 << 6u << true << pastTheEnd.arg("0111");
        QTest::newRow("strip sizes table past the end")
            << "strips" << 0x117 << 4 << 6u << true << pastTheEnd.arg("0117");
        QTest::newRow("tile offsets counted apart from their sizes")
            << "tiles" << 0x144 << 4 << 11u << false << "raw tile table is damaged";
        QTest::newRow("tile offsets table past the end")
            << "tiles" << 0x144 << 4 << 12u << true << pastTheEnd.arg("0144");
        QTest::newRow("tile sizes table past the end")
            << "tiles" << 0x145 << 4 << 12u << true << pastTheEnd.arg("0145");
        // Entries the mosaic's layout, levels and colours come from; one
        // the fixture lacks takes over its Software entry.
        const struct
        {
            const char* name;
            int tag, type;
            quint32 count;
        } entries[] = {{"CFA repeat pattern size", 0x828d, 3, 4},
                       {"CFA pattern", 0x828e, 1, 8},
                       {"black level", 0xc61a, 5, 1},
                       {"white level", 0xc61d, 4, 2},
                       {"colour matrix 1", 0xc621, 10, 9},
                       {"colour matrix 2", 0xc622, 10, 9},
                       {"camera calibration 1", 0xc623, 10, 9},
                       {"camera calibration 2", 0xc624, 10, 9},
                       {"as-shot neutral", 0xc628, 5, 3}};
        for (const auto& entry : entries) {
            QTest::newRow(qPrintable(QStringLiteral("%1 past the end").arg(entry.name)))
                << "mosaic" << entry.tag << entry.type << entry.count << true
                << pastTheEnd.arg(entry.tag, 4, 16, QLatin1Char('0'));
        }
        if (LumTest::testDataDir().isEmpty())
            return;
        // A camera's raw: the CFA pattern of its raw directory counted past
        // the end, and the one in its EXIF directory placed there.
        QTest::newRow("camera's CFA pattern counted past the end")
            << "D1" << 0x828e << 1 << 0x40000000u << false << pastTheEnd.arg("828e");
        QTest::newRow("camera's EXIF CFA pattern past the end")
            << "D1" << 0xa302 << 7 << 8u << true << pastTheEnd.arg("a302");
    }
    void damagedDirectoryEntries()
    {
        QFETCH(QString, fixture);
        QFETCH(int, tag);
        QFETCH(int, type);
        QFETCH(quint32, count);
        QFETCH(bool, pastTheEnd);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        const QString sound = dir.filePath(fixture == "D1" ? "sound.nef" : "sound.dng");
        if (fixture == "D1")
            QVERIFY(QFile::copy(LumTest::testDataFile("raw/RAW_NIKON_D1.NEF"), sound));
        else if (fixture == "tiles")
            QVERIFY(LumTest::writeLossyDng(sound, 1024, 768));
        else
            QVERIFY(LumTest::writeMosaicDng(sound, 64, 48, "Orvo", "Test Body", fixture == "strips" ? 8 : 0));
        QFile file(sound);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        if (tag) {
            bytes = withEntry(bytes, quint16(tag), quint16(type), count, pastTheEnd);
            QVERIFY(!bytes.isEmpty());
        }
        QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
        file.close();
        LoadStatus status;
        ImageRef full(LoadFullImage(sound.toStdString(), -1, fullOptions(), status, nullptr));
        if (refusal.isEmpty()) {
            QVERIFY2(full, status.message.c_str());
        } else {
            QVERIFY(!full);
            QCOMPARE(status.code, int(LoadStatus::kDamaged));
            QCOMPARE(QString::fromStdString(status.message), refusal);
        }
    }

    // LibRaw follows the link to a next directory only along the chain from
    // the header: a directory linked from the raw's sub-directory is never
    // read, so a damaged table there leaves the raw sound.
    void directoryLinkedFromSubDirectoryIsLeftAlone()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("linked.dng");
        QVERIFY(writeRawWithSubDirectory(path, 0, 0));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // A directory of two strips with one size, at the file's end.
        const qint64 linked = bytes.size() + (bytes.size() & 1);
        bytes.append(QByteArray(int(linked - bytes.size()) + 2 + 2 * 12 + 4, '\0'));
        const TiffBytes tiff(bytes);
        tiff.put16(linked, 2);
        const quint16 entries[2][2] = {{0x111, 2}, {0x117, 1}};
        for (int i = 0; i < 2; ++i) {
            tiff.put16(linked + 2 + 12 * i, entries[i][0]);
            tiff.put16(linked + 4 + 12 * i, 4);
            tiff.put32(linked + 6 + 12 * i, entries[i][1]);
            tiff.put32(linked + 10 + 12 * i, 8);
        }
        // Linked as the next directory of the raw's sub-directory.
        qint64 sub = -1;
        const qint64 ifd0 = tiff.u32(4);
        for (int i = 0; i < tiff.u16(ifd0); ++i) {
            if (tiff.u16(ifd0 + 2 + 12 * i) == 0x14a)
                sub = tiff.u32(ifd0 + 10 + 12 * i);
        }
        QVERIFY(sub > 0);
        tiff.put32(sub + 2 + 12 * tiff.u16(sub), quint32(linked));
        QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
        file.close();
        LoadStatus status;
        ImageRef full(LoadFullImage(path.toStdString(), -1, fullOptions(), status, nullptr));
        QVERIFY2(full, status.message.c_str());
    }

    // A JPEG header claiming 20000 by 20000 pixels over a few hundred bytes
    // of data is refused as damaged as soon as its data runs out, not after
    // every missing line has been decoded into 1.6 GB (seconds for the
    // preview pane).
    void jpegClaimingHugeSizeIsRefusedQuickly()
    {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QBuffer buffer;
        QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "JPG", 50));
        QByteArray bytes = buffer.data();
        // The frame header (SOF0): marker, length, precision, height, width.
        const int frame = bytes.indexOf(QByteArray("\xff\xc0", 2));
        QVERIFY(frame > 0);
        qToBigEndian(quint16(20000), bytes.data() + frame + 5);
        qToBigEndian(quint16(20000), bytes.data() + frame + 7);
        QTemporaryDir dir;
        QFile file(dir.filePath("huge.jpg"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();

        if (!LumTest::ProcessCounters::resetPeakMemory())
            QSKIP("the kernel keeps no resettable memory peak");
        const qint64 before = LumTest::ProcessCounters::peakMemoryKiB();
        LoadStatus status;
        QVERIFY(!ImageRef(LoadFullImage(file.fileName().toStdString(), -1, fullOptions(), status, nullptr)));
        QCOMPARE(status.code, int(LoadStatus::kDamaged));
        const qint64 grown = LumTest::ProcessCounters::peakMemoryKiB() - before;
        QVERIFY2(grown < 256 * 1024, qPrintable(QString::number(grown / 1024) + " MiB more at the peak"));
    }

    // A name in another encoding (Latin-1 here) arrives with its bytes
    // replaced: the file is there, and the loader says why it cannot be read.
    void undecodableNameIsRefusedWithItsReason()
    {
        LumTest::NativeTemporaryDir dir;
        const QByteArray native = QFile::encodeName(dir.path()) + "/caf\xe9.dng";
        QVERIFY(LumTest::writeLinearDng(dir.filePath("plain.dng"), 64, 48));
        QCOMPARE(::rename(QFile::encodeName(dir.filePath("plain.dng")).constData(), native.constData()), 0);
        const std::string path = QFile::decodeName(native).toStdString();

        LoadStatus status;
        ImageRef info(LoadInfoImage(path, -1, fullOptions(), status));
        QVERIFY(!info);
        QCOMPARE(status.code, int(LoadStatus::kUnreadable));
        QCOMPARE(QString::fromStdString(status.message), ORVO_Lumetrav1::undecodableFileNameText());
        ImageRef small(LoadSmallImage(path, -1, fullOptions(), status, nullptr));
        QVERIFY(!small);
        QCOMPARE(QString::fromStdString(status.message), ORVO_Lumetrav1::undecodableFileNameText());
    }

    // A Fujifilm compressed raw cut short, as an interrupted copy from a card
    // leaves it, or whose blocks need more bytes than they hold or decode
    // with errors, is refused as damaged, and the process goes on (LibRaw
    // threw where nothing could catch it); the whole file loads. One cut
    // short is refused before any decoding, its preview too.
    void compressedRafs_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<bool>("previewShown");
        const QByteArray whole = wholeCompressedRaf();
        // The table of block sizes follows the 16-byte header of the data.
        const int table = whole.indexOf(QByteArray("\x49\x53\x01\x10", 4)) + 16;
        QByteArray lastBlockShort = whole;
        qToBigEndian(quint32(16), lastBlockShort.data() + table + 4);
        QTest::newRow("whole") << whole << QString() << true;
        QTest::newRow("cut short in the last block")
            << whole.left(whole.size() - 1000) << "raw data lies beyond the end of the file" << false;
        QTest::newRow("cut short in the first block") << whole.left(whole.size() - 516 * 960 - 1000)
                                                      << "raw data lies beyond the end of the file" << false;
        QTest::newRow("cut short in the block table")
            << whole.left(table + 4) << "raw data lies beyond the end of the file" << false;
        QTest::newRow("blocks too short for their photosites")
            << LumTest::compressedRaf(3, 48, QByteArray(16, '\0')) << "unpack: Input/output error" << true;
        QTest::newRow("last block too short") << lastBlockShort << "unpack: Input/output error" << true;
        QTest::newRow("corrupt blocks")
            << LumTest::compressedRaf(3, 48, LumTest::noiseBlock(48 * 1024)) << "raw data corrupted" << true;
    }
    void compressedRafs()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, refusal);
        QFETCH(bool, previewShown);
        QTemporaryDir dir;
        QFile file(dir.filePath("DSCF0001.RAF"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        const std::string path = file.fileName().toStdString();
        LoadStatus status;
        ImageRef full(LoadFullImage(path, -1, fullOptions(), status, nullptr));
        if (refusal.isEmpty()) {
            QVERIFY2(full, status.message.c_str());
            QCOMPARE(sizeOf(full.image), QSize(2 * 768, 516));
        } else {
            QVERIFY(!full);
            QCOMPARE(status.code, int(LoadStatus::kDamaged));
            QCOMPARE(QString::fromStdString(status.message), refusal);
        }
        ImageRef small(LoadSmallImage(path, -1, fullOptions(), status, nullptr));
        QCOMPARE(bool(small), previewShown);
        if (small) {
            QCOMPARE(QString::fromStdString(small->GetExif()->GetValue(Exif::kMetaDataModelKey).AsString()),
                     QString("X-T2"));
        }
    }

    // Fujifilm's compressed blocks and Canon's CR3 planes, decoded on our own
    // threads, come out as from LibRaw's own loop: the same photosites and
    // data errors.
    void guardedDecodersMatchLibRaw_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("compressed RAF") << wholeCompressedRaf();
        QTest::newRow("compressed RAF, one block")
            << LumTest::compressedRaf(1, 48, QByteArray(40 * 1024, '\xff'));
        if (LumTest::testDataDir().isEmpty())
            return;
        QFile cr3(LumTest::testDataFile("raw/metadata-only/CanonRaw.cr3"));
        if (cr3.open(QIODevice::ReadOnly))
            QTest::newRow("stripped CR3, a data error") << cr3.readAll();
    }
    void guardedDecodersMatchLibRaw()
    {
        QFETCH(QByteArray, bytes);
        auto own = std::make_unique<LibRaw>();
        auto guarded = std::make_unique<GuardedLibRaw>();
        const QString expected = unpacked(*own, bytes);
        QVERIFY2(expected.startsWith("code 0, "), qPrintable(expected));
        QCOMPARE(unpacked(*guarded, bytes), expected);
    }

    // Compressed raw data may hold many photosites per byte; a file like
    // that is whole and must load, as a preview and in full.
    void compressedRawWithFewBytesPerPhotosite()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("smooth.dng");
        QVERIFY(LumTest::writeLossyDng(path, 1024, 768));
        QVERIFY(QFileInfo(path).size() * 16 < 1024 * 768);
        LoadStatus status;
        ImageRef info(LoadInfoImage(path.toStdString(), -1, fullOptions(), status));
        QVERIFY2(info, status.message.c_str());
        ImageRef small(LoadSmallImage(path.toStdString(), -1, fullOptions(), status, nullptr));
        QVERIFY2(small, status.message.c_str());
        QVERIFY2(LumTest::lossyDngPatternMismatch(small->GetPixels()).isEmpty(),
                 qPrintable(LumTest::lossyDngPatternMismatch(small->GetPixels())));
        ImageRef full(LoadFullImage(path.toStdString(), -1, fullOptions(), status, nullptr));
        QVERIFY2(full, status.message.c_str());
        QCOMPARE(full->GetPixels().size(), QSize(1024, 768));
        QVERIFY2(LumTest::lossyDngPatternMismatch(full->GetPixels()).isEmpty(),
                 qPrintable(LumTest::lossyDngPatternMismatch(full->GetPixels())));

        // The same file cut short is refused.
        QFile source(path);
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        QFile cut(dir.filePath("cut.dng"));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write(bytes.left(bytes.size() / 2));
        cut.close();
        ImageRef truncated(LoadFullImage(cut.fileName().toStdString(), -1, fullOptions(), status, nullptr));
        QVERIFY(!truncated);
    }

    void fileReplacedAfterReadingIsReadAgain()
    {
        // The same path asked about again on one thread, once the file was
        // replaced by another camera's raw of another size.
        QTemporaryDir dir;
        const QString path = dir.filePath("IMG_0001.dng");
        QVERIFY(LumTest::writeMosaicDng(path, 64, 48, "Canon", "Canon EOS 6D"));
        Exif first;
        LoadStatus status;
        QVERIFY(first.Load(path.toStdString(), -1, fullOptions(), status, nullptr));
        QCOMPARE(QString::fromStdString(first.GetValue(Exif::kMetaDataModelKey).AsString()),
                 QString("Canon EOS 6D"));
        ImageRef before(LoadInfoImage(path.toStdString(), -1, Dictionary(), status));
        QVERIFY(before);

        const QString other = dir.filePath("other.dng");
        QVERIFY(LumTest::writeMosaicDng(other, 80, 60, "NIKON CORPORATION", "NIKON D70"));
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(other, path));
        Exif second;
        QVERIFY(second.Load(path.toStdString(), -1, fullOptions(), status, nullptr));
        QCOMPARE(QString::fromStdString(second.GetValue(Exif::kMetaDataModelKey).AsString()),
                 QString("NIKON D70"));
        ImageRef after(LoadInfoImage(path.toStdString(), -1, Dictionary(), status));
        QVERIFY(after);
        int width = 0, height = 0;
        after->GetSize(width, height);
        QCOMPARE(QSize(width, height), QSize(80, 60));
    }

    // A picture over a thousand times wider than high keeps a row of pixels
    // in its reduced load, where the scaled height came to nothing.
    void stripImageKeepsARow()
    {
        QTemporaryDir dir;
        QImage strip(3000, 2, QImage::Format_RGB32);
        strip.fill(QColor(200, 40, 10));
        const QString path = dir.filePath("strip.png");
        QVERIFY(strip.save(path));
        LoadStatus status;
        ImageRef small(LoadSmallImage(path.toStdString(), -1, Dictionary(), status, nullptr));
        QVERIFY2(small, status.message.c_str());
        QCOMPARE(small->GetPixels().size(), QSize(1024, 1));
        QCOMPARE(small->GetPixels().pixelColor(512, 0), QColor(200, 40, 10));
    }

    void cancellation()
    {
        LUM_REQUIRE_TESTDATA();
        CancelAlways cancel;
        Progress progress(&cancel);
        LoadStatus status;
        ImageRef full(LoadFullImage(LumTest::testDataFile("raw/RAW_NIKON_D1.NEF").toStdString(), -1,
                                    Dictionary(), status, &progress));
        QVERIFY(!full);
        QCOMPARE(status.code, int(LoadStatus::kCancelled));
    }

    // Loads run on the engine worker and on the global pool at once; each
    // has its own decoder, and the metadata library is set up only once.
    void concurrentLoads()
    {
        LUM_REQUIRE_TESTDATA();
        QStringList files;
        for (int round = 0; round < 4; ++round)
            files << "raw/Kodak_DC50_DC0008L.KDC"
                  << "raw/Apple_QuickTake100_IMAGE01.QTK"
                  << "raw/RAW_NIKON_D1.NEF"
                  << "jpeg/exiftool/Pentax.jpg";
        const QList<QString> results = QtConcurrent::blockingMapped<QList<QString>>(files, describeSmallLoad);
        for (int i = 4; i < results.size(); ++i)
            QCOMPARE(results.at(i), results.at(i % 4));
        QCOMPARE(results.mid(0, 4), (QList<QString>{"Kodak Digital Science DC50 Zoom Camera 96",
                                                    "QuickTake 100 160", "NIKON D1 160", "PENTAX K10D 8"}));
    }

    // CRW dates come from a shared clock conversion; reads of two cameras'
    // files at once still get each its own date.
    void concurrentCrwDates()
    {
        LUM_REQUIRE_TESTDATA();
        const QStringList cameras{"raw/Canon_EOS_D30.CRW", "raw/Canon_PowerShot_G2_CRW_0304.CRW"};
        const QStringList expected{originalDate(cameras[0]), originalDate(cameras[1])};
        QVERIFY(!expected[0].isEmpty());
        QVERIFY(expected[0] != expected[1]);
        QStringList files;
        for (int round = 0; round < 24; ++round)
            files << cameras[round % 2];
        const QList<QString> results = QtConcurrent::blockingMapped<QList<QString>>(files, originalDate);
        for (int i = 0; i < results.size(); ++i)
            QCOMPARE(results.at(i), expected.at(i % 2));
    }

    // A CRW keeps the camera's clock; the date does not move with the time
    // zone of whoever looks at it. Dates read from EXIF text stay as written.
    void datesDoNotFollowTheTimeZone_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("date");
        QTest::newRow("D30 CRW") << "raw/Canon_EOS_D30.CRW"
                                 << "2018:01:01 13:03:32";
        QTest::newRow("G2 CRW") << "raw/Canon_PowerShot_G2_CRW_0304.CRW"
                                << "2022:01:20 08:13:24";
        QTest::newRow("D1 NEF") << "raw/RAW_NIKON_D1.NEF"
                                << "2000:11:19 13:01:50";
    }
    void datesDoNotFollowTheTimeZone()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QString, file);
        QFETCH(QString, date);
        for (const char* other : {"Asia/Tokyo", "America/Los_Angeles"}) {
            const LumTest::TimeZoneScope zone(other);
            QCOMPARE(originalDate(file), date);
        }
    }

    // The user's language changes nothing in the pictures: the decoder
    // compares maker names with the C library, which Qt sets to the user's
    // language (in Turkish, "NIKON" is not "Nikon").
    void picturesDoNotFollowTheLanguage()
    {
        LUM_REQUIRE_TESTDATA();
        const std::string path = LumTest::testDataFile(QStringLiteral("raw/RAW_NIKON_D1.NEF")).toStdString();
        QImage pictures[2];
        for (const bool turkish : {false, true}) {
            std::unique_ptr<LumTest::LocaleScope> letters;
            if (turkish) {
                letters = std::make_unique<LumTest::LocaleScope>(LC_CTYPE, "tr_TR.UTF-8");
                QVERIFY2(letters->isActive(), "no Turkish locale could be made");
            }
            LoadStatus status;
            ImageRef full(LoadFullImage(path, -1, Dictionary(), status, nullptr));
            QVERIFY2(full, status.message.c_str());
            pictures[turkish] = full->GetPixels();
        }
        const double difference = LumTest::meanAbsDifference(pictures[1], pictures[0]);
        QVERIFY2(difference == 0, qPrintable(QStringLiteral("%1 levels apart").arg(difference)));
    }

    void referenceCounting()
    {
        Image* image = CreateImageFromPixels(QImage(40, 30, QImage::Format_RGB32));
        QCOMPARE(image->GetRetainCount(), 1);
        image->Retain();
        QCOMPARE(image->GetRetainCount(), 2);
        image->Release();
        QCOMPARE(sizeOf(image), QSize(40, 30));
        image->Release();
    }
};

LUM_TEST_GUILESS_MAIN(tst_ImageLoading)
#include "tst_ImageLoading.moc"

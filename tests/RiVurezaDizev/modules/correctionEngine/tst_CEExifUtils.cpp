/*
 * Checks the facts that the CeUtils helpers and the EXIF reader derive from a photo's records:
 * numbers, orientation, mode flags, maker kind and calibration. Many tests write a small JPEG with
 * chosen tags into a temporary folder, load it back and compare the result. The test for unknown
 * values edits a JPEG or a copy of a real raw through Exiv2, and the maker test writes its own DNG
 * files. A counter shared by the tests gives each numbered file a new name. Other checks pass a
 * null record or plain numbers directly.
 */
#include "RiVurezaDizev/modules/correctionEngine/CEExifUtils.h"
#include "RiVurezaDizev/modules/correctionEngine/OrvoImageWrapper.h"

#include "ExifFixture.h"
#include "support/DngFixture.h"
#include "support/LogSearch.h"
#include "support/TestData.h"
#include "support/TestMain.h"

#include <OrvoFramework/Dictionary.h>
#include <OrvoFramework/Exif.h>

#include <QTemporaryDir>

#include <cmath>

using CeUtils::ExifPtr;
/// Exiv2 keys and their values as text.
using ExifTags = QList<QPair<QByteArray, QByteArray>>;

/// EXIF facts derived from real records, written by the test where a value
/// must be exact.
class tst_CEExifUtils : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Increased before use, so files are named f1, f2 and so on across all tests of the run. A
    // name is not reused, which matters because QFile::copy() refuses to overwrite.
    int m_count = 0;

    // Writes the tags into a new JPEG and reads them back. A failed write gives a null pointer,
    // which callers should check, as the helpers also accept null and would answer with their
    // defaults. The char pointers must stay valid during the call.
    ExifPtr jpegWith(std::initializer_list<std::pair<const char*, const char*>> entries)
    {
        const QString path = m_dir.filePath(QString("f%1.jpg").arg(++m_count));
        if (!writeJpegWithExif(path, entries))
            return {};
        return loadExif(path, true);
    }

private slots:
    void digitalZoom_data()
    {
        QTest::addColumn<QString>("ratio");
        QTest::addColumn<bool>("zoomed");
        // Zero and an undefined 0/0 count as no zoom, as does exactly 1. A ratio below 1, such as
        // 1/2, still counts as zoomed.
        QTest::newRow("0") << "0/1" << false;
        QTest::newRow("1") << "1/1" << false;
        QTest::newRow("1.5") << "3/2" << true;
        QTest::newRow("0.5") << "1/2" << true;
        QTest::newRow("0/0") << "0/0" << false;
    }
    void digitalZoom()
    {
        QFETCH(QString, ratio);
        QFETCH(bool, zoomed);
        // A named QByteArray keeps the bytes alive; constData() of a temporary would dangle before
        // jpegWith() reads it.
        const QByteArray text = ratio.toLatin1();
        const ExifPtr exif = jpegWith({{"Exif.Photo.DigitalZoomRatio", text.constData()}});
        QVERIFY(exif);
        QCOMPARE(CeUtils::hasDigitalZoom(exif), zoomed);
    }

    // Rationals as the EXIF reader turns them into numbers. Some cameras
    // scale an unsigned rational's terms past 2^31, which as signed numbers
    // would read negative: 1/14 s showed as 1/-12 s, 2.4 mm as -0.16 mm.
    void rationals_data()
    {
        using E = Orvo::Exif;
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<double>("expected");
        QTest::newRow("exposure 1/250") << QByteArray("Exif.Photo.ExposureTime") << QByteArray("1/250")
                                        << QByteArray(E::kMetaDataExposureTimeKey) << 0.004;
        // Read as a signed 32-bit number, 2282946560 is -2012020736, and divided by 167772160 that
        // is about -12. The right value is about 0.0735 s, or 1/14 s.
        QTest::newRow("exposure, denominator past 2^31")
            << QByteArray("Exif.Photo.ExposureTime") << QByteArray("167772160/2282946560")
            << QByteArray(E::kMetaDataExposureTimeKey) << 167772160.0 / 2282946560.0;
        // Just past the signed range: as a signed number the denominator would be -2147483647.
        QTest::newRow("exposure 1/(2^31 + 1)")
            << QByteArray("Exif.Photo.ExposureTime") << QByteArray("1/2147483649")
            << QByteArray(E::kMetaDataExposureTimeKey) << 1.0 / 2147483649.0;
        // Here the numerator would wrap to -267780096, giving -0.16 in place of 2.4.
        QTest::newRow("focal length, terms past 2^31")
            << QByteArray("Exif.Photo.FocalLength") << QByteArray("4027187200/1677721600")
            << QByteArray(E::kMetaDataFocalLengthKey) << 4027187200.0 / 1677721600.0;
        QTest::newRow("f-number, numerator past 2^31")
            << QByteArray("Exif.Photo.FNumber") << QByteArray("3000000000/1000000000")
            << QByteArray(E::kMetaDataApertureKey) << 3.0;
        // An APEX aperture value is twice the base-2 logarithm of the f-number, so 3 stands for
        // 2^1.5, about f/2.83.
        QTest::newRow("APEX aperture, numerator past 2^31")
            << QByteArray("Exif.Photo.ApertureValue") << QByteArray("3000000000/1000000000")
            << QByteArray(E::kMetaDataApertureKey) << std::pow(2.0, 1.5);
        // Shutter speed is a signed rational, so its sign must be kept: the time is 2^-value, and
        // -1 gives 2 s.
        QTest::newRow("APEX shutter, signed and negative")
            << QByteArray("Exif.Photo.ShutterSpeedValue") << QByteArray("-1/1")
            << QByteArray(E::kMetaDataExposureTimeKey) << 2.0;
        QTest::newRow("digital zoom, terms past 2^31")
            << QByteArray("Exif.Photo.DigitalZoomRatio") << QByteArray("3000000000/1500000000")
            << QByteArray(E::kMetaDataExifDigitalZoomRatioKey) << 2.0;
    }
    void rationals()
    {
        QFETCH(QByteArray, tag);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, key);
        QFETCH(double, expected);
        const ExifPtr exif = jpegWith({{tag.constData(), text.constData()}});
        QVERIFY(exif);
        // Checked first, so a missing value fails here and not as a wrong number below.
        QVERIFY(exif->HasValue(key.toStdString()));
        // QCOMPARE allows doubles a relative error of about 1 in 10^12, so the value 1/(2^31 + 1)
        // is still told apart from 1/2^31.
        QCOMPARE(exif->GetValue(key.toStdString()).AsDouble(), expected);
    }

    // Values a camera writes when it has no number for the standard tag: an
    // ISO of 0, or 65535 for a speed past what the tag holds (the real one in
    // the tag the sensitivity type names); an f-number or exposure time of
    // 0/0, 1/0 or 0/1. They give way to the other tags, the maker's note and
    // the raw decoder; with none of those the fact is unknown (expected -1).
    void unknownValues_data()
    {
        using E = Orvo::Exif;
        // Selects the file to edit: a copy of a real Nikon raw, with its maker's note, or a new
        // JPEG that holds only the listed tags.
        QTest::addColumn<bool>("nikonRaw");
        QTest::addColumn<ExifTags>("tags");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<double>("expected");
        const QByteArray iso(E::kMetaDataIsoSpeedRatingKey);
        const QByteArray aperture(E::kMetaDataApertureKey);
        const QByteArray time(E::kMetaDataExposureTimeKey);
        QTest::newRow("ISO 400") << false << ExifTags{{"Exif.Photo.ISOSpeedRatings", "400"}} << iso << 400.0;
        // Sensitivity type 2 names the recommended exposure index, so the speed is taken from
        // there and not from the saturated 65535.
        QTest::newRow("ISO 65535, exposure index 102400")
            << false
            << ExifTags{{"Exif.Photo.ISOSpeedRatings", "65535"},
                        {"Exif.Photo.SensitivityType", "2"},
                        {"Exif.Photo.RecommendedExposureIndex", "102400"}}
            << iso << 102400.0;
        // Type 5 covers both the output sensitivity and the ISO speed. Both are present, and
        // 204800 must win over 160000.
        QTest::newRow("ISO 65535, ISO speed 204800 before the output sensitivity")
            << false
            << ExifTags{{"Exif.Photo.ISOSpeedRatings", "65535"},
                        {"Exif.Photo.SensitivityType", "5"},
                        {"Exif.Photo.StandardOutputSensitivity", "160000"},
                        {"Exif.Photo.ISOSpeed", "204800"}}
            << iso << 204800.0;
        QTest::newRow("ISO 0, exposure index 1600")
            << false
            << ExifTags{{"Exif.Photo.ISOSpeedRatings", "0"},
                        {"Exif.Photo.SensitivityType", "2"},
                        {"Exif.Photo.RecommendedExposureIndex", "1600"}}
            << iso << 1600.0;
        QTest::newRow("ISO 0, no other speed")
            << false << ExifTags{{"Exif.Image.Make", "Orvo"}, {"Exif.Photo.ISOSpeedRatings", "0"}} << iso
            << -1.0;
        // No other sensitivity tag is listed, so the 200 has to come from what the raw file
        // already holds.
        QTest::newRow("ISO 0, maker's note 200")
            << true << ExifTags{{"Exif.Photo.ISOSpeedRatings", "0"}} << iso << 200.0;
        // The undefined f-number gives way to the APEX value: 2^(4/2) = 4.
        QTest::newRow("f-number 0/0, APEX aperture 4")
            << false << ExifTags{{"Exif.Photo.FNumber", "0/0"}, {"Exif.Photo.ApertureValue", "4/1"}}
            << aperture << 4.0;
        QTest::newRow("raw's f-number 0/0, APEX aperture 4")
            << true << ExifTags{{"Exif.Photo.FNumber", "0/0"}, {"Exif.Photo.ApertureValue", "4/1"}}
            << aperture << 4.0;
        // Both at 0: no reading, not 1 s at f/1.0.
        QTest::newRow("f-number 0/1, APEX aperture 0")
            << false << ExifTags{{"Exif.Photo.FNumber", "0/1"}, {"Exif.Photo.ApertureValue", "0/96"}}
            << aperture << -1.0;
        QTest::newRow("exposure 0/1000000, APEX shutter 0")
            << false
            << ExifTags{{"Exif.Photo.ExposureTime", "0/1000000"}, {"Exif.Photo.ShutterSpeedValue", "0/96"}}
            << time << -1.0;
        QTest::newRow("raw's exposure 0/1, APEX shutter 0")
            << true << ExifTags{{"Exif.Photo.ExposureTime", "0/1"}, {"Exif.Photo.ShutterSpeedValue", "0/96"}}
            << time << -1.0;
        // A time of zero is not a reading, so the shutter value decides: 2^-6 = 1/64 s.
        QTest::newRow("exposure 0/1, APEX shutter 6")
            << false << ExifTags{{"Exif.Photo.ExposureTime", "0/1"}, {"Exif.Photo.ShutterSpeedValue", "6/1"}}
            << time << 1.0 / 64;
        QTest::newRow("exposure 1/0, APEX shutter 6")
            << false << ExifTags{{"Exif.Photo.ExposureTime", "1/0"}, {"Exif.Photo.ShutterSpeedValue", "6/1"}}
            << time << 1.0 / 64;
        // Past anything the direct tags can hold: no reading either.
        QTest::newRow("APEX shutter -1000")
            << false << ExifTags{{"Exif.Image.Make", "Orvo"}, {"Exif.Photo.ShutterSpeedValue", "-1000/1"}}
            << time << -1.0;
        // 2^-40 s would need a denominator beyond 32 bits, so it is treated as unknown.
        QTest::newRow("APEX shutter 40")
            << false << ExifTags{{"Exif.Image.Make", "Orvo"}, {"Exif.Photo.ShutterSpeedValue", "40/1"}}
            << time << -1.0;
        QTest::newRow("APEX aperture 2000")
            << false << ExifTags{{"Exif.Image.Make", "Orvo"}, {"Exif.Photo.ApertureValue", "2000/1"}}
            << aperture << -1.0;
        // The upper edge that still counts: 2^31 s fits an unsigned 32-bit numerator.
        QTest::newRow("APEX shutter -31, 2^31 s")
            << false << ExifTags{{"Exif.Photo.ShutterSpeedValue", "-31/1"}} << time << 2147483648.0;
    }
    void unknownValues()
    {
        QFETCH(bool, nikonRaw);
        QFETCH(ExifTags, tags);
        QFETCH(QByteArray, key);
        QFETCH(double, expected);
        // The extension follows the kind of file, and the counter keeps each row on a file of its
        // own.
        const QString path = m_dir.filePath(QString("f%1.%2").arg(++m_count).arg(nikonRaw ? "nef" : "jpg"));
        if (nikonRaw) {
            LUM_REQUIRE_TESTDATA();
            QVERIFY(QFile::copy(LumTest::testDataFile("raw/RAW_NIKON_D1.NEF"), path));
            // A copy takes over the permissions of its source, which may be read-only, while Exiv2
            // has to write to it.
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        } else {
            // Starts without tags, so both kinds of file get theirs in the same loop below.
            QVERIFY(writeJpegWithExif(path, {}));
        }
        auto file = Exiv2::ImageFactory::open(path.toStdString());
        // The existing records are read first, so that writing back keeps them and changes only
        // the listed tags; the raw's maker's note depends on this.
        file->readMetadata();
        for (const auto& tag : tags)
            file->exifData()[tag.first.toStdString()].setValue(tag.second.toStdString());
        file->writeMetadata();
        const ExifPtr exif = loadExif(path, true);
        QVERIFY(exif);
        // A negative expectation stands for "unknown", which may show as a missing value or as 0.
        if (expected < 0) {
            // The texts take a 0 for unknown, as they take a missing value.
            QVERIFY(!exif->HasValue(key.toStdString()) || exif->GetValue(key.toStdString()).AsDouble() == 0);
        } else {
            QVERIFY(exif->HasValue(key.toStdString()));
            QCOMPARE(exif->GetValue(key.toStdString()).AsDouble(), expected);
        }
    }

    void orientation_data()
    {
        QTest::addColumn<QString>("orientation");
        // Quarter turns from 0 to 3. The mirrored orientations have no exact answer here: 2 is
        // treated like 6, 7 like 3, and 5 is left unturned.
        QTest::addColumn<int>("turns");
        QTest::addColumn<bool>("asserts");
        QTest::newRow("1") << "1" << 0 << false;
        QTest::newRow("2 like 6") << "2" << 1 << false;
        QTest::newRow("3") << "3" << 2 << false;
        QTest::newRow("5") << "5" << 0 << false;
        QTest::newRow("6") << "6" << 1 << false;
        QTest::newRow("7 like 3") << "7" << 2 << false;
        QTest::newRow("8") << "8" << 3 << false;
        // 9 lies outside the EXIF range of 1 to 8. It gives no turn and is the one row that must
        // log an assertion.
        QTest::newRow("9") << "9" << 0 << true;
    }
    void orientation()
    {
        QFETCH(QString, orientation);
        QFETCH(int, turns);
        QFETCH(bool, asserts);
        const QByteArray text = orientation.toLatin1();
        const ExifPtr exif = jpegWith({{"Exif.Image.Orientation", text.constData()}});
        QVERIFY(exif);
        LumTest::AppLogReader log;
        // Started after the file was loaded, so the log covers only the conversion being tested.
        QVERIFY(log.start());
        QCOMPARE(CeUtils::exifOrientationToQuarterTurns(exif), turns);
        // Compared with the flag, so the ordinary rows also prove that nothing is logged for them.
        QCOMPARE(LumTest::logShows(log, "ASSERT in CEutils 160: Invalid case label"), asserts);
    }

    void flags()
    {
        const ExifPtr aperturePriority =
            jpegWith({{"Exif.Photo.ExposureProgram", "3"}, {"Exif.Photo.SceneCaptureType", "1"}});
        // The checked programs fit one bit each, at 11 plus the value: 3 gives bit 14, or 0x4000,
        // and 8 gives bit 19, or 0x80000.
        QCOMPARE(CeUtils::exposureProgramFlags(aperturePriority), 0x4000);
        // Scene types fit bit 8 plus the value: 1 gives 0x200 and 3 gives 0x800, below the program
        // bits checked here.
        QCOMPARE(CeUtils::sceneCaptureTypeFlags(aperturePriority), 0x200);
        const ExifPtr landscape =
            jpegWith({{"Exif.Photo.ExposureProgram", "8"}, {"Exif.Photo.SceneCaptureType", "3"}});
        QCOMPARE(CeUtils::exposureProgramFlags(landscape), 0x80000);
        QCOMPARE(CeUtils::sceneCaptureTypeFlags(landscape), 0x800);
        // Both values lie one past the highest that has a flag, so no neighbouring bit may be set.
        const ExifPtr outOfRange =
            jpegWith({{"Exif.Photo.ExposureProgram", "9"}, {"Exif.Photo.SceneCaptureType", "4"}});
        QCOMPARE(CeUtils::exposureProgramFlags(outOfRange), 0);
        QCOMPARE(CeUtils::sceneCaptureTypeFlags(outOfRange), 0);
        // 0 is "not defined" and "standard": neither names a mode.
        const ExifPtr zero =
            jpegWith({{"Exif.Photo.ExposureProgram", "0"}, {"Exif.Photo.SceneCaptureType", "0"}});
        QCOMPARE(CeUtils::exposureProgramFlags(zero), 0);
        QCOMPARE(CeUtils::sceneCaptureTypeFlags(zero), 0);
        // Without a record there is no mode, and the helpers answer 0 for a null pointer.
        QCOMPARE(CeUtils::exposureProgramFlags(ExifPtr()), 0);
        QCOMPARE(CeUtils::sceneCaptureTypeFlags(ExifPtr()), 0);
    }

    void rawMakerKind()
    {
        const QString ownRaw = m_dir.filePath("own.dng");
        // The maker is written in lower case with spaces around it and must still be recognised,
        // so the comparison ignores both.
        QVERIFY(LumTest::writeMosaicDng(ownRaw, 40, 40, " orvo "));
        QCOMPARE(CeUtils::rawMakerKind(loadExif(ownRaw, true)), 2);
        const QString otherRaw = m_dir.filePath("other.dng");
        QVERIFY(LumTest::writeMosaicDng(otherRaw, 40, 40, "Canon"));
        // Any other maker of a true raw gives 1; 2 is kept for the own maker and 0 for pictures
        // that are not raw.
        QCOMPARE(CeUtils::rawMakerKind(loadExif(otherRaw, true)), 1);
        // Not raw, whatever the maker says.
        const QString linear = m_dir.filePath("linear.dng");
        QVERIFY(LumTest::writeLinearDng(linear, 40, 40, "Orvo"));
        QCOMPARE(CeUtils::rawMakerKind(loadExif(linear, true)), 0);
        QCOMPARE(CeUtils::rawMakerKind(jpegWith({{"Exif.Image.Make", "Orvo"}})), 0);
        QCOMPARE(CeUtils::rawMakerKind(ExifPtr()), 0);
    }

    void calibration()
    {
        // Format 5 passes without any record, while formats 0 and 1 are refused when no body is
        // known.
        QVERIFY(CeUtils::isBodyCalibratedForFormat(5, ExifPtr()));
        QVERIFY(!CeUtils::isBodyCalibratedForFormat(0, ExifPtr()));
        // A TIFF, like a JPEG, needs a calibrated body.
        QVERIFY(!CeUtils::isBodyCalibratedForFormat(1, ExifPtr()));
        // A maker alone is not enough: without a model the body cannot be found among the
        // calibrated ones.
        QVERIFY(!CeUtils::isBodyCalibratedForFormat(-1, jpegWith({{"Exif.Image.Make", "Canon"}})));
        QVERIFY(CeUtils::isBodyCalibratedForFormat(
            0, jpegWith({{"Exif.Image.Make", "Canon"}, {"Exif.Image.Model", "Canon EOS 6D"}})));
    }

    void texts()
    {
        QCOMPARE(CeUtils::meteringModeText(3), QString("Spot"));
        QCOMPARE(CeUtils::meteringModeText(255), QString("Other"));
        // A metering value without a name gives an empty text, unlike the shooting modes, where
        // values outside the known range read "Unknown".
        QCOMPARE(CeUtils::meteringModeText(7), QString());
        QCOMPARE(CeUtils::shootingModeText(0), QString("Auto"));
        QCOMPARE(CeUtils::shootingModeText(11), QString("Night"));
        QCOMPARE(CeUtils::shootingModeText(12), QString("Unknown"));
        QCOMPARE(CeUtils::shootingModeText(-1), QString("Unknown"));
    }

    void cropDefaults()
    {
        // Both entries start with the opposite of their defaults and CropActive is absent, so the
        // test shows that existing values are overwritten and the missing one is added.
        Orvo::Dictionary parameters{{"CropAuto", false}, {"KeystoningKeepOriginalSize", true}};
        CeUtils::applyCropDefaults(parameters);
        QCOMPARE(parameters.GetValueForKey("CropAuto").AsBool(), true);
        QCOMPARE(parameters.GetValueForKey("CropActive").AsBool(), true);
        QCOMPARE(parameters.GetValueForKey("KeystoningKeepOriginalSize").AsBool(), false);
    }
};

LUM_TEST_GUILESS_MAIN(tst_CEExifUtils)
#include "tst_CEExifUtils.moc"

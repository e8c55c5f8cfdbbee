/*
 * Renders small pictures through Agent and Target and compares sizes, pixels and error codes with
 * fixed values or with Qt's own image operations. The usual path is to wrap an Image in an Agent,
 * add a Target with a parameter dictionary, ask for the output size at a scale, allocate a
 * PixelData of that size and have it filled. The size comes first because a buffer of another size
 * is an error. Source pixels encode their own position, so a single pixel can prove a turn or a
 * crop. The digital zoom test writes and loads real files instead, since the ratio is read from
 * metadata.
 */
#include "support/DngFixture.h"
#include "support/TestMain.h"

#include <OrvoCorrectionEngine/Agent.h>
#include <OrvoCorrectionEngine/Target.h>
#include <OrvoFramework/Image.h>
#include <OrvoFramework/PixelData.h>
#include <OrvoFramework/Progress.h>
#include <OrvoFramework/ValueArray.h>

#include <exiv2/exiv2.hpp>

#include <QTemporaryDir>

#include <memory>

namespace {

// The sides differ so that a quarter turn shows in the output size. They are also small enough for
// sourceColor: the last column gives 39 * 6 = 234 and the last row 29 * 8 = 232, both within 255.
constexpr int kWidth = 40, kHeight = 30;

/// Every pixel of the picture tells where it came from.
QColor sourceColor(int x, int y)
{
    // Red tells the column and green the row, so no two pixels of the picture are alike. Source
    // pixel (10, 15) is (60, 120, 200).
    return QColor(x * 6, y * 8, 200);
}

// The caller receives a reference it has to release, which the tests do by putting the result into
// an ImagePtr.
Orvo::Image* makePicture()
{
    QImage picture(kWidth, kHeight, QImage::Format_RGB888);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            picture.setPixelColor(x, y, sourceColor(x, y));
    return Orvo::CreateImageFromPixels(picture);
}

// Deleter for ImagePtr that gives back one reference instead of deleting, since an agent may hold
// another one to the same image. unique_ptr does not call it for a null pointer, so a failed load
// needs no special case.
struct ImageRef
{
    void operator()(Orvo::Image* image) const { image->Release(); }
};
using ImagePtr = std::unique_ptr<Orvo::Image, ImageRef>;

// The QImage made here only wraps the buffer, and copy() gives the result pixels of its own that
// outlive `pixels`. The row length is passed on because rows may be padded. The buffer must hold
// 8-bit RGB, as the format is not checked.
QImage asImage(Orvo::PixelData& pixels)
{
    return QImage(pixels.Buffer(0), pixels.GetWidth(), pixels.GetHeight(), int(pixels.GetBytesPerRow()),
                  QImage::Format_RGB888)
        .copy();
}

/// Writes a small file of `kind` ("raw": a camera's mosaic DNG, "output":
/// a linear DNG as the saver writes, "jpeg") that records the digital zoom
/// `ratio` (0: none).
bool writeZoomed(const QString& path, const QString& kind, double ratio)
{
    const int width = 60, height = 40;
    bool written = false;
    if (kind == QLatin1String("raw")) {
        written = LumTest::writeMosaicDng(path, width, height);
    } else if (kind == QLatin1String("output") || kind == QLatin1String("linear")) {
        // "output" and "linear" begin as the same linear DNG and differ only in the Software text
        // set further down.
        written = LumTest::writeLinearDng(path, width, height);
    } else {
        // The factors keep the colours within 8 bits: 59 * 4 = 236 and 39 * 6 = 234.
        QImage picture(width, height, QImage::Format_RGB888);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                picture.setPixelColor(x, y, QColor(x * 4, y * 6, 200));
        written = picture.save(path, "JPG");
    }
    // A ratio of 0 leaves the tag out altogether, which is a different case from a recorded ratio
    // of 1.0.
    if (!written || ratio == 0)
        return written;
    try {
        // Exiv2 edits a file that already exists, hence the picture is written first. readMetadata
        // comes before the changes so that writeMetadata keeps the other tags.
        auto file = Exiv2::ImageFactory::open(path.toStdString());
        file->readMetadata();
        // Stored in hundredths, so 1.5 becomes 150/100. The cast cuts off anything finer than
        // that.
        file->exifData()["Exif.Photo.DigitalZoomRatio"] = Exiv2::URational(uint32_t(ratio * 100), 100);
        // The saver's outputs name it (as the fixture does); another
        // program's linear DNG is a source.
        if (kind == QLatin1String("linear"))
            file->exifData()["Exif.Image.Software"] = "Another Converter 2.0";
        file->writeMetadata();
        return true;
    } catch (const std::exception&) {
        // Exiv2 reports failures by throwing; the caller's QVERIFY needs a plain false.
        return false;
    }
}

/// The whole output of `image` at its reference scale.
QImage render(Orvo::Image* image, const Orvo::Dictionary& parameters)
{
    // The agent owns the target and ends with this function, so only copied pixels leave it. A
    // failure of either step returns a null image, whose size of 0 x 0 cannot match what the
    // caller expects.
    Orvo::Agent agent(image);
    Orvo::Target* target = agent.AddTarget(3, parameters, nullptr);
    int width = 0, height = 0;
    if (!target->ComputeScaledOutputSize(0, width, height))
        return QImage();
    Orvo::PixelData pixels(Orvo::kSampleUInt8, Orvo::kLayoutRGB, width, height);
    if (!target->ComputeScaledOutputImage(0, pixels, nullptr))
        return QImage();
    return asImage(pixels);
}

// Asks for a stop after a given number of polls. With 1, the first call counts down to 0 and
// returns false and the second reaches -1 and returns true; with 0, the very first call returns
// true.
class StopAfter : public Orvo::Testable
{
public:
    explicit StopAfter(int polls) : m_polls(polls) {}
    bool Test() override { return --m_polls < 0; }

private:
    int m_polls;
};

} // namespace

// Lets a Dictionary travel through the QVariant behind a test data column. It must stand outside
// any namespace and before the first addColumn or QFETCH of that type.
Q_DECLARE_METATYPE(Orvo::Dictionary)

class tst_Target : public QObject
{
    Q_OBJECT
private slots:
    void outputSizes_data()
    {
        QTest::addColumn<Orvo::Dictionary>("parameters");
        QTest::addColumn<unsigned>("scale");
        QTest::addColumn<QSize>("size");
        // The source pixel shown in the output's top-left corner; (-1, -1) when resampling blends it.
        QTest::addColumn<QPoint>("topLeftSource");

        QTest::newRow("as is") << Orvo::Dictionary{} << 0u << QSize(40, 30) << QPoint(0, 0);
        // One turn is clockwise: the source's bottom-left pixel (0, 29) moves to the top-left
        // corner, and 40 x 30 becomes 30 x 40.
        QTest::newRow("quarter turn")
            << Orvo::Dictionary{{"OutputRotation", 1}} << 0u << QSize(30, 40) << QPoint(0, 29);
        QTest::newRow("half turn") << Orvo::Dictionary{{"OutputRotation", 2}} << 0u << QSize(40, 30)
                                   << QPoint(39, 29);
        QTest::newRow("three quarters")
            << Orvo::Dictionary{{"OutputRotation", 3}} << 0u << QSize(30, 40) << QPoint(39, 0);
        // Turns are taken modulo four, so -1 must give the same size and corner as 3.
        QTest::newRow("minus one is three")
            << Orvo::Dictionary{{"OutputRotation", -1}} << 0u << QSize(30, 40) << QPoint(39, 0);
        // CropRect is left, top, width and height as fractions of the picture: the corner is at
        // 0.25 * 40 = 10 and 0.5 * 30 = 15, and the size is 20 x 15.
        QTest::newRow("crop") << Orvo::Dictionary{{"CropActive", true},
                                                  {"CropRect", Orvo::ValueArray{0.25, 0.5, 0.5, 0.5}}}
                              << 0u << QSize(20, 15) << QPoint(10, 15);
        QTest::newRow("crop inactive")
            << Orvo::Dictionary{{"CropActive", false}, {"CropRect", Orvo::ValueArray{0.25, 0.5, 0.5, 0.5}}}
            << 0u << QSize(40, 30) << QPoint(0, 0);
        // The crop is measured in the turned picture of 30 x 40: it starts at column 0.5 * 30 = 15
        // and is 15 x 20 large. A clockwise turn shows source row 29 - x in column x, so column 15
        // gives row 14.
        QTest::newRow("crop after turn")
            << Orvo::Dictionary{{"OutputRotation", 1},
                                {"CropActive", true},
                                {"CropRect", Orvo::ValueArray{0.5, 0.0, 0.5, 0.5}}}
            << 0u << QSize(15, 20) << QPoint(0, 14);
        // Scale 0 is the reference: the output size applies from full scale on.
        QTest::newRow("output size ignored at reference")
            << Orvo::Dictionary{{"OutputSize", 20}, {"OutputSizeUnit", "px"}} << 0u << QSize(40, 30)
            << QPoint(0, 0);
        QTest::newRow("output size") << Orvo::Dictionary{{"OutputSize", 20}, {"OutputSizeUnit", "px"}} << 1u
                                     << QSize(20, 15) << QPoint(0, 0);
        // The output size is that of the longer side, here the height: 30 x 40 becomes 15 x 20.
        // The row also leaves the unit out, which has to act like "px".
        QTest::newRow("output size on a portrait")
            << Orvo::Dictionary{{"OutputRotation", 3}, {"OutputSize", 20}} << 1u << QSize(15, 20)
            << QPoint(39, 0);
        QTest::newRow("output size never enlarges")
            << Orvo::Dictionary{{"OutputSize", 700}} << 1u << QSize(40, 30) << QPoint(0, 0);
        QTest::newRow("half scale") << Orvo::Dictionary{} << 2u << QSize(20, 15) << QPoint(0, 0);
        // The output size gives 20 x 15, and a quarter of that is 5 x 3.75, which rounds up to 5 x
        // 4.
        QTest::newRow("odd sizes round up")
            << Orvo::Dictionary{{"OutputSize", 20}} << 4u << QSize(5, 4) << QPoint(-1, -1);
    }

    void outputSizes()
    {
        QFETCH(Orvo::Dictionary, parameters);
        QFETCH(unsigned, scale);
        QFETCH(QSize, size);
        QFETCH(QPoint, topLeftSource);

        // Set for every row, because only an unblended pixel can be compared with a single source
        // pixel.
        parameters.SetValueForKey("OutputInterpolation", "NearestNeighbor");
        // Declared before the agent, so it is destroyed after it. The later tests keep the same
        // order.
        ImagePtr image(makePicture());
        Orvo::Agent agent(image.get());
        Orvo::Target* target = agent.AddTarget(3, parameters, nullptr);
        int width = 0, height = 0;
        QVERIFY(target->ComputeScaledOutputSize(scale, width, height));
        QCOMPARE(QSize(width, height), size);

        Orvo::PixelData pixels(Orvo::kSampleUInt8, Orvo::kLayoutRGB, width, height);
        QVERIFY(target->ComputeScaledOutputImage(scale, pixels, nullptr));
        QCOMPARE(target->GetError(scale), 0);
        // The row marked (-1, -1) checks only the size, the success and the error code.
        if (topLeftSource.x() >= 0)
            QCOMPARE(asImage(pixels).pixelColor(0, 0), sourceColor(topLeftSource.x(), topLeftSource.y()));
    }

    void subImageMatchesTheWholeOutput_data()
    {
        QTest::addColumn<int>("turns");
        QTest::addColumn<unsigned>("scale");
        QTest::newRow("upright, reference") << 0 << 0u;
        QTest::newRow("turned, reference") << 1 << 0u;
        // Three turns and half scale together check that an area is mapped correctly through both
        // steps at once.
        QTest::newRow("turned, half") << 3 << 2u;
    }

    void subImageMatchesTheWholeOutput()
    {
        QFETCH(int, turns);
        QFETCH(unsigned, scale);
        ImagePtr image(makePicture());
        Orvo::Agent agent(image.get());
        Orvo::Target* target = agent.AddTarget(
            3, Orvo::Dictionary{{"OutputRotation", turns}, {"OutputInterpolation", "NearestNeighbor"}},
            nullptr);
        int width = 0, height = 0;
        QVERIFY(target->ComputeScaledOutputSize(scale, width, height));
        Orvo::PixelData whole(Orvo::kSampleUInt8, Orvo::kLayoutRGB, width, height);
        QVERIFY(target->ComputeScaledOutputImage(scale, whole, nullptr));

        // An area sticking out of the output is clipped to it.
        const Orvo::Rect area(4, 6, 100, 17);
        Orvo::Rect scaled;
        QVERIFY(target->ComputeScaledDownOutputRect(area, scale, scaled));
        // Both corners belong to the area, as they do in a QRect made of two points. Upright,
        // columns 4 to 100 are cut to 4 to 39; turned, the output is only 30 wide and they end at
        // 29. Rows 6 to 17 fit in both cases.
        const QRect expected =
            QRect(QPoint(4, 6), QPoint(100, 17))
                .intersected(QRect(0, 0, turns % 2 ? kHeight : kWidth, turns % 2 ? kWidth : kHeight));
        // Only at the reference scale do the area and the result count the same pixels. At half
        // scale the rectangle is checked through the pixels compared below.
        if (scale == 0)
            QCOMPARE(scaled,
                     Orvo::Rect(expected.left(), expected.top(), expected.right(), expected.bottom()));
        Orvo::PixelData part(Orvo::kSampleUInt8, Orvo::kLayoutRGB, scaled.Width(), scaled.Height());
        // The call takes the original area together with the scale, while the buffer has the size
        // of the already scaled rectangle.
        QVERIFY(target->ComputeScaledOutputSubImage(area, scale, part, nullptr));
        QCOMPARE(asImage(part),
                 asImage(whole).copy(scaled.left, scaled.top, scaled.Width(), scaled.Height()));
    }

    // A screen (32-bit) buffer shows the very picture of an RGB one, whether
    // the output is the source's own pixels, turned or resampled.
    void screenLayoutMatchesRgb_data()
    {
        QTest::addColumn<Orvo::Dictionary>("parameters");
        QTest::addColumn<unsigned>("scale");
        QTest::newRow("as is") << Orvo::Dictionary{} << 0u;
        QTest::newRow("quarter turn") << Orvo::Dictionary{{"OutputRotation", 1}} << 0u;
        // The output size has no effect at scale 0, so this row needs scale 1 to be resampled at
        // all.
        QTest::newRow("resampled") << Orvo::Dictionary{{"OutputSize", 25}} << 1u;
    }

    void screenLayoutMatchesRgb()
    {
        QFETCH(Orvo::Dictionary, parameters);
        QFETCH(unsigned, scale);
        ImagePtr image(makePicture());
        Orvo::Agent agent(image.get());
        Orvo::Target* target = agent.AddTarget(3, parameters, nullptr);
        int width = 0, height = 0;
        QVERIFY(target->ComputeScaledOutputSize(scale, width, height));
        Orvo::PixelData rgb(Orvo::kSampleUInt8, Orvo::kLayoutRGB, width, height);
        QVERIFY(target->ComputeScaledOutputImage(scale, rgb, nullptr));
        Orvo::PixelData screen(Orvo::kSampleUInt8, Orvo::kLayoutARGB32, width, height);
        QVERIFY(target->ComputeScaledOutputImage(scale, screen, nullptr));
        // Wraps the screen buffer without copying, so `screen` has to stay alive for the
        // comparison below.
        const QImage shown(screen.Buffer(0), width, height, int(screen.GetBytesPerRow()),
                           QImage::Format_ARGB32_Premultiplied);
        // Qt's conversion from RGB sets alpha to 255, so the comparison also demands that the
        // screen buffer was filled as opaque.
        QCOMPARE(shown, asImage(rgb).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }

    void errorsAreCodesPerScale_data()
    {
        QTest::addColumn<bool>("withPixels");
        QTest::addColumn<Orvo::Dictionary>("parameters");
        QTest::addColumn<int>("bufferWidth");
        QTest::addColumn<int>("stopAfterPolls"); // -1: never
        QTest::addColumn<int>("error");

        const Orvo::Dictionary none;
        QTest::newRow("no pixels") << false << none << 40 << -1 << int(Orvo::kTargetErrorNoPixels);
        QTest::newRow("crop rect of three numbers")
            << true << Orvo::Dictionary{{"CropActive", true}, {"CropRect", Orvo::ValueArray{0, 0, 1}}} << 40
            << -1 << int(Orvo::kTargetErrorBadParameters);
        QTest::newRow("empty crop") << true
                                    << Orvo::Dictionary{{"CropActive", true},
                                                        {"CropRect", Orvo::ValueArray{0.5, 0.5, 0.0, 0.2}}}
                                    << 40 << -1 << int(Orvo::kTargetErrorBadParameters);
        QTest::newRow("unknown size unit")
            << true << Orvo::Dictionary{{"OutputSize", 20}, {"OutputSizeUnit", "cm"}} << 40 << -1
            << int(Orvo::kTargetErrorBadParameters);
        QTest::newRow("rotation as text") << true << Orvo::Dictionary{{"OutputRotation", "1"}} << 40 << -1
                                          << int(Orvo::kTargetErrorBadParameters);
        // The output is 40 wide, so a buffer one column short is enough to be refused. The other
        // rows use 40, which leaves their own cause as the only one.
        QTest::newRow("buffer of another size")
            << true << none << 39 << -1 << int(Orvo::kTargetErrorBadBuffer);
        // With 0 the first poll already asks to stop. The next row lets one poll pass and stops at
        // the second, when the work has begun.
        QTest::newRow("stopped before") << true << none << 40 << 0 << int(Orvo::kTargetErrorCancelled);
        QTest::newRow("stopped while copying") << true << none << 40 << 1 << int(Orvo::kTargetErrorCancelled);
    }

    void errorsAreCodesPerScale()
    {
        QFETCH(bool, withPixels);
        QFETCH(Orvo::Dictionary, parameters);
        QFETCH(int, bufferWidth);
        QFETCH(int, stopAfterPolls);
        QFETCH(int, error);

        // A null QImage still gives an Image object, only one without pixels, so the failure shows
        // up in the target and not while setting up.
        ImagePtr image(withPixels ? makePicture() : Orvo::CreateImageFromPixels(QImage()));
        Orvo::Agent agent(image.get());
        Orvo::Target* target = agent.AddTarget(3, parameters, nullptr);
        // A count of 1 << 30 is far more polls than a picture this small needs, so it acts as
        // never.
        StopAfter stop(stopAfterPolls < 0 ? 1 << 30 : stopAfterPolls);
        Orvo::Progress progress(&stop);
        Orvo::PixelData pixels(Orvo::kSampleUInt8, Orvo::kLayoutRGB, bufferWidth, 30);
        QVERIFY(!target->ComputeScaledOutputImage(1, pixels, &progress));
        QCOMPARE(target->GetError(1), error);
        // The failure belongs to scale 1 alone; scale 0 was not computed and must still report no
        // error.
        QCOMPARE(target->GetError(0), 0);
    }

    // A camera raw whose camera zoomed digitally shows the part the saver
    // keeps: the centre of the turned picture, 1/ratio of each side (odd
    // margins leave the extra pixel right and below). Developed files keep
    // the ratio but hold only that part already.
    void digitalZoomShowsTheSavedPart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("ratio"); // 0: not recorded
        QTest::addColumn<int>("turns");
        QTest::addColumn<bool>("cropAuto");
        QTest::addColumn<bool>("cropActive");
        // In the turned whole picture; null: the whole picture.
        QTest::addColumn<QRect>("part");

        // Half of 60 x 40 is 30 x 20, and the margins are (60 - 30) / 2 = 15 and (40 - 20) / 2 =
        // 10.
        QTest::newRow("raw, twice") << "raw" << 2.0 << 0 << true << true << QRect(15, 10, 30, 20);
        // 60 / 1.5 = 40 leaves 10 on each side. 40 / 1.5 = 26.67 becomes 27, which leaves 13 rows:
        // 6 above and 7 below.
        QTest::newRow("raw, odd margin") << "raw" << 1.5 << 0 << true << true << QRect(10, 6, 40, 27);
        QTest::newRow("raw, quarter turn") << "raw" << 1.5 << 1 << true << true << QRect(6, 10, 27, 40);
        // The same rectangle as for one turn. The margins are worked out after turning, so the odd
        // pixel stays on the right whichever way the picture was turned.
        QTest::newRow("raw, three quarters") << "raw" << 1.5 << 3 << true << true << QRect(6, 10, 27, 40);
        // CropAuto and CropActive must both be set for the zoom to apply; this row and the next
        // switch off one of them each.
        QTest::newRow("raw, not asked") << "raw" << 2.0 << 0 << false << true << QRect();
        QTest::newRow("raw, crop off") << "raw" << 2.0 << 0 << true << false << QRect();
        QTest::newRow("raw, ratio 1") << "raw" << 1.0 << 0 << true << true << QRect();
        QTest::newRow("raw, no ratio") << "raw" << 0.0 << 1 << true << true << QRect();
        QTest::newRow("saved DNG") << "output" << 2.0 << 0 << true << true << QRect();
        // The layout is that of the saved DNG above. Only the Software text differs, and it
        // decides that the file counts as a source whose zoom is still to be applied.
        QTest::newRow("another program's linear DNG")
            << "linear" << 2.0 << 0 << true << true << QRect(15, 10, 30, 20);
        QTest::newRow("jpeg") << "jpeg" << 2.0 << 1 << true << true << QRect();
    }

    void digitalZoomShowsTheSavedPart()
    {
        QFETCH(QString, kind);
        QFETCH(double, ratio);
        QFETCH(int, turns);
        QFETCH(bool, cropAuto);
        QFETCH(bool, cropActive);
        QFETCH(QRect, part);

        // A directory for each row, as the rows share two file names.
        QTemporaryDir dir;
        const QString path = dir.filePath(kind == QLatin1String("jpeg") ? "shot.jpg" : "shot.dng");
        QVERIFY(writeZoomed(path, kind, ratio));
        Orvo::LoadStatus status;
        // The EXIF data is asked for explicitly, because the zoom ratio is recorded there.
        ImagePtr image(Orvo::LoadFullImage(path.toStdString(), -1,
                                           Orvo::Dictionary{{Orvo::kImageLoadOptionEXIFData, true}}, status,
                                           nullptr));
        QVERIFY2(image, status.message.c_str());

        // The picture with the same turn but without a crop serves as the reference, so the
        // expected part can simply be cut out of it.
        const QImage whole = render(image.get(), Orvo::Dictionary{{"OutputRotation", turns}});
        // Also catches a failed render, which would otherwise let two null images compare as equal
        // below.
        QCOMPARE(whole.size(), turns % 2 ? QSize(40, 60) : QSize(60, 40));
        const QImage shown = render(image.get(), Orvo::Dictionary{{"OutputRotation", turns},
                                                                  {"CropAuto", cropAuto},
                                                                  {"CropActive", cropActive},
                                                                  {"KeystoningKeepOriginalSize", false}});
        QCOMPARE(shown, part.isNull() ? whole : whole.copy(part));
    }

    void agentOwnsItsTargets()
    {
        ImagePtr image(makePicture());
        {
            // The inner scope ends the agent's life before the last check of the retain count.
            Orvo::Agent agent(image.get());
            // One reference belongs to `image` and one to the agent.
            QCOMPARE(image->GetRetainCount(), 2);
            Orvo::Target* first = agent.AddTarget(3, Orvo::Dictionary{{"OutputRotation", 1}}, nullptr);
            Orvo::Target* second = agent.AddTarget(2, Orvo::Dictionary{}, nullptr);
            QVERIFY(first->GetName() != second->GetName());

            // The parameters given back describe the result: the source is 40 wide, but after one
            // turn the width is 30.
            const Orvo::Dictionary output = agent.GetOutputParameters(first->GetName(), 0);
            QCOMPARE(output.GetValueForKey("OutputWidth").AsInt(), 30);
            QCOMPARE(output.GetValueForKey("OutputRotation").AsInt(), 1);
            QVERIFY(agent.GetOutputParameters("nothing", 0).Empty());

            std::string state;
            Orvo::ThreadGraph graph;
            // The output is 30 x 40, so a region starting at (50, 50) misses it entirely and there
            // is nothing to schedule. A null region, as in the first call, is accepted.
            const Orvo::Region outside{Orvo::Rect(50, 50, 60, 60)};
            QVERIFY(agent.ScheduleProcess(first->GetName(), 1, nullptr, "", state, graph));
            QVERIFY(!agent.ScheduleProcess(first->GetName(), 1, &outside, "", state, graph));

            // Copied before the removal, because `first` belongs to the agent and must not be used
            // afterwards. The second removal of the same name has to fail.
            const std::string name = first->GetName();
            QVERIFY(agent.RemoveTarget(name));
            QVERIFY(!agent.RemoveTarget(name));
            QCOMPARE(agent.GetTargetCount(), 1);
        }
        // The agent has given back its reference, though one target was still in it when it ended.
        QCOMPARE(image->GetRetainCount(), 1);
    }
};

LUM_TEST_GUILESS_MAIN(tst_Target)
#include "tst_Target.moc"

/*
 * Checks how engine pixel formats map to layouts and QImage formats, and how an image made from an
 * engine buffer holds on to it. Each data row marks one byte in the buffer, wraps the buffer as an
 * image and lets the owner go out of scope, so the byte must then be read through the image alone.
 * Unknown formats and a zero width must give an empty result and an assertion line in the
 * application log.
 */
#include "RiVurezaDizev/modules/correctionEngine/CEPixelData.h"

#include "support/LogSearch.h"
#include "support/TestMain.h"

#include <OrvoFramework/PixelData.h>

#include <QPixmap>

/// Engine pixel buffers as QImages without copies, and who keeps them alive.
class tst_CEPixelData : public QObject
{
    Q_OBJECT

private slots:
    void formats()
    {
        QCOMPARE(QPixmap::defaultDepth(), 32);
        QCOMPARE(defaultPixelFormat(), int(kPixelFormatARGB32));
        QCOMPARE(pixelLayoutForFormat(kPixelFormatScreenDefault), int(Orvo::kLayoutARGB32));
        QCOMPARE(pixelLayoutForFormat(kPixelFormatRGB24), int(Orvo::kLayoutRGB));
        QCOMPARE(imageFormatForLayout(Orvo::kLayoutRGB), QImage::Format_RGB888);
        QCOMPARE(imageFormatForLayout(Orvo::kLayoutARGB32), QImage::Format_ARGB32_Premultiplied);
        LumTest::AppLogReader log;
        QVERIFY(log.start());
        QCOMPARE(pixelLayoutForFormat(7), 0);
        QVERIFY(LumTest::logShows(log, "ASSERT in CETypedef 102"));
        QCOMPARE(imageFormatForLayout(Orvo::kLayoutGray), QImage::Format_Invalid);
        QVERIFY(LumTest::logShows(log, "ASSERT in CETypedef 116"));
    }

    // The image must stay usable after every holder of the buffer is gone,
    // whatever the layout: no image may outlive the memory it points at.
    void imageKeepsBuffer_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QImage::Format>("imageFormat");
        QTest::newRow("screen default")
            << int(kPixelFormatScreenDefault) << QImage::Format_ARGB32_Premultiplied;
        QTest::newRow("24-bit") << int(kPixelFormatRGB24) << QImage::Format_RGB888;
    }
    void imageKeepsBuffer()
    {
        QFETCH(int, format);
        QFETCH(QImage::Format, imageFormat);
        QImage image;
        {
            CEPixelData pixels(33, 21, Orvo::kSampleUInt8, format);
            QVERIFY(!pixels.isNull());
            Orvo::PixelData* buffer = pixels.pixelData();
            // Row 20 is the last of 21, so the mark also tests the row stride. A 24-bit row holds
            // 33 * 3 = 99 bytes, not a multiple of four, and a stride worked out wrongly would
            // miss it.
            buffer->Buffer(20)[0] = 0x7f;
            image = pixels.toImage();
            // constBits() matters here: bits() may detach the image and give the address of a
            // copy.
            QCOMPARE(image.constBits(), buffer->ConstBuffer(0)); // no copy
        }
        QCOMPARE(image.format(), imageFormat);
        QCOMPARE(image.size(), QSize(33, 21));
        QCOMPARE(image.constScanLine(20)[0], uchar(0x7f));
        const QImage copy = image;
        // The copy shares its data with the first image, so the buffer may go only with the last
        // of them.
        image = QImage();
        QCOMPARE(copy.constScanLine(20)[0], uchar(0x7f));
    }

    void invalidBuffer()
    {
        LumTest::AppLogReader log;
        QVERIFY(log.start());
        CEPixelData pixels(0, 10, Orvo::kSampleUInt8, kPixelFormatRGB24);
        QVERIFY(LumTest::logShows(log, "ASSERT in CETypedef 23"));
        QVERIFY(pixels.toImage().isNull());
        QVERIFY(CEPixelData().toImage().isNull());
    }
};

LUM_TEST_MAIN(tst_CEPixelData)
#include "tst_CEPixelData.moc"

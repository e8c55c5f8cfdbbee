// Preview scenes and their views: image scale and placement, render flags,
// the smooth partial downscale, and the description labels.
#include "support/ImageCompare.h"
#include "support/TestMain.h"

#include "RiVurezaDizev/modules/splittedPicture/graphicScene/GraphicScene.h"
#include "RiVurezaDizev/modules/splittedPicture/graphicView/DescriptionGraphicsView.h"

#include <QGraphicsPixmapItem>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>

namespace {

/// A picture with detail at every scale: stripes, a gradient and a disc.
QPixmap testPattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Red rises across and blue rises down, while green flips between 0 and 200 in cells of three
    // pixels. At a width of 600, x = 300 gives red 300 * 255 / 600 = 127. Shifts show in the
    // ramps, poor scaling in the cells.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 255) / width, ((x / 3 + y / 3) % 2) * 200, (y * 255) / height));
    QPainter painter(&image);
    painter.setBrush(Qt::yellow);
    // The disc sits left of the middle, so a mirrored picture would differ too: for 600 x 400 its
    // centre is (200, 200), with radii 100 and 66.
    painter.drawEllipse(QPoint(width / 3, height / 2), width / 6, height / 6);
    return QPixmap::fromImage(image);
}

/// The test pattern with a one-pixel black and white checkerboard in its top
/// left quarter: any resampling turns that grey.
QPixmap checkeredPattern(int width, int height)
{
    QImage image = testPattern(width, height).toImage().convertToFormat(QImage::Format_RGB32);
    // Pixel (0, 0) is black and (1, 0) white, so every direct neighbour within the quarter has the
    // opposite colour, and blending even two of them is a large difference.
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x)
            image.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return QPixmap::fromImage(image);
}

} // namespace

// Where a slot needs both a scene and a view on the stack, the scene is declared first: locals are
// destroyed in reverse order, so the view is gone before the scene it shows.
class tst_GraphicScene : public QObject
{
    Q_OBJECT

private slots:
    void construction()
    {
        CGraphicScene scene(1, nullptr);
        QCOMPARE(scene.kind(), char(1));
        // 7 is all three low flag bits: the tests below show that 4 selects smooth scaling and 2
        // clips the background to the image.
        QCOMPARE(scene.renderFlags(), 7);
        QVERIFY(scene.isSmooth());
        QCOMPARE(scene.itemIndexMethod(), QGraphicsScene::NoIndex);
        QVERIFY(!scene.imageItem());
    }

    // A 600-pixel fast preview covers a 6000 x 4000 image.
    void imageCoversImageSize()
    {
        CGraphicScene scene(0, nullptr);
        scene.changeSceneSize(QSize(6000, 4000));
        scene.setImage(testPattern(600, 400), QSize(6000, 4000));
        QVERIFY(scene.imageItem());
        // The pixmap scale is pixmap width over image width, 600 / 6000 = 0.1. The item is scaled
        // by its inverse, 10, so that scene coordinates are pixels of the full image whichever
        // pixmap is shown.
        QCOMPARE(scene.pixmapScale(), 0.1);
        QCOMPARE(scene.imageItem()->scale(), 10.0);
        QCOMPARE(scene.imageItem()->sceneBoundingRect(), QRectF(0, 0, 6000, 4000));
        QCOMPARE(scene.imageItem()->zValue(), 1.0);
        QCOMPARE(scene.imageItem()->transformationMode(), Qt::SmoothTransformation);
        // Without this flag Qt hands paint() the whole bounding rectangle as the exposed area, and
        // a partial repaint could not be limited to its part.
        QVERIFY(scene.imageItem()->flags() & QGraphicsItem::ItemUsesExtendedStyleOption);
        QVERIFY(!scene.isCentred());
        QCOMPARE(scene.items().size(), 1);

        // The full render replaces the fast preview, one item at a time.
        scene.setImage(testPattern(6000, 4000), QSize(6000, 4000));
        QCOMPARE(scene.pixmapScale(), 1.0);
        QCOMPARE(scene.items().size(), 1);
        QCOMPARE(scene.imageItem()->sceneBoundingRect(), QRectF(0, 0, 6000, 4000));
    }

    void unknownSizeCentres()
    {
        CGraphicScene scene(0, nullptr);
        scene.changeSceneSize(QSize(6000, 4000));
        scene.setImage(testPattern(600, 400), QSize(6000, 4000));
        // An invalid size means the image size is not known. The scale of 0.1 is kept, so 300 x
        // 200 pixels cover 3000 x 2000 units, centred in the 6000 x 4000 scene with the top left
        // corner at (1500, 1000).
        scene.setImage(testPattern(300, 200), QSize(-1, -1));
        QCOMPARE(scene.pixmapScale(), 0.1); // the previous scale
        QVERIFY(scene.isCentred());
        QCOMPARE(scene.imageItem()->sceneBoundingRect().center(), QPointF(3000, 2000));
        // A centred image is placed again when the scene changes size; it now fills the scene
        // exactly, which puts it at the origin.
        scene.changeSceneSize(QSize(3000, 2000));
        QCOMPARE(scene.imageItem()->pos(), QPointF(0, 0));
        scene.removeImage();
        // Removing the image also clears the centred state, so it does not carry over to the next
        // image.
        QVERIFY(!scene.isCentred());
        QVERIFY(!scene.imageItem());
    }

    void sameSizeChangesNothing()
    {
        CGraphicScene scene(0, nullptr);
        scene.changeSceneSize(QSize(640, 480));
        // The spy is attached after the first sizing, so it counts only what the later calls
        // cause.
        QSignalSpy changed(&scene, &QGraphicsScene::sceneRectChanged);
        scene.changeSceneSize(QSize(640, 480));
        // Even with true as the second argument, an equal size must not emit a change.
        scene.changeSceneSize(QSize(640, 480), true);
        QCOMPARE(changed.count(), 0);
        scene.changeSceneSize(QSize(800, 480));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(scene.sceneRect(), QRectF(0, 0, 800, 480));
    }

    void renderFlags()
    {
        CGraphicScene scene(0, nullptr);
        scene.changeSceneSize(QSize(100, 100));
        scene.setImage(testPattern(100, 100), QSize(100, 100));
        // Clearing the flags has to reach the item already in the scene, and the next setImage
        // must give its new item the same mode.
        scene.setRenderFlags(0);
        QVERIFY(!scene.isSmooth());
        QCOMPARE(scene.imageItem()->transformationMode(), Qt::FastTransformation);
        scene.setImage(testPattern(100, 100), QSize(100, 100));
        QCOMPARE(scene.imageItem()->transformationMode(), Qt::FastTransformation);
        scene.setRenderFlags(4);
        QCOMPARE(scene.imageItem()->transformationMode(), Qt::SmoothTransformation);
    }

    // With flag 2 the background brush is drawn only under the image.
    void backgroundClip_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("outsideRed");
        // 6 is 2 + 4 and 4 lacks only the 2, so the rows differ in nothing but the clipping.
        QTest::newRow("clipped") << 6 << false;
        QTest::newRow("whole area") << 4 << true;
    }
    void backgroundClip()
    {
        QFETCH(int, flags);
        QFETCH(bool, outsideRed);
        CGraphicScene scene(0, nullptr);
        scene.setBackgroundBrush(Qt::red);
        scene.setRenderFlags(flags);
        scene.changeSceneSize(QSize(100, 100));
        // A fully transparent pixmap lets the brush show through, so the pixel inside the image
        // tells whether the background was drawn there.
        QPixmap transparent(40, 40);
        transparent.fill(Qt::transparent);
        scene.setImage(transparent, QSize(-1, -1)); // centred: 30..70
        QImage target(100, 100, QImage::Format_ARGB32);
        // Blue is neither the brush nor the image, so any pixel left blue was not painted.
        target.fill(Qt::blue);
        QPainter painter(&target);
        scene.render(&painter, QRectF(0, 0, 100, 100), QRectF(0, 0, 100, 100));
        painter.end();
        QCOMPARE(QColor(target.pixel(50, 50)), QColor(Qt::red));
        QCOMPARE(QColor(target.pixel(5, 5)), outsideRed ? QColor(Qt::red) : QColor(Qt::blue));
    }

    // Shrunk on screen, the item shows the smooth downscale of its pixmap,
    // also when only part of it is exposed.
    void smoothDownscale()
    {
        CGraphicScene scene(0, nullptr);
        scene.changeSceneSize(QSize(800, 600));
        const QPixmap pattern = testPattern(800, 600);
        scene.setImage(pattern, QSize(800, 600));
        DescriptionGraphicsView view;
        view.setScene(&scene);
        // A scroll bar would take room from the viewport, and the 800 x 600 scene at 0.25 needs
        // all of the 200 x 150.
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(200, 150);
        view.setTransform(QTransform::fromScale(0.25, 0.25));
        QImage shown(200, 150, QImage::Format_RGB32);
        shown.fill(Qt::black);
        QPainter painter(&shown);
        view.render(&painter, QRectF(0, 0, 200, 150), QRect(0, 0, 200, 150));
        painter.end();
        const QImage reference = pattern.toImage()
                                     .convertToFormat(QImage::Format_RGB32)
                                     .scaled(200, 150, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Away from the edges, where exposed-area rounding may differ by a pixel.
        QVERIFY2(LumTest::largestDifference(shown.copy(4, 4, 192, 142), reference.copy(4, 4, 192, 142)) <= 40,
                 "the shrunk image differs from a smooth downscale");
        // A fast (nearest) downscale of the stripes would be far off.
        const QImage nearest = pattern.toImage().convertToFormat(QImage::Format_RGB32).scaled(200, 150);
        // Guards the limit of 40 itself: if nearest scaling also stayed within it, the check above
        // could not tell the two apart.
        QVERIFY(LumTest::largestDifference(nearest.copy(4, 4, 192, 142), reference.copy(4, 4, 192, 142)) >
                40);
    }

    // On a device of several pixels to each unit, the item is shrunk only
    // where the device shows fewer pixels than the pixmap has: at 100 % each
    // pixmap pixel is one device pixel, a fitted view is a smooth downscale in
    // its place.
    void devicePixelRatio_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<qreal>("viewScale");
        QTest::addColumn<int>("tolerance");
        // View scale times ratio gives device pixels per pixmap pixel: 0.5 * 2 and 1 * 1 are both
        // 1, so not a single value may change. 0.25 * 2 is a half, where smooth scaling is
        // compared with some tolerance.
        QTest::newRow("100 %, ratio 2") << qreal(2) << qreal(0.5) << 0;
        QTest::newRow("100 %, ratio 1") << qreal(1) << qreal(1) << 0;
        QTest::newRow("half, ratio 2") << qreal(2) << qreal(0.25) << 40;
    }
    void devicePixelRatio()
    {
        QFETCH(qreal, ratio);
        QFETCH(qreal, viewScale);
        QFETCH(int, tolerance);
        const QSize size(400, 300);
        CGraphicScene scene(0, nullptr);
        scene.changeSceneSize(size);
        const QPixmap pattern = checkeredPattern(size.width(), size.height());
        scene.setImage(pattern, size);
        // In the last row 400 x 300 * 0.25 * 2 gives 200 x 150 device pixels, which is 100 x 75
        // units. The image is made in device pixels, the view is sized in units.
        const QSize devicePixels = size * viewScale * ratio;
        const QSize units = devicePixels / ratio;
        DescriptionGraphicsView view;
        view.setScene(&scene);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(units);
        view.setTransform(QTransform::fromScale(viewScale, viewScale));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QImage shown(devicePixels, QImage::Format_RGB32);
        // With the ratio set, the painter works in units and the picture fills all device pixels;
        // it goes back to 1 before the comparison so that both images are plain pixels.
        shown.setDevicePixelRatio(ratio);
        shown.fill(Qt::red);
        QPainter painter(&shown);
        view.render(&painter, QRectF(QPointF(0, 0), units), QRect(QPoint(0, 0), units));
        painter.end();
        shown.setDevicePixelRatio(1);
        const QImage reference = pattern.toImage()
                                     .convertToFormat(QImage::Format_RGB32)
                                     .scaled(devicePixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Away from the edges, where exposed-area rounding may differ by a pixel.
        const QRect inner = QRect(QPoint(0, 0), devicePixels).adjusted(4, 4, -4, -4);
        const int difference = LumTest::largestDifference(shown.copy(inner), reference.copy(inner));
        QVERIFY2(difference <= tolerance, qPrintable(QStringLiteral("differs by %1").arg(difference)));
    }

    void crop()
    {
        CGraphicScene scene(0, nullptr);
        scene.changeSceneSize(QSize(400, 300));
        const QPixmap pattern = testPattern(200, 150);
        scene.setImage(pattern, QSize(400, 300));
        // The crop is given in scene units. At a pixmap scale of 200 / 400 = 0.5, the area at
        // (100, 50) of 200 x 100 becomes the pixels at (50, 25) of 100 x 50.
        scene.cropScene(QRectF(100, 50, 200, 100));
        // The cropped scene starts at the origin again instead of keeping the offset of the crop.
        QCOMPARE(scene.sceneRect(), QRectF(0, 0, 200, 100));
        QCOMPARE(scene.pixmap().size(), QSize(100, 50));
        // Equality without tolerance: cropping must cut the pixels out, not resample them.
        QCOMPARE(scene.pixmap().toImage(), pattern.copy(50, 25, 100, 50).toImage());
    }

    void clearScene()
    {
        CGraphicScene scene(0, nullptr);
        scene.changeSceneSize(QSize(100, 100));
        scene.setImage(testPattern(100, 100), QSize(100, 100));
        // An item the scene did not make itself, to show that clearing removes everything and not
        // just the image.
        scene.addRect(0, 0, 10, 10);
        scene.clearScene();
        // Clearing a QGraphicsScene deletes its items, so a pointer kept to the image item would
        // dangle.
        QVERIFY(!scene.imageItem());
        QVERIFY(scene.items().isEmpty());
        QVERIFY(scene.pixmap().isNull());
    }

    void viewSetUp()
    {
        DescriptionGraphicsView view;
        QCOMPARE(view.frameStyle(), 0);
        QCOMPARE(view.viewportUpdateMode(), QGraphicsView::MinimalViewportUpdate);
        // An exact comparison: smooth pixmaps are the only hint set, so the text antialiasing that
        // Qt turns on by default is off.
        QCOMPARE(view.renderHints(), QPainter::SmoothPixmapTransform);
        QCOMPARE(view.orientation(), 1);
        // Qt alignment bits: 0x84 is centred both ways. The before and after views share bottom
        // (0x40) and horizontal centre (0x04) and differ in the last bit, left (0x01) or right
        // (0x02).
        QCOMPARE(int(view.descriptionAlignment()), 0x84);
        QCOMPARE(int(BeforeGraphicsView().descriptionAlignment()), 0x45);
        QCOMPARE(int(AfterGraphicsView().descriptionAlignment()), 0x46);
        QCOMPARE(BeforeGraphicsView().objectName(), QStringLiteral("beforeGraphicsView"));
        QCOMPARE(AfterGraphicsView().objectName(), QStringLiteral("afterGraphicsView"));
    }

    void descriptionElided()
    {
        QWidget parent;
        parent.resize(800, 600);
        DescriptionGraphicsView view(&parent);
        view.setDescriptionParent(&parent);
        QLabel* label = view.descriptionLabel();
        QVERIFY(label);
        QCOMPARE(label->parentWidget(), &parent);
        QCOMPARE(label->size(), QSize(145, 25));
        // The label lies over the picture, so mouse events have to pass through it to what is
        // below.
        QVERIFY(label->testAttribute(Qt::WA_TransparentForMouseEvents));
        view.setDescription(QStringLiteral("Original RAW"));
        QCOMPARE(label->text(), QStringLiteral("Original RAW"));
        const QString longText =
            QStringLiteral("A description far too long for the little label under the line");
        view.setDescription(longText);
        // Text that does not fit ends in an ellipsis. The 125 pixels allowed leave 20 of the
        // label's 145 free.
        QVERIFY(label->text().endsWith(QChar(0x2026)));
        QVERIFY(QFontMetrics(label->font()).horizontalAdvance(label->text()) <= 125);
        // The full text is kept apart from the shortened one on the label, so callers get back
        // what they set.
        QCOMPARE(view.description(), longText);
    }

    // Labels sit against the split line: the before label ends there, the
    // after label starts there, both on the bottom edge.
    void placement_data()
    {
        QTest::addColumn<int>("which"); // 0 plain, 1 before, 2 after
        QTest::addColumn<QSize>("split");
        QTest::addColumn<QPoint>("expected");
        // The split's width is the x of the line. The before label ends there, 300 - 145 = 155,
        // and its top is one label height above the bottom, 600 - 25 = 575.
        QTest::newRow("before at line") << 1 << QSize(300, 600) << QPoint(300 - 145, 600 - 25);
        QTest::newRow("after at line") << 2 << QSize(300, 600) << QPoint(300, 600 - 25);
        // An empty split puts the line in the middle of the parent, 800 / 2 = 400.
        QTest::newRow("before, no split") << 1 << QSize(0, 0) << QPoint(400 - 145, 600 - 25);
        QTest::newRow("after, no split") << 2 << QSize(0, 0) << QPoint(400, 600 - 25);
        QTest::newRow("plain view has no side") << 0 << QSize(300, 600) << QPoint(0, 600 - 25);
    }
    void placement()
    {
        QFETCH(int, which);
        QFETCH(QSize, split);
        QFETCH(QPoint, expected);
        QWidget parent;
        parent.resize(800, 600);
        // Declared after the parent so that it is destroyed first and leaves the parent's child
        // list; the other way round the view would be deleted twice.
        QScopedPointer<DescriptionGraphicsView> view(which == 1   ? new BeforeGraphicsView(&parent)
                                                     : which == 2 ? new AfterGraphicsView(&parent)
                                                                  : new DescriptionGraphicsView(&parent));
        view->setDescriptionParent(&parent);
        view->placeDescription(split);
        QCOMPARE(view->descriptionLabel()->pos(), expected);
    }

    void labelFollowsView()
    {
        QWidget parent;
        parent.resize(400, 300);
        // Owned by the parent, which deletes it at the end of the test.
        auto* view = new AfterGraphicsView(&parent);
        view->setDescriptionParent(&parent);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QVERIFY(view->descriptionLabel()->isVisible());
        // The label is a child of the parent widget, not of the view, so Qt does not hide it along
        // with the view; the view has to pass its own hiding and showing on.
        view->hide();
        QVERIFY(!view->descriptionLabel()->isVisible());
        view->show();
        QVERIFY(view->descriptionLabel()->isVisible());
    }

    void scrollFractions()
    {
        CGraphicScene scene(0, nullptr);
        scene.changeSceneSize(QSize(1000, 1000));
        DescriptionGraphicsView view;
        view.setScene(&scene);
        view.resize(200, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QScrollBar* bar = view.horizontalScrollBar();
        // Makes sure there is something to scroll; with an empty range the checks for 0 and 1
        // would have no meaning.
        QVERIFY(bar->maximum() > bar->minimum());
        bar->setValue(bar->minimum());
        QCOMPARE(horizontalScrollFraction(&view), 0.0);
        bar->setValue(bar->maximum());
        QCOMPARE(horizontalScrollFraction(&view), 1.0);
        // At 0.1 the scene is 100 pixels wide and high and fits into the view, so the bars have no
        // range. The fraction is then the middle, 0.5, instead of a division by zero, and a null
        // view gives the same.
        view.setTransform(QTransform::fromScale(0.1, 0.1));
        QCOMPARE(verticalScrollFraction(&view), 0.5);
        QCOMPARE(horizontalScrollFraction(nullptr), 0.5);
    }
};

LUM_TEST_MAIN(tst_GraphicScene)
#include "tst_GraphicScene.moc"

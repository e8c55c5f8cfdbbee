// Zoom steps, fit, bounds and the saved zoom level, at the device pixel ratio
// the process runs with (the suite runs this test at ratios 1 and 2).
#include "support/TestMain.h"

#include "modules/qvStandalone/FilePreview/FilePreviewZoomLevel.h"
#include "modules/qvStandalone/FilePreview/ZoomController.h"

#include <QSignalSpy>
#include <QWidget>

#include <cmath>
#include <memory>

namespace {

// The controller's zoom is in logical pixels, so expected values divide by this. At ratio 2 an
// image at 100 % has zoom 50, and the upper bound of 1600 becomes 800.
double ratio()
{
    return qApp->devicePixelRatio();
}

/// A controller whose single page has one view of the given logical size.
struct Fixture
{
    // The view gets its size before the page is registered and made current, so that onFit() finds
    // a pane to fit into. The widget is not shown; resize() is enough.
    explicit Fixture(QSize viewSize, CZoomController::FitSizePolicy policy = CZoomController::AfterOnly)
    {
        view.resize(viewSize);
        controller.registerPage(0, {&view}, policy);
        controller.setCurrentPage(0);
    }
    QWidget view;
    CZoomController controller;
};

} // namespace

// Drives CZoomController through its public calls on widgets of a fixed size and compares the zoom
// with values worked out by hand. Many tests first call onFit() with an image size, which sets the
// fit and normally starts tracking it, then change the zoom or a size and check which of zoom,
// fit, previous zoom and tracking moved. Later tests pass a zoom from one controller to another
// through FilePreviewZoomLevel, whose state is static.
class tst_ZoomController : public QObject
{
    Q_OBJECT

private slots:
    // The saved level is shared static state, and Qt Test calls init() before each test function
    // and each data row, so no row sees the level another one stored.
    void init() { FilePreviewZoomLevel::reset(); }

    void steps()
    {
        const QList<double>& steps = CZoomController::zoomSteps();
        QCOMPARE(steps.size(), 46);
        QCOMPARE(steps.first(), 1.0);
        QCOMPARE(steps.last(), 1600.0);
        QVERIFY(std::is_sorted(steps.cbegin(), steps.cend()));
        QVERIFY(steps.contains(28.0) && steps.contains(350.0) && !steps.contains(11.0));
    }

    void construction()
    {
        CZoomController controller;
        QCOMPARE(controller.hundredPercentZoom(), 100.0 / ratio());
        QCOMPARE(controller.zoom(), controller.hundredPercentZoom());
        QCOMPARE(controller.maximumZoom(), 1600.0 / ratio());
        QVERIFY(!controller.fitTracking());
        QCOMPARE(controller.fitZoom(), 0.0);
        QCOMPARE(controller.minimumZoom(), 1.0 / ratio());
    }

    void fit_data()
    {
        QTest::addColumn<QSize>("view");
        QTest::addColumn<QSize>("image");
        QTest::addColumn<double>("expected"); // at ratio 1; capped at 1600 / ratio
        QTest::newRow("large image") << QSize(1200, 800) << QSize(6000, 4000) << 20.0;
        QTest::newRow("small image enlarged") << QSize(1200, 800) << QSize(400, 300) << 800.0 / 3.0;
        QTest::newRow("tall image") << QSize(1200, 800) << QSize(1000, 4000) << 20.0;
        // 1600 / 50 would be 3200 %, twice the largest step, so the fit itself is cut to 1600.
        QTest::newRow("tiny image capped") << QSize(1600, 1600) << QSize(50, 50) << 1600.0;
    }
    void fit()
    {
        QFETCH(QSize, view);
        QFETCH(QSize, image);
        QFETCH(double, expected);
        Fixture f(view);
        QSignalSpy changed(&f.controller, &CZoomController::zoomChanged);
        f.controller.onFit(image);
        const double want = std::min(expected, 1600.0 / ratio());
        QVERIFY(qFuzzyCompare(f.controller.fitZoom(), want));
        QVERIFY(qFuzzyCompare(f.controller.zoom(), std::max(want, 1.0 / ratio())));
        QVERIFY(f.controller.fitTracking());
        QCOMPARE(changed.count(), 1);
    }

    // An image more than a hundred times larger than the pane: the fit is
    // below the smallest zoom, so setting it never turns fit tracking on.
    void hugeImageNeverTracks()
    {
        Fixture f(QSize(10, 10));
        f.controller.onFit(QSize(5000, 5000));
        QVERIFY(f.controller.fitZoom() < 1.0 / ratio());
        QCOMPARE(f.controller.zoom(), 1.0 / ratio());
        QVERIFY(!f.controller.fitTracking());
    }

    void tinyImageStaysAtCap()
    {
        // The uncut fit is 3200 %, so fit, zoom and upper bound are one value. A step up is
        // stopped by the bound and a step down by the fit, yet onScrollEvent() still returns true.
        Fixture f(QSize(1600, 1600));
        f.controller.onFit(QSize(50, 50));
        const double cap = 1600.0 / ratio();
        for (int delta : {1, -1, 1}) {
            QVERIFY(f.controller.onScrollEvent(delta));
            QCOMPARE(f.controller.zoom(), cap);
        }
    }

    // Each row puts the zoom at `current`, makes one step and names the result. The fit acts as an
    // extra step and as the floor for stepping down, and a regular step close to it gives way to
    // it: with the fit at 49.6 the way down from 55 skips 50.
    void scroll_data()
    {
        QTest::addColumn<double>("fit");     // wanted fit, at ratio 1
        QTest::addColumn<double>("current"); // zoom before the step
        QTest::addColumn<int>("delta");
        QTest::addColumn<double>("expected"); // zoom after the step
        QTest::newRow("up from fit 33.3") << 33.3 << 33.3 << 1 << 35.0;
        QTest::newRow("down from fit 33.3 stays") << 33.3 << 33.3 << -1 << 33.3;
        QTest::newRow("fit 50.2 replaces step 50") << 50.2 << 55.0 << -1 << 50.2;
        QTest::newRow("fit 49.6 between 45 and 55") << 49.6 << 55.0 << -1 << 49.6;
        QTest::newRow("below fit is bounded") << 49.6 << 49.6 << -1 << 49.6;
        QTest::newRow("down from step 50 next to fit 49.6") << 49.6 << 50.0 << -1 << 49.6;
        QTest::newRow("up from step 50 next to fit 49.6") << 49.6 << 50.0 << 1 << 55.0;
        QTest::newRow("one notch up from 100") << 20.0 << 100.0 << 1 << 120.0;
        // Only the sign of delta counts: 480 moves one step just as 1 does, and -3 in the next row
        // moves one step down.
        QTest::newRow("any positive delta is one step") << 20.0 << 100.0 << 480 << 120.0;
        QTest::newRow("one notch down from 100") << 20.0 << 100.0 << -3 << 90.0;
        QTest::newRow("between steps") << 20.0 << 105.0 << 1 << 120.0;
        QTest::newRow("largest step stays") << 20.0 << 1600.0 << 1 << 1600.0;
    }
    void scroll()
    {
        QFETCH(double, fit);
        QFETCH(double, current);
        QFETCH(int, delta);
        QFETCH(double, expected);
        if (ratio() != 1)
            QSKIP("The table is written for a device pixel ratio of 1");
        // A 1000-pixel-wide view over a 1000 / fit * 100 wide image fits at `fit`.
        Fixture f(QSize(1000, 1000));
        // For a fit of 33.3 the width is 100000 / 33.3, rounded to 3003, which really fits at
        // 33.30003. The height of 10 would allow 10000 %, so the width alone decides.
        f.controller.onFit(QSize(int(std::lround(100000.0 / fit)), 10));
        f.controller.setZoom(current);
        const double fitNow = f.controller.fitZoom();
        QSignalSpy changed(&f.controller, &CZoomController::zoomChanged);
        QVERIFY(f.controller.onScrollEvent(delta));
        // The signal comes even when the step leaves the zoom where it was, as in the rows that
        // stay at the fit or at 1600.
        QCOMPARE(changed.count(), 1);
        // Rows that end at the fit compare with the controller's own fit, since the rounded image
        // width can move it slightly off the table's value.
        const double want = CZoomController::fuzzyEqual(expected, fit) ? fitNow : expected;
        QVERIFY2(std::abs(f.controller.zoom() - want) < 0.01,
                 qPrintable(QStringLiteral("zoom %1, expected %2").arg(f.controller.zoom()).arg(want)));
    }

    void scrollZeroDoesNothing()
    {
        Fixture f(QSize(1200, 800));
        f.controller.onFit(QSize(6000, 4000));
        QSignalSpy changed(&f.controller, &CZoomController::zoomChanged);
        // A zero delta returns false and stays silent, whereas a step blocked at a bound returns
        // true and still sends zoomChanged.
        QVERIFY(!f.controller.onScrollEvent(0));
        QCOMPARE(changed.count(), 0);
    }

    void ratioTwo()
    {
        if (ratio() != 2)
            QSKIP("Runs where the device pixel ratio is 2");
        Fixture f(QSize(1200, 800));
        f.controller.onFit(QSize(6000, 4000));
        f.controller.on100Percents();
        QCOMPARE(f.controller.zoom(), 50.0);
        f.controller.setZoom(5000);
        QCOMPARE(f.controller.zoom(), 800.0);
        QVERIFY(f.controller.onScrollEvent(1));
        QCOMPARE(f.controller.zoom(), 800.0);
        QVERIFY(f.controller.onScrollEvent(-1));
        QCOMPARE(f.controller.zoom(), 700.0);
    }

    void buttonsAndPrevious()
    {
        Fixture f(QSize(1200, 800));
        f.controller.onFit(QSize(6000, 4000));
        const double hundred = f.controller.hundredPercentZoom();
        f.controller.setZoom(hundred);
        f.controller.onZoomPlus();
        // The buttons scale the current zoom by a factor and ignore the step table: 100 becomes
        // about 110.5 with plus and 90.5 with minus. The factors are each other's inverse, so plus
        // and then minus returns to the start.
        QVERIFY(std::abs(f.controller.zoom() - hundred * 100 / 90.5) < 1e-9);
        f.controller.setZoom(hundred);
        f.controller.onZoomMinus();
        QVERIFY(std::abs(f.controller.zoom() - hundred * 0.905) < 1e-9);

        // Going to the fit does not update the previous zoom.
        f.controller.setZoom(hundred);
        f.controller.setZoom(2 * hundred);
        f.controller.setZoom(3 * hundred);
        // After one, two and three times a hundred, the previous zoom is twice a hundred. Had
        // onMin() recorded the current zoom on its way to the fit, onPrev() would return to three
        // times a hundred instead.
        f.controller.onMin();
        QVERIFY(f.controller.fitTracking());
        QVERIFY(f.controller.onPrev());
        QCOMPARE(f.controller.zoom(), 2 * hundred);
        QVERIFY(!f.controller.fitTracking());
        // Coming back from the fit made the fit the previous zoom; setting
        // the same value again leaves it alone.
        const double fit = f.controller.fitZoom();
        QCOMPARE(f.controller.previousZoom(), fit);
        // Recording this repeat would make the previous zoom equal to the current one and lose the
        // way back to the fit.
        f.controller.setZoom(2 * hundred);
        QCOMPARE(f.controller.previousZoom(), fit);
    }

    // While at the fit the zoom follows new image and pane sizes; once the
    // user zoomed it stays.
    void fitTracking()
    {
        Fixture f(QSize(1200, 800));
        f.controller.onFit(QSize(6000, 4000));
        // 1200 / 12000 gives 10 %. The page's policy is AfterOnly, but no after size has been set
        // in this test, and the before size decides the fit.
        f.controller.onBeforeSceneRectChanged(QRectF(0, 0, 12000, 8000));
        QVERIFY(qFuzzyCompare(f.controller.zoom(), std::max(10.0, 1.0 / ratio())));
        f.controller.setZoom(f.controller.hundredPercentZoom());
        f.controller.onBeforeSceneRectChanged(QRectF(0, 0, 6000, 4000));
        QCOMPARE(f.controller.zoom(), f.controller.hundredPercentZoom());
        QVERIFY(!f.controller.fitTracking());
    }

    // The before image alone fits at min(1000 / 4000, 1000 / 2000) = 25 %, the after image at
    // min(1000 / 2000, 1000 / 5000) = 20 %. LargestOfBoth fits a box of 4000 x 5000, which gives
    // 20 %.
    void policies_data()
    {
        QTest::addColumn<int>("policy");
        QTest::addColumn<double>("expected");
        // view 1000 x 1000, before 4000 x 2000, after 2000 x 5000
        QTest::newRow("largest") << int(CZoomController::LargestOfBoth) << 20.0;
        // The smaller width and the smaller height are taken separately, 2000 x 2000 here. The
        // resulting 50 % is the fit of neither image, so the policy is not a choice between the
        // two fits.
        QTest::newRow("smallest") << int(CZoomController::SmallestOfBoth) << 50.0;
        QTest::newRow("before") << int(CZoomController::BeforeOnly) << 25.0;
        QTest::newRow("after") << int(CZoomController::AfterOnly) << 20.0;
        QTest::newRow("unknown uses before") << 9 << 25.0;
    }
    void policies()
    {
        QFETCH(int, policy);
        QFETCH(double, expected);
        Fixture f(QSize(1000, 1000), CZoomController::FitSizePolicy(policy));
        f.controller.onBeforeSceneRectChanged(QRectF(0, 0, 4000, 2000));
        f.controller.onAfterSceneRectChanged(QRectF(0, 0, 2000, 5000));
        QVERIFY(qFuzzyCompare(f.controller.fitZoom(), expected));
    }

    // The fit uses the smallest width and the smallest height over the
    // page's views, which may come from different views.
    void pageSwitchUsesSmallestView_data()
    {
        QTest::addColumn<QSize>("left");
        QTest::addColumn<QSize>("right");
        QTest::addColumn<double>("expected"); // for a 2000 x 2000 image
        QTest::newRow("narrow left, short right") << QSize(500, 1000) << QSize(800, 400) << 20.0;
        QTest::newRow("narrow left limits") << QSize(300, 1000) << QSize(800, 900) << 15.0;
        QTest::newRow("short right limits") << QSize(900, 800) << QSize(1000, 300) << 15.0;
    }
    void pageSwitchUsesSmallestView()
    {
        QFETCH(QSize, left);
        QFETCH(QSize, right);
        QFETCH(double, expected);
        QWidget single, leftView, rightView;
        single.resize(1000, 1000);
        leftView.resize(left);
        rightView.resize(right);
        CZoomController controller;
        controller.registerPage(0, {&single}, CZoomController::AfterOnly);
        controller.registerPage(1, {&leftView, &rightView}, CZoomController::LargestOfBoth);
        controller.setCurrentPage(0);
        controller.onFit(QSize(2000, 2000));
        QVERIFY(qFuzzyCompare(controller.zoom(), 50.0));
        // No new image size is passed: because the zoom was tracking, changing the page alone must
        // refit, with the size kept from onFit() and the views of the new page.
        controller.setCurrentPage(1);
        QVERIFY2(qFuzzyCompare(controller.zoom(), std::max(expected, 1.0 / ratio())),
                 qPrintable(QString::number(controller.zoom())));
    }

    // A view of the page that is gone no longer limits the fit.
    void deletedViewIsSkipped()
    {
        QWidget kept;
        kept.resize(1000, 1000);
        auto* gone = new QWidget;
        gone->resize(200, 200);
        CZoomController controller;
        controller.registerPage(0, {gone, &kept}, CZoomController::AfterOnly);
        controller.setCurrentPage(0);
        // The controller is not told about the deletion, and the page is not registered again. The
        // deleted view would have held the fit at 200 / 2000 = 10 %; the one left gives 50 %.
        delete gone;
        controller.onFit(QSize(2000, 2000));
        QVERIFY2(qFuzzyCompare(controller.fitZoom(), 50.0),
                 qPrintable(QString::number(controller.fitZoom())));
    }

    // The processed image arrives with its own size: a zoom that tracks the
    // fit follows it, a zoom chosen by the user stays.
    void afterImageSizeRefits()
    {
        Fixture f(QSize(1000, 1000));
        f.controller.onFit(QSize(2000, 2000));
        QVERIFY(qFuzzyCompare(f.controller.zoom(), 50.0));
        f.controller.onAfterSceneRectChanged(QRectF(0, 0, 4000, 4000));
        QVERIFY2(qFuzzyCompare(f.controller.zoom(), 25.0), qPrintable(QString::number(f.controller.zoom())));
        QVERIFY(f.controller.fitTracking());

        f.controller.setZoom(f.controller.hundredPercentZoom());
        f.controller.onAfterSceneRectChanged(QRectF(0, 0, 8000, 8000));
        QCOMPARE(f.controller.zoom(), f.controller.hundredPercentZoom());
        QVERIFY(qFuzzyCompare(f.controller.fitZoom(), 12.5));
    }

    void resetToHundredIsSilent()
    {
        Fixture f(QSize(1200, 800));
        f.controller.onFit(QSize(6000, 4000));
        QSignalSpy changed(&f.controller, &CZoomController::zoomChanged);
        f.controller.resetToHundredPercent();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(f.controller.zoom(), f.controller.hundredPercentZoom());
        // Unlike setZoom() with the same value, the reset leaves tracking on although the zoom is
        // off the fit of 20 %. Code that listens to zoomChanged alone does not learn of the new
        // zoom.
        QVERIFY(f.controller.fitTracking());
    }

    void savedLevel_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("state");
        QTest::newRow("fit") << "fit" << int(FilePreviewZoomLevel::FitToView);
        QTest::newRow("100") << "100" << int(FilePreviewZoomLevel::ActualSize);
        QTest::newRow("value") << "value" << int(FilePreviewZoomLevel::ExplicitValue);
    }
    void savedLevel()
    {
        QFETCH(QString, action);
        QFETCH(int, state);
        Fixture f(QSize(1200, 800));
        f.controller.onFit(QSize(6000, 4000));
        if (action == QLatin1String("100"))
            f.controller.on100Percents();
        else if (action == QLatin1String("value"))
            f.controller.setZoom(77);
        FilePreviewZoomLevel::store(&f.controller);
        QCOMPARE(FilePreviewZoomLevel::state(), state);

        // Another pane, another image: the same kind of zoom.
        Fixture g(QSize(600, 600));
        g.controller.onFit(QSize(3000, 3000));
        // Moves this controller off its own fit first. Without that the "fit" row would pass even
        // if apply() did nothing.
        g.controller.setZoom(g.controller.maximumZoom());
        FilePreviewZoomLevel::apply(&g.controller);
        if (state == FilePreviewZoomLevel::FitToView)
            QVERIFY(g.controller.fitTracking());
        else if (state == FilePreviewZoomLevel::ActualSize)
            QCOMPARE(g.controller.zoom(), g.controller.hundredPercentZoom());
        else
            QCOMPARE(g.controller.zoom(), g.controller.boundedZoom(77));
    }

    // 100 % that is also the fit counts as the fit.
    void hundredAtFitStoresFit()
    {
        // The image is 1000 x ratio pixels wide in a pane of 1000, so the fit and 100 % are both
        // 100 / ratio. Stored as the fit, the zoom adapts to the next pane or image.
        Fixture f(QSize(1000, 1000));
        CZoomController probe;
        f.controller.onFit(QSize(int(std::lround(1000 * ratio())), int(std::lround(1000 * ratio()))));
        f.controller.on100Percents();
        FilePreviewZoomLevel::store(&f.controller);
        QCOMPARE(FilePreviewZoomLevel::state(), int(FilePreviewZoomLevel::FitToView));
    }

    void applyEdgeCases()
    {
        FilePreviewZoomLevel::apply(nullptr);
        Fixture f(QSize(1200, 800));
        f.controller.onFit(QSize(6000, 4000));
        FilePreviewZoomLevel::setState(FilePreviewZoomLevel::ExplicitValue, 0);
        FilePreviewZoomLevel::apply(&f.controller);
        QCOMPARE(f.controller.zoom(), f.controller.minimumZoom());
        // With state 7 apply() keeps the zoom at 42: it falls back to neither the fit nor the
        // stored value.
        FilePreviewZoomLevel::setState(7, 0);
        f.controller.setZoom(42);
        FilePreviewZoomLevel::apply(&f.controller);
        QCOMPARE(f.controller.zoom(), f.controller.boundedZoom(42));
    }

    void center()
    {
        // Each coordinate is handled by itself. Negative values and NaN become 0, while 1.4 is
        // kept, so readers must not count on an upper limit of 1.
        FilePreviewZoomLevel::setCenter(-0.2, 1.4);
        QCOMPARE(FilePreviewZoomLevel::centerX(), 0.0);
        QCOMPARE(FilePreviewZoomLevel::centerY(), 1.4);
        FilePreviewZoomLevel::setCenter(std::nan(""), 0.25);
        QCOMPARE(FilePreviewZoomLevel::centerX(), 0.0);
        QCOMPARE(FilePreviewZoomLevel::centerY(), 0.25);
        FilePreviewZoomLevel::reset();
        QCOMPARE(FilePreviewZoomLevel::centerX(), 0.5);
        QCOMPARE(FilePreviewZoomLevel::state(), int(FilePreviewZoomLevel::FitToView));
        QCOMPARE(FilePreviewZoomLevel::value(), 0.0);
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file: it
// brings in the generated meta-object code.
LUM_TEST_MAIN(tst_ZoomController)
#include "tst_ZoomController.moc"

// The split view: proportions, the knob's drag, click and release, the
// labels at the line, and the picture it paints from its two scenes.
#include "support/ImageCompare.h"
#include "support/LogSearch.h"
#include "support/TestMain.h"
#include "support/WidgetShot.h"

#include "RiVurezaDizev/modules/splittedPicture/SplittedPicture.h"
#include "RiVurezaDizev/modules/splittedPicture/graphicScene/GraphicScene.h"
#include "RiVurezaDizev/modules/splittedPicture/graphicView/DescriptionGraphicsView.h"

#include <UtilsDllLumetrav1/IconTextButton.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPaintEngine>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>

namespace {

QPixmap filled(const QSize& size, const QColor& colour)
{
    QPixmap pixmap(size);
    pixmap.fill(colour);
    return pixmap;
}

/// A picture in four quadrants of the given colours: top left, top right,
/// bottom left, bottom right.
QPixmap quadrants(const QSize& size, const QList<QColor>& colours)
{
    QPixmap pixmap(size);
    QPainter painter(&pixmap);
    const int w = size.width() / 2, h = size.height() / 2;
    painter.fillRect(0, 0, w, h, colours.at(0));
    painter.fillRect(w, 0, size.width() - w, h, colours.at(1));
    painter.fillRect(0, h, w, size.height() - h, colours.at(2));
    painter.fillRect(w, h, size.width() - w, size.height() - h, colours.at(3));
    return pixmap;
}

/// A picture with detail at every place: gradients under stripes and a disc;
/// `mirrored` runs them the other way, to tell the two sides apart.
QPixmap detailed(const QSize& size, bool mirrored)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int u = mirrored ? size.width() - 1 - x : x;
            image.setPixel(
                x, y, qRgb(u * 255 / size.width(), ((u / 16 + y / 16) % 2) * 200, y * 255 / size.height()));
        }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::yellow);
    painter.drawEllipse(QPoint(size.width() / 2, size.height() / 2), size.height() / 4, size.height() / 4);
    painter.end();
    return QPixmap::fromImage(image);
}

/// A split view of 600 x 300 showing two scenes of `size`, the before one
/// holding `before` and the after one `after`.
struct TwoScenesSplit
{
    TwoScenesSplit(const QSize& size, const QPixmap& before, const QPixmap& after)
    {
        for (CGraphicScene* scene : {&beforeScene, &afterScene})
            scene->changeSceneSize(size);
        beforeScene.setImage(before, size);
        afterScene.setImage(after, size);
        split.setBeforeScene(&beforeScene);
        split.setAfterScene(&afterScene);
        split.resize(600, 300);
        split.show();
    }

    CGraphicScene beforeScene{1, nullptr};
    CGraphicScene afterScene{0, nullptr};
    CSplittedPicture split;
};

/// The split view over two detailed pictures of 2000 x 1000, each side the
/// mirror of the other.
struct DetailedSplit : TwoScenesSplit
{
    DetailedSplit()
        : TwoScenesSplit(QSize(2000, 1000), detailed(QSize(2000, 1000), false),
                         detailed(QSize(2000, 1000), true))
    {
    }

    /// Waits until it is shown, then puts the line in the middle and both
    /// views at `zoom`, scrolled to the middle; false when it never shows.
    bool settle(double zoom)
    {
        if (!QTest::qWaitForWindowExposed(&split))
            return false;
        split.setSplitterProportions(0.5);
        for (QGraphicsView* view : {static_cast<QGraphicsView*>(split.beforeView()),
                                    static_cast<QGraphicsView*>(split.afterView())})
            view->setTransform(QTransform::fromScale(zoom, zoom));
        split.setScrollFractions(0.5, 0.5);
        return true;
    }
};

/// A paint device that draws nothing and keeps the size of every pixmap
/// painted on it: what a paint had to scale.
class PixmapSizeRecorder : public QPaintDevice
{
public:
    explicit PixmapSizeRecorder(const QSize& size) : m_size(size) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    QList<QSize> pixmapSizes() const { return m_engine.sizes; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap& pixmap, const QRectF&) override
        {
            sizes.append(pixmap.size());
        }
        void drawImage(const QRectF&, const QImage& image, const QRectF&, Qt::ImageConversionFlags) override
        {
            sizes.append(image.size());
        }
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF&, const QTextItem&) override {}
        Type type() const override { return QPaintEngine::User; }

        QList<QSize> sizes;
    };

    QSize m_size;
    mutable Engine m_engine;
};

SplitterHandle* lineHandle(CSplittedPicture& split)
{
    return qobject_cast<SplitterHandle*>(split.splitter()->handle(1));
}

/// Shows the split picture at 800 x 400 with its line in the middle.
bool showWithLineInTheMiddle(CSplittedPicture& split)
{
    split.resize(800, 400);
    split.show();
    if (!QTest::qWaitForWindowExposed(&split))
        return false;
    split.resetSplitter();
    return true;
}

/// Sends a mouse event to the knob as the platform would while the knob has
/// the mouse: the pointer stays where it is on the screen, given as a point of
/// the knob's first position; the knob may have moved since.
void mouseOnKnob(QWidget* knob, QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
                 Qt::MouseButtons buttons)
{
    static QPoint origin;
    if (type == QEvent::MouseButtonPress)
        origin = knob->mapToGlobal(QPoint(0, 0));
    const QPoint global = origin + pos;
    const QPoint local = knob->mapFromGlobal(global);
    QMouseEvent event(type, QPointF(local), QPointF(knob->mapTo(knob->window(), local)), QPointF(global),
                      button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(knob, &event);
}

} // namespace

class tst_SplittedPicture : public QObject
{
    Q_OBJECT

    LumTest::AppLogReader m_log;

private slots:
    void initTestCase() { QVERIFY(m_log.start()); }

    void structure()
    {
        CSplittedPicture split;
        QCOMPARE(split.splitter()->count(), 2);
        QCOMPARE(split.splitter()->widget(0), split.beforePaneWidget());
        QCOMPARE(split.beforePaneWidget()->objectName(), QStringLiteral("splittedPictureBeforeWidget"));
        QCOMPARE(split.afterPaneWidget()->objectName(), QStringLiteral("splittedPictureafterWidget"));
        QCOMPARE(split.splitter()->handleWidth(), 17);
        QVERIFY(!split.splitter()->childrenCollapsible());
        QCOMPARE(split.beforeView()->parentWidget(), &split);
        QCOMPARE(split.beforeView()->focusPolicy(), Qt::NoFocus);
        QVERIFY(split.afterView()->viewport()->isHidden());
        QVERIFY(lineHandle(split));
        QCOMPARE(lineHandle(split)->knob()->objectName(), QStringLiteral("SplitViewRotateButton"));
        QCOMPARE(lineHandle(split)->knob()->size(), QSize(34, 34));
        auto* first = qobject_cast<SplitterHandle*>(split.splitter()->handle(0));
        QVERIFY(first && first->knob()->isHidden());
    }

    void proportions_data()
    {
        QTest::addColumn<double>("set");
        QTest::addColumn<double>("expected");
        QTest::newRow("half") << 0.5 << 0.5;
        QTest::newRow("above one") << 1.7 << 1.0;
        QTest::newRow("below zero") << -0.2 << 0.0;
        QTest::newRow("a third") << 1.0 / 3.0 << 1.0 / 3.0;
    }
    void proportions()
    {
        QFETCH(double, set);
        QFETCH(double, expected);
        CSplittedPicture split;
        split.resize(1017, 600);
        split.show();
        QVERIFY(QTest::qWaitForWindowExposed(&split));
        QCOMPARE(split.afterView()->width(), 1017);
        split.setSplitterProportions(set);
        const double total = 1017 - 17;
        const int first = split.splitter()->sizes().first();
        // Pane sizes are whole pixels; the minimum pane size bounds the ends.
        const double wanted = std::min(std::max(expected * total, 105.0), total - 105.0);
        QVERIFY2(std::abs(first - wanted) <= 1.0, qPrintable(QString::number(first)));
        QVERIFY(std::abs(split.splitterProportions() - first / total) < 1e-9);
        split.resetSplitter();
        QCOMPARE(split.splitterProportions(), 0.5);
    }

    // No room beside the line: no proportion, rather than a division by zero.
    void narrowViewHasNoProportion_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrower than the line") << 10;
        QTest::newRow("as wide as the line") << 17;
    }
    void narrowViewHasNoProportion()
    {
        QFETCH(int, width);
        CSplittedPicture split;
        split.afterView()->resize(width, 10);
        QCOMPARE(split.splitterProportions(), 0.0);
    }

    // A press on the knob that moves drags the line; its release is no click.
    // An impossible state leaves the function, and its log line says so in
    // the returning form rather than as a check that carried on.
    void impossibleStateLeavesWithReturningAssertion_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("entry");
        QTest::newRow("three panes")
            << "three panes"
            << "E ASSERT_X_RETURN_VALUE in splittedPicture/SplittedPicture.cpp 349: Bug!!!";
        QTest::newRow("first pane wider than the view")
            << "narrowed view"
            << "E ASSERT_X_RETURN_VALUE in splittedPicture/SplittedPicture.cpp 354";
        QTest::newRow("line painted without a handle")
            << "no handle"
            << "E ASSERT_X_RETURN in splittedPicture/SplittedPicture.cpp 120: BUG!!!";
    }
    void impossibleStateLeavesWithReturningAssertion()
    {
        QFETCH(QString, step);
        QFETCH(QString, entry);
        CSplittedPicture split;
        QVERIFY(showWithLineInTheMiddle(split));
        Splitter bare(Qt::Horizontal);
        bare.resize(40, 40);
        m_log.take();
        if (step == QLatin1String("no handle")) {
            bare.grab();
        } else {
            if (step == QLatin1String("three panes"))
                split.splitter()->addWidget(new QWidget);
            else
                split.afterView()->resize(split.splitter()->sizes().first(), 10);
            QCOMPARE(split.splitterProportions(), 0.0);
        }
        const QStringList errors = m_log.take().filter(QRegularExpression(QStringLiteral("^E ")));
        QCOMPARE(errors, QStringList{entry});
    }

    void knobDrag()
    {
        CSplittedPicture split;
        QVERIFY(showWithLineInTheMiddle(split));
        QWidget* knob = lineHandle(split)->knob();
        QSignalSpy pressed(&split, &CSplittedPicture::splitterHandleMousePress);
        QSignalSpy released(&split, &CSplittedPicture::splitterHandleMouseRelease);
        QSignalSpy moved(&split, &CSplittedPicture::splitterProportionsHasChanged);
        QSignalSpy clicked(lineHandle(split)->knob(), &QAbstractButton::clicked);
        const int before = split.splitter()->sizes().first();
        const QPoint centre(17, 17);
        mouseOnKnob(knob, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(pressed.count(), 1);
        for (int dx = 10; dx <= 100; dx += 10)
            mouseOnKnob(knob, QEvent::MouseMove, centre + QPoint(dx, 0), Qt::NoButton, Qt::LeftButton);
        mouseOnKnob(knob, QEvent::MouseButtonRelease, centre + QPoint(100, 0), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(released.count(), 1);
        QVERIFY(moved.count() > 0);
        QCOMPARE(clicked.count(), 0);
        const int after = split.splitter()->sizes().first();
        QVERIFY2(std::abs(after - (before + 100)) <= 2,
                 qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
        QVERIFY(!lineHandle(split)->knob()->isDown());
        // Listeners are told where the line is now.
        QCOMPARE(moved.last().at(0).toDouble(), split.splitterProportions());

        // The drag is over: the next press and release is a click again.
        mouseOnKnob(knob, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
        mouseOnKnob(knob, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(split.splitter()->sizes().first(), after);
        QCOMPARE(released.count(), 2);
    }

    // Only the left button drags the line or tells the handle's listeners
    // (which suspend rendering until the release); a right-button drag leaves
    // everything as it was, and the next left click is still a click.
    void knobIgnoresRightButton()
    {
        CSplittedPicture split;
        QVERIFY(showWithLineInTheMiddle(split));
        QWidget* knob = lineHandle(split)->knob();
        QSignalSpy pressed(&split, &CSplittedPicture::splitterHandleMousePress);
        QSignalSpy released(&split, &CSplittedPicture::splitterHandleMouseRelease);
        QSignalSpy clicked(lineHandle(split)->knob(), &QAbstractButton::clicked);
        const int before = split.splitter()->sizes().first();
        mouseOnKnob(knob, QEvent::MouseButtonPress, QPoint(17, 17), Qt::RightButton, Qt::RightButton);
        mouseOnKnob(knob, QEvent::MouseMove, QPoint(57, 17), Qt::NoButton, Qt::RightButton);
        mouseOnKnob(knob, QEvent::MouseButtonRelease, QPoint(57, 17), Qt::RightButton, Qt::NoButton);
        QCOMPARE(pressed.count(), 0);
        QCOMPARE(released.count(), 0);
        QCOMPARE(split.splitter()->sizes().first(), before);

        mouseOnKnob(knob, QEvent::MouseButtonPress, QPoint(17, 17), Qt::LeftButton, Qt::LeftButton);
        mouseOnKnob(knob, QEvent::MouseButtonRelease, QPoint(17, 17), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(split.splitter()->sizes().first(), before);
    }

    // The knob sits in the middle of the line, above the panes, wherever the
    // line goes and whatever the height.
    void knobOnLine_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("proportion");
        QTest::newRow("middle") << QSize(800, 400) << 0.5;
        QTest::newRow("left, tall") << QSize(700, 900) << 0.2;
        QTest::newRow("right, low") << QSize(1000, 250) << 0.8;
    }
    void knobOnLine()
    {
        QFETCH(QSize, size);
        QFETCH(double, proportion);
        CSplittedPicture split;
        split.resize(size);
        split.show();
        QVERIFY(QTest::qWaitForWindowExposed(&split));
        split.setSplitterProportions(proportion);
        QTRY_COMPARE(split.afterView()->size(), size);
        const QRect line = lineHandle(split)->geometry();
        const QRect knob = lineHandle(split)->knob()->geometry();
        QVERIFY2(
            std::abs(knob.center().x() - line.center().x()) <= 2,
            qPrintable(QStringLiteral("knob %1, line %2").arg(knob.center().x()).arg(line.center().x())));
        QVERIFY2(
            std::abs(knob.center().y() - line.center().y()) <= 1,
            qPrintable(QStringLiteral("knob %1, line %2").arg(knob.center().y()).arg(line.center().y())));
        QCOMPARE(split.splitter()->childAt(knob.center()), static_cast<QWidget*>(lineHandle(split)->knob()));
    }

    // Each side shows its own scene at the place it has under the line, not
    // the scene's left edge moved there: stripes run on across the line.
    void stripesContinueAcrossLine()
    {
        const QSize sceneSize(2000, 1000);
        auto stripes = [&](const QColor& even, const QColor& odd) {
            QPixmap pixmap = filled(sceneSize, even);
            QPainter painter(&pixmap);
            for (int x = 40; x < sceneSize.width(); x += 80)
                painter.fillRect(x, 0, 40, sceneSize.height(), odd);
            return pixmap;
        };
        TwoScenesSplit fixture(sceneSize, stripes(Qt::red, Qt::yellow), stripes(Qt::blue, Qt::cyan));
        CSplittedPicture& split = fixture.split;
        QVERIFY(QTest::qWaitForWindowExposed(&split));
        split.setSplitterProportions(0.5);
        split.setScrollFractions(0.0, 0.0);
        const QImage shot = LumTest::shown(split);
        const int line = lineHandle(split)->geometry().center().x();
        // Away from stripe edges, so a pixel of rounding does not matter.
        for (int x = 0; x < 600; ++x) {
            if (std::abs(x - line) < 25 || x % 40 < 5 || x % 40 > 35)
                continue;
            const bool odd = (x / 40) % 2 == 1;
            const QColor wanted = x < line ? (odd ? Qt::yellow : Qt::red) : (odd ? Qt::cyan : Qt::blue);
            QCOMPARE(QColor(shot.pixel(x, 150)), wanted);
        }
    }

    // Scrolling repaints the picture: the views themselves never paint.
    void scrollRepaints()
    {
        TwoScenesSplit fixture(QSize(2000, 1000), filled(QSize(2000, 1000), Qt::red),
                               filled(QSize(2000, 1000), Qt::blue));
        CSplittedPicture& split = fixture.split;
        QVERIFY(QTest::qWaitForWindowExposed(&split));
        struct PaintCounter : QObject
        {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Paint)
                    ++paints;
                return false;
            }
        } counter;
        QTest::qWait(50);
        split.splitter()->installEventFilter(&counter);
        split.scrollBy(40, 30);
        QTRY_VERIFY(counter.paints > 0);
    }

    // A press and release without a move is a click of the knob: the line
    // stays, the handle's press is matched by its release, and the next
    // press starts afresh.
    void knobClick()
    {
        CSplittedPicture split;
        QVERIFY(showWithLineInTheMiddle(split));
        QWidget* knob = lineHandle(split)->knob();
        QSignalSpy clicked(lineHandle(split)->knob(), &QAbstractButton::clicked);
        QSignalSpy pressed(&split, &CSplittedPicture::splitterHandleMousePress);
        QSignalSpy released(&split, &CSplittedPicture::splitterHandleMouseRelease);
        const int before = split.splitter()->sizes().first();
        mouseOnKnob(knob, QEvent::MouseButtonPress, QPoint(17, 17), Qt::LeftButton, Qt::LeftButton);
        mouseOnKnob(knob, QEvent::MouseMove, QPoint(17, 20), Qt::NoButton, Qt::LeftButton); // along the line
        QCOMPARE(released.count(), 0);
        mouseOnKnob(knob, QEvent::MouseButtonRelease, QPoint(17, 20), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(split.splitter()->sizes().first(), before);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(released.count(), 1);

        // The click cleared the pending press: a new press starts a new drag
        // measured from where it was made.
        mouseOnKnob(knob, QEvent::MouseButtonPress, QPoint(10, 17), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(pressed.count(), 2);
        mouseOnKnob(knob, QEvent::MouseMove, QPoint(40, 17), Qt::NoButton, Qt::LeftButton);
        mouseOnKnob(knob, QEvent::MouseButtonRelease, QPoint(40, 17), Qt::LeftButton, Qt::NoButton);
        QVERIFY(std::abs(split.splitter()->sizes().first() - (before + 30)) <= 2);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(released.count(), 2);
    }

    void labelsAtLine()
    {
        CSplittedPicture split;
        split.resize(900, 500);
        split.show();
        QVERIFY(QTest::qWaitForWindowExposed(&split));
        split.setSplitterProportions(0.3);
        split.setBeforeDescription(QStringLiteral("Original RAW"));
        split.setAfterDescription(QStringLiteral("Processed DNG"));
        split.resize(1000, 600);
        QTRY_COMPARE(split.afterView()->size(), QSize(1000, 600));
        const int line = split.beforePaneWidget()->width();
        QLabel* before = split.beforeView()->descriptionLabel();
        QLabel* after = split.afterView()->descriptionLabel();
        QCOMPARE(before->geometry().right() + 1, line);
        QCOMPARE(after->x(), line);
        QCOMPARE(before->geometry().bottom() + 1, 600);
        QCOMPARE(after->geometry().bottom() + 1, 600);
        QCOMPARE(before->text(), QStringLiteral("Original RAW"));
        QCOMPARE(after->text(), QStringLiteral("Processed DNG"));

        // A line moved for the view (another pane's drag carried over) takes
        // the labels with it.
        for (const double proportion : {0.75, 0.2}) {
            split.setSplitterProportions(proportion);
            const int moved = split.beforePaneWidget()->width();
            QVERIFY(moved != line);
            QCOMPARE(before->geometry().right() + 1, moved);
            QCOMPARE(after->x(), moved);
        }
    }

    // Left of the line the before scene, right of it the after scene, both at
    // one zoom and scroll position.
    void paintsBothSides()
    {
        TwoScenesSplit fixture(QSize(2000, 1000), filled(QSize(2000, 1000), Qt::red),
                               filled(QSize(2000, 1000), Qt::blue));
        CSplittedPicture& split = fixture.split;
        QVERIFY(QTest::qWaitForWindowExposed(&split));
        split.setSplitterProportions(0.5);
        split.setScrollFractions(0.5, 0.5);
        QCOMPARE(split.horizontalScrollFraction(),
                 split.afterView()->horizontalScrollBar()->maximum() > 0 ? 0.5 : 0.5);
        const QImage shot = LumTest::shown(split);
        const int line = lineHandle(split)->geometry().center().x();
        QCOMPARE(QColor(shot.pixel(20, 150)), QColor(Qt::red));
        QCOMPARE(QColor(shot.pixel(line - 30, 20)), QColor(Qt::red));
        QCOMPARE(QColor(shot.pixel(line + 30, 20)), QColor(Qt::blue));
        QCOMPARE(QColor(shot.pixel(580, 150)), QColor(Qt::blue));

        split.scrollBy(-10000, 0);
        QCOMPARE(split.horizontalScrollValue(), split.afterView()->horizontalScrollBar()->minimum());
        QCOMPARE(split.beforeView()->horizontalScrollBar()->value(), split.horizontalScrollValue());
        QCOMPARE(split.horizontalScrollFraction(), 0.0);
    }

    // After the window is resized at a fixed zoom, the picture is placed for
    // the new size: centred across the width, scrolled over the new height.
    void resizeAtFixedZoomPlacesThePictureAnew_data()
    {
        QTest::addColumn<QSize>("first");
        QTest::addColumn<QSize>("second");
        QTest::newRow("grown") << QSize(400, 300) << QSize(700, 500);
        QTest::newRow("shrunk") << QSize(700, 500) << QSize(450, 400);
    }
    void resizeAtFixedZoomPlacesThePictureAnew()
    {
        QFETCH(QSize, first);
        QFETCH(QSize, second);
        const QSize sceneSize(300, 800);
        TwoScenesSplit fixture(sceneSize, filled(sceneSize, Qt::red), filled(sceneSize, Qt::blue));
        CSplittedPicture& split = fixture.split;
        split.resize(first);
        QVERIFY(QTest::qWaitForWindowExposed(&split));
        for (QGraphicsView* view : {static_cast<QGraphicsView*>(split.beforeView()),
                                    static_cast<QGraphicsView*>(split.afterView())})
            view->setTransform(QTransform());
        split.setSplitterProportions(0.5);
        split.setScrollFractions(0.5, 1.0);

        split.resize(second);
        split.setSplitterProportions(0.5);
        const int left = (second.width() - sceneSize.width()) / 2;
        for (QGraphicsView* view : {static_cast<QGraphicsView*>(split.beforeView()),
                                    static_cast<QGraphicsView*>(split.afterView())}) {
            QCOMPARE(view->mapFromScene(QPointF(0, 0)).x(), left);
            QCOMPARE(view->verticalScrollBar()->maximum(), sceneSize.height() - second.height());
        }
        const QImage shot = LumTest::shown(split);
        const int y = second.height() / 2;
        QCOMPARE(QColor(shot.pixel(left + 2, y)), QColor(Qt::red));
        QCOMPARE(QColor(shot.pixel(left + sceneSize.width() - 3, y)), QColor(Qt::blue));
        QVERIFY(QColor(shot.pixel(left - 3, y)) != QColor(Qt::red));
        QVERIFY(QColor(shot.pixel(left + sceneSize.width() + 2, y)) != QColor(Qt::blue));
    }

    // Scrolled to a corner, both sides show that corner of their own scene:
    // the before and the after image stay aligned across the line.
    void scrollFractionsAlignBothSides_data()
    {
        QTest::addColumn<double>("fx");
        QTest::addColumn<double>("fy");
        QTest::addColumn<int>("quadrant"); // 0 top left, 1 top right, 2 bottom left, 3 bottom right
        QTest::newRow("bottom left") << 0.0 << 1.0 << 2;
        QTest::newRow("top right") << 1.0 << 0.0 << 1;
        QTest::newRow("bottom right") << 1.0 << 1.0 << 3;
    }
    void scrollFractionsAlignBothSides()
    {
        QFETCH(double, fx);
        QFETCH(double, fy);
        QFETCH(int, quadrant);
        const QList<QColor> beforeColours{Qt::red, Qt::green, Qt::blue, Qt::yellow};
        const QList<QColor> afterColours{Qt::darkRed, Qt::darkGreen, Qt::darkBlue, Qt::darkYellow};
        const QSize sceneSize(2000, 1000);
        TwoScenesSplit fixture(sceneSize, quadrants(sceneSize, beforeColours),
                               quadrants(sceneSize, afterColours));
        CSplittedPicture& split = fixture.split;
        QVERIFY(QTest::qWaitForWindowExposed(&split));
        split.setSplitterProportions(0.5);
        split.setScrollFractions(fx, fy);
        QCOMPARE(split.horizontalScrollFraction(), fx);
        QCOMPARE(split.verticalScrollFraction(), fy);
        const QImage shot = LumTest::shown(split);
        const int line = lineHandle(split)->geometry().center().x();
        for (int y : {30, 150, 250}) {
            QCOMPARE(QColor(shot.pixel(20, y)), beforeColours.at(quadrant));
            QCOMPARE(QColor(shot.pixel(line - 30, y)), beforeColours.at(quadrant));
            QCOMPARE(QColor(shot.pixel(line + 30, y)), afterColours.at(quadrant));
            QCOMPARE(QColor(shot.pixel(580, y)), afterColours.at(quadrant));
        }
    }

    // A small update (a spinner frame, a hovered button) repaints its area
    // with the very pixels a full paint put there, on either side of the line
    // and across it, shown as is or shrunk.
    void partialPaintMatchesFullPaint_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QRect>("area");
        QTest::newRow("100 %, left") << 1.0 << QRect(30, 20, 40, 30);
        QTest::newRow("100 %, across the line") << 1.0 << QRect(280, 120, 40, 30);
        QTest::newRow("shrunk, left") << 0.37 << QRect(101, 97, 41, 33);
        QTest::newRow("shrunk, right") << 0.37 << QRect(455, 203, 37, 29);
        QTest::newRow("shrunk, across the line") << 0.37 << QRect(277, 11, 47, 31);
    }
    void partialPaintMatchesFullPaint()
    {
        QFETCH(double, zoom);
        QFETCH(QRect, area);
        DetailedSplit fixture;
        QVERIFY(fixture.settle(zoom));
        CSplittedPicture& split = fixture.split;
        Splitter* splitter = split.splitter();
        QImage full(splitter->size(), QImage::Format_RGB32);
        full.fill(Qt::magenta);
        splitter->render(&full);
        QImage partial(splitter->size(), QImage::Format_RGB32);
        partial.fill(Qt::magenta);
        splitter->render(&partial, area.topLeft(), QRegion(area));
        const int difference = LumTest::largestDifference(partial.copy(area), full.copy(area));
        QVERIFY2(difference == 0, qPrintable(QStringLiteral("differs by %1").arg(difference)));
    }

    // A small update (the hovered knob, a spinner frame, a label) shrinks
    // only the part of the photo under it: shrinking the whole photo made
    // every such update of a large photo take seconds.
    void smallUpdateShrinksOnlyItsArea_data()
    {
        QTest::addColumn<QRect>("area"); // empty: the knob's
        QTest::newRow("knob") << QRect();
        QTest::newRow("left") << QRect(100, 100, 40, 30);
        QTest::newRow("right") << QRect(455, 203, 37, 29);
    }
    void smallUpdateShrinksOnlyItsArea()
    {
        QFETCH(QRect, area);
        DetailedSplit fixture;
        QVERIFY(fixture.settle(0.37));
        CSplittedPicture& split = fixture.split;
        if (area.isEmpty())
            area = lineHandle(split)->knob()->geometry();
        PixmapSizeRecorder device(split.splitter()->size());
        split.splitter()->render(&device, area.topLeft(), QRegion(area));
        QVERIFY(!device.pixmapSizes().isEmpty());
        // In device pixels, with one more each way for rounding.
        const QSize most = (area.size() + QSize(2, 2)) * split.devicePixelRatioF();
        for (const QSize& size : device.pixmapSizes())
            QVERIFY2(size.width() <= most.width() && size.height() <= most.height(),
                     qPrintable(QStringLiteral("a pixmap of %1 x %2 for an update of %3 x %4")
                                    .arg(size.width())
                                    .arg(size.height())
                                    .arg(area.width())
                                    .arg(area.height())));
    }
};

LUM_TEST_MAIN(tst_SplittedPicture)
#include "tst_SplittedPicture.moc"

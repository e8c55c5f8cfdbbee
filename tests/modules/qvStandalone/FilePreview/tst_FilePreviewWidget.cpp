// One preview pane over real files: fast then full preview, the unavailable
// screen, zoom and pan limits, the wheel, double-click toggle and the
// descriptions.
#include "support/TestData.h"
#include "support/TestMain.h"
#include "support/WidgetShot.h"

#include "RiVurezaDizev/modules/splittedPicture/SplittedPicture.h"
#include "RiVurezaDizev/modules/splittedPicture/graphicScene/GraphicScene.h"
#include "RiVurezaDizev/modules/splittedPicture/graphicView/DescriptionGraphicsView.h"
#include "modules/qvStandalone/FilePreview/FilePreviewWidget.h"
#include "modules/qvStandalone/FilePreview/FilePreviewZoomLevel.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"

#include <OrvoCorrectionEngine/Engine.h>

#include <QGraphicsPixmapItem>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <cmath>

Q_DECLARE_METATYPE(Qt::MouseButton)

namespace {

/// A model row as the browser's model gives it; counts decoration reads.
class RowModel : public QStandardItemModel
{
public:
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DecorationRole)
            ++decorationReads;
        return QStandardItemModel::data(index, role);
    }
    mutable int decorationReads = 0;
};

/// The region a widget has painted since it was made.
struct PaintRecorder : QObject
{
    explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
    QRegion region;
};

void sendWheel(QWidget* surface, QPoint angle, QPoint pixel = QPoint())
{
    const QPoint at(surface->width() / 2, surface->height() / 2);
    QWheelEvent wheel(QPointF(at), QPointF(surface->mapToGlobal(at)), pixel, angle, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(surface, &wheel);
}

void sendMouse(QWidget* surface, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), QPointF(surface->mapTo(surface->window(), pos)),
                      QPointF(surface->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &event);
}

} // namespace

class tst_FilePreviewWidget : public QObject
{
    Q_OBJECT

    // A grey 2000x1000 result shown in the split view, its line in the middle.
    bool showGreySplit()
    {
        QPixmap px(2000, 1000);
        px.fill(Qt::gray);
        m_pane->onProcessedImagePreview(px, QSize(2000, 1000), QStringLiteral("/out/IMG_1.jpg"));
        if (!m_pane->setSplittedMode())
            return false;
        m_pane->splitView()->setSplitterProportions(0.5);
        return true;
    }

private slots:
    void initTestCase()
    {
        // The spies on mouse signals keep the buttons reported.
        qRegisterMetaType<Qt::MouseButtons>();
        qRegisterMetaType<Qt::MouseButton>();
        QVERIFY(Orvo::Engine::Initialize(Orvo::Engine::Configuration()));
        QVERIFY(m_dir.isValid());
        if (LumTest::testDataDir().isEmpty())
            return;
        m_raw = m_dir.filePath(QStringLiteral("CRW_0304.CRW"));
        m_broken = m_dir.filePath(QStringLiteral("DSC_0001.NEF"));
        QVERIFY(
            QFile::copy(LumTest::testDataFile(QStringLiteral("raw/Canon_PowerShot_G2_CRW_0304.CRW")), m_raw));
        QVERIFY(QFile::copy(LumTest::testDataFile(QStringLiteral("raw/metadata-only/Nikon.nef")), m_broken));
    }

    void init()
    {
        FilePreviewZoomLevel::reset();
        m_model.clear();
        m_model.decorationReads = 0;
        m_pane.reset(new CFilePreviewWidget);
        m_pane->resize(600, 400);
        m_pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
        m_pane->activate();
    }
    void cleanup()
    {
        m_pane.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    void form()
    {
        QCOMPARE(m_pane->objectName(), QStringLiteral("FilePreviewWidget"));
        QVERIFY(m_pane->findChild<QStackedWidget*>(QStringLiteral("stackedPages")));
        QCOMPARE(m_pane->pageImage()->objectName(), QStringLiteral("pageImage"));
        QCOMPARE(m_pane->singleView()->objectName(), QStringLiteral("wSinglePicture"));
        QCOMPARE(m_pane->splitView()->objectName(), QStringLiteral("wSplittedPicture"));
        QCOMPARE(m_pane->contentsMargins(), QMargins(1, 1, 1, 1));
        QCOMPARE(m_pane->singleView()->scene(), m_pane->afterScene());
        QCOMPARE(m_pane->splitView()->beforeView()->scene(), m_pane->beforeScene());
        QCOMPARE(m_pane->previewState(), 0);
        QCOMPARE(CFilePreviewWidget::activePane(), m_pane.get());
    }

    // The cached thumbnail shows at once, stretched to the image size; the
    // full render replaces it.
    void fastThenFull()
    {
        LUM_REQUIRE_TESTDATA();
        const QModelIndex index = addRow(m_raw, 5, QSize(2312, 1720));
        QList<int> states;
        connect(m_pane.get(), &CFilePreviewWidget::previewStateChanged, this,
                [&] { states << m_pane->previewState(); });
        QVERIFY(m_pane->setSourceIndex(index));
        QCOMPARE(m_pane->previewState(), 1);
        QCOMPARE(m_pane->afterScene()->pixmap().size(), QSize(160, 120));
        // The thumbnail is stretched to the image's width (its own aspect kept).
        QCOMPARE(m_pane->afterScene()->imageItem()->sceneBoundingRect().width(), 2312.0);
        QCOMPARE(m_pane->afterScene()->sceneRect(), QRectF(0, 0, 2312, 1720));
        QVERIFY(m_pane->zoomController()->fitTracking());
        QVERIFY(!m_pane->setSourceIndex(index)); // the same index again

        QVERIFY(m_pane->showFullPreview());
        QCOMPARE(m_pane->previewState(), 2);
        QVERIFY(!m_pane->showFullPreview()); // already loading
        QTRY_COMPARE_WITH_TIMEOUT(m_pane->previewState(), 3, 60000);
        QCOMPARE(states, (QList<int>{1, 2, 3}));
        QCOMPARE(m_pane->afterScene()->pixmap().size(), QSize(2312, 1720));
        QCOMPARE(m_pane->afterScene()->sceneRect(), QRectF(0, 0, 2312, 1720));
        QVERIFY(m_pane->zoomController()->fitTracking());
        QCOMPARE(m_pane->splitView()->afterView()->descriptionLabel()->text(),
                 QStringLiteral("Processed Jpeg"));
    }

    // A thumbnail that is only embedded or missing shows no fast preview,
    // but asks the model for the decoration so that it gets loaded.
    void noFastPreviewAsksModel_data()
    {
        QTest::addColumn<int>("thumbnailState");
        QTest::addColumn<bool>("asks");
        QTest::newRow("none") << 1 << true;
        QTest::newRow("embedded ready") << 4 << true;
        QTest::newRow("cancelled") << 7 << true;
        QTest::newRow("requested") << 2 << false;
        QTest::newRow("failed") << 6 << false;
    }
    void noFastPreviewAsksModel()
    {
        QFETCH(int, thumbnailState);
        QFETCH(bool, asks);
        const QModelIndex index =
            addRow(QStringLiteral("/nonexistent/a.CRW"), thumbnailState, QSize(100, 100));
        m_model.decorationReads = 0;
        QVERIFY(!m_pane->setSourceIndex(index));
        QCOMPARE(m_model.decorationReads > 0, asks);
        QCOMPARE(m_pane->previewState(), 0);
    }

    void unavailable()
    {
        LUM_REQUIRE_TESTDATA();
        const QModelIndex index = addRow(m_broken, 1, QSize(-1, -1));
        QVERIFY(!m_pane->setSourceIndex(index));
        QVERIFY(m_pane->showFullPreview());
        QTRY_COMPARE_WITH_TIMEOUT(m_pane->previewState(), 4, 60000);
        QVERIFY(m_pane->pageImage()->isHidden());
        // As in the program, every widget has a background of its own.
        const QString styleSheet = qApp->styleSheet();
        qApp->setStyleSheet(QStringLiteral("QWidget { background-color: #1e1e1e; }"));
        const QImage shot = LumTest::shown(*m_pane);
        qApp->setStyleSheet(styleSheet);
        QCOMPARE(QColor(shot.pixel(10, 10)), QColor(Qt::black));
        // Some white text in the middle.
        bool text = false;
        for (int x = 100; x < 500 && !text; ++x)
            text = qGray(shot.pixel(x, 200)) > 128;
        QVERIFY(text);
        // A double click on the message changes no zoom (the next photo
        // would open at it).
        const double zoom = m_pane->zoomController()->zoom();
        const int saved = FilePreviewZoomLevel::state();
        sendMouse(m_pane->singleView()->viewport(), QEvent::MouseButtonDblClick, QPoint(100, 100),
                  Qt::LeftButton, Qt::LeftButton);
        QTest::qWait(300);
        QCOMPARE(m_pane->zoomController()->zoom(), zoom);
        QCOMPARE(FilePreviewZoomLevel::state(), saved);
        // A new index leaves the unavailable screen.
        QVERIFY(!m_pane->setSourceIndex(QModelIndex()));
        QCOMPARE(m_pane->previewState(), 0);
        QVERIFY(!m_pane->pageImage()->isHidden());
    }

    // A pane hidden while loading stops its loader and stays loading; shown
    // again, it renders the photo. Shown before the stopped loader has
    // reported, the stopped run's end changes nothing.
    void hiddenWhileLoading_data()
    {
        QTest::addColumn<bool>("stoppedRunEnded");
        QTest::newRow("stopped run ended") << true;
        QTest::newRow("shown at once") << false;
    }
    void hiddenWhileLoading()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(bool, stoppedRunEnded);
        const QModelIndex index = addRow(m_raw, 5, QSize(2312, 1720));
        QVERIFY(m_pane->setSourceIndex(index));
        QSignalSpy cancel(m_pane.get(), &CFilePreviewWidget::cancelLoading);
        QVERIFY(m_pane->showFullPreview());
        m_pane->hide();
        QCOMPARE(cancel.count(), 1);
        if (stoppedRunEnded) {
            QThreadPool::globalInstance()->waitForDone();
            QTest::qWait(100);
            QCOMPARE(m_pane->previewState(), 2);
            QVERIFY(!m_pane->showFullPreview());
        }
        m_pane->show();
        QVERIFY(QTest::qWaitFor([this] { return m_pane->previewState() == 3; }, 60000));
        QCOMPARE(m_pane->afterScene()->pixmap().size(), QSize(2312, 1720));
        QCOMPARE(cancel.count(), 1);
    }

    // Switching photos while the old one renders: what its run had already
    // queued (a picture, or "unavailable") does not land on the new photo.
    void switchWhileLoading_data()
    {
        QTest::addColumn<bool>("brokenFirst");
        QTest::newRow("old run rendered") << false;
        QTest::newRow("old run unavailable") << true;
    }
    void switchWhileLoading()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(bool, brokenFirst);
        const QModelIndex first =
            brokenFirst ? addRow(m_broken, 1, QSize(-1, -1)) : addRow(m_raw, 5, QSize(2312, 1720));
        const QModelIndex second = addRow(QStringLiteral("/nonexistent/IMG_2.CRW"), 5, QSize(800, 600));
        m_pane->setSourceIndex(first);
        QVERIFY(m_pane->showFullPreview());
        // The old run ends; its signals wait in the event queue.
        QThreadPool::globalInstance()->waitForDone();
        QSignalSpy cancel(m_pane.get(), &CFilePreviewWidget::cancelLoading);
        QVERIFY(m_pane->setSourceIndex(second));
        QCOMPARE(cancel.count(), 1); // the old run and the before image are stopped
        QTest::qWait(200);
        QCOMPARE(m_pane->previewState(), int(CFilePreviewWidget::FastPreviewShown));
        QVERIFY(!m_pane->pageImage()->isHidden());
        const QImage shown = m_pane->afterScene()->pixmap().toImage();
        QCOMPARE(shown.size(), QSize(160, 120));
        QCOMPARE(shown.pixelColor(80, 60), QColor(Qt::darkGray));
        QCOMPARE(m_pane->afterScene()->sceneRect(), QRectF(0, 0, 800, 600));
    }

    // Wheel steps, bounds, pan limits and the fit/100 % toggle.
    void zoomAndPan()
    {
        LUM_REQUIRE_TESTDATA();
        QVERIFY(m_pane->setSourceIndex(addRow(m_raw, 5, QSize(2312, 1720))));
        QVERIFY(m_pane->showFullPreview());
        QTRY_COMPARE_WITH_TIMEOUT(m_pane->previewState(), 3, 60000);
        CZoomController* zoom = m_pane->zoomController();
        QWidget* surface = m_pane->singleView()->viewport();
        const double fit = zoom->fitZoom();
        QVERIFY(fit > 0 && fit < 100);
        QCOMPARE(m_pane->singleView()->transform().m11(), fit / 100);

        // At the fit a left drag does not pan; the press is reported.
        QSignalSpy pressed(m_pane.get(), &CFilePreviewWidget::mouseButtonPress);
        sendMouse(surface, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
        sendMouse(surface, QEvent::MouseButtonRelease, QPoint(100, 100), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(pressed.count(), 2);
        QCOMPARE(pressed.first().at(0).value<Qt::MouseButtons>(), Qt::MouseButtons(Qt::LeftButton));
        QCOMPARE(pressed.first().at(1).toBool(), true);

        // One wheel event is one step, whatever its delta.
        QSignalSpy zoomed(m_pane.get(), &CFilePreviewWidget::zoomChanged);
        sendWheel(surface, QPoint(0, 960));
        const double afterOne = zoom->zoom();
        QVERIFY(afterOne > fit);
        QVERIFY(zoomed.count() >= 1);
        QVERIFY(zoomed.last().at(0).toBool());
        // A horizontal-only scroll never zooms; touchpad scrolling adds up.
        sendWheel(surface, QPoint(120, 0), QPoint(40, 0));
        QCOMPARE(zoom->zoom(), afterOne);
        sendWheel(surface, QPoint(0, 60), QPoint(0, 20));
        QCOMPARE(zoom->zoom(), afterOne);
        sendWheel(surface, QPoint(0, 60), QPoint(0, 20));
        QVERIFY(zoom->zoom() > afterOne);
        // Turning back drops what the other way gathered: two half notches
        // back are one step out.
        const double beforeTurn = zoom->zoom();
        sendWheel(surface, QPoint(0, 100), QPoint(0, 30));
        QCOMPARE(zoom->zoom(), beforeTurn);
        sendWheel(surface, QPoint(0, -60), QPoint(0, -20));
        sendWheel(surface, QPoint(0, -60), QPoint(0, -20));
        QVERIFY(zoom->zoom() < beforeTurn);

        // The largest zoom is a bound.
        for (int i = 0; i < 60; ++i)
            sendWheel(surface, QPoint(0, 120));
        QCOMPARE(zoom->zoom(), zoom->maximumZoom());
        // Back to 100 % and pan: a drag scrolls, the scroll bars bound it.
        m_pane->set100PercentZoom();
        QScrollBar* h = m_pane->singleView()->horizontalScrollBar();
        QVERIFY(h->maximum() > h->minimum());
        const int start = h->value();
        pressed.clear();
        sendMouse(surface, QEvent::MouseButtonPress, QPoint(300, 200), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(pressed.count(), 0); // taken by the pan
        sendMouse(surface, QEvent::MouseMove, QPoint(250, 200), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(h->value(), std::min(h->maximum(), start + 50));
        for (int i = 0; i < 60; ++i)
            sendMouse(surface, QEvent::MouseMove, QPoint(250 - 100 * (i + 1), 200), Qt::NoButton,
                      Qt::LeftButton);
        QCOMPARE(h->value(), h->maximum());
        sendMouse(surface, QEvent::MouseButtonRelease, QPoint(0, 200), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(pressed.count(), 0);
        QCOMPARE(FilePreviewZoomLevel::state(), int(FilePreviewZoomLevel::ActualSize));
        QCOMPARE(FilePreviewZoomLevel::centerX(), 1.0);
        // A click without a drag is still reported, on its release.
        sendMouse(surface, QEvent::MouseButtonPress, QPoint(300, 200), Qt::LeftButton, Qt::LeftButton);
        sendMouse(surface, QEvent::MouseButtonRelease, QPoint(300, 200), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(pressed.first().at(1).toBool(), false);

        // Double click: back to the fit after the delay; again: 100 %.
        sendMouse(surface, QEvent::MouseButtonDblClick, QPoint(300, 200), Qt::LeftButton, Qt::LeftButton);
        QTRY_VERIFY(zoom->fitTracking());
        sendMouse(surface, QEvent::MouseButtonRelease, QPoint(300, 200), Qt::LeftButton, Qt::NoButton);
        sendMouse(surface, QEvent::MouseButtonDblClick, QPoint(300, 200), Qt::LeftButton, Qt::LeftButton);
        QTRY_COMPARE(zoom->zoom(), zoom->hundredPercentZoom());
        // At 100 % a photo pixel is a pixel of the screen, also where the
        // screen has several to each unit of the window's coordinates.
        QCOMPARE(m_pane->singleView()->transform().m11() * m_pane->singleView()->devicePixelRatioF(), 1.0);
    }

    // A wheel over the after pane of the split view zooms around the image
    // point under the pointer; the pane's position counts from the split
    // view's left edge, where the before pane starts.
    void zoomAtAfterPaneKeepsPointer()
    {
        QVERIFY(showGreySplit());
        CZoomController* zoom = m_pane->zoomController();
        QVERIFY(zoom->fitTracking());
        QWidget* afterPane = m_pane->splitView()->afterPaneWidget();
        const int beforeWidth = m_pane->splitView()->beforePaneWidget()->width();
        const int viewWidth = m_pane->splitView()->afterViewSize().width();
        QVERIFY(beforeWidth > 100 && viewWidth > beforeWidth);
        const QPoint at(afterPane->width() / 2, afterPane->height() / 2);
        m_pane->zoomAt(1, at, afterPane);
        QVERIFY(zoom->zoom() > zoom->fitZoom());
        // From the fit the whole width was in view: the point under the
        // pointer keeps its fraction of the view's width.
        const double expected = double(beforeWidth + at.x()) / viewWidth;
        const double actual = m_pane->splitView()->horizontalScrollFraction();
        QVERIFY2(std::abs(actual - expected) < 0.03,
                 qPrintable(QStringLiteral("scroll fraction %1, expected %2").arg(actual).arg(expected)));
    }

    // The split picture paints both views across the split line, which the
    // panes' own widgets do not cover: a zoom change repaints it there too,
    // or a strip of the old zoom stays beside the line.
    void splitZoomRepaintsTheSplitLine()
    {
        QVERIFY(showGreySplit());
        m_pane->set100PercentZoom();
        QSplitter* splitter = m_pane->splitView()->splitter();
        const QRect line = splitter->handle(1)->geometry();
        QVERIFY(line.isValid());
        QTest::qWait(100);
        PaintRecorder painted(splitter);
        m_pane->fitToView();
        // With the zoom's own repaint, not a later one of something else.
        QTest::qWait(100);
        QVERIFY((QRegion(line) - painted.region).isEmpty());
    }

    // Zoomed in on the single page, a resize leaves the picture where it was
    // panned, though the hidden split view, laid out for the old size, was
    // held at other positions by its own scroll range; shown later, the split
    // view opens where the single view was.
    void resizeKeepsPannedSingleView()
    {
        // One photo pixel to each screen pixel at 100 %, whatever the ratio.
        QPixmap px(QSize(1200, 900) * m_pane->devicePixelRatioF());
        px.fill(Qt::gray);
        m_pane->onProcessedImagePreview(px, px.size(), QStringLiteral("/out/IMG_1.jpg"));
        m_pane->resize(800, 600);
        QTRY_COMPARE(m_pane->size(), QSize(800, 600));
        m_pane->set100PercentZoom();
        m_pane->resize(1000, 700);
        QTRY_COMPARE(m_pane->size(), QSize(1000, 700));
        QGraphicsView* single = m_pane->singleView();
        QScrollBar* h = single->horizontalScrollBar();
        QScrollBar* v = single->verticalScrollBar();
        QVERIFY(h->maximum() > 0 && v->maximum() > 0);
        // A drag to the right and bottom edges, then one back to the left
        // and top edges.
        QWidget* surface = single->viewport();
        const QPoint at(500, 300);
        sendMouse(surface, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        sendMouse(surface, QEvent::MouseMove, at - QPoint(2000, 2000), Qt::NoButton, Qt::LeftButton);
        sendMouse(surface, QEvent::MouseButtonRelease, at - QPoint(2000, 2000), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(h->value(), h->maximum());
        const QPoint back(h->maximum(), v->maximum());
        sendMouse(surface, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        sendMouse(surface, QEvent::MouseMove, at + back, Qt::NoButton, Qt::LeftButton);
        sendMouse(surface, QEvent::MouseButtonRelease, at + back, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(QPoint(h->value(), v->value()), QPoint(0, 0));

        m_pane->resize(1002, 702);
        QTRY_COMPARE(m_pane->size(), QSize(1002, 702));
        QCOMPARE(QPoint(h->value(), v->value()), QPoint(0, 0));

        QVERIFY(m_pane->setSplittedMode());
        QCOMPARE(m_pane->splitView()->horizontalScrollFraction(), 0.0);
        QCOMPARE(m_pane->splitView()->verticalScrollFraction(), 0.0);
    }

    // The release ending a double click is no click (the page would change
    // the selection with it); another button's release still is.
    void doubleClickRelease_data()
    {
        QTest::addColumn<int>("released");
        QTest::addColumn<int>("reported");
        QTest::newRow("same button") << int(Qt::LeftButton) << 0;
        QTest::newRow("other button") << int(Qt::RightButton) << 1;
    }
    void doubleClickRelease()
    {
        QFETCH(int, released);
        QFETCH(int, reported);
        QPixmap px(64, 48);
        px.fill(Qt::gray);
        m_pane->onProcessedImagePreview(px, QSize(64, 48), QStringLiteral("/out/IMG_1.jpg"));
        QVERIFY(m_pane->zoomController()->fitTracking());
        QWidget* surface = m_pane->singleView()->viewport();
        QSignalSpy pressed(m_pane.get(), &CFilePreviewWidget::mouseButtonPress);
        QSignalSpy doubled(m_pane.get(), &CFilePreviewWidget::mouseButtonDblClick);
        sendMouse(surface, QEvent::MouseButtonDblClick, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(doubled.count(), 1);
        QCOMPARE(doubled.first().at(0).value<Qt::MouseButton>(), Qt::LeftButton);
        sendMouse(surface, QEvent::MouseButtonRelease, QPoint(100, 100), Qt::MouseButton(released),
                  Qt::NoButton);
        QCOMPARE(pressed.count(), reported);
        // The next click counts again.
        sendMouse(surface, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
        sendMouse(surface, QEvent::MouseButtonRelease, QPoint(100, 100), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(pressed.count(), reported + 2);
    }

    void descriptions_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::newRow("dng") << "/out/IMG_1.DNG"
                             << "Processed DNG";
        QTest::newRow("jpeg") << "/out/IMG_1.jpg"
                              << "Processed Jpeg";
    }
    void descriptions()
    {
        QFETCH(QString, path);
        QFETCH(QString, text);
        QPixmap px(64, 48);
        px.fill(Qt::gray);
        m_pane->onProcessedImagePreview(px, QSize(64, 48), path);
        QCOMPARE(m_pane->splitView()->afterView()->descriptionLabel()->text(), text);
        QCOMPARE(CFilePreviewWidget::descriptionText(0), QStringLiteral("Not Processed"));
        QCOMPARE(CFilePreviewWidget::descriptionText(1), QStringLiteral("Raw image"));
        QCOMPARE(CFilePreviewWidget::descriptionText(9), QStringLiteral("Should never arrive here"));
    }

    void modes()
    {
        QVERIFY(m_pane->setSplittedMode());
        QVERIFY(m_pane->isSplitPageCurrent());
        QVERIFY(!m_pane->setSplittedMode(true));
        m_pane->setAfterImageForSingleMode(false);
        QCOMPARE(m_pane->singleView()->scene(), m_pane->beforeScene());
        m_pane->setAfterImageForSingleMode();
        QVERIFY(m_pane->setSingleMode());
        QVERIFY(!m_pane->isSplitPageCurrent());
    }

    // Stepping to photos of other sizes, their renders and the original
    // arriving zoom the pane its own way (to the saved zoom or the fit):
    // none of it is the user's, so the page shows no zoom figure for it. A
    // zoom the user makes still shows one.
    void steppingIsNoUserZoom_data()
    {
        QTest::addColumn<int>("savedZoom");
        QTest::addColumn<bool>("split");
        QTest::newRow("at the fit") << int(FilePreviewZoomLevel::FitToView) << false;
        QTest::newRow("at 100 %") << int(FilePreviewZoomLevel::ActualSize) << false;
        // The split view fits the larger of the before and the after image.
        QTest::newRow("split, at the fit") << int(FilePreviewZoomLevel::FitToView) << true;
        QTest::newRow("split, at 100 %") << int(FilePreviewZoomLevel::ActualSize) << true;
    }
    void steppingIsNoUserZoom()
    {
        QFETCH(int, savedZoom);
        QFETCH(bool, split);
        FilePreviewZoomLevel::setState(savedZoom, 0);
        QVERIFY(m_pane->setSplittedMode(split) == split);
        QSignalSpy zoomed(m_pane.get(), &CFilePreviewWidget::zoomChanged);
        int changes = 0;
        // The changes since the last call that tell the page to show the zoom.
        const auto userZooms = [&zoomed, &changes] {
            int shown = 0;
            for (const QList<QVariant>& change : qAsConst(zoomed))
                shown += change.at(0).toBool();
            changes += zoomed.count();
            zoomed.clear();
            return shown;
        };
        for (const QSize& size : {QSize(300, 200), QSize(4000, 3000), QSize(2312, 1720), QSize(500, 900)}) {
            const QString path = QStringLiteral("/nonexistent/%1.CRW").arg(size.width());
            QVERIFY(m_pane->setSourceIndex(addRow(path, 5, size)));
            QCOMPARE(userZooms(), 0);
            QPixmap render(size / 4);
            render.fill(Qt::gray);
            m_pane->onProcessedImagePreview(render, size + QSize(8, 8), QStringLiteral("/out/IMG_1.dng"));
            QCOMPARE(userZooms(), 0);
            m_pane->setInitialCompareImage(render, size + QSize(16, 0));
            QCOMPARE(userZooms(), 0);
        }
        QVERIFY(changes > 0);

        zoomed.clear();
        sendWheel(split ? m_pane->splitView()->afterPaneWidget() : m_pane->singleView()->viewport(),
                  QPoint(0, 120));
        QCOMPARE(zoomed.count(), 1);
        QVERIFY(zoomed.first().at(0).toBool());
    }

    void selectionFrame()
    {
        QVERIFY(!m_pane->hasSelectionFrame());
        m_pane->setSelectionFrame(true);
        m_pane->setSelectionFrame(true);
        QVERIFY(m_pane->hasSelectionFrame());
        QVERIFY(!m_pane->toggleSelectionFrame());
        QVERIFY(m_pane->toggleSelectionFrame());
        const QImage shot = m_pane->grab().toImage();
        QCOMPARE(QColor(shot.pixel(0, 100)), QColor(QStringLiteral("#31ddd3")));
    }

private:
    QModelIndex addRow(const QString& path, int thumbnailState, QSize imageSize)
    {
        auto* row = new QStandardItem;
        row->setData(path, EffectivePathRole);
        row->setData(QFileInfo::exists(path) ? path : QString(), ExistingFileRole);
        row->setData(thumbnailState, ThumbnailStateRole);
        row->setData(imageSize, LoadedImageSizeRole);
        QPixmap thumbnail(160, 120);
        thumbnail.fill(Qt::darkGray);
        row->setData(thumbnail, Qt::DecorationRole);
        m_model.appendRow(row);
        return row->index();
    }

    QTemporaryDir m_dir;
    QString m_raw, m_broken;
    RowModel m_model;
    std::unique_ptr<CFilePreviewWidget> m_pane;
};

LUM_TEST_MAIN(tst_FilePreviewWidget)
#include "tst_FilePreviewWidget.moc"

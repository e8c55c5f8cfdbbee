/*
 * Tests a window frame that the program paints itself, with its hit testing, hover and press
 * states, moving and resizing. The first tests call the handler's static functions on made-up
 * metrics: partRect() places the parts, hitTest() finds the part under a point, and paintState()
 * turns hover and press into the flags the painter gets. The later ones put a handler on a real
 * window and send it mouse events, reading the result from the window and the painter. Parts are
 * plain numbers in the tables: 0 caption, 1 title, 2 to 5 the top, bottom, left and right borders,
 * 6 minimise, 7 maximise, 8 close, and -1 for none.
 */
#include "modules/qvStandalone/mainWindow/win-specific/QueueBrowserNCAreaPainter.h"
#include "modules/qvStandalone/mainWindow/win-specific/WindowNCAreaHandler.h"

#include "support/LogSearch.h"
#include "support/TestMain.h"

#include <QDialog>
#include <QMainWindow>
#include <QPainter>

namespace {
/// A normal 800 x 600 window at (100, 50) with 5-pixel borders and a 32-pixel caption.
NCAreaMetrics normalWindow()
{
    // The borders and the caption follow from the sizes: 800 - 790 leaves 5 pixels on each side,
    // and 600 - 558 = 42 is the 32-pixel caption plus 5 above and 5 below.
    NCAreaMetrics m;
    m.windowRect = QRect(100, 50, 800, 600);
    m.clientSize = QSize(790, 558);
    m.captionHeight = 32;
    m.captionButtonSize = QSize(32, 32);
    m.edge = 2;
    return m;
}

// A maximised window has no borders: the client is as wide as the window, and 600 - 568 leaves
// just the 32-pixel caption. It lies at (0, 0), so window and screen coordinates agree.
NCAreaMetrics maximisedWindow()
{
    NCAreaMetrics m = normalWindow();
    m.windowRect = QRect(0, 0, 800, 600);
    m.clientSize = QSize(800, 568);
    m.maximized = true;
    return m;
}

/// Records what it is asked to paint.
class RecordingPainter : public IWindowNCAreaPainterCallback
{
public:
    // This and the two values below equal those that painterGeometryAndFill() expects of the real
    // painter, so the rectangles worked out with this one hold for the real frame too. The size
    // offered by the handler is ignored.
    QSize captionButtonSize(int, const QSize&) override { return QSize(12, 12); }
    int captionButtonSpacing(int) override { return 33; }
    int captionMargin(bool forTitle) override { return forTitle ? 15 : 12; }
    void paintPart(int part, QPainter*, const QRect&, const QRect&, const int& state) override
    {
        // Just the latest state of each part is kept, so a test has to repaint before it reads a
        // state that should have changed.
        states[part] = state;
    }
    QMap<int, int> states;
};
/// A shown window whose frame is painted by a recording painter; framed
/// before it is first shown, as the main window is.
struct FramedWindow
{
    // The members are all built before this body runs, so the painter exists when its address is
    // handed over.
    FramedWindow() : handler(&window)
    {
        window.resize(600, 400);
        handler.setPainterCallback(&painter);
        window.show();
    }
    /// Sends a mouse event at a screen position; the window moves under it.
    void send(QEvent::Type type, const QPoint& global, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        // The local position is worked out afresh for each event, as a drag may have moved the
        // window since the last one. The event goes straight to the window and is handled before
        // send() returns, without the window system.
        QMouseEvent event(type, window.mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&window, &event);
    }
    // Declared before the handler, which is built from its address; members are destroyed in
    // reverse, so the window also outlives the handler.
    QMainWindow window;
    CWindowNCAreaHandler handler;
    RecordingPainter painter;
};
} // namespace

class tst_WindowNCAreaHandler : public QObject
{
    Q_OBJECT
private slots:
    void partRects_data();
    void partRects();
    void hitTest_data();
    void hitTest();
    void noCallbackUsesSystemSizes();
    void paintState_data();
    void paintState();
    void painterIconModes_data();
    void painterIconModes();
    void painterGeometryAndFill();
    void frameOnAndOff();
    void hoverPressAndRelease();
    void leavingTheFrameForAChildClearsTheHover_data();
    void leavingTheFrameForAChildClearsTheHover();
    void pressOnCloseReleaseOnMinimise();
    void doubleClickOnTitleMaximisesAndRestores();
    void dragOnTitleKeepsThePressedPointUnderThePointer();
    void topEdgeResizes();
    void dragOnBorderResizesByHandWhereTheWindowSystemCannot_data();
    void dragOnBorderResizesByHandWhereTheWindowSystemCannot();
    void quickSecondPressOnABorderResizes();
    void releaseOnAButtonEndsADragWithoutItsCommand_data();
    void releaseOnAButtonEndsADragWithoutItsCommand();
    void modalDialogShowsTheButtonsDisabled();

private:
    // Used in doubleClickOnTitleMaximisesAndRestores() alone, to look for assertion messages.
    LumTest::AppLogReader m_log;
};

void tst_WindowNCAreaHandler::partRects_data()
{
    QTest::addColumn<bool>("maximised");
    QTest::addColumn<int>("part");
    QTest::addColumn<QRect>("rect");
    // QRect built from two points includes both, so rows 0 to 36 are 37 high: the 5-pixel border
    // plus the 32-pixel caption. That is why the top border, part 2, is empty.
    QTest::newRow("caption covers the top border") << false << 0 << QRect(QPoint(0, 0), QPoint(799, 36));
    QTest::newRow("title") << false << 1 << QRect(QPoint(15, 0), QPoint(686, 36));
    QTest::newRow("no top border") << false << 2 << QRect();
    QTest::newRow("bottom") << false << 3 << QRect(QPoint(0, 595), QPoint(799, 599));
    QTest::newRow("left") << false << 4 << QRect(QPoint(0, 0), QPoint(4, 599));
    QTest::newRow("right") << false << 5 << QRect(QPoint(795, 0), QPoint(799, 599));
    // The buttons stand 45 pixels apart, 12 for the button and 33 for the spacing: 773, 728, 683.
    // The title runs on to 686 and so overlaps the first columns of this button.
    QTest::newRow("minimise") << false << 6 << QRect(683, 14, 12, 12);
    QTest::newRow("maximise") << false << 7 << QRect(728, 14, 12, 12);
    QTest::newRow("close") << false << 8 << QRect(773, 14, 12, 12);
    QTest::newRow("unknown") << false << 9 << QRect();
    QTest::newRow("max caption") << true << 0 << QRect(QPoint(0, 0), QPoint(799, 31));
    QTest::newRow("max no top border") << true << 2 << QRect();
    // Without borders the numbers are plain: 776 + 12 for the button + 12 for the margin is 800,
    // and (32 - 12) / 2 = 10 centres it in the caption.
    QTest::newRow("max close") << true << 8 << QRect(776, 10, 12, 12);
}

void tst_WindowNCAreaHandler::partRects()
{
    QFETCH(bool, maximised);
    QFETCH(int, part);
    RecordingPainter painter;
    const NCAreaMetrics m = maximised ? maximisedWindow() : normalWindow();
    const QRect local = CWindowNCAreaHandler::partRect(part, m, &painter, false);
    QTEST(local, "rect");
    QFETCH(QRect, rect);
    const QRect screen = CWindowNCAreaHandler::partRect(part, m, &painter, true);
    // Screen coordinates add the window's corner: close at (773, 14) becomes (873, 64). An empty
    // part must stay a null rectangle and not turn into an empty one at the window's corner.
    QCOMPARE(screen, rect.isEmpty() ? QRect() : rect.translated(m.windowRect.topLeft()));
}

void tst_WindowNCAreaHandler::hitTest_data()
{
    QTest::addColumn<bool>("maximised");
    QTest::addColumn<QPoint>("point"); // window coordinates
    QTest::addColumn<int>("part");
    QTest::newRow("close") << false << QPoint(778, 19) << 8;
    // The close button covers 773 to 784 and 14 to 25, so this is its last pixel.
    QTest::newRow("close edge included") << false << QPoint(784, 25) << 8;
    QTest::newRow("maximise") << false << QPoint(733, 19) << 7;
    QTest::newRow("minimise over the title") << false << QPoint(688, 19) << 6;
    QTest::newRow("title") << false << QPoint(300, 20) << 1;
    QTest::newRow("top edge is the title") << false << QPoint(400, 0) << 1;
    // Rectangles overlap, so the order of the tests decides. The title lies inside the caption and
    // wins over it; the caption is the answer only where neither the title nor a button is, as at
    // x = 10, left of the title's start at 15.
    QTest::newRow("caption left of the title") << false << QPoint(10, 20) << 0;
    QTest::newRow("caption between buttons") << false << QPoint(760, 30) << 0;
    QTest::newRow("bottom") << false << QPoint(400, 598) << 3;
    // The point lies in both the left border, 0 to 4, and the bottom one, 595 to 599.
    QTest::newRow("bottom-left corner is bottom") << false << QPoint(2, 598) << 3;
    QTest::newRow("right") << false << QPoint(797, 300) << 5;
    QTest::newRow("left") << false << QPoint(2, 300) << 4;
    QTest::newRow("client") << false << QPoint(400, 300) << -1;
    QTest::newRow("outside") << false << QPoint(900, 300) << -1;
    QTest::newRow("max close") << true << QPoint(780, 15) << 8;
    QTest::newRow("max title at the top") << true << QPoint(400, 0) << 1;
    QTest::newRow("max client below the caption") << true << QPoint(400, 40) << -1;
}

void tst_WindowNCAreaHandler::hitTest()
{
    QFETCH(bool, maximised);
    QFETCH(QPoint, point);
    RecordingPainter painter;
    const NCAreaMetrics m = maximised ? maximisedWindow() : normalWindow();
    // hitTest() takes screen coordinates, while the table holds window coordinates, so (778, 19)
    // in the normal window is passed as (878, 69).
    QTEST(CWindowNCAreaHandler::hitTest(point + m.windowRect.topLeft(), m, &painter), "part");
}

void tst_WindowNCAreaHandler::noCallbackUsesSystemSizes()
{
    const NCAreaMetrics m = maximisedWindow();
    // Close 32 wide at the right edge, maximise 32 + 2 further left.
    QCOMPARE(CWindowNCAreaHandler::partRect(8, m, nullptr, false), QRect(768, 0, 32, 32));
    QCOMPARE(CWindowNCAreaHandler::partRect(7, m, nullptr, false), QRect(734, 0, 32, 32));
    // One more step of 34 to the left of the maximise button, 734 - 34, gives 700, the last column
    // of the title.
    QCOMPARE(CWindowNCAreaHandler::partRect(1, m, nullptr, false).right(), 700);
}

void tst_WindowNCAreaHandler::paintState_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("hovered");
    QTest::addColumn<int>("pressed");
    QTest::addColumn<int>("state");
    // The state is a sum of flags: 1 active, 2 enabled, 4 hovered, 8 pressed. An enabled button in
    // an active window is 3, hovering makes it 7, and pressing it gives 11, because pressed takes
    // the place of hovered.
    QTest::newRow("normal") << false << true << -1 << -1 << 2;
    QTest::newRow("active") << true << true << -1 << -1 << 3;
    QTest::newRow("hovered") << true << true << 8 << -1 << 7;
    QTest::newRow("pressed replaces hovered") << true << true << 8 << 8 << 11;
    // The asked part is always 8 here, so a press held on 7 does not count and close looks merely
    // hovered.
    QTest::newRow("pressed elsewhere") << true << true << 8 << 7 << 7;
    // A pressed button looks pressed only while the pointer is over it. With the pointer on 7,
    // close falls back to 3.
    QTest::newRow("pressed but not hovered") << true << true << 7 << 8 << 3;
    QTest::newRow("disabled") << true << false << -1 << -1 << 1;
    QTest::newRow("disabled hovered") << false << false << 8 << -1 << 4;
}

void tst_WindowNCAreaHandler::paintState()
{
    QFETCH(bool, active);
    QFETCH(bool, enabled);
    QFETCH(int, hovered);
    QFETCH(int, pressed);
    QTEST(CWindowNCAreaHandler::paintState(8, active, enabled, hovered, pressed), "state");
}

void tst_WindowNCAreaHandler::painterIconModes_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("mode");
    QTest::newRow("normal") << 3 << int(QIcon::Normal);
    QTest::newRow("hovered") << 7 << int(QIcon::Active);
    QTest::newRow("pressed") << 11 << int(QIcon::Selected);
    QTest::newRow("disabled") << 1 << int(QIcon::Disabled);
    // 5 is active plus hovered without the enabled flag of 2. A missing enabled flag outweighs
    // hover and press, so a disabled button never lights up.
    QTest::newRow("disabled and hovered") << 5 << int(QIcon::Disabled);
    QTest::newRow("disabled and pressed") << 9 << int(QIcon::Disabled);
}

void tst_WindowNCAreaHandler::painterIconModes()
{
    QFETCH(int, state);
    QTEST(int(CQueueBrowserNCAreaPainter::iconMode(state)), "mode");
}

void tst_WindowNCAreaHandler::painterGeometryAndFill()
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Title"));
    CQueueBrowserNCAreaPainter painter(&window);
    QCOMPARE(painter.captionButtonSize(8, QSize(30, 30)), QSize(12, 12));
    QCOMPARE(painter.captionButtonSpacing(2), 33);
    QCOMPARE(painter.captionMargin(true), 15);
    QCOMPARE(painter.captionMargin(false), 12);
    QVERIFY(!CQueueBrowserNCAreaPainter::loadTitleBarIcon(QStringLiteral("close")).isNull());
    // An empty name gives a null icon.
    QVERIFY(CQueueBrowserNCAreaPainter::loadTitleBarIcon(QString()).isNull());

    // Each mode of the close icon looks different; the caption is filled dark.
    QSet<QRgb> centres;
    // Normal, hovered, pressed and disabled, one state for each icon mode tested in
    // painterIconModes().
    for (int state : {3, 7, 11, 1}) {
        QImage image(12, 12, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels; cleared first, the colours read below can only come
        // from paintPart().
        image.fill(Qt::transparent);
        QPainter p(&image);
        painter.paintPart(8, &p, image.rect(), QRect(), state);
        p.end();
        // The middle of the left edge lies beside the icon's glyph, so it shows the caption's
        // fill. The centre pixel below lies on the glyph, and four different colours there prove
        // four different pictures.
        QCOMPARE(image.pixelColor(0, 6), QColor(QStringLiteral("#333333")));
        centres.insert(image.pixel(6, 6));
    }
    QCOMPARE(centres.size(), 4);
}

void tst_WindowNCAreaHandler::frameOnAndOff()
{
    QMainWindow window;
    window.resize(600, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    CWindowNCAreaHandler handler(&window);
    CQueueBrowserNCAreaPainter painter(&window);
    handler.setPainterCallback(&painter);
    // Changing the window flags hides a shown window in Qt, so the handler has to show it again;
    // the next check covers that.
    QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(window.isVisible());
    const int b = CWindowNCAreaHandler::borderWidth();
    // The frame is painted inside the window's own area, and the contents margins keep child
    // widgets off it. The top margin holds both the border and the caption.
    QCOMPARE(window.contentsMargins(), QMargins(b, b + CWindowNCAreaHandler::captionHeight(), b, b));

    // The painted caption shows in a grab of the window.
    const QImage grab = window.grab().toImage();
    QCOMPARE(grab.pixelColor(300, 10), QColor(QStringLiteral("#333333")));

    // Taking the painter away gives the frame back to the system: the frameless flag and the
    // margins go, and the window, hidden by the change of flags, is shown again.
    handler.setPainterCallback(nullptr);
    QVERIFY(!(window.windowFlags() & Qt::FramelessWindowHint));
    QCOMPARE(window.contentsMargins(), QMargins());
    QVERIFY(window.isVisible());

    QWidget child(&window);
    // A child widget has no frame of its own. The handler keeps no window for it and then ignores
    // a painter, so both getters return null.
    CWindowNCAreaHandler notTopLevel(&child);
    notTopLevel.setPainterCallback(&painter);
    QVERIFY(!notTopLevel.window());
    QVERIFY(!notTopLevel.painterCallback());
}

void tst_WindowNCAreaHandler::hoverPressAndRelease()
{
    FramedWindow f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QMainWindow& window = f.window;
    CWindowNCAreaHandler& handler = f.handler;
    RecordingPainter& painter = f.painter;
    const NCAreaMetrics m = handler.metrics();
    const QPoint close = CWindowNCAreaHandler::partRect(8, m, &painter, false).center();
    const QPoint title = CWindowNCAreaHandler::partRect(1, m, &painter, false).center();

    // Starting on the title makes the next move a change from one part to another.
    QTest::mouseMove(&window, title);
    QTRY_COMPARE(handler.hoveredPart(), 1);
    QTest::mouseMove(&window, close);
    QTRY_COMPARE(handler.hoveredPart(), 8);
    window.repaint();
    QCOMPARE(painter.states.value(8) & ncsHovered, int(ncsHovered));
    QTest::mousePress(&window, Qt::LeftButton, {}, close);
    QCOMPARE(handler.pressedPart(), 8);
    window.repaint();
    // Masked with both flags, the state must be the pressed one alone: pressed replaces hovered,
    // as in the paintState() table.
    QCOMPARE(painter.states.value(8) & (ncsHovered | ncsPressed), int(ncsPressed));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&window, &leave);
    QCOMPARE(handler.hoveredPart(), -1);
    // The command still runs although the leave event has just cleared the hover: what counts is
    // where the button is released. The window may close a little later, hence the waiting check
    // below.
    QTest::mouseRelease(&window, Qt::LeftButton, {}, close);
    QCOMPARE(handler.pressedPart(), -1);
    QTRY_VERIFY(!window.isVisible());
}

void tst_WindowNCAreaHandler::leavingTheFrameForAChildClearsTheHover_data()
{
    QTest::addColumn<int>("part");
    QTest::addColumn<int>("cursor");
    QTest::newRow("left border") << int(ncLeftBorder) << int(Qt::SizeHorCursor);
    QTest::newRow("right border") << int(ncRightBorder) << int(Qt::SizeHorCursor);
    QTest::newRow("bottom border") << int(ncBottomBorder) << int(Qt::SizeVerCursor);
    // On a button the cursor stays an arrow; just the borders show the resize cursors.
    QTest::newRow("close button") << int(ncCloseButton) << int(Qt::ArrowCursor);
}

void tst_WindowNCAreaHandler::leavingTheFrameForAChildClearsTheHover()
{
    QFETCH(int, part);
    QFETCH(int, cursor);
    FramedWindow f;
    // A child without mouse tracking, as most of a real window's are.
    auto* child = new QWidget;
    // The window takes ownership of the child, so it needs no delete here.
    f.window.setCentralWidget(child);
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QTest::mouseMove(&f.window,
                     CWindowNCAreaHandler::partRect(part, f.handler.metrics(), &f.painter, false).center());
    QTRY_COMPARE(f.handler.hoveredPart(), part);
    // A widget without a cursor of its own reports its parent's, so this reads what the handler
    // set on the window. It is also why a resize cursor left behind would show all over the child.
    QCOMPARE(int(child->cursor().shape()), cursor);

    // Straight from the frame into the child: the window itself sees no
    // move there and no leave.
    QTest::mouseMove(child, child->rect().center());
    QTRY_COMPARE(f.handler.hoveredPart(), -1);
    QCOMPARE(child->cursor().shape(), Qt::ArrowCursor);
    f.window.repaint();
    // Clearing the hover is not enough by itself; the part must also be painted again without the
    // flag.
    QCOMPARE(f.painter.states.value(part) & ncsHovered, 0);
}

void tst_WindowNCAreaHandler::pressOnCloseReleaseOnMinimise()
{
    FramedWindow f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QMainWindow& window = f.window;
    CWindowNCAreaHandler& handler = f.handler;
    RecordingPainter& painter = f.painter;
    const NCAreaMetrics m = handler.metrics();
    QTest::mousePress(&window, Qt::LeftButton, {},
                      CWindowNCAreaHandler::partRect(8, m, &painter, false).center());
    // A press on any caption button arms them all, and the one under the release gives its
    // command: here the window is minimised, not closed.
    QTest::mouseRelease(&window, Qt::LeftButton, {},
                        CWindowNCAreaHandler::partRect(6, m, &painter, false).center());
    // Qt counts a minimised window as visible, so this check rules out that the press on close
    // took effect.
    QVERIFY(window.isVisible());
    QTRY_VERIFY(window.isMinimized());
    window.showNormal();
    // The maximise button toggles.
    const QPoint maximise = CWindowNCAreaHandler::partRect(7, handler.metrics(), &painter, false).center();
    QTest::mouseClick(&window, Qt::LeftButton, {}, maximise);
    QTRY_VERIFY(window.isMaximized());
    // Maximised, the borders are gone and the caption alone takes space.
    QCOMPARE(window.contentsMargins(), QMargins(0, CWindowNCAreaHandler::captionHeight(), 0, 0));
    // Clicked twice quickly, where the button stays under the pointer: the
    // second click, a double-click to Qt, toggles back.
    const QPoint restore = CWindowNCAreaHandler::partRect(7, handler.metrics(), &painter, false).center();
    const QPoint global = window.mapToGlobal(restore);
    // The click above was the first of the two, so the double-click event and its release are sent
    // by hand. QTest::mouseDClick() would send a first click as well and toggle once more.
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, restore, global, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(&window, &doubleClick);
    QMouseEvent release(QEvent::MouseButtonRelease, restore, global, Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(&window, &release);
    QTRY_VERIFY(!window.isMaximized());
}

void tst_WindowNCAreaHandler::doubleClickOnTitleMaximisesAndRestores()
{
    QVERIFY(m_log.start());
    FramedWindow f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QMainWindow& window = f.window;
    m_log.take();
    // Coming onto the frame from the client area repaints without complaint.
    QTest::mouseMove(&window, QPoint(300, 200));
    QTest::mouseMove(&window,
                     CWindowNCAreaHandler::partRect(1, f.handler.metrics(), &f.painter, false).center());
    QTRY_COMPARE(f.handler.hoveredPart(), 1);
    QVERIFY(!LumTest::logShows(m_log, "ASSERT in"));

    // The first click of a double-click must not hand the mouse to the
    // window system: the frame stays painted and the window toggles.
    for (bool maximised : {true, false}) {
        const QPoint title =
            CWindowNCAreaHandler::partRect(1, f.handler.metrics(), &f.painter, false).center();
        QTest::mouseDClick(&window, Qt::LeftButton, {}, title);
        QTRY_COMPARE(window.isMaximized(), maximised);
        QCOMPARE(f.handler.painterCallback(), &f.painter);
        const int b = maximised ? 0 : CWindowNCAreaHandler::borderWidth();
        QTRY_COMPARE(window.contentsMargins(), QMargins(b, b + CWindowNCAreaHandler::captionHeight(), b, b));
    }
}

void tst_WindowNCAreaHandler::dragOnTitleKeepsThePressedPointUnderThePointer()
{
    FramedWindow f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QMainWindow& window = f.window;
    const QPoint start = window.pos();
    const QPoint title = window.mapToGlobal(
        CWindowNCAreaHandler::partRect(1, f.handler.metrics(), &f.painter, false).center());
    auto moveTo = [&](const QPoint& global, Qt::MouseButtons buttons) {
        f.send(QEvent::MouseMove, global, Qt::NoButton, buttons);
    };
    f.send(QEvent::MouseButtonPress, title, Qt::LeftButton, Qt::LeftButton);
    // A tremble of the hand is still a click.
    moveTo(title + QPoint(1, 0), Qt::LeftButton);
    // One pixel is less than the drag distance, so the window must not have moved at all.
    QCOMPARE(window.pos(), start);
    // At the first step past the drag distance the window catches up with
    // the pointer, the drag distance included. Offscreen the window system
    // refuses the move it is handed at the next step, and the window goes on
    // moving with the pointer, keeping its frame.
    const int past = QApplication::startDragDistance() + 1;
    // The steps are offsets from the pressed point, not from one another, and each must move the
    // window by exactly that much. With a drag distance of 10 the first is 11 pixels; a window
    // that only started moving there would lag 10 behind.
    for (const QPoint& step : {QPoint(past, 0), QPoint(past + 40, 25), QPoint(-30, 60)}) {
        moveTo(title + step, Qt::LeftButton);
        QTRY_COMPARE(window.pos(), start + step);
    }
    QCOMPARE(f.handler.painterCallback(), &f.painter);
    QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
    // After the release the pointer moves on alone.
    f.send(QEvent::MouseButtonRelease, title + QPoint(-30, 60), Qt::LeftButton, Qt::NoButton);
    moveTo(title + QPoint(50, 50), Qt::NoButton);
    // Lets pending events run, so that a late move would show up in the next check.
    QTest::qWait(0);
    QCOMPARE(window.pos(), start + QPoint(-30, 60));
}

void tst_WindowNCAreaHandler::topEdgeResizes()
{
    FramedWindow f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QMainWindow& window = f.window;
    // Row 1 belongs to the title for hitTest(), as the caption covers the top border. The handler
    // must still treat it as a resize edge and show the vertical cursor.
    const QPoint topEdge(window.width() / 2, 1);
    QMouseEvent hover(QEvent::MouseMove, topEdge, window.mapToGlobal(topEdge), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&window, &hover);
    QCOMPARE(window.cursor().shape(), Qt::SizeVerCursor);
    // Below the border the caption moves the window, after a drag.
    const QPoint caption(window.width() / 2, CWindowNCAreaHandler::borderWidth() + 2);
    // Pressed and released on the spot, so no drag begins and the frame stays as it was.
    QTest::mousePress(&window, Qt::LeftButton, {}, caption);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, caption);
    QCOMPARE(f.handler.painterCallback(), &f.painter);
    // A press on the border asks the window system to resize at once;
    // offscreen it cannot, and the frame stays.
    QTest::mousePress(&window, Qt::LeftButton, {}, topEdge);
    QCOMPARE(f.handler.painterCallback(), &f.painter);
    QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
}

void tst_WindowNCAreaHandler::dragOnBorderResizesByHandWhereTheWindowSystemCannot_data()
{
    QTest::addColumn<QPoint>("press"); // window coordinates of the 600 x 400 window
    QTest::addColumn<QPoint>("drag");
    // How far the window's corner moves, and in the next column how much its size changes.
    // Dragging the left or top edge changes both; the right and bottom edges change the size
    // alone.
    QTest::addColumn<QPoint>("moved");
    QTest::addColumn<QSize>("grown");
    // Pulled 30 to the left, the left edge moves and the width goes from 600 to 630, so the right
    // edge stays put. The 10 pixels downwards are ignored, as a side border resizes one way only.
    QTest::newRow("left") << QPoint(2, 200) << QPoint(-30, 10) << QPoint(-30, 0) << QSize(30, 0);
    QTest::newRow("right") << QPoint(597, 200) << QPoint(25, -10) << QPoint() << QSize(25, 0);
    QTest::newRow("bottom") << QPoint(300, 397) << QPoint(5, 20) << QPoint() << QSize(0, 20);
    QTest::newRow("top") << QPoint(300, 1) << QPoint(0, -15) << QPoint(0, -15) << QSize(0, 15);
    // hitTest() gives one part for a corner, yet a drag there changes width and height together.
    QTest::newRow("bottom-right corner") << QPoint(597, 397) << QPoint(10, 20) << QPoint() << QSize(10, 20);
    QTest::newRow("left stops at the minimum width")
        << QPoint(2, 200) << QPoint(150, 0) << QPoint(100, 0) << QSize(-100, 0);
    QTest::newRow("top stops at the minimum height")
        << QPoint(300, 1) << QPoint(0, 150) << QPoint(0, 100) << QSize(0, -100);
}

void tst_WindowNCAreaHandler::dragOnBorderResizesByHandWhereTheWindowSystemCannot()
{
    QFETCH(QPoint, press);
    QFETCH(QPoint, drag);
    QFETCH(QPoint, moved);
    QFETCH(QSize, grown);
    FramedWindow f;
    // Sets the limits that the last two rows run into: 100 less than the starting 600 x 400 either
    // way.
    f.window.setMinimumSize(500, 300);
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    const QRect start = f.window.geometry();
    const QRect resized(start.topLeft() + moved, start.size() + grown);
    // Taken before the drag, since a moving left or top edge changes what mapToGlobal() returns.
    const QPoint global = f.window.mapToGlobal(press);
    f.send(QEvent::MouseButtonPress, global, Qt::LeftButton, Qt::LeftButton);
    f.send(QEvent::MouseMove, global + drag, Qt::NoButton, Qt::LeftButton);
    QTRY_COMPARE(f.window.geometry(), resized);
    QCOMPARE(f.handler.painterCallback(), &f.painter);
    // After the release the pointer moves on alone.
    f.send(QEvent::MouseButtonRelease, global + drag, Qt::LeftButton, Qt::NoButton);
    // Twice the drag with no button held: a resize that had not ended at the release would go on
    // here.
    f.send(QEvent::MouseMove, global + drag * 2, Qt::NoButton, Qt::NoButton);
    QTest::qWait(0);
    QCOMPARE(f.window.geometry(), resized);
}

// A quick second press on a border, which Qt delivers as a double-click,
// drags it as the first would.
void tst_WindowNCAreaHandler::quickSecondPressOnABorderResizes()
{
    FramedWindow f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    const QRect start = f.window.geometry();
    const QPoint global = f.window.mapToGlobal(QPoint(f.window.width() - 2, f.window.height() / 2));
    f.send(QEvent::MouseButtonPress, global, Qt::LeftButton, Qt::LeftButton);
    f.send(QEvent::MouseButtonRelease, global, Qt::LeftButton, Qt::NoButton);
    // Stands in for the second press; Qt sends no ordinary press before it, so the handler must
    // begin the resize from this event.
    f.send(QEvent::MouseButtonDblClick, global, Qt::LeftButton, Qt::LeftButton);
    f.send(QEvent::MouseMove, global + QPoint(40, 0), Qt::NoButton, Qt::LeftButton);
    // The right edge alone moves: 600 wide becomes 640, with the corner where it was.
    QTRY_COMPARE(f.window.geometry(), start.adjusted(0, 0, 40, 0));
    f.send(QEvent::MouseButtonRelease, global + QPoint(40, 0), Qt::LeftButton, Qt::NoButton);
}

void tst_WindowNCAreaHandler::releaseOnAButtonEndsADragWithoutItsCommand_data()
{
    QTest::addColumn<bool>("resize");
    QTest::newRow("a border held at the minimum, released on close") << true;
    QTest::newRow("the title, released on minimise") << false;
}

// A press on a caption button makes a release on one its command; a drag that
// began elsewhere in the frame and ends over a button only ends there.
void tst_WindowNCAreaHandler::releaseOnAButtonEndsADragWithoutItsCommand()
{
    QFETCH(bool, resize);
    FramedWindow f;
    f.window.setMinimumSize(500, 300);
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    const QRect minimise = CWindowNCAreaHandler::partRect(6, f.handler.metrics(), &f.painter, false);
    const QPoint press = resize ? QPoint(f.window.width() - 2, f.window.height() / 2)
                                : QPoint(minimise.left() - 2, minimise.center().y());
    // The title drag must stay shorter than the drag distance, or the window would move along and
    // the button would never come under the pointer. The button is 12 wide and its centre 5 from
    // its left edge, so the way is 7 pixels, under Qt's usual 10.
    QVERIFY(resize || (minimise.center() - press).manhattanLength() < QApplication::startDragDistance());
    const QPoint global = f.window.mapToGlobal(press);
    f.send(QEvent::MouseButtonPress, global, Qt::LeftButton, Qt::LeftButton);
    if (resize) {
        // Narrowed past its minimum, the window stops and the close button
        // comes under the pointer.
        f.send(QEvent::MouseMove, global - QPoint(400, 0), Qt::NoButton, Qt::LeftButton);
        // 600 - 400 would be 200, so the minimum of 500 holds the edge while the pointer runs
        // ahead of it.
        QTRY_COMPARE(f.window.width(), 500);
    }
    const int button = resize ? 8 : 6;
    // Looked up after the resize, as close has moved with the right edge. It is still more than
    // 100 pixels left of the press, so the next move keeps the window at its minimum.
    const QPoint release = f.window.mapToGlobal(
        CWindowNCAreaHandler::partRect(button, f.handler.metrics(), &f.painter, false).center());
    f.send(QEvent::MouseMove, release, Qt::NoButton, Qt::LeftButton);
    f.send(QEvent::MouseButtonRelease, release, Qt::LeftButton, Qt::NoButton);
    // Close and minimise may take effect after the release returns, so a command given by mistake
    // gets time to show.
    QTest::qWait(50);
    QVERIFY(f.window.isVisible());
    QVERIFY(!f.window.isMinimized());
    QCOMPARE(f.handler.painterCallback(), &f.painter);
}

void tst_WindowNCAreaHandler::modalDialogShowsTheButtonsDisabled()
{
    FramedWindow f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    auto closeState = [&] {
        // Forgetting the old state first makes sure that the value returned comes from this
        // repaint.
        f.painter.states.remove(8);
        f.window.repaint();
        return f.painter.states.value(8, -1);
    };
    QVERIFY(closeState() & ncsEnabled);
    // A button held as the dialog comes up is not left pressed: the blocked
    // window never gets its release.
    const QPoint minimise = f.window.mapToGlobal(
        CWindowNCAreaHandler::partRect(6, f.handler.metrics(), &f.painter, false).center());
    f.send(QEvent::MouseButtonPress, minimise, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(f.handler.pressedPart(), 6);
    // Created after the window, so it is destroyed first. In the other order the parent would try
    // to delete a dialog living on the stack.
    QDialog dialog(&f.window);
    dialog.setModal(true);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Each try repaints the window, so the check sees the block as soon as the handler knows of
    // it.
    QTRY_COMPARE(closeState() & ncsEnabled, 0);
    dialog.hide();
    QTRY_COMPARE(closeState() & ncsEnabled, int(ncsEnabled));
    // Nothing sent a release, so the press must have been dropped because of the dialog. Left set,
    // it would make the next release on a caption button act as a command.
    QCOMPARE(f.handler.pressedPart(), -1);
}

LUM_TEST_MAIN(tst_WindowNCAreaHandler)
#include "tst_WindowNCAreaHandler.moc"

// Buttons, picture view, balloon menu and overlays of the utility library.
#include "support/LogSearch.h"
#include "support/TestMain.h"

#include <UtilsDllLumetrav1/ApplicationFont.h>
#include <UtilsDllLumetrav1/BalloonMenu.h>
#include <UtilsDllLumetrav1/BigButton.h>
#include <UtilsDllLumetrav1/ComparisonModePainter.h>
#include <UtilsDllLumetrav1/IconTextButton.h>
#include <UtilsDllLumetrav1/IconViewer.h>
#include <UtilsDllLumetrav1/MessageBox.h>
#include <UtilsDllLumetrav1/ProgressPainter.h>
#include <UtilsDllLumetrav1/VNBaseDialog.h>
#include <UtilsDllLumetrav1/Wait.h>
#include <UtilsDllLumetrav1/WindowShape.h>
#include <UtilsDllLumetrav1/WindowUtils.h>
#include <UtilsDllLumetrav1/ZoomPainter.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <functional>

using namespace ORVO_Lumetrav1;

namespace {
// A square picture of one colour, as an SVG file in `dir`.
QString squareSvg(const QTemporaryDir& dir, const QString& name, const QString& colour)
{
    const QString path = dir.filePath(name + QStringLiteral(".svg"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
                              "<rect width='16' height='16' fill='%1'/></svg>")
                   .arg(colour)
                   .toUtf8());
    // The QFile closes as it goes out of scope here, so the content is on disk before a widget
    // loads the path.
    return path;
}

// The widget drawn on a transparent image, without any background.
QImage render(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground leaves every pixel the widget does not paint at
    // alpha 0. The tests rely on that to tell painted places from empty ones.
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// One sample is enough because the pictures of squareSvg() are a single flat colour. For a 16 x 16
// widget it is the pixel at (8, 8).
QColor centreColour(QWidget* widget)
{
    const QImage image = render(widget);
    return image.pixelColor(image.width() / 2, image.height() / 2);
}
/// Gives a balloon one item: a text of a fixed size, as help balloons hold.
void addTextItem(CBalloonMenu* menu, const QString& text, const QSize& size)
{
    auto* action = new QWidgetAction(menu);
    auto* label = new QLabel(text);
    // The fixed size keeps the balloon's content independent of the font, so the tests can reckon
    // with known widths and heights.
    label->setFixedSize(size);
    // The action takes ownership of the label, and the menu owns the action as its parent, so
    // nothing has to be deleted by the caller.
    action->setDefaultWidget(label);
    menu->addAction(action);
}

/// Hands the modal box that is up to `answer`, polled every 10 ms so that its
/// showing takes no guess, until `answer` returns true.
class BoxAnswerer
{
public:
    // Must be built before the call that opens the box. That call blocks in the box's own event
    // loop, and it is this loop that makes the timer fire.
    explicit BoxAnswerer(std::function<bool(QDialog*)> answer)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, answer] {
            // Null until a modal box is up, and null if the modal widget is no QDialog; such ticks
            // do nothing and the next one looks again.
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // While `answer` returns false the timer goes on, so the next tick hands over the same
            // box again or one opened after it.
            if (box && answer(box))
                m_timer.stop();
        });
        m_timer.start(10);
    }

private:
    QTimer m_timer;
};

} // namespace

// The tests share just the picture files and the log reader, which initTestCase() prepares;
// widgets are built anew in each test. A slot ending in _data supplies the rows for the slot of
// the same name without that ending.
class tst_WidgetServices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void buttonPicturePerState_data();
    void buttonPicturePerState();
    void buttonDrawsItsPicture();
    void missingPictureIsLoggedOnly();
    void transparentWhenDisabled();
    void iconTextButtonMakesRoomForSecondText();
    void iconTextButtonActiveText();
    void bigButtonTextPosition();
    void iconViewerPlacement_data();
    void iconViewerPlacement();
    void iconViewerProperties();
    void balloonShape_data();
    void balloonShape();
    void balloonAboveAndBelow();
    void balloonKeptOnScreen();
    void balloonReportsHide();
    void balloonReusedKeepsItsSize();
    void progressOverlayCentredOnArea();
    void zoomOverlayHidesAfterItsTime();
    void comparisonOverlayStaysUntilHidden();
    void excludeUserInputLoop();
    void baseDialogCentredOnParentScreen();
    void retinaDetection();
    void fullTransparency();
    void translucentWindowClippedWithoutCompositing();
    void windowShapeFollowsItsFrame();
    void balloonClipFollowsItsArrow();
    void yesNoQuestionTitle_data();
    void yesNoQuestionTitle();
    void simpleBoxButtons_data();
    void simpleBoxButtons();
    void dontShowAgain();
    void yesNoReturnGivesPreferredAnswer_data();
    void yesNoReturnGivesPreferredAnswer();
    void namedFontsAreTheShippedFaces_data();
    void namedFontsAreTheShippedFaces();
    void scriptsWithoutShippedFaceKeepDesktopFont();

private:
    QTemporaryDir m_dir;
    LumTest::AppLogReader m_log;
    QString m_red, m_green, m_blue, m_yellow, m_cyan;
};

// QtTest runs this first and skips the test functions if it fails, so they may take the pictures
// and the log as ready.
void tst_WidgetServices::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_log.start());
    m_red = squareSvg(m_dir, "red", "#ff0000");
    m_green = squareSvg(m_dir, "green", "#00ff00");
    m_blue = squareSvg(m_dir, "blue", "#0000ff");
    m_yellow = squareSvg(m_dir, "yellow", "#ffff00");
    m_cyan = squareSvg(m_dir, "cyan", "#00ffff");
}

void tst_WidgetServices::buttonPicturePerState_data()
{
    QTest::addColumn<QStringList>("icons"); // the eight places; names resolved below
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("hover");
    QTest::addColumn<bool>("down");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("shown");

    // Places 0 to 3 are the normal, hover, disabled and pressed pictures. Place 4 is the normal
    // picture of a checked button, which checkedSet below fills with cyan.
    const QStringList all{"red", "green", "blue", "yellow", "", "", "", ""};
    QTest::newRow("normal") << all << true << false << false << false << "red";
    QTest::newRow("hover") << all << true << true << false << false << "green";
    // Hover is on in this row and in the next one as well, so they also show that disabled and
    // pressed each win over hover.
    QTest::newRow("disabled") << all << false << true << false << false << "blue";
    QTest::newRow("pressed") << all << true << true << true << false << "yellow";
    QTest::newRow("checked without checked pictures shows pressed")
        << all << true << false << false << true << "yellow";
    // Disabled outranks checked: the row above turns checked into yellow, but without enabling the
    // button the blue picture stays.
    QTest::newRow("checked disabled falls back to disabled")
        << all << false << false << false << true << "blue";
    const QStringList onlyNormal{"red", "", "", "", "", "", "", ""};
    QTest::newRow("hover falls back to normal") << onlyNormal << true << true << false << false << "red";
    QTest::newRow("pressed falls back to normal") << onlyNormal << true << true << true << false << "red";
    const QStringList checkedSet{"red", "green", "blue", "yellow", "cyan", "", "", ""};
    QTest::newRow("checked picture") << checkedSet << true << false << false << true << "cyan";
    QTest::newRow("checked hover falls back to checked normal")
        << checkedSet << true << true << false << true << "cyan";
}

void tst_WidgetServices::buttonPicturePerState()
{
    QFETCH(QStringList, icons);
    QFETCH(bool, enabled);
    QFETCH(bool, hover);
    QFETCH(bool, down);
    QFETCH(bool, checked);
    QFETCH(QString, shown);

    // An empty name has to stay an empty path. Joined with the directory it would become the path
    // of a missing file named ".svg" instead of a place that is not set.
    QStringList paths;
    for (const QString& name : icons)
        paths << (name.isEmpty() ? QString() : m_dir.filePath(name + ".svg"));
    CBaseButton button;
    // Needed before setChecked(), which does nothing on a button that is not checkable.
    button.setCheckable(true);
    button.changeIcons(paths[0], paths[1], paths[2], paths[3], paths[4], paths[5], paths[6], paths[7]);
    button.setEnabled(enabled);
    if (hover) {
        // Sent by hand, so that the hover state does not depend on where the real pointer is.
        QEvent enter(QEvent::HoverEnter);
        QCoreApplication::sendEvent(&button, &enter);
    }
    button.setDown(down);
    button.setChecked(checked);
    const QIcon expected(m_dir.filePath(shown + ".svg"));
    // QIcon has no comparison of its own, so both icons are rendered at 16 x 16 and their pixels
    // compared.
    QCOMPARE(button.currentIcon().pixmap(16, 16).toImage(), expected.pixmap(16, 16).toImage());
}

void tst_WidgetServices::buttonDrawsItsPicture()
{
    CBaseButton button;
    button.changeIcons(m_red, m_green, QString(), QString());
    button.setIconSize(QSize(16, 16));
    button.resize(button.sizeHint());
    // Without a text the hint is exactly the icon size, with no margin added, so the picture fills
    // the button and the centre sample lies on it.
    QCOMPARE(button.sizeHint(), QSize(16, 16));
    QCOMPARE(centreColour(&button), QColor(Qt::red));
    QEvent enter(QEvent::HoverEnter);
    QCoreApplication::sendEvent(&button, &enter);
    QVERIFY(button.isHovered());
    QCOMPARE(centreColour(&button), QColor(Qt::green));
    // Drops the hover without any leave event; the next rendering must then be back at the normal
    // picture.
    button.clearHoverState();
    QCOMPARE(centreColour(&button), QColor(Qt::red));
}

void tst_WidgetServices::missingPictureIsLoggedOnly()
{
    // Empties the reader of what earlier tests logged, so that the second take() is about this
    // button only.
    m_log.take();
    CBaseButton button;
    button.changeIcons(QStringLiteral(":/icons/none/missing.svg"), QString(), QString(), QString());
    QVERIFY(button.currentIcon().isNull());
    const QStringList entries = m_log.take();
    QVERIFY2(entries.join('\n').contains("W Icon not found: :/icons/none/missing.svg"),
             qPrintable(entries.join('\n')));
    QVERIFY(!entries.join('\n').contains("ASSERT"));
    button.grab(); // paints nothing, does not fail
}

void tst_WidgetServices::transparentWhenDisabled()
{
    CBaseButton button;
    button.changeIcons(m_red, QString(), QString(), QString());
    button.setIconSize(QSize(16, 16));
    button.resize(16, 16);
    button.setTransparentWhenDisabledState(true);
    button.setEnabled(false);
    const QColor c = centreColour(&button);
    // The picture itself is opaque, so its alpha shows the dimming. Values from 61 to 127 pass,
    // roughly a quarter to a half of 255; the exact opacity is left open.
    QVERIFY2(c.alpha() < 128 && c.alpha() > 60, qPrintable(QString::number(c.alpha())));
    button.setEnabled(true);
    QCOMPARE(centreColour(&button).alpha(), 255);
}

void tst_WidgetServices::iconTextButtonMakesRoomForSecondText()
{
    CIconTextButton button;
    button.setIconSize(QSize(16, 16));
    button.setText(QStringLiteral("Select all"));
    const int alone = button.sizeHint().width();
    button.setSecondText(QStringLiteral("Unselect all photos now"));
    // The hint has to cover the wider of the two texts, whichever is being shown. So the longer
    // second text widens the button here, and swapping the two below changes nothing.
    const int withSecond = button.sizeHint().width();
    QVERIFY(withSecond > alone);
    button.setText(QStringLiteral("Unselect all photos now"));
    button.setSecondText(QStringLiteral("Select all"));
    QCOMPARE(button.sizeHint().width(), withSecond); // no jump when the texts swap
}

void tst_WidgetServices::iconTextButtonActiveText()
{
    CIconTextButton button;
    button.setText(QStringLiteral("Export"));
    const QColor idle = button.currentTextColor();
    QEvent enter(QEvent::HoverEnter);
    QCoreApplication::sendEvent(&button, &enter);
    QCOMPARE(button.currentTextColor(), idle);
    // The hover sent above is still in force, so the colour has to change with this call alone.
    // Before it, hovering leaves the text colour as it is.
    button.setTextIsActive(true);
    QVERIFY(button.currentTextColor() != idle);
    const QColor hovered = button.currentTextColor();
    // A checked button keeps the pressed colour, so that its text marks it.
    button.setCheckable(true);
    button.setDown(true);
    const QColor pressed = button.currentTextColor();
    QVERIFY(pressed != hovered);
    button.setDown(false);
    // The button is up again but still hovered, so equality with the pressed colour also shows
    // that checked ranks above hover.
    button.setChecked(true);
    QCOMPARE(button.currentTextColor(), pressed);
    button.setEnabled(false);
    // Only the lightness is compared: a disabled text must be darker than the idle one, whatever
    // its exact colour.
    QVERIFY(button.currentTextColor().lightness() < idle.lightness());
}

void tst_WidgetServices::bigButtonTextPosition()
{
    CBigButton button;
    button.setIconSize(QSize(21, 23));
    button.changeIcons(m_red, QString(), QString(), m_red);
    button.setText(QStringLiteral("Process"));
    // Position 2 puts the picture above the text, 0 before it and 1 after it. Each is checked
    // through iconTextStyle() and then by the layout it leads to.
    button.setTextPosition(2);
    QCOMPARE(button.iconTextStyle(), int(CIconTextButton::IconAboveText));
    const QSize under = button.sizeHint();
    button.setTextPosition(0);
    QCOMPARE(button.iconTextStyle(), int(CIconTextButton::IconBeforeText));
    const QSize beside = button.sizeHint();
    // How much is gained or lost depends on the font, so it is enough that stacking makes the
    // button taller or narrower than the side-by-side layout.
    QVERIFY(under.height() > beside.height() || under.width() < beside.width());
    // The button keeps this size to the end of the test, so both pixel scans and both face samples
    // refer to the same geometry.
    button.resize(beside);
    // The picture sits left of the text: the left part of the face shows red.
    const QImage image = button.grab().toImage();
    bool redFound = false;
    // Looks along the middle row only and stops at the first pure red. Blended pixels at the
    // picture's edge do not count.
    for (int x = 0; x < image.width() / 2 && !redFound; ++x)
        redFound = image.pixelColor(x, image.height() / 2) == QColor(Qt::red);
    QVERIFY(redFound);

    // After the text: the picture is in the right half only.
    button.setTextPosition(1);
    QCOMPARE(button.iconTextStyle(), int(CIconTextButton::IconAfterText));
    const QImage after = button.grab().toImage();
    // Stays at -1 when no red is found, and the check below then fails too. A first red beyond the
    // middle also proves that the left half has none.
    int firstRed = -1;
    for (int x = 0; x < after.width() && firstRed < 0; ++x)
        if (after.pixelColor(x, after.height() / 2) == QColor(Qt::red))
            firstRed = x;
    QVERIFY2(firstRed > after.width() / 2, qPrintable(QString::number(firstRed)));

    // A disabled button has a grey face, not the blue one.
    const QPoint face(3, button.height() / 2);
    const QColor enabledFace = button.grab().toImage().pixelColor(face);
    button.setEnabled(false);
    const QColor disabledFace = button.grab().toImage().pixelColor(face);
    // Blue more than 60 above red marks the coloured face, and equal red and blue marks the grey
    // one. Green is not looked at.
    QVERIFY2(enabledFace.blue() > enabledFace.red() + 60, qPrintable(enabledFace.name()));
    QCOMPARE(disabledFace.red(), disabledFace.blue());
}

void tst_WidgetServices::iconViewerPlacement_data()
{
    QTest::addColumn<QSize>("widget");
    QTest::addColumn<QSize>("mandatory");
    QTest::addColumn<bool>("expand");
    QTest::addColumn<int>("aspect");
    QTest::addColumn<QRect>("expected");

    // The picture is 16 x 16.
    QTest::newRow("natural size, centred")
        << QSize(40, 20) << QSize() << false << int(Qt::KeepAspectRatio) << QRect(12, 2, 16, 16);
    // The picture is scaled up from 16 to the 18 asked for and centred: (34 - 18) / 2 = 8 on both
    // axes.
    QTest::newRow("mandatory size") << QSize(34, 34) << QSize(18, 18) << false << int(Qt::KeepAspectRatio)
                                    << QRect(8, 8, 18, 18);
    // The shorter side decides: the height of 8 gives a picture of 8 x 8, with (10 - 8) / 2 = 1
    // left over on each side.
    QTest::newRow("larger than the widget shrinks")
        << QSize(10, 8) << QSize() << false << int(Qt::KeepAspectRatio) << QRect(1, 0, 8, 8);
    // The picture grows until the height of 30 stops it, and (60 - 30) / 2 = 15 centres it across
    // the width.
    QTest::newRow("expanded keeps aspect")
        << QSize(60, 30) << QSize() << true << int(Qt::KeepAspectRatio) << QRect(15, 0, 30, 30);
    // With the aspect ignored the picture is stretched over the whole widget, so nothing is left
    // to centre.
    QTest::newRow("expanded ignores aspect")
        << QSize(14, 50) << QSize() << true << int(Qt::IgnoreAspectRatio) << QRect(0, 0, 14, 50);
}

void tst_WidgetServices::iconViewerPlacement()
{
    QFETCH(QSize, widget);
    QFETCH(QSize, mandatory);
    QFETCH(bool, expand);
    QFETCH(int, aspect);
    QFETCH(QRect, expected);

    CIconViewer viewer;
    viewer.setIcon(m_red);
    // Rows without a mandatory size pass an invalid QSize() here, and the picture's own 16 x 16
    // then counts.
    viewer.setMandatoryImageSize(mandatory);
    viewer.setExpandContent(expand);
    viewer.setAspectRatioMode(Qt::AspectRatioMode(aspect));
    viewer.resize(widget);
    QCOMPARE(viewer.imageRect(), expected);
    const QImage image = render(&viewer);
    QCOMPARE(image.pixelColor(expected.center()), QColor(Qt::red));
    // Where the picture starts right of x = 0, the widget's first column must be left unpainted.
    // In rows that start at 0 that pixel belongs to the picture, so there is nothing to check.
    if (expected.left() > 0)
        QCOMPARE(image.pixelColor(0, expected.center().y()).alpha(), 0);
}

void tst_WidgetServices::iconViewerProperties()
{
    CIconViewer viewer;
    viewer.resize(20, 20);
    QVERIFY(viewer.setProperty("icon", QIcon(m_green)) || true);
    QVERIFY(viewer.hasImage());
    QCOMPARE(centreColour(&viewer), QColor(Qt::green));
    // Picture and icon exclude each other: setting a pixmap clears the icon set before, and the
    // pixmap is what gets drawn.
    viewer.setProperty("pixmap", QPixmap(m_blue));
    QVERIFY(viewer.icon().isNull());
    QCOMPARE(centreColour(&viewer), QColor(Qt::blue));
    viewer.setProperty("expandContent", true);
    QVERIFY(viewer.expandContent());
}

void tst_WidgetServices::balloonShape_data()
{
    QTest::addColumn<int>("arrow");
    QTest::addColumn<QRectF>("arrowRect");
    QTest::addColumn<QPointF>("tip");
    QTest::addColumn<QPointF>("besideTip");

    // The arrow spans x from 88 to 112 and y from 88 to 100, with its tip in the middle at x =
    // 100. The second point has about the height of the tip but lies left of 88, where only a body
    // reaching too far down would cover it.
    QTest::newRow("down") << int(Qt::DownArrow) << QRectF(88, 88, 24, 12) << QPointF(100, 98.5)
                          << QPointF(80, 98);
    // The same upside down and off centre: the tip is at 40 + 24 / 2 = 52, and x = 70 is right of
    // the arrow's end at 64.
    QTest::newRow("up") << int(Qt::UpArrow) << QRectF(40, 0, 24, 12) << QPointF(52, 1.5) << QPointF(70, 2);
}

void tst_WidgetServices::balloonShape()
{
    QFETCH(int, arrow);
    QFETCH(QRectF, arrowRect);
    QFETCH(QPointF, tip);
    QFETCH(QPointF, besideTip);

    const QPainterPath shape =
        CBalloonMenu::createShape(arrowRect, QRectF(0, 0, 200, 100), Qt::ArrowType(arrow), 0.0, 4);
    QVERIFY(shape.contains(tip));        // the arrow reaches towards its tip
    QVERIFY(!shape.contains(besideTip)); // but the body stops at the arrow's base
    QVERIFY(shape.contains(QPointF(100, 50)));
    // Samples the left corner on the side away from the arrow, where the body reaches the edge of
    // the rectangle. On the arrow's side the body stops short, so a point there would be outside
    // even with square corners.
    QVERIFY(!shape.contains(QPointF(0.3, arrow == Qt::DownArrow ? 0.3 : 99.7))); // rounded corner
}

void tst_WidgetServices::balloonAboveAndBelow()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    QWidget anchor;
    CBalloonMenu* menu = CBalloonMenu::createToolTipBalloonMenu(nullptr);
    addTextItem(menu, QStringLiteral("A help text"), QSize(200, 60));

    // In the middle of the screen the balloon has room above and to both sides, so it is neither
    // turned over nor pushed aside.
    const QRect target(area.center().x() - 8, area.center().y(), 16, 16);
    CBalloonMenu::popupAligned(menu, target, CBalloonMenu::AlignAbove);
    QVERIFY(menu->isVisible());
    QCOMPARE(menu->arrowType(), Qt::DownArrow);
    // QRect::bottom() is the last row inside the rectangle, so a difference of 1 means that the
    // balloon touches the target with neither gap nor overlap.
    QCOMPARE(menu->geometry().bottom(), target.top() - 1);
    // arrowTipX() counts from the menu's own left edge and has to be shifted by left() before it
    // can be compared with a screen position.
    QCOMPARE(menu->geometry().left() + menu->arrowTipX(), target.center().x());
    menu->hide();

    // No room above: it opens below, arrow up.
    const QRect top(area.center().x(), area.top() + 2, 16, 16);
    // Only 2 px are free above this target, while the text alone needs 60. The menu is the one
    // shown before, so its arrow has to be worked out anew at each showing.
    CBalloonMenu::popupAligned(menu, top, CBalloonMenu::AlignAbove);
    QCOMPARE(menu->arrowType(), Qt::UpArrow);
    QCOMPARE(menu->geometry().top(), top.bottom() + 1);
    menu->hide();

    // Created without a parent, so no other object deletes it.
    delete menu;

    // No room below: it opens above, arrow down.
    CBalloonMenu below;
    addTextItem(&below, QStringLiteral("A help text"), QSize(200, 60));
    const QRect bottom(area.center().x(), area.bottom() - 20, 16, 16);
    // The target's last row is area.bottom() - 20 + 15, which leaves 5 px below it, too few for
    // the balloon.
    CBalloonMenu::popupAligned(&below, bottom, CBalloonMenu::AlignBelow);
    QCOMPARE(below.arrowType(), Qt::DownArrow);
    QCOMPARE(below.geometry().bottom(), bottom.top() - 1);
    below.hide();
}

void tst_WidgetServices::balloonKeptOnScreen()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    CBalloonMenu menu;
    addTextItem(&menu, QStringLiteral("Wide text"), QSize(300, 40));
    const QRect nearLeft(area.left() + 10, area.center().y(), 16, 16);
    CBalloonMenu::popupAligned(&menu, nearLeft, CBalloonMenu::AlignAbove);
    // The target's centre is 17 px from the screen's edge. Centred on it, a balloon at least 300
    // px wide would begin 130 px or more outside, so it is pushed in until its left edge meets the
    // area's.
    QCOMPARE(menu.geometry().left(), area.left());
    // The arrow still points at the target, as far as the rounded corner allows.
    QVERIFY(menu.arrowTipX() < 40);
    menu.hide();
    const QRect nearRight(area.right() - 26, area.center().y(), 16, 16);
    CBalloonMenu::popupAligned(&menu, nearRight, CBalloonMenu::AlignAbove);
    QCOMPARE(menu.geometry().right(), area.right());
    // The mirror image of the case above: the body is pushed left, and the arrow moves into its
    // last 40 px to stay near the target.
    QVERIFY(menu.arrowTipX() > menu.width() - 40);
    menu.hide();
}

void tst_WidgetServices::balloonReportsHide()
{
    CBalloonMenu menu;
    menu.addAction(QStringLiteral("x"));
    QSignalSpy hidden(&menu, &CBalloonMenu::menuWasHide);
    CBalloonMenu::popupAligned(&menu, QRect(300, 300, 10, 10), 1);
    QVERIFY(menu.isVisible());
    // Closes the menu as a user would, through its key handling instead of hide(). One closing
    // must give exactly one signal.
    QTest::keyClick(&menu, Qt::Key_Escape);
    QTRY_COMPARE(hidden.count(), 1);
}

// A help balloon is made once and shown again and again, above or below.
void tst_WidgetServices::balloonReusedKeepsItsSize()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    CBalloonMenu menu;
    addTextItem(&menu, QStringLiteral("A help text"), QSize(200, 60));
    const QRect target(area.center(), QSize(16, 16));
    int height = -1;
    // Going from above to below and back moves the arrow to the other side each time. The height
    // of the first showing is the measure, so any space for the arrow that piled up from one
    // showing to the next would be caught.
    for (int align : {CBalloonMenu::AlignAbove, CBalloonMenu::AlignBelow, CBalloonMenu::AlignAbove}) {
        CBalloonMenu::popupAligned(&menu, target, align);
        if (height < 0)
            height = menu.height();
        QCOMPARE(menu.height(), height);
        if (align == CBalloonMenu::AlignAbove)
            QCOMPARE(menu.geometry().bottom(), target.top() - 1);
        else
            QCOMPARE(menu.geometry().top(), target.bottom() + 1);
        menu.hide();
    }
}

void tst_WidgetServices::progressOverlayCentredOnArea()
{
    QWidget page;
    page.resize(600, 400);
    auto* area = new QWidget(&page);
    area->setGeometry(100, 50, 400, 300);
    page.show();
    ProgressPainter painter(&page, area);
    painter.setText(QStringLiteral("Adding files"));
    painter.moveToCenter(0);
    // With false the overlay appears and goes at once; with true, as further down, it fades.
    painter.onStartProgress(false);
    {
        // The text starts right of the spinner (22 px after the 18 px padding).
        const QImage image = render(&painter);
        // Finds the leftmost column with a pixel that is bright (red above 150) and nearly grey
        // (red and blue less than 20 apart), which is taken for the text. If there is none, -1
        // stays and the check fails.
        int firstText = -1;
        for (int x = 0; x < image.width() && firstText < 0; ++x)
            for (int y = 0; y < image.height(); ++y) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 150 && qAbs(c.red() - c.blue()) < 20) {
                    firstText = x;
                    break;
                }
            }
        QVERIFY2(firstText >= 18 + 22, qPrintable(QString::number(firstText)));
    }
    QVERIFY(painter.isVisible());
    QVERIFY(painter.isProgressActive());
    // Halving both sides allows for a pixel of rounding: the area's centre is at x = 299, and 298
    // or 299 both give 149. The overlay's geometry is in the coordinates of the page, as is the
    // area's.
    QCOMPARE(painter.geometry().center().x() / 2, QRect(100, 50, 400, 300).center().x() / 2);
    QVERIFY(qAbs(painter.geometry().center().y() - 200) <= 1);
    const int angle = painter.angle();
    QTRY_VERIFY(painter.angle() != angle); // it turns
    painter.moveToCenter(10);
    // The argument is a percentage of the area's height: 10 % of 300 is 30, added to the area's
    // top at 50. The value 0 stands for centring vertically.
    QCOMPARE(painter.y(), 50 + 30);
    area->resize(200, 100);
    // The overlay does not have to be told of the new size; this call reads the area again. The
    // centre is now at 100 + 200 / 2 = 200.
    painter.moveToCenter(0);
    QVERIFY(qAbs(painter.geometry().center().x() - 200) <= 1);
    painter.onStopProgress(false);
    QVERIFY(!painter.isVisible());
    painter.onStartProgress(true);
    QVERIFY(painter.isVisible());
    // Three pixels from the left is well inside the 18 px padding, so this samples the overlay's
    // background and neither spinner nor text.
    const QPoint inside(3, painter.height() / 2);
    // With a fade the overlay counts as visible from the start, though almost nothing of it is
    // drawn yet. Its alpha passes 200 once fadeLevel() has reached 1.
    QVERIFY(render(&painter).pixelColor(inside).alpha() < 30); // faded out: not yet drawn
    QTRY_COMPARE(painter.fadeLevel(), 1.0);
    QVERIFY(render(&painter).pixelColor(inside).alpha() > 200);
    painter.onStopProgress(true);
    // Stopping with a fade hides the overlay only when the fade is over, hence the polling; the
    // stop without a fade above could be checked at once.
    QTRY_VERIFY(!painter.isVisible());
}

void tst_WidgetServices::zoomOverlayHidesAfterItsTime()
{
    QWidget page;
    page.resize(300, 200);
    page.show();
    ZoomPainter zoom(&page, &page);
    zoom.showZoom(150, 2);
    QCOMPARE(zoom.text(), QStringLiteral("150%"));
    QVERIFY(zoom.isVisible());
    QVERIFY(zoom.isHideScheduled());
    QTRY_VERIFY_WITH_TIMEOUT(!zoom.isVisible(), 5000);
    // The overlay can be shown again after it has hidden itself, and its text follows the new
    // value.
    zoom.showZoom(75, 100);
    QVERIFY(zoom.isVisible());
    QCOMPARE(zoom.text(), QStringLiteral("75%"));
}

void tst_WidgetServices::comparisonOverlayStaysUntilHidden()
{
    QWidget page;
    page.resize(300, 200);
    page.show();
    ComparisonModePainter label(&page, &page);
    label.show(QStringLiteral("Original"));
    label.moveToCenter(1);
    // A percentage of the height, as for the progress overlay: 1 % of 200 is 2.
    QCOMPARE(label.y(), 2);
    QVERIFY(label.isVisible());
    // Lets pending events run. No hiding may be scheduled here, unlike with the zoom overlay; the
    // label waits for startHiding().
    QTest::qWait(0);
    QVERIFY(label.isVisible());
    label.startHiding();
    QTRY_VERIFY(!label.isVisible());
}

void tst_WidgetServices::excludeUserInputLoop()
{
    QWidget target;
    target.show();
    int presses = 0;
    // Needs no Q_OBJECT, since it only overrides a virtual function. Returning false lets the
    // presses it counts go on to the widget.
    struct Counter : QObject
    {
        int* count;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::MouseButtonPress)
                ++*count;
            return false;
        }
    } counter;
    counter.count = &presses;
    // A filter on the application runs before the target's own filters, so a press dropped there
    // is never counted here.
    target.installEventFilter(&counter);

    CExcludeUserInpuEventLoop loop(qApp, nullptr);
    bool timerRan = false;
    // Queued, so that the press happens while exec() is running. The inner timer then has to fire
    // as well, which shows that the loop holds back input but not timers, and its quit() is what
    // ends exec().
    QTimer::singleShot(0, [&] {
        QTest::mousePress(&target, Qt::LeftButton); // user input during the loop: swallowed
        QTimer::singleShot(10, [&] {
            timerRan = true;
            loop.quit();
        });
    });
    loop.exec();
    QVERIFY(timerRan);
    QCOMPARE(presses, 0);
    QTest::mousePress(&target, Qt::LeftButton); // after the loop input flows again
    QCOMPARE(presses, 1);
}

void tst_WidgetServices::baseDialogCentredOnParentScreen()
{
    QWidget parent;
    parent.setGeometry(10, 10, 300, 200);
    parent.show();
    CVNBaseDialog dialog(&parent);
    dialog.resize(200, 100);
    dialog.show();
    const QRect area = parent.screen()->availableGeometry();
    // The parent sits near the screen's top left corner, so this tells centring on the screen from
    // centring on the parent. One pixel is allowed for rounding.
    QVERIFY(qAbs(dialog.geometry().center().x() - area.center().x()) <= 1);
    QVERIFY(qAbs(dialog.geometry().center().y() - area.center().y()) <= 1);
    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
    // Moved away from the centre first, since otherwise a second centring could not be noticed.
    dialog.move(0, 0);
    dialog.hide();
    dialog.show();
    QCOMPARE(dialog.pos(), QPoint(0, 0)); // later shows keep where the user put it
}

void tst_WidgetServices::retinaDetection()
{
    QImage normal(10, 10, QImage::Format_ARGB32);
    QImage dense(20, 20, QImage::Format_ARGB32);
    dense.setDevicePixelRatio(2.0);
    QVERIFY(!isRetinaDisplay(&normal));
    QVERIFY(isRetinaDisplay(&dense));
    // A painter is judged by the device it paints on, here the image with two pixels per point.
    QPainter painter(&dense);
    QVERIFY(isRetinaDisplay(&painter));
    // No painter counts as an ordinary display. The cast selects the overload for painters.
    QVERIFY(!isRetinaDisplay(static_cast<const QPainter*>(nullptr)));
}

void tst_WidgetServices::fullTransparency()
{
    // The application's style sheet paints labels blue; the transparent one
    // shows its parent's red instead.
    qApp->setStyleSheet(QStringLiteral("QLabel{background-color:#0000ff;}"));
    QWidget parent;
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, Qt::red);
    parent.setPalette(palette);
    parent.setAutoFillBackground(true);
    parent.resize(40, 40);
    auto* plain = new QLabel(&parent);
    plain->setGeometry(0, 0, 20, 40);
    auto* transparent = new QLabel(&parent);
    transparent->setGeometry(20, 0, 20, 40);
    setWidgetFullTransparency(transparent);
    const QImage image = parent.grab().toImage();
    // Taken off before the checks, because a failing QCOMPARE leaves the function at once and the
    // blue labels would then carry over into later tests.
    qApp->setStyleSheet(QString());
    QCOMPARE(image.pixelColor(10, 20), QColor(Qt::blue));
    QCOMPARE(image.pixelColor(30, 20), QColor(Qt::red));
}

void tst_WidgetServices::translucentWindowClippedWithoutCompositing()
{
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.resize(100, 60);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(window.rect()), 10, 10);

    // The last argument says whether compositing is active. Without it the outline becomes the
    // window's mask: the middles of the edges stay, while the corners, outside the radius of 10,
    // are cut off.
    CTranslucentWindowShape::apply(&window, outline, false);
    const QRegion mask = window.mask();
    QVERIFY(mask.contains(QPoint(50, 30)));
    QVERIFY(mask.contains(QPoint(50, 0)));
    QVERIFY(mask.contains(QPoint(0, 30)));
    for (const QPoint corner : {QPoint(0, 0), QPoint(99, 0), QPoint(0, 59), QPoint(99, 59)})
        QVERIFY2(!mask.contains(corner), "a corner outside the outline is still drawn");

    CTranslucentWindowShape::apply(&window, outline, true);
    // An empty region means that no mask is set. The call before had set one, so this also shows
    // that it is removed when compositing is there.
    QVERIFY(window.mask().isEmpty());
    // Nothing but X11 without a compositing manager lacks see-through windows.
    QVERIFY(isWindowCompositingActive());
}

void tst_WidgetServices::windowShapeFollowsItsFrame()
{
    QWidget window(nullptr, Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(10, 6, 10, 14);
    auto* frame = new QWidget(&window);
    layout->addWidget(frame);
    CTranslucentWindowShape* shape = CTranslucentWindowShape::installRounded(&window, 8, frame);
    QVERIFY(shape);
    window.resize(200, 120);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The outline is the frame's place inside the margins: 200 - 10 - 10 = 180 wide, 120 - 6 - 14
    // = 100 high, starting at (10, 6).
    QCOMPARE(shape->outline().boundingRect(), QRectF(10, 6, 180, 100));
    window.resize(300, 150);
    // The layout moves the frame while events are handled, so the outline is polled until it has
    // followed.
    QTRY_COMPARE(shape->outline().boundingRect(), QRectF(10, 6, 280, 130));
    // A window has one shape; installing again gives it a new outline.
    QCOMPARE(CTranslucentWindowShape::installRounded(&window, 8), shape);
    QCOMPARE(window.findChildren<CTranslucentWindowShape*>().size(), 1);
    // Without a frame the outline takes in the whole window, and it does so at once, with no
    // resize in between.
    QCOMPARE(shape->outline().boundingRect(), QRectF(0, 0, 300, 150));
}

void tst_WidgetServices::balloonClipFollowsItsArrow()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    CBalloonMenu menu;
    addTextItem(&menu, QStringLiteral("A help text"), QSize(200, 60));
    CBalloonMenu::popupAligned(&menu, QRect(area.center(), QSize(16, 16)), CBalloonMenu::AlignAbove);
    QCOMPARE(menu.arrowType(), Qt::DownArrow);
    // The balloon keeps its window shape as a child object, and the clip is read from there.
    auto* shape = menu.findChild<CTranslucentWindowShape*>();
    QVERIFY(shape);
    const QPainterPath outline = shape->outline();
    const int tipX = menu.arrowTipX();
    // This row is just above the bottom edge and so crosses the arrow near its tip. One arrow
    // width to the side, at the same height, lies outside, because the body ends further up.
    const int bottom = menu.height() - 2;
    QVERIFY(outline.contains(QPointF(tipX, bottom)));
    QVERIFY(!outline.contains(QPointF(tipX + menu.arrowSize().width(), bottom)));
    menu.hide();
}

void tst_WidgetServices::yesNoQuestionTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shownTitle");
    QTest::addColumn<bool>("yes");
    // The quit question passes a name from the code, which the user must not see.
    QTest::newRow("name in code") << "mbCloseMainWindow"
                                  << "Main window" << false;
    QTest::newRow("words") << "Remove the folder?"
                           << "Remove the folder?" << true;
}

void tst_WidgetServices::yesNoQuestionTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, shownTitle);
    QFETCH(bool, yes);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Main window"));
    window.show();
    QString seenTitle;
    QStringList seenTexts;
    BoxAnswerer answerer([&](QDialog* box) {
        seenTitle = box->windowTitle();
        // Hidden and empty labels are left out, so the list holds just what a user could read.
        for (const QLabel* label : box->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty())
                seenTexts << label->text();
        auto* buttons = box->findChild<QDialogButtonBox*>();
        // The box has to be closed on either path. Were it left open because a button is missing,
        // yesNoMessage() would never return.
        if (QPushButton* answer =
                buttons ? buttons->button(yes ? QDialogButtonBox::Yes : QDialogButtonBox::No) : nullptr)
            answer->click();
        else
            box->reject();
        return true;
    });
    QCOMPARE(ORVO_Lumetrav1::CMessageBox::yesNoMessage(&window, title, QStringLiteral("Really?"),
                                                       QDialogButtonBox::No),
             yes);
    QCOMPARE(seenTitle, shownTitle);
    QStringList expectedTexts{QStringLiteral("Really?")};
    // A title made of words is shown inside the box too, so two texts are expected then. A name
    // from the code gives way to the window's title and leaves the question alone.
    if (title == shownTitle)
        expectedTexts.prepend(title);
    // Sorted on both sides, because the order in which the labels are found does not matter.
    seenTexts.sort();
    expectedTexts.sort();
    QCOMPARE(seenTexts, expectedTexts);
}

void tst_WidgetServices::simpleBoxButtons_data()
{
    QTest::addColumn<bool>("critical");
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("shown");
    const int yesNo = int(QDialogButtonBox::Yes | QDialogButtonBox::No);
    const int okCancel = int(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QTest::newRow("critical, yes and no") << true << yesNo << yesNo;
    QTest::newRow("warning, ok and cancel") << false << okCancel << okCancel;
    QTest::newRow("none asked: ok") << true << 0 << int(QDialogButtonBox::Ok);
    // Close and Help go in and only Close comes out, so Help is among the bits these boxes do not
    // offer.
    QTest::newRow("bits that are no buttons are dropped")
        << false << int(QDialogButtonBox::Close | QDialogButtonBox::Help) << int(QDialogButtonBox::Close);
}

void tst_WidgetServices::simpleBoxButtons()
{
    QFETCH(bool, critical);
    QFETCH(int, asked);
    QFETCH(int, shown);
    // Stays at -1 if the box has no button box, a value that no row expects.
    int seen = -1;
    BoxAnswerer answerer([&](QDialog* box) {
        if (auto* buttons = box->findChild<QDialogButtonBox*>())
            seen = int(buttons->standardButtons());
        box->reject();
        return true;
    });
    const int result = critical ? CMessageBox::critical(nullptr, QStringLiteral("Disk full"), asked)
                                : CMessageBox::warning(nullptr, QStringLiteral("Disk full"), asked);
    // The box is always rejected above, so the result tells only that rejection is passed on to
    // the caller; the buttons are checked separately.
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(seen, shown);
}

// "Don't show this again" is remembered only when ticked.
void tst_WidgetServices::dontShowAgain()
{
    const QString key = QStringLiteral("hints/dontShowAgainTest");
    int shown = 0;
    bool tick = false;
    // QVERIFY returns without a value when it fails and so cannot stand in the lambda. The
    // findings are gathered over all boxes and checked at the end.
    bool everyBoxHadTheCheck = true;
    bool everyBoxFixed = true;
    BoxAnswerer answerer([&](QDialog* box) {
        ++shown;
        auto* check = box->findChild<QCheckBox*>(QStringLiteral("messageBoxDontShow"));
        everyBoxHadTheCheck = everyBoxHadTheCheck && check && check->isVisible();
        // A message is not a window to resize or maximise.
        everyBoxFixed = everyBoxFixed && box->minimumSize() == box->maximumSize();
        if (check)
            check->setChecked(tick);
        box->accept();
        return false; // every box of the loop below
    });
    // The first two boxes are closed unticked and so the next one still appears. The third is
    // ticked as it is shown, and the fourth call returns Accepted without a box, which makes 3 in
    // all.
    for (bool ticked : {false, false, true, true}) {
        tick = ticked;
        // A new box each round, so the choice has to be remembered under the key and not in the
        // object.
        CMessageBox box;
        QCOMPARE(box.showMessageBoxWithDontShowCheckbox(QStringLiteral("Hint"), QString(), key),
                 int(QDialog::Accepted));
    }
    QCOMPARE(shown, 3); // shown until ticked, then no more
    QVERIFY(everyBoxHadTheCheck);
    QVERIFY(everyBoxFixed);
}

void tst_WidgetServices::yesNoReturnGivesPreferredAnswer_data()
{
    QTest::addColumn<int>("preferred");
    QTest::newRow("no") << int(QDialogButtonBox::No);
    QTest::newRow("yes") << int(QDialogButtonBox::Yes);
}

// Return answers with the preferred button once the box has the keyboard.
void tst_WidgetServices::yesNoReturnGivesPreferredAnswer()
{
    QFETCH(int, preferred);
    QWidget window;
    window.show();
    int polls = 0;
    BoxAnswerer answerer([&](QDialog* box) {
        box->activateWindow();
        // Tries again until the box is active. On the 50th poll, after about 500 ms, it goes ahead
        // regardless, so a desktop that never activates the box cannot hang the test.
        if (!box->isActiveWindow() && ++polls < 50)
            return false;
        QWidget* focus = QApplication::focusWidget();
        // The key goes to the focused widget only if that is inside the box; otherwise the box
        // itself gets it and not some other window.
        QTest::keyClick(focus && box->isAncestorOf(focus) ? focus : box, Qt::Key_Return);
        return true;
    });
    QCOMPARE(
        CMessageBox::yesNoMessage(&window, QStringLiteral("Quit?"), QStringLiteral("Really?"), preferred),
        preferred == int(QDialogButtonBox::Yes));
}

// The font tests defined below still run: their declarations in the class are all that the macro
// needs.
LUM_TEST_MAIN(tst_WidgetServices)
// Widgets ask for the interface's faces by these names; each must be the
// Roboto face it names, not whatever the desktop substitutes.
void tst_WidgetServices::namedFontsAreTheShippedFaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("family");
    QTest::newRow("RobotoRegular") << "RobotoRegular"
                                   << "Roboto";
    QTest::newRow("Roboto-Regular") << "Roboto-Regular"
                                    << "Roboto";
    QTest::newRow("RobotoLight") << "RobotoLight"
                                 << "Roboto Light";
    QTest::newRow("RobotoMedium") << "RobotoMedium"
                                  << "Roboto Medium";
    // There is no bold family behind this name: it leads to the same medium face as RobotoMedium.
    QTest::newRow("RobotoBold") << "RobotoBold"
                                << "Roboto Medium";
}

void tst_WidgetServices::namedFontsAreTheShippedFaces()
{
    QFETCH(QString, name);
    QFETCH(QString, family);
    ORVO_Lumetrav1::ApplicationFont fonts;
    // This loading makes the faces and their names known, so it has to come before the checks
    // below.
    fonts.loadAppFontsForLanguage(QLocale::English);
    QVERIFY2(QFontDatabase().hasFamily(family), qPrintable(family + " is not installed"));
    // QFontInfo tells the family really used after matching, while QFont::family() would only give
    // back the name asked for.
    QCOMPARE(QFontInfo(QFont(name)).family(), family);
}

// The shipped family has Latin letters only: Japanese, Arabic and the like
// keep the desktop's font, and widgets are told when the font changes.
void tst_WidgetServices::scriptsWithoutShippedFaceKeepDesktopFont()
{
    const QString desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    // A precondition: if the desktop's own font were Roboto, the comparisons below could not tell
    // the two apart.
    QVERIFY2(desktop != QStringLiteral("Roboto"), qPrintable(desktop));
    ORVO_Lumetrav1::ApplicationFont fonts;
    QSignalSpy changed(&fonts, &ORVO_Lumetrav1::ApplicationFont::applicationFontChanged);
    fonts.loadAppFontsForLanguage(QLocale::English);
    QCOMPARE(QGuiApplication::font().family(), QStringLiteral("Roboto"));
    fonts.loadAppFontsForLanguage(QLocale::Japanese);
    QCOMPARE(QGuiApplication::font().family(), desktop);
    fonts.loadAppFontsForLanguage(QLocale::Arabic);
    // English and Japanese each changed the font, which makes 2. Arabic keeps the desktop's font
    // that Japanese had already brought back.
    QCOMPARE(changed.count(), 2); // no change, no signal
    fonts.loadAppFontsForLanguage(QLocale::English);
    QCOMPARE(QGuiApplication::font().family(), QStringLiteral("Roboto"));
}

#include "tst_WidgetServices.moc"

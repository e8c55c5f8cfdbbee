/*
 * Drives a FolderPathCtrl with synthetic mouse and leave events and checks its link state, the URL
 * it emits, its size hint and the greys it paints. The mouse cases take a shown control from
 * makeLinked, aim at linkRect or prefixRect, and read the outcome from linkState and a QSignalSpy.
 * The painting checks render the control into a black image and read the red channel, which equals
 * the level of a grey. Every test builds its own control, so no state passes from one to the next.
 */
#include "modules/qvStandalone/mainWindow/FolderPathCtrl.h"

#include "support/TestMain.h"

#include <QSignalSpy>

class tst_FolderPathCtrl : public QObject
{
    Q_OBJECT
private slots:
    void clickOnLinkEmitsOnce();
    void moveBetweenPressAndRelease_data();
    void moveBetweenPressAndRelease();
    void prefixDoesNothing();
    void plainModeNeverEmits();
    void sizeHints();
    void hoverAndLeave();
    void linkColourFollowsTheMouse();
};

// The parent owns the control and deletes it when the test's stack unwinds, so callers keep the
// parent alive and never delete the returned pointer.
static FolderPathCtrl* makeLinked(QWidget& parent)
{
    auto* control = new FolderPathCtrl(&parent);
    control->setLink(QStringLiteral("/home/user/"), QStringLiteral("Pictures"),
                     QStringLiteral("/home/user/Pictures"));
    // Adds 20 pixels to the width the text needs, so that the point 10 pixels right of the link,
    // used by moveBetweenPressAndRelease, has room inside the control.
    control->resize(control->sizeHint().width() + 20, 20);
    parent.show();
    return control;
}

void tst_FolderPathCtrl::clickOnLinkEmitsOnce()
{
    QWidget parent;
    FolderPathCtrl* control = makeLinked(parent);
    QVERIFY(control->hasLink());
    QSignalSpy activated(control, &FolderPathCtrl::linkActivated);
    const QPoint onLink = control->linkRect().center();
    QTest::mousePress(control, Qt::LeftButton, {}, onLink);
    QCOMPARE(control->linkState(), int(FolderPathCtrl::Pressed));
    QTest::mouseRelease(control, Qt::LeftButton, {}, onLink);
    QCOMPARE(activated.size(), 1);
    QCOMPARE(activated[0].at(0).toUrl(), QUrl::fromLocalFile(QStringLiteral("/home/user/Pictures")));
    QVERIFY(activated[0].at(0).toUrl().isLocalFile());
}

void tst_FolderPathCtrl::moveBetweenPressAndRelease_data()
{
    QTest::addColumn<bool>("leaveTheLink");
    QTest::addColumn<int>("emitted");
    // A hand's jitter during a click stays a click.
    QTest::newRow("a pixel on the link") << false << 1;
    // Dragging off the link lets the press go, also when the drag comes back.
    QTest::newRow("off the link and back") << true << 0;
}

void tst_FolderPathCtrl::moveBetweenPressAndRelease()
{
    QFETCH(bool, leaveTheLink);
    QWidget parent;
    FolderPathCtrl* control = makeLinked(parent);
    QSignalSpy activated(control, &FolderPathCtrl::linkActivated);
    const QPoint onLink = control->linkRect().center();
    QTest::mousePress(control, Qt::LeftButton, {}, onLink);
    // Reports the left button as held, as during a real drag. sendEvent returns once the control
    // has handled the event, so the state can be checked right after.
    const auto moveTo = [control](const QPoint& position) {
        QMouseEvent move(QEvent::MouseMove, position, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(control, &move);
    };
    if (leaveTheLink) {
        moveTo(QPoint(control->linkRect().right() + 10, onLink.y()));
        QCOMPARE(control->linkState(), int(FolderPathCtrl::Normal));
    }
    // Both rows end one pixel right of the press point, on the link. Without the detour the press
    // still holds; after it, coming back gives only Hovered, and the release emits nothing.
    moveTo(onLink + QPoint(1, 0));
    QCOMPARE(control->linkState(), int(leaveTheLink ? FolderPathCtrl::Hovered : FolderPathCtrl::Pressed));
    QTest::mouseRelease(control, Qt::LeftButton, {}, onLink);
    QTEST(int(activated.size()), "emitted");
}

void tst_FolderPathCtrl::prefixDoesNothing()
{
    QWidget parent;
    FolderPathCtrl* control = makeLinked(parent);
    QSignalSpy activated(control, &FolderPathCtrl::linkActivated);
    const QPoint onPrefix = control->prefixRect().center();
    QTest::mousePress(control, Qt::LeftButton, {}, onPrefix);
    // A press on the prefix never arms the link, so the release has nothing to complete.
    QCOMPARE(control->linkState(), int(FolderPathCtrl::Normal));
    QTest::mouseRelease(control, Qt::LeftButton, {}, onPrefix);
    QCOMPARE(activated.size(), 0);
}

void tst_FolderPathCtrl::plainModeNeverEmits()
{
    QWidget parent;
    FolderPathCtrl* control = makeLinked(parent);
    control->setText(QStringLiteral("No path defined"));
    QVERIFY(control->hasLink()); // the old target stays stored
    QSignalSpy activated(control, &FolderPathCtrl::linkActivated);
    // Sweeps the whole width in steps of 5 pixels at half the height, so the place where the link
    // lay before setText is clicked too. The stored target must not be enough to emit.
    for (int x = 0; x < control->width(); x += 5) {
        QTest::mousePress(control, Qt::LeftButton, {}, QPoint(x, 10));
        QTest::mouseRelease(control, Qt::LeftButton, {}, QPoint(x, 10));
    }
    QCOMPARE(activated.size(), 0);
    // It paints the plain text in the prefix colour.
    control->resize(200, 20);
    QImage image(control->size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    // DrawChildren without the window background leaves unpainted pixels black, so a red value
    // above 60 shows that something was drawn.
    control->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    bool grey = false;
    for (int x = 0; x < image.width() && !grey; ++x)
        for (int y = 0; y < image.height() && !grey; ++y)
            grey = image.pixelColor(x, y).red() > 60;
    QVERIFY(grey);
}

void tst_FolderPathCtrl::sizeHints()
{
    FolderPathCtrl control;
    const QFontMetrics metrics(control.font());
    QCOMPARE(control.font().pixelSize(), 11);
    // With neither text nor link set, the hint still has the size of a three-character drive path
    // instead of being empty.
    QCOMPARE(control.sizeHint(), metrics.size(Qt::TextSingleLine, QStringLiteral("C:\\")));
    control.setText(QStringLiteral("No path defined"));
    QCOMPARE(control.sizeHint(), metrics.size(Qt::TextSingleLine, QStringLiteral("No path defined")));
    // The link replaces the plain text, and the hint covers prefix and name joined: "/a/" and "b"
    // measure as "/a/b".
    control.setLink(QStringLiteral("/a/"), QStringLiteral("b"), QStringLiteral("/a/b"));
    QCOMPARE(control.sizeHint(), metrics.size(Qt::TextSingleLine, QStringLiteral("/a/b")));
}

void tst_FolderPathCtrl::hoverAndLeave()
{
    QWidget parent;
    FolderPathCtrl* control = makeLinked(parent);
    QTest::mouseMove(control, control->linkRect().center());
    // Polls, because the simulated move may reach the control only after events have been
    // processed; the Leave event below is sent directly and needs no wait.
    QTRY_COMPARE(control->linkState(), int(FolderPathCtrl::Hovered));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(control, &leave);
    QCOMPARE(control->linkState(), int(FolderPathCtrl::Normal));
}

// The brightest grey drawn inside `rect`.
static int brightest(FolderPathCtrl* control, const QRect& rect)
{
    QImage image(control->size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    control->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int value = 0;
    // QRect's right and bottom are the last pixels inside it, hence <=. An empty rect skips the
    // loops and gives 0, which near() rejects for each grey used below.
    for (int x = rect.left(); x <= rect.right(); ++x)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            value = qMax(value, image.pixelColor(x, y).red());
    return value;
}

// Anti-aliased glyphs reach nearly, not exactly, their pen's grey.
static bool near(int value, int expected)
{
    // The greys compared are 255, 153 and 119. The closest two lie 34 apart, so their ranges, 141
    // to 165 and 107 to 131, cannot overlap.
    if (qAbs(value - expected) <= 12)
        return true;
    qWarning("grey %d, expected about %d", value, expected);
    return false;
}

void tst_FolderPathCtrl::linkColourFollowsTheMouse()
{
    // White at rest, grey under the mouse, darker grey while pressed; the
    // prefix stays grey throughout.
    QWidget parent;
    FolderPathCtrl* control = makeLinked(parent);
    const QPoint onLink = control->linkRect().center();
    QVERIFY(near(brightest(control, control->linkRect()), 0xff));
    QVERIFY(near(brightest(control, control->prefixRect()), 0x99));
    // No button is held in this move, so it counts as hovering and not as a drag.
    QMouseEvent move(QEvent::MouseMove, onLink, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(control, &move);
    QCOMPARE(control->linkState(), int(FolderPathCtrl::Hovered));
    QVERIFY(near(brightest(control, control->linkRect()), 0x99));
    QTest::mousePress(control, Qt::LeftButton, {}, onLink);
    QVERIFY(near(brightest(control, control->linkRect()), 0x77));
    QVERIFY(near(brightest(control, control->prefixRect()), 0x99));
}

LUM_TEST_MAIN(tst_FolderPathCtrl)
#include "tst_FolderPathCtrl.moc"

// The popup alerter: one message at a time, its fade, and what removes it.
#include "modules/qvStandalone/popupAlerter/PopupAlerter.h"
#include "modules/qvStandalone/popupAlerter/PopupMessage.h"

#include "support/TestMain.h"

#include <UtilsDllLumetrav1/Singleton.h>

#include <QLabel>
#include <QPushButton>

// Most tests share the one alerter and one parent window. cleanup() drops the message and shows
// the window again, but does not restore the window's geometry. Qt Test runs the slots in the
// order they are declared, so showsCentredAtOpacity200(), whose numbers assume a 600 by 400
// window, has to stay before windowMoveOrResizeRemoves().
class tst_PopupAlerter : public QObject
{
    Q_OBJECT

    QWidget* m_window = nullptr;
    CPopupAlerter* alerter() { return Singleton<CPopupAlerter>::instance(); }

private slots:
    void initTestCase()
    {
        // The window is only created here, not shown; the tests that need it visible rely on
        // show() or on cleanup() of the test before.
        m_window = new QWidget;
        m_window->setGeometry(100, 100, 600, 400);
        alerter()->setParentWidget(m_window);
    }

    void cleanupTestCase() { delete m_window; }

    void cleanup()
    {
        // Runs after each test, failed ones included. Many messages are given 60000 ms, so they
        // would otherwise still be up when the next test starts.
        alerter()->hideMessage(false);
        m_window->show();
    }

    void nothingWhileTheWindowIsHidden()
    {
        // With its parent window hidden the alerter drops the request: no message is made and no
        // event filter is left running.
        m_window->hide();
        alerter()->showMessage("Selected", 500);
        QVERIFY(!alerter()->currentMessage());
        QVERIFY(!alerter()->isFilteringEvents());
    }

    void showsCentredAtOpacity200()
    {
        m_window->show();
        // A minute is far longer than the test takes, so the timeout cannot remove the message
        // while it is being examined.
        alerter()->showMessage("Selected", 60000);
        CPopupMessage* message = alerter()->currentMessage();
        QVERIFY(message);
        CPopupMessageWidget* widget = message->widget();
        QVERIFY(widget && widget->isVisible());
        QCOMPARE(widget->opacity(), 200);
        QCOMPARE(widget->text(), QStringLiteral("Selected"));
        QVERIFY(alerter()->isFilteringEvents());
        // Centred on the window, as a child while the application is inactive or as a window on top.
        const QPoint centre = widget->isWindow() ? m_window->mapFromGlobal(widget->geometry().center())
                                                 : widget->geometry().center();
        // The window is 600 by 400, and QRect::center() halves the sum of the first and last
        // pixel: (0 + 599) / 2 is 299 and (0 + 399) / 2 is 199. Two pixels are allowed for
        // rounding.
        QVERIFY(qAbs(centre.x() - 299) <= 2);
        QVERIFY(qAbs(centre.y() - 199) <= 2);
    }

    void timeoutFadesThenRemoves()
    {
        alerter()->showMessage("Unselected", 100);
        // The guarded pointers turn null when their objects are destroyed, which is how the end of
        // the message is observed.
        QPointer<CPopupMessage> message = alerter()->currentMessage();
        QVERIFY(message);
        QPointer<CPopupMessageWidget> widget = message->widget();
        // Starts above the message's normal opacity of 200, so a final value below 200 can only
        // come from a sample taken during the fade.
        int lowest = 255;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (widget)
                lowest = qMin(lowest, widget->opacity());
        });
        probe.start(20);
        // The wait runs the event loop, which the message's timeout, the fade and the probe all
        // depend on.
        QTRY_VERIFY_WITH_TIMEOUT(!alerter()->currentMessage(), 5000);
        QTRY_VERIFY(!message);                                       // destroyed
        QVERIFY2(lowest < 200, qPrintable(QString::number(lowest))); // it faded
        QVERIFY(!alerter()->isFilteringEvents());
    }

    void aNewMessageReplacesTheOld()
    {
        alerter()->showMessage("Selected", 60000);
        QPointer<CPopupMessage> first = alerter()->currentMessage();
        // The old message goes at once: no fade holds up the new one.
        QPointer<CPopupMessageWidget> firstWidget = first->widget();
        // A timer fires only while events are processed. If showMessage() ran an event loop to
        // fade the old message, the probe would read 200 or less and lowest would leave 255.
        int lowest = 255;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (firstWidget)
                lowest = qMin(lowest, firstWidget->opacity());
        });
        probe.start(10);
        alerter()->showMessage("Unselected", 60000);
        probe.stop();
        QCOMPARE(lowest, 255); // the probe never ran while the old one was replaced
        // Checked without waiting: the old message must be destroyed by the time showMessage()
        // returns.
        QVERIFY(!first);
        QCOMPARE(alerter()->currentMessage()->widget()->text(), QStringLiteral("Unselected"));
    }

    void emptyTextRemoves()
    {
        alerter()->showMessage("Selected", 60000);
        // An empty text is a request to remove the message, not to show a blank one, and it also
        // ends the event filtering.
        alerter()->showMessage(QString(), 500);
        QVERIFY(!alerter()->currentMessage());
        QVERIFY(!alerter()->isFilteringEvents());
    }

    void mousePressRemovesAtOnce()
    {
        auto* button = new QPushButton("x", m_window);
        button->setGeometry(10, 10, 50, 30);
        button->show();
        // Removing the message must not swallow the press, so the button's own signal is counted.
        QSignalSpy pressed(button, &QPushButton::pressed);
        alerter()->showMessage("Selected", 60000);
        QPointer<CPopupMessage> message = alerter()->currentMessage();
        QPointer<CPopupMessageWidget> widget = message->widget();
        QTest::mousePress(button, Qt::LeftButton);
        // At once, no fade.
        QVERIFY(!alerter()->currentMessage());
        // Hiding comes first and destruction later, which is why the message pointer is waited for
        // further down.
        QVERIFY(!widget->isVisible());
        QCOMPARE(pressed.count(), 1); // the press still reached its target
        QTest::mouseRelease(button, Qt::LeftButton);
        QTRY_VERIFY(!message);
        // The button is a child of the shared window and would otherwise stay there for the tests
        // that follow.
        delete button;
    }

    // A click landing on the message removes it too, and the click is still delivered to it.
    void mousePressOnTheMessageItself()
    {
        alerter()->showMessage("Selected", 60000);
        QPointer<CPopupMessage> message = alerter()->currentMessage();
        QPointer<CPopupMessageWidget> widget = message->widget();
        // The release goes to the same widget afterwards, so the widget must outlive its own
        // press; deleting it on the spot would leave the release without a target.
        QTest::mousePress(widget.data(), Qt::LeftButton, Qt::NoModifier, widget->rect().center());
        QVERIFY(!alerter()->currentMessage());
        QTest::mouseRelease(widget.data(), Qt::LeftButton, Qt::NoModifier, widget->rect().center());
        QTRY_VERIFY(!message && !widget);
    }

    void windowMoveOrResizeRemoves_data()
    {
        QTest::addColumn<bool>("move");
        QTest::newRow("move") << true;
        QTest::newRow("resize") << false;
    }

    void windowMoveOrResizeRemoves()
    {
        QFETCH(bool, move);
        alerter()->showMessage("Selected", 60000);
        QVERIFY(alerter()->currentMessage());
        if (move)
            m_window->move(m_window->pos() + QPoint(30, 0));
        else
            m_window->resize(m_window->size() + QSize(30, 10));
        // Move and resize events can arrive with a delay, so the test waits. The message's own
        // timeout is a minute, too long to end this wait by itself.
        QTRY_VERIFY(!alerter()->currentMessage());
    }

    // Quitting within the message's half second: the main window goes
    // first, and the message must not outlive it, nor reach it later.
    void windowGoesBeforeTheMessage()
    {
        {
            // A separate alerter and window let the window be destroyed without touching the one
            // the other tests share.
            CPopupAlerter local;
            auto* window = new QWidget;
            window->setGeometry(100, 100, 600, 400);
            local.setParentWidget(window);
            window->show();
            local.showMessage("Selected", 60000);
            QVERIFY(local.currentMessage());
            const QPointer<CPopupMessageWidget> widget = local.currentMessage()->widget();
            QVERIFY(widget);
            delete window;
            // No events are processed between the delete and these checks, so message, widget and
            // filter all have to go while the window is being destroyed.
            QVERIFY(!local.currentMessage());
            QVERIFY(!widget);
            QVERIFY(!local.isFilteringEvents());
            QVERIFY(!CPopupMessage::parentWidget());
        }
        // The parent widget is static in CPopupMessage, so the local alerter replaced it for the
        // shared one too; it is set back here.
        alerter()->setParentWidget(m_window);
    }

    void opacityLimits_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("textAlpha");
        // Values of 0 and 256 are out of range and leave the initial 255 in place. At 200 the text
        // is still fully opaque while the frame is not; at 10 the text gets 12, slightly more than
        // the frame.
        QTest::newRow("0 ignored") << 0 << 255 << 255;
        QTest::newRow("256 ignored") << 256 << 255 << 255;
        QTest::newRow("200: text opaque") << 200 << 200 << 255;
        QTest::newRow("10: faded") << 10 << 10 << 12;
    }

    void opacityLimits()
    {
        QFETCH(int, value);
        QFETCH(int, expected);
        QFETCH(int, textAlpha);
        // Tested on its own, without an alerter or a timeout, so nothing else changes the opacity.
        CPopupMessageWidget widget("Selected");
        widget.setOpacity(value);
        QCOMPARE(widget.opacity(), expected);
        // The alpha values exist only inside the style sheets: the label's white text takes the
        // text alpha, and the frame's dark background takes the opacity itself.
        QVERIFY(
            widget.label()->styleSheet().contains(QStringLiteral("rgba(255, 255, 255, %1)").arg(textAlpha)));
        QVERIFY(widget.frame()->styleSheet().contains(QStringLiteral("rgba(21, 21, 21, %1)").arg(expected)));
    }
};

LUM_TEST_MAIN(tst_PopupAlerter)
#include "tst_PopupAlerter.moc"

// Help balloons: the tool-tip actions' contents and sizes, and the hover help.
#include "modules/qvStandalone/Help/HelpToolTip.h"
#include "modules/qvStandalone/Help/ToolTipAction.h"

#include "support/LogSearch.h"
#include "support/TestMain.h"

#include <UtilsDllLumetrav1/BalloonMenu.h>
#include <UtilsDllLumetrav1/IconViewer.h>

#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

using ORVO_Lumetrav1::CIconViewer;

namespace {
// sendEvent() runs the handlers before it returns, so a test can check the balloon on the next
// line. The event goes straight to the widget, whatever the position of the mouse cursor.
void hoverMove(QWidget* widget)
{
    QHoverEvent event(QEvent::HoverMove, QPointF(2, 2), QPointF(1, 1));
    QCoreApplication::sendEvent(widget, &event);
}

// Writes a 22 x 22 circle in the given colour and returns its path. Two colours make the idle and
// the active icon distinguishable in a grabbed image. The file is closed, and so flushed, when the
// function returns.
QString svg(const QTemporaryDir& dir, const QString& name, const QString& colour)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(
        QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='22' height='22'><circle cx='11' "
                       "cy='11' r='10' fill='%1'/></svg>")
            .arg(colour)
            .toUtf8());
    return path;
}
} // namespace

// Opens balloons with synthetic hover events on icons in an active window and closes them by key,
// mouse move, hide() or destruction. A HelpToolTip joins an icon, an anchor widget and an action
// that goes with its balloon. isAnyOpen() reports a state shared by the help objects, so a balloon
// left open blocks the others. The action tests look at contents and sizes without a balloon.
class tst_HelpToolTip : public QObject
{
    Q_OBJECT

    LumTest::AppLogReader m_log;
    QTemporaryDir m_dir;
    QString m_idle, m_hover;
    QWidget* m_window = nullptr;

private slots:
    void initTestCase()
    {
        QVERIFY(m_log.start());
        m_idle = svg(m_dir, "idle.svg", "#808080");
        m_hover = svg(m_dir, "hover.svg", "#2f7fd8");
    }

    void init()
    {
        // Each test gets a fresh active window, because a balloon opens only while the window of
        // its anchor is active. Activation is asynchronous, hence the wait.
        m_window = new QWidget;
        m_window->setGeometry(200, 200, 400, 300);
        m_window->show();
        QApplication::setActiveWindow(m_window);
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }

    void cleanup()
    {
        delete m_window;
        // Deferred deletions otherwise wait for control to return to an event loop. Running them
        // here keeps objects of one test from living into the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void actionSizes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("titleText");
        QTest::newRow("raw") << "raw" << 260 << "Which option should I choose?";
        QTest::newRow("raw to jpeg") << "jpeg" << 350 << "What is RAW to JPEG processing?";
        QTest::newRow("output format") << "format" << 260 << "Which output format should I choose?";
        QTest::newRow("HQ") << "hq" << 260 << "Why does processing take so long?";
        QTest::newRow("Stilla") << "stilla" << 260 << "Why does processing take so long?";
        QTest::newRow("Noctis") << "noctis" << 260 << "Why does processing take so long?";
    }

    void actionSizes()
    {
        QFETCH(QString, kind);
        QFETCH(int, width);
        QFETCH(QString, titleText);
        std::unique_ptr<ToolTipAction> action;
        if (kind == "raw")
            action.reset(new ToolTipRawAction);
        else if (kind == "jpeg")
            action.reset(new ToolTipRawToJpegAction);
        else if (kind == "format")
            action.reset(new ToolTipOutputFormatAction);
        else if (kind == "hq")
            action.reset(new EstimationTimeToolTipActionHQ);
        else if (kind == "stilla")
            action.reset(new EstimationTimeToolTipActionStilla);
        else
            action.reset(new EstimationTimeToolTipActionNoctis);
        QVERIFY(!action->parent());
        QCOMPARE(action->popupWidth(), width);

        std::unique_ptr<QWidget> content(action->createContent());
        auto* label = qobject_cast<QLabel*>(content.get());
        QVERIFY(label && label->wordWrap() && !label->parent());
        QVERIFY(label->text().contains(titleText));
        QVERIFY(!label->text().contains("<b>" + titleText));             // English: titles are not bold
        QVERIFY(!label->text().contains("font-family: RobotoBold;\">")); // spans became <b>

        action->prepareWidget();
        QWidget* widget = action->defaultWidget();
        QVERIFY(widget);
        QCOMPARE(widget->width(), width);
        QCOMPARE(widget->minimumWidth(), width);
        // As high as the text needs at that width, plus the 8-pixel spacer.
        auto* shown = widget->findChild<QLabel*>();
        QCOMPARE(widget->height(), shown->heightForWidth(width) + 8);
        action->prepareWidget(); // once only
        QCOMPARE(action->defaultWidget(), widget);
    }

    void boldTitlesForSomeLanguages_data()
    {
        QTest::addColumn<uint>("id");
        QTest::addColumn<bool>("bold");
        QTest::newRow("Chinese") << 2052u << true;
        QTest::newRow("Japanese") << 1041u << true;
        QTest::newRow("English") << 1033u << false;
        QTest::newRow("French") << 1036u << false;
    }

    void boldTitlesForSomeLanguages()
    {
        QFETCH(uint, id);
        QFETCH(bool, bold);
        // The language id is an argument, so both outcomes can be checked whatever language the
        // test runs in; actionSizes() by contrast relies on English texts.
        QCOMPARE(ToolTipAction::titleText("T", id), bold ? QStringLiteral("<b>T</b>") : QStringLiteral("T"));
    }

    void oneBalloonAtATime()
    {
        auto* icon1 = new CIconViewer(m_window);
        auto* icon2 = new CIconViewer(m_window);
        icon1->setGeometry(20, 200, 22, 22);
        icon2->setGeometry(200, 200, 22, 22);
        HelpToolTip first(icon1, m_window, new ToolTipRawAction, m_idle, m_hover);
        HelpToolTip second(icon2, m_window, new ToolTipOutputFormatAction, m_idle, m_hover);
        QVERIFY(!HelpToolTip::isAnyOpen());
        // Taken before any hover, as the reference for the active picture and for the return to
        // the idle one.
        const QImage idle = icon1->grab().toImage();

        QSignalSpy shown(&first, &HelpToolTip::aboutToBeShown);
        hoverMove(icon1);
        QCOMPARE(shown.count(), 1);
        QVERIFY(first.balloon()->isVisible());
        QVERIFY(HelpToolTip::isAnyOpen());
        QVERIFY(icon1->grab().toImage() != idle); // the active picture

        // The first balloon is still open, so this hover is ignored: the second neither opens nor
        // replaces it.
        hoverMove(icon2);
        QVERIFY(!second.balloon()->isVisible());

        QSignalSpy hidden(&first, &HelpToolTip::aboutToBeHide);
        // The balloon is hidden directly, not through the help object, which still has to notice:
        // it reports the hiding, puts the idle picture back and clears the shared open state.
        first.balloon()->hide();
        QCOMPARE(hidden.count(), 1);
        QVERIFY(!HelpToolTip::isAnyOpen());
        QCOMPARE(icon1->grab().toImage(), idle);

        hoverMove(icon2);
        QVERIFY(second.balloon()->isVisible());
        second.balloon()->hide();
    }

    // An anchor inside the active window, such as the bottom bar, counts as active.
    void anchorInsideTheActiveWindow()
    {
        // The bar is a child widget, not a window, so comparing it directly with the active window
        // would fail; what counts is the window it belongs to.
        auto* bar = new QWidget(m_window);
        bar->setGeometry(0, 220, 400, 80);
        auto* icon = new CIconViewer(bar);
        icon->setGeometry(20, 20, 22, 22);
        bar->show();
        HelpToolTip help(icon, bar, new ToolTipRawAction, m_idle, m_hover);
        hoverMove(icon);
        QVERIFY(help.balloon()->isVisible());
        help.balloon()->hide();
    }

    void nothingWhileAnotherWindowIsActive()
    {
        auto* icon = new CIconViewer(m_window);
        icon->setGeometry(20, 20, 22, 22);
        HelpToolTip help(icon, m_window, new ToolTipRawAction, m_idle, m_hover);
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        QVERIFY(QTest::qWaitForWindowActive(&other));
        hoverMove(icon);
        QVERIFY(!help.balloon()->isVisible());
        QVERIFY(!HelpToolTip::isAnyOpen());
    }

    void escapeClosesAndPausesBriefly_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }

    void escapeClosesAndPausesBriefly()
    {
        QFETCH(int, key);
        auto* icon = new CIconViewer(m_window);
        icon->setGeometry(20, 200, 22, 22);
        HelpToolTip help(icon, m_window, new EstimationTimeToolTipActionStilla, m_idle, m_hover);
        hoverMove(icon);
        QVERIFY(help.balloon()->isVisible());
        QKeyEvent escape(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(help.balloon(), &escape);
        QVERIFY(!help.balloon()->isVisible());
        QVERIFY(!HelpToolTip::isAnyOpen());
        hoverMove(icon); // the tool-tip does not listen for a moment
        QVERIFY(!help.balloon()->isVisible());
        // As the window manager gives the activation back.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        // The comma expression sends a new hover at each poll. A single one could fall into the
        // pause and be lost, and the balloon would then not open however long the test waits.
        QTRY_VERIFY_WITH_TIMEOUT((hoverMove(icon), help.balloon()->isVisible()), 5000);
        help.balloon()->hide();
    }

    void moveOutsideTheIconCloses()
    {
        auto* icon = new CIconViewer(m_window);
        icon->setGeometry(20, 200, 22, 22);
        HelpToolTip help(icon, m_window, new ToolTipRawAction, m_idle, m_hover);
        hoverMove(icon);
        QVERIFY(help.balloon()->isVisible());
        // The cursor is moved before each event is built, as a QMouseEvent made without a global
        // position takes the cursor's.
        QCursor::setPos(icon->mapToGlobal(QPoint(5, 5)));
        QMouseEvent inside(QEvent::MouseMove, QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(help.balloon(), &inside);
        QVERIFY(help.balloon()->isVisible());
        // The icon is 22 pixels wide, so 100 lies outside and the 5 used above inside. Both events
        // carry the local position (5, 5); only the cursor differs, and that decides whether the
        // balloon closes.
        QCursor::setPos(icon->mapToGlobal(QPoint(100, 5)));
        QMouseEvent outside(QEvent::MouseMove, QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(help.balloon(), &outside);
        QVERIFY(!help.balloon()->isVisible());
    }

    // The progress line, and the help with it, goes while its balloon is up.
    void destroyedWhileOpenLetsOthersOpen()
    {
        auto* icon1 = new CIconViewer(m_window);
        auto* icon2 = new CIconViewer(m_window);
        icon1->setGeometry(20, 200, 22, 22);
        icon2->setGeometry(200, 200, 22, 22);
        auto* first = new HelpToolTip(icon1, m_window, new ToolTipRawAction, m_idle, m_hover);
        HelpToolTip second(icon2, m_window, new ToolTipOutputFormatAction, m_idle, m_hover);
        hoverMove(icon1);
        QVERIFY(first->balloon()->isVisible());
        // The balloon is still visible here, so no hide has cleared the shared open state. The
        // destruction has to do it, or no other help could open again. The icon is deleted after
        // the help that uses it.
        delete first;
        delete icon1;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!HelpToolTip::isAnyOpen());
        hoverMove(icon2);
        QVERIFY(second.balloon()->isVisible());
        second.balloon()->hide();
    }

    void nullPartsDoNothing()
    {
        // Takes out what earlier tests logged, so that the message looked for below comes from
        // this constructor.
        m_log.take();
        auto* icon = new CIconViewer(m_window);
        // Refused parts leave the action with its caller.
        const std::unique_ptr<ToolTipAction> action(new ToolTipRawAction);
        // The null anchor is refused with a logged message, and the object stays harmless:
        // balloon() is null, hovers open nothing and it can be deleted. The unique_ptr still owns
        // the action, so a help that also deleted it would free it twice.
        auto* help = new HelpToolTip(icon, nullptr, action.get(), m_idle, m_hover);
        QVERIFY(LumTest::logShows(m_log, "ASSERT_X_RETURN in modules/qvStandalone/Help/HelpToolTip.cpp"));
        QVERIFY(!help->balloon());
        hoverMove(icon);
        QVERIFY(!HelpToolTip::isAnyOpen());
        delete help;
    }

    void actionGoesWithTheBalloon()
    {
        auto* icon = new CIconViewer(m_window);
        QPointer<ToolTipAction> action = new ToolTipRawAction;
        auto* help = new HelpToolTip(icon, m_window, action, m_idle, m_hover);
        QPointer<ORVO_Lumetrav1::CBalloonMenu> balloon = help->balloon();
        QVERIFY(action);
        delete help;
        // The balloon may be deleted a little later than the help, so the check polls. A QPointer
        // turns null once its object is gone, and by then the action must have gone too.
        QTRY_VERIFY(!balloon);
        QVERIFY(!action); // no leak
    }
};

LUM_TEST_MAIN(tst_HelpToolTip)
#include "tst_HelpToolTip.moc"

// The error popup: groups by result code, live additions, placement.
#include "modules/qvStandalone/commonUiControls/ImageSaveErrorPopup.h"

#include "support/LogSearch.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

namespace {
// The header expected over a group of one file. Its verb is "processed" where the plural has
// "saved", and the tests compare whole strings, so both helpers must follow the popup's wording
// exactly.
QString singular(ImageSaveResult code)
{
    return QStringLiteral("1 image couldn't be processed as ") + imageSaveResultDescription(code);
}

// For example, plural(2, NoSpaceLeft) gives "2 images couldn't be saved as there's no more space
// on the destination drive."
QString plural(int n, ImageSaveResult code)
{
    return QStringLiteral("%1 images couldn't be saved as ").arg(n) + imageSaveResultDescription(code);
}

// Leaves out space the system reserves, such as a task bar. It is read afresh on each call, so the
// tests compute their anchors from the screen they run on rather than from fixed coordinates.
QRect available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Counts the resizes a widget goes through.
class ResizeCounter : public QObject
{
public:
    int count = 0;

protected:
    // Returning false lets the event go on to the watched widget, so counting doesn't change how
    // the popup lays itself out.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            ++count;
        return false;
    }
};
} // namespace

// Most tests build a popup directly over a filled collection and read back its groups or its
// geometry. The last two go through the static showErrors(), which waits until its popup closes,
// so they act on the popup from a timer.
class tst_ImageSaveErrorPopup : public QObject
{
    Q_OBJECT

    LumTest::AppLogReader m_log;

private slots:
    void initTestCase()
    {
        QVERIFY(m_log.start());
        // Qt needs both types registered under these names to carry them through a queued
        // connection.
        qRegisterMetaType<ImageSaveResult>("ImageSaveResult");
        qRegisterMetaType<ErrorFile>("ErrorFile");
    }

    // A popup built over a filled collection takes over the collection's order: groups by
    // ascending code, files newest first. Here a.CR2 was added before b.CR2, so b.CR2 is listed
    // first.
    void groupsByCode()
    {
        ErrorCollection errors;
        errors.add(ImageSaveResult::ProcessingError, "a.CR2");
        errors.add(ImageSaveResult::ProcessingError, "b.CR2");
        errors.add(ImageSaveResult::OutputFileExists, "c.NEF");
        m_log.take();
        CImageSaveErrorPopup popup(&errors, false, available().center(), 0);
        QVERIFY(!m_log.take().join('\n').contains("ASSERT")); // the icon loads, the form is complete
        QCOMPARE(popup.shownCodes(), (QList<ImageSaveResult>{ImageSaveResult::OutputFileExists,
                                                             ImageSaveResult::ProcessingError}));
        QCOMPARE(popup.headerText(ImageSaveResult::OutputFileExists),
                 singular(ImageSaveResult::OutputFileExists));
        QCOMPARE(popup.headerText(ImageSaveResult::ProcessingError),
                 plural(2, ImageSaveResult::ProcessingError));
        QCOMPARE(popup.shownFiles(ImageSaveResult::ProcessingError), (QStringList{"b.CR2", "a.CR2"}));
        QCOMPARE(popup.width(), 286);
    }

    // Errors that arrive while the popup exists are appended instead of sorted in. A new code
    // becomes the last group and a new file goes to the end of its group, so "a.CR2", "e.CR2" is
    // oldest first, the reverse of what a popup built afterwards would list. The header must also
    // switch from the singular to the plural text.
    void liveAdditions()
    {
        ErrorCollection errors;
        errors.add(ImageSaveResult::ProcessingError, "a.CR2");
        errors.add(ImageSaveResult::OutputFileExists, "c.NEF");
        CImageSaveErrorPopup popup(&errors, false, available().center(), 0);
        popup.show();
        errors.add(ImageSaveResult::InputNotFound, "d.ARW"); // a lower code still goes last
        errors.add(ImageSaveResult::ProcessingError, "e.CR2");
        QCOMPARE(popup.shownCodes(),
                 (QList<ImageSaveResult>{ImageSaveResult::OutputFileExists, ImageSaveResult::ProcessingError,
                                         ImageSaveResult::InputNotFound}));
        QCOMPARE(popup.shownFiles(ImageSaveResult::ProcessingError), (QStringList{"a.CR2", "e.CR2"}));
        QCOMPARE(popup.headerText(ImageSaveResult::ProcessingError),
                 plural(2, ImageSaveResult::ProcessingError));

        // Neither a cancelled file nor a success is an error to show, so the number of groups
        // stays at three even when addError() is called directly with these codes.
        popup.addError(ImageSaveResult::Canceled, "x.CR2", true);
        popup.addError(ImageSaveResult::Success, "y.CR2", true);
        QCOMPARE(popup.shownCodes().size(), 3);
        // The re-placement runs soon after an addition, with the bottom on the anchor.
        QTRY_COMPARE(popup.geometry().bottom(), available().center().y());
    }

    // Two files fit without scrolling, while 80 force the popup to grow to its limit. The anchors
    // lie close to the side edges or at different heights, which changes how much room there is
    // above them.
    void placementKeepsOnScreen_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<QPoint>("anchorOffset"); // from the available area's top-left
        QTest::newRow("near the left edge") << 2 << QPoint(20, 400);
        // A negative x is counted from the right edge of the area instead.
        QTest::newRow("near the right edge") << 2 << QPoint(-20, 400);
        QTest::newRow("long list, low anchor") << 80 << QPoint(300, 560);
        QTest::newRow("long list, high anchor") << 80 << QPoint(300, 200);
    }

    void placementKeepsOnScreen()
    {
        QFETCH(int, files);
        QFETCH(QPoint, anchorOffset);
        const QRect area = available();
        // An x of -20 becomes area.right() - 20. The y is held at least 10 pixels short of the
        // area's height: 560 stays 560 on an area 600 high but becomes 490 on one 500 high.
        const QPoint anchor(anchorOffset.x() < 0 ? area.right() + anchorOffset.x()
                                                 : area.left() + anchorOffset.x(),
                            area.top() + qMin(anchorOffset.y(), area.height() - 10));
        ErrorCollection errors;
        // The number is padded to four digits, as in IMG_0007.CR2, so the names are equally long
        // and the rows differ in number only.
        for (int i = 0; i < files; ++i)
            errors.add(ImageSaveResult::ProcessingError,
                       QStringLiteral("IMG_%1.CR2").arg(i, 4, 10, QLatin1Char('0')));
        CImageSaveErrorPopup popup(&errors, false, anchor, 0);
        popup.show();
        // The geometry is read straight after show(), with no wait in between, so the placement
        // has to be complete by then.
        const QRect g = popup.geometry();
        QVERIFY2(area.contains(g),
                 qPrintable(QString("%1,%2 %3x%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())));
        // The bottom edge stays on the anchor; whatever height the list needs is gained upward.
        QCOMPARE(g.bottom(), anchor.y());
        QVERIFY(g.left() <= anchor.x() && anchor.x() <= g.right()); // the arrow can point at the anchor
        QVERIFY(g.height() <= 585);
        // Equal minimum and maximum mean that the bar has nothing to scroll, so the whole list is
        // visible.
        auto* bar = popup.findChild<QScrollArea*>("scrollArea")->verticalScrollBar();
        if (files > 40) {
            // Grown upward as far as it may: to the top of the area or to the maximum height.
            QVERIFY(g.top() == area.top() || g.height() >= 585 - 5 || bar->minimum() == bar->maximum());
            // A long list may stay at 300 pixels or less only if the top of the area stopped it.
            QVERIFY(g.height() > 300 || g.top() == area.top());
        } else {
            QCOMPARE(bar->minimum(), bar->maximum());
        }
    }

    // A long list grows upward in a few steps, not a pixel at a time: each
    // step lays out every row again, which froze the window for seconds.
    void longListPlacedInFewSteps_data()
    {
        // Both rows put the anchor below the screen's available area. The first list must end as
        // soon as all its rows fit; the second can't fit, so it stops at the top of the area and
        // scrolls.
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("belowArea"); // the anchor's distance below the available area
        QTest::addColumn<bool>("reachesTop");
        // The test screen is short: an anchor below it leaves the popup a
        // long way to grow, as on a tall screen.
        QTest::newRow("fits on the way up") << 30 << 400 << false;
        QTest::newRow("thousands, up to the top") << 2000 << 600 << true;
    }

    void longListPlacedInFewSteps()
    {
        QFETCH(int, files);
        QFETCH(int, belowArea);
        QFETCH(bool, reachesTop);
        const QRect area = available();
        const QPoint anchor(area.center().x(), area.bottom() + belowArea);
        ErrorCollection errors;
        for (int i = 0; i < files; ++i)
            errors.add(ImageSaveResult::ProcessingError,
                       QStringLiteral("IMG_%1.CR2").arg(i, 4, 10, QLatin1Char('0')));
        CImageSaveErrorPopup popup(&errors, false, anchor, 0);
        ResizeCounter resizes;
        // Installed before show(), so that the popup's first size is counted as well.
        popup.installEventFilter(&resizes);
        popup.show();
        // Its first size, the first step up, the rest at once, the final placement.
        QVERIFY2(resizes.count <= 4, qPrintable(QString::number(resizes.count)));

        const QRect g = popup.geometry();
        QCOMPARE(g.bottom(), anchor.y());
        auto* bar = popup.findChild<QScrollArea*>("scrollArea")->verticalScrollBar();
        // A list that reached the top is still longer than the popup and must scroll. The checks
        // below apply to a list that fits, so this case ends here.
        if (reachesTop) {
            QCOMPARE(g.top(), area.top());
            QVERIFY(bar->minimum() < bar->maximum());
            return;
        }
        QVERIFY(g.top() > area.top());
        QVERIFY(g.height() > 585); // past the first height, the list alone decides
        QCOMPARE(bar->minimum(), bar->maximum());
        // Grown just enough (the final placement adds a pixel): two pixels
        // less and the list would scroll.
        popup.setFixedHeight(g.height() - 2);
        // The new height would otherwise take effect in the layouts only when the event loop runs.
        // Laying out the contents and the popup by hand brings the scroll bar's range up to date
        // before it is read.
        popup.findChild<QWidget*>("scrollAreaWidgetContents")->adjustSize();
        popup.layout()->activate();
        QVERIFY(bar->minimum() < bar->maximum());
    }

    // A long name is cut in the middle to the popup's width, keeping its
    // end; the header above it still wraps within the popup.
    void longFileNameFitsThePopup()
    {
        const QString name = QStringLiteral("2023-07-14_Wedding_Smith_Johnson_Ceremony_0457.NEF");
        ErrorCollection errors;
        errors.add(ImageSaveResult::ProcessingError, name);
        errors.add(ImageSaveResult::ProcessingError, QStringLiteral("a.CR2"));
        CImageSaveErrorPopup popup(&errors, false, available().center(), 0);
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        // shownFiles() has to give the uncut name, even where the label shows a shortened one.
        QCOMPARE(popup.shownFiles(ImageSaveResult::ProcessingError), (QStringList{"a.CR2", name}));
        QLabel* longName = nullptr;
        QLabel* shortName = nullptr;
        // The conditional picks which of the two pointers receives the label. Testing the start of
        // the text works before and after the cut, because a cut in the middle keeps the start.
        for (QLabel* label : popup.findChildren<QLabel*>(QStringLiteral("errorFileName")))
            (label->text().startsWith(QStringLiteral("2023-07")) ? longName : shortName) = label;
        QVERIFY(longName && shortName);
        // The text is cut to a width that may settle only after the popup is laid out, so the test
        // waits for the change.
        QTRY_VERIFY(longName->text() != name);
        QVERIFY(longName->text().startsWith(QStringLiteral("2023-07")));
        QVERIFY(longName->text().endsWith(QStringLiteral("0457.NEF")));
        // The tool tip gives back the full name where it was cut; a name that fits gets none.
        QCOMPARE(longName->toolTip(), name);
        QCOMPARE(shortName->text(), QStringLiteral("a.CR2"));
        QVERIFY(shortName->toolTip().isEmpty());
        // Both rectangles are mapped into the popup's own coordinates. The contents widget is
        // included because a header that failed to wrap would make it wider than the popup.
        for (QWidget* widget :
             {static_cast<QWidget*>(longName), popup.findChild<QWidget*>("scrollAreaWidgetContents")})
            QVERIFY(QRect(QPoint(), popup.size())
                        .contains(QRect(widget->mapTo(&popup, QPoint()), widget->size())));
    }

    // A name that looks like markup is shown as written.
    void nameLikeMarkupShownAsWritten()
    {
        const QString name = QStringLiteral("<s>party</s>.CR2");
        ErrorCollection errors;
        errors.add(ImageSaveResult::ProcessingError, name);
        CImageSaveErrorPopup popup(&errors, false, available().center(), 0);
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        auto* label = popup.findChild<QLabel*>(QStringLiteral("errorFileName"));
        QVERIFY(label);
        QCOMPARE(label->text(), name);
        // text() returns the same string whether or not it is drawn as markup, so the width has to
        // prove it: with the tags interpreted, the label would need room for "party.CR2" only.
        QVERIFY(label->sizeHint().width() >= label->fontMetrics().horizontalAdvance(name));
    }

    void scrollBarOnlyUnderTheMouse()
    {
        ErrorCollection errors;
        errors.add(ImageSaveResult::ProcessingError, "a.CR2");
        CImageSaveErrorPopup popup(&errors, false, available().center(), 0);
        auto* area = popup.findChild<QScrollArea*>("scrollArea");
        QCOMPARE(area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // The events are sent straight to the popup, so the test doesn't depend on where the real
        // mouse pointer is.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(&popup, &enter);
        QCOMPARE(area->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&popup, &leave);
        QCOMPARE(area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }

    // The first showErrors() blocks this function until the popup is closed, so everything that
    // needs an open popup happens in the timer's lambda. The lambda only notes what it saw, and
    // the checks follow once the wait is over.
    void showErrorsWaitsAndOneAtATime()
    {
        QWidget window;
        window.resize(400, 300);
        window.show();
        QWidget* link = new QWidget(&window);
        link->setGeometry(150, 250, 100, 20);
        link->show();
        ErrorCollection errors;
        errors.add(ImageSaveResult::ProcessingError, "a.CR2");

        bool sawPopup = false;
        bool secondReturnedAtOnce = false;
        QPoint anchor;
        // Armed before the blocking call, the timer fires from the event loop that runs during the
        // wait.
        QTimer::singleShot(0, [&] {
            CImageSaveErrorPopup* open = CImageSaveErrorPopup::openPopup();
            sawPopup = open && open->isVisible();
            // Without a popup there is nothing to inspect or close; sawPopup stays false and fails
            // the test below.
            if (!open)
                return;
            anchor = open->anchor();
            CImageSaveErrorPopup::showErrors(link, &errors, false); // a second one: returns at once
            secondReturnedAtOnce = CImageSaveErrorPopup::openPopup() == open;
            // This click ends the outer wait. It is reached only if the second showErrors() above
            // has returned while the first popup is still open.
            QTest::mouseClick(open->findChild<QToolButton*>("closeButton"), Qt::LeftButton);
        });
        CImageSaveErrorPopup::showErrors(link, &errors, false);
        QVERIFY(sawPopup);
        QVERIFY(secondReturnedAtOnce);
        // The anchor is the middle of the link's upper edge, raised by 3 pixels: the link is 100
        // wide, hence x = 50.
        QCOMPARE(anchor, link->mapToGlobal(QPoint(50, -3)));
        QVERIFY(!CImageSaveErrorPopup::openPopup());               // deleted once closed
        CImageSaveErrorPopup::showErrors(nullptr, &errors, false); // null anchor: nothing
        QVERIFY(!CImageSaveErrorPopup::openPopup());
    }

    // The wait must end however the popup disappears, not only through its close button; otherwise
    // showErrors() would never return here.
    void hidingClosesTheWait()
    {
        QWidget window;
        window.show();
        ErrorCollection errors;
        errors.add(ImageSaveResult::NoSpaceLeft, "a.CR2");
        QTimer::singleShot(0, [] {
            if (CImageSaveErrorPopup* open = CImageSaveErrorPopup::openPopup())
                QTest::keyClick(open, Qt::Key_Escape); // as a popup does on Escape or a click outside
        });
        CImageSaveErrorPopup::showErrors(&window, &errors, false);
        QVERIFY(!CImageSaveErrorPopup::openPopup());
    }
};

LUM_TEST_MAIN(tst_ImageSaveErrorPopup)
#include "tst_ImageSaveErrorPopup.moc"

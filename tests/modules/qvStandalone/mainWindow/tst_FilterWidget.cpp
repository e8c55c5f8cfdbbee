/*
 * Checks the filter bar that turns check boxes into one combined flag number, and the tool bar
 * that frames it. Each box stands for a single bit; the bar joins the checked ones and signals the
 * new total when a box changes. A clear link, visible only while something is checked, unchecks
 * them all. The tool bar tests read painted pixels, to see its lines and background as they are
 * really drawn.
 */
#include "modules/qvStandalone/mainWindow/FilterWidget.h"
#include "modules/qvStandalone/mainWindow/MainWindowResources.h"
#include "modules/qvStandalone/mainWindow/QueueBrowserToolBar.h"

#include "support/TestMain.h"

#include <UtilsDllLumetrav1/AppStyle.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QStackedWidget>

class tst_FilterWidget : public QObject
{
    Q_OBJECT
private slots:
    void names_data();
    void names();
    void newLocalDriveFilter();
    void checkingEmitsCombinedFlags();
    void clickingABoxLeavesTheFocusWhereItWas();
    void clearLinkResetsEveryBox();
    void rightButtonDoesNotClear();
    void disabledBarDoesNotClear();
    void resetWithNothingCheckedIsSilent();
    void selectionText();
    void toolTipsOnlyWhenAsked();
    void toolBarLines();
    void filterStackLetsTheToolBarShow();
};

// Names exist for single flags only. 12 is 4 and 8 together and 16 has no filter, so both must
// give empty strings.
void tst_FilterWidget::names_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("1") << 1 << "Not imported"
                       << "Files not imported";
    QTest::newRow("2") << 2 << "Imported"
                       << "Files imported but not processed";
    QTest::newRow("4") << 4 << "Unprocessed"
                       << "Files not processed";
    QTest::newRow("8") << 8 << "Optimized"
                       << "Files imported and processed";
    QTest::newRow("32") << 32 << "RAW"
                        << "RAW files";
    QTest::newRow("64") << 64 << "JPEG"
                        << "JPEG files";
    QTest::newRow("16 unknown") << 16 << QString() << QString();
    QTest::newRow("combined is unknown") << 12 << QString() << QString();
}

void tst_FilterWidget::names()
{
    QFETCH(int, flag);
    QTEST(CFilterWidget::filterName(flag), "name");
    QTEST(CFilterWidget::filterToolTip(flag), "toolTip");
}

void tst_FilterWidget::newLocalDriveFilter()
{
    LocalDriveFilter filter;
    // The bar is shown first because isVisible() is false for a child of a hidden window, which
    // would make the checks on the clear link pass for nothing.
    filter.show();
    QCOMPARE(filter.findChild<QLabel*>(QStringLiteral("captionLabel"))->text(), QStringLiteral("Show only:"));
    const QList<QCheckBox*> boxes = filter.filterBoxes();
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes[0]->text(), QStringLiteral("Optimized"));
    QCOMPARE(boxes[1]->text(), QStringLiteral("Unprocessed"));
    QCOMPARE(boxes[0]->property("PropertyNameFilterType").toInt(), 8);
    QVERIFY(!filter.findChild<QLabel*>(QStringLiteral("clearLabel"))->isVisible());
    QVERIFY(!filter.findChild<QLabel*>(QStringLiteral("separatorLabel"))->isVisible());
    QVERIFY(!filter.hasCheckedFilter());
    QCOMPARE(filter.checkedFilters(), 0);
}

void tst_FilterWidget::checkingEmitsCombinedFlags()
{
    LocalDriveFilter filter;
    filter.show();
    QSignalSpy changed(&filter, &CFilterWidget::filterChanged);
    filter.filterBoxes()[0]->setChecked(true);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.last().at(0).toInt(), 8);
    QVERIFY(filter.findChild<QLabel*>(QStringLiteral("clearLabel"))->isVisible());
    QVERIFY(filter.findChild<QLabel*>(QStringLiteral("separatorLabel"))->isVisible());
    // The signal carries the whole set, not the box that changed: 8 for Optimized, then 8 | 4 = 12
    // once Unprocessed joins it.
    filter.filterBoxes()[1]->setChecked(true);
    QCOMPARE(changed.last().at(0).toInt(), 12);
    QCOMPARE(filter.checkedFilters(), 12);
}

// The photo grid keeps the keys when a filter is clicked: a box holding the
// focus would take the arrows and leave the grid deaf until a click in it,
// which would change the selection. Tab still reaches the boxes.
void tst_FilterWidget::clickingABoxLeavesTheFocusWhereItWas()
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* grid = new QListWidget(&window);
    grid->addItems({QStringLiteral("a"), QStringLiteral("b")});
    layout->addWidget(grid);
    auto* filter = new LocalDriveFilter(&window);
    layout->addWidget(filter);
    window.show();
    window.activateWindow();
    // Keyboard focus goes only to a widget in the active window, so without this wait hasFocus()
    // could stay false.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    grid->setFocus();
    QTRY_VERIFY(grid->hasFocus());
    for (QCheckBox* box : filter->filterBoxes()) {
        // Clicks near the left edge, where the indicator is; the centre of a stretched box can lie
        // outside the part that reacts.
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, box->height() / 2));
        QVERIFY(box->isChecked());
        QVERIFY2(grid->hasFocus(), qPrintable(box->text()));
        QVERIFY(box->focusPolicy() & Qt::TabFocus);
    }
}

void tst_FilterWidget::clearLinkResetsEveryBox()
{
    LocalDriveFilter filter;
    filter.show();
    filter.filterBoxes()[0]->setChecked(true);
    filter.filterBoxes()[1]->setChecked(true);
    QSignalSpy changed(&filter, &CFilterWidget::filterChanged);
    auto* link = filter.findChild<QLabel*>(QStringLiteral("clearLabel"));
    // Press and release are sent apart, so that the colour of the pressed link can be checked in
    // between.
    QTest::mousePress(link, Qt::LeftButton);
    QVERIFY(link->text().contains(QStringLiteral("#cccccc")));
    QTest::mouseRelease(link, Qt::LeftButton);
    // The boxes are unchecked one after another and each sends its own signal, so a listener sees
    // the middle value: 12 loses 8 and leaves 4, then 0.
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed[0].at(0).toInt(), 4);
    QCOMPARE(changed[1].at(0).toInt(), 0);
    QVERIFY(!link->isVisible());
    QVERIFY(link->text().contains(QStringLiteral("#ffffff")));
    QVERIFY(!link->text().contains(QStringLiteral("href")));
}

void tst_FilterWidget::rightButtonDoesNotClear()
{
    LocalDriveFilter filter;
    filter.show();
    filter.filterBoxes()[0]->setChecked(true);
    // The spy starts after the box is checked, so its count covers the click alone.
    QSignalSpy changed(&filter, &CFilterWidget::filterChanged);
    auto* link = filter.findChild<QLabel*>(QStringLiteral("clearLabel"));
    QTest::mouseClick(link, Qt::RightButton);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(filter.checkedFilters(), 8);
}

void tst_FilterWidget::disabledBarDoesNotClear()
{
    // The window disables the bar while a folder is read.
    LocalDriveFilter filter;
    filter.show();
    filter.filterBoxes()[0]->setChecked(true);
    // Disabling the bar disables its child label too, so a click on the link must have no effect
    // and the checked box must stay as it is.
    filter.setEnabled(false);
    QSignalSpy changed(&filter, &CFilterWidget::filterChanged);
    auto* link = filter.findChild<QLabel*>(QStringLiteral("clearLabel"));
    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(filter.checkedFilters(), 8);
}

void tst_FilterWidget::resetWithNothingCheckedIsSilent()
{
    LocalDriveFilter filter;
    QSignalSpy changed(&filter, &CFilterWidget::filterChanged);
    // With nothing checked, no box changes state, so reset() must not send filterChanged.
    filter.reset();
    QCOMPARE(changed.size(), 0);
}

void tst_FilterWidget::selectionText()
{
    LocalDriveFilter filter;
    filter.setSelectionText(QStringLiteral("1 of 5 selected"));
    QCOMPARE(filter.selectionText(), QStringLiteral("1 of 5 selected"));
    QCOMPARE(filter.findChild<QLabel*>(QStringLiteral("queueBrowserWindowSelectionLabel"))->text(),
             QStringLiteral("1 of 5 selected"));
}

void tst_FilterWidget::toolTipsOnlyWhenAsked()
{
    LocalDriveFilter filter;
    QVERIFY(filter.filterBoxes()[0]->toolTip().isEmpty());
    CFilterWidget withTips;
    // Tool tips are off by default and are turned on here before the filter is added. The expected
    // text is the one that filterToolTip() gives for 32.
    withTips.setShowToolTips(true);
    withTips.addFilter(QueueBrowser::Raw);
    QCOMPARE(withTips.filterBoxes()[0]->toolTip(), QStringLiteral("RAW files"));
    // CTest runs this test at a 2x scale, where the physical dots per inch
    // are half the logical ones; the text stays 12 device-independent pixels,
    // like the rest of the bar.
    QCOMPARE(withTips.filterBoxes()[0]->font().pixelSize(), 12);
}

void tst_FilterWidget::toolBarLines()
{
    CQueueBrowserToolBar bar;
    bar.resize(40, 20);
    // The image is as large as the bar, 40 by 20, so row 0 is the top line, row 19 the bottom line
    // and row 10 plain background. render() paints without the bar being shown.
    QImage image(bar.size(), QImage::Format_RGB32);
    bar.render(&image);
    QCOMPARE(image.pixelColor(10, 0), QColor(QStringLiteral("#5a5a5a")));
    QCOMPARE(image.pixelColor(10, 10), QColor(QStringLiteral("#1b1b1b")));
    QCOMPARE(image.pixelColor(10, 19), QColor(QStringLiteral("#5a5a5a")));
    bar.hideBottomLine();
    bar.render(&image);
    QCOMPARE(image.pixelColor(10, 19), QColor(QStringLiteral("#1b1b1b")));
    QVERIFY(bar.hasTopLine());
}

void tst_FilterWidget::filterStackLetsTheToolBarShow()
{
    // The window's tool bar holds the filter bar in a stacked widget; under
    // the application's base rule, which gives every widget a background,
    // that stack must not cover the bar's own background and top line.
    initMainWindowResources();
    CQueueBrowserToolBar bar;
    bar.setObjectName(QStringLiteral("toolBar"));
    auto* layout = new QHBoxLayout(&bar);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* stack = new QStackedWidget(&bar);
    stack->addWidget(new LocalDriveFilter(&bar));
    layout->addWidget(stack);
    const QString sheet = ORVO_Lumetrav1::readQss(QStringLiteral(":/qss/mainWindow.qss"));
    // An empty sheet would leave only the base rule, and the colours below would say nothing about
    // the real style.
    QVERIFY(!sheet.isEmpty());
    // The base rule comes first, so where two rules are equally specific, the later one from the
    // sheet wins.
    bar.setStyleSheet(QStringLiteral("QWidget { background-color: #1e1e1e; }") + sheet);
    bar.resize(600, 92);
    const QImage image = bar.grab().toImage();
    // With zero margins the stack covers the whole bar, so a background of its own would hide the
    // line in row 0. grab() also lays out a bar not yet shown, which makes the geometry valid
    // here.
    QCOMPARE(stack->geometry(), bar.rect());
    QCOMPARE(image.pixelColor(300, 0), QColor(QStringLiteral("#5a5a5a")));
    QCOMPARE(image.pixelColor(3, 3), QColor(QStringLiteral("#1b1b1b")));
    QCOMPARE(image.pixelColor(596, 88), QColor(QStringLiteral("#1b1b1b")));
}

LUM_TEST_MAIN(tst_FilterWidget)
#include "tst_FilterWidget.moc"

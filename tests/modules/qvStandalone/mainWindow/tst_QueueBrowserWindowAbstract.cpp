// The main window's base and window layer: the form's object tree, sizes and
// texts, the taskbar progress of a batch, and the rules by which update
// replies are shown one at a time and held while the window is hidden.
#include "modules/qvStandalone/mainWindow/BottomToolBar.h"
#include "modules/qvStandalone/mainWindow/FolderPathCtrl.h"
#include "modules/qvStandalone/mainWindow/QueueBrowserToolBar.h"
#include "modules/qvStandalone/mainWindow/win-specific/QueueBrowserWindowWin.h"

#include "support/TestMain.h"

#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/IconTextButton.h>
#include <UtilsDllLumetrav1/Singleton.h>

#ifdef LUM_HAVE_APP_UPDATE
#include "RiVurezaDizev/modules/appUpdate/AbstractAppUpdateReply.h"
#include "RiVurezaDizev/modules/appUpdate/AbstractAppUpdateService.h"
#endif

#include <QAction>
#include <QGridLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>

namespace {

/// The window layer with the browser's operations left empty.
class TestWindow : public CQueueBrowserWindowWin
{
public:
    // No file controller exists in these tests, so they cover only window behaviour that gets by
    // with a null one.
    CLocalDriveController* currentController() override { return nullptr; }
    void onChangeScreenMode() override {}
    void onFullScreenModeEntered() override {}
    void onFullScreenModeLeft() override {}
};

#ifdef LUM_HAVE_APP_UPDATE
/// A reply that records when it is shown; while shown it can wait for a
/// flag, so that other replies arrive during its dialog.
class TestReply : public AbstractAppUpdateReply
{
public:
    // The counter is borrowed from the test and must live for as long as the reply can still be
    // shown. The test keeps it because the reply itself may already be deleted when the count is
    // compared.
    TestReply(AbstractAppUpdateService* service, bool forced, int* shown)
        : AbstractAppUpdateReply(service), m_shown(shown)
    {
        setForced(forced);
        setNewVersion(QStringLiteral("2.0"));
    }
    // Empty by default. When set, it runs inside execImpl, so whatever it does happens while the
    // window still regards this reply as being shown.
    std::function<void()> duringExec;

protected:
    int execImpl(QWidget*) override
    {
        // Counted before the hook runs, so a reply whose hook spins the event loop already reads
        // as shown during that time.
        ++*m_shown;
        if (duringExec)
            duringExec();
        return ChoiceNone;
    }

private:
    int* m_shown;
};
#endif

template <typename T> T* child(QObject* parent, const char* name)
{
    return parent->findChild<T*>(QLatin1String(name));
}

} // namespace

// The class has no fields: each test builds its own TestWindow on the stack, so no window state
// carries over from one test or data row to the next.
class tst_QueueBrowserWindowAbstract : public QObject
{
    Q_OBJECT
private slots:
    void formObjects_data();
    void formObjects();
    void formLayout();
    void formTexts_data();
    void formTexts();
    void menus();
    void standardFrameOffscreen();
    void taskBarProgressFollowsBatch();
    void updateService();
#ifdef LUM_HAVE_APP_UPDATE
    // moc has to see LUM_HAVE_APP_UPDATE as well as the compiler. Slots that moc skips are missing
    // from the meta-object, and Qt Test would silently not run them.
    void replyHeldWhileHidden();
    void forcedReplyShownAtOnce();
    void unshownReplyIsReplaced();
    void replyDuringDialogIsDropped();
#endif
};

// Qt Test calls this first and then runs formObjects once per row. A row gives an object's name,
// its class and the object name of its direct parent, so moving a widget in the form means
// changing its row here.
void tst_QueueBrowserWindowAbstract::formObjects_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    // The object name doubles as the row's tag, so a failure names the object and a single row can
    // be run alone.
    const auto row = [](const char* name, const char* className, const char* parent) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(className)
                            << QString::fromLatin1(parent);
    };
    // The actions belong to the window and not to the menus that list them, hence the window as
    // parent here; their place in the menus is checked in menus().
    row("actionPreferences", "QAction", "CQueueBrowserWindow");
    row("actionCheck_for_updates", "QAction", "CQueueBrowserWindow");
    row("actionOnlineUserGuide", "QAction", "CQueueBrowserWindow");
    row("actionHelp", "QAction", "CQueueBrowserWindow");
    row("actionAbout", "QAction", "CQueueBrowserWindow");
    row("actionQuit", "QAction", "CQueueBrowserWindow");
    row("actionOnboarding", "QAction", "CQueueBrowserWindow");
    row("actionKeyboardShortcuts", "QAction", "CQueueBrowserWindow");
    row("mainWidget", "QWidget", "CQueueBrowserWindow");
    row("mainStackedWidget", "QStackedWidget", "mainWidget");
    row("wQBrowserPage", "QWidget", "mainStackedWidget");
    row("toolBar", "CQueueBrowserToolBar", "wQBrowserPage");
    row("wLeftToolBar", "QWidget", "wQBrowserPage");
    // The class name needs its namespace, because inherits() compares it with the full name in the
    // meta-object.
    row("pbLocalDiskMode", "ORVO_Lumetrav1::CIconTextButton", "wLeftToolBar");
    row("swFileModeStackedWidget", "QStackedWidget", "wQBrowserPage");
    row("wLocalDrivePage", "QWidget", "swFileModeStackedWidget");
    row("wLocalDriveToolBar", "QWidget", "wLocalDrivePage");
    row("pbBrowseLocalDisk", "QPushButton", "wLocalDriveToolBar");
    row("pbClearTumbnails", "QPushButton", "wLocalDriveToolBar");
    row("lLocalDrivePath", "FolderPathCtrl", "wLocalDriveToolBar");
    row("localDriveWidget", "QWidget", "wLocalDrivePage");
    row("bottomToolBar", "BottomToolBar", "wQBrowserPage");
    row("wFilePreviewPage", "QWidget", "mainStackedWidget");
    row("wFilePreviewContainer", "QWidget", "wFilePreviewPage");
    row("menuBar", "QMenuBar", "CQueueBrowserWindow");
    row("menu_File", "QMenu", "menuBar");
    row("menuHelp", "QMenu", "menuBar");
}

void tst_QueueBrowserWindowAbstract::formObjects()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    TestWindow window;
    QCOMPARE(window.objectName(), QStringLiteral("CQueueBrowserWindow"));
    // findChild searches at any depth, so finding the object says nothing about its place; the
    // parent comparison at the end does that.
    QObject* object = window.findChild<QObject*>(name);
    QVERIFY2(object, qPrintable(name));
    // A subclass passes too. On failure the message shows the class the object really has.
    QVERIFY2(object->inherits(className.toLatin1()), object->metaObject()->className());
    QVERIFY(object->parent());
    QCOMPARE(object->parent()->objectName(), parentName);
}

void tst_QueueBrowserWindowAbstract::formLayout()
{
    TestWindow window;
    Ui_CQueueBrowserWindow* ui = window.form();
    QCOMPARE(window.size(), QSize(994, 718));
    QCOMPARE(window.windowTitle(), QString());
    QCOMPARE(window.centralWidget(), ui->mainWidget);
    QCOMPARE(window.menuBar(), ui->menuBar);

    QCOMPARE(ui->mainStackedWidget->count(), 2);
    QCOMPARE(ui->mainStackedWidget->widget(0), ui->wQBrowserPage);
    QCOMPARE(ui->mainStackedWidget->widget(1), ui->wFilePreviewPage);
    QCOMPARE(ui->mainStackedWidget->currentIndex(), 0);
    QCOMPARE(ui->swFileModeStackedWidget->count(), 1);
    QCOMPARE(ui->swFileModeStackedWidget->currentWidget(), ui->wLocalDrivePage);

    int row, column, rowSpan, columnSpan;
    // The grid reports positions by item index, so the widget is first turned into its index. The
    // result reads row, column, row span, column span.
    const auto placeOf = [&](QWidget* widget) {
        ui->wQBrowserPageLayout->getItemPosition(ui->wQBrowserPageLayout->indexOf(widget), &row, &column,
                                                 &rowSpan, &columnSpan);
        return QList<int>{row, column, rowSpan, columnSpan};
    };
    // Row 0, column 0, one row high and two columns wide: the tool bar lies across both the left
    // bar and the file area. The bottom bar does the same in row 2.
    QCOMPARE(placeOf(ui->toolBar), (QList<int>{0, 0, 1, 2}));
    QCOMPARE(placeOf(ui->wLeftToolBar), (QList<int>{1, 0, 1, 1}));
    QCOMPARE(placeOf(ui->swFileModeStackedWidget), (QList<int>{1, 1, 1, 1}));
    QCOMPARE(placeOf(ui->bottomToolBar), (QList<int>{2, 0, 1, 2}));
    // Row 1 and column 1 take the spare space. They cross in the cell of swFileModeStackedWidget,
    // so the file area is what grows with the window.
    QCOMPARE(ui->wQBrowserPageLayout->rowStretch(1), 1);
    QCOMPARE(ui->wQBrowserPageLayout->columnStretch(1), 1);

    // isHidden() is true only for a widget that was itself hidden. isVisible() would prove nothing
    // here, as it is false for every widget of a window not yet shown.
    QVERIFY(ui->wLeftToolBar->isHidden());
    // Equal minimum and maximum fix the width at 69; the bottom bar's height is fixed at 115 in
    // the same way.
    QCOMPARE(ui->wLeftToolBar->minimumWidth(), 69);
    QCOMPARE(ui->wLeftToolBar->maximumWidth(), 69);
    QCOMPARE(ui->verticalLayout_8->spacing(), 53);
    QCOMPARE(ui->wLocalDriveToolBar->minimumHeight(), 45);
    QCOMPARE(ui->wLocalDriveToolBar->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(ui->bottomToolBar->minimumHeight(), 115);
    QCOMPARE(ui->bottomToolBar->maximumHeight(), 115);
    QCOMPARE(ui->localDriveWidget->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(ui->menuBar->geometry(), QRect(0, 0, 994, 25));

    // The local-drive bar: spacer, add, spacer, clear, spacer, path, spacer.
    QHBoxLayout* bar = ui->horizontalLayout_2;
    // Spacers count as layout items, so the three widgets sit at the odd indexes 1, 3 and 5.
    QCOMPARE(bar->count(), 7);
    QCOMPARE(bar->itemAt(0)->sizeHint().width(), 15);
    QCOMPARE(bar->itemAt(1)->widget(), ui->pbBrowseLocalDisk);
    QCOMPARE(bar->itemAt(2)->sizeHint().width(), 14);
    QCOMPARE(bar->itemAt(3)->widget(), ui->pbClearTumbnails);
    QCOMPARE(bar->itemAt(4)->sizeHint().width(), 15);
    QCOMPARE(bar->itemAt(5)->widget(), static_cast<QWidget*>(ui->lLocalDrivePath));
    // Only the closing spacer is checked for expanding; it takes up leftover width after the path.
    QCOMPARE(bar->itemAt(6)->spacerItem()->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);

    const QIcon browse = ui->pbBrowseLocalDisk->icon();
    QVERIFY(!browse.isNull());
    // A QIcon made from a file name can be non-null even if the image cannot be loaded, so a
    // pixmap is requested as well, here for the disabled state.
    QVERIFY(!browse.pixmap(QSize(14, 10), QIcon::Disabled).isNull());
}

void tst_QueueBrowserWindowAbstract::formTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    const auto row = [](const char* name, const char* text) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromUtf8(text);
    };
    row("actionPreferences", "Preferences");
    row("actionCheck_for_updates", "Check for updates");
    // The form's text still holds the %1 placeholder, so these rows expect it unfilled.
    row("actionOnlineUserGuide", "%1 Online User Guide");
    row("actionHelp", "Help");
    row("actionAbout", "About");
    row("actionQuit", "Exit");
    row("actionOnboarding", "What is %1?");
    row("actionKeyboardShortcuts", "Keyboard Shortcuts");
    row("pbLocalDiskMode", "Local Drive");
    row("pbBrowseLocalDisk", "Add photos");
    row("pbClearTumbnails", "Clear tumbnails");
    // The ampersand marks the mnemonic letter and is part of what title() returns.
    row("menuHelp", "&Help");
    row("menu_File", "&File");
}

void tst_QueueBrowserWindowAbstract::formTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    TestWindow window;
    QObject* object = window.findChild<QObject*>(name);
    QVERIFY(object);
    // A menu keeps its text in title and has no "text" property, so the last branch would read an
    // empty string from it. The buttons are of different classes and are read through the property
    // they share.
    if (auto* action = qobject_cast<QAction*>(object))
        QCOMPARE(action->text(), text);
    else if (auto* menu = qobject_cast<QMenu*>(object))
        QCOMPARE(menu->title(), text);
    else
        QCOMPARE(object->property("text").toString(), text);
}

void tst_QueueBrowserWindowAbstract::menus()
{
    TestWindow window;
    Ui_CQueueBrowserWindow* ui = window.form();
    QCOMPARE(ui->menuBar->actions(),
             (QList<QAction*>{ui->menu_File->menuAction(), ui->menuHelp->menuAction()}));
    // Turns a menu into a list of object names with "-" for each separator, so one comparison
    // covers contents, order and grouping.
    const auto names = [](QMenu* menu) {
        QStringList list;
        for (QAction* action : menu->actions())
            list << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
        return list;
    };
    QCOMPARE(names(ui->menu_File), (QStringList{"actionPreferences", "-", "actionQuit"}));
    QCOMPARE(names(ui->menuHelp),
             (QStringList{"actionOnlineUserGuide", "actionKeyboardShortcuts", "actionHelp",
                          "actionCheck_for_updates", "-", "actionAbout", "actionOnboarding"}));
    // On macOS Qt uses these roles to move the entries into the application menu.
    QCOMPARE(ui->actionPreferences->menuRole(), QAction::PreferencesRole);
    QCOMPARE(ui->actionAbout->menuRole(), QAction::AboutRole);
    QCOMPARE(ui->actionQuit->menuRole(), QAction::QuitRole);
    QCOMPARE(ui->actionQuit->shortcut(), QKeySequence(QStringLiteral("Alt+F4")));
    // The action is listed in the Help menu above but hidden. An action's visibility does not
    // depend on the window being shown, so the check means something here.
    QVERIFY(!ui->actionOnboarding->isVisible());
}

void tst_QueueBrowserWindowAbstract::standardFrameOffscreen()
{
    // Offscreen nothing can move a frameless window: the standard frame stays.
    TestWindow window;
    // This test depends on the offscreen platform: where the function returns true, it fails at
    // this first check.
    QVERIFY(!CQueueBrowserWindowWin::platformSupportsCustomFrame());
    QVERIFY(!window.frameHandler());
    QVERIFY(!(window.windowFlags() & Qt::FramelessWindowHint));
    QVERIFY(!window.isFullScreenMode());
    QVERIFY(!window.canChangeScreenMode());
}

void tst_QueueBrowserWindowAbstract::taskBarProgressFollowsBatch()
{
    TestWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.taskBarProgress());
    window.onProcessingStarted(true); // a copy step without a batch: nothing to follow
    QVERIFY(!window.taskBarProgress());
    window.onProcessingStarted(false);
    // A QPointer turns null when its object is deleted, which lets the test tell a deleted
    // progress object from one merely replaced.
    QPointer<CWinTaskBarLinearProgress> first = window.taskBarProgress();
    QVERIFY(first);
    // The arguments agree with each other: 1 of 4 is 0.25, and the bar must stand at 25.
    window.onOptimizingProgressChanged(1, 4, 0.25);
    QCOMPARE(first->progressValue(), 25);
    QVERIFY(first->isProgressVisible());
    // A second start without a finish in between. The old progress object must be gone when the
    // call returns, since no events are awaited before the check, and a new one must be in its
    // place.
    window.onProcessingStarted(false);
    QVERIFY(!first);
    QVERIFY(window.taskBarProgress());
    window.onProcessingFinished();
    QVERIFY(!window.taskBarProgress());
}

void tst_QueueBrowserWindowAbstract::updateService()
{
    TestWindow window;
#ifdef LUM_HAVE_APP_UPDATE
    QVERIFY(window.appUpdateService());
    // As a child of the window, the service is destroyed along with it.
    QCOMPARE(window.appUpdateService()->parent(), &window);
    QVERIFY(window.form()->actionCheck_for_updates->isEnabled());
    // The automatic check is due two seconds after the window was made.
    QVERIFY(Singleton<ORVO_Lumetrav1::CDelayedCall>::instance()->isActive(window.appUpdateService(),
                                                                          "checkUpdate"));
#else
    QVERIFY(window.appUpdateService().isNull());
    QVERIFY(!window.form()->actionCheck_for_updates->isEnabled());
    // Without update support there is no service, yet the call must still return normally; nothing
    // further is checked.
    window.checkAppUpdate();
#endif
}

#ifdef LUM_HAVE_APP_UPDATE
void tst_QueueBrowserWindowAbstract::replyHeldWhileHidden()
{
    TestWindow window;
    int shown = 0;
    QPointer<TestReply> reply = new TestReply(window.appUpdateService(), false, &shown);
    emit window.appUpdateService()->ready(reply);
    // Compared with no event processing in between, so the window must store the reply during the
    // signal itself.
    QCOMPARE(window.pendingUpdateReply(), reply.data());
    // Lets the event loop run, so that a dialog wrongly queued for the hidden window would show up
    // in the count.
    QTest::qWait(50);
    QCOMPARE(shown, 0);
    window.show();
    // The QTRY macros keep processing events until the condition holds or time runs out, so the
    // dialog may open from show() or from a later event.
    QTRY_COMPARE(shown, 1);
    QTRY_VERIFY(!reply);
    QVERIFY(!window.pendingUpdateReply());
}

void tst_QueueBrowserWindowAbstract::forcedReplyShownAtOnce()
{
    TestWindow window;
    int shown = 0;
    QPointer<TestReply> reply = new TestReply(window.appUpdateService(), true, &shown);
    // The test never calls show(): the forced reply alone has to make the window visible.
    emit window.appUpdateService()->ready(reply);
    QTRY_COMPARE(shown, 1);
    QVERIFY(window.isVisible()); // brought to the front for the user's own check
    QTRY_VERIFY(!reply);
}

void tst_QueueBrowserWindowAbstract::unshownReplyIsReplaced()
{
    TestWindow window;
    int firstShown = 0;
    int secondShown = 0;
    QPointer<TestReply> first = new TestReply(window.appUpdateService(), false, &firstShown);
    QPointer<TestReply> second = new TestReply(window.appUpdateService(), false, &secondShown);
    emit window.appUpdateService()->ready(first);
    emit window.appUpdateService()->ready(second);
    QCOMPARE(window.pendingUpdateReply(), second.data());
    // The window is still hidden here, so the first reply is deleted without ever having had its
    // dialog.
    QTRY_VERIFY(!first); // let go of, and not leaked
    window.show();
    QTRY_COMPARE(secondShown, 1);
    // Checked only after the second reply was shown, the moment at which a first one still held
    // would have appeared too.
    QCOMPARE(firstShown, 0);
}

void tst_QueueBrowserWindowAbstract::replyDuringDialogIsDropped()
{
    TestWindow window;
    window.show();
    int firstShown = 0;
    int secondShown = 0;
    QPointer<TestReply> first = new TestReply(window.appUpdateService(), false, &firstShown);
    // Forced on purpose: such a reply is otherwise shown at once, so a count of 0 shows that the
    // open dialog outweighs the forced flag.
    QPointer<TestReply> second = new TestReply(window.appUpdateService(), true, &secondShown);
    // Runs within the first reply's execImpl. Waiting there for the second to vanish proves it is
    // deleted while the first dialog is still open. A failed check returns only from the lambda,
    // so the test body goes on, though the test counts as failed.
    first->duringExec = [&] {
        emit window.appUpdateService()->ready(second);
        QTRY_VERIFY(!second);
    };
    emit window.appUpdateService()->ready(first);
    QTRY_COMPARE(firstShown, 1);
    QTRY_VERIFY(!first);
    // Time for a late dialog to appear. With the pending check below, this separates a dropped
    // reply from one merely postponed.
    QTest::qWait(50);
    QCOMPARE(secondShown, 0);
    QVERIFY(!window.pendingUpdateReply());
}
#endif

// The moc file is included after this because the Q_OBJECT class is declared in this source file
// and not in a header.
LUM_TEST_MAIN(tst_QueueBrowserWindowAbstract)
#include "tst_QueueBrowserWindowAbstract.moc"

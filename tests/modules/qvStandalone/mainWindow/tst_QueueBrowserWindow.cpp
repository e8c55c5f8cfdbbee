// The main window over a real folder: the form, the selection texts, the
// controls during scans and batches, delete, closing while processing, the
// preview page opened from the browser and from its context menu and
// following photos a batch saves under a filter, and a
// whole session from adding a folder through the real saver to the
// "Processing done!" box, the results in the preview and back.
#include "RiVurezaDizev/modules/mixpanelStatisticSender/StatisticsServer.h"
#include "RiVurezaDizev/modules/splittedPicture/graphicScene/GraphicScene.h"
#include "RiVurezaDizev/modules/splittedPicture/graphicView/DescriptionGraphicsView.h"
#include "modules/qvStandalone/Application.h"
#include "modules/qvStandalone/Dialogs/FramelessMessageBox.h"
#include "modules/qvStandalone/FilePreview/FilePreviewContainer.h"
#include "modules/qvStandalone/FilePreview/FilePreviewWidget.h"
#include "modules/qvStandalone/FilePreview/FilePreviewsLayout.h"
#include "modules/qvStandalone/FilePreview/FilmStripView.h"
#include "modules/qvStandalone/FilePreview/FilmStripWidget.h"
#include "modules/qvStandalone/FilePreview/NextPrevButton.h"
#include "modules/qvStandalone/FilePreview/PreviewCompareManager.h"
#include "modules/qvStandalone/FilePreview/PreviewStatisticsHandler.h"
#include "modules/qvStandalone/FilePreview/UiFileViewContainer.h"
#include "modules/qvStandalone/FilePreview/gestures/PreviewGestureManager.h"
#include "modules/qvStandalone/commonUiControls/ProgressLine.h"
#include "modules/qvStandalone/fileModelView/controllers/FileDataSelectionInfoProvider.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"
#include "modules/qvStandalone/localBrowser/LocalDriveController.h"
#include "modules/qvStandalone/mainWindow/BottomToolBar.h"
#include "modules/qvStandalone/mainWindow/FilterWidget.h"
#include "modules/qvStandalone/mainWindow/FolderPathCtrl.h"
#include "modules/qvStandalone/mainWindow/QueueBrowserMessagesManager.h"
#include "modules/qvStandalone/mainWindow/QueueBrowserWindow.h"
#include "modules/qvStandalone/mixpanelStatisticSender/orvoTandemMixpanelStatisticHandler.h"
#include "modules/qvStandalone/processManager/OptimizationOperator.h"
#include "modules/qvStandalone/processManager/ProcessManager.h"

#include "WindowTestSupport.h"
#include "support/DngFixture.h"
#include "support/HttpTestServer.h"
#include "support/TestData.h"
#include "support/TestMain.h"

#include <OrvoCorrectionEngine/Engine.h>
#include <UtilsDllLumetrav1/BigButton.h>
#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/IconTextButton.h>
#include <UtilsDllLumetrav1/Settings.h>

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDialog>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

namespace {
constexpr int kScanTimeoutMs = 60000;
constexpr int kBatchTimeoutMs = 240000;

/// Stands in for the desktop's file manager on a private session bus and
/// records what it was asked to show.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    void ShowItems(const QStringList& uris, const QString&) { shown += uris; }
};

/// Answers the next modal dialog of the given class once it is shown.
void answerNextDialog(const char* className, std::function<void(QDialog*)> answer)
{
    auto* timer = new QTimer;
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, [timer, className, answer] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->inherits(className) || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        answer(dialog);
    });
    timer->start();
}

/// Chooses the entry with the given text in the next context menu.
void chooseInNextMenu(const QString& text, bool* chosen)
{
    auto* timer = new QTimer;
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, [timer, text, chosen] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        for (QAction* action : menu->actions()) {
            if (action->text() == text && action->isEnabled()) {
                *chosen = true;
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        }
        menu->close();
    });
    timer->start();
}

/// The window reaches the statistics handler through the application
/// object; this one takes the handler from the test.
class TestApplication : public CApplication
{
public:
    using CApplication::CApplication;
    void setStatisticsHandler(OrvoTandemMixpanelStatisticHandler* handler) { m_statisticsHandler = handler; }
};

/// A main window that answers whether it has the preview page.
class WindowAskedForPreview : public QWidget
{
    Q_OBJECT
public:
    bool hasPreview = true;
    Q_INVOKABLE bool hasPreviewPage() const { return hasPreview; }
};

QStringList copyRawFiles(const QString& folder, int count)
{
    static const QStringList files{QStringLiteral("raw/Canon_EOS_D30.CRW"),
                                   QStringLiteral("raw/RAW_NIKON_D1.NEF"),
                                   QStringLiteral("raw/Canon_PowerShot_G2_CRW_0304.CRW")};
    return LumTest::copyTestFiles(folder, files.mid(0, count));
}
} // namespace

class tst_QueueBrowserWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void form();
    void minimumSize();
    void largeDesktopFontKeepsTheFilters();
    void emptyGallery();
    void keysStartInTheGrid();
    void spaceWorksTheFocusedControl_data();
    void spaceWorksTheFocusedControl();
    void menuBarKeepsItsKeysFromThePhotos_data();
    void menuBarKeepsItsKeysFromThePhotos();
    void tabOrder_data();
    void tabOrder();
    void selectionTexts_data();
    void selectionTexts();
    void deleteAsksAndRemoves();
    void handOverDuringOptionsStartsNoBatch();
    void scanLocksControls();
    void wholeSession();
    void closeWhileProcessing();
    void scanDuringBatchKeepsPreferencesLocked();
    void batchEndDuringScanKeepsControlsLocked();
    void previewFromBrowser();
    void previewPastRemovedPhoto();
    void leavingPreviewShowsLastPhoto_data();
    void leavingPreviewShowsLastPhoto();
    void previewFollowsSavedResults_data();
    void previewFollowsSavedResults();
    void compareFromContextMenu();
    void longFolderLineKeepsFullPathInTooltip();
    void doneBoxResultsNeedPreviewPage_data();
    void doneBoxResultsNeedPreviewPage();
    void batchFromThePreviewIsNotHeldByTheFilterHint();

private:
    void addFolder(int files);
    FilePreviewContainer* preview() { return child<FilePreviewContainer>("wFilePreviewContainer"); }
    QModelIndex rowOfFile(const QString& fileName);
    QString shownName()
    {
        return QFileInfo(preview()->currentIndex().data(EffectivePathRole).toString()).fileName();
    }
    void leavePreview();
    CLocalDriveController* controller() { return m_window->currentController(); }
    template <typename T> T* child(const char* name) { return m_window->findChild<T*>(QLatin1String(name)); }

    QProcess m_bus;
    QString m_busAddress;
    FakeFileManager m_fileManager;
    LumTest::HttpTestServer* m_server = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CQueueBrowserWindow> m_window;
    std::unique_ptr<OrvoTandemMixpanelStatisticHandler> m_statistics;
};

void tst_QueueBrowserWindow::initTestCase()
{
    // The engine without the optical modules list: with it, the window would
    // open its modules dialog at the end of each scan of the test raws (what
    // tst_QueueBrowserWindowModules covers).
    QVERIFY(Orvo::Engine::Initialize(Orvo::Engine::Configuration()));
    qRegisterMetaType<ImageSaveResult>("ImageSaveResult");
    // "Go to Explorer" talks to the file manager on the session bus: give it
    // a private bus with a stand-in file manager.
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (!daemon.isEmpty()) {
        m_bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--print-address"),
                             QStringLiteral("--nofork")});
        QVERIFY(m_bus.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 10000);
        m_busAddress = QString::fromUtf8(m_bus.readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.toUtf8());
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &m_fileManager,
                                   QDBusConnection::ExportAllSlots));
    } else {
        // Nothing may open a real file manager from a test.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    }
    m_server = new LumTest::HttpTestServer(this);
    QVERIFY(m_server->start());
    m_server->setDefaultReply(LumTest::HttpTestServer::Reply::ok("1"));
    // Fast processing for the session test.
    ORVO_Lumetrav1::CSettings().setValue(QStringLiteral("ProcessingOptionDefault"), 0);
}

void tst_QueueBrowserWindow::cleanupTestCase()
{
    if (m_bus.state() == QProcess::Running) {
        m_bus.terminate();
        m_bus.waitForFinished(5000);
    }
}

void tst_QueueBrowserWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(LumTest::openMainWindow(m_window));
}

void tst_QueueBrowserWindow::cleanup()
{
    QTRY_VERIFY_WITH_TIMEOUT(!Singleton<CProcessManager>::instance()->isProcessingInprogress(),
                             kBatchTimeoutMs);
    m_window.reset();
    // Preview loaders of the page may still run; they must end while the
    // application object is whole.
    QThreadPool::globalInstance()->waitForDone();
    m_statistics.reset();
    LumTest::disableStatistics();
    m_dir.reset();
}

void tst_QueueBrowserWindow::addFolder(int files)
{
    QCOMPARE(copyRawFiles(m_dir->path(), files).size(), files);
    QVERIFY(m_window->addFilesFromUrls({QUrl::fromLocalFile(m_dir->path())}));
    QTRY_VERIFY_WITH_TIMEOUT(controller()->itemCount() == files && !controller()->isScanning(),
                             kScanTimeoutMs);
}

QModelIndex tst_QueueBrowserWindow::rowOfFile(const QString& fileName)
{
    const QAbstractItemModel* model = controller()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        const CAbstractFileItemPtr item = index.data(FileItemRole).value<CAbstractFileItemPtr>();
        if (item && QFileInfo(item->attribute(faSourcePath).toString()).fileName() == fileName)
            return index;
    }
    return QModelIndex();
}

void tst_QueueBrowserWindow::leavePreview()
{
    // Escape is a shortcut of the active window; after a context menu the
    // window is active again only once the platform says so.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTRY_VERIFY(!m_window->isModePreview());
    QCOMPARE(child<QStackedWidget>("mainStackedWidget")->currentWidget(), child<QWidget>("wQBrowserPage"));
    QVERIFY(m_window->spaceShortcut());
    QVERIFY(!preview()->filmStrip()->view()->model());
    QVERIFY(!preview()->gestureManager()->isEnabled());
}

void tst_QueueBrowserWindow::form()
{
    for (const char* name :
         {"actionPreferences", "actionCheck_for_updates", "actionOnlineUserGuide", "actionHelp",
          "actionAbout", "actionQuit", "actionOnboarding", "actionKeyboardShortcuts"})
        QVERIFY2(child<QAction>(name), name);
    for (const char* name :
         {"mainWidget",         "mainStackedWidget",       "wQBrowserPage",           "toolBar",
          "wLeftToolBar",       "pbLocalDiskMode",         "swFileModeStackedWidget", "wLocalDrivePage",
          "wLocalDriveToolBar", "pbBrowseLocalDisk",       "pbClearTumbnails",        "lLocalDrivePath",
          "localDriveWidget",   "bottomToolBar",           "wFilePreviewPage",        "wFilePreviewContainer",
          "theImportButton",    "displayCafModulesButton", "theExportButton",         "viewInFinderButton",
          "selectButton"})
        QVERIFY2(child<QWidget>(name), name);
    QCOMPARE(m_window->objectName(), QStringLiteral("CQueueBrowserWindow"));
    QCOMPARE(child<QAction>("actionQuit")->text(), QStringLiteral("Exit"));
    QCOMPARE(child<QAction>("actionQuit")->shortcut(), QKeySequence(QStringLiteral("Alt+F4")));
    QCOMPARE(child<QAction>("actionPreferences")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+P")));
    QCOMPARE(child<QAction>("actionOnlineUserGuide")->text(),
             QStringLiteral("Orvo Lumetra Online User Guide"));
    QCOMPARE(child<QPushButton>("pbBrowseLocalDisk")->text(), QStringLiteral("Add photos"));
    QCOMPARE(child<QPushButton>("pbClearTumbnails")->text(), QStringLiteral("Clear tumbnails"));
    QCOMPARE(child<QMenu>("menu_File")->title(), QStringLiteral("&File"));
    QCOMPARE(child<QMenu>("menuHelp")->title(), QStringLiteral("&Help"));
    QCOMPARE(child<ORVO_Lumetrav1::CBigButton>("theImportButton")->text(), QStringLiteral("Process photos"));
    QCOMPARE(child<ORVO_Lumetrav1::CIconTextButton>("viewInFinderButton")->text(),
             QStringLiteral("Display in Explorer"));
    QCOMPARE(child<ORVO_Lumetrav1::CIconTextButton>("theExportButton")->text(),
             QStringLiteral("Export to..."));
    QTRY_COMPARE(m_window->windowTitle(), QStringLiteral("Orvo Lumetra 1.0"));
    QVERIFY(!child<QWidget>("wLeftToolBar")->isVisible());
    QCOMPARE(child<QStackedWidget>("mainStackedWidget")->currentWidget(), child<QWidget>("wQBrowserPage"));
    QCOMPARE(child<QWidget>("bottomToolBar")->height(), 80);
    QCOMPARE(child<QWidget>("toolBar")->height(), 92);
    QVERIFY(m_window->spaceShortcut());
    QVERIFY(!m_window->isModePreview());
    QCOMPARE(child<FolderPathCtrl>("lLocalDrivePath")->text(), QStringLiteral("No path defined"));
    // Without the crash-test flag there is no crash action.
    QVERIFY(!child<QAction>("actionCrash"));
}

void tst_QueueBrowserWindow::minimumSize()
{
    // Device-independent pixels, whatever density the screen reports.
    const QSize expected(1209, 470);
    QCOMPARE(CQueueBrowserWindow::minimumWindowSize(), expected);
    QCOMPARE(m_window->minimumSize(), expected);
    QCOMPARE(m_window->minimumSizeHint(), expected);

    // At its smallest the tool bar still keeps its buttons off both edges.
    m_window->showNormal();
    m_window->resize(expected);
    QWidget* toolBar = child<QWidget>("toolBar");
    QTRY_COMPARE(toolBar->width(), expected.width());
    QTRY_COMPARE(child<QWidget>("theImportButton")->geometry().left(), 21);
    QTRY_COMPARE(child<QWidget>("theExportButton")->geometry().right(), toolBar->width() - 1 - 21);
}

// A desktop font of 18 points must not squeeze the filters between the tool
// bar's buttons at the window's smallest width.
void tst_QueueBrowserWindow::largeDesktopFontKeepsTheFilters()
{
    const QFont before = QApplication::font();
    const auto restore = qScopeGuard([&] { QApplication::setFont(before); });
    QFont large = before;
    large.setPixelSize(24);
    QApplication::setFont(large);
    QVERIFY(LumTest::openMainWindow(m_window));
    m_window->showNormal();
    m_window->resize(CQueueBrowserWindow::minimumWindowSize());
    QTRY_COMPARE(child<QWidget>("toolBar")->width(), CQueueBrowserWindow::minimumWindowSize().width());
    const QList<QCheckBox*> filters = m_window->localDriveFilter()->findChildren<QCheckBox*>();
    QVERIFY(!filters.isEmpty());
    for (const QCheckBox* box : filters)
        QVERIFY2(box->width() >= box->sizeHint().width(), qPrintable(box->text()));
}

void tst_QueueBrowserWindow::emptyGallery()
{
    QTRY_COMPARE(m_window->localDriveFilter()->selectionText(), QStringLiteral("0 of 0 selected"));
    QTRY_VERIFY(!child<QWidget>("selectButton")->isEnabled());
    QVERIFY(!child<QWidget>("pbClearTumbnails")->isEnabled());
    QVERIFY(!child<QWidget>("theImportButton")->isEnabled());
    QVERIFY(!child<QWidget>("displayCafModulesButton")->isEnabled());
}

// The arrows move in the grid from the start, not through the tool bar: the
// window comes up before the scan of the photos it was started with.
void tst_QueueBrowserWindow::keysStartInTheGrid()
{
    LUM_REQUIRE_TESTDATA();
    auto* grid = static_cast<QWidget*>(controller()->view());
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QCOMPARE(QApplication::focusWidget(), grid);
    addFolder(2);
    QCOMPARE(QApplication::focusWidget(), grid);
}

void tst_QueueBrowserWindow::menuBarKeepsItsKeysFromThePhotos_data()
{
    QTest::addColumn<bool>("inPreview");
    QTest::addColumn<bool>("menuOpen");
    QTest::addColumn<int>("key");
    QTest::newRow("preview, menu open, Left") << true << true << int(Qt::Key_Left);
    QTest::newRow("preview, menu open, Right") << true << true << int(Qt::Key_Right);
    QTest::newRow("preview, bar after Alt, Left") << true << false << int(Qt::Key_Left);
    QTest::newRow("preview, bar after Alt, Down") << true << false << int(Qt::Key_Down);
    QTest::newRow("browser, bar after Alt, Space") << false << false << int(Qt::Key_Space);
}

// While the menu bar is worked by the keyboard, with one of its menus open or
// highlighted after a tap of Alt, its keys move through the menus: they
// neither step the preview behind it nor open the preview.
void tst_QueueBrowserWindow::menuBarKeepsItsKeysFromThePhotos()
{
    LUM_REQUIRE_TESTDATA();
    QFETCH(bool, inPreview);
    QFETCH(bool, menuOpen);
    QFETCH(int, key);
    addFolder(2);
    controller()->selectAll(true);
    QTRY_COMPARE(controller()->selectedItemCount(), 2);
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    FilePreviewContainer* page = preview();
    if (inPreview) {
        controller()->view()->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(controller()->view(), Qt::Key_Space);
        QTRY_VERIFY(m_window->isModePreview());
    }
    const QModelIndex shown = page->currentIndex();
    const bool stripShown = page->isFilmStripFolded();
    auto* bar = child<QMenuBar>("menuBar");
    QVERIFY(bar);
    QAction* before = nullptr;
    QWidget* target = nullptr;
    if (menuOpen) {
        QTest::keyClick(m_window.get(), Qt::Key_H, Qt::AltModifier);
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        target = QApplication::activePopupWidget();
    } else {
        QTest::keyClick(m_window.get(), Qt::Key_Alt);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(bar));
        target = bar;
    }
    before = bar->activeAction();
    QVERIFY(before);

    QTest::keyClick(target, Qt::Key(key));
    QCOMPARE(m_window->isModePreview(), inPreview);
    QCOMPARE(page->currentIndex(), shown);
    QCOMPARE(page->isFilmStripFolded(), stripShown);
    // The bar moved to the other menu, or opened the highlighted one.
    if (key == Qt::Key_Left || key == Qt::Key_Right)
        QTRY_VERIFY(bar->activeAction() != before);
    else
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
    // Escape closes the menu, then leaves the bar's keyboard mode; the
    // offscreen platform leaves a closed menu the active window.
    for (int i = 0; i < 2 && QApplication::activePopupWidget(); ++i)
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    QVERIFY(!QApplication::activePopupWidget());
    QApplication::setActiveWindow(m_window.get());
    for (int i = 0; i < 2 && QApplication::focusWidget() == bar; ++i)
        QTest::keyClick(bar, Qt::Key_Escape);
    QVERIFY(QApplication::focusWidget() != bar);
    if (inPreview)
        leavePreview();
}

void tst_QueueBrowserWindow::spaceWorksTheFocusedControl_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("Add photos") << "pbBrowseLocalDisk";
    QTest::newRow("Clear tumbnails") << "pbClearTumbnails";
    QTest::newRow("filter box") << "filter";
    QTest::newRow("grid") << "grid";
}

// Space on a focused tool-bar button or filter box works that control, with
// photos selected; in the grid it opens the preview on the selection.
void tst_QueueBrowserWindow::spaceWorksTheFocusedControl()
{
    LUM_REQUIRE_TESTDATA();
    QFETCH(QString, control);
    addFolder(2);
    controller()->selectAll(true);
    QTRY_COMPARE(controller()->selectedItemCount(), 2);
    QAbstractButton* button = nullptr;
    if (control == QLatin1String("filter")) {
        button = m_window->localDriveFilter()->filterBoxes().value(0);
    } else if (control != QLatin1String("grid")) {
        button = child<QAbstractButton>(qPrintable(control));
        // What the button starts (a folder chooser, clearing) is not the point here.
        QVERIFY(button && QObject::disconnect(button, &QAbstractButton::clicked, controller(), nullptr));
    }
    QWidget* focus = button ? static_cast<QWidget*>(button) : controller()->view();
    QVERIFY(focus);
    QTRY_VERIFY(focus->isEnabled());
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    focus->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), focus);

    if (!button) {
        QTest::keyClick(focus, Qt::Key_Space);
        QTRY_VERIFY(m_window->isModePreview());
        leavePreview();
        return;
    }
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::keyClick(focus, Qt::Key_Space);
    QVERIFY(!m_window->isModePreview());
    QTRY_COMPARE(clicked.count(), 1);
    // Once: a button pressed for show clicks again when its 100 ms run out; the
    // wait only gives such a second click its chance, a slow machine cannot fail it.
    QTRY_VERIFY(!button->isDown());
    QTest::qWait(300);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(button->isChecked(), button->isCheckable());
}

void tst_QueueBrowserWindow::tabOrder_data()
{
    QTest::addColumn<bool>("backwards");
    QTest::newRow("Tab") << false;
    QTest::newRow("Shift+Tab") << true;
}

// With photos in the grid, Tab goes from the grid through the filter boxes
// to the tool-bar buttons and back to the grid; Shift+Tab the other way.
void tst_QueueBrowserWindow::tabOrder()
{
    LUM_REQUIRE_TESTDATA();
    QFETCH(bool, backwards);
    addFolder(2);
    QWidget* grid = controller()->view();
    QTRY_VERIFY(child<QWidget>("pbClearTumbnails")->isEnabled());
    QVERIFY(m_window->localDriveFilter()->isEnabled());
    const auto name = [grid](QWidget* widget) {
        if (widget == grid)
            return QStringLiteral("grid");
        auto* button = qobject_cast<QAbstractButton*>(widget);
        return button ? button->text() : widget ? widget->objectName() : QStringLiteral("none");
    };
    QStringList expected;
    for (QCheckBox* box : m_window->localDriveFilter()->filterBoxes())
        expected << box->text();
    QVERIFY(!expected.isEmpty());
    expected << QStringLiteral("Add photos") << QStringLiteral("Clear tumbnails");
    if (backwards)
        std::reverse(expected.begin(), expected.end());
    expected << QStringLiteral("grid");
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    grid->setFocus();
    QStringList reached;
    for (int i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                        backwards ? Qt::ShiftModifier : Qt::NoModifier);
        reached << name(QApplication::focusWidget());
    }
    QCOMPARE(reached, expected);
}

void tst_QueueBrowserWindow::selectionTexts_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("button");
    QTest::newRow("none") << 0 << "0 of 3 selected"
                          << "Select all";
    QTest::newRow("one") << 1 << "1 of 3 selected"
                         << "Unselect all";
    QTest::newRow("two") << 2 << "2 of 3 selected"
                         << "Unselect all";
    QTest::newRow("all") << 3 << "3 of 3 selected"
                         << "Unselect all";
}

void tst_QueueBrowserWindow::selectionTexts()
{
    LUM_REQUIRE_TESTDATA();
    QFETCH(int, selected);
    addFolder(3);
    controller()->selectAll(false);
    const QModelIndexList rows = [this] {
        QModelIndexList items;
        controller()->selectAll(true);
        items = controller()->selectedIndexes();
        controller()->selectAll(false);
        return items;
    }();
    QCOMPARE(rows.size(), 3);
    for (int i = 0; i < selected; ++i)
        controller()->setSelected(true, rows[i]);
    QFETCH(QString, text);
    QFETCH(QString, button);
    QTRY_COMPARE(m_window->localDriveFilter()->selectionText(), text);
    QTRY_COMPARE(child<ORVO_Lumetrav1::CIconTextButton>("selectButton")->text(), button);
    // The actions on the selection are offered only when photos are selected.
    for (const char* name : {"theImportButton", "theExportButton", "viewInFinderButton"})
        QTRY_COMPARE_WITH_TIMEOUT(child<QWidget>(name)->isEnabled(), selected > 0, 2000);
}

void tst_QueueBrowserWindow::deleteAsksAndRemoves()
{
    LUM_REQUIRE_TESTDATA();
    addFolder(3);
    controller()->selectAll(false);
    QTest::keyClick(m_window.get(), Qt::Key_Delete); // nothing selected: nothing asked
    QCOMPARE(controller()->itemCount(), 3);
    // A folder handed over while the question is open is scanned, and its
    // end selects the new photos: the confirmed removal of one photo must not
    // take them, so nothing is removed until the user asks again.
    controller()->setSelected(true, controller()->model()->index(1, 0));
    QCOMPARE(controller()->selectedItemCount(), 1);
    QTemporaryDir second;
    QCOMPARE(copyRawFiles(second.path(), 2).size(), 2);
    answerNextDialog("CRemovePhotosDialog", [&](QDialog* dialog) {
        m_window->addFilesFromUrls({QUrl::fromLocalFile(second.path())});
        const bool settled = QTest::qWaitFor(
            [&] { return controller()->itemCount() == 5 && !controller()->isScanning(); }, kScanTimeoutMs);
        QVERIFY(settled);
        dialog->accept();
    });
    QTest::keyClick(m_window.get(), Qt::Key_Delete);
    QTRY_COMPARE(controller()->itemCount(), 5);
    QTest::qWait(100);
    QCOMPARE(controller()->itemCount(), 5);
    // Delete while a scan runs asks nothing and removes nothing.
    controller()->selectAll(true);
    QTemporaryDir third;
    QCOMPARE(copyRawFiles(third.path(), 1).size(), 1);
    int asked = 0;
    answerNextDialog("CRemovePhotosDialog", [&](QDialog* dialog) {
        ++asked;
        dialog->accept();
    });
    bool pressed = false;
    const QMetaObject::Connection watch =
        connect(controller(), &CFileDataModelController::scanStarting, this, [&] {
            QVERIFY(controller()->isScanning());
            QTest::keyClick(m_window.get(), Qt::Key_Delete);
            pressed = true;
        });
    QVERIFY(m_window->addFilesFromUrls({QUrl::fromLocalFile(third.path())}));
    QTRY_VERIFY(pressed);
    disconnect(watch);
    QTRY_VERIFY_WITH_TIMEOUT(controller()->itemCount() == 6 && !controller()->isScanning(), kScanTimeoutMs);
    QCOMPARE(asked, 0);
    // Once settled, Delete asks and removes the selection.
    controller()->selectAll(true);
    QTest::keyClick(m_window.get(), Qt::Key_Delete);
    QCOMPARE(asked, 1);
    QTRY_COMPARE(controller()->itemCount(), 0);
    QTRY_COMPARE(m_window->localDriveFilter()->selectionText(), QStringLiteral("0 of 0 selected"));
    for (const QString& file : QDir(m_dir->path()).entryList(QDir::Files))
        QVERIFY(QFile::exists(m_dir->filePath(file))); // removed from the browser only
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 3);
    QCOMPARE(QDir(second.path()).entryList(QDir::Files).size(), 2);
}

void tst_QueueBrowserWindow::handOverDuringOptionsStartsNoBatch()
{
    LUM_REQUIRE_TESTDATA();
    addFolder(1);
    controller()->selectAll(true);
    QTRY_VERIFY(child<QWidget>("theImportButton")->isEnabled());
    // Photos handed over by a later launch while the options are open end up
    // selected: a batch of the one photo counted would leave them selected
    // but unprocessed, so nothing starts until the user asks again.
    QTemporaryDir second;
    QCOMPARE(copyRawFiles(second.path(), 2).size(), 2);
    answerNextDialog("CImportConfig", [&](QDialog* dialog) {
        m_window->addFilesFromUrls({QUrl::fromLocalFile(second.path())});
        const bool settled = QTest::qWaitFor(
            [&] { return controller()->itemCount() == 3 && !controller()->isScanning(); }, kScanTimeoutMs);
        QVERIFY(settled);
        QCOMPARE(controller()->selectedItemCount(), 3);
        dialog->accept();
    });
    QTest::mouseClick(child<QWidget>("theImportButton"), Qt::LeftButton);
    QTest::qWait(100);
    QVERIFY(!Singleton<CProcessManager>::instance()->isProcessingInprogress());
    QVERIFY(!child<BottomToolBar>("bottomToolBar")->processingLine());
    QCOMPARE(m_window->localDriveFilter()->selectionText(), QStringLiteral("3 of 3 selected"));
}

void tst_QueueBrowserWindow::scanLocksControls()
{
    LUM_REQUIRE_TESTDATA();
    addFolder(1);
    // Only the unprocessed photos are wanted: the filter stays through the
    // next scan, since photos match it.
    m_window->localDriveFilter()->filterBoxes()[1]->setChecked(true);
    QCOMPARE(int(m_window->localDriveFilter()->checkedFilters()), 4);
    QTemporaryDir second;
    QCOMPARE(copyRawFiles(second.path(), 2).size(), 2);
    // The controls as they are once the window has seen the scan start.
    bool scanStarted = false;
    bool browseEnabled = true, selectEnabled = true, filterEnabled = true, drops = true;
    const QMetaObject::Connection watch =
        connect(controller(), &CFileDataModelController::scanStarting, this, [&] {
            scanStarted = true;
            browseEnabled = child<QWidget>("pbBrowseLocalDisk")->isEnabled();
            selectEnabled = child<QWidget>("selectButton")->isEnabled();
            filterEnabled = m_window->localDriveFilter()->isEnabled();
            drops = m_window->acceptDrops();
        });
    QVERIFY(m_window->addFilesFromUrls({QUrl::fromLocalFile(second.path())}));
    QTRY_VERIFY(scanStarted);
    disconnect(watch);
    QVERIFY(!browseEnabled);
    QVERIFY(!selectEnabled);
    QVERIFY(!filterEnabled);
    QVERIFY(!drops);
    QTRY_VERIFY_WITH_TIMEOUT(!controller()->isScanning(), kScanTimeoutMs);
    QTRY_VERIFY(child<QWidget>("pbBrowseLocalDisk")->isEnabled());
    QVERIFY(m_window->localDriveFilter()->isEnabled());
    QCOMPARE(int(m_window->localDriveFilter()->checkedFilters()), 4);
    QVERIFY(m_window->acceptDrops());
    QTRY_COMPARE(controller()->itemCount(), 3);
    // Photos from two folders: the label says so and is no link.
    QTRY_COMPARE(child<FolderPathCtrl>("lLocalDrivePath")->text(), QStringLiteral("Multiple paths"));
    // Clearing the gallery leaves nothing to filter: the filter is cleared
    // and the bar greyed.
    QTRY_VERIFY(child<QWidget>("pbClearTumbnails")->isEnabled());
    QTest::mouseClick(child<QWidget>("pbClearTumbnails"), Qt::LeftButton);
    QTRY_COMPARE(controller()->itemCount(), 0);
    QCOMPARE(int(m_window->localDriveFilter()->checkedFilters()), 0);
    QVERIFY(!m_window->localDriveFilter()->isEnabled());
    QTRY_VERIFY(!child<QWidget>("pbClearTumbnails")->isEnabled());
}

void tst_QueueBrowserWindow::wholeSession()
{
    LUM_REQUIRE_TESTDATA();
    // The window and the preview report to a statistics handler that sends
    // to a local server.
    LumTest::enableStatistics(*m_server);
    m_statistics =
        std::make_unique<OrvoTandemMixpanelStatisticHandler>(QStringLiteral("appFinished"), nullptr, nullptr);
    static_cast<TestApplication*>(qApp)->setStatisticsHandler(m_statistics.get());
    preview()->statistics()->setStatisticHandler(m_statistics.get());
    addFolder(3);
    // The photos are grouped under their day.
    const QAbstractItemModel* model = controller()->viewFilter();
    int headers = 0;
    for (int row = 0; row < model->rowCount(); ++row)
        headers += model->index(row, 0).data(HeaderRowRole).toBool() ? 1 : 0;
    QVERIFY(headers >= 1);
    QCOMPARE(child<FolderPathCtrl>("lLocalDrivePath")->linkTarget(), QDir::toNativeSeparators(m_dir->path()));

    controller()->selectAll(false);
    QTRY_VERIFY(controller()->selectedItems().isEmpty());
    QTRY_VERIFY(child<QWidget>("selectButton")->isEnabled());
    QTest::mouseClick(child<QWidget>("selectButton"), Qt::LeftButton);
    QTRY_COMPARE(m_window->localDriveFilter()->selectionText(), QStringLiteral("3 of 3 selected"));
    QTRY_VERIFY(child<QWidget>("theImportButton")->isEnabled());

    // The options dialog opens on the stored mode (HQ here) and DNG.
    int dialogs = 0;
    answerNextDialog("CImportConfig", [&dialogs](QDialog* dialog) {
        ++dialogs;
        dialog->accept();
    });
    QTest::mouseClick(child<QWidget>("theImportButton"), Qt::LeftButton);
    QCOMPARE(dialogs, 1);
    BottomToolBar* bar = child<BottomToolBar>("bottomToolBar");
    QVERIFY(bar->processingLine());
    QVERIFY(!child<QWidget>("theImportButton")->isEnabled());
    QVERIFY(!child<QWidget>("pbBrowseLocalDisk")->isEnabled());
    QVERIFY(!m_window->acceptDrops());
    QVERIFY(!child<QAction>("actionPreferences")->isEnabled());

    // The done box comes when the batch is over; it runs its own event
    // loop, so it is answered from inside: "View results".
    QString progressText;
    int lineState = -1;
    bool viewResultsEnabled = false;
    bool answered = false;
    answerNextDialog("FramelessMessageBox", [&](QDialog* dialog) {
        auto* box = static_cast<FramelessMessageBox*>(dialog);
        progressText = bar->processingLine()->progressText();
        lineState = bar->processingLineState();
        if (QWidget* results = box->button(FramelessMessageBoxButtonRole::ViewResultsRole)) {
            viewResultsEnabled = results->isEnabled();
            QTest::mouseClick(results, Qt::LeftButton);
        }
        answered = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(answered, kBatchTimeoutMs);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(progressText, QStringLiteral("Optimized 3 of 3"));
    QCOMPARE(lineState, 4);
    QVERIFY(viewResultsEnabled);

    // Every photo has its DNG beside it and shows it as its buddy.
    CProcessManager* manager = Singleton<CProcessManager>::instance();
    QCOMPARE(manager->successCount(), 3);
    QStringList outputs;
    for (const CAbstractFileItemPtr& item : manager->batch().items) {
        const QString output = item->attribute(faProcessedPath).toString();
        QVERIFY2(QFileInfo(output).isFile(), qPrintable(output));
        QCOMPARE(QFileInfo(output).suffix().toLower(), QStringLiteral("dng"));
        outputs << output;
        const QModelIndex row = controller()->indexOfItem(item);
        QVERIFY(row.isValid());
        QTRY_VERIFY(row.data(HasBuddyRole).toBool());
    }

    // The results: the batch's first photo, its output against its original
    // in the split view.
    FilePreviewContainer* page = preview();
    QTRY_VERIFY(m_window->isModePreview());
    QVERIFY(!m_window->spaceShortcut());
    const CAbstractFileItemPtr first = manager->batch().items.first();
    QCOMPARE(page->currentIndex().data(FileItemRole).value<CAbstractFileItemPtr>(), first);
    QCOMPARE(page->currentIndex().data(EffectivePathRole).toString(),
             first->attribute(faProcessedPath).toString());
    QCOMPARE(page->trigger(), IPreviewInterface::ResultsAfterProcessing);
    QVERIFY(page->isSplitViewOn());
    QCOMPARE(page->statistics()->splitMethod(), 1);
    QCOMPARE(page->form()->filePreviewSelectionLabel->text(), m_window->localDriveFilter()->selectionText());
    QCOMPARE(page->filmStrip()->view()->model(),
             static_cast<QAbstractItemModel*>(controller()->filmStripFilter()));
    QVERIFY(page->gestureManager()->isEnabled());
    CFilePreviewWidget* pane = page->panes()->currentPane();
    QTRY_COMPARE_WITH_TIMEOUT(page->compareManager()->state(), int(PreviewCompareManager::Loaded),
                              kScanTimeoutMs);
    QTRY_VERIFY(!pane->beforeScene()->pixmap().isNull());
    QTRY_VERIFY_WITH_TIMEOUT(pane->previewState() >= CFilePreviewWidget::FullPreviewShown, kScanTimeoutMs);

    // Split off (reported), then the original held by the compare button.
    QTest::mouseClick(page->form()->splitViewButton, Qt::LeftButton);
    QVERIFY(!page->isSplitViewOn());
    QVERIFY(page->statistics()->splitSent());
    QTest::mousePress(page->form()->compareButton, Qt::LeftButton);
    QVERIFY(page->isToggleViewActive());
    QCOMPARE(pane->singleView()->scene(), static_cast<QGraphicsScene*>(pane->beforeScene()));
    QTest::mouseRelease(page->form()->compareButton, Qt::LeftButton);
    QVERIFY(!page->isToggleViewActive());
    QCOMPARE(pane->singleView()->scene(), static_cast<QGraphicsScene*>(pane->afterScene()));
    // Both comparisons reached the statistics service.
    auto events = [this](const QString& name) {
        QList<QJsonObject> found;
        for (const LumTest::HttpTestServer::Request& request : m_server->requests()) {
            const QJsonObject object = LumTest::eventObject(request);
            if (object.value(QStringLiteral("event")).toString() == name)
                found << object.value(QStringLiteral("properties")).toObject();
        }
        return found;
    };
    auto event = [&events](const QString& name) {
        const QList<QJsonObject> found = events(name);
        return found.isEmpty() ? QJsonObject() : found.first();
    };
    QTRY_VERIFY(!event(QStringLiteral("Slide comparison")).isEmpty());
    QCOMPARE(event(QStringLiteral("Slide comparison")).value(QStringLiteral("Method")).toString(),
             QStringLiteral("End of processing"));
    QCOMPARE(event(QStringLiteral("Slide comparison")).value(QStringLiteral("Slider moved")).toInt(-1), 0);
    QTRY_VERIFY(!event(QStringLiteral("Toggle comparison")).isEmpty());
    QCOMPARE(event(QStringLiteral("Toggle comparison")).value(QStringLiteral("Method")).toString(),
             QStringLiteral("Button"));

    // A step by key and one back by the arrow button.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    const QModelIndex start = page->currentIndex();
    const QModelIndex next = controller()->nextItemIndex(start);
    if (next.isValid()) {
        QTest::keyClick(m_window.get(), Qt::Key_Right);
        QCOMPARE(page->currentIndex(), next);
        page->prevButton()->button()->click();
    } else {
        QTest::keyClick(m_window.get(), Qt::Key_Left);
        QCOMPARE(page->currentIndex(), controller()->previousItemIndex(start));
        page->nextButton()->button()->click();
    }
    QCOMPARE(page->currentIndex(), start);
    QCOMPARE(page->trigger(), IPreviewInterface::NavigationInPreview);

    // Escape: back in the browser, where the filter hint waits once.
    bool hinted = false;
    answerNextDialog("ORVO_Lumetrav1::CMessageBox", [&hinted, this](QDialog* dialog) {
        hinted = dialog->windowTitle() == m_window->windowTitle();
        if (auto* never = dialog->findChild<QCheckBox*>())
            never->setChecked(true);
        dialog->accept();
    });
    leavePreview();
    QTRY_VERIFY(hinted);
    QTRY_VERIFY(!QApplication::activeModalWidget());

    // The done box again: "Go to Explorer" shows the outputs selected in the
    // file manager.
    bool explored = false;
    answerNextDialog("FramelessMessageBox", [&explored](QDialog* dialog) {
        auto* box = static_cast<FramelessMessageBox*>(dialog);
        if (QWidget* shell = box->button(FramelessMessageBoxButtonRole::ShowInShellRole))
            QTest::mouseClick(shell, Qt::LeftButton);
        explored = true;
    });
    QMetaObject::invokeMethod(CQueueBrowserMessagesManager::forProcessManager(manager),
                              "showOptimizationDoneDialog", Qt::QueuedConnection);
    QTRY_VERIFY(explored);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    if (!m_busAddress.isEmpty()) {
        QTRY_COMPARE(m_fileManager.shown.size(), 3);
        for (const QString& output : outputs)
            QVERIFY(m_fileManager.shown.contains(QUrl::fromLocalFile(output).toString()));
    }
    const QString viewInFinder = QStringLiteral("View in Finder");
    QTRY_COMPARE(events(viewInFinder).size(), 1);
    // "Export to ..." hands over the batch's outputs too, not what the grid
    // has selected since.
    controller()->selectAll(false);
    QTRY_VERIFY(controller()->selectedItems().isEmpty());
    QString exportTitle;
    bool unprocessedNamed = true;
    answerNextDialog("FramelessMessageBox", [&](QDialog* dialog) {
        auto* box = static_cast<FramelessMessageBox*>(dialog);
        if (QWidget* exportButton = box->button(FramelessMessageBoxButtonRole::ExportRole))
            QTest::mouseClick(exportButton, Qt::LeftButton);
        answerNextDialog("ExportToApplicationDlg", [&](QDialog* exportDialog) {
            exportTitle = exportDialog->findChild<QLabel*>("exportNPhotosLabel")->text();
            unprocessedNamed =
                exportDialog->findChild<QWidget*>("unprocessedImageWidget")->isVisibleTo(exportDialog);
            exportDialog->reject();
        });
    });
    QMetaObject::invokeMethod(CQueueBrowserMessagesManager::forProcessManager(manager),
                              "showOptimizationDoneDialog", Qt::QueuedConnection);
    QTRY_VERIFY(!exportTitle.isEmpty());
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY2(exportTitle.contains(QLatin1Char('3')), qPrintable(exportTitle));
    QVERIFY(!unprocessedNamed);
    // The show-in-Explorer button does the same for the selection; both
    // are reported with the spread of the files shown, all in one folder.
    controller()->selectAll(true);
    QTRY_COMPARE(m_window->localDriveFilter()->selectionText(), QStringLiteral("3 of 3 selected"));
    QTRY_VERIFY(child<QWidget>("viewInFinderButton")->isEnabled());
    QTest::mouseClick(child<QWidget>("viewInFinderButton"), Qt::LeftButton);
    if (!m_busAddress.isEmpty())
        QTRY_COMPARE(m_fileManager.shown.size(), 6);
    QTRY_COMPARE(events(viewInFinder).size(), 2);
    const QString outputFolder = QFileInfo(outputs.first()).absolutePath();
    const int depth = QDir::cleanPath(outputFolder).split(QLatin1Char('/'), Qt::SkipEmptyParts).size();
    const QStringList methods{QStringLiteral("End of processing"), QStringLiteral("Button")};
    const QList<QJsonObject> shownEvents = events(viewInFinder);
    for (int i = 0; i < methods.size(); ++i) {
        const QJsonObject properties = shownEvents[i];
        QCOMPARE(properties.value(QStringLiteral("Method")).toString(), methods[i]);
        QCOMPARE(properties.value(QStringLiteral("Number of items")).toInt(-1), 3);
        QCOMPARE(properties.value(QStringLiteral("Number of viewable files")).toInt(-1), 3);
        QCOMPARE(properties.value(QStringLiteral("Different folders")).toInt(-1), 1);
        QCOMPARE(properties.value(QStringLiteral("Different disks")).toInt(-1), 1);
        QCOMPARE(properties.value(QStringLiteral("Parent folder depth")).toInt(-1), depth);
        QCOMPARE(properties.value(QStringLiteral("Tab name")).toString(), QStringLiteral("Local disk"));
        QCOMPARE(properties.value(QStringLiteral("Active view")).toString(), QStringLiteral("Queue Browser"));
    }
    // The controls are back.
    QTRY_VERIFY(child<QWidget>("pbBrowseLocalDisk")->isEnabled());
    QVERIFY(m_window->acceptDrops());
    QVERIFY(child<QAction>("actionPreferences")->isEnabled());
}

void tst_QueueBrowserWindow::closeWhileProcessing()
{
    LUM_REQUIRE_TESTDATA();
    addFolder(1);
    controller()->selectAll(true);
    answerNextDialog("CImportConfig", [](QDialog* dialog) { dialog->accept(); });
    QTest::mouseClick(child<QWidget>("theImportButton"), Qt::LeftButton);
    if (!Singleton<CProcessManager>::instance()->isProcessingInprogress())
        QSKIP("The batch ended before the window could be closed");
    // "No" keeps the window and the batch.
    answerNextDialog("ORVO_Lumetrav1::CMessageBox", [](QDialog* dialog) { dialog->reject(); });
    QVERIFY(!m_window->close());
    QVERIFY(m_window->isVisible());
    // The done box of the batch is closed without a choice.
    bool closed = false;
    answerNextDialog("FramelessMessageBox", [&closed](QDialog* dialog) {
        dialog->reject();
        closed = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(!Singleton<CProcessManager>::instance()->isProcessingInprogress(),
                             kBatchTimeoutMs);
    QTRY_VERIFY(closed);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    // Closed without a choice: the selection is cleared.
    QTRY_COMPARE(controller()->selectedItemCount(), 0);
    // With no batch, closing asks nothing.
    QVERIFY(m_window->close());
}

void tst_QueueBrowserWindow::scanDuringBatchKeepsPreferencesLocked()
{
    LUM_REQUIRE_TESTDATA();
    addFolder(3);
    controller()->selectAll(true);
    QTRY_VERIFY(child<QWidget>("theImportButton")->isEnabled());
    // The done box of the batch is closed without a choice.
    const auto closed = std::make_shared<bool>(false);
    answerNextDialog("FramelessMessageBox", [closed](QDialog* dialog) {
        dialog->reject();
        *closed = true;
    });
    answerNextDialog("CImportConfig", [](QDialog* dialog) { dialog->accept(); });
    QTest::mouseClick(child<QWidget>("theImportButton"), Qt::LeftButton);
    CProcessManager* manager = Singleton<CProcessManager>::instance();
    QAction* preferences = child<QAction>("actionPreferences");
    QVERIFY(!preferences->isEnabled());
    // A folder added while the batch runs: the end of its scan, as the window
    // has handled it, leaves the settings locked.
    bool scanned = false, processing = false, enabled = true;
    const QMetaObject::Connection watch =
        connect(controller(), &CFileDataModelController::scanWasFinished, this, [&] {
            scanned = true;
            processing = manager->isProcessingInprogress();
            enabled = preferences->isEnabled();
        });
    const auto unwatch = qScopeGuard([watch] { disconnect(watch); });
    QTemporaryDir second;
    QCOMPARE(copyRawFiles(second.path(), 1).size(), 1);
    QVERIFY(m_window->addFilesFromUrls({QUrl::fromLocalFile(second.path())}));
    QTRY_VERIFY_WITH_TIMEOUT(scanned, kScanTimeoutMs);
    if (!processing)
        QSKIP("The batch ended before the scan");
    QVERIFY(!enabled);
    QVERIFY(!preferences->isEnabled());
    // Unlocked once the batch is over.
    QTRY_VERIFY_WITH_TIMEOUT(!manager->isProcessingInprogress(), kBatchTimeoutMs);
    QTRY_VERIFY(*closed);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QTRY_VERIFY(preferences->isEnabled());
}

void tst_QueueBrowserWindow::batchEndDuringScanKeepsControlsLocked()
{
    LUM_REQUIRE_TESTDATA();
    addFolder(1);
    QTemporaryDir second;
    QCOMPARE(copyRawFiles(second.path(), 2).size(), 2);
    // A batch that ends once the window has seen a later folder's scan start.
    bool browse = true, localMode = true, clear = true, preferences = true, drops = true;
    const QMetaObject::Connection watch =
        connect(controller(), &CFileDataModelController::scanStarting, this, [&] {
            m_window->onProcessingFinished();
            browse = child<QWidget>("pbBrowseLocalDisk")->isEnabled();
            localMode = child<QWidget>("pbLocalDiskMode")->isEnabled();
            clear = child<QWidget>("pbClearTumbnails")->isEnabled();
            preferences = child<QAction>("actionPreferences")->isEnabled();
            drops = m_window->acceptDrops();
        });
    const auto unwatch = qScopeGuard([watch] { disconnect(watch); });
    QVERIFY(m_window->addFilesFromUrls({QUrl::fromLocalFile(second.path())}));
    QTRY_VERIFY_WITH_TIMEOUT(!controller()->isScanning() && controller()->itemCount() == 3, kScanTimeoutMs);
    // What the scan locked stayed locked until it ended.
    QVERIFY(!browse);
    QVERIFY(!localMode);
    QVERIFY(!clear);
    QVERIFY(!preferences);
    QVERIFY(!drops);
    QTRY_VERIFY(child<QWidget>("pbBrowseLocalDisk")->isEnabled());
    QVERIFY(child<QWidget>("pbLocalDiskMode")->isEnabled());
    QVERIFY(child<QAction>("actionPreferences")->isEnabled());
    QVERIFY(m_window->acceptDrops());
    QTRY_VERIFY(child<QWidget>("pbClearTumbnails")->isEnabled());
}

void tst_QueueBrowserWindow::previewFromBrowser()
{
    LUM_REQUIRE_TESTDATA();
    addFolder(3);
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    controller()->selectAll(false);
    QModelIndexList rows;
    for (int row = 0; row < controller()->model()->rowCount(); ++row) {
        const QModelIndex index = controller()->model()->index(row, 0);
        if (!index.data(HeaderRowRole).toBool())
            rows << index;
    }
    QCOMPARE(rows.size(), 3);

    // A double click on a thumbnail opens it, single, with the film strip.
    QAbstractItemView* grid = controller()->view();
    grid->scrollTo(rows[0]);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(rows[0]).center());
    QTRY_VERIFY(m_window->isModePreview());
    FilePreviewContainer* page = preview();
    QCOMPARE(page->currentIndex(), rows[0]);
    QCOMPARE(page->trigger(), IPreviewInterface::FromBrowser);
    QVERIFY(!page->isSplitViewOn());
    QVERIFY(!m_window->spaceShortcut());
    QCOMPARE(page->previewInterface(), static_cast<IPreviewInterface*>(controller()));
    QCOMPARE(page->filmStrip()->view()->model(),
             static_cast<QAbstractItemModel*>(controller()->filmStripFilter()));
    QVERIFY(page->gestureManager()->isEnabled());
    QTRY_COMPARE(page->form()->filePreviewSelectionLabel->text(),
                 m_window->localDriveFilter()->selectionText());
    // Drops are refused while the preview shows.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(m_dir->path())});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QVERIFY(!m_window->canAcceptDrop(&drop));
    leavePreview();
    QVERIFY(m_window->canAcceptDrop(&drop));

    // Space opens the first selected photo.
    controller()->selectAll(false);
    QVERIFY(controller()->setSelected(true, rows[2]));
    QTest::keyClick(m_window.get(), Qt::Key_Space);
    QTRY_VERIFY(m_window->isModePreview());
    QCOMPARE(page->currentIndex(), rows[2]);
    QTRY_COMPARE(page->form()->filePreviewSelectionLabel->text(), QStringLiteral("1 of 3 selected"));
    // The frame follows selection changes made elsewhere (the done box
    // clears the selection while the preview shows).
    QVERIFY(page->panes()->currentPane()->hasSelectionFrame());
    controller()->selectAll(false);
    QVERIFY(!page->panes()->currentPane()->hasSelectionFrame());
    QVERIFY(controller()->setSelected(true, rows[1]));
    QVERIFY(page->panes()->previousPane()->hasSelectionFrame());
    // Select All reaches the photos behind the preview.
    QTest::keySequence(m_window.get(), QKeySequence::SelectAll);
    QCOMPARE(controller()->selectedItemCount(), 3);
    QVERIFY(page->panes()->currentPane()->hasSelectionFrame());
    leavePreview();

    // No photo, no page.
    QVERIFY(!m_window->gotoPreview(QModelIndex(), IPreviewInterface::FromBrowser, false));
    QVERIFY(!m_window->isModePreview());
}

void tst_QueueBrowserWindow::previewPastRemovedPhoto()
{
    LUM_REQUIRE_TESTDATA();
    addFolder(3);
    const QModelIndex first = controller()->nextItemIndex(controller()->model()->index(0, 0));
    const QModelIndex middle = controller()->nextItemIndex(first);
    const QModelIndex last = controller()->nextItemIndex(middle);
    QVERIFY(m_window->gotoPreview(middle, IPreviewInterface::FromBrowser, false));
    QVERIFY(m_window->isModePreview());
    const QString shown = shownName();
    auto* delayed = Singleton<ORVO_Lumetrav1::CDelayedCall>::instance();
    auto removeSelected = [this, delayed](int remaining) {
        answerNextDialog("CRemovePhotosDialog", [](QDialog* dialog) { dialog->accept(); });
        QTest::keyClick(m_window.get(), Qt::Key_Delete);
        QTRY_COMPARE(controller()->itemCount(), remaining);
        // The page looks again once the removals have settled.
        QTRY_VERIFY(!delayed->isActive(preview(), "invalidate"));
    };

    // Removing another photo leaves the shown one (unprocessed) in place.
    controller()->selectAll(false);
    QVERIFY(controller()->setSelected(true, last));
    removeSelected(2);
    QVERIFY(m_window->isModePreview());
    QCOMPARE(shownName(), shown);

    // Delete on the shown photo: the page goes on with the other one.
    controller()->selectAll(false);
    QVERIFY(controller()->setSelected(true, preview()->currentIndex()));
    removeSelected(1);
    QVERIFY(m_window->isModePreview());
    QVERIFY(preview()->currentIndex().isValid());
    QVERIFY(shownName() != shown);
    QCOMPARE(preview()->shownItems().first(),
             preview()->currentIndex().data(FileItemRole).value<CAbstractFileItemPtr>());

    // With every photo gone the page returns to the browser.
    controller()->selectAll(true);
    removeSelected(0);
    QVERIFY(!m_window->isModePreview());
    QVERIFY(preview()->shownItems().isEmpty());
}

// Leaving the preview shows the photo seen last in the grid, also when the
// window changed size meanwhile: the grid, hidden, gets that resize as it
// comes back, and its re-anchoring must not undo the scroll.
void tst_QueueBrowserWindow::leavingPreviewShowsLastPhoto_data()
{
    QTest::addColumn<QSize>("sizeInPreview");
    QTest::newRow("same size") << QSize(1400, 900);
    QTest::newRow("narrower") << QSize(1300, 900);
    QTest::newRow("lower") << QSize(1400, 700);
}

void tst_QueueBrowserWindow::leavingPreviewShowsLastPhoto()
{
    QFETCH(QSize, sizeInPreview);
    for (int i = 0; i < 150; ++i)
        QVERIFY(LumTest::writeMosaicDng(
            m_dir->filePath(QStringLiteral("P%1.dng").arg(i, 3, 10, QLatin1Char('0'))), 48, 32));
    m_window->showNormal();
    m_window->resize(1400, 900);
    QVERIFY(m_window->addFilesFromUrls({QUrl::fromLocalFile(m_dir->path())}));
    QTRY_VERIFY(controller()->itemCount() == 150 && !controller()->isScanning());
    controller()->selectAll(false);
    QAbstractItemView* grid = controller()->view();
    auto* delayed = Singleton<ORVO_Lumetrav1::CDelayedCall>::instance();
    const auto settle = [&] {
        QTRY_VERIFY(!delayed->isActive(grid, "onResizeTimer") &&
                    !delayed->isActive(preview(), "restoreScrollPosition"));
    };
    settle();
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum() / 3);
    QModelIndex start = grid->indexAt(grid->viewport()->rect().center());
    if (start.data(HeaderRowRole).toBool())
        start = controller()->nextItemIndex(start);
    QVERIFY(start.isValid());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(start).center());
    QTRY_VERIFY(m_window->isModePreview());
    for (int step = 0; step < 20; ++step)
        QTest::keyClick(m_window.get(), Qt::Key_Right);
    const QPersistentModelIndex shown(preview()->currentIndex());
    QVERIFY(shown.isValid());
    m_window->resize(sizeInPreview);
    QTRY_COMPARE(m_window->size(), sizeInPreview);
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTRY_VERIFY(!m_window->isModePreview());
    settle();
    QVERIFY2(grid->visualRect(shown).intersects(grid->viewport()->rect()),
             qPrintable(QStringLiteral("last photo at y %1 of %2")
                            .arg(grid->visualRect(shown).top())
                            .arg(grid->viewport()->height())));
}

void tst_QueueBrowserWindow::previewFollowsSavedResults_data()
{
    QTest::addColumn<int>("filter");
    QTest::newRow("unprocessed: the shown photo leaves") << int(QueueBrowser::Unprocessed);
    QTest::newRow("optimized: another photo joins") << int(QueueBrowser::Optimized);
}

// A photo saved by a batch while the preview shows a filtered browser: the
// shown photo, leaving the filter, gives way to the one at or before its
// date, as a removed one does; a photo joining the filter leaves the shown
// one in place and can be stepped to. Name, film strip and steps follow.
void tst_QueueBrowserWindow::previewFollowsSavedResults()
{
    LUM_REQUIRE_TESTDATA();
    QFETCH(int, filter);
    addFolder(3);
    QList<CAbstractFileItemPtr> photos;
    for (QModelIndex at = controller()->nextItemIndex(controller()->model()->index(0, 0)); at.isValid();
         at = controller()->nextItemIndex(at))
        photos << at.data(FileItemRole).value<CAbstractFileItemPtr>();
    QCOMPARE(photos.size(), 3);
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("Orvo")));
    // The saver's report of a saved photo, as a batch receives it.
    auto save = [this](const CAbstractFileItemPtr& photo) {
        const QFileInfo source(photo->attribute(faSourcePath).toString());
        const QFileInfo output(m_dir->filePath(QStringLiteral("Orvo/%1.dng").arg(source.completeBaseName())));
        if (!LumTest::writeLinearDng(output.filePath(), 640, 480))
            return false;
        COptimizationOperator batch({photo}, 0, 90, 3, QString(), nullptr);
        batch.onImageSaveComplete(source, output);
        return true;
    };
    auto itemsOf = [](const QAbstractItemModel* model) {
        QList<CAbstractFileItemPtr> items;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (!index.data(HeaderRowRole).toBool())
                items << index.data(FileItemRole).value<CAbstractFileItemPtr>();
        }
        return items;
    };
    FilePreviewContainer* page = preview();
    auto shown = [page] { return page->currentIndex().data(FileItemRole).value<CAbstractFileItemPtr>(); };
    auto stripCurrent = [page] {
        return page->filmStrip()->view()->currentIndex().data(FileItemRole).value<CAbstractFileItemPtr>();
    };

    const bool leaves = filter == QueueBrowser::Unprocessed;
    const CAbstractFileItemPtr opened = leaves ? photos[1] : photos[0];
    const CAbstractFileItemPtr saved = leaves ? photos[1] : photos[2];
    if (!leaves)
        QVERIFY(save(opened));
    m_window->localDriveFilter()->filterBoxes()[leaves ? 1 : 0]->setChecked(true);
    QCOMPARE(int(controller()->viewFilter()->filterTypes()), filter);
    QVERIFY(m_window->gotoPreview(controller()->indexOfItem(opened), IPreviewInterface::FromBrowser, false));
    QCOMPARE(shown(), opened);
    const qint64 date = page->currentItemDate();

    QVERIFY(save(saved));
    QCOMPARE(itemsOf(controller()->model()).contains(saved), !leaves);
    const CAbstractFileItemPtr expected =
        leaves ? controller()->indexAtOrBeforeDate(date).data(FileItemRole).value<CAbstractFileItemPtr>()
               : opened;
    QVERIFY(expected && expected != saved);
    QTRY_COMPARE(shown(), expected);
    QVERIFY(m_window->isModePreview());
    QCOMPARE(page->shownItems().value(0), expected);
    QCOMPARE(page->form()->lbFileName->toolTip(),
             QFileInfo(expected->attribute(faSourcePath).toString()).completeBaseName());
    QCOMPARE(stripCurrent(), expected);
    QCOMPARE(itemsOf(controller()->filmStripFilter()), itemsOf(controller()->model()));
    QVERIFY(page->form()->filePreviewSelectionLabel->text().endsWith(
        QStringLiteral(" of %1 selected").arg(itemsOf(controller()->model()).size())));

    // Both photos the grid shows are reached, one step apart.
    const QModelIndex current = page->currentIndex();
    const bool forward = controller()->nextItemIndex(current).isValid();
    const QModelIndex other =
        forward ? controller()->nextItemIndex(current) : controller()->previousItemIndex(current);
    QVERIFY(other.isValid());
    CNextPrevButton* arrow = forward ? page->nextButton() : page->prevButton();
    QTRY_VERIFY(!arrow->staysHidden());
    arrow->button()->click();
    QCOMPARE(page->currentIndex(), other);
    QCOMPARE(stripCurrent(), other.data(FileItemRole).value<CAbstractFileItemPtr>());
    if (!leaves)
        QCOMPARE(shown(), saved);
}

void tst_QueueBrowserWindow::compareFromContextMenu()
{
    LUM_REQUIRE_TESTDATA();
    // One photo was processed before: its DNG sits in the output folder.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("Orvo")));
    QVERIFY(LumTest::writeLinearDng(m_dir->filePath(QStringLiteral("Orvo/Canon_PowerShot_G2_CRW_0304.dng")),
                                    640, 480, "Canon", "Canon PowerShot G2"));
    addFolder(3);
    const QModelIndex processed = rowOfFile(QStringLiteral("Canon_PowerShot_G2_CRW_0304.CRW"));
    QVERIFY(processed.isValid());
    QTRY_VERIFY(processed.data(HasBuddyRole).toBool());
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));

    // Right click on its thumbnail, "Compare processing results".
    QAbstractItemView* grid = controller()->view();
    grid->scrollTo(processed);
    bool chosen = false;
    chooseInNextMenu(QStringLiteral("Compare processing results"), &chosen);
    QTest::mousePress(grid->viewport(), Qt::RightButton, {}, grid->visualRect(processed).center());
    QTest::mouseRelease(grid->viewport(), Qt::RightButton, {}, grid->visualRect(processed).center());
    QVERIFY(chosen);
    QTRY_VERIFY(m_window->isModePreview());
    FilePreviewContainer* page = preview();
    QCOMPARE(page->currentIndex(), processed);
    QCOMPARE(page->trigger(), IPreviewInterface::CompareFromContextMenu);
    QVERIFY(page->isSplitViewOn());
    QCOMPARE(page->statistics()->splitMethod(), 2);

    // While the page shows, the browser's compare entry changes nothing.
    const QModelIndex other = controller()->nextItemIndex(processed).isValid()
                                  ? controller()->nextItemIndex(processed)
                                  : controller()->previousItemIndex(processed);
    m_window->onProcessContextMenuAction(IPreviewInterface::CompareResults, other, {});
    QCOMPARE(page->currentIndex(), processed);
    QCOMPARE(page->trigger(), IPreviewInterface::CompareFromContextMenu);
    leavePreview();
    QVERIFY(!page->panes()->currentPane()->isSplitPageCurrent());
}

void tst_QueueBrowserWindow::longFolderLineKeepsFullPathInTooltip()
{
    // A short folder line shows the whole path and needs no tooltip.
    QVERIFY(QMetaObject::invokeMethod(m_window.get(), "onLocalDiskDirectoryChanged",
                                      Q_ARG(QString, m_dir->path())));
    auto* line = child<FolderPathCtrl>("lLocalDrivePath");
    QCOMPARE(line->linkTarget(), QDir::toNativeSeparators(m_dir->path()));
    QVERIFY(line->toolTip().isEmpty());

    // A folder too deep for the bar is shortened; the tooltip keeps every part.
    const QStringList parts{QStringLiteral("a_rather_long_folder_of_the_first_level"),
                            QStringLiteral("another_long_folder_of_the_second_level"),
                            QStringLiteral("and_a_third_long_folder_further_down"),
                            QStringLiteral("sessions_from_the_spring_of_this_year"),
                            QStringLiteral("the_shoot")};
    const QString deep = m_dir->filePath(parts.join(QLatin1Char('/')));
    QVERIFY(QDir().mkpath(deep));
    QVERIFY(QMetaObject::invokeMethod(m_window.get(), "onLocalDiskDirectoryChanged", Q_ARG(QString, deep)));
    QCOMPARE(line->linkTarget(), QDir::toNativeSeparators(deep));
    QVERIFY(!line->text().contains(parts[1])); // shortened in the bar
    for (const QString& part : parts)
        QVERIFY2(line->toolTip().contains(part), qPrintable(line->toolTip()));

    // The plain texts that follow drop it: the folder is no longer shown.
    for (const QString& text : {QStringLiteral("Multiple paths"), QString()}) {
        QVERIFY(
            QMetaObject::invokeMethod(m_window.get(), "onLocalDiskDirectoryChanged", Q_ARG(QString, deep)));
        QVERIFY(!line->toolTip().isEmpty());
        QVERIFY(
            QMetaObject::invokeMethod(m_window.get(), "onLocalDiskDirectoryChanged", Q_ARG(QString, text)));
        QVERIFY2(line->toolTip().isEmpty(), qPrintable(text + ": " + line->toolTip()));
    }
}

// After "View results" the browser page owes the filter hint; a batch
// started from the preview's menu shows that page first, and its start does
// not wait for the hint to be closed.
void tst_QueueBrowserWindow::batchFromThePreviewIsNotHeldByTheFilterHint()
{
    addFolder(2);
    CProcessManager* manager = Singleton<CProcessManager>::instance();
    controller()->selectAll(true);
    QModelIndex first;
    for (int row = 0; row < controller()->viewFilter()->rowCount() && !first.isValid(); ++row) {
        const QModelIndex index = controller()->viewFilter()->index(row, 0);
        if (index.data(FileItemRole).value<CAbstractFileItemPtr>())
            first = index;
    }
    QVERIFY(m_window->gotoPreview(first, IPreviewInterface::FromBrowser, false));
    QTRY_VERIFY(m_window->isModePreview());
    // Earlier sessions may have asked not to see the hint again.
    ORVO_Lumetrav1::CSettings().remove(QStringLiteral("showFilterWarningDialogAgain1.0.12.208"));
    CQueueBrowserMessagesManager::forProcessManager(manager)->setShowFilterHintOnBrowserPage(true);
    // One answerer for every box on the way, whichever comes first: the
    // options, the hint, then the done box.
    bool hintSeen = false;
    bool runningAtHint = false;
    bool done = false;
    QTimer answerer;
    answerer.setInterval(50);
    connect(&answerer, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        if (dialog->inherits("CImportConfig")) {
            dialog->accept();
        } else if (dialog->inherits("ORVO_Lumetrav1::CMessageBox")) {
            hintSeen = true;
            runningAtHint = manager->isProcessingInprogress();
            dialog->accept();
        } else if (dialog->inherits("FramelessMessageBox")) {
            done = true;
            dialog->reject();
        }
    });
    answerer.start();
    m_window->processSelection(1, CFileDataSelectionInfoProvider::selectionInfo(
                                      controller(), CFileDataSelectionInfoProvider::ExtendedInfoTypes(
                                                        CFileDataSelectionInfoProvider::ProcessableItems |
                                                        CFileDataSelectionInfoProvider::UnprocessableItems)));
    QTRY_VERIFY_WITH_TIMEOUT(done, kBatchTimeoutMs);
    answerer.stop();
    QVERIFY(hintSeen);
    QVERIFY(runningAtHint);
    QTRY_VERIFY(!manager->isProcessingInprogress());
}

void tst_QueueBrowserWindow::doneBoxResultsNeedPreviewPage_data()
{
    QTest::addColumn<bool>("hasPreview");
    QTest::newRow("window with preview") << true;
    QTest::newRow("window without preview") << false;
}

void tst_QueueBrowserWindow::doneBoxResultsNeedPreviewPage()
{
    // "View results" opens the preview page: it is offered only where there is one.
    QFETCH(bool, hasPreview);
    WindowAskedForPreview window;
    window.hasPreview = hasPreview;
    CQueueBrowserMessagesManager messages(nullptr);
    messages.setMainWindow(&window);
    bool answered = false;
    bool resultsEnabled = !hasPreview;
    answerNextDialog("FramelessMessageBox", [&](QDialog* dialog) {
        auto* box = static_cast<FramelessMessageBox*>(dialog);
        if (QWidget* results = box->button(FramelessMessageBoxButtonRole::ViewResultsRole))
            resultsEnabled = results->isEnabled();
        answered = true;
        dialog->reject();
    });
    messages.showOptimizationDoneDialog();
    QVERIFY(answered);
    QCOMPARE(resultsEnabled, hasPreview);
}

int main(int argc, char** argv)
{
    LumTest::isolateProfile();
    TestApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_QueueBrowserWindow tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_QueueBrowserWindow.moc"

// The main window over a real folder: the form, the selection texts, the
// controls during scans and batches, delete, closing while processing, and a
// whole session from adding a folder to the "Processing done!" box through
// the real saver.
#include "modules/qvStandalone/Dialogs/FramelessMessageBox.h"
#include "modules/qvStandalone/commonUiControls/ProgressLine.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"
#include "modules/qvStandalone/localBrowser/LocalDriveController.h"
#include "modules/qvStandalone/mainWindow/BottomToolBar.h"
#include "modules/qvStandalone/mainWindow/FilterWidget.h"
#include "modules/qvStandalone/mainWindow/FolderPathCtrl.h"
#include "modules/qvStandalone/mainWindow/QueueBrowserMessagesManager.h"
#include "modules/qvStandalone/mainWindow/QueueBrowserWindow.h"
#include "modules/qvStandalone/processManager/ProcessManager.h"

#include "support/TestData.h"
#include "support/TestMain.h"

#include <OrvoCorrectionEngine/Engine.h>
#include <UtilsDllLumetrav1/BigButton.h>
#include <UtilsDllLumetrav1/IconTextButton.h>
#include <UtilsDllLumetrav1/Settings.h>

#include <QAction>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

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

QStringList copyRawFiles(const QString& folder, int count)
{
    static const char* const files[] = {"raw/Canon_EOS_D30.CRW", "raw/RAW_NIKON_D1.NEF",
                                        "raw/Canon_PowerShot_G2_CRW_0304.CRW"};
    QStringList copies;
    for (int i = 0; i < count; ++i) {
        const QString source = LumTest::testDataFile(QLatin1String(files[i]));
        const QString target = folder + QLatin1Char('/') + QFileInfo(source).fileName();
        if (QFile::copy(source, target))
            copies << target;
    }
    return copies;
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
    void emptyGallery();
    void selectionTexts_data();
    void selectionTexts();
    void deleteAsksAndRemoves();
    void scanLocksControls();
    void wholeSession();
    void closeWhileProcessing();

private:
    void addFolder(int files);
    CLocalDriveController* controller() { return m_window->currentController(); }
    template <typename T> T* child(const char* name) { return m_window->findChild<T*>(QLatin1String(name)); }

    QProcess m_bus;
    QString m_busAddress;
    FakeFileManager m_fileManager;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CQueueBrowserWindow> m_window;
};

void tst_QueueBrowserWindow::initTestCase()
{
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
    m_window = std::make_unique<CQueueBrowserWindow>(nullptr);
    m_window->retranslate();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void tst_QueueBrowserWindow::cleanup()
{
    QTRY_VERIFY_WITH_TIMEOUT(!Singleton<CProcessManager>::instance()->isProcessingInprogress(),
                             kBatchTimeoutMs);
    m_window.reset();
    m_dir.reset();
}

void tst_QueueBrowserWindow::addFolder(int files)
{
    QCOMPARE(copyRawFiles(m_dir->path(), files).size(), files);
    QVERIFY(m_window->addFilesFromUrls({QUrl::fromLocalFile(m_dir->path())}));
    QTRY_VERIFY_WITH_TIMEOUT(controller()->itemCount() == files && !controller()->isScanning(),
                             kScanTimeoutMs);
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
    QScreen* screen = QGuiApplication::primaryScreen();
    const double ratio = screen->physicalDotsPerInch() / screen->logicalDotsPerInch();
    const QSize expected(qRound(ratio * 1225) - 16, qRound(ratio * 470));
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

void tst_QueueBrowserWindow::emptyGallery()
{
    QTRY_COMPARE(m_window->localDriveFilter()->selectionText(), QStringLiteral("0 of 0 selected"));
    QTRY_VERIFY(!child<QWidget>("selectButton")->isEnabled());
    QVERIFY(!child<QWidget>("pbClearTumbnails")->isEnabled());
    QVERIFY(!child<QWidget>("theImportButton")->isEnabled());
    QVERIFY(!child<QWidget>("displayCafModulesButton")->isEnabled());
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
}

void tst_QueueBrowserWindow::deleteAsksAndRemoves()
{
    LUM_REQUIRE_TESTDATA();
    addFolder(3);
    controller()->selectAll(false);
    QTest::keyClick(m_window.get(), Qt::Key_Delete); // nothing selected: nothing asked
    QCOMPARE(controller()->itemCount(), 3);
    controller()->selectAll(true);
    answerNextDialog("CRemovePhotosDialog", [](QDialog* dialog) { dialog->accept(); });
    QTest::keyClick(m_window.get(), Qt::Key_Delete);
    QTRY_COMPARE(controller()->itemCount(), 0);
    QTRY_COMPARE(m_window->localDriveFilter()->selectionText(), QStringLiteral("0 of 0 selected"));
    for (const QString& file : QDir(m_dir->path()).entryList(QDir::Files))
        QVERIFY(QFile::exists(m_dir->filePath(file))); // removed from the browser only
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 3);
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
    addFolder(3);
    // The photos are grouped under their day.
    const QAbstractItemModel* model = controller()->viewFilter();
    int headers = 0;
    for (int row = 0; row < model->rowCount(); ++row)
        headers += model->index(row, 0).data(HeaderRowRole).toBool() ? 1 : 0;
    QVERIFY(headers >= 1);
    QCOMPARE(child<FolderPathCtrl>("lLocalDrivePath")->linkTarget(), QDir::toNativeSeparators(m_dir->path()));

    controller()->selectAll(false);
    QTRY_COMPARE(m_window->localDriveFilter()->selectionText(), QStringLiteral("0 of 3 selected"));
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

    // The done box comes when the batch is over; it runs its own event
    // loop, so it is answered from inside.
    QString progressText;
    int lineState = -1;
    bool viewResultsEnabled = true;
    bool answered = false;
    answerNextDialog("FramelessMessageBox", [&](QDialog* dialog) {
        auto* box = static_cast<FramelessMessageBox*>(dialog);
        progressText = bar->processingLine()->progressText();
        lineState = bar->processingLineState();
        if (QWidget* results = box->button(FramelessMessageBoxButtonRole::ViewResultsRole))
            viewResultsEnabled = results->isEnabled();
        if (QWidget* shell = box->button(FramelessMessageBoxButtonRole::ShowInShellRole))
            QTest::mouseClick(shell, Qt::LeftButton);
        answered = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(answered, kBatchTimeoutMs);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(progressText, QStringLiteral("Optimized 3 of 3"));
    QCOMPARE(lineState, 4);
    // Without a preview page "View results" cannot be chosen.
    QVERIFY(!viewResultsEnabled);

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

    // "Go to Explorer" showed the outputs selected in the file manager.
    if (!m_busAddress.isEmpty()) {
        QTRY_COMPARE(m_fileManager.shown.size(), 3);
        for (const QString& output : outputs)
            QVERIFY(m_fileManager.shown.contains(QUrl::fromLocalFile(output).toString()));
    }
    // The controls are back.
    QTRY_VERIFY(child<QWidget>("pbBrowseLocalDisk")->isEnabled());
    QVERIFY(m_window->acceptDrops());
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

LUM_TEST_MAIN(tst_QueueBrowserWindow)
#include "tst_QueueBrowserWindow.moc"

// The main window's optical-module button over scans of real camera files,
// with the module store on a local server: its pictures, tool tip and enabled
// state after each kind of scan, the dialog it opens, database reloading held
// while the dialog and its downloads run, and the dialog at the end of a scan
// waiting for a dialog already up (the first-start tour).
#include "RiVurezaDizev/modules/caf/CAFModulesManager.h"
#include "modules/qvStandalone/cafDialog/CafDialog.h"
#include "modules/qvStandalone/cafDialog/CafListWidget.h"
#include "modules/qvStandalone/fileModelView/models/FilesCollectionList.h"
#include "modules/qvStandalone/localBrowser/LocalDriveController.h"
#include "modules/qvStandalone/mainWindow/FolderPathCtrl.h"
#include "modules/qvStandalone/mainWindow/QueueBrowserWindow.h"
#include "modules/qvStandalone/onboarding/OnboardingDialog.h"

#include "WindowTestSupport.h"
#include "support/HttpTestServer.h"
#include "support/TestMain.h"

#include <OrvoCorrectionEngine/Engine.h>
#include <UtilsDllLumetrav1/IconTextButton.h>
#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/Singleton.h>
#include <UtilsDllLumetrav1/StorageLocation.h>

#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>

using LumTest::DialogAnswerer;
using LumTest::HttpTestServer;
using ORVO_Lumetrav1::CBaseButton;

namespace {
constexpr int kScanTimeoutMs = 60000;
const QString kG2 = QStringLiteral("raw/Canon_PowerShot_G2_CRW_0304.CRW");
const QString kD1 = QStringLiteral("raw/RAW_NIKON_D1.NEF");

CAFModulesManager* manager()
{
    return Singleton<CAFModulesManager>::instance();
}

/// Closes the dialog however the answer ends, so a failed check never leaves
/// it running.
auto rejectOnExit(QDialog* dialog)
{
    QPointer<QDialog> guarded(dialog);
    return qScopeGuard([guarded] {
        if (guarded && guarded->isVisible())
            guarded->reject();
    });
}
} // namespace

class tst_QueueBrowserWindowModules : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void beforeAnyScan();
    void noModuleNeeded();
    void modulesMissing();
    void followsImportReport();
    void waitsForDialogAlreadyUp();
    void buttonOpensDialogAndDownloads();
    void decidedGroupIsNotAskedAgain();
    void clearingResetsButton();

private:
    void scan(const QStringList& files);
    void checkButton(const QString& image, const QString& tip);
    CFileItem* item(const QString& testFile) const;
    CLocalDriveController* controller() { return m_window->currentController(); }
    ORVO_Lumetrav1::CIconTextButton* button()
    {
        return m_window->findChild<ORVO_Lumetrav1::CIconTextButton*>(
            QStringLiteral("displayCafModulesButton"));
    }

    HttpTestServer m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CQueueBrowserWindow> m_window;
};

void tst_QueueBrowserWindowModules::initTestCase()
{
    LUM_REQUIRE_TESTDATA();
    QVERIFY(Orvo::Engine::Initialize(Orvo::Engine::Configuration()));
    QVERIFY(CAFModulesManager::init());
    // No module file yet: the G2's modules must be downloaded.
    QVERIFY(manager()->removeCafModules());
    QVERIFY(m_server.start());
    m_server.setDefaultReply(HttpTestServer::Reply::ok(QByteArray(8192, 'k')));
    ORVO_Lumetrav1::CSettings().setValue(QStringLiteral("CAF/ModuleDownloadHost"), m_server.url().toString());
}

void tst_QueueBrowserWindowModules::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(LumTest::openMainWindow(m_window));
}

void tst_QueueBrowserWindowModules::cleanup()
{
    m_window.reset();
    m_dir.reset();
    QVERIFY(!QApplication::activeModalWidget());
}

/// Adds copies of `files` and waits until the window has seen the scan end
/// and run the module flow, which it starts from the event loop right after.
void tst_QueueBrowserWindowModules::scan(const QStringList& files)
{
    QCOMPARE(LumTest::copyTestFiles(m_dir->path(), files).size(), files.size());
    QSignalSpy finished(controller(), &CFileDataModelController::scanWasFinished);
    QVERIFY(m_window->addFilesFromUrls({QUrl::fromLocalFile(m_dir->path())}));
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() >= 1, kScanTimeoutMs);
    // Each pass delivers one turn's worth of posted calls; the flow starts on
    // the second turn after the scan's end.
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::sendPostedEvents();
}

void tst_QueueBrowserWindowModules::checkButton(const QString& image, const QString& tip)
{
    const QString base = QStringLiteral(":/icons/buttons/") + image;
    const bool plain = image == QLatin1String("display_caf_modules");
    QCOMPARE(button()->iconPath(CBaseButton::Normal), base + QStringLiteral(".svg"));
    QCOMPARE(button()->iconPath(CBaseButton::Hover), plain ? QString() : base + QStringLiteral("_hover.svg"));
    QCOMPARE(button()->iconPath(CBaseButton::Pressed),
             plain ? QString() : base + QStringLiteral("_down.svg"));
    QVERIFY(!button()->currentIcon().isNull());
    QCOMPARE(button()->toolTip(), tip);
}

CFileItem* tst_QueueBrowserWindowModules::item(const QString& testFile) const
{
    return m_window->currentController()->filesCollection()->itemForFile(
        QFileInfo(m_dir->filePath(QFileInfo(testFile).fileName())));
}

void tst_QueueBrowserWindowModules::beforeAnyScan()
{
    checkButton(QStringLiteral("display_caf_modules"), QStringLiteral("Manage Orvo Modules"));
    QTRY_VERIFY(!button()->isEnabled());
}

void tst_QueueBrowserWindowModules::noModuleNeeded()
{
    DialogAnswerer dialogs("CCafDialog", [](QDialog* dialog) { dialog->reject(); });
    scan({kD1});
    QCOMPARE(dialogs.shown, 0);
    checkButton(QStringLiteral("display_caf_modules_all_choices_applied"),
                QStringLiteral("Manage Orvo Modules: No actions required"));
    QTRY_VERIFY(button()->isEnabled());
    QVERIFY(!item(kD1)->cafModuleFile.has_value());
}

void tst_QueueBrowserWindowModules::modulesMissing()
{
    // The scan end asks about the G2's group; the user closes the dialog.
    // Behind the dialog the window has finished with the scan: the folder
    // is shown and the new photos are selected.
    int groups = -1;
    CCafItem::ModuleState firstRow = CCafItem::eDownloaded;
    QString folderShown;
    int selectedBehind = -1;
    DialogAnswerer dialogs("CCafDialog", [&](QDialog* dialog) {
        const auto close = rejectOnExit(dialog);
        auto* caf = static_cast<CCafDialog*>(dialog);
        QCOMPARE(dialog->parentWidget(), m_window.get());
        groups = caf->cafLists().size();
        firstRow = caf->cafLists().value(0)->cafItems().value(0)->state();
        const auto* path = m_window->findChild<FolderPathCtrl*>(QStringLiteral("lLocalDrivePath"));
        folderShown = path->text() + path->prefix() + path->linkText();
        selectedBehind = controller()->selectedItemCount();
    });
    scan({kG2, kD1});
    QTRY_COMPARE(dialogs.shown, 1);
    QCOMPARE(groups, 1);
    QCOMPARE(firstRow, CCafItem::eToBeDownloaded);
    QVERIFY2(folderShown.contains(QFileInfo(m_dir->path()).fileName()), qPrintable(folderShown));
    QCOMPARE(selectedBehind, 2);
    checkButton(QStringLiteral("display_caf_modules_not_all_choices_applied"),
                QStringLiteral("Manage Orvo Modules: Actions required"));
    QTRY_VERIFY(button()->isEnabled());
    QVERIFY(!manager()->isCafDbReloadingBlocked());
    // The photo is processed without a module until one is chosen.
    QCOMPARE(item(kG2)->cafModuleFile.value_or(QStringLiteral("unset")), QString());
}

void tst_QueueBrowserWindowModules::followsImportReport()
{
    // A file that cannot be added is reported at the scan's end too: the
    // report comes first, and the module dialog opens once it is closed.
    QStringList order;
    DialogAnswerer reports("FramelessMessageBox", [&](QDialog* dialog) {
        order << QStringLiteral("report");
        dialog->reject();
    });
    DialogAnswerer modules("CCafDialog", [&](QDialog* dialog) {
        const auto close = rejectOnExit(dialog);
        order << QStringLiteral("modules");
        QCOMPARE(QApplication::activeModalWidget(), dialog);
    });
    scan({kG2, QStringLiteral("broken/garbage_368_bytes.rw2")});
    QTRY_COMPARE(order, QStringList({QStringLiteral("report"), QStringLiteral("modules")}));
}

void tst_QueueBrowserWindowModules::waitsForDialogAlreadyUp()
{
    // First start with a folder on the command line: the tour is up when the
    // scan ends, and a second launch forwards another folder meanwhile.
    OnboardingDialog tour(m_window.get());
    tour.setWindowModality(Qt::ApplicationModal);
    tour.show();
    QTRY_COMPARE(QApplication::activeModalWidget(), &tour);
    bool tourWasClosed = false;
    DialogAnswerer dialogs("CCafDialog", [&](QDialog* dialog) {
        tourWasClosed = !tour.isVisible();
        dialog->reject();
    });
    scan({kG2});
    QTemporaryDir second;
    QCOMPARE(LumTest::copyTestFiles(second.path(), {kG2}).size(), 1);
    QSignalSpy finished(controller(), &CFileDataModelController::scanWasFinished);
    QVERIFY(m_window->addFilesFromUrls({QUrl::fromLocalFile(second.path())}));
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() >= 1, kScanTimeoutMs);
    QCoreApplication::processEvents();
    QCOMPARE(dialogs.shown, 0);
    QCOMPARE(QApplication::activeModalWidget(), &tour);

    // A message box over the tour comes and goes: the tour still blocks.
    QMessageBox box(QMessageBox::Information, QStringLiteral("Note"), QStringLiteral("Over the tour"),
                    QMessageBox::Ok, &tour);
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    QTRY_COMPARE(QApplication::activeModalWidget(), &box);
    box.close();
    QTRY_COMPARE(QApplication::activeModalWidget(), &tour);
    QCoreApplication::processEvents();
    QCOMPARE(dialogs.shown, 0);

    // The tour closes: the module dialog comes once, for both scans.
    tour.close();
    QTRY_COMPARE(dialogs.shown, 1);
    QVERIFY(tourWasClosed);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCoreApplication::processEvents();
    QCOMPARE(dialogs.shown, 1);
    checkButton(QStringLiteral("display_caf_modules_not_all_choices_applied"),
                QStringLiteral("Manage Orvo Modules: Actions required"));
}

void tst_QueueBrowserWindowModules::buttonOpensDialogAndDownloads()
{
    {
        DialogAnswerer atScanEnd("CCafDialog", [](QDialog* dialog) { dialog->reject(); });
        scan({kG2});
        QCOMPARE(atScanEnd.shown, 1);
    }
    QTRY_VERIFY(button()->isEnabled());

    QString chosen;
    bool blockedWhileOpen = false, blockedWhileDownloading = false;
    DialogAnswerer dialogs("CCafDialog", [&](QDialog* dialog) {
        const auto close = rejectOnExit(dialog);
        auto* caf = static_cast<CCafDialog*>(dialog);
        blockedWhileOpen = manager()->isCafDbReloadingBlocked();
        QCOMPARE(caf->cafLists().size(), 1);
        CCafItem* row = caf->cafLists().first()->cafItems().first();
        chosen = row->cid();
        // A download that does not end: the dialog shows it and can cancel it.
        HttpTestServer::Reply stalled = HttpTestServer::Reply::ok(QByteArray(8192, 'k'));
        stalled.hang = true;
        m_server.enqueue(stalled);
        auto* download = dialog->findChild<QPushButton*>(QStringLiteral("downloadButton"));
        auto* cancelDownload = dialog->findChild<QPushButton*>(QStringLiteral("cancelDownloadButton"));
        auto* save = dialog->findChild<QPushButton*>(QStringLiteral("saveButton"));
        const int requests = m_server.requests().size();
        download->click();
        QTRY_COMPARE(row->state(), CCafItem::eDownloading);
        // The stalled reply must be the one this download gets.
        QTRY_VERIFY(m_server.requests().size() > requests);
        blockedWhileDownloading = manager()->isCafDbReloadingBlocked();
        QVERIFY(cancelDownload->isVisible());
        QVERIFY(!save->isEnabled());
        cancelDownload->click();
        QTRY_COMPARE(row->state(), CCafItem::eToBeDownloaded);
        QVERIFY(download->isVisible());
        // A network's sign-in page in place of the file is a failed download.
        m_server.enqueue(HttpTestServer::Reply::ok("<html>Please sign in</html>"));
        download->click();
        QTRY_COMPARE(row->state(), CCafItem::eNetworkFailure);
        QVERIFY(!QFileInfo::exists(cafModuleFilePath(chosen)));
        QVERIFY(!save->isEnabled());
        // Again, served this time, with the file the database describes.
        QFile module(ORVO_Lumetrav1::CStorageLocation::installedModuleStorePath() +
                     QStringLiteral("/Modules/") + chosen + QStringLiteral(".caf"));
        QVERIFY(module.open(QIODevice::ReadOnly));
        m_server.enqueue(HttpTestServer::Reply::ok(module.readAll()));
        download->click();
        QTRY_COMPARE(row->state(), CCafItem::eDownloaded);
        QTRY_VERIFY(save->isEnabled());
        save->click();
    });
    QTest::mouseClick(button(), Qt::LeftButton);
    QCOMPARE(dialogs.shown, 1);
    QVERIFY(blockedWhileOpen);
    QVERIFY(blockedWhileDownloading);
    QVERIFY(!manager()->isCafDbReloadingBlocked());
    QVERIFY(!chosen.isEmpty());
    QVERIFY(QFileInfo::exists(cafModuleFilePath(chosen)));
    checkButton(QStringLiteral("display_caf_modules_all_choices_applied"),
                QStringLiteral("Manage Orvo Modules: No actions required"));
    QCOMPARE(item(kG2)->cafModuleFile.value_or(QStringLiteral("unset")), cafModuleFilePath(chosen));
}

void tst_QueueBrowserWindowModules::decidedGroupIsNotAskedAgain()
{
    // Every group decided: the scan end asks nothing, the button opens the
    // dialog with every group all the same.
    DialogAnswerer dialogs("CCafDialog", [](QDialog* dialog) { dialog->reject(); });
    scan({kG2, kD1});
    QCOMPARE(dialogs.shown, 0);
    checkButton(QStringLiteral("display_caf_modules_all_choices_applied"),
                QStringLiteral("Manage Orvo Modules: No actions required"));
    QVERIFY(!item(kG2)->cafModuleFile.value_or(QString()).isEmpty());
    QTRY_VERIFY(button()->isEnabled());
    QTest::mouseClick(button(), Qt::LeftButton);
    QCOMPARE(dialogs.shown, 1);
    // Cancelled with a stored choice: still nothing to do.
    checkButton(QStringLiteral("display_caf_modules_all_choices_applied"),
                QStringLiteral("Manage Orvo Modules: No actions required"));
}

void tst_QueueBrowserWindowModules::clearingResetsButton()
{
    scan({kG2});
    QTRY_VERIFY(button()->isEnabled());
    auto* clear = m_window->findChild<QWidget*>(QStringLiteral("pbClearTumbnails"));
    QTRY_VERIFY(clear->isEnabled());
    QTest::mouseClick(clear, Qt::LeftButton);
    QTRY_COMPARE(controller()->itemCount(), 0);
    checkButton(QStringLiteral("display_caf_modules"), QStringLiteral("Manage Orvo Modules"));
    QTRY_VERIFY(!button()->isEnabled());
}

LUM_TEST_MAIN(tst_QueueBrowserWindowModules)
#include "tst_QueueBrowserWindowModules.moc"

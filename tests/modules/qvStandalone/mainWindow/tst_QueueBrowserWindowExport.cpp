// The main window's "Export to..." action over a scan of real camera files:
// the button follows the selection, and the application chosen in the export
// dialog (a stand-in script, configured as the user's own application) is
// started with the sources and outputs in order.
#include "modules/qvStandalone/exportToApplication/CustomAppSelectionComboBox.h"
#include "modules/qvStandalone/exportToApplication/ExportToApplication.h"
#include "modules/qvStandalone/fileModelView/core/FileItem.h"
#include "modules/qvStandalone/fileModelView/models/FilesCollectionList.h"
#include "modules/qvStandalone/localBrowser/LocalDriveController.h"
#include "modules/qvStandalone/mainWindow/QueueBrowserWindow.h"

#include "WindowTestSupport.h"
#include "support/DngFixture.h"
#include "support/TestMain.h"

#include <OrvoCorrectionEngine/Engine.h>
#include <UtilsDllLumetrav1/IconTextButton.h>
#include <UtilsDllLumetrav1/Settings.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

using LumTest::DialogAnswerer;

namespace {
constexpr int kScanTimeoutMs = 60000;
const QStringList kFiles{QStringLiteral("raw/Canon_EOS_D30.CRW"), QStringLiteral("raw/RAW_NIKON_D1.NEF"),
                         QStringLiteral("raw/Canon_PowerShot_G2_CRW_0304.CRW")};
} // namespace

class tst_QueueBrowserWindowExport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void buttonFollowsSelection();
    void chosenApplicationGetsFiles_data();
    void chosenApplicationGetsFiles();
    void cancelledExportStartsNothing();

private:
    QModelIndexList rows();
    ORVO_Lumetrav1::CIconTextButton* exportButton()
    {
        return m_window->findChild<ORVO_Lumetrav1::CIconTextButton*>(QStringLiteral("theExportButton"));
    }
    CLocalDriveController* controller() { return m_window->currentController(); }

    QTemporaryDir m_dir;
    QString m_script;
    QString m_record;
    QMap<QString, QString> m_outputs; // source -> processed output
    std::unique_ptr<CQueueBrowserWindow> m_window;
};

void tst_QueueBrowserWindowExport::initTestCase()
{
    LUM_REQUIRE_TESTDATA();
    QVERIFY(m_dir.isValid());
    // Only the stand-in may be offered and started: no installed application.
    qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("xdg-home")).toUtf8());
    qputenv("XDG_DATA_DIRS", m_dir.filePath(QStringLiteral("xdg-system")).toUtf8());
    // The engine without the optical modules list: with it, the window would
    // open its modules dialog at the end of each scan of the test raws (what
    // tst_QueueBrowserWindowModules covers).
    QVERIFY(Orvo::Engine::Initialize(Orvo::Engine::Configuration()));

    // The stand-in application writes its arguments, one a line, and renames
    // the list into place when it is complete.
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("bin"))));
    m_script = m_dir.filePath(QStringLiteral("bin/photo-editor"));
    m_record = m_dir.filePath(QStringLiteral("arguments.txt"));
    QFile script(m_script);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\n")
                     .arg(m_record)
                     .toUtf8());
    script.close();
    QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
    {
        ORVO_Lumetrav1::CSettings settings;
        QSettings* store = settings.qSettings();
        store->beginWriteArray(QStringLiteral("ExportToApplicationCustomApps"));
        store->setArrayIndex(0);
        store->setValue(QStringLiteral("ExportToApplicationCustomAppPath"), m_script);
        store->endArray();
        settings.sync();
    }

    const QString photos = m_dir.filePath(QStringLiteral("photos"));
    QVERIFY(QDir().mkpath(photos));
    QCOMPARE(LumTest::copyTestFiles(photos, kFiles).size(), kFiles.size());
    QVERIFY(LumTest::openMainWindow(m_window));
    // The button is off while the folder is scanned.
    bool enabledDuringScan = true;
    connect(controller(), &CFileDataModelController::scanStarting, this,
            [&] { enabledDuringScan = exportButton()->isEnabled(); });
    QVERIFY(m_window->addFilesFromUrls({QUrl::fromLocalFile(photos)}));
    QTRY_VERIFY_WITH_TIMEOUT(controller()->itemCount() == kFiles.size() && !controller()->isScanning(),
                             kScanTimeoutMs);
    QVERIFY(!enabledDuringScan);

    // Two photos have outputs (DNG and JPEG), recorded on them the way a
    // finished batch does.
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("out"))));
    const QString dng = m_dir.filePath(QStringLiteral("out/Canon_EOS_D30.dng"));
    const QString jpeg = m_dir.filePath(QStringLiteral("out/RAW_NIKON_D1.jpg"));
    QVERIFY(LumTest::writeLinearDng(dng, 64, 48));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QVERIFY(picture.save(jpeg, "JPEG"));
    const QStringList outputs{dng, jpeg};
    for (int i = 0; i < outputs.size(); ++i) {
        const QString source = QDir(photos).filePath(QFileInfo(kFiles[i]).fileName());
        CFileItem* item = controller()->filesCollection()->itemForFile(QFileInfo(source));
        QVERIFY(item);
        item->setAttribute(faProcessedFromBuddy, QVariant(), false);
        item->setAttribute(faProcessedPath, outputs[i], false);
        item->setAttribute(faProcessingStatus, int(ItemProcessed), true);
        QCOMPARE(item->processedFilePath(), outputs[i]);
        m_outputs.insert(QDir::toNativeSeparators(source), QDir::toNativeSeparators(outputs[i]));
    }
}

QModelIndexList tst_QueueBrowserWindowExport::rows()
{
    controller()->selectAll(true);
    const QModelIndexList items = controller()->selectedIndexes();
    controller()->selectAll(false);
    return items;
}

void tst_QueueBrowserWindowExport::buttonFollowsSelection()
{
    // The photos a scan adds come selected.
    QTRY_VERIFY(exportButton()->isEnabled());
    controller()->selectAll(false);
    QTRY_VERIFY(!exportButton()->isEnabled());
    const QModelIndexList all = rows();
    QCOMPARE(all.size(), kFiles.size());
    controller()->setSelected(true, all.first());
    QTRY_VERIFY(exportButton()->isEnabled());
    controller()->selectAll(true);
    QTRY_VERIFY(exportButton()->isEnabled());
    controller()->selectAll(false);
    QTRY_VERIFY(!exportButton()->isEnabled());
}

void tst_QueueBrowserWindowExport::chosenApplicationGetsFiles_data()
{
    QTest::addColumn<bool>("originals");
    QTest::newRow("outputs, and sources without one") << false;
    QTest::newRow("sources too") << true;
}

void tst_QueueBrowserWindowExport::chosenApplicationGetsFiles()
{
    QFETCH(bool, originals);
    QFile::remove(m_record);
    controller()->selectAll(true);
    QTRY_VERIFY(exportButton()->isEnabled());

    // What the application must get, in the browser's order: each source
    // (when asked for, or when it has no output) before its output.
    QStringList expected;
    for (const CAbstractFileItemPtr& item : controller()->selectedItems()) {
        const QString source = QDir::toNativeSeparators(item->attribute(faSourcePath).toString());
        const QString output = m_outputs.value(source);
        if (originals || output.isEmpty())
            expected << source;
        if (!output.isEmpty())
            expected << output;
    }
    QCOMPARE(expected.size(), originals ? 5 : 3);

    QString countText;
    DialogAnswerer dialogs("ExportToApplicationDlg", [&](QDialog* dialog) {
        auto* exportDialog = static_cast<ExportToApplicationDlg*>(dialog);
        countText = dialog->findChild<QLabel*>(QStringLiteral("exportNPhotosLabel"))->text();
        CustomAppSelectionComboBox* apps = exportDialog->applicationList();
        const int row = apps->findData(m_script);
        if (row < 0) {
            dialog->reject();
            return;
        }
        apps->setCurrentIndex(row);
        dialog->findChild<QCheckBox*>(QStringLiteral("exportOriginalRAWCheckbox"))->setChecked(originals);
        dialog->findChild<QPushButton*>(QStringLiteral("exportButton"))->click();
    });
    QTest::mouseClick(exportButton(), Qt::LeftButton);
    QCOMPARE(dialogs.shown, 1);
    QVERIFY(countText.contains(QStringLiteral(">3</span> photos")));
    QTRY_VERIFY(QFileInfo::exists(m_record));
    QFile record(m_record);
    QVERIFY(record.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(record.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
    controller()->selectAll(false);
}

void tst_QueueBrowserWindowExport::cancelledExportStartsNothing()
{
    QFile::remove(m_record);
    controller()->setSelected(true, rows().first());
    QTRY_VERIFY(exportButton()->isEnabled());
    DialogAnswerer dialogs("ExportToApplicationDlg", [](QDialog* dialog) {
        dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    });
    QTest::mouseClick(exportButton(), Qt::LeftButton);
    QCOMPARE(dialogs.shown, 1);
    QVERIFY(!QApplication::activeModalWidget());
    // The stand-in is started with the list or not at all; nothing came.
    QVERIFY(!QFileInfo::exists(m_record));
    QVERIFY(!QFileInfo::exists(m_record + QStringLiteral(".part")));
}

LUM_TEST_MAIN(tst_QueueBrowserWindowExport)
#include "tst_QueueBrowserWindowExport.moc"

/*
 * Checks the local-drive browser from the controller down to its view: which files become items,
 * which are selected, which are reported as refused, and when the empty screen offers its button.
 * The scan tests copy sample photos into a temporary folder, hand the folder or files to a fresh
 * controller and wait for the scan's end, because adding only starts the scan. One FakeDialogs
 * object answers the file chooser for the whole run. The button tests at the end need no scan and
 * drive CLocalDriveView directly.
 */
#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"
#include "modules/qvStandalone/localBrowser/LocalDriveController.h"
#include "modules/qvStandalone/localBrowser/LocalDriveFileItemAttributesProvider.h"
#include "modules/qvStandalone/localBrowser/LocalDriveView.h"
#include "modules/qvStandalone/mainWindow/MimeDataHelpers.h"
#include "modules/qvStandalone/mainWindow/tasks/CachedImageInfo.h"
#include "modules/qvStandalone/processManager/IProcessManager.h"

#include "support/DngFixture.h"
#include "support/ProgramStart.h"
#include "support/TestData.h"
#include "support/TestMain.h"

#include <OrvoCorrectionEngine/Engine.h>
#include <UtilsDllLumetrav1/NativeDialogs.h>
#include <UtilsDllLumetrav1/Settings.h>

#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTimer>

namespace {
// Reports that nothing is being processed or optimized, so the controller is tested as in an idle
// program.
class FakeProcessManager : public IProcessManager
{
public:
    bool isProcessingInprogress() override { return false; }
    bool isOptimizingInProgress() override { return false; }
};

/// Answers the "Add photos" dialog with fixed paths and records the call.
class FakeDialogs : public ORVO_Lumetrav1::CNativeDialogs
{
public:
    // The files the chooser returns; an empty list stands for a cancelled dialog. The value stays
    // until a test replaces it.
    QStringList answer;
    QString folder;
    QString filter;
    // Keeps the name filter and the start folder it was called with, then answers at once without
    // opening a window.
    QStringList getOpenFileNamesFromOneDirectory(QWidget*, const QString&, const QString& f,
                                                 const QString& start, QFileDialog::Options) override
    {
        filter = f;
        folder = start;
        return answer;
    }
};

/// What the error box showed, read when it opens; then it is closed.
struct ErrorBoxReader
{
    QString mainText;
    QStringList names;
    bool shown = false;

    // Call this before the box can open: a modal box holds up the code that shows it, so only a
    // timer gets to run then. The timer refers to this reader, which has to live until a box has
    // been read.
    void arm()
    {
        QTimer::singleShot(50, [this] { read(); });
    }
    void read()
    {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) {
            // No box yet, so look again in 50 ms; this repeats until a modal window appears.
            QTimer::singleShot(50, [this] { read(); });
            return;
        }
        shown = true;
        // The label and the list are found by object name; if one is missing, its field stays
        // empty and the test's comparison fails.
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("lbMainWarningMessage")))
            mainText = label->text();
        if (auto* list = box->findChild<QListWidget*>(QStringLiteral("warningItemList"))) {
            for (int row = 0; row < list->count(); ++row)
                names << list->item(row)->text();
        }
        // Queued, so the box closes from its own event loop after this method has returned.
        QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
    }
};

// Copies a sample photo into a folder, under its own name unless another is given, and returns the
// new path. An empty result means the copy failed, which includes a target that already exists,
// since QFile::copy does not overwrite.
QString copyInto(const QString& folder, const QString& relative, const QString& name = QString())
{
    const QFileInfo original(LumTest::testDataFile(relative));
    const QString target = folder + QLatin1Char('/') + (name.isEmpty() ? original.fileName() : name);
    return QFile::copy(original.absoluteFilePath(), target) ? target : QString();
}
} // namespace

class tst_LocalDriveController : public QObject
{
    Q_OBJECT

    FakeProcessManager m_manager;
    FakeDialogs m_dialogs;

    // Runs the event loop until the scan ends and returns false after 60 seconds. The spy sees
    // only signals sent after its creation, so call this directly after the files are added, with
    // no event processing in between.
    bool waitForScan(CLocalDriveController& controller)
    {
        QSignalSpy finished(&controller, &CFileDataModelController::scanWasFinished);
        return finished.wait(60000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(LumTest::startEngineAndModules());
        // Registered under this name so that the pointer type can be passed through queued
        // signals.
        qRegisterMetaType<CAbstractFileItemPtr>("CAbstractFileItemPtr");
        CachedImageInfo::registerMetaType();
        ORVO_Lumetrav1::CNativeDialogs::setInstance(&m_dialogs);
    }

    void cleanupTestCase() { ORVO_Lumetrav1::CNativeDialogs::setInstance(nullptr); }

    void ownSoftware_data()
    {
        QTest::addColumn<QString>("software");
        QTest::addColumn<bool>("own");
        QTest::newRow("product with a version") << "Orvo Lumetra 1.0.12" << true;
        QTest::newRow("engine") << "Orvo Correction Engine" << true;
        QTest::newRow("Serein alone") << "Serein" << true;
        // The short name is enough anywhere in the text, not only at its start.
        QTest::newRow("short name inside") << "made with Lumetra" << true;
        // The comparison respects case, so the same words in lower case do not count.
        QTest::newRow("lower case") << "orvo lumetra" << false;
        // The maker's name alone is not enough to count as this application.
        QTest::newRow("maker alone") << "Orvo" << false;
        QTest::newRow("other") << "Adobe Photoshop Camera Raw 11.3.1" << false;
        QTest::newRow("empty") << "" << false;
    }

    void ownSoftware()
    {
        QFETCH(QString, software);
        QFETCH(bool, own);
        QCOMPARE(isProducedByThisApplication(software.toStdString()), own);
    }

    void scanSelectsWhatWasAddedAndReportsTheRest()
    {
        LUM_REQUIRE_TESTDATA();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.path();
        QVERIFY(!copyInto(folder, QStringLiteral("raw/Canon_EOS_D30.CRW")).isEmpty());
        QVERIFY(!copyInto(folder, QStringLiteral("raw/RAW_NIKON_D1.NEF")).isEmpty());
        QVERIFY(!copyInto(folder, QStringLiteral("raw/Canon_PowerShot_G2_CRW_0304.CRW")).isEmpty());
        // Two files with raw suffixes that cannot be read as photos; with the three photos above
        // they make five files, of which two are to be refused.
        QVERIFY(!copyInto(folder, QStringLiteral("broken/garbage_368_bytes.rw2")).isEmpty());
        QVERIFY(!copyInto(folder, QStringLiteral("broken/stub_cr2_header.cr2")).isEmpty());

        CLocalDriveController controller(&m_manager, nullptr);
        QSignalSpy folderText(&controller, &CLocalDriveController::directoryForModelChanged);
        QSignalSpy selection(&controller, &CFileDataModelController::selectionChanged);
        QSignalSpy error(&controller, &CLocalDriveController::showAddingFilesError);
        ErrorBoxReader box;
        // Armed before the scan starts, because the error box may open while the test is still
        // waiting inside the event loop.
        box.arm();

        DroppedFiles dropped;
        QVERIFY(dropped.add(QFileInfo(folder)));
        QVERIFY(controller.addFilesAndFolders(dropped));
        QVERIFY(waitForScan(controller));
        QCOMPARE(controller.itemCount(), 3);
        // Everything the scan accepted is selected without any click.
        QCOMPARE(controller.selectedItemCount(), 3);
        QVERIFY(selection.count() >= 1);
        QCOMPARE(folderText.count(), 1);
        // The temporary folder may itself be reached through a link, so the comparison uses the
        // canonical path.
        QCOMPARE(folderText.first().first().toString(), QDir(folder).canonicalPath());
        QCOMPARE(controller.localDriveView()->scanState(), int(Scanned));

        // The box may open only after the scan has reported its end, so this keeps the event loop
        // running until it was read.
        QTRY_VERIFY(box.shown);
        QCOMPARE(error.count(), 1);
        // The first argument counts all files tried, 5, and the second lists the refused ones; the
        // box turns them into "2 of 5".
        QCOMPARE(error.first().at(0).toInt(), 5);
        QStringList refused = error.first().at(1).toStringList();
        // The order in which files are refused is not part of the check.
        refused.sort();
        QCOMPARE(refused, (QStringList{"garbage_368_bytes.rw2", "stub_cr2_header.cr2"}));
        QCOMPARE(box.mainText, QStringLiteral("2 of 5 image(s) could not be imported."));
        QCOMPARE(box.names.size(), 2);
        // Refused files do not stay in the collection.
        QCOMPARE(controller.dataModel()->rowCount(), 3);

        // A second folder makes the text "Multiple paths"; clearing empties it.
        QTemporaryDir second;
        // The same photo in another folder is an item of its own, which brings the count from
        // three to four.
        const QString other = copyInto(second.path(), QStringLiteral("raw/Canon_EOS_D30.CRW"));
        QVERIFY(!other.isEmpty());
        controller.enqueueFiles({QFileInfo(other)});
        QVERIFY(waitForScan(controller));
        QCOMPARE(controller.currentFolder(), CLocalDriveController::multiplePathsText());
        // The second scan adds its photo to the selection and does not replace the three selected
        // before.
        QCOMPARE(controller.selectedItemCount(), 4);
        // A Shift+click on one of the first photos afterwards keeps the photo
        // the second scan selected.
        const QModelIndex added = controller.indexOfFile(QFileInfo(other));
        QVERIFY(added.isValid());
        QItemSelectionModel* gridSelection = controller.localDriveView()->selectionModel();
        QModelIndex earlier;
        // Ends with one of the three photos of the first scan; which one does not matter.
        for (const QModelIndex& index : gridSelection->selectedIndexes()) {
            if (index != added)
                earlier = index;
        }
        QVERIFY(earlier.isValid());
        // SelectCurrent replaces what Qt holds as the current selection. If the second scan had
        // left its photo in that state, the photo would drop out here and the count would fall to
        // 3.
        gridSelection->select(earlier, QItemSelectionModel::SelectCurrent);
        QCOMPARE(controller.selectedItemCount(), 4);

        QSignalSpy cleared(&controller, &CLocalDriveController::galleryIsCleared);
        // Forgets the earlier folder texts, so that the count below belongs to the clearing alone.
        folderText.clear();
        controller.onClearRequest();
        QCOMPARE(cleared.count(), 1);
        QCOMPARE(folderText.count(), 1);
        QCOMPARE(folderText.first().first().toString(), QString());
        QVERIFY(controller.isEmpty());
        QCOMPARE(controller.localDriveView()->scanState(), int(NotScanned));
        // Clearing an empty browser says nothing.
        controller.onClearRequest();
        QCOMPARE(cleared.count(), 1);
    }

    void addPhotosDialog()
    {
        LUM_REQUIRE_TESTDATA();
        QTemporaryDir dir;
        const QString raw = copyInto(dir.path(), QStringLiteral("raw/Canon_EOS_D30.CRW"));
        CLocalDriveController controller(&m_manager, nullptr);
        // The cancelled dialog has to come first: the check after it needs the remembered folder
        // to be still unset, and the dialog with an answer further down sets it.
        m_dialogs.answer.clear();
        controller.onAddFilesRequest();
        // Cancelled: nothing remembered.
        QVERIFY(!ORVO_Lumetrav1::CSettings().contains(CLocalDriveController::lastUsedLocalDriveKey()));
        // Blank-separated patterns that match whatever the case of the
        // name, also in choosers that match patterns by case (GTK's).
        QVERIFY(!m_dialogs.filter.contains(QLatin1Char(';')));
        const int open = m_dialogs.filter.indexOf(QLatin1Char('('));
        QVERIFY(open > 0 && m_dialogs.filter.endsWith(QLatin1Char(')')));
        // Takes the text between the brackets. For "Photos (*.crw *.nef)" the bracket is at 7 and
        // the size is 20, so 20 - 7 - 2 = 11 characters remain: "*.crw *.nef".
        const QString patterns = m_dialogs.filter.mid(open + 1, m_dialogs.filter.size() - open - 2);
        // Matches a name as a case-sensitive chooser would: the expression is built without a case
        // option and covers the whole name, and one fitting pattern is enough.
        const auto shown = [&patterns](const QString& name) {
            for (const QString& pattern : patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const QRegularExpression byCase(QRegularExpression::wildcardToRegularExpression(pattern));
                if (byCase.match(name).hasMatch())
                    return true;
            }
            return false;
        };
        for (const char* name : {"img_1.crw", "IMG_1.CRW", "Img_1.Crw", "DSC_1.NEF", "a.dng"})
            QVERIFY2(shown(QLatin1String(name)), name);
        // Guards against a filter so wide that it would let through every file.
        QVERIFY(!shown(QStringLiteral("notes.txt")));

        // The text file was never created; only the photo may become an item.
        m_dialogs.answer = QStringList{raw, dir.filePath(QStringLiteral("notes.txt"))};
        controller.onAddFilesRequest();
        QVERIFY(waitForScan(controller));
        QCOMPARE(controller.itemCount(), 1);
        // The chooser's folder is remembered in the settings and offered as the start folder next
        // time.
        QCOMPARE(ORVO_Lumetrav1::CSettings().value(CLocalDriveController::lastUsedLocalDriveKey()).toString(),
                 QFileInfo(raw).absolutePath());
        QCOMPARE(controller.addPhotosStartFolder(), QFileInfo(raw).absolutePath());
    }

    // A folder added by its real path and one of its photos picked through
    // a link to the folder (a linked picture folder) are one photo; picked
    // alone, it is the photo in the real folder.
    void photoThroughLinkedFolderIsOneItem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "Canon_EOS_D30.CRW";
        // Qt reads a name starting with ':' as one of its resources.
        QTest::newRow("name starting with a colon") << ":Canon_EOS_D30.CRW";
    }

    void photoThroughLinkedFolderIsOneItem()
    {
        QFETCH(QString, name);
        LUM_REQUIRE_TESTDATA();
        QTemporaryDir dir;
        const QString real = dir.filePath(QStringLiteral("card"));
        QVERIFY(QDir().mkpath(real));
        const QString photo = copyInto(real, QStringLiteral("raw/Canon_EOS_D30.CRW"), name);
        QVERIFY(!photo.isEmpty());
        // "pictures" is a link to "card", so the same photo can be reached by two paths.
        QVERIFY(QFile::link(real, dir.filePath(QStringLiteral("pictures"))));
        const QString picked = dir.path() + QStringLiteral("/pictures/") + name;
        {
            // The first case has a controller of its own, destroyed at the closing brace, so the
            // second case starts with an empty collection.
            CLocalDriveController alone(&m_manager, nullptr);
            alone.enqueueFiles({QFileInfo(picked)});
            QVERIFY(waitForScan(alone));
            // Added through the link but looked up by its real path, the photo must be found.
            QVERIFY(alone.filesCollection()->containsFile(QFileInfo(photo)));
            QCOMPARE(alone.itemCount(), 1);
        }
        CLocalDriveController controller(&m_manager, nullptr);
        DroppedFiles dropped;
        QVERIFY(dropped.add(QFileInfo(real)));
        QVERIFY(controller.addFilesAndFolders(dropped));
        QVERIFY(waitForScan(controller));
        QCOMPARE(controller.itemCount(), 1);
        m_dialogs.answer = QStringList{picked};
        controller.onAddFilesRequest();
        // A scan runs and ends even when the picked photo is already there; the count has to stay
        // at 1.
        QVERIFY(waitForScan(controller));
        QCOMPARE(controller.itemCount(), 1);
    }

    // A link that led to a photo when it was added, deleted or pointed
    // elsewhere since, does not stand for the photo when that comes.
    void photoAfterItsLinkChanged_data()
    {
        QTest::addColumn<bool>("retarget");
        QTest::newRow("link deleted") << false;
        QTest::newRow("link pointed elsewhere") << true;
    }

    void photoAfterItsLinkChanged()
    {
        QFETCH(bool, retarget);
        LUM_REQUIRE_TESTDATA();
        QTemporaryDir dir;
        const QString originals = dir.filePath(QStringLiteral("originals"));
        const QString picks = dir.filePath(QStringLiteral("picks"));
        QVERIFY(QDir().mkdir(originals) && QDir().mkdir(picks));
        const QString raw = copyInto(originals, QStringLiteral("raw/Canon_EOS_D30.CRW"));
        // The new target lies outside both scanned folders, so it can enter the collection only
        // through the link.
        const QString other =
            copyInto(dir.path(), QStringLiteral("raw/Canon_EOS_D30.CRW"), QStringLiteral("X.CRW"));
        const QString link = picks + QStringLiteral("/best.crw");
        QVERIFY(QFile::link(raw, link));
        CLocalDriveController controller(&m_manager, nullptr);
        // The first round scans the folder with the link while it still leads to the photo. The
        // second changes the link and only then adds the photo's own folder, so an answer
        // remembered from the first round would be out of date.
        for (const QString& folder : {picks, originals}) {
            if (folder == originals) {
                QVERIFY(QFile::remove(link));
                if (retarget)
                    QVERIFY(QFile::link(other, link));
            }
            DroppedFiles drop;
            QVERIFY(drop.add(QFileInfo(folder)));
            QVERIFY(controller.addFilesAndFolders(drop));
            QVERIFY(waitForScan(controller));
        }
        // The photo has to be in the collection under its own path, not be left out as already
        // present through the link.
        QVERIFY(controller.filesCollection()->containsFile(QFileInfo(raw)));
    }

    // A folder holding a photo and a link to it shows the photo once, and
    // a link given alone stays an item of its own.
    void linkBesideItsPhotoIsOneItem()
    {
        LUM_REQUIRE_TESTDATA();
        QTemporaryDir dir;
        const QString raw = copyInto(dir.path(), QStringLiteral("raw/Canon_EOS_D30.CRW"));
        // The folder now holds one real file and two links to it, three names for a single
        // expected item.
        QVERIFY(QFile::link(raw, dir.filePath(QStringLiteral("alias.crw"))));
        QVERIFY(QFile::link(raw, dir.filePath(QStringLiteral("another.crw"))));
        CLocalDriveController controller(&m_manager, nullptr);
        DroppedFiles dropped;
        QVERIFY(dropped.add(QFileInfo(dir.path())));
        QVERIFY(controller.addFilesAndFolders(dropped));
        QVERIFY(waitForScan(controller));
        QCOMPARE(controller.itemCount(), 1);
        // Also when the link lies in another folder of the same drop.
        const QString picks = dir.filePath(QStringLiteral("picks"));
        QVERIFY(QDir().mkdir(picks));
        QVERIFY(QFile::link(raw, picks + QStringLiteral("/best.crw")));
        CLocalDriveController both(&m_manager, nullptr);
        DroppedFiles two;
        QVERIFY(two.add(QFileInfo(dir.path())));
        QVERIFY(two.add(QFileInfo(picks)));
        QVERIFY(both.addFilesAndFolders(two));
        QVERIFY(waitForScan(both));
        QCOMPARE(both.itemCount(), 1);
        // And when the two folders come in two drops, either first, the
        // second while the first is still scanned or after it.
        for (const bool linkFirst : {false, true}) {
            // Together with the outer loop this gives four runs: photo or link first, each with
            // and without a wait between the drops.
            for (const bool waitBetween : {false, true}) {
                CLocalDriveController twice(&m_manager, nullptr);
                const QString first = linkFirst ? picks : dir.path();
                const QString second = linkFirst ? dir.path() : picks;
                for (const QString& folder : {first, second}) {
                    DroppedFiles drop;
                    QVERIFY(drop.add(QFileInfo(folder)));
                    QVERIFY(twice.addFilesAndFolders(drop));
                    // Without the wait in between, the second drop arrives while the first scan is
                    // still under way, and the one wait after it covers both.
                    if (waitBetween || folder == second)
                        QVERIFY(waitForScan(twice));
                }
                QCOMPARE(twice.itemCount(), 1);
            }
        }

        QTemporaryDir other;
        const QString alone = other.filePath(QStringLiteral("alias.crw"));
        QVERIFY(QFile::link(raw, alone));
        CLocalDriveController second(&m_manager, nullptr);
        // The same link is given twice and its photo lies outside the folder: the link is kept as
        // an item, but only once.
        second.enqueueFiles({QFileInfo(alone), QFileInfo(other.filePath(QStringLiteral("alias.crw")))});
        QVERIFY(waitForScan(second));
        QCOMPARE(second.itemCount(), 1);
    }

    void processedStateComesFromTheBuddy()
    {
        LUM_REQUIRE_TESTDATA();
        QTemporaryDir dir;
        const QString raw = copyInto(dir.path(), QStringLiteral("raw/Canon_EOS_D30.CRW"));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Orvo")));
        // An output with the photo's base name in the subfolder beside it is what links the two:
        // Canon_EOS_D30.CRW and Canon_EOS_D30.dng.
        QVERIFY(LumTest::writeLinearDng(dir.filePath(QStringLiteral("Orvo/Canon_EOS_D30.dng")), 32, 32,
                                        "Canon", "Canon EOS D30"));
        CLocalDriveController controller(&m_manager, nullptr);
        controller.enqueueFiles({QFileInfo(raw)});
        QVERIFY(waitForScan(controller));
        QCOMPARE(controller.itemCount(), 1);
        const QModelIndex row = controller.nextItemIndex(controller.model()->index(0, 0));
        QVERIFY(row.isValid());
        const auto item = row.data(FileItemRole).value<CAbstractFileItemPtr>();
        QVERIFY(item->attribute(faProcessedFromBuddy).toBool());
        QVERIFY(item->currentBuddy());
        // The photo's own status is still 0, while the role read below says processed: the role
        // also takes the output found on disk into account.
        QCOMPARE(item->attribute(faProcessingStatus).toInt(), 0);
        QCOMPARE(row.data(ProcessingStatusRole).toInt(), int(ItemProcessed));
        // The mark belongs to the original only; the output does not carry it.
        QVERIFY(!item->currentBuddy()->attribute(faProcessedFromBuddy).toBool());
        static_cast<CFileItem*>(item.data())->setProcessingStatus(ItemProcessing);
        // A status of being processed takes precedence over the output that already exists.
        QCOMPARE(row.data(ProcessingStatusRole).toInt(), int(ItemProcessing));
        // Takes the status back, so the transfer and delete checks below see a photo that is not
        // being worked on.
        static_cast<CFileItem*>(item.data())->setProcessingStatus(ItemNotProcessed);
        // The drag of that photo carries the output, then the original.
        controller.selectAll(true);
        // The outer list has one entry for each photo and the inner one the files that go with it,
        // here the output followed by the original. Building the URLs flattens both levels, which
        // gives 2.
        QList<QList<QFileInfo>> files = controller.filesForTransfer(nullptr, nullptr, {});
        QCOMPARE(files.size(), 1);
        QCOMPARE(files.first().size(), 2);
        QCOMPARE(files.first().first().fileName(), QStringLiteral("Canon_EOS_D30.dng"));
        QCOMPARE(CMimeDataSender::urlsFromFiles(files).size(), 2);
        QVERIFY(controller.canDelete(item));
    }

    // A photo handed over twice, after an output whose photo is not there,
    // is one item and selected; the output does not join the list.
    void repeatedPhotoAfterAStrayOutput()
    {
        LUM_REQUIRE_TESTDATA();
        QTemporaryDir dir;
        const QString raw = copyInto(dir.path(), QStringLiteral("raw/Canon_EOS_D30.CRW"));
        const QString output = dir.filePath(QStringLiteral("Elsewhere.dng"));
        QVERIFY(LumTest::writeLinearDng(output, 32, 32, "Canon", "Canon EOS D30"));
        CLocalDriveController controller(&m_manager, nullptr);
        // The order matters: the stray output comes first and is left out, and the photo after it
        // must still be recognized as repeated.
        controller.enqueueFiles({QFileInfo(output), QFileInfo(raw), QFileInfo(raw)});
        QVERIFY(waitForScan(controller));
        QCOMPARE(controller.itemCount(), 1);
        // The repeat must neither be selected twice nor undo the selection made by the first
        // mention.
        QCOMPARE(controller.selectedItemCount(), 1);
    }

    void emptyDropIsRefused()
    {
        CLocalDriveController controller(&m_manager, nullptr);
        QVERIFY(!controller.addFilesAndFolders(DroppedFiles()));
    }

    // The empty grid's "Add photos" button: which screen offers it, and a
    // click on it asks for a folder only while it is offered.
    void addPhotosButton_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("filter");
        QTest::addColumn<bool>("offered");
        QTest::newRow("before any scan") << int(NotScanned) << false << true;
        QTest::newRow("scanning") << int(Scanning) << false << false;
        QTest::newRow("scanned, nothing found") << int(Scanned) << false << true;
        // Here photos exist but the filter hides them, so offering to add photos would mislead;
        // with the filter off the same state offers the button.
        QTest::newRow("scanned, all filtered out") << int(Scanned) << true << false;
    }

    void addPhotosButton()
    {
        QFETCH(int, state);
        QFETCH(bool, filter);
        QFETCH(bool, offered);
        CLocalDriveView view;
        QStringListModel photos;
        view.setModel(&photos);
        view.resize(800, 600);
        // A picture of the untouched view serves as the reference for the welcome screen. The
        // button's rectangle is read after this drawing.
        const QImage welcome = view.grab().toImage();
        const QRect button = view.buttonRect();
        QVERIFY(!button.isEmpty());
        QVERIFY(view.rect().contains(button));

        view.setScanState(state);
        view.setFilterActive(filter);
        QCOMPARE(view.addPhotosScreenShown(), offered);
        const QImage shown = view.grab().toImage();
        // The drawn screen has to agree with the flag: it equals the reference exactly when the
        // button is offered.
        QCOMPARE(shown == welcome, offered);

        QSignalSpy request(&view, &CLocalDriveView::openFolderRequest);
        // A click in the corner, away from the button, must ask for nothing even while the button
        // is shown.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.rect().bottomRight() - QPoint(5, 5));
        QCOMPARE(request.size(), 0);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, button.center());
        QCOMPARE(request.size(), offered ? 1 : 0);

        // Photos in the grid take the screen's place.
        photos.setStringList({QStringLiteral("a.nef")});
        // With the list still empty, this state would offer the button when no filter is active;
        // the one photo in the model is what prevents it.
        view.setScanState(Scanned);
        QVERIFY(!view.addPhotosScreenShown());
        // Calls the click handler directly at the button's old place; the count must stay as it
        // was.
        view.emptyScreenClicked(button.center());
        QCOMPARE(request.size(), offered ? 1 : 0);
    }

    void addPhotosButtonLooks()
    {
        CLocalDriveView view;
        view.resize(800, 600);
        // Draws the view once before the button's rectangle is read.
        view.grab();
        const QPoint center = view.buttonRect().center();
        const QPoint outside = view.rect().bottomRight() - QPoint(5, 5);
        // The looks are numbers: 0 at rest, 1 under the cursor, 2 pressed.
        QCOMPARE(view.buttonLook(), 0);
        view.trackEmptyScreenCursor(center);
        QCOMPARE(view.buttonLook(), 1); // hover
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, center);
        QCOMPARE(view.buttonLook(), 2); // pressed
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, center);
        // The cursor is still over the button after the release, so it goes back to 1 and not to
        // 0.
        QCOMPARE(view.buttonLook(), 1);
        view.trackEmptyScreenCursor(outside);
        QCOMPARE(view.buttonLook(), 0);
        // With the welcome screen gone the button keeps its look.
        view.setScanState(Scanning);
        view.trackEmptyScreenCursor(center);
        // The cursor is over the button's place again, but during a scan the screen is not
        // offered, so the look stays at 0 and does not become 1.
        QCOMPARE(view.buttonLook(), 0);
    }
};

LUM_TEST_MAIN(tst_LocalDriveController)
#include "tst_LocalDriveController.moc"

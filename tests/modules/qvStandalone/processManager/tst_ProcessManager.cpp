// Batches through the processing manager and the real saver process.

#include "modules/qvStandalone/processManager/ProcessManager.h"

#include "modules/qvStandalone/estimations/ProcessingEstimationManager.h"
#include "modules/qvStandalone/fileModelView/core/FileItemAttributesProvider.h"
#include "modules/qvStandalone/fileModelView/models/FilesCollectionList.h"
#include "modules/qvStandalone/mainWindow/QueueBrowserMessagesManager.h"
#include "modules/qvStandalone/processManager/OptimizationOperator.h"
#include "support/LogSearch.h"
#include "support/TestData.h"
#include "support/TestMain.h"

#include <OrvoCorrectionEngine/Engine.h>
#include <UtilsDllLumetrav1/OutputPath.h>
#include <UtilsDllLumetrav1/Settings.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

// Two minutes, since these batches develop real photos in a separate process.
constexpr int kBatchTimeoutMs = 120000;
const int kLocalDiskWithDoneBox = StartedFromLocalDisk | ShowDoneDialog;

/// What a listener of IProcessManager sees, progress reports folded into
/// one entry per run.
class SignalLog : public QObject
{
public:
    // Passing this as the context ends the connections when the log is destroyed, so the manager
    // may outlive it and go on sending.
    explicit SignalLog(IProcessManager* manager)
    {
        // The bool is formatted as a number, so false appears as processingStarted(0) in the
        // expected lists.
        connect(manager, &IProcessManager::processingStarted, this,
                [this](bool copy) { add(QStringLiteral("processingStarted(%1)").arg(copy)); });
        connect(manager, &IProcessManager::optimizingStarted, this,
                [this] { add(QStringLiteral("optimizingStarted")); });
        connect(manager, &IProcessManager::optimizingProgressChanged, this,
                [this](int, int, double progress) {
                    // The value is kept from each report, also from those folded into an existing
                    // entry, so it ends as the last fraction sent.
                    lastProgress = progress;
                    // How many reports arrive depends on timing, so a run of them becomes one
                    // entry and the lists stay comparable.
                    if (events.isEmpty() || events.last() != QLatin1String("progress"))
                        add(QStringLiteral("progress"));
                });
        connect(manager, &IProcessManager::optimizingSuccess, this, [this](CAbstractFileItemPtr item) {
            // Just the file name is logged, because the temporary folder differs from test to
            // test.
            add(QStringLiteral("success ") + QFileInfo(item->attribute(faSourcePath).toString()).fileName());
        });
        connect(manager, &IProcessManager::optimizingError, this,
                [this](QString file, ImageSaveResult error) {
                    add(QStringLiteral("error %1 %2").arg(QFileInfo(file).fileName()).arg(int(error)));
                });
        connect(manager, &IProcessManager::optimizingFinished, this,
                [this] { add(QStringLiteral("optimizingFinished")); });
        connect(manager, &IProcessManager::processingFinished, this, [this] {
            add(QStringLiteral("processingFinished"));
            ++finishedCount;
        });
    }

    /// The events without progress entries.
    QStringList outcomes() const
    {
        QStringList result = events;
        result.removeAll(QStringLiteral("progress"));
        return result;
    }

    QStringList events;
    // Lies outside the range of a real fraction, so it shows that no progress was reported.
    double lastProgress = -1.0;
    // Tests wait on this count, which rises with the last signal of a batch.
    int finishedCount = 0;

private:
    void add(const QString& event) { events << event; }
};

/// Events handed to the statistics stand-in: name and properties.
struct StatisticsLog
{
    // The handler is shared by all tests, but the spy records from its construction on, so each
    // log holds just the events sent after it was made.
    explicit StatisticsLog(MixpanelStatisticHandler* handler)
        : spy(handler, &MixpanelStatisticHandler::eventHandedOver)
    {
    }
    QStringList names() const
    {
        QStringList result;
        for (const QList<QVariant>& event : spy)
            result << event.at(0).toString();
        return result;
    }
    QVariantMap properties(int index) const { return spy.at(index).at(1).toMap(); }
    // Searches from the newest event backwards, as a batch can send the same event twice. If the
    // name is not found the map is empty, and its values read as 0 or as an empty string.
    QVariantMap last(const QString& name) const
    {
        for (int i = spy.size() - 1; i >= 0; --i) {
            if (spy.at(i).at(0).toString() == name)
                return properties(i);
        }
        return {};
    }
    QSignalSpy spy;
};

} // namespace

// Runs batches through CProcessManager and compares what each one leaves behind: the signals sent,
// the attributes written on the items, the output files and the statistics events. init builds a
// new folder, provider, collection and manager for each test, and cleanup waits for the operator
// to go before it takes them down. The statistics handler and the log reader live across the
// tests, so events are recorded by a new StatisticsLog and the log is emptied before a search. Two
// tests call the statistics functions directly on hand-made data, without starting a batch.
class tst_ProcessManager : public QObject
{
    Q_OBJECT

    OrvoTandemMixpanelStatisticHandler* m_statistics = nullptr;
    LumTest::AppLogReader m_log;
    // The members are declared in the order they depend on each other. They are destroyed in
    // reverse, so the manager goes first and the folder last, also when cleanup stops early.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CFileItemAttributesProvider> m_provider;
    std::unique_ptr<CFilesCollectionList> m_collection;
    std::unique_ptr<CProcessManager> m_manager;

    /// A copy of a real file, scanned into the collection.
    CAbstractFileItemPtr addRealFile(const QString& relativePath)
    {
        // Works on a copy, because a batch writes its output beside the source and some tests
        // delete or block files there.
        const QString path = m_dir->filePath(QFileInfo(relativePath).fileName());
        if (!QFile::copy(LumTest::testDataFile(relativePath), path))
            return {};
        // A received file is at first only pending; it has a row, and can be looked up, after the
        // merge that follows.
        if (!m_collection->receive(QFileInfo(path)))
            return {};
        mergeCollection();
        const int row = m_collection->indexOfFile(QFileInfo(path));
        // An empty pointer stands for any failed step, so callers check the result before they use
        // it.
        return row < 0 ? CAbstractFileItemPtr() : m_collection->itemPtrAt(row);
    }

    void mergeCollection()
    {
        // A negative result means there is nothing to merge under the lock, and the merge is left
        // out.
        if (m_collection->tryLockPending() >= 0)
            m_collection->mergePending();
    }

    /// A source item made by hand, for files the collection would refuse.
    CAbstractFileItemPtr addFixture(const QString& name, const QByteArray& content)
    {
        const QString path = LumTest::writeFile(m_dir->filePath(name), content);
        if (path.isEmpty())
            return {};
        // The item belongs to no collection and has no provider, so nothing about the file has
        // been read in.
        return CAbstractFileItemPtr(new CFileItem(QFileInfo(path), SourceItem, nullptr, nullptr));
    }

    // Passes the list's own length as the item count, repeats and empty pointers included; the
    // manager works out which items it can process.
    void runBatch(const QList<CAbstractFileItemPtr>& items, int mode, int format,
                  const QString& folder = QString(), int flags = kLocalDiskWithDoneBox)
    {
        m_manager->startOptimization(items, flags, items.size(), mode, 90, nullptr, format, folder);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_log.start());
        // Done once for the whole run, before any test reads or develops a photo.
        QVERIFY(Orvo::Engine::Initialize(Orvo::Engine::Configuration()));
        qRegisterMetaType<ImageSaveResult>("ImageSaveResult");
        // The application object owns the handler, so it outlives each test's manager and must not
        // be deleted here.
        m_statistics = new OrvoTandemMixpanelStatisticHandler(QStringLiteral("appClosed"), qApp, nullptr);
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_provider = std::make_unique<CFileItemAttributesProvider>(nullptr);
        m_collection = std::make_unique<CFilesCollectionList>(m_provider.get());
        m_manager = std::make_unique<CProcessManager>();
        // The "Processing done!" box is modal: close it as a user would, so
        // the batch's follow-ups run.
        connect(CQueueBrowserMessagesManager::forProcessManager(m_manager.get()),
                &CQueueBrowserMessagesManager::processingDialogAboutToBeShown, this, [] {
                    // The signal comes before the box opens, so closing has to wait. The timer
                    // fires inside the box's own event loop, when it is the active modal widget;
                    // without this the modal call would not return and the batch would hang.
                    QTimer::singleShot(0, [] {
                        if (QWidget* box = QApplication::activeModalWidget())
                            box->close();
                    });
                });
    }

    void cleanup()
    {
        // The operator of a finished batch goes with the next event loop turn.
        QTRY_VERIFY(!m_manager->batch().batchOperator);
        // Users go before what they use: the manager first, then the collection, which holds a
        // plain pointer to the provider, and the folder with the files last.
        m_manager.reset();
        m_collection.reset();
        m_provider.reset();
        m_dir.reset();
    }

    // Each row gives the start flags and the two end conditions, followed by the codes that the
    // start and end records must carry for them.
    void statisticsRecordsFollowTheBatch_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<bool>("quitting");
        QTest::addColumn<int>("trigger");
        QTest::addColumn<int>("fromPreview");
        QTest::addColumn<int>("tabKind");
        QTest::addColumn<int>("endReason");
        QTest::newRow("button, browser") << 4 << false << false << 1 << 0 << 0 << 3;
        // The flags add up to 7. Compared with the row above, the two extra bits change the
        // trigger from 1 to 2 and set fromPreview.
        QTest::newRow("context menu on preview") << 4 + 2 + 1 << false << false << 2 << 1 << 0 << 3;
        // 12 is 8 + 4. The 8 changes nothing in the start record, which equals that of the first
        // row; the cancel turns the end reason from 3 into 4.
        QTest::newRow("cancelled") << 12 << true << false << 1 << 0 << 0 << 4;
        // Without the 4 in the flags the tab kind becomes 1. Cancel and quit are both set here,
        // and the result must be 6, not the 4 of a cancel.
        QTest::newRow("quitting wins over cancel") << 0 << true << true << 1 << 0 << 1 << 6;
    }

    void statisticsRecordsFollowTheBatch()
    {
        QFETCH(int, flags);
        QFETCH(bool, cancelled);
        QFETCH(bool, quitting);
        QFETCH(int, trigger);
        QFETCH(int, fromPreview);
        QFETCH(int, tabKind);
        QFETCH(int, endReason);

        // The batch is filled in by hand and goes straight to the functions that build the
        // records, so no saver takes part.
        CProcessingBatch batch;
        for (int i = 0; i < 10; ++i)
            batch.items << addFixture(QStringLiteral("IMG_%1.NEF").arg(i), "x");
        batch.optimizeOnly = true;
        batch.startFlags = flags;
        batch.processingType = Stilla;
        batch.outputFormat = 3;
        // 6 done, 1 skipped and 2 failed account for 9 of the 10 items, which leaves the 1
        // expected as remaining.
        batch.successCount = 6;
        batch.skipCount = 1;
        batch.errorCount = 2;
        batch.cancelRequested = cancelled;
        batch.appQuitting = quitting;

        const auto started = CProcessManager::actionStartedData(batch);
        QCOMPARE(started.actionType, 2);
        QCOMPARE(started.trigger, trigger);
        QCOMPARE(started.itemCount, 10);
        QCOMPARE(started.processedOutputCount, 0);
        // The ten fixtures are sources with no output attached, so they all fall under those
        // without a buddy.
        QCOMPARE(started.sourceWithoutBuddyCount, 10);
        QCOMPARE(started.sourceWithBuddyCount, 0);
        QCOMPARE(started.tabKind, tabKind);
        QCOMPARE(started.fromPreview, fromPreview);
        QCOMPARE(started.processingType, int(Stilla));
        // The folder hierarchy was not set for this batch, and the record says so with an invalid
        // variant, not with a zero.
        QVERIFY(!started.folderHierarchy.isValid());
        QCOMPARE(started.outputFormat, 3);

        const auto ended = CProcessManager::actionEndedData(batch);
        QCOMPARE(ended.actionType, 2);
        QCOMPARE(ended.trigger, endReason);
        QCOMPARE(ended.doneCount, 6);
        QCOMPARE(ended.errorCount, 2);
        QCOMPARE(ended.skippedCount, 1);
        QCOMPARE(ended.remainingCount, 1);
        // The end record asks the sender to wait for the reply; this matters at exit, when the
        // process could be gone before the event is delivered.
        QVERIFY(ended.waitForReply);
        QCOMPARE(ended.fromPreview, fromPreview);
        QCOMPARE(ended.filesDeleted, 0);
    }

    void processedImageRecord()
    {
        const CAbstractFileItemPtr item = addFixture(QStringLiteral("IMG_1.NEF"), "x");
        item->setAttribute(faIsoLevel, 800u, false);
        item->setAttribute(faAperture, 5.6, false);
        // The key is set from the start, yet the record gives type 0 until the item is also marked
        // as known in the camera database.
        item->makerNoteProcessingKey = Noctis;
        OrvoTandemMixpanelStatisticHandlerProcessedImageData data;
        QVERIFY(CProcessManagerStatisticSender::processedImageData(item, &data));
        QCOMPARE(data.daysSinceShot, 0.0); // no shooting date
        QCOMPARE(data.iso, 800u);
        QCOMPARE(data.aperture, 5.6);
        QVERIFY(data.processed && !data.imported && data.isRaw);
        QCOMPARE(data.processingType, 0); // not saved yet
        item->knownInCameraDatabase = true;
        item->setAttribute(faShootDateTime, QDateTime::currentDateTime().addDays(-3), false);
        QVERIFY(CProcessManagerStatisticSender::processedImageData(item, &data));
        QCOMPARE(data.processingType, int(Noctis));
        // The clock moves on between setting the date and building the record, so the age is
        // compared with a tolerance of 0.01 day, about 14 minutes.
        QVERIFY(qAbs(data.daysSinceShot - 3.0) < 0.01);

        const CAbstractFileItemPtr output(
            new CFileItem(QFileInfo(m_dir->filePath("IMG_1.dng")), ProcessedOutputItem, nullptr, nullptr));
        m_log.take();
        // Only sources are reported: an output item and an empty pointer are both refused, each
        // with its own log line.
        QVERIFY(!CProcessManagerStatisticSender::processedImageData(output, &data));
        QVERIFY(LumTest::logShows(m_log, "something is wrong!!!"));
        QVERIFY(!CProcessManagerStatisticSender::processedImageData({}, &data));
        QVERIFY(LumTest::logShows(m_log, "Bug!!!"));
    }

    void importDoneDialogIsNeverShown()
    {
        // Starts as true so that the check below can see the call reset it.
        bool forced = true;
        m_log.take();
        QCOMPARE(int(CQueueBrowserMessagesManager::forProcessManager(m_manager.get())
                         ->showImportDoneDialog(0, forced)),
                 3);
        QVERIFY(!forced);
        QVERIFY(LumTest::logShows(m_log, "ASSERT_X_RETURN_VALUE in QueueBrowserMessagesManager.cpp"));
        // Set again for a second call with a count of 4, which must give the same answer as a
        // count of 0.
        forced = true;
        QCOMPARE(int(CQueueBrowserMessagesManager::forProcessManager(m_manager.get())
                         ->showImportDoneDialog(4, forced)),
                 3);
        QVERIFY(!forced);
    }

    void batchWithoutProcessableItemsEndsAtOnce()
    {
        StatisticsLog statistics(m_statistics);
        SignalLog signalLog(m_manager.get());
        const CAbstractFileItemPtr output(
            new CFileItem(QFileInfo(m_dir->filePath("IMG_1.dng")), ProcessedOutputItem, nullptr, nullptr));
        m_log.take();
        // Neither entry can be processed, so the batch starts with nothing in it and is over when
        // the call returns. That is why the checks follow without any waiting.
        runBatch({output, CAbstractFileItemPtr()}, HQ, 3);

        QVERIFY(LumTest::logShows(m_log, "Invalid type for operator"));
        // No saver is started, so optimizingStarted is missing, but the start and both end signals
        // still come and a listener can leave its busy state.
        QCOMPARE(signalLog.outcomes(),
                 (QStringList{"processingStarted(0)", "optimizingFinished", "processingFinished"}));
        // An empty batch also reports a full bar, so a progress display does not stay at its old
        // value.
        QCOMPARE(signalLog.lastProgress, 1.0);
        QVERIFY(!m_manager->isOptimizingInProgress());
        QVERIFY(m_manager->batchItems().isEmpty());
        QCOMPARE(statistics.names(), (QStringList{"Action started", "Action ended"}));
        // Counts the items accepted, not the two that were passed in.
        QCOMPARE(statistics.last("Action started").value("Number of items").toInt(), 0);
        QCOMPARE(statistics.last("Action ended").value("Trigger").toString(), QStringLiteral("Done"));
        QCOMPARE(CQueueBrowserMessagesManager::forProcessManager(m_manager.get())->batchState(), 0);
    }

    // Each row names the files, the mode and format as numbers, whether an output folder is given,
    // and the start flags.
    void realFilesComeBackAsBuddies_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("chosenFolder");
        QTest::addColumn<int>("flags");
        QTest::newRow("DNG, HQ, beside the sources")
            << QStringList{"raw/RAW_NIKON_D1.NEF", "raw/Canon_550D_MagicLantern_colorchart.dng"} << 0 << 3
            << false << kLocalDiskWithDoneBox;
        QTest::newRow("JPEG, Stilla, chosen folder")
            << QStringList{"raw/Canon_PowerShot_G2_CRW_0304.CRW"} << 1 << 0 << true << kLocalDiskWithDoneBox;
        // A caller that did not ask for the done box gets none.
        QTest::newRow("DNG, HQ, no done box asked")
            << QStringList{"raw/RAW_NIKON_D1.NEF"} << 0 << 3 << false << int(StartedFromLocalDisk);
    }

    void realFilesComeBackAsBuddies()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QStringList, files);
        QFETCH(int, mode);
        QFETCH(int, format);
        QFETCH(bool, chosenFolder);
        QFETCH(int, flags);

        QList<CAbstractFileItemPtr> items;
        // Successes are expected in the order of the list, since the batch saves its files in that
        // order.
        QStringList expected{"processingStarted(0)", "optimizingStarted"};
        for (const QString& file : files) {
            items << addRealFile(file);
            QVERIFY2(items.last(), qPrintable(file));
            expected << "success " + QFileInfo(file).fileName();
        }
        expected << "optimizingFinished"
                 << "processingFinished";
        // An empty folder name leaves the choice to the manager, which then uses the default
        // folder derived from each source.
        const QString folder = chosenFolder ? m_dir->filePath("out") : QString();
        QVERIFY(folder.isEmpty() ||
                QDir().mkpath(folder)); // the options dialog takes only a folder that is there
        const int rowsBefore = m_collection->count();
        // The learned amounts are kept apart by mode and format, so the key has to match this row.
        const QString countKey = CProcessingEstimationManager::countKey(mode, format);
        // Settings can hold values from earlier batches, so the test looks for growth over this
        // value, not for a fixed amount.
        const double learnedBefore = ORVO_Lumetrav1::CSettings().value(countKey, 0.0).toDouble();

        StatisticsLog statistics(m_statistics);
        SignalLog signalLog(m_manager.get());
        QSignalSpy doneBox(CQueueBrowserMessagesManager::forProcessManager(m_manager.get()),
                           &CQueueBrowserMessagesManager::optimizationDoneDialogAboutToBeShown);
        // Read in UTC, like the start and end times written on the items.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        runBatch(items + items, mode, format, folder, flags); // the same item twice is processed once
        QVERIFY(m_manager->isOptimizingInProgress());
        // The list was passed twice over, so a size equal to the single list shows the repeats
        // were dropped.
        QCOMPARE(m_manager->batchItems().size(), items.size());
        QTRY_COMPARE_WITH_TIMEOUT(signalLog.finishedCount, 1, kBatchTimeoutMs);

        QCOMPARE(signalLog.outcomes(), expected);
        QCOMPARE(signalLog.lastProgress, 1.0);
        QVERIFY(!m_manager->isOptimizingInProgress());
        QCOMPARE(m_manager->successCount(), items.size());
        // The saved items are kept in batch order, which comparing the lists also checks.
        QCOMPARE(m_manager->batch().saved, items);
        QCOMPARE(m_manager->batch().errorCount, 0);
        for (const CAbstractFileItemPtr& item : qAsConst(items)) {
            auto* source = static_cast<CFileItem*>(item.data());
            const QString output = item->attribute(faProcessedPath).toString();
            QVERIFY2(QFileInfo(output).isFile(), qPrintable(output));
            QCOMPARE(QFileInfo(output).absolutePath(),
                     chosenFolder
                         ? folder
                         : OutputPath::defaultProcessedDirFromInput(QFileInfo(source->sourcePath())));
            QCOMPARE(QFileInfo(output).suffix().toLower(),
                     format == 3 ? QStringLiteral("dng") : QStringLiteral("jpg"));
            // A finished item stands at full progress with no error code, and the state saved at
            // the start is gone, so it cannot be restored later.
            QCOMPARE(item->attribute(faProcessingStatus).toInt(), int(ItemProcessed));
            QCOMPARE(item->attribute(faProcessingProgress).toDouble(), 1.0);
            QVERIFY(!item->attribute(faErrorCode).isValid());
            QVERIFY(!item->attribute(faSavedStatus).isValid());
            QVERIFY(!item->attribute(faSavedProcessedPath).isValid());
            const QDateTime start = item->attribute(faProcessingStartTime).toDateTime();
            const QDateTime end = item->attribute(faProcessingEndTime).toDateTime();
            // Ties the times to this run: a start left over from before the batch would lie too
            // early, and the end must not come before the start.
            QVERIFY(start >= before.addSecs(-1) && start <= end);
            QCOMPARE(start.timeSpec(), Qt::UTC);
            // The item remembers the mode it was developed with, which the statistics read from
            // it.
            QCOMPARE(int(item->makerNoteProcessingKey), mode);
            QVERIFY(item->knownInCameraDatabase);
            // The output joined the collection as the source's buddy.
            const QSharedPointer<CFileItem> buddy = source->currentBuddy();
            QVERIFY(buddy);
            // Both sides are made absolute first, so two ways of writing the same path do not
            // count as a difference.
            QCOMPARE(QFileInfo(buddy->sourcePath()).absoluteFilePath(), QFileInfo(output).absoluteFilePath());
            QCOMPARE(source->processedFilePath(), output);
        }
        // The outputs wait as pending files until they are merged, so the row count is compared
        // after this.
        mergeCollection();
        QCOMPARE(m_collection->count(), rowsBefore + items.size());

        // The estimation learned from the batch.
        QVERIFY(ORVO_Lumetrav1::CSettings().value(countKey, 0.0).toDouble() > learnedBefore);

        QStringList names{"Action started"};
        // One event for each saved photo, between the start and the end of the batch.
        for (int i = 0; i < items.size(); ++i)
            names << "Image processed";
        names << "Action ended";
        QCOMPARE(statistics.names(), names);
        QCOMPARE(statistics.last("Action started").value("Action type").toString(),
                 QStringLiteral("Optimize only"));
        const QVariantMap ended = statistics.last("Action ended");
        QCOMPARE(ended.value("Trigger").toString(), QStringLiteral("Done"));
        QCOMPARE(ended.value("Number of done items").toInt(), items.size());
        QCOMPARE(ended.value("Number of remaining items").toInt(), 0);
        // Only a batch that asked for the done box takes it, and ends idle.
        QCOMPARE(doneBox.size(), (flags & ShowDoneDialog) ? 1 : 0);
        if (flags & ShowDoneDialog)
            QCOMPARE(CQueueBrowserMessagesManager::forProcessManager(m_manager.get())->batchState(), 0);
    }

    // Each row breaks the batch in one way and gives the error code expected; a file that is no
    // photo and a missing preset share code 6.
    void failuresGiveTheirCodes_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("code");
        QTest::newRow("not a photo") << "garbage" << 6;
        QTest::newRow("input gone") << "gone" << 1;
        QTest::newRow("output folder taken by a file") << "blocked" << 10;
        QTest::newRow("preset file missing") << "preset" << 6;
    }

    void failuresGiveTheirCodes()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QString, fault);
        QFETCH(int, code);

        CAbstractFileItemPtr item;
        // Stays empty for all rows, so the output goes to the default folder, the one the
        // "blocked" row makes unusable.
        QString folder;
        if (fault == QLatin1String("garbage")) {
            item = addFixture(QStringLiteral("IMG_9.NEF"), QByteArray(4096, 'x'));
        } else {
            item = addRealFile(QStringLiteral("raw/RAW_NIKON_D1.NEF"));
            QVERIFY(item);
            // Removed after the scan, so the item is complete but its file is gone when the batch
            // reaches it.
            if (fault == QLatin1String("gone"))
                QVERIFY(QFile::remove(item->attribute(faSourcePath).toString()));
            if (fault == QLatin1String("blocked")) {
                // A plain file takes the very path of the default output folder, so that folder
                // cannot be created. The QFile closes at the end of the block and the file stays.
                QFile blocker(OutputPath::defaultProcessedDirFromInput(
                    QFileInfo(item->attribute(faSourcePath).toString())));
                QVERIFY(blocker.open(QIODevice::WriteOnly));
            }
            // The photo itself is good here; the path points to a file that does not exist, so the
            // preset alone makes it fail.
            if (fault == QLatin1String("preset"))
                item->setAttribute(faPresetPath, m_dir->filePath("none.preset"), false);
        }
        const QString name = QFileInfo(item->attribute(faSourcePath).toString()).fileName();

        StatisticsLog statistics(m_statistics);
        SignalLog signalLog(m_manager.get());
        QSignalSpy doneBox(CQueueBrowserMessagesManager::forProcessManager(m_manager.get()),
                           &CQueueBrowserMessagesManager::optimizationDoneDialogAboutToBeShown);
        m_log.take();
        runBatch({item}, Noctis, 3, folder);
        QTRY_COMPARE_WITH_TIMEOUT(signalLog.finishedCount, 1, kBatchTimeoutMs);

        QStringList outcomes = signalLog.outcomes();
        // A file can fail before or after work on it has begun, so whether optimizingStarted came
        // is left out of the comparison.
        outcomes.removeAll(QStringLiteral("optimizingStarted"));
        QCOMPARE(outcomes,
                 (QStringList{"processingStarted(0)", QStringLiteral("error %1 %2").arg(name).arg(code),
                              "optimizingFinished", "processingFinished"}));
        QCOMPARE(m_manager->batch().errorCount, 1);
        QCOMPARE(m_manager->successCount(), 0);
        QCOMPARE(item->attribute(faErrorCode).toInt(), code);
        // The photo had no earlier output, so it goes back to unprocessed, and the times and
        // progress of the failed attempt are removed with it.
        QCOMPARE(item->attribute(faProcessingStatus).toInt(), int(ItemNotProcessed));
        QVERIFY(!item->attribute(faProcessingStartTime).isValid());
        QVERIFY(!item->attribute(faProcessingEndTime).isValid());
        QVERIFY(!item->attribute(faProcessingProgress).isValid());
        QVERIFY(item->attribute(faProcessedPath).toString().isEmpty());
        if (fault == QLatin1String("preset")) {
            const QStringList log = m_log.take();
            // The line must name the preset's path, so the log tells this fault apart from a
            // damaged photo, which has the same code. indexOf gives -1 when no line matches.
            const int openLine =
                log.indexOf(QRegularExpression("^E Cannot open default preset file .*none.preset$"));
            QVERIFY(openLine >= 0);
        }
        const QVariantMap ended = statistics.last("Action ended");
        QCOMPARE(ended.value("Number of error items").toInt(), 1);
        // A batch whose only file failed still ran to its end, so the reason is "Done"; the
        // failure shows in the error count.
        QCOMPARE(ended.value("Trigger").toString(), QStringLiteral("Done"));
        QVERIFY(!statistics.names().contains("Image processed"));
        // Nothing was saved: no done box, and the batch state is reset all the same.
        QCOMPARE(doneBox.size(), 0);
        QCOMPARE(CQueueBrowserMessagesManager::forProcessManager(m_manager.get())->batchState(), 0);
    }

    void quittingDuringABatchIsReported()
    {
        LUM_REQUIRE_TESTDATA();
        const CAbstractFileItemPtr item = addRealFile(QStringLiteral("raw/Canon_EOS_D30.CRW"));
        QVERIFY(item);
        StatisticsLog statistics(m_statistics);
        runBatch({item}, HQ, 3);
        // Called by name through the meta-object, which also works for a slot that is not public
        // and gives false if there is none of that name. In the same thread it runs at once, so
        // the end record is there on the next line.
        QVERIFY(QMetaObject::invokeMethod(m_manager.get(), "onAppAboutToBeQuit"));
        QCOMPARE(statistics.names(), (QStringList{"Action started", "Action ended"}));
        QCOMPARE(statistics.last("Action ended").value("Trigger").toString(), QStringLiteral("App exit"));
        // The batch goes on; its end is reported as an exit again.
        m_manager->cancelOptimizing();
        QCOMPARE(statistics.names(), (QStringList{"Action started", "Action ended", "Action ended"}));
        // The quit is remembered: the batch is now ended by a cancel, yet the reason stays "App
        // exit".
        QCOMPARE(statistics.last("Action ended").value("Trigger").toString(), QStringLiteral("App exit"));

        // Quitting while idle sends nothing.
        QTRY_VERIFY(!m_manager->batch().batchOperator);
        QVERIFY(QMetaObject::invokeMethod(m_manager.get(), "onAppAboutToBeQuit"));
        // Still the three events from before, so the second quit added none.
        QCOMPARE(statistics.names().size(), 3);
    }

    // A quit as the batch ends, its operator not yet gone (the end's report
    // waits for its reply), reports that batch once.
    void quittingAsABatchEndsReportsItOnce()
    {
        LUM_REQUIRE_TESTDATA();
        const CAbstractFileItemPtr item = addRealFile(QStringLiteral("raw/Canon_EOS_D30.CRW"));
        QVERIFY(item);
        StatisticsLog statistics(m_statistics);
        // Counts the quits that came while the operator still existed. Without this the test could
        // pass although it missed the moment it is about.
        int quits = 0;
        // The lambda runs inside the manager's own signal, so the quit arrives in the middle of
        // the batch's end.
        connect(m_manager.get(), &CProcessManager::optimizingFinished, this, [&] {
            if (m_manager->batch().batchOperator)
                ++quits;
            QMetaObject::invokeMethod(m_manager.get(), "onAppAboutToBeQuit");
        });
        runBatch({item}, HQ, 3);
        QTRY_VERIFY_WITH_TIMEOUT(!m_manager->isOptimizingInProgress(), 120000);
        QCOMPARE(quits, 1);
        // A second "Action ended" would mean the quit had reported the finished batch again.
        QCOMPARE(statistics.names(), (QStringList{"Action started", "Image processed", "Action ended"}));
        QCOMPARE(statistics.last("Action ended").value("Trigger").toString(), QStringLiteral("Done"));
    }

    void secondBatchIsRefusedAndCancelGivesCode7()
    {
        LUM_REQUIRE_TESTDATA();
        QList<CAbstractFileItemPtr> items;
        for (const char* file :
             {"raw/Canon_EOS_D30.CRW", "raw/Canon_PowerShot_G2_CRW_0304.CRW", "raw/RAW_NIKON_D1.NEF"}) {
            items << addRealFile(QString::fromLatin1(file));
            QVERIFY(items.last());
        }
        // One of them was processed before: a cancel gives that output back.
        const QString earlierOutput = m_dir->filePath("earlier.dng");
        items.first()->setAttribute(faProcessedPath, earlierOutput, false);
        items.first()->setAttribute(faProcessingStatus, int(ItemProcessed), false);

        StatisticsLog statistics(m_statistics);
        SignalLog signalLog(m_manager.get());
        // Started without ShowDoneDialog, so no done box takes part in this batch.
        runBatch(items, HQ, 3, QString(), StartedFromLocalDisk);
        QVERIFY(m_manager->isProcessingInprogress());

        m_log.take();
        const CAbstractFileItemPtr other =
            addRealFile(QStringLiteral("raw/Canon_550D_MagicLantern_colorchart.dng"));
        // Mode, format and flags differ from the running batch, so any of them slipping into it
        // would show in the checks below.
        m_manager->startOptimization({other}, kLocalDiskWithDoneBox, 1, Noctis, 50, nullptr, 0, QString());
        QVERIFY(LumTest::logShows(m_log, "optimization is already started, wrong behaviour!"));
        QCOMPARE(signalLog.events.count(QStringLiteral("processingStarted(0)")), 1);
        QCOMPARE(m_manager->batchItems(), items);
        QCOMPARE(m_manager->batch().processingType, int(HQ));

        m_manager->cancelOptimizing();
        // Checked without waiting: cancelOptimizing sends the errors and both end signals before
        // it returns.
        QCOMPARE(signalLog.finishedCount, 1);
        // Code 7 is expected for the three files in batch order, whether or not the saver had
        // begun with them.
        QStringList expected{"processingStarted(0)"};
        for (const CAbstractFileItemPtr& item : qAsConst(items))
            expected << "error " + QFileInfo(item->attribute(faSourcePath).toString()).fileName() + " 7";
        expected << "optimizingFinished"
                 << "processingFinished";
        // The cancel may come before the saver has reported its start, so that event is not
        // compared.
        QStringList outcomes = signalLog.outcomes();
        outcomes.removeAll(QStringLiteral("optimizingStarted"));
        QCOMPARE(outcomes, expected);
        QVERIFY(m_manager->batch().cancelRequested);
        // A cancelled file is sent as an error signal but is not counted as one, and its item
        // keeps no code.
        QCOMPARE(m_manager->batch().errorCount, 0);
        for (const CAbstractFileItemPtr& item : qAsConst(items))
            QVERIFY(!item->attribute(faErrorCode).isValid());
        // The first photo gets back the output it had before the batch, while the last one had
        // none and returns to unprocessed.
        QCOMPARE(items.first()->attribute(faProcessingStatus).toInt(), int(ItemProcessed));
        QCOMPARE(items.first()->attribute(faProcessedPath).toString(), earlierOutput);
        // Its earlier output is not this batch's: the done box's results leave it out.
        QVERIFY(m_manager->batch().saved.isEmpty());
        QCOMPARE(items.last()->attribute(faProcessingStatus).toInt(), int(ItemNotProcessed));
        QCOMPARE(statistics.last("Action ended").value("Trigger").toString(),
                 QStringLiteral("User interruption"));
        QCOMPARE(statistics.last("Action ended").value("Number of error items").toInt(), 0);

        // Once the operator is gone the next batch runs.
        QTRY_VERIFY(!m_manager->batch().batchOperator);
        QVERIFY(!m_manager->batch().batchOperator);
        // Uses the photo of the refused batch, which shows that the refusal left it fit for
        // processing.
        runBatch({other}, HQ, 3);
        QTRY_COMPARE_WITH_TIMEOUT(signalLog.finishedCount, 2, kBatchTimeoutMs);
        // The log still holds the cancelled batch, so the search begins at the last
        // processingStarted and counts the successes from there.
        QCOMPARE(signalLog.events.mid(signalLog.events.lastIndexOf("processingStarted(0)"))
                     .filter("success")
                     .size(),
                 1);
    }
};

LUM_TEST_MAIN(tst_ProcessManager)
#include "tst_ProcessManager.moc"

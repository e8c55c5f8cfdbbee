// The operator's handling of the saver's reports, driven without a saver.

#include "modules/qvStandalone/processManager/OptimizationOperator.h"

#include "support/LogSearch.h"
#include "support/TestMain.h"
#include "support/WallClock.h"
#include <UtilsDllLumetrav1/Settings.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

// Drives COptimizationOperator by calling its report methods directly, in the order a saver would,
// and checks the signals it sends and the attributes it writes on the items. A test builds items
// over the shared temporary folder, hands them to an operator and reports on them by source path,
// which is how the operator finds the item meant. A batch ends with onBackgroundProcessingFinished
// or with a progress report of zero megapixels; after that the operator goes away through the
// event loop, so several tests hold it in a QPointer. The log reader is shared too, so it is
// emptied before a test looks for new lines.
class tst_OptimizationOperator : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    LumTest::AppLogReader m_log;

    // The path is only composed here and no file is created, so tests that need a real file on
    // disk make it themselves.
    CAbstractFileItemPtr item(const QString& name, int kind = SourceItem)
    {
        return CAbstractFileItemPtr(new CFileItem(QFileInfo(m_dir.filePath(name)), kind, nullptr, nullptr));
    }

    // Reads the path back from the item, so a report carries the same path the operator has to
    // match.
    static QFileInfo pathOf(const CAbstractFileItemPtr& item)
    {
        return QFileInfo(item->attribute(faSourcePath).toString());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_log.start());
        // QSignalSpy stores signal arguments as QVariant, which needs the type registered; without
        // it the error codes of operationError could not be read back.
        qRegisterMetaType<ImageSaveResult>("ImageSaveResult");
    }

    void keepsEachProcessableItemOnce()
    {
        const CAbstractFileItemPtr a = item("a.nef");
        const CAbstractFileItemPtr b = item("b.nef");
        // Empties the log so that the count below covers the constructor's lines alone.
        m_log.take();
        COptimizationOperator op({a, a, item("a.dng", ProcessedOutputItem), {}, b, a}, HQ, 90, 3, QString(),
                                 nullptr);
        QCOMPARE(op.items(), (QList<CAbstractFileItemPtr>{a, b}));
        // The output item and the empty pointer make the two lines; the repeated entries of a are
        // dropped without one.
        QCOMPARE(m_log.take().filter("Invalid type for operator").size(), 2);
        // The folder "sub" does not exist, so the match has to come from tidying the path as text,
        // not from resolving it on disk.
        QCOMPARE(op.findItemByPath(QFileInfo(m_dir.filePath("sub/../b.nef"))), b);
        // An unknown path gives an empty pointer, not the nearest item.
        QVERIFY(!op.findItemByPath(QFileInfo(m_dir.filePath("c.nef"))));
    }

    // A photo added by two paths (one through a linked folder) is two items:
    // the saver's report for each path finds its own item; a third path to
    // the same file finds the first.
    void photoReachedByTwoPaths()
    {
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("real")));
        // Links can be resolved only for a file that exists, so this test creates the photo on
        // disk.
        QFile photo(m_dir.filePath(QStringLiteral("real/x.nef")));
        QVERIFY(photo.open(QIODevice::WriteOnly));
        photo.close();
        // Both links lead to the same folder, which makes link/x.nef, other/x.nef and real/x.nef
        // one file under three paths.
        for (const char* link : {"link", "other"})
            QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("real")), m_dir.filePath(QLatin1String(link))));
        const CAbstractFileItemPtr viaLink = item("link/x.nef");
        const CAbstractFileItemPtr direct = item("real/x.nef");
        COptimizationOperator op({viaLink, direct}, HQ, 90, 3, QString(), nullptr);
        // direct is second in the list, so this fails if the operator compares resolved paths
        // before exact ones: viaLink would be found instead.
        QCOMPARE(op.findItemByPath(pathOf(direct)), direct);
        QCOMPARE(op.findItemByPath(pathOf(viaLink)), viaLink);
        // No item has this path, so the resolved file decides, and viaLink wins as the first of
        // the two in the list.
        QCOMPARE(op.findItemByPath(QFileInfo(m_dir.filePath("other/x.nef"))), viaLink);
    }

    // Each row is the second report of a batch whose first one stood at 2.5 of 10 megapixels, a
    // fraction of 0.25.
    void batchProgressIsClampedAndDeduplicated_data()
    {
        QTest::addColumn<double>("processedMpx");
        QTest::addColumn<double>("totalMpx");
        QTest::addColumn<bool>("emitted");
        QTest::addColumn<double>("fraction");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("half") << 5.0 << 10.0 << true << 0.5;
        // 2.5 / 10 is 0.25 again, so no signal is expected.
        QTest::newRow("same as last") << 2.5 << 10.0 << false << 0.25;
        // 15 / 10 gives 1.5, which is cut to 1.0; the next row gives -0.5, which is raised to 0.0.
        QTest::newRow("above one") << 15.0 << 10.0 << true << 1.0;
        QTest::newRow("negative") << -5.0 << 10.0 << true << 0.0;
        // Comparisons with NaN are false, so a plain range check can let it through; the expected
        // result is 0.0.
        QTest::newRow("not a number") << nan << 10.0 << true << 0.0;
    }

    void batchProgressIsClampedAndDeduplicated()
    {
        QFETCH(double, processedMpx);
        QFETCH(double, totalMpx);
        QFETCH(bool, emitted);
        QFETCH(double, fraction);

        const CAbstractFileItemPtr a = item("a.nef");
        auto* op = new COptimizationOperator({a}, HQ, 90, 3, QString(), nullptr);
        QSignalSpy progress(op, &COptimizationOperator::progressChanged);
        op->onBackgroundProcessingStarted(1);
        op->onImageSaveStarted(pathOf(a), QFileInfo());
        // The arguments are files done, files in all, percent of the current file, then megapixels
        // done and in all. The 40 percent go to the item as 0.4, while 2.5 of 10 set the batch
        // fraction that the next report is compared with.
        op->onProgressChanged(0, 1, 40.0, 2.5, 10.0);
        QCOMPARE(a->attribute(faProcessingProgress).toDouble(), 0.4);
        // Drops the first report's signal, so the size below counts the second report alone.
        progress.clear();

        op->onProgressChanged(0, 1, 60.0, processedMpx, totalMpx);
        QCOMPARE(progress.size(), emitted ? 1 : 0);
        if (emitted) {
            // Argument 2 of progressChanged is the batch fraction; arguments 0 and 1 are the files
            // done and the files in all.
            QCOMPARE(progress.first().at(2).toDouble(), fraction);
            QCOMPARE(a->attribute(faProcessingProgress).toDouble(), 0.6);
        }
        // This batch is not brought to an end, so the operator does not go away by itself and the
        // test deletes it.
        delete op;
    }

    // The saver's own total grows from 1 to 3 here, while the operator knows from the start that
    // the batch has three files. Listeners must see the batch's total, or the count shown would
    // jump.
    void batchTotalHoldsWhileTheSaverReceivesTheRequests()
    {
        const CAbstractFileItemPtr a = item("first.nef");
        const CAbstractFileItemPtr b = item("second.nef");
        const CAbstractFileItemPtr c = item("third.nef");
        // The QPointer turns null when the operator is deleted, which the last line of the test
        // waits for.
        QPointer<COptimizationOperator> op =
            new COptimizationOperator({a, b, c}, HQ, 90, 3, QString(), nullptr);
        QSignalSpy progress(op.data(), &COptimizationOperator::progressChanged);

        // The saver starts the first file while the other two requests are
        // still on their way, so its first reports count one file in all.
        op->onImageSaveStarted(pathOf(a), QFileInfo());
        op->onProgressChanged(0, 1, 30.0, 3.0, 10.0);
        op->onProgressChanged(0, 2, 60.0, 6.0, 18.0);
        op->onProgressChanged(0, 3, 90.0, 9.0, 25.0);
        op->onImageSaveComplete(pathOf(a), QFileInfo(m_dir.filePath("Orvo/first.dng")));
        op->onImageSaveStarted(pathOf(b), QFileInfo());
        op->onProgressChanged(1, 3, 50.0, 14.0, 25.0);
        op->onBackgroundProcessingFinished();

        // Four progress reports and the closing signal make five.
        QCOMPARE(progress.size(), 5);
        int previousTotal = 0;
        for (const QList<QVariant>& report : qAsConst(progress)) {
            const int total = report.at(1).toInt();
            // Even the first signal has to say three, although the saver's report behind it said
            // one.
            QVERIFY2(total >= 3, qPrintable(QString::number(total)));
            QVERIFY(total >= previousTotal);
            previousTotal = total;
        }
        QCOMPARE(progress.last().at(1).toInt(), 3);
        // The deletion needs the event loop to run, so it is polled for, not checked at once.
        QTRY_VERIFY(!op);
    }

    // The first file fails before the saver has received the others: its
    // report says its whole batch (that one file) is done, and, idle, it
    // counts afresh from the next file. The bar follows the whole batch.
    void firstFailuresDoNotFillTheBar()
    {
        QList<CAbstractFileItemPtr> items;
        // Four photos of 2000 x 1000 pixels, 2 megapixels each, make a batch of 8.
        for (const char* name : {"a.nef", "b.nef", "c.nef", "d.nef"}) {
            items << item(name);
            items.last()->setAttribute(faImageSize, QSize(2000, 1000), false);
        }
        QPointer<COptimizationOperator> op = new COptimizationOperator(items, HQ, 90, 3, QString(), nullptr);
        QSignalSpy progress(op.data(), &COptimizationOperator::progressChanged);
        op->onImageSaveStarted(pathOf(items[0]), QFileInfo());
        op->onImageSaveError(pathOf(items[0]), ImageSaveResult::DestinationWriteProtected);
        // The saver says 2 of 2 megapixels, which alone would fill the bar. Against the batch it
        // is 2 of 8, hence the 0.25 below.
        op->onProgressChanged(1, 1, 100.0, 2.0, 2.0);
        QCOMPARE(progress.last().at(1).toInt(), 4);
        QCOMPARE(progress.last().at(2).toDouble(), 0.25);
        op->onImageSaveStarted(pathOf(items[1]), QFileInfo());
        // The saver has started counting again at 1 of 6 megapixels. With the 2 of the failed file
        // that makes 3 of 8, or 0.375, and the failed file still counts as one done.
        op->onProgressChanged(0, 3, 50.0, 1.0, 6.0);
        QCOMPARE(progress.last().at(0).toInt(), 1);
        QCOMPARE(progress.last().at(1).toInt(), 4);
        QCOMPARE(progress.last().at(2).toDouble(), 0.375);
        op->onImageSaveComplete(pathOf(items[1]), QFileInfo(m_dir.filePath("Orvo/b.dng")));
        // The second file is complete: 2 megapixels before the new count and 2 in it give 4 of 8,
        // or 0.5.
        op->onProgressChanged(1, 3, 100.0, 2.0, 6.0);
        QCOMPARE(progress.last().at(0).toInt(), 2);
        QCOMPARE(progress.last().at(2).toDouble(), 0.5);
        delete op;
    }

    // Takes three files through one batch, one saved, one failed and one cancelled, and checks
    // what each leaves on its item before the batch as a whole is ended and measured.
    void resultsWriteTheItemsAndEndTheBatch()
    {
        const QString earlier = m_dir.filePath("Orvo/earlier.dng");
        const CAbstractFileItemPtr saved = item("saved.nef");
        const CAbstractFileItemPtr failed = item("failed.nef");
        const CAbstractFileItemPtr cancelled = item("cancelled.nef");
        // 4000 x 2500 pixels are 10 megapixels, the amount the estimation is expected to have
        // learned at the end of the test.
        saved->setAttribute(faImageSize, QSize(4000, 2500), false);
        // These two look as if processed in an earlier batch, with that state saved; success must
        // discard it and failure must bring it back.
        for (const CAbstractFileItemPtr& each : {saved, failed}) {
            each->setAttribute(faProcessedPath, earlier, false);
            each->setAttribute(faProcessingStatus, int(ItemProcessed), false);
            QVERIFY(CFileItemOperator::saveState(each));
        }
        QVERIFY(CFileItemOperator::saveState(cancelled));
        QCOMPARE(failed->attribute(faSavedProcessedPath).toString(), earlier);

        QPointer<COptimizationOperator> op =
            new COptimizationOperator({saved, failed, cancelled}, Stilla, 90, 0, QString(), nullptr);
        QSignalSpy started(op.data(), &COptimizationOperator::started);
        QSignalSpy success(op.data(), &COptimizationOperator::operationSuccess);
        QSignalSpy errors(op.data(), &COptimizationOperator::operationError);
        QSignalSpy progress(op.data(), &COptimizationOperator::progressChanged);
        QSignalSpy finished(op.data(), &COptimizationOperator::finished);

        op->onImageSaveStarted(pathOf(saved), QFileInfo());
        // A repeated start report for the same file must not send started a second time.
        op->onImageSaveStarted(pathOf(saved), QFileInfo());
        QCOMPARE(started.size(), 1);
        QCOMPARE(saved->attribute(faProcessingStatus).toInt(), int(ItemProcessing));
        QCOMPARE(saved->attribute(faProcessingStartTime).toDateTime().timeSpec(), Qt::UTC);
        // The wall clock jumps eight hours while the file is developed (the
        // machine slept, or its clock was corrected): the times shown move,
        // the file's measured time does not.
        QTest::qWait(20);
        LumTest::setWallClockOffset(8 * 3600 * 1000);
        const QString output = m_dir.filePath("Orvo/saved.jpg");
        op->onImageSaveComplete(pathOf(saved), QFileInfo(output));
        // The offset is taken back before the checks, since a failing QCOMPARE returns at once and
        // would leave the clock shifted for the tests that follow.
        LumTest::setWallClockOffset(0);
        QCOMPARE(saved->attribute(faProcessedPath).toString(), output);
        QCOMPARE(saved->attribute(faProcessingStatus).toInt(), int(ItemProcessed));
        // The saved state is dropped on success; if it stayed, a later failure could bring back
        // the older output.
        QVERIFY(!saved->attribute(faSavedStatus).isValid());
        QVERIFY(!saved->attribute(faSavedProcessedPath).isValid());
        QVERIFY(saved->knownInCameraDatabase);
        qint64 seconds = 0;
        QVERIFY(COptimizationOperator::itemProcessingSeconds(saved, &seconds));
        // This function works from the start and end times shown on the item, so the clock's jump
        // of eight hours counts here.
        QVERIFY(seconds >= 2);

        op->onImageSaveStarted(pathOf(failed), QFileInfo());
        op->onImageSaveError(pathOf(failed), ImageSaveResult::NoSpaceLeft);
        // The failure puts back the earlier output and its status, and the error code is kept
        // beside them.
        QCOMPARE(failed->attribute(faProcessedPath).toString(), earlier);
        QCOMPARE(failed->attribute(faProcessingStatus).toInt(), int(ItemProcessed));
        QCOMPARE(failed->attribute(faErrorCode).toInt(), 3);
        QVERIFY(!failed->attribute(faProcessingStartTime).isValid());
        QVERIFY(!COptimizationOperator::itemProcessingSeconds(failed, &seconds));
        // The variable held the saved file's seconds until now, so a zero shows that a failing
        // call also resets its result.
        QCOMPARE(seconds, qint64(0));

        // Cancelled without ever being started: the item returns to unprocessed and gets no error
        // code.
        op->onImageSaveError(pathOf(cancelled), ImageSaveResult::Canceled);
        QCOMPARE(cancelled->attribute(faProcessingStatus).toInt(), int(ItemNotProcessed));
        QVERIFY(!cancelled->attribute(faErrorCode).isValid());

        // Reports for files outside the batch are ignored.
        m_log.take();
        op->onImageSaveComplete(QFileInfo(m_dir.filePath("stranger.nef")), QFileInfo(output));
        QVERIFY(LumTest::logShows(m_log, "ASSERT in OptimizationOperator.cpp"));
        QCOMPARE(success.size(), 1);
        // The failure and the cancel are both sent as operationError, so listeners tell them apart
        // by the code. The report for the unknown file adds to neither count.
        QCOMPARE(errors.size(), 2);
        QCOMPARE(errors.at(1).at(1).value<ImageSaveResult>(), ImageSaveResult::Canceled);

        // A progress report without megapixels ends the batch.
        op->onProgressChanged(3, 3, 0.0, 0.0, 0.0);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(0).toBool(), true); // a real error happened
        QCOMPARE(progress.last().at(0).toInt(), 1);      // processed with both times
        QCOMPARE(progress.last().at(1).toInt(), 3);
        // The closing report has no megapixels to divide, and the bar still has to end full.
        QCOMPARE(progress.last().at(2).toDouble(), 1.0);
        // The operator lets go of its items once the batch has ended.
        QVERIFY(op->items().isEmpty());
        // The measured batch reached the estimation: 10 Mpx in a moment, not
        // in the eight hours the wall clock says.
        QVERIFY(ORVO_Lumetrav1::CSettings().value("ProcessingEstimationRawStillaCountMPX0").toDouble() ==
                10.0);
        const double perMpx =
            ORVO_Lumetrav1::CSettings().value("ProcessingEstimationRawStillaAvgTimePerMPX0").toDouble();
        // The wait of 20 ms spread over 10 megapixels comes to roughly 0.002 seconds each, while
        // eight hours would give 2880, so a limit of 1.0 tells the two clocks apart.
        QVERIFY2(perMpx > 0.0 && perMpx < 1.0, qPrintable(QString::number(perMpx)));

        // Nothing reaches anyone after the end, and the operator goes away.
        op->onBackgroundProcessingFinished();
        // The batch was already ended by the report without megapixels, so this second end must
        // send nothing.
        QCOMPARE(finished.size(), 1);
        QTRY_VERIFY(!op);
    }

    // The wall clock set back while a file is developed: its shown times
    // run backwards, which is no fault of the batch's.
    void wallClockSetBackDuringAFile()
    {
        const CAbstractFileItemPtr photo = item("back.nef");
        QPointer<COptimizationOperator> op =
            new COptimizationOperator({photo}, Stilla, 90, 0, QString(), nullptr);
        QSignalSpy finished(op.data(), &COptimizationOperator::finished);
        op->onImageSaveStarted(pathOf(photo), QFileInfo());
        // One hour back, so the end time written next lies before the start time.
        LumTest::setWallClockOffset(-3600 * 1000);
        op->onImageSaveComplete(pathOf(photo), QFileInfo(m_dir.filePath("Orvo/back.jpg")));
        m_log.take();
        op->onProgressChanged(1, 1, 0.0, 0.0, 0.0);
        // Restored ahead of the checks, so that a failing one does not leave the clock shifted.
        LumTest::setWallClockOffset(0);
        QCOMPARE(finished.size(), 1);
        // A negative duration must not be taken for a failed file.
        QCOMPARE(finished.first().at(0).toBool(), false);
        QCOMPARE(m_log.take().filter("ASSERT").size(), 0);
        op->onBackgroundProcessingFinished();
        QTRY_VERIFY(!op);
    }

    // A failed photo gets back what it showed before the batch: its saved
    // state when one was saved, used once, else it stays as it is.
    void failureGivesBackTheSavedStateOnce_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::newRow("state saved at the start") << true;
        QTest::newRow("failed before anything was saved") << false;
    }

    void failureGivesBackTheSavedStateOnce()
    {
        QFETCH(bool, saved);
        const QString earlier = m_dir.filePath("Orvo/again.dng");
        const CAbstractFileItemPtr photo = item("again.nef");
        photo->setAttribute(faProcessedPath, earlier, false);
        photo->setAttribute(faProcessingStatus, int(ItemProcessed), false);
        // With a saved state the item is moved on to processing, as a started file would be, and
        // the failure has to undo that. Without one the status is left at processed and must stay
        // there.
        if (saved) {
            QVERIFY(CFileItemOperator::saveState(photo));
            photo->setAttribute(faProcessingStatus, int(ItemProcessing), false);
        }
        // No end is reported for this batch, so the operator does not delete itself and can live
        // on the stack.
        COptimizationOperator op({photo}, HQ, 90, 3, QString(), nullptr);
        op.onImageSaveError(pathOf(photo), ImageSaveResult::ProcessingError);
        QCOMPARE(photo->attribute(faProcessingStatus).toInt(), int(ItemProcessed));
        QCOMPARE(photo->attribute(faProcessedPath).toString(), earlier);

        // Its output went; a later failure with nothing saved leaves it unprocessed.
        photo->setAttribute(faProcessedPath, QString(), false);
        photo->setAttribute(faProcessingStatus, int(ItemNotProcessed), false);
        // Had the first failure left the saved state in place, this one would bring back again.dng
        // and the processed status.
        op.onImageSaveError(pathOf(photo), ImageSaveResult::ProcessingError);
        QCOMPARE(photo->attribute(faProcessingStatus).toInt(), int(ItemNotProcessed));
        QVERIFY(photo->attribute(faProcessedPath).toString().isEmpty());
    }

    // The flag sent with finished stands for real failures: a cancel alone leaves it false, while
    // the batch with a full disk above sets it.
    void cancelledOnlyBatchHasNoError()
    {
        const CAbstractFileItemPtr a = item("only.nef");
        auto* op = new COptimizationOperator({a}, HQ, 90, 3, QString(), nullptr);
        QSignalSpy finished(op, &COptimizationOperator::finished);
        op->onImageSaveError(pathOf(a), ImageSaveResult::Canceled);
        op->onBackgroundProcessingFinished();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(0).toBool(), false);
    }
};

LUM_TEST_MAIN(tst_OptimizationOperator)
#include "tst_OptimizationOperator.moc"

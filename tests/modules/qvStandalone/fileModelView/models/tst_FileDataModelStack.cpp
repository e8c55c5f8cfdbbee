#include "ModelFixture.h"

#include "modules/qvStandalone/common/FilesListSource.h"
#include "modules/qvStandalone/fileModelView/core/FileItemAttributesProvider.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModelProxy.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModelProxyFilter.h"
#include "modules/qvStandalone/mainWindow/tasks/CachedImageInfo.h"

#include "support/ProgramStart.h"
#include "support/TestData.h"
#include "support/TestMain.h"

#include <OrvoCorrectionEngine/Engine.h>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QIdentityProxyModel>
#include <QListView>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

/// Days with at least one row the filter shows, read from the filter's
/// header rows, and the items it shows.
struct Shown
{
    QSet<QDate> days;
    QSet<QString> items;
};

Shown shown(const QAbstractItemModel& filter)
{
    Shown result;
    for (int row = 0; row < filter.rowCount(); ++row) {
        const QModelIndex index = filter.index(row, 0);
        if (index.data(HeaderRowRole).toBool())
            result.days << index.data(GroupDateRole).toDate();
        else
            result.items << index.data(EffectivePathRole).toString();
    }
    return result;
}

/// What the filter should show, computed from the list model directly.
Shown expected(CFileDataModel& model, const std::function<bool(const QModelIndex&)>& passes)
{
    Shown result;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        const CAbstractFileItemPtr item = index.data(FileItemRole).value<CAbstractFileItemPtr>();
        if (item->kind == ProcessedOutputItem && item->currentBuddy())
            continue;
        if (!passes(index))
            continue;
        result.days << index.data(GroupDateRole).toDateTime().date();
        result.items << index.data(EffectivePathRole).toString();
    }
    return result;
}

/// The date proxy and the filter over `model`, the filter showing processed
/// items only, under Qt's model checker.
struct ProcessedOnlyStack
{
    explicit ProcessedOnlyStack(CFileDataModel& model)
    {
        dates.setSourceModel(&model);
        filter.setSourceModel(&dates);
        filter.setFilterTypes(QueueBrowser::Optimized);
    }

    CFileDataModelProxy dates;
    CFileDataModelProxyFilter filter{true};
    QAbstractItemModelTester tester{&filter, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

/// A pending source item with a processed output at its own path.
bool addProcessedSource(CFileDataModel& model, const QString& path, const QDateTime& shot)
{
    CFileItem* item = ModelFixture::addSource(model, path, shot);
    if (item)
        item->setAttribute(faProcessedPath, path, false);
    return item;
}

} // namespace

/// The browser's whole model stack under Qt's model checker while a real scan
/// adds files, attributes change, items are removed and the model is cleared.
class tst_FileDataModelStack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(LumTest::startEngineAndModules());
        qRegisterMetaType<CAbstractFileItemPtr>("CAbstractFileItemPtr");
        CachedImageInfo::registerMetaType();
    }

    void scanChangeRemoveClear()
    {
        LUM_REQUIRE_TESTDATA();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFileInfoList files;
        const QFileInfoList samples =
            QDir(LumTest::testDataFile(QStringLiteral("raw"))).entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo& sample : samples) {
            const QString copy = dir.filePath(sample.fileName());
            QVERIFY(QFile::copy(sample.absoluteFilePath(), copy));
            files << QFileInfo(copy);
        }
        // A raw with an output of the program beside it, and one to process.
        const QString paired = dir.filePath(QStringLiteral("IMG_PAIR.dng"));
        const QString toProcess = dir.filePath(QStringLiteral("IMG_NEXT.dng"));
        QVERIFY(LumTest::writeMosaicDng(paired, 32, 32, "Canon", "Canon EOS 6D"));
        QVERIFY(LumTest::writeMosaicDng(toProcess, 32, 32, "Canon", "Canon EOS 6D"));
        QVERIFY(!ModelFixture::writeOutputOf(paired).isEmpty());
        files << QFileInfo(paired) << QFileInfo(toProcess);

        CFileDataModel model(new CFileItemAttributesProvider(nullptr));
        CFileDataModelProxy dates;
        dates.setSourceModel(&model);
        CFileDataModelProxyFilter filter(true);
        filter.setSourceModel(&dates);
        const auto mode = QAbstractItemModelTester::FailureReportingMode::QtTest;
        QAbstractItemModelTester modelTester(&model, mode);
        QAbstractItemModelTester datesTester(&dates, mode);
        QAbstractItemModelTester filterTester(&filter, mode);
        // A view on top keeps persistent indexes and selections in play.
        QListView view;
        view.setModel(&filter);
        view.selectAll();

        QSignalSpy finished(&model, &CFileDataModel::scanningWasFinished);
        model.addFilesSource(new CFilesListSource(files));
        QVERIFY(finished.wait(LumTest::kWaitMs));
        const int rows = model.rowCount();
        // Unsupported samples are refused; the pair adds its output row.
        QVERIFY2(rows >= 5, qPrintable(QString::number(rows)));
        QVERIFY(model.indexForFile(QFileInfo(paired)).isValid());

        int headers = 0;
        for (int row = 0; row < dates.rowCount(); ++row)
            headers += dates.index(row, 0).data(HeaderRowRole).toBool();
        QCOMPARE(dates.rowCount() - headers, rows);
        const auto all = [](const QModelIndex&) { return true; };
        QCOMPARE(shown(filter).days, expected(model, all).days);
        QCOMPARE(shown(filter).items, expected(model, all).items);
        QCOMPARE(headers, expected(model, all).days.size());

        // Only processed items: the new output's day appears once it exists.
        const auto optimized = [](const QModelIndex& index) {
            return !index.data(ProcessedPathRole).toString().isEmpty();
        };
        QVERIFY(filter.setFilterTypes(QueueBrowser::Optimized));
        QCOMPARE(shown(filter).items, expected(model, optimized).items);
        QCOMPARE(shown(filter).days, expected(model, optimized).days);

        CFileItem* next = model.filesCollection()->itemForFile(QFileInfo(toProcess));
        QVERIFY(next);
        QVERIFY(!shown(filter).items.contains(toProcess));
        next->setProcessingStatus(ItemProcessing);
        QVERIFY(!(model.indexForFile(QFileInfo(toProcess)).flags() & Qt::ItemIsEnabled));
        const QString output = ModelFixture::writeOutputOf(toProcess);
        QVERIFY(!output.isEmpty());
        next->setAttribute(faProcessedPath, output, false);
        next->setProcessingStatus(ItemProcessed);
        QTRY_COMPARE(model.rowCount(), rows + 1);
        QCOMPARE(shown(filter).items, expected(model, optimized).items);
        QCOMPARE(shown(filter).days, expected(model, optimized).days);
        QVERIFY(shown(filter).items.contains(output));

        // Unprocessed items only: the processed ones leave, with their days.
        const auto unprocessed = [](const QModelIndex& index) {
            return index.data(ProcessingStatusRole).toInt() != ItemProcessed &&
                   index.data(ProcessedPathRole).toString().isEmpty();
        };
        QVERIFY(filter.setFilterTypes(QueueBrowser::Unprocessed));
        QCOMPARE(shown(filter).items, expected(model, unprocessed).items);
        QCOMPARE(shown(filter).days, expected(model, unprocessed).days);

        // Removals of items without outputs (the checker takes a neighbour
        // that loses its link during a removal for a silent change): one by
        // file, then two adjacent rows at once.
        QList<int> plain;
        for (int row = 0; row < model.rowCount(); ++row) {
            if (!model.index(row, 0).data(HasBuddyRole).toBool())
                plain << row;
        }
        QVERIFY(plain.size() >= 3);
        const QString single = model.index(plain.first(), 0).data(EffectivePathRole).toString();
        QVERIFY(model.removeEntryBySourcePath(QFileInfo(single), true));
        QVERIFY(!model.indexForFile(QFileInfo(single)).isValid());
        int pairRow = -1;
        for (int row = 0; row + 1 < model.rowCount() && pairRow < 0; ++row) {
            if (!model.index(row, 0).data(HasBuddyRole).toBool() &&
                !model.index(row + 1, 0).data(HasBuddyRole).toBool())
                pairRow = row;
        }
        QVERIFY(pairRow >= 0);
        QVERIFY(model.removeRows(pairRow, 2));
        QCOMPARE(model.rowCount(), rows + 1 - 3);
        headers = 0;
        for (int row = 0; row < dates.rowCount(); ++row)
            headers += dates.index(row, 0).data(HeaderRowRole).toBool();
        QCOMPARE(dates.rowCount() - headers, model.rowCount());
        QCOMPARE(shown(filter).items, expected(model, unprocessed).items);
        QCOMPARE(shown(filter).days, expected(model, unprocessed).days);

        // Folding and size hints pass through the filter.
        dates.setSizeHints(400, 96);
        const QModelIndex firstHeader = filter.index(0, 0);
        QVERIFY(firstHeader.data(HeaderRowRole).toBool());
        QCOMPARE(filter.index(1, 0).data(Qt::SizeHintRole).toSize(), QSize(96, 96));
        QVERIFY(filter.setData(firstHeader, int(Qt::Unchecked), Qt::CheckStateRole));
        QCOMPARE(filter.index(1, 0).data(Qt::SizeHintRole).toSize(), QSize(-1, -1));

        QVERIFY(model.clear(false));
        QCOMPARE(dates.rowCount(), 0);
        QCOMPARE(filter.rowCount(), 0);

        // The same files scan in again after a clear.
        model.addFilesSource(new CFilesListSource(files));
        QVERIFY(finished.wait(LumTest::kWaitMs));
        QVERIFY(model.rowCount() > 0);
        QCOMPARE(shown(filter).items, expected(model, unprocessed).items);
    }

    // A day's header follows the items the filter shows when items of that
    // day arrive or leave later, not only when they change.
    void headerFollowsLaterItemsOfItsDay()
    {
        QTemporaryDir dir;
        const QDateTime day(QDate(2023, 7, 1), QTime(9, 0));
        CFileDataModel model(new CFileItemAttributesProvider(nullptr));
        ProcessedOnlyStack stack(model);
        const CFileDataModelProxy& dates = stack.dates;
        const CFileDataModelProxyFilter& filter = stack.filter;

        QVERIFY(ModelFixture::addSource(model, dir.filePath(QStringLiteral("A.dng")), day));
        ModelFixture::merge(model);
        QCOMPARE(filter.rowCount(), 0);

        const QString processed = dir.filePath(QStringLiteral("B.dng"));
        QVERIFY(addProcessedSource(model, processed, day.addSecs(60)));
        ModelFixture::merge(model);
        QCOMPARE(filter.rowCount(), 2);
        QVERIFY(filter.index(0, 0).data(HeaderRowRole).toBool());
        QCOMPARE(filter.index(1, 0).data(EffectivePathRole).toString(), processed);

        QVERIFY(model.removeEntryBySourcePath(QFileInfo(processed), false));
        QCOMPARE(dates.rowCount(), 2);
        QCOMPARE(filter.rowCount(), 0);
    }

    // A merge run by a receiver of another merge's signals, before the
    // proxies have heard of that one, reads its own rows' facts and dates.
    void mergeInsideAMerge()
    {
        QTemporaryDir dir;
        const QDateTime day(QDate(2023, 5, 1), QTime(9, 0));
        CFileDataModel model(new CFileItemAttributesProvider(nullptr));
        const QString processed = dir.filePath(QStringLiteral("B.dng"));
        bool nestedMerged = false;
        connect(&model, &QAbstractItemModel::rowsInserted, &model, [&] {
            if (nestedMerged)
                return;
            nestedMerged = true;
            QVERIFY(addProcessedSource(model, processed, day.addDays(1)));
            ModelFixture::merge(model);
        });
        ProcessedOnlyStack stack(model);
        const CFileDataModelProxy& dates = stack.dates;
        const CFileDataModelProxyFilter& filter = stack.filter;

        const QString plain = dir.filePath(QStringLiteral("A.dng"));
        QVERIFY(ModelFixture::addSource(model, plain, day));
        ModelFixture::merge(model);
        QVERIFY(nestedMerged);
        QCOMPARE(model.rowCount(), 2);
        // Newest day first, each under its header; only B is processed.
        QCOMPARE(dates.rowCount(), 4);
        QCOMPARE(dates.index(1, 0).data(EffectivePathRole).toString(), processed);
        QCOMPARE(dates.index(3, 0).data(EffectivePathRole).toString(), plain);
        QCOMPARE(filter.rowCount(), 2);
        QCOMPARE(filter.index(1, 0).data(EffectivePathRole).toString(), processed);
    }

    // A second folder of the same days (two cameras at one event) lands
    // between the first one's photos in hundreds of places. The filter must
    // show what it shows when it tests every row again, and rows held by
    // views (the photo a preview shows) must stay on their photos.
    void interleavedFolderKeepsFilterAndHeldRows()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QDateTime start(QDate(2023, 9, 2), QTime(10, 0));
        CFileDataModel model(new CFileItemAttributesProvider(nullptr));
        ProcessedOnlyStack stack(model);
        CFileDataModelProxy& dates = stack.dates;
        CFileDataModelProxyFilter& filter = stack.filter;
        QAbstractItemModelTester datesTester(&dates, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const auto addFolder = [&](const QString& camera, int offsetSecs) {
            for (int i = 0; i < 120; ++i) {
                const QString path = dir.filePath(QStringLiteral("%1_%2.dng").arg(camera).arg(i));
                const QDateTime shot = start.addDays(i % 3).addSecs(120 * i + offsetSecs);
                // The first camera's processed photos are on two of the
                // days; the second one's on the third, whose header appears.
                const bool processed = offsetSecs > 0 ? i % 3 == 2 && i % 2 == 0 : i % 5 == 0 && i % 3 != 2;
                CFileItem* item = ModelFixture::addSource(model, path, shot);
                QVERIFY(item);
                if (processed)
                    item->setAttribute(faProcessedPath, path, false);
            }
        };
        const auto optimized = [](const QModelIndex& index) {
            return !index.data(ProcessedPathRole).toString().isEmpty();
        };
        addFolder(QStringLiteral("A"), 0);
        ModelFixture::merge(model);
        QCOMPARE(shown(filter).items, expected(model, optimized).items);
        QCOMPARE(shown(filter).days.size(), 2);

        // Rows a view holds: every tenth row of the filter and of the dates.
        QList<QPersistentModelIndex> held;
        QStringList heldPaths;
        for (QAbstractItemModel* rows :
             {static_cast<QAbstractItemModel*>(&filter), static_cast<QAbstractItemModel*>(&dates)}) {
            for (int row = 0; row < rows->rowCount(); row += 10) {
                held << QPersistentModelIndex(rows->index(row, 0));
                heldPaths << held.last().data(EffectivePathRole).toString() +
                                 held.last().data(GroupDateRole).toString();
            }
        }
        QSignalSpy inserted(&dates, &QAbstractItemModel::rowsInserted);
        QSignalSpy moved(&dates, &QAbstractItemModel::layoutChanged);
        addFolder(QStringLiteral("B"), 60);
        ModelFixture::merge(model);
        // One block and one move, where each photo of B would have been an
        // insertion of its own.
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(moved.size(), 1);

        const Shown now = shown(filter);
        const Shown wanted = expected(model, optimized);
        QCOMPARE(now.items, wanted.items);
        QCOMPARE(now.days, wanted.days);
        QCOMPARE(now.days.size(), 3);
        filter.setFilterTypes(~0);
        filter.setFilterTypes(QueueBrowser::Optimized);
        QCOMPARE(shown(filter).items, now.items);
        QCOMPARE(shown(filter).days, now.days);
        for (int i = 0; i < held.size(); ++i) {
            QVERIFY(held[i].isValid());
            QCOMPARE(held[i].data(EffectivePathRole).toString() + held[i].data(GroupDateRole).toString(),
                     heldPaths[i]);
        }
        // Newest first throughout, each photo under the header of its day.
        QDate day;
        QDateTime last;
        for (int row = 0; row < dates.rowCount(); ++row) {
            const QModelIndex index = dates.index(row, 0);
            const QDateTime time = index.data(GroupDateRole).toDateTime();
            if (index.data(HeaderRowRole).toBool()) {
                QVERIFY(!day.isValid() || time.date() < day);
                day = time.date();
                last = QDateTime();
            } else {
                QCOMPARE(time.date(), day);
                QVERIFY(!last.isValid() || time <= last);
                last = time;
            }
        }
        QCOMPARE(dates.rowCount(), 240 + 3);
    }

    // Over the list model and its date proxy the filter reads the items
    // directly; it must show exactly the rows it shows when it has to read
    // every fact through data() (here behind an identity proxy).
    void directReadsMatchData_data()
    {
        using namespace QueueBrowser;
        QTest::addColumn<int>("types");
        for (int types :
             {0, int(Optimized), int(Unprocessed), int(Imported), int(NotImported), int(Raw), int(Jpeg),
              Raw | Jpeg, Raw | Unprocessed, Jpeg | Optimized, Optimized | Unprocessed, Imported | Optimized})
            QTest::addRow("types %d", types) << types;
    }

    void directReadsMatchData()
    {
        QFETCH(int, types);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        CFileDataModel model(new CFileItemAttributesProvider(nullptr));
        const QDateTime start(QDate(2023, 3, 1), QTime(10, 0));
        for (int i = 0; i < 12; ++i) {
            const QString path = dir.filePath(QStringLiteral("IMG_%1.dng").arg(i));
            // Three items a day; dates out of order.
            CFileItem* item =
                ModelFixture::addSource(model, path, start.addDays((i * 5) % 4).addSecs(60 * i));
            QVERIFY(item);
            if (i % 3 == 0)
                item->setAttribute(faProcessedPath, path, false);
            item->setProcessingStatus(i % 4 == 1   ? ItemProcessed
                                      : i % 4 == 2 ? ItemProcessing
                                                   : ItemNotProcessed);
        }
        // A raw with the program's output beside it: the collection adds the
        // output as a second row, and the two are buddies.
        const QString paired = dir.filePath(QStringLiteral("IMG_PAIR.dng"));
        QVERIFY(!ModelFixture::writeOutputOf(paired).isEmpty());
        QVERIFY(ModelFixture::addSource(model, paired, start));
        ModelFixture::merge(model);
        QCOMPARE(model.rowCount(), 14);

        CFileDataModelProxy dates;
        dates.setSourceModel(&model);
        CFileDataModelProxyFilter direct(true);
        direct.setSourceModel(&dates);
        QIdentityProxyModel identity;
        identity.setSourceModel(&dates);
        CFileDataModelProxyFilter throughData(true);
        throughData.setSourceModel(&identity);
        const auto mode = QAbstractItemModelTester::FailureReportingMode::QtTest;
        QAbstractItemModelTester directTester(&direct, mode);

        const auto compare = [&] {
            // Both filters test every row again, as a change of the flags does.
            for (CFileDataModelProxyFilter* filter : {&direct, &throughData}) {
                filter->setFilterTypes(~0);
                filter->setFilterTypes(types);
            }
            QCOMPARE(direct.rowCount(), throughData.rowCount());
            for (int row = 0; row < direct.rowCount(); ++row) {
                QCOMPARE(direct.index(row, 0).data(HeaderRowRole),
                         throughData.index(row, 0).data(HeaderRowRole));
                QCOMPARE(direct.index(row, 0).data(EffectivePathRole),
                         throughData.index(row, 0).data(EffectivePathRole));
                QCOMPARE(direct.index(row, 0).data(GroupDateRole),
                         throughData.index(row, 0).data(GroupDateRole));
            }
            QCOMPARE(direct.countRowsIgnoringFilter(), throughData.countRowsIgnoringFilter());
        };
        compare();
        if (QTest::currentTestFailed())
            return;

        // Facts change without telling anyone (no notification), rows arrive
        // and leave: what the filter keeps of the rows must follow.
        ModelFixture::itemAt(model, 1)->setAttribute(faProcessedPath, dir.filePath(QStringLiteral("out.dng")),
                                                     false);
        ModelFixture::itemAt(model, 3)->setAttribute(faProcessedPath, QVariant(), false);
        ModelFixture::itemAt(model, 2)->setAttribute(faProcessingStatus, int(ItemProcessed), false);
        compare();
        if (QTest::currentTestFailed())
            return;
        // (Its facts are read as it is merged.)
        QVERIFY(ModelFixture::addSource(model, dir.filePath(QStringLiteral("IMG_LATE.dng")), start));
        ModelFixture::merge(model);
        compare();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(model.removeEntryBySourcePath(QFileInfo(dir.filePath(QStringLiteral("IMG_4.dng"))), false));
        compare();
        if (QTest::currentTestFailed())
            return;
        // The output's source goes: the output row loses its buddy.
        QVERIFY(model.removeEntryBySourcePath(QFileInfo(paired), false));
        compare();
    }
};

LUM_TEST_MAIN(tst_FileDataModelStack)
#include "tst_FileDataModelStack.moc"

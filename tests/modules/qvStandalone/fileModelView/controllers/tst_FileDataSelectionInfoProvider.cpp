/*
 * Checks what the selection-info provider reports for photos chosen in a controller that has
 * scanned real files. The setup copies one raw file under six names, gives three of them a DNG
 * output, scans them, and only then deletes some files and marks one photo as failed, so the model
 * holds items that no longer match the disk. That prepared state is shared by the tests, which
 * pick photos by name through select() and compare the flags, counts and megapixels that come
 * back. Because the setup runs once and is not redone between tests, a test must leave the files
 * as it found them and make its own selection first.
 */
#include "ControllerFixture.h"

#include "support/DngFixture.h"
#include "support/TestMain.h"

using namespace ControllerFixture;
using Info = CFileDataSelectionInfoProvider;

/// Selection information over a real scan of five photos: one unprocessed,
/// one with its processed output beside it, one whose processing failed, one
/// whose file was deleted after the scan and one whose file was deleted after
/// the scan while its processed output stays, and one whose processed output
/// was deleted after the scan.
class tst_FileDataSelectionInfoProvider : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    FakeProcessManager m_manager;
    // Owned here through a raw pointer and also passed to the controller, so it has to outlive
    // m_controller.
    GridFixture::TestGrid* m_grid = nullptr;
    std::unique_ptr<TestController> m_controller;
    // Keyed by file name without extension. These are plain, non-persistent indexes, so they hold
    // only while the model's rows stay as they were after the scan.
    QMap<QString, QModelIndex> m_rows;

    // Replaces the selection rather than adding to it, so nothing carries over from an earlier
    // test or data row. Photos are selected in the order given. A name that is not in m_rows
    // yields an invalid index.
    void select(const QStringList& names)
    {
        m_controller->selectAll(false);
        for (const QString& name : names)
            m_controller->setSelected(true, m_rows.value(name));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(GridFixture::startEngine());
        LUM_REQUIRE_TESTDATA();
        const QString raw = LumTest::testDataFile(QStringLiteral("raw/Canon_EOS_D30.CRW"));
        QFileInfoList files;
        for (const char* name : {"unprocessed", "processed", "failed", "missing", "orphaned", "outputGone"}) {
            // Every photo is a copy of the same raw file, so they share one image size;
            // megapixelsAndMarks() relies on this when it expects exactly twice the value of one
            // photo.
            const QString path = m_dir.filePath(QString::fromLatin1(name) + QStringLiteral(".CRW"));
            QVERIFY(QFile::copy(raw, path));
            files << QFileInfo(path);
        }
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("Orvo")));
        // The outputs must be in place before the scan, since the checks below expect it to have
        // linked them to their sources.
        for (const char* name : {"processed", "orphaned", "outputGone"})
            QVERIFY(LumTest::writeLinearDng(
                m_dir.filePath(QStringLiteral("Orvo/%1.dng").arg(QLatin1String(name))), 32, 32, "Canon",
                "Canon EOS D30"));

        m_grid = new GridFixture::TestGrid;
        m_controller.reset(new TestController(&m_manager, m_grid));
        QVERIFY(scan(*m_controller, files));
        QAbstractItemModel* model = m_controller->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            const auto item = index.data(FileItemRole).value<CAbstractFileItemPtr>();
            // Rows without an item, or of another kind than a source, are skipped, so the map ends
            // up with one entry per copied photo.
            if (item && item->kind == SourceItem)
                m_rows.insert(QFileInfo(item->attribute(faSourcePath).toString()).completeBaseName(), index);
        }
        QCOMPARE(m_rows.size(), 6);
        // The returned raw pointer outlives the temporary smart pointer it came from, so it
        // depends on the model still holding the item.
        auto item = [this](const QString& name) {
            return static_cast<CFileItem*>(
                m_rows.value(name).data(FileItemRole).value<CAbstractFileItemPtr>().data());
        };
        // Confirms that the scan linked the outputs. Without this, "orphaned" and "outputGone"
        // would not test a link that has gone stale.
        QVERIFY(item(QStringLiteral("processed"))->currentBuddy());
        QVERIFY(item(QStringLiteral("orphaned"))->currentBuddy());
        QVERIFY(item(QStringLiteral("outputGone"))->currentBuddy());
        item(QStringLiteral("failed"))->setErrorCode(6);
        // Deleting only after the scan keeps these photos in the model: "missing" has no file
        // left, "orphaned" keeps its DNG, and "outputGone" keeps its raw file.
        QVERIFY(QFile::remove(m_dir.filePath(QStringLiteral("missing.CRW"))));
        QVERIFY(QFile::remove(m_dir.filePath(QStringLiteral("orphaned.CRW"))));
        QVERIFY(QFile::remove(m_dir.filePath(QStringLiteral("Orvo/outputGone.dng"))));
    }

    void cleanupTestCase()
    {
        // The controller was given m_grid, so it goes first. Left to the member's destructor, it
        // would be destroyed after the grid was already deleted.
        m_controller.reset();
        delete m_grid;
    }

    // The flags, and how many selected photos have a file to show in the
    // file manager: a photo whose file is gone still has its processed output.
    void basicFlags_data()
    {
        QTest::addColumn<QStringList>("selection");
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("shown");
        QTest::newRow("nothing") << QStringList() << 0 << 0;
        QTest::newRow("missing file only") << QStringList{"missing"} << int(Info::HasSelectedItem) << 0;
        QTest::newRow("unprocessed") << QStringList{"unprocessed"} << 15 << 1;
        // Four photos are selected but three are shown, because "missing" has neither its raw file
        // nor an output. The value 15 is the four lowest flag bits together, 1 + 2 + 4 + 8.
        QTest::newRow("all") << QStringList{"unprocessed", "processed", "failed", "missing"} << 15 << 3;
        QTest::newRow("missing file, output kept")
            << QStringList{"orphaned"} << int(Info::HasSelectedItem | Info::HasShownFile) << 1;
        // A photo without a file at the head of the selection must not hide the flags contributed
        // by the one after it.
        QTest::newRow("missing file first") << QStringList{"missing", "unprocessed"} << 15 << 1;
        QTest::newRow("output file gone") << QStringList{"outputGone"} << 15 << 1;
    }

    void basicFlags()
    {
        QFETCH(QStringList, selection);
        QFETCH(int, flags);
        QFETCH(int, shown);
        select(selection);
        QCOMPARE(int(Info::selectionInfo(m_controller.get())), flags);
        const FileItemsSelectionInfo record =
            Info::selectionInfo(m_controller.get(), Info::ExtendedInfoTypes(Info::DisplayInShellItems))
                .value(Info::DisplayInShellItems);
        QCOMPARE(record.unprocessedSources.count, shown);
        QCOMPARE(record.unprocessedSources.fileCount, shown);
    }

    void extended_data()
    {
        // The rows expect results for one fixed selection of four photos. For existing sources,
        // "unprocessed" and "failed" make 2 unprocessed and "processed" makes 1, giving 3 items;
        // "missing" is listed only under the missing and unprocessable keys.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("unprocessed");
        QTest::addColumn<int>("processed");
        QTest::newRow("existing sources") << int(Info::ExistingSourceItems) << 3 << 2 << 1;
        QTest::newRow("missing sources") << int(Info::MissingSourceItems) << 1 << 0 << 0;
        QTest::newRow("processable: all in the first group") << int(Info::ProcessableItems) << 3 << 3 << 0;
        QTest::newRow("unprocessable") << int(Info::UnprocessableItems) << 1 << 0 << 0;
        QTest::newRow("by kind") << int(Info::ExistingItemsByKind) << 3 << 2 << 1;
        QTest::newRow("display in shell: counts only") << int(Info::DisplayInShellItems) << 0 << 3 << 0;
        QTest::newRow("removal with sizes") << int(Info::RemovalItemsWithSize) << 3 << 2 << 1;
        QTest::newRow("removal") << int(Info::RemovalItems) << 3 << 2 << 1;
    }

    void extended()
    {
        QFETCH(int, key);
        QFETCH(int, items);
        QFETCH(int, unprocessed);
        QFETCH(int, processed);
        select({"unprocessed", "processed", "failed", "missing"});
        // 511 sets the nine lowest bits, so all the groups tested here come from a single call.
        const Info::ExtendedDetailedInfoMap info =
            Info::selectionInfo(m_controller.get(), Info::ExtendedInfoTypes(511));
        // RemovalRequest affects which groups are built but never appears as a key of its own.
        QVERIFY(!info.contains(Info::RemovalRequest));
        // Checked first because value() on an absent key would quietly return a default record.
        QVERIFY(info.contains(Info::ExtendedInfoType(key)));
        const FileItemsSelectionInfo record = info.value(Info::ExtendedInfoType(key));
        QCOMPARE(record.items.size(), items);
        QCOMPARE(record.unprocessedSources.count, unprocessed);
        QCOMPARE(record.unprocessedSources.fileCount, unprocessed);
        QCOMPARE(record.processedSources.count, processed);
        QCOMPARE(record.processedOutputs.count, 0);
    }

    // Which group a photo counts in follows its files on disk, not what the
    // scan once found.
    void groupsFollowTheFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("unprocessed");
        QTest::addColumn<int>("processed");
        // The scan linked an output to this photo, but the DNG has since been deleted, so it must
        // count as unprocessed.
        QTest::newRow("output gone: existing, unprocessed")
            << "outputGone" << int(Info::ExistingSourceItems) << 1 << 1 << 0;
        QTest::newRow("output gone: by kind, unprocessed")
            << "outputGone" << int(Info::ExistingItemsByKind) << 1 << 1 << 0;
        QTest::newRow("output gone: removal, unprocessed")
            << "outputGone" << int(Info::RemovalItems) << 1 << 1 << 0;
        // The raw file is gone but the DNG remains, so there is still something to remove and the
        // photo counts as processed.
        QTest::newRow("file gone, output kept: removal")
            << "orphaned" << int(Info::RemovalItems) << 1 << 0 << 1;
        QTest::newRow("file gone, output kept: removal with sizes")
            << "orphaned" << int(Info::RemovalItemsWithSize) << 1 << 0 << 1;
        // The photo is listed as an item, yet adds to neither count.
        QTest::newRow("file gone, output kept: not existing")
            << "orphaned" << int(Info::MissingSourceItems) << 1 << 0 << 0;
    }

    void groupsFollowTheFiles()
    {
        QFETCH(QString, name);
        QFETCH(int, key);
        QFETCH(int, items);
        QFETCH(int, unprocessed);
        QFETCH(int, processed);
        select({name});
        const FileItemsSelectionInfo record =
            Info::selectionInfo(m_controller.get(), Info::ExtendedInfoTypes(511))
                .value(Info::ExtendedInfoType(key));
        QCOMPARE(record.items.size(), items);
        QCOMPARE(record.unprocessedSources.count, unprocessed);
        QCOMPARE(record.processedSources.count, processed);
        QCOMPARE(record.processedSources.fileCount, processed);
    }

    void megapixelsAndMarks()
    {
        select({"unprocessed", "processed"});
        const auto info =
            Info::selectionInfo(m_controller.get(), Info::ExtendedInfoTypes(Info::ProcessableItems));
        // Asking for one type returns that type alone.
        QCOMPARE(info.keys(), QList<Info::ExtendedInfoType>{Info::ProcessableItems});
        const double each =
            Info::megapixelsOf(m_rows.value("unprocessed").data(FileItemRole).value<CAbstractFileItemPtr>());
        QVERIFY(each > 0.0);
        // The processed photo is included in the first group here, so two equal images add up to 2
        // * each.
        QCOMPARE(info.value(Info::ProcessableItems).unprocessedSources.megapixels, 2 * each);

        // Removal needs all three bits.
        QVERIFY(Info::selectionInfo(m_controller.get(), Info::RemovalItemsWithSize | Info::RemovalItems)
                    .isEmpty());
        // 64 | 128 | 256 are the three removal bits, which together do produce the removal groups.
        const auto removal = Info::selectionInfo(m_controller.get(), Info::ExtendedInfoTypes(64 | 128 | 256));
        QCOMPARE(removal.value(Info::RemovalItemsWithSize).processedSources.megapixels, each);
        // Only the variant with sizes adds up megapixels; the plain one leaves the sum at zero.
        QCOMPARE(removal.value(Info::RemovalItems).processedSources.megapixels, 0.0);
        const auto processed = m_rows.value("processed").data(FileItemRole).value<CAbstractFileItemPtr>();
        QVERIFY(processed->attribute(faSelectionMark).toBool());
        // The mark must be on the linked output as well as on the selected source.
        QVERIFY(processed->currentBuddy()->attribute(faSelectionMark).toBool());
    }

    void sixByFourThousandIsTwentyFour()
    {
        // The item is built outside the model and given its size by hand, which fixes the expected
        // result: 6000 * 4000 = 24,000,000 pixels, or 24.0 in units of one million.
        CAbstractFileItemPtr item(new CFileItem(QFileInfo(m_dir.filePath(QStringLiteral("unprocessed.CRW"))),
                                                SourceItem, nullptr, nullptr));
        item->setAttribute(faImageSize, QSize(6000, 4000), false);
        QCOMPARE(Info::megapixelsOf(item), 24.0);
    }
};

// The Q_OBJECT class is defined in a .cpp file, so the moc output has to be included after it.
LUM_TEST_MAIN(tst_FileDataSelectionInfoProvider)
#include "tst_FileDataSelectionInfoProvider.moc"

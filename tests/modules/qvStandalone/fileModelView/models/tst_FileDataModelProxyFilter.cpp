/*
 * Checks which rows the browser's proxy filters let through, given a hand-built source model
 * instead of a real scan. One standard item model is filled once with day headers and file items,
 * and most tests put a fresh filter over it, set hidden kinds and type flags, then compare the
 * visible row texts or the row count. A header counts as shown only while some item of its day is
 * shown, so the expected lists cover headers and items together. A separate small model covers
 * items whose processed path and status disagree.
 */
#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModelProxyFilter.h"

#include "support/TestMain.h"

#include <QAbstractItemModelTester>
#include <QStandardItemModel>

namespace {

// The path is only a label under /photos/; no file is created there, so a test sets the facts it
// needs through the kind and the model roles.
QSharedPointer<CFileItem> makeItem(const QString& name, int kind)
{
    return QSharedPointer<CFileItem>::create(QFileInfo(QStringLiteral("/photos/") + name), kind, nullptr,
                                             nullptr);
}

// Reads the display text of column 0 from top to bottom, headers included, so a comparison checks
// the order of the rows as well as their presence.
QStringList shownRows(const QAbstractItemModel& model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows << model.index(row, 0).data().toString();
    return rows;
}

} // namespace

class tst_FileDataModelProxyFilter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Three days as the date-header proxy lays them out. "attached" is
        // an output linked to its source "optimized"; "orphan" an output
        // whose source is not in the browser.
        auto optimized = makeItem(QStringLiteral("optimized.dng"), SourceItem);
        auto attached = makeItem(QStringLiteral("attached.jpg"), ProcessedOutputItem);
        // The link is set on both items, one call for each direction.
        optimized->setBuddy(CFileItem::ProcessedJpegBuddy, attached, false);
        attached->setBuddy(CFileItem::OriginalBuddy, optimized, false);
        // The order matters: the item column of the table below indexes this list, so 3 is
        // "orphan" and 4 is "attached". Inserting an item in the middle shifts those numbers.
        m_items = {makeItem(QStringLiteral("unprocessed.dng"), SourceItem),
                   makeItem(QStringLiteral("processing.dng"), SourceItem),
                   optimized,
                   makeItem(QStringLiteral("orphan.jpg"), ProcessedOutputItem),
                   attached,
                   makeItem(QStringLiteral("done.dng"), SourceItem)};

        struct Row
        {
            const char* name;
            int item; // -1: a header
            int status;
            const char* processedPath;
        };
        // Each header comes directly before the items of its day. Day 2 holds outputs only, so its
        // header depends on "orphan" alone once "attached" is left out.
        const Row rows[] = {{"#3", -1, 0, ""},
                            {"unprocessed", 0, ItemNotProcessed, ""},
                            {"processing", 1, ItemProcessing, ""},
                            {"optimized", 2, ItemProcessed, "/out/optimized.jpg"},
                            {"#2", -1, 0, ""},
                            {"orphan", 3, ItemNotProcessed, ""},
                            {"attached", 4, ItemNotProcessed, ""},
                            {"#1", -1, 0, ""},
                            {"done", 5, ItemProcessed, "/out/done.jpg"}};
        for (const Row& row : rows) {
            auto* entry = new QStandardItem(QString::fromLatin1(row.name));
            // Header rows get no item, status or path, and item rows never set HeaderRowRole,
            // which therefore reads as false for them.
            if (row.item < 0) {
                entry->setData(true, HeaderRowRole);
            } else {
                entry->setData(QVariant::fromValue(CAbstractFileItemPtr(m_items.at(row.item))), FileItemRole);
                entry->setData(row.status, ProcessingStatusRole);
                entry->setData(QString::fromLatin1(row.processedPath), ProcessedPathRole);
            }
            m_source.appendRow(entry);
        }
    }

    void filter_data()
    {
        QTest::addColumn<int>("types");
        QTest::addColumn<bool>("hideOutputs");
        QTest::addColumn<QStringList>("shown");

        // "attached" is missing even without flags, because its source is in the browser; "orphan"
        // has no such source and stays.
        QTest::newRow("no flags") << 0 << false << QStringList{"#3", "unprocessed", "processing", "optimized",
                                                               "#2", "orphan",      "#1",         "done"};
        // Hiding outputs removes "orphan", which leaves day 2 without a row, so "#2" goes too.
        QTest::newRow("no flags, outputs hidden")
            << 0 << true << QStringList{"#3", "unprocessed", "processing", "optimized", "#1", "done"};
        QTest::newRow("optimized") << int(QueueBrowser::Optimized) << false
                                   << QStringList{"#3", "optimized", "#1", "done"};
        // A photo still being processed counts as unprocessed: "processing" has neither a
        // processed path nor the status ItemProcessed.
        QTest::newRow("unprocessed") << int(QueueBrowser::Unprocessed) << false
                                     << QStringList{"#3", "unprocessed", "processing", "#2", "orphan"};
        QTest::newRow("imported") << int(QueueBrowser::Imported) << false
                                  << QStringList{"#3", "unprocessed", "processing", "#2", "orphan"};
        // Status flags add up: "optimized" and "done" pass by one flag, the other three items by
        // the other.
        QTest::newRow("optimized or unprocessed")
            << int(QueueBrowser::Optimized | QueueBrowser::Unprocessed) << false
            << QStringList{"#3", "unprocessed", "processing", "optimized", "#2", "orphan", "#1", "done"};
        QTest::newRow("raw") << int(QueueBrowser::Raw) << false
                             << QStringList{"#3", "unprocessed", "processing", "optimized", "#1", "done"};
        QTest::newRow("jpeg") << int(QueueBrowser::Jpeg) << false << QStringList{"#2", "orphan"};
        QTest::newRow("jpeg, outputs hidden") << int(QueueBrowser::Jpeg) << true << QStringList();
        // Kind and status must both pass. "orphan" meets the kind test through Jpeg but has no
        // processed path, so it drops out and takes "#2" with it.
        QTest::newRow("raw and jpeg, optimized")
            << int(QueueBrowser::Raw | QueueBrowser::Jpeg | QueueBrowser::Optimized) << false
            << QStringList{"#3", "optimized", "#1", "done"};
        // Switches the status test on without a test of its own.
        QTest::newRow("not imported alone") << int(QueueBrowser::NotImported) << false << QStringList();
    }
    void filter()
    {
        QFETCH(int, types);
        QFETCH(bool, hideOutputs);
        QFETCH(QStringList, shown);
        CFileDataModelProxyFilter filter(true);
        filter.setSourceModel(&m_source);
        // Attached before the kinds and flags change, so the checker also watches the row removals
        // those changes cause.
        QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
        if (hideOutputs)
            filter.hideKind(ProcessedOutputItem);
        // The return value tells whether the flags changed. A new filter starts at 0, so setting 0
        // reports false, as does setting the same value a second time.
        QCOMPARE(filter.setFilterTypes(types), types != 0);
        QCOMPARE(filter.setFilterTypes(types), false);
        QCOMPARE(shownRows(filter), shown);

        // The film strip shows the same items without headers, in one size.
        CFilmStripModelProxyFilter strip;
        strip.setSourceModel(&m_source);
        if (hideOutputs)
            strip.hideKind(ProcessedOutputItem);
        strip.setFilterTypes(types);
        QStringList items = shown;
        // Only header names start with '#', so the strip's expected list is the same one without
        // them: {"#2", "orphan"} becomes {"orphan"}.
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [](const QString& row) { return row.startsWith('#'); }),
                    items.end());
        QCOMPARE(shownRows(strip), items);
        for (int row = 0; row < strip.rowCount(); ++row)
            QCOMPARE(strip.index(row, 0).data(Qt::SizeHintRole).toSize(), QSize(72, 72));
    }

    // The processed path decides before the status: a photo processed in an
    // earlier session has an output but the status of one not processed in
    // this one, and a photo whose output is gone keeps the status "processed".
    void processedPathDecidesBeforeStatus_data()
    {
        QTest::addColumn<int>("types");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("optimized") << int(QueueBrowser::Optimized) << QStringList{"#1", "earlier"};
        QTest::newRow("unprocessed") << int(QueueBrowser::Unprocessed) << QStringList{"#1", "fresh"};
        QTest::newRow("imported") << int(QueueBrowser::Imported) << QStringList{"#1", "fresh"};
    }
    void processedPathDecidesBeforeStatus()
    {
        QFETCH(int, types);
        QFETCH(QStringList, shown);
        struct Row
        {
            const char* name;
            int status;
            const char* processedPath;
        };
        // "output gone" must appear under none of the three flags: its empty path fails Optimized,
        // and its status ItemProcessed fails the other two.
        const Row rows[] = {{"earlier", ItemNotProcessed, "/out/earlier.jpg"},
                            {"fresh", ItemNotProcessed, ""},
                            {"output gone", ItemProcessed, ""}};
        // Declared before the filter, so it is destroyed after the filter that reads from it.
        QStandardItemModel source;
        auto* header = new QStandardItem(QStringLiteral("#1"));
        header->setData(true, HeaderRowRole);
        source.appendRow(header);
        for (const Row& row : rows) {
            auto* entry = new QStandardItem(QString::fromLatin1(row.name));
            entry->setData(QVariant::fromValue(CAbstractFileItemPtr(
                               makeItem(QString::fromLatin1(row.name) + ".dng", SourceItem))),
                           FileItemRole);
            entry->setData(row.status, ProcessingStatusRole);
            entry->setData(QString::fromLatin1(row.processedPath), ProcessedPathRole);
            source.appendRow(entry);
        }
        CFileDataModelProxyFilter filter(true);
        filter.setSourceModel(&source);
        filter.setFilterTypes(types);
        QCOMPARE(shownRows(filter), shown);
    }

    // Jpeg together with hidden outputs shows nothing, yet the count without the flags is 6: "#3"
    // with its three items, and "#1" with "done". Without a source model the count is 0. Counting
    // must leave the filter as it was, with bypass off and still no visible rows.
    void countIgnoringFilter()
    {
        CFileDataModelProxyFilter filter(true);
        QCOMPARE(filter.countRowsIgnoringFilter(), 0);
        filter.setSourceModel(&m_source);
        filter.hideKind(ProcessedOutputItem);
        filter.setFilterTypes(QueueBrowser::Jpeg);
        QCOMPARE(filter.rowCount(), 0);
        // Kind rules still apply: the outputs and day 2's header stay out.
        QCOMPARE(filter.countRowsIgnoringFilter(), 6);
        QVERIFY(!filter.bypass);
        QCOMPARE(filter.rowCount(), 0);
    }

    // Optimized leaves rows to ask about, so index(0, 0) is valid, here the header "#3". Its
    // parent is invalid because the list is flat. Qt's default buddy() returns the index itself,
    // whereas this filter must return an invalid one.
    void invalidIndexFails()
    {
        CFileDataModelProxyFilter filter(true);
        filter.setSourceModel(&m_source);
        filter.setFilterTypes(QueueBrowser::Optimized);
        QVERIFY(!filter.applyFilter(QModelIndex()));
        QVERIFY(!filter.isKindAccepted(CAbstractFileItemPtr()));
        QVERIFY(!filter.parent(filter.index(0, 0)).isValid());
        QVERIFY(!filter.buddy(filter.index(0, 0)).isValid());
        QVERIFY(!filter.canFetchMore(QModelIndex()));
    }

private:
    QList<QSharedPointer<CFileItem>> m_items;
    // Filled once in initTestCase and shared by the tests, which only read it. A test that changed
    // it would alter the expected rows of those that run later.
    QStandardItemModel m_source;
};

LUM_TEST_MAIN(tst_FileDataModelProxyFilter)
#include "tst_FileDataModelProxyFilter.moc"

/*
 * Drives the photo browser's controller through a real grid and model, and checks layout,
 * selection, filters, counts, menus and removal. A typical test builds a Browser, scans copied
 * photos into it and then addresses them by row. Row numbers include the date headers: each day is
 * one header followed by its photos. initTestCase must have run first, since it starts the engine
 * and the log and makes the two shared photo lists. Opening a menu blocks until it closes, so
 * those tests queue a zero timer beforehand that acts from inside the menu's event loop.
 */
#include "ControllerFixture.h"

#include "modules/qvStandalone/fileModelView/controllers/FileDataContextMenu.h"
#include "modules/qvStandalone/fileModelView/core/FileItemAttributesProvider.h"
#include "modules/qvStandalone/fileModelView/delegates/FileDataModelDelegate.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModelUtils.h"
#include "support/DngFixture.h"
#include "support/LogSearch.h"
#include "support/TestMain.h"
#include "support/ViewerLook.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

using namespace ControllerFixture;

class tst_FileDataModelController : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Ten copies of one photo, so a scan gives 11 rows: the header at 0 and the photos at 1 to 10.
    QFileInfoList m_oneDay;
    // Two photos on each of three days, so a scan gives 9 rows with the headers at 0, 3 and 6.
    QFileInfoList m_threeDays;
    LumTest::AppLogReader m_log;

    // One controller with its grid and process manager. The manager and the grid are declared
    // before the controller because its construction uses both.
    struct Browser
    {
        FakeProcessManager manager;
        GridFixture::TestGrid* grid = new GridFixture::TestGrid;
        std::unique_ptr<TestController> controller;
        // QWidget::setStyle does not take ownership, so the style lives here. It outlasts the
        // grid, which the destructor's body deletes before any member is destroyed.
        ScrollBarStyle style;

        // With a null list model the controller works on one of its own, which tests reach through
        // dataModel().
        explicit Browser(CFileDataModel* listModel = nullptr)
            : controller(new TestController(&manager, grid, listModel))
        {
            grid->setStyle(&style);
        }
        ~Browser()
        {
            // The controller goes first, while the grid it works with still exists.
            controller.reset();
            delete grid;
        }
        // The rows as the grid shows them, headers included, after filtering; the row numbers in
        // the tests refer to this model.
        QAbstractItemModel* model() { return controller->model(); }
        QModelIndex row(int r) { return model()->index(r, 0); }
        QSize hint(int r) { return row(r).data(Qt::SizeHintRole).toSize(); }
        /// Shows the grid at `size`, laid out.
        bool show(const QSize& size)
        {
            grid->resize(size);
            grid->show();
            // A false result means that the window never appeared, so positions taken from the
            // grid would be worthless. Callers wrap this call in QVERIFY.
            if (!QTest::qWaitForWindowExposed(grid))
                return false;
            // The hints come before the layout because the grid places its cells by them;
            // visualRect is then right for the clicks that follow.
            controller->updateModelItemSizeHint();
            grid->doItemsLayout();
            return true;
        }
    };

    // Returns a bare pointer that does not keep the item alive, so it is good only while the model
    // holds the photo. The cast is unchecked: a caller that may meet a header must test the row or
    // the result first.
    static CFileItem* fileItem(const QModelIndex& index)
    {
        return static_cast<CFileItem*>(index.data(FileItemRole).value<CAbstractFileItemPtr>().data());
    }

    /// A list model that counts how often its photos are read.
    class CountingModel : public CFileDataModel
    {
    public:
        CountingModel() : CFileDataModel(new CFileItemAttributesProvider(nullptr)) {}
        QVariant data(const QModelIndex& index, int role) const override
        {
            // Every call counts, whatever its role, so a total of zero means that nothing at all
            // was read through data().
            ++reads;
            return CFileDataModel::data(index, role);
        }
        // Mutable because data() is const but still has to count.
        mutable int reads = 0;
    };

    /// The photos among the rows, each read.
    static int photoRows(const QAbstractItemModel* model)
    {
        int photos = 0;
        // Only photo rows give a valid item kind; a date header gives an invalid value and adds
        // nothing.
        for (int row = 0; row < model->rowCount(); ++row)
            photos += model->index(row, 0).data(ItemKindRole).isValid() ? 1 : 0;
        return photos;
    }

private slots:
    // An entry the menu offers but does not allow (Compare for a photo never
    // processed) is drawn dimmed, under the application's style sheets too.
    void disabledMenuEntryLooksDisabled()
    {
        QMenu menu;
        menu.setStyleSheet(LumTest::applicationStyleSheet());
        QAction* allowed = menu.addAction(QStringLiteral("Process RAW photo..."));
        QAction* refused = menu.addAction(QStringLiteral("Compare processing results"));
        refused->setEnabled(false);
        // The menu is never shown, so the style sheet has to be applied and the size worked out by
        // hand before the entries have a geometry and can be drawn.
        menu.ensurePolished();
        menu.adjustSize();
        const QImage image = menu.grab().toImage();
        // Finds the lightest pixel in an entry's row. With light text on a darker menu that pixel
        // belongs to the text, so dimmed text gives a lower value without any need to know its
        // exact colour.
        const auto brightest = [&](const QRect& row) {
            int most = 0;
            for (int y = row.top(); y <= row.bottom(); ++y)
                for (int x = row.left(); x <= row.right(); ++x)
                    most = std::max(most, qGray(image.pixel(x, y)));
            return most;
        };
        const int shown = brightest(menu.actionGeometry(allowed));
        const int dimmed = brightest(menu.actionGeometry(refused));
        // The gap must be clear and not a rounding difference: with 220 for the allowed entry, the
        // refused one may reach 159 at most.
        QVERIFY2(dimmed < shown - 60, qPrintable(QStringLiteral("%1 against %2").arg(dimmed).arg(shown)));
    }

    // Runs before the other tests. A failure here keeps them from running, so they can rely on the
    // two photo lists having their full size.
    void initTestCase()
    {
        QVERIFY(GridFixture::startEngine());
        QVERIFY(m_log.start());
        LUM_REQUIRE_TESTDATA();
        QVERIFY(m_dir.isValid());
        // QTemporaryDir makes only the last folder of its template, so the parents must exist
        // already.
        QDir(m_dir.path()).mkpath(QStringLiteral("one"));
        QDir(m_dir.path()).mkpath(QStringLiteral("three"));
        QTemporaryDir one(m_dir.filePath(QStringLiteral("one/XXXXXX")));
        // The local object would otherwise delete the photos at the end of this function. They lie
        // inside m_dir, which removes them with itself.
        one.setAutoRemove(false);
        m_oneDay = GridFixture::copyTestFiles(one, {QStringLiteral("raw/Canon_EOS_D30.CRW")}, 10);
        QTemporaryDir three(m_dir.filePath(QStringLiteral("three/XXXXXX")));
        three.setAutoRemove(false);
        m_threeDays = GridFixture::copyTestFiles(three, GridFixture::datedRaws(), 2);
        QCOMPARE(m_oneDay.size(), 10);
        // Two copies of each dated photo; later tests depend on exactly three days with two photos
        // each.
        QCOMPARE(m_threeDays.size(), 6);
    }

    // Each row gives a grid size and the header width, cell size and scroll bar it must lead to
    // for one day of ten photos.
    void layoutByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("headerWidth");
        QTest::addColumn<int>("cell");
        QTest::addColumn<bool>("scrollBar");
        // 998 / 206 = 4 columns of 249; 3 lines + a header = 772 > 600, so
        // the scroll bar takes 17 and the cells shrink to 981 / 4 = 245.
        QTest::newRow("worked example") << 1000 << 600 << 983 << 245 << true;
        QTest::newRow("tall enough") << 1000 << 5000 << 1000 << 249 << false;
        // The content is 3 x 249 + 25 = 772 high. A bar is needed only when the content is taller
        // than the grid, so equal heights need none.
        QTest::newRow("exactly as tall as the content") << 1000 << 772 << 1000 << 249 << false;
        // 208 - 2 = 206 fits exactly one column, and ten lines of it are too tall. With the bar
        // 208 - 17 = 191 is left for the header and 189 for the cell, which is still one column.
        QTest::newRow("one whole column") << 208 << 600 << 191 << 189 << true;
        QTest::newRow("narrower than a column") << 100 << 600 << 83 << 81 << true;
        // Too narrow for a column but still given one: cells of 18 - 2 = 16 make 10 x 16 + 25 =
        // 185, which fits into 600.
        QTest::newRow("tiny, no scroll bar") << 18 << 600 << 18 << 16 << false;
        // 1 - 2 would be negative, so the cell is held at one pixel.
        QTest::newRow("one pixel") << 1 << 600 << 1 << 1 << false;
        // Cells of 8 make 10 x 8 + 25 = 105, more than 20, so the bar is on. 10 - 17 is negative,
        // and both the header and the cell are held at one pixel.
        QTest::newRow("narrower than the scroll bar") << 10 << 20 << 1 << 1 << true;
    }

    void layoutByWidth()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, headerWidth);
        QFETCH(int, cell);
        QFETCH(bool, scrollBar);
        Browser browser;
        QVERIFY(scan(*browser.controller, m_oneDay));
        // One header and ten photos; the heights in the data rows are worked out from this.
        QCOMPARE(browser.model()->rowCount(), 11);
        // Cells count by their size hints, which the first layout gives them
        // (the grid is laid out once when it is shown).
        browser.controller->updateModelItemSizeHint(width, 100000);
        // The second call measures with the hints of the first. The huge height before it kept the
        // scroll bar out of the first pass.
        browser.controller->updateModelItemSizeHint(width, height);
        // A header spans the full width left beside the scroll bar and keeps its height of 25,
        // whatever the width.
        QCOMPARE(browser.hint(0), QSize(headerWidth, 25));
        QCOMPARE(browser.hint(1), QSize(cell, cell));
        QCOMPARE(browser.grid->verticalScrollBarPolicy(),
                 scrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    }

    void layoutSignalsOnlyRealChanges()
    {
        Browser browser;
        QVERIFY(scan(*browser.controller, m_oneDay));
        // Sets the starting layout before the spy is attached, so that only the calls after it are
        // counted.
        browser.controller->updateModelItemSizeHint(1000, 5000);
        QSignalSpy changed(browser.controller->headerProxy(), &QAbstractItemModel::dataChanged);
        browser.controller->updateModelItemSizeHint(1000, 5000);
        QCOMPARE(changed.count(), 0);
        // One pixel wider: same cell, new width, the hints are re-read.
        browser.controller->updateModelItemSizeHint(1001, 5000);
        // 999 / 206 still gives 4 columns of 249, but the header grows from 1000 to 1001. One
        // signal covers the whole change.
        QCOMPARE(changed.count(), 1);
        // The third argument lists the changed roles. Naming only the size hint spares the views
        // from re-reading anything else.
        QCOMPARE(changed.first().at(2).value<QVector<int>>(), QVector<int>{Qt::SizeHintRole});
        // A folded group keeps only its header.
        browser.model()->setData(browser.row(0), Qt::Unchecked, Qt::CheckStateRole);
        // Only the header's 25 pixels remain, which fit into 30. Unfolded, the content would be
        // 772 high at this width and would need the bar.
        browser.controller->updateModelItemSizeHint(1000, 30);
        QCOMPARE(browser.grid->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }

    // Photos a batch finishes while "Optimized" is ticked join the grid
    // outside a scan: the grid is laid out again and takes its scroll bar.
    void rowsLetInByAFilterAreLaidOut()
    {
        Browser browser;
        // The grid is shown before the scan, and this test never asks for a layout itself: each
        // change of the scroll bar must come from the controller.
        browser.grid->resize(1000, 600);
        browser.grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(browser.grid));
        QVERIFY(scan(*browser.controller, m_oneDay));
        QTRY_COMPARE(browser.grid->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        // The items are collected while every photo is still shown, because the filter set below
        // takes most of their rows away.
        QList<CFileItem*> items;
        for (int r = 0; r < browser.model()->rowCount(); ++r) {
            if (!browser.row(r).data(HeaderRowRole).toBool())
                items << fileItem(browser.row(r));
        }
        QCOMPARE(items.size(), 10);
        // Only the first photo has a processed path when the filter is set, so it alone passes.
        // One header and one line of cells fit into 600, and the bar goes.
        items.first()->setAttribute(faProcessedPath, items.first()->attribute(faSourcePath), true);
        browser.controller->setFilter(QueueBrowser::FilterTypes(8));
        QTRY_COMPARE(browser.grid->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        for (CFileItem* item : items.mid(1)) {
            // As a batch marks a saved photo.
            item->setAttribute(faProcessedPath, item->attribute(faSourcePath), false);
            // The path was set quietly, with a last argument of false. The status is announced
            // once both are in place, so the filter sees a finished photo.
            item->setAttribute(faProcessingStatus, int(ItemProcessed), true);
        }
        QTRY_COMPARE(browser.model()->rowCount(), 11);
        // The bar may follow a little after the rows, so this waits, but two seconds at most.
        QTRY_COMPARE_WITH_TIMEOUT(browser.grid->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn, 2000);
        // The same 245 as in the worked example, which shows that the cells were sized again for
        // the width beside the bar.
        QCOMPARE(browser.hint(1), QSize(245, 245));
    }

    void emptyLayout()
    {
        Browser browser;
        QSignalSpy changed(browser.controller->headerProxy(), &QAbstractItemModel::dataChanged);
        // Even a height below that of a single header brings no bar when there are no rows, and
        // nothing is announced as changed.
        browser.controller->updateModelItemSizeHint(1000, 10);
        QCOMPARE(browser.grid->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(changed.count(), 0);
    }

    void filterSelectsAndReselects()
    {
        Browser browser;
        QVERIFY(scan(*browser.controller, m_threeDays));
        QCOMPARE(browser.controller->itemCount(), 6);
        // The second photo of the first day; row 0 is that day's header.
        CFileItem* busy = fileItem(browser.row(2));
        QVERIFY(busy);
        busy->setProcessingStatus(ItemProcessing);
        // The new status reaches the model's rows with a delay, so the test waits for it before
        // asking whether the row can be selected.
        QTRY_COMPARE(browser.row(2).data(ProcessingStatusRole).toInt(), int(ItemProcessing));
        QVERIFY(!browser.controller->isSelectable(browser.row(2)));
        QVERIFY(browser.controller->isSelectable(browser.row(1)));

        QSignalSpy selection(browser.controller.get(), &CFileDataModelController::selectionChanged);
        browser.controller->setFilter(QueueBrowser::Raw);
        // A filter selects each photo it shows, the busy one included, although isSelectable
        // refuses that row.
        QCOMPARE(browser.controller->selectedItemCount(), browser.controller->itemCount());
        selection.clear();
        browser.controller->setFilter(QueueBrowser::Raw);
        // Setting the filter that is already in force changes nothing and must not announce a
        // selection change.
        QCOMPARE(selection.count(), 0);

        browser.controller->setFilter(0);
        // Removing the filter drops the selection it made in one step, with one signal. The busy
        // photo is the one that stays selected.
        QCOMPARE(selection.count(), 1);
        QCOMPARE(browser.controller->selectedItemCount(), 1);
        QCOMPARE(browser.controller->selectedItems().first().data(), static_cast<CAbstractFileItem*>(busy));
        // Ends the busy state, so the browser is not torn down with a photo still in process.
        busy->setProcessingStatus(ItemNotProcessed);
    }

    void selectionQueries()
    {
        // Files of its own: one is deleted on the way.
        QTemporaryDir dir;
        // Declared after the folder and so destroyed before it: the browser is gone by the time
        // its files are deleted.
        Browser browser;
        QVERIFY(scan(*browser.controller, GridFixture::copyTestFiles(dir, GridFixture::datedRaws(), 2)));
        TestController& controller = *browser.controller;
        // Rows: header, 2 photos, header, 2 photos, header, 2 photos.
        QVERIFY(browser.row(0).data(HeaderRowRole).toBool());
        QVERIFY(!controller.hasSelection());
        controller.setSelected(true, browser.row(1));
        // Row 7 is the first photo of the third day, so the two selected photos lie in different
        // groups.
        controller.setSelected(true, browser.row(7));
        QCOMPARE(controller.selectedItemCount(), 2);
        QCOMPARE(controller.selectedIndexes().size(), 2);
        QCOMPARE(controller.selectedIndexes().first().row(), 1);
        QVERIFY(controller.isItemSelected(controller.selectedItems().first()));
        QCOMPARE(controller.indexOfItem(controller.selectedItems().last()).row(), 7);

        // Navigation skips the headers.
        QCOMPARE(controller.nextItemIndex(browser.row(2)).row(), 4);
        QCOMPARE(controller.previousItemIndex(browser.row(4)).row(), 2);
        // Stepping through the whole list visits every photo once, each way.
        QList<int> forward{1};
        // The walk ends when the index becomes invalid. If navigation wrapped round at the end,
        // this loop would never finish.
        for (QModelIndex at = controller.nextItemIndex(browser.row(1)); at.isValid();
             at = controller.nextItemIndex(at))
            forward << at.row();
        QCOMPARE(forward, (QList<int>{1, 2, 4, 5, 7, 8}));
        QList<int> backward{8};
        for (QModelIndex at = controller.previousItemIndex(browser.row(8)); at.isValid();
             at = controller.previousItemIndex(at))
            backward << at.row();
        QCOMPARE(backward, (QList<int>{8, 7, 5, 4, 2, 1}));
        // Past the last and before the first photo there is an invalid index, even though a header
        // still precedes row 1.
        QVERIFY(!controller.nextItemIndex(browser.row(8)).isValid());
        QVERIFY(!controller.previousItemIndex(browser.row(1)).isValid());

        // Dates before and after every photo give the first and last rows.
        QCOMPARE(
            controller.indexAtOrBeforeDate(QDateTime(QDate(1990, 1, 1), QTime()).toMSecsSinceEpoch()).row(),
            1);
        QCOMPARE(
            controller.indexAtOrAfterDate(QDateTime(QDate(2100, 1, 1), QTime()).toMSecsSinceEpoch()).row(),
            8);
        // Rows 4 and 5 are copies of one photo and share its time. The days run from newest to
        // oldest, so the search for "at or before" gives the first of the pair and the one for "at
        // or after" gives the last.
        const qint64 middle = captureClockMSecs(browser.row(4).data(GroupDateRole).toDateTime());
        QCOMPARE(controller.indexAtOrBeforeDate(middle + 1000).row(), 4);
        QCOMPARE(controller.indexAtOrAfterDate(middle - 1000).row(), 5);
        // A photo taken at the very moment asked for is the one found.
        QCOMPARE(controller.indexAtOrBeforeDate(middle).row(), 4);
        QCOMPARE(controller.indexAtOrAfterDate(middle).row(), 5);

        // The first existing file only; the count stops there.
        SelectedFileCounts counts;
        // With true the search stops at the first photo whose file exists. Row 1 is found at once,
        // so only one of the two selected photos is counted.
        QCOMPARE(controller.selectedFilePaths(true, &counts).size(), 1);
        QCOMPARE(counts.selectedCount, 1);
        // With the first file gone the search has to go on to row 7: two photos looked at, one of
        // them existing, and still one path returned.
        QVERIFY(QFile::remove(fileItem(browser.row(1))->sourcePath()));
        QCOMPARE(controller.selectedFilePaths(true, &counts).size(), 1);
        QCOMPARE(counts.selectedCount, 2);
        QCOMPARE(counts.existingCount, 1);
        QVERIFY(controller.anySelectedSourceFileExists());

        // Deselecting one photo leaves the other selected.
        controller.deselectItems({controller.selectedItems().last()});
        // The photo in row 1 stays in the list and stays selected although its file has been
        // deleted.
        QCOMPARE(controller.selectedIndexes().size(), 1);
        QCOMPARE(controller.selectedIndexes().first().row(), 1);

        // Clearing from the grid's empty space goes through the controller.
        emit browser.grid->clearSelectionRequest();
        QVERIFY(!controller.hasSelection());

        // Select all selects the photos only; toggling again clears them.
        controller.toggleSelectAll();
        // Six and not nine: the three headers are left out, and the count, the indexes and the
        // items must agree.
        QCOMPARE(controller.selectedItemCount(), 6);
        QCOMPARE(controller.selectedIndexes().size(), 6);
        QCOMPARE(controller.selectedItems().size(), 6);
        controller.toggleSelectAll();
        QVERIFY(!controller.hasSelection());
    }

    // The three ways of selecting everything, each of which must give the same result.
    void selectAllTakesFoldedDays_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("select all") << QStringLiteral("select all");
        QTest::newRow("a filter set") << QStringLiteral("filter");
        QTest::newRow("the Select All key") << QStringLiteral("key");
    }

    // Folding a day only hides its photos: Select All, and a filter, which
    // selects every photo it shows, take them too, so that Process, Export
    // or Remove after them reach every photo in the browser.
    void selectAllTakesFoldedDays()
    {
        QFETCH(QString, how);
        Browser browser;
        TestController& controller = *browser.controller;
        QVERIFY(scan(controller, m_threeDays));
        // The grid has to be on screen: the key press needs an active window, and folding is
        // checked on the grid's own rows.
        QVERIFY(browser.show(QSize(700, 500)));
        // Rows: header, 2 photos, header, 2 photos, header, 2 photos; the
        // middle day folded.
        QVERIFY(browser.model()->setData(browser.row(3), Qt::Unchecked, Qt::CheckStateRole));
        // Makes sure that the fold took effect; otherwise the test would pass without covering
        // hidden photos at all.
        QVERIFY(browser.grid->isRowHidden(4));
        if (how == QLatin1String("select all")) {
            controller.selectAll(true);
        } else if (how == QLatin1String("filter")) {
            // None of the photos has been processed, so this filter lets all six through and only
            // its selecting is tested.
            controller.setFilter(QueueBrowser::Unprocessed);
        } else {
            browser.grid->activateWindow();
            // A key press sent before the window is active might not reach the grid.
            QVERIFY(QTest::qWaitForWindowActive(browser.grid));
            QTest::keySequence(browser.grid, QKeySequence::SelectAll);
        }
        // Four photos are in sight and two are hidden by the fold, yet all three counts must be
        // six.
        QCOMPARE(controller.itemCount(), 6);
        QCOMPARE(controller.selectedItemCount(), 6);
        QCOMPARE(controller.selectedItems().size(), 6);
        // Headers must stay out of the grid's own selection as well, not only out of the counts.
        for (int header : {0, 3, 6})
            QVERIFY(!browser.grid->selectionModel()->isSelected(browser.row(header)));
        // The folded day's header shows its tick only when its hidden photos are selected; the
        // tick may follow with a delay.
        QTRY_VERIFY(browser.row(3).data(HeaderCheckedRole).toBool());
    }

    void itemCountCountsShownPhotos_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<bool>("processFirstDay");
        QTest::addColumn<bool>("foldFirstDay");
        QTest::addColumn<QList<int>>("removedRows");
        QTest::addColumn<int>("photos");
        const int unprocessed = QueueBrowser::Unprocessed;
        // Rows: header, 2 photos, header, 2 photos, header, 2 photos; the
        // rows removed are counted as shown once the rest is done.
        QTest::newRow("no filter") << 0 << false << false << QList<int>{} << 6;
        QTest::newRow("every photo passes") << int(QueueBrowser::Raw) << false << false << QList<int>{} << 6;
        // No raw photo passes a JPEG filter, so every day is empty and the count must drop to
        // zero.
        QTest::newRow("no photo passes") << int(QueueBrowser::Jpeg) << false << false << QList<int>{} << 0;
        // The two photos of the first day are marked processed and fail the filter: 6 - 2 = 4.
        QTest::newRow("a day filtered out") << unprocessed << true << false << QList<int>{} << 4;
        QTest::newRow("a folded day") << 0 << false << true << QList<int>{} << 6;
        QTest::newRow("a folded day filtered out") << unprocessed << true << true << QList<int>{} << 4;
        QTest::newRow("a day emptied by removal") << 0 << false << false << QList<int>{4, 5} << 4;
        QTest::newRow("one photo of a day removed") << 0 << false << false << QList<int>{1} << 5;
        // The processed first day is already filtered out, so rows 1 and 2 are now the next day's
        // photos. Removing them leaves 4 - 2 = 2.
        QTest::newRow("a shown day emptied under a filter")
            << unprocessed << true << false << QList<int>{1, 2} << 2;
        QTest::newRow("every photo removed") << 0 << false << false << QList<int>{1, 2, 4, 5, 7, 8} << 0;
    }

    // The count of photos shown comes from the days' headers, without reading
    // each photo: the window asks for it at each merge of a scan and at each
    // click, and a read of every photo held it for most of a second at
    // 100,000 photos.
    void itemCountCountsShownPhotos()
    {
        // Sets up a filter, a processed day, a fold and a removal in that order, and compares the
        // controller's count with a slow count of the rows.
        QFETCH(int, filter);
        QFETCH(bool, processFirstDay);
        QFETCH(bool, foldFirstDay);
        QFETCH(QList<int>, removedRows);
        QFETCH(int, photos);
        QTemporaryDir dir;
        // Handed to the browser as its list model; the pointer is kept so that its read counter
        // can be reset and checked.
        auto* listModel = new CountingModel;
        Browser browser(listModel);
        TestController& controller = *browser.controller;
        QAbstractItemModel* model = browser.model();
        // Checked as rows come and go, during the scan too.
        QStringList wrong;
        // Compares the quick count with one that reads each row. Differences are gathered and
        // judged at the end, so a wrong count in the middle of a scan shows up even when the final
        // count is right.
        const auto check = [&] {
            const int counted = controller.itemCount();
            if (counted != photoRows(model))
                wrong << QStringLiteral("%1 of %2 rows").arg(counted).arg(model->rowCount());
        };
        // A count kept by the headers could be wrong for a moment while rows change, so the check
        // runs on each kind of change the model announces.
        connect(model, &QAbstractItemModel::rowsInserted, this, check);
        connect(model, &QAbstractItemModel::rowsRemoved, this, check);
        connect(model, &QAbstractItemModel::layoutChanged, this, check);
        controller.setFilter(filter);
        QVERIFY(scan(controller, GridFixture::copyTestFiles(dir, GridFixture::datedRaws(), 2)));
        if (processFirstDay) {
            // The newest day's photos, found without a filter, marked done
            // quietly (no output to link); the filter then tests them again.
            controller.setFilter(0);
            // These row numbers hold only while no filter is set, since a filter can take whole
            // days away.
            for (int row : {1, 2})
                fileItem(browser.row(row))->setAttribute(faProcessingStatus, int(ItemProcessed), false);
            controller.setFilter(filter);
        }
        if (foldFirstDay)
            model->setData(browser.row(0), Qt::Unchecked, Qt::CheckStateRole);
        // Comes last because the rows to remove are numbered as shown after the filter and the
        // fold.
        if (!removedRows.isEmpty()) {
            // A filter selects every photo it shows.
            controller.selectAll(false);
            for (int row : removedRows)
                controller.setSelected(true, browser.row(row));
            controller.removeSelectedItems();
        }

        // The slow count confirms that the setup really gave the number of photos expected in the
        // data row.
        QCOMPARE(photoRows(model), photos);
        // The slow count above has just read every row, so the counter is cleared before the call
        // that must not read any.
        listModel->reads = 0;
        QCOMPARE(controller.itemCount(), photos);
        QCOMPARE(listModel->reads, 0);
        // Empty unless one of the checks made during the scan, the filter changes or the removal
        // found a difference.
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
    }

    void filesForTransfer()
    {
        Browser browser;
        QVERIFY(scan(*browser.controller, m_oneDay));
        browser.controller->selectAll(true);
        QPixmap thumbnail;
        SelectionTransferCounts counts;
        // An arbitrary value set by the caller; filling in the counts must leave it as it was.
        counts.tab = 7;
        QList<QList<QFileInfo>> files = browser.controller->filesForTransfer(&thumbnail, &counts, {});
        // One inner list for each selected photo, so ten photos give ten lists.
        QCOMPARE(files.size(), 10);
        QCOMPARE(counts.tab, 7);
        QCOMPARE(counts.itemCount, 10);
        QCOMPARE(counts.sourcesWithoutBuddy, 10);
        // Refused while a batch runs, the out-arguments untouched.
        browser.manager.processing = true;
        // A fresh structure, so that a zero afterwards shows that the refused call wrote nothing
        // into it.
        SelectionTransferCounts untouched;
        QVERIFY(browser.controller->filesForTransfer(&thumbnail, &untouched, {}).isEmpty());
        QCOMPARE(untouched.itemCount, 0);
        // The context menu is refused during a batch too, and returns at once without blocking the
        // test.
        QCOMPARE(browser.controller->showContextMenu({browser.row(1), QPoint(), false}),
                 IPreviewInterface::NoAction);
    }

    void enlargeBox_data()
    {
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<bool>("opens");
        // The cell is 206 wide: the box spans 161 to 198 on both axes.
        QTest::newRow("top-left edge") << QPoint(161, 161) << true;
        // QRect::contains counts the edges as inside, so 198 belongs to the box and 199 does not.
        // The box is 198 - 161 + 1 = 38 pixels on each side.
        QTest::newRow("bottom-right edge") << QPoint(198, 198) << true;
        QTest::newRow("one pixel left") << QPoint(160, 170) << false;
        QTest::newRow("one pixel below") << QPoint(170, 199) << false;
    }

    void enlargeBox()
    {
        QFETCH(QPoint, offset);
        QFETCH(bool, opens);
        const QRect cell(0, 0, 206, 206);
        QCOMPARE(CFileDataModelController::enlargeBoxRect(cell).contains(offset), opens);
        // The area that reacts to a click and the box that the delegate gives must be the same
        // rectangle; otherwise clicks on the edge of the drawn box would miss.
        QCOMPARE(CFileDataModelController::enlargeBoxRect(cell), CFileDataModelDelegate::enlargeRect(cell));
    }

    void clickInEnlargeBoxOpensThePreview()
    {
        Browser browser;
        QVERIFY(scan(*browser.controller, m_oneDay));
        QVERIFY(browser.show(QSize(900, 700)));
        QSignalSpy preview(browser.controller.get(), &CFileDataModelController::previewRequested);
        const QRect cell = browser.grid->visualRect(browser.row(1));
        const QPoint inBox = CFileDataModelController::enlargeBoxRect(cell).center();
        QTest::mouseClick(browser.grid->viewport(), Qt::LeftButton, Qt::NoModifier, inBox);
        QCOMPARE(preview.count(), 1);
        QCOMPARE(preview.first().at(1).value<IPreviewInterface::PreviewTrigger>(),
                 IPreviewInterface::FromBrowser);
        // A click in the box opens the preview only and leaves the photo unselected.
        QVERIFY(!browser.controller->hasSelection());
        // Elsewhere in the cell the click selects.
        QTest::mouseClick(browser.grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                          cell.topLeft() + QPoint(20, 20));
        // Still one: the click near the cell's corner selected the photo without asking for
        // another preview.
        QCOMPARE(preview.count(), 1);
        QCOMPARE(browser.controller->selectedItemCount(), 1);
    }

    void contextMenuEntries_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<bool>>("enabled");
        // With no photo the process and display entries read as they do for one, while export and
        // remove show the zero. All four are refused.
        QTest::newRow("none") << 0
                              << QStringList{"Process RAW photo to JPEG or DNG",
                                             "Export 0 photo(s) to application...", "Display in Explorer",
                                             "Remove 0 photo(s)"}
                              << QList<bool>{false, false, false, false};
        QTest::newRow("one") << 1
                             << QStringList{"Process RAW photo to JPEG or DNG", "Export to application...",
                                            "Display in Explorer", "Remove photo"}
                             << QList<bool>{true, true, true, true};
        // From two photos on each text carries the number.
        QTest::newRow("three") << 3
                               << QStringList{"Process 3 RAW photos to JPEG or DNG",
                                              "Export 3 photo(s) to application...", "Display 3 in Explorer",
                                              "Remove 3 photo(s)"}
                               << QList<bool>{true, true, true, true};
    }

    void contextMenuEntries()
    {
        QFETCH(int, count);
        QFETCH(QStringList, texts);
        QFETCH(QList<bool>, enabled);
        CFileDataContextMenu menu;
        QCOMPARE(menu.objectName(), QStringLiteral("thumbContextMenu"));
        const QList<QAction*> actions{CFileDataContextMenu::addProcessEntry(&menu, count),
                                      CFileDataContextMenu::addExportEntry(&menu, count),
                                      CFileDataContextMenu::addDisplayInShellEntry(&menu, count, count > 0),
                                      CFileDataContextMenu::addRemoveEntry(&menu, count)};
        // In the order of the actions above. A chosen entry is known by its role and not by its
        // text, which changes with the count.
        const QList<int> roles{8, 5, 6, 11};
        for (int i = 0; i < actions.size(); ++i) {
            QCOMPARE(actions.at(i)->text(), texts.at(i));
            QCOMPARE(actions.at(i)->isEnabled(), enabled.at(i));
            QCOMPARE(CFileDataContextMenu::roleOf(actions.at(i)), roles.at(i));
        }
    }

    void contextMenuEmitsTheChosenRole_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("role");
        // The entry is the position in the whole menu. Compare stands at 1, so export is at 2
        // although the previous test has it second; -1 means Escape.
        QTest::newRow("process") << 0 << 8;
        QTest::newRow("export") << 2 << 5;
        QTest::newRow("display") << 3 << 6;
        QTest::newRow("remove") << 4 << 11;
        QTest::newRow("escape") << -1 << 0;
    }

    void contextMenuEmitsTheChosenRole()
    {
        QFETCH(int, entry);
        QFETCH(int, role);
        Browser browser;
        QVERIFY(scan(*browser.controller, m_oneDay));
        browser.controller->setSelected(true, browser.row(1));
        browser.controller->setSelected(true, browser.row(2));
        QSignalSpy chosen(browser.controller.get(), &CFileDataModelController::processContextMenuAction);
        QStringList texts;
        QList<bool> states;
        // Queued before the menu opens, since showContextMenu returns only after it closes. The
        // lambda runs inside the menu's loop, notes the entries and then picks one.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* action : menu->actions()) {
                texts << action->text();
                states << action->isEnabled();
            }
            if (entry >= 0) {
                menu->setActiveAction(menu->actions().at(entry));
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                QTest::keyClick(menu, Qt::Key_Escape);
            }
        });
        const auto result = browser.controller->showContextMenu({browser.row(1), QPoint(100, 100), false});
        // Escape gives role 0, so closing the menu without a choice reads as no action.
        QCOMPARE(int(result), role);
        QCOMPARE(texts, (QStringList{"Process 2 RAW photos to JPEG or DNG", "Compare processing results",
                                     "Export 2 photo(s) to application...", "Display 2 in Explorer",
                                     "Remove 2 photo(s)"}));
        // Nothing is processed: no comparison.
        QCOMPARE(states, (QList<bool>{true, false, true, true, true}));
        // A choice is announced exactly once; Escape announces nothing.
        QCOMPARE(chosen.count(), role ? 1 : 0);
        if (role) {
            QCOMPARE(chosen.first().at(0).value<IPreviewInterface::ContextMenuRole>(), role);
            const auto info =
                chosen.first().at(2).value<CFileDataSelectionInfoProvider::ExtendedDetailedInfoMap>();
            // The third argument of the signal describes the selection. Both selected photos count
            // as unprocessed, so whoever handles the action need not look again.
            QCOMPARE(info.value(CFileDataSelectionInfoProvider::ProcessableItems).unprocessedSources.count,
                     2);
        }
    }

    void rightClickOnABusyRowOpensNothing()
    {
        Browser browser;
        QVERIFY(scan(*browser.controller, m_oneDay));
        QVERIFY(browser.show(QSize(900, 700)));
        fileItem(browser.row(1))->setProcessingStatus(ItemProcessing);
        // The row loses its enabled flag some time after the status is set, and the click must not
        // come before that.
        QTRY_VERIFY(!(browser.row(1).flags() & Qt::ItemIsEnabled));
        QSignalSpy chosen(browser.controller.get(), &CFileDataModelController::processContextMenuAction);
        bool menuShown = false;
        // If a menu did open, the test would hang in it, so this notes the popup and closes it.
        QTimer::singleShot(0, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                menuShown = true;
                popup->close();
            }
        });
        emit browser.grid->itemRightClick(browser.grid->visualRect(browser.row(1)).center());
        // When no menu opens, nothing else runs the timer. It has to run now because the lambda
        // refers to local variables that end with this function.
        QCoreApplication::processEvents();
        QVERIFY(!menuShown);
        QVERIFY(!browser.controller->hasSelection());
    }

    // The menu key and Shift+F10 open the current photo's menu on the photo,
    // wherever the pointer is; on a date header they open nothing.
    void menuKeyOpensTheCurrentPhotosMenu_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("byShiftF10");
        QTest::addColumn<bool>("opens");
        QTest::newRow("photo, menu key") << 2 << false << true;
        QTest::newRow("photo, Shift+F10") << 2 << true << true;
        QTest::newRow("date header, menu key") << 0 << false << false;
        QTest::newRow("date header, Shift+F10") << 0 << true << false;
    }

    void menuKeyOpensTheCurrentPhotosMenu()
    {
        QFETCH(int, row);
        QFETCH(bool, byShiftF10);
        QFETCH(bool, opens);
        Browser browser;
        QVERIFY(scan(*browser.controller, m_oneDay));
        QVERIFY(browser.show(QSize(600, 400)));
        const QModelIndex current = browser.row(row);
        // NoUpdate makes the row current without selecting it, so a selection at the end can only
        // come from opening the menu.
        browser.grid->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        // Stays at this value when no menu appears, which is what the date header rows expect.
        QPoint menuAt(-1, -1);
        QTimer::singleShot(0, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                menuAt = popup->pos();
                popup->close();
            }
        });
        // Qt on X11 makes a menu request of the menu key, not of Shift+F10.
        if (byShiftF10) {
            QTest::keyClick(browser.grid, Qt::Key_F10, Qt::ShiftModifier);
        } else {
            // The position in the event is far from the photo's centre on purpose: the menu must
            // be placed by the current photo and not by this point.
            QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(1, 1));
            QApplication::sendEvent(browser.grid->viewport(), &key);
        }
        QCoreApplication::processEvents();
        const QPoint cell = browser.grid->viewport()->mapToGlobal(browser.grid->visualRect(current).center());
        QCOMPARE(menuAt, opens ? cell : QPoint(-1, -1));
        // Opening the menu selects the photo, so that its entries act on it. A header opens
        // nothing and selects nothing.
        QCOMPARE(browser.controller->hasSelection(), opens);
    }

    // Comparing needs a photo with its processed output, and no comparison
    // already on screen.
    void compareEntry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("comparisonShown");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("processed") << "processed"
                                   << "Orvo/processed.dng" << false << true;
        QTest::newRow("processed, comparison already shown") << "processed"
                                                             << "Orvo/processed.dng" << true << false;
        // A photo whose recorded output is its own file has nothing to be compared with, although
        // it counts as processed.
        QTest::newRow("output is the photo itself") << "processed"
                                                    << "processed.CRW" << false << false;
        QTest::newRow("not processed") << "plain" << QString() << false << false;
    }

    void compareEntry()
    {
        QFETCH(QString, name);
        QFETCH(QString, output);
        QFETCH(bool, comparisonShown);
        QFETCH(bool, enabled);
        QTemporaryDir dir;
        const QString raw = LumTest::testDataFile(QStringLiteral("raw/Canon_EOS_D30.CRW"));
        QFileInfoList files;
        for (const char* base : {"plain", "processed"}) {
            files << QFileInfo(dir.filePath(QString::fromLatin1(base) + QStringLiteral(".CRW")));
            QVERIFY(QFile::copy(raw, files.last().filePath()));
        }
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Orvo")));
        // The output is a real file, so the two rows that name it differ only in whether a
        // comparison is already shown.
        QVERIFY(LumTest::writeLinearDng(dir.filePath(QStringLiteral("Orvo/processed.dng")), 32, 32, "Canon",
                                        "Canon EOS D30"));
        Browser browser;
        QVERIFY(scan(*browser.controller, files));
        QModelIndex index;
        // The photo is looked up by name because the order of two copies of the same file within
        // their day is not something to rely on.
        for (int row = 0; row < browser.model()->rowCount(); ++row) {
            CFileItem* item = fileItem(browser.row(row));
            // The item is tested for null first, since the loop passes the date header as well.
            if (item && item->kind == SourceItem && QFileInfo(item->sourcePath()).completeBaseName() == name)
                index = browser.row(row);
        }
        QVERIFY(index.isValid());
        // An empty output leaves the photo as scanned. Otherwise the path is stored before the
        // status, so whatever reacts to the status already finds the output.
        if (!output.isEmpty()) {
            // As the saver leaves a photo it has just processed.
            fileItem(index)->setAttribute(faProcessedPath, dir.filePath(output), false);
            fileItem(index)->setProcessingStatus(ItemProcessed);
        }
        CFileDataContextMenu menu;
        QAction* action = CFileDataContextMenu::addCompareEntry(&menu, index, comparisonShown);
        // The entry is there in each case; only its enabled state tells whether comparing is
        // possible.
        QVERIFY(action);
        QCOMPARE(action->isEnabled(), enabled);
        QCOMPARE(CFileDataContextMenu::roleOf(action), int(IPreviewInterface::CompareResults));
    }

    // Photos whose files are gone cannot be shown in the file manager.
    void displayEntryNeedsAFile()
    {
        QTemporaryDir dir;
        Browser browser;
        const QFileInfoList files =
            GridFixture::copyTestFiles(dir, {QStringLiteral("raw/Canon_EOS_D30.CRW")}, 2);
        // The files must still exist during the scan and are deleted only after the photos are
        // listed and selected.
        QVERIFY(scan(*browser.controller, files));
        browser.controller->selectAll(true);
        for (const QFileInfo& file : files)
            QVERIFY(QFile::remove(file.filePath()));
        QString text;
        // Starts as true, so the test fails if the entry is never found instead of passing by
        // default.
        bool enabled = true;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            // The entry is searched by its role, which does not depend on its position or on the
            // wording being checked.
            for (QAction* action : menu->actions()) {
                if (CFileDataContextMenu::roleOf(action) == IPreviewInterface::DisplayInExplorer) {
                    text = action->text();
                    enabled = action->isEnabled();
                }
            }
            QTest::keyClick(menu, Qt::Key_Escape);
        });
        browser.controller->showContextMenu({browser.row(1), QPoint(100, 100), false});
        // Two photos are selected, but the text has no number, because neither of them has a file
        // left to show.
        QCOMPARE(text, QStringLiteral("Display in Explorer"));
        QVERIFY(!enabled);
    }

    // While the folder is being read the photos may still move: no menu.
    void noContextMenuWhileScanning()
    {
        Browser browser;
        QVERIFY(scan(*browser.controller, m_oneDay));
        browser.controller->setSelected(true, browser.row(1));
        const QModelIndex index = browser.row(1);
        bool menuShown = false;
        // Stays at -1 if the menu is never asked for, which keeps a missing signal from looking
        // like a refusal.
        int role = -1;
        // The menu is requested from inside the signal that announces a scan, so the request
        // surely falls before the scan has ended.
        connect(browser.controller.get(), &CFileDataModelController::scanStarting, browser.controller.get(),
                [&] {
                    QTimer::singleShot(0, [&] {
                        if (QWidget* popup = QApplication::activePopupWidget()) {
                            menuShown = true;
                            popup->close();
                        }
                    });
                    role = browser.controller->showContextMenu({index, QPoint(100, 100), false});
                });
        // A second scan into the same browser, this time with the handler connected; it must still
        // finish normally.
        QVERIFY(scan(*browser.controller, m_threeDays));
        QCOMPARE(role, int(IPreviewInterface::NoAction));
        QVERIFY(!menuShown);
    }

    // Photos a later launch hands over while the menu is open move the rows
    // and join the selection the entries counted: the chosen entry does
    // nothing, rather than act on another photo or on more of them.
    void contextMenuAfterAHandOverDoesNothing()
    {
        Browser browser;
        QVERIFY(scan(*browser.controller, m_oneDay));
        browser.controller->setSelected(true, browser.row(1));
        QSignalSpy chosen(browser.controller.get(), &CFileDataModelController::processContextMenuAction);
        bool scanned = false;
        // Runs while the menu is open. The scan waits in an event loop of its own, so the rows
        // change beneath the open menu before the entry is chosen.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            scanned = scan(*browser.controller, m_threeDays);
            menu->setActiveAction(menu->actions().at(0));
            QTest::keyClick(menu, Qt::Key_Return);
        });
        const auto role = browser.controller->showContextMenu({browser.row(1), QPoint(100, 100), false});
        // Proves that the menu opened and the photos really arrived; without this, a menu that
        // never appeared would pass the checks below.
        QVERIFY(scanned);
        QCOMPARE(int(role), int(IPreviewInterface::NoAction));
        QCOMPARE(chosen.count(), 0);
    }

    void scrollToBringsThePhotoIntoView()
    {
        Browser browser;
        QVERIFY(scan(*browser.controller, m_oneDay));
        // At this size there are two columns of (500 - 17 - 2) / 2 = 240, so ten photos need five
        // lines, or 1225 pixels with the header, far more than 400.
        QVERIFY(browser.show(QSize(500, 400)));
        const QModelIndex last = browser.row(browser.model()->rowCount() - 1);
        // The last photo has to be out of view first, or scrolling to it would prove nothing.
        QVERIFY(!browser.grid->viewport()->rect().contains(browser.grid->visualRect(last).center()));
        browser.controller->scrollTo(last);
        QVERIFY(browser.grid->viewport()->rect().contains(browser.grid->visualRect(last).center()));
    }

    void hideAndShowSwitchAnimations()
    {
        Browser browser;
        browser.grid->resize(400, 300);
        browser.grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(browser.grid));
        // The permissions are a set of flags, so only the animation bit is tested and the others
        // may be anything.
        QVERIFY(browser.controller->dataModel()->thumbnailPermissions() & tqfAnimations);
        browser.grid->hide();
        // Hidden thumbnails need no animation, so the controller has to take the permission back
        // as soon as the grid is hidden.
        QVERIFY(!(browser.controller->dataModel()->thumbnailPermissions() & tqfAnimations));
        browser.grid->show();
        QVERIFY(browser.controller->dataModel()->thumbnailPermissions() & tqfAnimations);
        QEvent change(QEvent::LanguageChange);
        // The event goes to the grid, yet the controller's texts must be renewed, and exactly
        // once.
        QApplication::sendEvent(browser.grid, &change);
        QCOMPARE(browser.controller->retranslations, 1);
    }

    // Removing many photos tells the window once, which recounts the whole
    // list each time it is told.
    void removingSelectedPhotosTellsOnce()
    {
        Browser browser;
        QVERIFY(scan(*browser.controller, m_threeDays));
        QCOMPARE(browser.controller->itemCount(), 6);
        browser.controller->setSelected(true, browser.row(1));
        browser.controller->setSelected(true, browser.row(2));
        // Rows 1 and 2 are the whole first day, and row 7 is one photo of the third. The removal
        // thus empties one day and shortens another, leaving 6 - 3 = 3.
        browser.controller->setSelected(true, browser.row(7));
        QSignalSpy selection(browser.controller.get(), &CFileDataModelController::selectionChanged);
        QSignalSpy removed(browser.controller.get(), &CFileDataModelController::someThumbnailsWereRemoved);
        browser.controller->removeSelectedItems();
        QCOMPARE(browser.controller->itemCount(), 3);
        QVERIFY(!browser.controller->hasSelection());
        // Three photos removed, but one signal of each kind. The second call below, with nothing
        // selected, must leave both counts as they are.
        QCOMPARE(selection.count(), 1);
        QCOMPARE(removed.count(), 1);

        // Nothing selected, nothing removed, nothing told.
        browser.controller->removeSelectedItems();
        QCOMPARE(browser.controller->itemCount(), 3);
        QCOMPARE(selection.count(), 1);
        QCOMPARE(removed.count(), 1);
    }

    // A check that meets an impossible state and leaves the function says so
    // in the returning form and names the function on Qt's debug log, so the
    // log tells it from a check that carried on.
    void impossibleStateLeavesWithReturningAssertion_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("function");
        // The log entry is compared as a whole, including the number after the file name, so it
        // has to be kept in step with the controller's source.
        QTest::newRow("view placed twice")
            << "place twice"
            << "E ASSERT_X_RETURN in FileDataModelController.cpp 136: view already placed"
            << "CFileDataModelController::installViewInto";
        QTest::newRow("deselect without a view")
            << "deselect without a view"
            << "E ASSERT_X_RETURN in FileDataModelController.cpp 163: Bug!!!"
            << "CFileDataModelController::deselectItems";
        QTest::newRow("next of another model's index")
            << "next of another model"
            << "E ASSERT_X_RETURN_VALUE in FileDataModelController.cpp 377: index of another model"
            << "CFileDataModelController::neighbourItemIndex";
        QTest::newRow("click on a cell of another delegate")
            << "click with another delegate"
            << "E ASSERT_X_RETURN in FileDataModelController.cpp 520: wrong delegate type"
            << "CFileDataModelController::onViewItemLeftClick";
    }

    void impossibleStateLeavesWithReturningAssertion()
    {
        QFETCH(QString, step);
        QFETCH(QString, entry);
        QFETCH(QString, function);
        // Declared before the browser and so destroyed after it. The browser deletes the grid
        // placed in here, which then leaves its parent, and the container does not delete it
        // again.
        QWidget container;
        new QVBoxLayout(&container);
        Browser browser;
        QVERIFY(scan(*browser.controller, m_oneDay));
        LumTest::QtMessageCapture debugLog;
        // Empties the log, so that nothing written during the scan is counted among the errors.
        m_log.take();
        if (step == QLatin1String("place twice")) {
            browser.controller->installViewInto(&container);
            browser.controller->installViewInto(&container);
            // The second attempt must leave the layout as it was, with the grid in it once.
            QCOMPARE(container.layout()->count(), 1);
        } else if (step == QLatin1String("deselect without a view")) {
            // A controller built without a grid, so it has no view whose selection it could
            // change.
            TestController viewless(&browser.manager, nullptr);
            // Drops anything logged while that controller was built; only the call that follows is
            // being tested.
            m_log.take();
            viewless.deselectItems({browser.row(1).data(FileItemRole).value<CAbstractFileItemPtr>()});
        } else if (step == QLatin1String("next of another model")) {
            QStandardItemModel other(3, 1);
            // An index of another model has a row number that would also fit here, so it must be
            // refused by its model and give an invalid index.
            QVERIFY(!browser.controller->nextItemIndex(other.index(0, 0)).isValid());
        } else {
            // Replaces the grid's delegate with a plain one, which has no enlarge box for the
            // controller to ask about.
            browser.grid->setItemDelegate(new QStyledItemDelegate(browser.grid));
            QVERIFY(browser.show(QSize(900, 700)));
            QSignalSpy preview(browser.controller.get(), &CFileDataModelController::previewRequested);
            const QRect cell = browser.grid->visualRect(browser.row(1));
            // Starts as true, so a false afterwards shows that the controller set it before
            // leaving.
            bool processed = true;
            browser.controller->onViewItemLeftClick(
                cell, CFileDataModelController::enlargeBoxRect(cell).center(), processed);
            QVERIFY(!processed);
            QCOMPARE(preview.count(), 0);
        }
        // Only error entries are kept. Comparing the whole list also fails when the check logs
        // twice or another error comes along.
        const QStringList errors = m_log.take().filter(QRegularExpression(QStringLiteral("^E ")));
        QCOMPARE(errors, QStringList{entry});
        // The function is named exactly once on the debug log, apart from the entry in the
        // application's log.
        QCOMPARE(debugLog.take().filter(function).size(), 1);
    }

    void clearContent()
    {
        Browser browser;
        QSignalSpy removed(browser.controller.get(), &CFileDataModelController::someThumbnailsWereRemoved);
        // Clearing an empty browser reports that there was nothing to do and sends no signal.
        QVERIFY(!browser.controller->clearContent());
        QCOMPARE(removed.count(), 0);
        QVERIFY(scan(*browser.controller, m_oneDay));
        QVERIFY(browser.controller->clearContent());
        // At least one signal is asked for, not an exact number, unlike the removal of selected
        // photos.
        QVERIFY(removed.count() >= 1);
        QVERIFY(browser.controller->isEmpty());
    }
};

LUM_TEST_MAIN(tst_FileDataModelController)
#include "tst_FileDataModelController.moc"

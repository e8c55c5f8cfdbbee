/*
 * Checks that the thumbnail view tells its model which rows come on screen and which leave it, by
 * calling setData with VisibleRole. RecordingModel keeps these calls as pairs of row and
 * visibility, and Grid fixes the geometry so that four cells fit. Reports for scrolling are made
 * while painting, so the tests change something, force a paint and then take the reports; hiding
 * the view or replacing its model reports without a paint. The last test runs the view on the
 * GridFixture models and checks which rows ask for a thumbnail.
 */
#include "modules/qvStandalone/commonUiControls/ThumbnailsView.h"
#include "modules/qvStandalone/mainWindow/memoryStorage/FileBrowserThumbnailPixmap.h"

#include "GridFixture.h"
#include "support/TestMain.h"

#include <QStandardItemModel>

using Reports = QList<QPair<int, bool>>;

namespace {
/// A list of square cells that records the visibility reports it gets.
class RecordingModel : public QStandardItemModel
{
public:
    explicit RecordingModel(int rows, QObject* parent = nullptr) : QStandardItemModel(rows, 1, parent)
    {
        for (int row = 0; row < rows; ++row) {
            auto* item = new QStandardItem(QString::number(row));
            item->setSizeHint(QSize(100, 100));
            setItem(row, item);
        }
    }

    // Records a visibility report without storing it and returns false; other roles go on to the
    // standard model.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role == VisibleRole) {
            reports << qMakePair(index.row(), value.toBool());
            // Stays true only if signals were blocked during every report so far. It starts as
            // true, so it says something only once a report has arrived.
            signalsWereBlocked = signalsWereBlocked && signalsBlocked();
            return false;
        }
        return QStandardItemModel::setData(index, value, role);
    }

    // Hands over the reports and empties the list, so each comparison covers only what happened
    // since the last call.
    Reports take()
    {
        Reports result = reports;
        reports.clear();
        return result;
    }

    Reports reports;
    bool signalsWereBlocked = true;
};

/// A wrapping grid of two 100-pixel columns and two visible lines.
class Grid : public CThumbnailsView
{
public:
    Grid()
    {
        setWrapping(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // With pixel scrolling a scroll bar value of 100 means exactly one line of cells;
        // scrolling per item would count it differently.
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // A width of 210 holds two 100-pixel cells but not three, and a height of 200 holds two
        // lines, so rows 0 to 3 show at first.
        resize(210, 200);
    }

    // repaint() paints before it returns, while update() would only queue the paint and the
    // reports would come too late for the next check.
    void paintNow() { viewport()->repaint(); }
};

Reports shownAsEntered(std::initializer_list<int> rows)
{
    Reports result;
    for (int row : rows)
        result << qMakePair(row, true);
    return result;
}

Reports shownAsLeft(std::initializer_list<int> rows)
{
    Reports result;
    for (int row : rows)
        result << qMakePair(row, false);
    return result;
}
} // namespace

class tst_ThumbnailsView : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        CThumbnailsView view;
        QVERIFY(view.viewport()->testAttribute(Qt::WA_Hover));
        QVERIFY(view.testAttribute(Qt::WA_MouseTracking));
        QCOMPARE(view.frameShape(), QFrame::NoFrame);
        QCOMPARE(view.movement(), QListView::Static);
        QCOMPARE(view.flow(), QListView::LeftToRight);
        QCOMPARE(view.resizeMode(), QListView::Fixed);
        QCOMPARE(view.layoutMode(), QListView::SinglePass);
        QCOMPARE(view.viewMode(), QListView::ListMode);
    }

    void reportsFollowScrolling()
    {
        RecordingModel model(12);
        Grid view;
        view.setModel(&model);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.paintNow();
        QCOMPARE(model.take(), shownAsEntered({0, 1, 2, 3}));
        QVERIFY(model.signalsWereBlocked);
        // The blocking covers the reports only; the model must be able to signal again afterwards.
        QVERIFY(!model.signalsBlocked());

        // Painting again with nothing moved reports nothing.
        view.paintNow();
        QCOMPARE(model.take(), Reports());

        // One line down: the first line leaves, the third enters.
        view.verticalScrollBar()->setValue(100);
        view.paintNow();
        // The lists are compared in order, so rows that leave have to be reported before rows that
        // enter.
        QCOMPARE(model.take(), shownAsLeft({0, 1}) + shownAsEntered({4, 5}));
        QCOMPARE(view.visibleRows().size(), 4);
    }

    void removedRowsAreNotReported()
    {
        RecordingModel model(8);
        Grid view;
        view.setModel(&model);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.paintNow();
        // Drops the reports of the first paint, in which rows 0 to 3 entered.
        model.take();
        // Old rows 2 and 3 become 0 and 1 and six rows remain. No paint happens before the scroll,
        // so the view still remembers rows from before the removal.
        model.removeRows(0, 2);
        // Lays out the three remaining lines at once, so that the scroll bar range allows the
        // value 100 set next.
        view.doItemsLayout();
        view.verticalScrollBar()->setValue(100);
        view.paintNow();
        // The two removed rows are not reported; the two that moved up and
        // then scrolled out are.
        QCOMPARE(model.take(), shownAsLeft({0, 1}) + shownAsEntered({2, 3, 4, 5}));
    }

    void hideAndNewModelReportEverythingGone()
    {
        RecordingModel first(8);
        RecordingModel second(8);
        Grid view;
        view.setModel(&first);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.paintNow();
        first.take();

        view.hide();
        // No paint comes between hide() and this check: hiding itself has to report the rows as
        // gone.
        QCOMPARE(first.take(), shownAsLeft({0, 1, 2, 3}));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.viewport()->update();
        // The paint was only queued, so this runs the event loop until the view has recorded its
        // four rows again.
        QTRY_COMPARE(view.visibleRows().size(), 4);
        QCOMPARE(first.take(), shownAsEntered({0, 1, 2, 3}));

        view.setModel(&second);
        // The old model must hear that its rows are gone, and the new one gets its first reports
        // with the next paint.
        QCOMPARE(first.take(), shownAsLeft({0, 1, 2, 3}));
        view.paintNow();
        QCOMPARE(second.take(), shownAsEntered({0, 1, 2, 3}));
    }

    void topLeftBetweenItemsShowsNothing()
    {
        RecordingModel model(8);
        Grid view;
        view.setModel(&model);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.paintNow();
        model.take();
        // The spacing puts a gap at the top left corner of the viewport, so no item lies there;
        // the view then counts no row as visible and reports all four as gone.
        view.setSpacing(6);
        view.paintNow();
        QCOMPARE(model.take(), shownAsLeft({0, 1, 2, 3}));
    }

    // On the real model stack, only the rows on screen ask for thumbnails.
    void onlyVisibleRowsLoadThumbnails()
    {
        QVERIFY(GridFixture::startEngine());
        LUM_REQUIRE_TESTDATA();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        GridFixture::Stack stack;
        QVERIFY(stack.scan(GridFixture::copyTestFiles(dir, GridFixture::datedRaws(), 12)));
        QCOMPARE(stack.model.rowCount(), 36);

        GridFixture::TestGrid view;
        view.resize(430, 300);
        view.setModel(&stack.filter);
        // The size hints depend on the viewport width, so they are set after the resize and before
        // the view is shown.
        stack.dates.setSizeHints(view.viewport()->width(), 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.viewport()->repaint();

        const auto requested = [&](int filterRow) {
            const QModelIndex index = stack.filter.index(filterRow, 0);
            return index.data(ThumbnailStateRole).toInt() != tlsNothingRequested;
        };
        const int rows = stack.filter.rowCount();
        // Without this check the loop below would pass on an empty list.
        QVERIFY(!view.visibleRows().isEmpty());
        for (const QPersistentModelIndex& row : view.visibleRows()) {
            // Rows without an item kind are skipped; they are not expected to ask for a thumbnail.
            if (row.data(ItemKindRole).isValid())
                QVERIFY2(requested(row.row()), qPrintable(QString::number(row.row())));
        }
        // The last row lies below the visible part and must not have asked yet; it asks only after
        // the scroll to the bottom and another paint.
        QVERIFY(!requested(rows - 1));

        view.scrollToBottom();
        view.viewport()->repaint();
        QVERIFY(requested(rows - 1));
    }
};

LUM_TEST_MAIN(tst_ThumbnailsView)
#include "tst_ThumbnailsView.moc"

// The film strip: centring, selection mirrored from the browser, the current
// item kept in view, clicks and the selection square, edge auto-scroll.
#include "support/TestMain.h"

#include "modules/qvStandalone/FilePreview/FilmStripView.h"
#include "modules/qvStandalone/FilePreview/FilmStripWidget.h"
#include "modules/qvStandalone/fileModelView/controllers/IFileDataModelControllerInterface.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QWheelEvent>

namespace {

// An item with nothing but its identity: it has no attributes and no buddy. Tests recognise a row
// by comparing the item handle, so every row needs its own instance.
class PlainItem : public CAbstractFileItem
{
public:
    PlainItem() : CAbstractFileItem(1) {}
    QVariant attribute(int) const override { return {}; }
    void setAttribute(int, const QVariant&, bool) override {}
    QSharedPointer<CFileItem> currentBuddy() const override { return {}; }
    int currentBuddyType() const override { return 0; }
};

/// A browser controller whose only fact is its selection.
class SelectionController : public IFileDataModelControllerInterface
{
public:
    // Public so that a test can assign it directly. Nothing announces a change: the strip picks a
    // new list up when it is attached or shown, or when syncSelection() is called.
    QList<CAbstractFileItemPtr> selection;

    QList<CAbstractFileItemPtr> selectedItems() const override { return selection; }
    // Invalid for every item, so the strip has to find an item's row in the model it was given.
    // The tests still expect m_items[30] to end up as the index of row 30.
    QModelIndex indexOfItem(const CAbstractFileItemPtr&) const override { return {}; }
    QAbstractItemModel* model() const override { return nullptr; }
    bool hasSelection() const override { return !selection.isEmpty(); }
    bool isEmpty() const override { return false; }
    int itemCount() const override { return 0; }
    int selectedItemCount() const override { return selection.size(); }
    void toggleSelectAll() override {}
    bool hasExistingSelectedFile() const override { return false; }
    bool displayFileExists(const CAbstractFileItemPtr&) const override { return false; }
    bool isScanning() const override { return false; }
    void selectAll(bool) override {}
    QModelIndexList selectedIndexes() const override { return {}; }
    bool isSelected(const QModelIndex&) const override { return false; }
    bool setSelected(bool, const QModelIndex&) override { return false; }
    bool isSelectable(const QModelIndex&) const override { return true; }
    QStringList selectedFilePaths(bool, SelectedFileCounts*) const override { return {}; }
    ContextMenuRole showContextMenu(const ContextMenuRequest&) override { return NoAction; }
    QModelIndex nextItemIndex(const QModelIndex&) const override { return {}; }
    QModelIndex previousItemIndex(const QModelIndex&) const override { return {}; }
    void scrollTo(const QModelIndex&) override {}
    QModelIndex indexAtOrBeforeDate(qint64) const override { return {}; }
    QModelIndex indexAtOrAfterDate(qint64) const override { return {}; }
    bool canDelete(const CAbstractFileItemPtr&) const override { return false; }
    bool anySelectedSourceFileExists() const override { return false; }
    bool sourceFileExists(const CAbstractFileItemPtr&) const override { return false; }
    void setFilter(QueueBrowser::FilterTypes) override {}
    QList<QList<QFileInfo>> filesForTransfer(QPixmap*, SelectionTransferCounts*,
                                             const QModelIndexList&) const override
    {
        return {};
    }
    void setThumbnailProcessingAllowed(bool) override {}
    bool isItemSelected(const CAbstractFileItemPtr& item) const override { return selection.contains(item); }
};

// Sends a move straight to the viewport without touching the real pointer. Delivery is
// synchronous, so the caller can check the auto-scroll state on the next line.
void moveTo(CFilmStripView* view, double fraction)
{
    // The fraction is of the view's width: 0.5 of 1000 pixels gives x = 500. The height of 30 only
    // has to lie inside the 72 pixel strip.
    const QPoint at(int(fraction * view->width()), 30);
    QMouseEvent move(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &move);
}

// Only the release is sent, with no press before it, so these tests hold the view to acting on the
// release. The fifth argument is empty because a release event no longer counts the released
// button among those held down.
void clickAt(CFilmStripView* view, QPoint at, Qt::MouseButton button)
{
    QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), button,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &release);
}

} // namespace

// Each test attaches m_model, or a model of its own, together with m_controller to a fresh strip,
// then compares the strip's view with what was put in. The numbers rest on a strip 1000 pixels
// wide and cells of 72: thirteen cells fit (936 pixels), a fourteenth does not.
class tst_FilmStrip : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test and every data row. The previous strip is already gone through
    // cleanup(), so clearing the model here reaches no view. Waiting for exposure matters because
    // scroll ranges and cell rectangles are only meaningful for a window that is laid out.
    void init()
    {
        m_model.clear();
        m_items.clear();
        m_strip.reset(new CFilmStripWidget);
        m_strip->resize(1000, 72);
        m_strip->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_strip.get()));
    }
    void cleanup() { m_strip.reset(); }

    void centring_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("margin");
        // Half of what the cells leave free goes on each side: five cells take 360 of 1000 pixels,
        // which leaves 320 left and right. Three cells leave 392.
        QTest::newRow("short row") << 5 << (1000 - 5 * 72) / 2;
        QTest::newRow("odd room") << 3 << (1000 - 3 * 72) / 2;
        // Twenty cells need 1440 pixels, more than the strip has. The margin must stop at 0 and
        // not become (1000 - 1440) / 2 = -220.
        QTest::newRow("overflowing row") << 20 << 0;
    }
    void centring()
    {
        QFETCH(int, rows);
        QFETCH(int, margin);
        addRows(rows);
        m_strip->setModel(&m_model, &m_controller);
        QCOMPARE(m_strip->view()->rowMargins(), QMargins(margin, 0, margin, 0));
        // Detaching must undo what attaching learned: the cell width goes back to 0 and the view
        // lets go of the model.
        m_strip->setModel(nullptr, nullptr);
        QCOMPARE(m_strip->itemWidth(), 0);
        QVERIFY(!m_strip->view()->model());
        // Attaching again and again leaves one selection model, not one per visit.
        for (int visit = 0; visit < 3; ++visit) {
            m_strip->setModel(&m_model, &m_controller);
            m_strip->setModel(nullptr, nullptr);
        }
        // A Qt item view creates a selection model, as its own child, at each setModel() and
        // leaves the old one to the caller. Without deleting those, every visit would add to this
        // count. The one left belongs to the detached view.
        QCOMPARE(m_strip->view()->findChildren<QItemSelectionModel*>().size(), 1);
    }

    // A model without rows at attach time learns its cell width when rows come.
    void recentresOnRows()
    {
        m_strip->setModel(&m_model, &m_controller);
        // With no rows there is no width to subtract, so the margin is half of the whole strip.
        QCOMPARE(m_strip->view()->rowMargins().left(), 500);
        addRows(4);
        QCOMPARE(m_strip->itemWidth(), 72);
        // Rows arriving and leaving are followed at once, without an event loop pass: four cells
        // give a margin of 356, and the two left after the removal give 428.
        QCOMPARE(m_strip->view()->rowMargins().left(), (1000 - 4 * 72) / 2);
        m_model.removeRows(0, 2);
        QCOMPARE(m_strip->view()->rowMargins().left(), (1000 - 2 * 72) / 2);
        m_strip->resize(600, 72);
        // Two cells in 600 pixels leave 228 on each side. This is retried because the new size may
        // reach the view only after events have been processed.
        QTRY_COMPARE(m_strip->view()->rowMargins().left(), (600 - 2 * 72) / 2);

        // Another model for the same browser: centred on its own rows.
        QStandardItemModel other;
        for (int i = 0; i < 6; ++i) {
            auto* row = new QStandardItem;
            row->setData(QSize(72, 72), Qt::SizeHintRole);
            other.appendRow(row);
        }
        // Replaces the model without detaching first. The margin must come from the six new rows,
        // (600 - 432) / 2 = 84, and not from the two rows of the old model.
        m_strip->setModel(&other, &m_controller);
        QCOMPARE(m_strip->view()->rowMargins().left(), (600 - 6 * 72) / 2);
        // The local model ends with this function while the strip lives until cleanup(), so it is
        // detached first.
        m_strip->setModel(nullptr, nullptr);
    }

    // The browser's selection shows in the strip, one select for all.
    void mirrorsSelection()
    {
        addRows(6);
        // Set before attaching, so the first checks show that setModel() mirrors the selection by
        // itself, with no syncSelection() call.
        m_controller.selection = {m_items[1], m_items[4]};
        m_strip->setModel(&m_model, &m_controller);
        QItemSelectionModel* selection = m_strip->view()->selectionModel();
        QCOMPARE(selection->selectedIndexes().size(), 2);
        QVERIFY(selection->isSelected(m_model.index(1, 0)));
        QVERIFY(selection->isSelected(m_model.index(4, 0)));
        m_controller.selection = {m_items[0]};
        m_strip->syncSelection();
        QCOMPARE(selection->selectedIndexes(), QModelIndexList{m_model.index(0, 0)});
        m_controller.selection.clear();
        m_strip->syncSelection();
        QVERIFY(selection->selectedIndexes().isEmpty());
        // Hidden: skipped, and caught up at the next show.
        m_strip->hide();
        m_controller.selection = {m_items[2]};
        m_strip->syncSelection();
        // The selection was emptied just before hiding, so finding it still empty shows that the
        // call was skipped while hidden.
        QVERIFY(selection->selectedIndexes().isEmpty());
        m_strip->show();
        // Compared without waiting: the catching up has to happen within show() itself.
        QCOMPARE(selection->selectedIndexes(), QModelIndexList{m_model.index(2, 0)});
    }

    // A reordering (a filter invalidated at a scan's end) keeps the mirrored
    // selection, a photo being processed included, which is not enabled.
    void selectionKeptAcrossReordering()
    {
        addRows(6);
        // Selectable but not enabled. This is the row that would get lost if the selection were
        // rebuilt from enabled items only.
        m_model.item(2)->setFlags(Qt::ItemIsSelectable);
        QSortFilterProxyModel filter;
        filter.setSourceModel(&m_model);
        m_controller.selection = {m_items[1], m_items[2], m_items[4]};
        m_strip->setModel(&filter, &m_controller);
        QItemSelectionModel* selection = m_strip->view()->selectionModel();
        // Asks row by row because selectedIndexes() leaves out items that are not enabled, so row
        // 2 would be missing from it even while it is selected.
        const auto selectedRows = [&] {
            QList<int> rows;
            for (int row = 0; row < filter.rowCount(); ++row)
                if (selection->isSelected(filter.index(row, 0)))
                    rows << row;
            return rows;
        };
        QCOMPARE(selectedRows(), (QList<int>{1, 2, 4}));
        // Makes the proxy announce a layout change. No filter or sorting is set, so the order
        // stays the same and the same row numbers are expected afterwards.
        filter.invalidate();
        QCOMPARE(selectedRows(), (QList<int>{1, 2, 4}));
        // The proxy is local and dies before the strip does, so it must be detached here.
        m_strip->setModel(nullptr, nullptr);
    }

    // The current item and both its neighbours come into view, from either side.
    void currentItemInView_data()
    {
        QTest::addColumn<bool>("fromEnd");
        QTest::addColumn<int>("current");
        // Row 30 starts at 30 * 72 = 2160 pixels, past the 1000 shown from the start. Row 5 starts
        // at 360, which is out of view on the left once the row is scrolled to its end.
        QTest::newRow("right of the view") << false << 30;
        QTest::newRow("left of the view") << true << 5;
    }
    void currentItemInView()
    {
        QFETCH(bool, fromEnd);
        QFETCH(int, current);
        addRows(40);
        m_strip->setModel(&m_model, &m_controller);
        CFilmStripView* view = m_strip->view();
        QTRY_VERIFY(view->horizontalScrollBar()->maximum() > 0); // laid out
        if (fromEnd)
            view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
        m_strip->setCurrentItem(m_items[current]);
        QCOMPARE(view->currentIndex(), m_model.index(current, 0));
        // The neighbours count too, so that the user sees there is a photo on either side. Both
        // chosen rows have two neighbours; the first or last row would need another check. One
        // pixel of slack is allowed left and right.
        for (int row : {current - 1, current, current + 1})
            QVERIFY2(view->viewport()
                         ->rect()
                         .adjusted(-1, 0, 1, 0)
                         .contains(view->visualRect(m_model.index(row, 0))),
                     qPrintable(QStringLiteral("row %1 at %2,%3 %4x%5 in %6 wide, scrolled %7")
                                    .arg(row)
                                    .arg(view->visualRect(m_model.index(row, 0)).x())
                                    .arg(view->visualRect(m_model.index(row, 0)).y())
                                    .arg(view->visualRect(m_model.index(row, 0)).width())
                                    .arg(view->visualRect(m_model.index(row, 0)).height())
                                    .arg(view->viewport()->width())
                                    .arg(view->horizontalScrollBar()->value())));
        // An item that is in no row must be ignored: the current index stays and is not cleared.
        m_strip->setCurrentItem(CAbstractFileItemPtr(new PlainItem));
        QCOMPARE(view->currentIndex(), m_model.index(current, 0));
    }

    // The photo on show stays in view when the strip narrows or rows come or go before it.
    void currentItemStaysInView_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addColumn<bool>("reordered");
        // A width of 1000 means no resize. The shown photo starts at row 30 and moves to row 42
        // when twelve are added before it, to 18 when twelve are removed, and to 9 when the forty
        // rows are reversed.
        QTest::newRow("narrower") << 400 << 0 << 0 << false;
        QTest::newRow("rows added before") << 1000 << 12 << 0 << false;
        QTest::newRow("rows removed before") << 1000 << 0 << 12 << false;
        // As when photos are merged between the old ones in many places.
        QTest::newRow("rows reordered") << 1000 << 0 << 0 << true;
    }
    void currentItemStaysInView()
    {
        QFETCH(int, width);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        QFETCH(bool, reordered);
        addRows(40);
        m_strip->setModel(&m_model, &m_controller);
        CFilmStripView* view = m_strip->view();
        QTRY_VERIFY(view->horizontalScrollBar()->maximum() > 0); // laid out
        // The item is kept, not its row number, because the changes below move it to another row.
        const CAbstractFileItemPtr shown = m_items[30];
        m_strip->setCurrentItem(shown);
        m_strip->resize(width, 72);
        for (int i = 0; i < inserted; ++i) {
            auto* row = new QStandardItem;
            row->setData(QVariant::fromValue(CAbstractFileItemPtr(new PlainItem)), FileItemRole);
            row->setData(QSize(72, 72), Qt::SizeHintRole);
            row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            m_model.insertRow(0, row);
        }
        if (removed)
            m_model.removeRows(0, removed);
        if (reordered) {
            // Each row is given its present number as sort key, and sorting downwards then
            // reverses the model: row 30 becomes 39 - 30 = 9.
            for (int row = 0; row < m_model.rowCount(); ++row)
                m_model.item(row)->setData(row, Qt::UserRole);
            m_model.setSortRole(Qt::UserRole);
            m_model.sort(0, Qt::DescendingOrder);
        }
        // Read only after the model has changed. A plain QModelIndex taken earlier would still
        // name the old row, while the view's own current index follows the item.
        const QModelIndex current = view->currentIndex();
        QCOMPARE(current.data(FileItemRole).value<CAbstractFileItemPtr>(), shown);
        // Asks for the rectangle anew at each call, so that waiting on it notices a scroll that
        // happens later.
        const auto inView = [&] {
            return view->viewport()->rect().adjusted(-1, 0, 1, 0).contains(view->visualRect(current));
        };
        // The strip may scroll back once events are processed, so it gets up to a second.
        QVERIFY2(QTest::qWaitFor(inView, 1000), qPrintable(QStringLiteral("row %1 at %2 in %3 wide")
                                                               .arg(current.row())
                                                               .arg(view->visualRect(current).x())
                                                               .arg(view->viewport()->width())));
    }

    // A row the user moved to look further along stays where it is when
    // photos come or the window widens; the next photo shown is brought in.
    void handScrollingKept()
    {
        addRows(100);
        m_strip->setModel(&m_model, &m_controller);
        CFilmStripView* view = m_strip->view();
        QTRY_VERIFY(view->horizontalScrollBar()->maximum() > 0); // laid out
        m_strip->setCurrentItem(m_items[5]);
        // Ten notches of 120 towards the user. Row 5 ends at 432 pixels, so a scroll value above
        // 1000 leaves the current photo well out of view.
        QWheelEvent wheel(QPointF(500, 36), view->viewport()->mapToGlobal(QPoint(500, 36)), QPoint(),
                          QPoint(0, -1200), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view->viewport(), &wheel);
        const int looked = view->horizontalScrollBar()->value();
        QVERIFY(looked > 1000);
        // Added at the end, so no earlier cell shifts and the scroll value can be compared
        // directly.
        addRows(1);
        m_strip->resize(1040, 72);
        // Gives a delayed scroll back to the current photo time to happen, which would otherwise
        // go unnoticed.
        QTest::qWait(50);
        QCOMPARE(view->horizontalScrollBar()->value(), looked);
        // Showing another photo ends the hand-scrolled state: row 6, at 432 to 504 pixels, is
        // brought in, and the narrowing below must keep it there.
        m_strip->setCurrentItem(m_items[6]);
        QVERIFY(view->viewport()->rect().contains(view->visualRect(m_model.index(6, 0))));
        m_strip->resize(1000, 72);
        QTest::qWait(50);
        QVERIFY(view->viewport()->rect().contains(view->visualRect(m_model.index(6, 0))));
    }

    // Clicks: outside the square the cell becomes current; inside it only
    // reports; other buttons do nothing. The strip reports; the page selects.
    void clicks()
    {
        addRows(5);
        m_strip->setModel(&m_model, &m_controller);
        CFilmStripView* view = m_strip->view();
        QSignalSpy clicked(m_strip.get(), &CFilmStripWidget::itemClicked);
        const QRect cell = view->visualRect(m_model.index(2, 0));
        clickAt(view, cell.center(), Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.last().at(0).value<CAbstractFileItemPtr>(), m_items[2]);
        // The second argument tells whether the click was inside the selection square.
        QCOMPARE(clicked.last().at(1).toBool(), false);
        QCOMPARE(view->currentIndex(), m_model.index(2, 0));

        const QRect other = view->visualRect(m_model.index(3, 0));
        // The corner pixel nearest the cell's centre on the lower side still belongs to the
        // square, which checks its edge as well.
        clickAt(view, CFilmStripViewDelegate::selectionSquare(other).bottomRight(), Qt::LeftButton);
        QCOMPARE(clicked.count(), 2);
        QCOMPARE(clicked.last().at(1).toBool(), true);
        QCOMPARE(view->currentIndex(), m_model.index(2, 0));

        clickAt(view, other.center(), Qt::RightButton);
        QCOMPARE(clicked.count(), 2);

        // A disabled cell neither reports nor becomes current.
        m_model.item(4)->setFlags(Qt::ItemIsSelectable);
        clickAt(view, view->visualRect(m_model.index(4, 0)).center(), Qt::LeftButton);
        QCOMPARE(clicked.count(), 2);
        QCOMPARE(view->currentIndex(), m_model.index(2, 0));
        // Ten pixels square, four from the top and right edges of the cell: 72 - 10 - 4 = 58.
        QCOMPARE(CFilmStripViewDelegate::selectionSquare(QRect(0, 0, 72, 72)), QRect(58, 4, 10, 10));
    }

    // Thumbnails are dimmed except the current one, which shows at full
    // strength under its light veil.
    void currentThumbnailUndimmed()
    {
        addRows(5);
        m_strip->setModel(&m_model, &m_controller);
        CFilmStripView* view = m_strip->view();
        m_strip->setCurrentItem(m_items[1]);
        const QImage shot = view->viewport()->grab().toImage();
        // Must match the colour that addRows() paints for row 1, which is a hue of 1 * 37.
        const QColor thumbnail = QColor::fromHsv(37, 160, 200).toRgb(); // row 1
        const QColor current = shot.pixelColor(view->visualRect(m_model.index(1, 0)).center());
        // The veil is 30 % white over the thumbnail: a channel of 200 becomes 140 + 76.5 = 216.5.
        // The comparison allows 3 for rounding.
        const auto veiled = [](int channel) { return 0.7 * channel + 0.3 * 255; };
        for (const auto& pair :
             {qMakePair(current.red(), thumbnail.red()), qMakePair(current.green(), thumbnail.green()),
              qMakePair(current.blue(), thumbnail.blue())})
            QVERIFY2(std::abs(pair.first - veiled(pair.second)) <= 3,
                     qPrintable(QStringLiteral("%1 for %2").arg(pair.first).arg(veiled(pair.second))));
        // Row 2 is not current: darker than its own thumbnail.
        const QColor other = shot.pixelColor(view->visualRect(m_model.index(2, 0)).center());
        // Row 2 is filled with a value of 200, so the painted pixel has to be below 170.
        QVERIFY(other.value() < QColor::fromHsv(74, 160, 200).value() - 30);
    }

    void edgeAutoScroll_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<int>("step");
        // The step is in pixels per tick, negative towards the first photo and larger nearer the
        // edge. At 10 % nothing scrolls.
        QTest::newRow("1 %") << 0.01 << -50;
        QTest::newRow("4 %") << 0.04 << -20;
        QTest::newRow("8 %") << 0.08 << -10;
        QTest::newRow("10 %") << 0.10 << 0;
        QTest::newRow("92 %") << 0.92 << 10;
        QTest::newRow("96 %") << 0.96 << 20;
        QTest::newRow("99 %") << 0.99 << 50;
    }
    void edgeAutoScroll()
    {
        QFETCH(double, position);
        QFETCH(int, step);
        addRows(60);
        m_strip->setModel(&m_model, &m_controller);
        CFilmStripView* view = m_strip->view();
        QScrollBar* bar = view->horizontalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0); // laid out
        // Starts in the middle so that neither end is reached. A bar stopped at its limit would
        // move by less than a full step and break the remainder check.
        bar->setValue(bar->maximum() / 2);
        // The view only scrolls while it counts the pointer as inside, so the enter event has to
        // come before the move.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(view, &enter);
        moveTo(view, position);
        QCOMPARE(view->isAutoScrolling(), step != 0);
        const int start = bar->value();
        QTest::qWait(130); // two ticks or so
        if (step == 0) {
            QCOMPARE(bar->value(), start);
            return;
        }
        QVERIFY(bar->value() != start);
        // How many ticks fit in the wait varies with the machine, so only whole steps are
        // required: two ticks of -20 give -40, with no remainder.
        QCOMPARE((bar->value() - start) % step, 0);
        // Towards the edge the pointer is at: left edge back, right edge on.
        QVERIFY2((bar->value() - start) * step > 0, qPrintable(QString::number(bar->value() - start)));

        // Another application in front stops it; coming back resumes it.
        QVERIFY(QMetaObject::invokeMethod(view, "onAppStateChanged",
                                          Q_ARG(Qt::ApplicationState, Qt::ApplicationInactive)));
        QVERIFY(!view->isAutoScrolling());
        QVERIFY(QMetaObject::invokeMethod(view, "onAppStateChanged",
                                          Q_ARG(Qt::ApplicationState, Qt::ApplicationActive)));
        QVERIFY(!view->isAutoScrolling()); // the pointer counts as outside until it enters again
        // No move follows: entering alone must resume the scrolling at the edge where the pointer
        // was.
        QCoreApplication::sendEvent(view, &enter);
        QVERIFY(view->isAutoScrolling());

        // The wheel stops it until the pointer passes through the centre;
        // one notch away from the user scrolls at least its 120 pixels back
        // towards the first photo.
        const int beforeWheel = bar->value();
        QWheelEvent wheel(QPointF(10, 10), view->mapToGlobal(QPoint(10, 10)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view->viewport(), &wheel);
        QVERIFY2(bar->value() <= beforeWheel - 120, qPrintable(QString::number(bar->value() - beforeWheel)));
        QVERIFY(!view->isAutoScrolling());
        moveTo(view, position);
        // Still at the edge, but the wheel has the say until a move through the centre, sent next,
        // releases it.
        QVERIFY(!view->isAutoScrolling());
        moveTo(view, 0.5);
        moveTo(view, position);
        QVERIFY(view->isAutoScrolling());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(view, &leave);
        QVERIFY(!view->isAutoScrolling());
        // Outside the strip a move over its edge does not start it.
        moveTo(view, position);
        QVERIFY(!view->isAutoScrolling());
        // Leaving forgets the wheel: coming back at the edge scrolls again.
        QCoreApplication::sendEvent(view, &enter);
        QCoreApplication::sendEvent(view->viewport(), &wheel);
        QCoreApplication::sendEvent(view, &leave);
        // Entering again without passing the centre, unlike above. The move at the edge must be
        // enough now.
        QCoreApplication::sendEvent(view, &enter);
        moveTo(view, position);
        QVERIFY(view->isAutoScrolling());
        QCoreApplication::sendEvent(view, &leave);
    }

    void zones()
    {
        QCOMPARE(CFilmStripView::scrollZones().size(), 6);
        double width = 0;
        for (const CFilmStripView::ScrollZone& zone : CFilmStripView::scrollZones())
            width += zone.upper - zone.lower;
        // The widths add up to a fifth of the strip. They are sums of fractions that binary
        // numbers hold inexactly, hence the fuzzy comparison.
        QVERIFY(qFuzzyCompare(width, 0.2));
    }

private:
    // Appends to m_items and the model together, so m_items[i] is at row i until a test inserts,
    // removes or sorts. Each row is filled before it is appended, so the strip sees it complete
    // when it arrives. The counter restarts at 0 with each call, and so do states and colours.
    void addRows(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto* row = new QStandardItem;
            const CAbstractFileItemPtr item(new PlainItem);
            m_items << item;
            row->setData(QVariant::fromValue(item), FileItemRole);
            row->setData(QSize(72, 72), Qt::SizeHintRole);
            row->setData(i % 3 == 0 ? 6 : 5, ThumbnailStateRole);
            // Every third row, starting with row 0, gets no thumbnail. Colour checks must
            // therefore use rows such as 1 and 2.
            if (i % 3) {
                QPixmap thumbnail(96, 64);
                // Hues are 37 degrees apart so that neighbours differ clearly, and wrap at 360:
                // row 10 gets 370 - 360 = 10.
                thumbnail.fill(QColor::fromHsv((i * 37) % 360, 160, 200));
                row->setData(thumbnail, Qt::DecorationRole);
            }
            row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            m_model.appendRow(row);
        }
    }

    QStandardItemModel m_model;
    QList<CAbstractFileItemPtr> m_items;
    // Not reset by init(), so a selection stays for later tests. It matches nothing there, because
    // addRows() makes new items.
    SelectionController m_controller;
    // Declared last and so destroyed first, before the model and controller it was attached to.
    std::unique_ptr<CFilmStripWidget> m_strip;
};

LUM_TEST_MAIN(tst_FilmStrip)
#include "tst_FilmStrip.moc"

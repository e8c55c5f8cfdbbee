/*
 * Drives the browser grid with synthetic mouse and key events and checks what comes back: the
 * selected rows, the current row, the header roles, the cell rectangles and the view's signals.
 * The photos are copied and scanned once, and the resulting model stack is shared by the tests,
 * while each test gets a new view on it. Cell sizes and open days are set again before each test,
 * but a photo's processing status is not, so a test that changes it has to put it back. Layouts
 * after a model change may come late, hence the retrying checks.
 */
#include "GridFixture.h"
#include "support/TestMain.h"

#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/Singleton.h>

#include <QScrollBar>

using Rows = QList<int>;

/// The grid over a real scan: three capture days of three photos each, two
/// 200-pixel cells per line under full-width date headers:
///   row 0 header | 1 2 | 3 | row 4 header | 5 6 | 7 | row 8 header | 9 10 | 11
class tst_FileDataModelView : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared before the view, so that the view is destroyed first and does not outlive its
    // model; the folder with the copies goes last. Null until initTestCase() gets past its first
    // checks.
    std::unique_ptr<GridFixture::Stack> m_stack;
    std::unique_ptr<GridFixture::TestGrid> m_view;

    QWidget* viewport() { return m_view->viewport(); }
    QModelIndex row(int r) { return m_stack->filter.index(r, 0); }
    // In viewport coordinates, which is why the mouse events are sent to viewport() and not to the
    // view. Read it anew after each layout, since the cells move.
    QPoint centreOf(int r) { return m_view->visualRect(row(r)).center(); }

    // Walks the filter's rows in ascending order, so the result does not depend on the order of
    // the clicks. Headers are not left out: a header that got selected would show up here and fail
    // the comparison.
    Rows selectedRows()
    {
        Rows rows;
        for (int r = 0; r < m_stack->filter.rowCount(); ++r) {
            if (m_view->selectionModel()->isSelected(row(r)))
                rows << r;
        }
        return rows;
    }

    /// The current row after `key` is pressed in the focused grid at `from`.
    int currentAfterKey(int from, int key)
    {
        m_view->setFocus();
        // In Qt, making a row current this way normally selects it too, so the key starts from a
        // selected photo.
        m_view->setCurrentIndex(row(from));
        QTest::keyClick(m_view.get(), Qt::Key(key));
        return m_view->currentIndex().row();
    }

    // A click in the middle of the cell; the layout must be up to date, or the position belongs to
    // another row.
    void click(int r, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(viewport(), Qt::LeftButton, modifiers, centreOf(r));
    }

private slots:
    void initTestCase()
    {
        // Comes before the scan, whose queued results need the registered metatypes.
        QVERIFY(GridFixture::startEngine());
        LUM_REQUIRE_TESTDATA();
        QVERIFY(m_dir.isValid());
        m_stack.reset(new GridFixture::Stack);
        QVERIFY(m_stack->scan(GridFixture::copyTestFiles(m_dir, GridFixture::datedRaws(), 3)));
        // Three files copied three times give 9 photos, and three capture days add 3 headers.
        // copyTestFiles() leaves out a copy that failed, so a missing photo is noticed here and
        // not as a shifted row in some later test.
        QCOMPARE(m_stack->filter.rowCount(), 12);
    }

    // Builds the layout the row numbers in the tests rely on. The order matters: model, selection
    // model, cell sizes, open days, window, and then a layout.
    void init()
    {
        if (!m_stack)
            QSKIP("No model stack");
        m_view.reset(new GridFixture::TestGrid);
        // Two cells of 200 pixels take 400 of the 430, and the 30 left over are too few for a
        // third.
        m_view->resize(430, 1000);
        m_view->setModel(&m_stack->filter);
        // After setModel(), which would otherwise replace it with a default one.
        m_view->setSelectionModel(new CFileDataModelViewSelectionModel(&m_stack->filter));
        // A scroll bar would take width from the viewport, and the number of cells in a line would
        // then depend on the height of the content.
        m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The header rows get the full viewport width, so each has a line to itself; 200 is the
        // side of a photo cell.
        m_stack->dates.setSizeHints(m_view->viewport()->width(), 200);
        // Checked means open. The fold state lives in the shared stack, so a test that stopped
        // early may have left a day folded.
        for (int r : {0, 4, 8})
            m_stack->filter.setData(row(r), Qt::Checked, Qt::CheckStateRole);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        // Lays out at once, without waiting for a delayed layout, so that the rectangles read from
        // here on are final.
        m_view->doItemsLayout();
        QVERIFY(row(0).data(HeaderRowRole).toBool());
        QVERIFY(row(4).data(HeaderRowRole).toBool());
        // Row 3 starts the line under row 2. This proves that two photos fit in a line, which the
        // click positions and the arrow key tests take for granted.
        QCOMPARE(m_view->visualRect(row(3)).top(), m_view->visualRect(row(2)).bottom() + 1);
    }

    // Only the view goes, and with it the connections made to its signals; the scanned stack stays
    // for the next test.
    void cleanup() { m_view.reset(); }

    void construction()
    {
        QCOMPARE(m_view->selectionMode(), QAbstractItemView::ExtendedSelection);
        QVERIFY(m_view->isWrapping());
        QCOMPARE(m_view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(m_view->verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
        QVERIFY(qobject_cast<CustomScrollBar*>(m_view->verticalScrollBar()));
        // The scan ended before this view was created, and a new view reports NotScanned even over
        // a filled model.
        QCOMPARE(m_view->scanState(), int(NotScanned));
    }

    void clicksToggleAndExtend()
    {
        // A plain click toggles its own photo and leaves the others: 1 and then 2 give {1, 2}, and
        // 1 again leaves {2}.
        click(1);
        click(2);
        QCOMPARE(selectedRows(), (Rows{1, 2}));
        click(1);
        QCOMPARE(selectedRows(), Rows{2});
        // Shift extends from the row where the selection started.
        click(5);
        click(7, Qt::ShiftModifier);
        // Row 2 was selected before the anchor click on 5 and lies outside the range 5 to 7, so
        // the Shift+click leaves it selected.
        QCOMPARE(selectedRows(), (Rows{2, 5, 6, 7}));
    }

    // A change the program makes between the click that sets the anchor and a
    // Shift+click (photos a scan selects, the photo a right click adds, rows
    // unselected during a batch) outlives the Shift+click, while a second
    // Shift+click still replaces the first one's range.
    void shiftClickKeepsTheProgramsChange_data()
    {
        // The columns are in the order the steps run: plain clicks, the last of which sets the
        // anchor, then the program's selecting and deselecting, then the clicks with modifiers.
        QTest::addColumn<Rows>("clicked");
        QTest::addColumn<Rows>("programSelects");
        QTest::addColumn<Rows>("programDeselects");
        QTest::addColumn<Rows>("shiftClicked");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<Rows>("selected");

        const int shift = Qt::ShiftModifier;
        QTest::newRow("selected rows stay")
            << Rows{5} << Rows{9, 10, 11} << Rows() << Rows{7} << shift << Rows{5, 6, 7, 9, 10, 11};
        // A view that simply restored the selection it had at the anchor click would bring 10
        // back. Here 11 stays, 10 stays out, and 5 to 7 is added.
        QTest::newRow("unselected row stays unselected")
            << Rows{10, 11, 5} << Rows() << Rows{10} << Rows{7} << shift << Rows{5, 6, 7, 11};
        // The click on 7 selects 5, 6 and 7; the one on 6 measures from the same anchor, 5, and so
        // drops 7 again.
        QTest::newRow("second shift click replaces the first")
            << Rows{5} << Rows() << Rows() << Rows{7, 6} << shift << Rows{5, 6};
        QTest::newRow("second shift click after a selected row")
            << Rows{5} << Rows{1} << Rows() << Rows{7, 6} << shift << Rows{1, 5, 6};
        QTest::newRow("control and shift")
            << Rows{5} << Rows{1} << Rows() << Rows{7} << int(Qt::ShiftModifier | Qt::ControlModifier)
            << Rows{1, 5, 6, 7};
    }

    void shiftClickKeepsTheProgramsChange()
    {
        QFETCH(Rows, clicked);
        QFETCH(Rows, programSelects);
        QFETCH(Rows, programDeselects);
        QFETCH(Rows, shiftClicked);
        QFETCH(int, modifiers);
        QFETCH(Rows, selected);

        for (int r : clicked)
            click(r);
        // Collects the rows into one selection, so that the program's change reaches the selection
        // model as a single call, like a batch, and not row by row.
        const auto rowsOf = [this](const Rows& rows) {
            QItemSelection selection;
            for (int r : rows)
                selection.select(row(r), row(r));
            return selection;
        };
        if (!programSelects.isEmpty())
            m_view->selectionModel()->select(rowsOf(programSelects), QItemSelectionModel::Select);
        if (!programDeselects.isEmpty())
            m_view->selectionModel()->select(rowsOf(programDeselects), QItemSelectionModel::Deselect);
        for (int r : shiftClicked)
            click(r, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(selectedRows(), selected);
    }

    void emptySpaceAsksToClear()
    {
        click(1);
        // The cell of row 3 covers the first 200 pixels of its line, so a click at x = 300 hits no
        // item.
        QSignalSpy clear(m_view.get(), &CFileDataModelView::clearSelectionRequest);
        // Beside the single photo of the second line.
        QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(300, centreOf(3).y()));
        QCOMPARE(clear.count(), 1);
        // The view leaves the answer to its controller.
        QCOMPARE(selectedRows(), Rows{1});
    }

    void headerClickSelectsAndDeselectsItsGroup()
    {
        // A photo of another day, to show that the header touches its own group only: 9 stays
        // selected through both clicks.
        click(9);
        // The middle of the header is well to the right of the fold zone at its left edge, so the
        // click selects and does not fold.
        const QPoint header = m_view->visualRect(row(4)).center();
        QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, header);
        QCOMPARE(selectedRows(), (Rows{5, 6, 7, 9}));
        QVERIFY(row(4).data(HeaderCheckedRole).toBool());
        QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, header);
        QCOMPARE(selectedRows(), Rows{9});
        QVERIFY(!row(4).data(HeaderCheckedRole).toBool());
    }

    // The zone is the first 30 pixels of the header, offsets 0 to 29; the rows test both sides of
    // its right border.
    void foldZoneOpensAndClosesTheGroup_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<bool>("folds");
        QTest::newRow("left edge") << 0 << true;
        QTest::newRow("last pixel of the zone") << 29 << true;
        QTest::newRow("first pixel after it") << 30 << false;
    }

    void foldZoneOpensAndClosesTheGroup()
    {
        QFETCH(int, x);
        QFETCH(bool, folds);
        QSignalSpy toggled(m_view.get(), &CFileDataModelView::headerToggled);
        const QRect header = m_view->visualRect(row(0));
        QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header.left() + x, header.center().y()));
        QCOMPARE(toggled.count(), folds ? 1 : 0);
        QCOMPARE(row(0).data(Qt::CheckStateRole).toInt(), folds ? int(Qt::Unchecked) : int(Qt::Checked));
        // Outside the zone the same click selects the day's photos, so the selection is empty
        // exactly when the click folded.
        QCOMPARE(selectedRows().isEmpty(), folds);
        // A folded group's photos take no room.
        if (folds) {
            // An invalid size hint is how the models tell the view that a photo has no cell.
            QCOMPARE(row(1).data(Qt::SizeHintRole).toSize(), QSize(-1, -1));
            // Retried, since the layout that moves the next header up may come only after the
            // click has returned.
            QTRY_COMPARE(m_view->visualRect(row(4)).top(), m_view->visualRect(row(0)).bottom() + 1);
            QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(header.left() + x, header.center().y()));
            // The second click at the same spot opens the day again, which also leaves the shared
            // stack as it was.
            QCOMPARE(row(0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        }
    }

    // A folded day takes no room, however many photos it holds: the next
    // day's header starts its own line below and its photos count as on
    // screen, while the folded photos never do. The photos are more or fewer
    // than the header is wide in pixels.
    void foldedDayTakesNoRoom_data()
    {
        // The view below is 120 pixels wide and so is its header, which puts 20 photos under that
        // number and 140 above it.
        QTest::addColumn<int>("photos");
        QTest::newRow("20 photos") << 20;
        QTest::newRow("140 photos") << 140;
    }

    // Works on its own folder, stack and view, because the number of photos varies and the shared
    // stack must keep its 12 rows.
    void foldedDayTakesNoRoom()
    {
        QFETCH(int, photos);
        QTemporaryDir dir;
        QFileInfoList files =
            GridFixture::copyTestFiles(dir, {QStringLiteral("raw/Canon_PowerShot_G2_CRW_0304.CRW")}, photos);
        files += GridFixture::copyTestFiles(dir, {QStringLiteral("raw/Canon_EOS_D30.CRW")}, 2);
        GridFixture::Stack stack;
        QVERIFY(stack.scan(files));
        // Row 0 the header of the newer day, then its photos; the older day's
        // header and its two photos last.
        const int next = photos + 1;
        // The photos of the newer day, two of the older and two headers: 24 rows for 20 photos,
        // with the second header at row 21.
        QCOMPARE(stack.filter.rowCount(), photos + 4);
        QVERIFY(stack.filter.index(next, 0).data(HeaderRowRole).toBool());

        GridFixture::TestGrid view;
        view.resize(120, 400);
        view.setModel(&stack.filter);
        view.setSelectionModel(new CFileDataModelViewSelectionModel(&stack.filter));
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // With cells of 100 pixels in a viewport of 120, there is one photo to a line.
        stack.dates.setSizeHints(view.viewport()->width(), 100);
        // Taken before the fold. It still serves afterwards, because the first header has nothing
        // above it that could move it.
        const QRect folded = view.visualRect(stack.filter.index(0, 0));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(folded.left() + 5, folded.center().y()));
        QCOMPARE(stack.filter.index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

        view.doItemsLayout();
        // bottom() is the last pixel inside the rectangle, so the next header starts one below it.
        // That header is 25 high: its first photo starts at bottom + 26, and bottom + 13, clicked
        // further down, is its middle row of pixels.
        QCOMPARE(view.visualRect(stack.filter.index(next, 0)), QRect(0, folded.bottom() + 1, 120, 25));
        QCOMPARE(view.visualRect(stack.filter.index(next + 1, 0)).topLeft(), QPoint(0, folded.bottom() + 26));
        // repaint() paints at once, where update() would only ask for it, so the visible rows are
        // read after a paint of the new layout.
        view.viewport()->repaint();
        Rows visible;
        for (const QPersistentModelIndex& index : view.visibleRows())
            visible << index.row();
        // For 20 photos this is {0, 21, 22, 23}. Two headers of 25 and two photos of 100 need 250
        // of the 400 pixels, so the older day fits whole.
        QCOMPARE(visible, (Rows{0, next, next + 1, next + 2}));
        // The next header answers its own fold zone.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, folded.bottom() + 13));
        QCOMPARE(stack.filter.index(next, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    }

    // A photo whose state or picture changes is drawn again; only a change
    // of the cells' sizes lays the grid out again, which a batch over
    // thousands of photos would otherwise do for each photo.
    void onlySizeChangesLayTheGridOut()
    {
        // Lets layouts still pending from init() run first; otherwise they would be counted
        // against the signal below.
        QCoreApplication::processEvents();
        m_view->layouts = 0;
        // Emitted by hand with no real change behind it, so the view has nothing but the roles to
        // decide by: a picture and a status, neither of which alters a cell's size.
        emit m_stack->filter.dataChanged(row(1), row(2), {Qt::DecorationRole, ProcessingStatusRole});
        QCoreApplication::processEvents();
        QCOMPARE(m_view->layouts, 0);

        m_stack->dates.setSizeHints(m_view->viewport()->width(), 100);
        QTRY_VERIFY(m_view->layouts > 0);
        QCOMPARE(m_view->visualRect(row(1)).size(), QSize(100, 100));
        // Cells of 100 pixels fit four to the 430, so row 3 moves up to join rows 1 and 2 in their
        // line.
        QCOMPARE(m_view->visualRect(row(3)).top(), m_view->visualRect(row(2)).top());
    }

    // Rows 0, 4 and 8 are headers and cannot become current. Right from 3 therefore lands on 5,
    // and Left from 1, with only a header before it, stays where it is.
    void keyboardMovesOverHeaders_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        QTest::newRow("right at the end of a line") << 2 << int(Qt::Key_Right) << 3;
        QTest::newRow("right over a header") << 3 << int(Qt::Key_Right) << 5;
        QTest::newRow("left over a header") << 5 << int(Qt::Key_Left) << 3;
        QTest::newRow("down over a header") << 3 << int(Qt::Key_Down) << 5;
        QTest::newRow("up over a header") << 5 << int(Qt::Key_Up) << 3;
        QTest::newRow("left at the first photo stays") << 1 << int(Qt::Key_Left) << 1;
    }

    void keyboardMovesOverHeaders()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        QCOMPARE(currentAfterKey(from, key), to);
    }

    // The grid always starts with a date header, which cannot be current:
    // Home goes to the first photo, with Shift selecting up to it.
    void homeAndEndReachTheFirstAndLastPhoto_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("to");
        QTest::addColumn<Rows>("selected");
        // The plain key moves and selects the target alone, Control moves without selecting, and
        // Shift selects from the start to the target. From 6 that is 1, 2, 3, 5 and 6, without
        // header 4 between them.
        QTest::newRow("home") << 10 << int(Qt::Key_Home) << int(Qt::NoModifier) << 1 << Rows{1};
        QTest::newRow("control home") << 10 << int(Qt::Key_Home) << int(Qt::ControlModifier) << 1 << Rows();
        QTest::newRow("shift home") << 6 << int(Qt::Key_Home) << int(Qt::ShiftModifier) << 1
                                    << (Rows{1, 2, 3, 5, 6});
        QTest::newRow("end") << 1 << int(Qt::Key_End) << int(Qt::NoModifier) << 11 << Rows{11};
    }

    void homeAndEndReachTheFirstAndLastPhoto()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, to);
        QFETCH(Rows, selected);
        m_view->setFocus();
        m_view->setCurrentIndex(row(from));
        // Setting the current row may have selected it. clearSelection() removes that but keeps
        // the current index, so what is compared at the end comes from the key alone; the Control
        // row expects nothing selected.
        m_view->selectionModel()->clearSelection();
        QTest::keyClick(m_view.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(m_view->currentIndex().row(), to);
        QCOMPARE(selectedRows(), selected);
    }

    // The photos of a folded day are not on screen: the keys pass over them
    // as over the headers, and do not make an unseen photo current.
    void keyboardPassesOverFoldedDays_data()
    {
        QTest::addColumn<int>("folded");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        // With day 4 folded, rows 5 to 7 are hidden and 8 is a header, so the next photo after 3
        // is 9.
        QTest::newRow("right") << 4 << 3 << int(Qt::Key_Right) << 9;
        QTest::newRow("left") << 4 << 9 << int(Qt::Key_Left) << 3;
        QTest::newRow("down") << 4 << 3 << int(Qt::Key_Down) << 9;
        QTest::newRow("up") << 4 << 9 << int(Qt::Key_Up) << 3;
        // Nothing on screen follows row 7 when the last day is folded, so the key leaves the
        // current row alone.
        QTest::newRow("right before the last, folded day") << 8 << 7 << int(Qt::Key_Right) << 7;
        QTest::newRow("end with the last day folded") << 8 << 1 << int(Qt::Key_End) << 7;
        QTest::newRow("home with the first day folded") << 0 << 10 << int(Qt::Key_Home) << 5;
        // Folding a day leaves its current photo current, though unseen: the
        // keys still lead from it to a photo on screen.
        QTest::newRow("end from a photo of the folded last day") << 8 << 11 << int(Qt::Key_End) << 7;
        QTest::newRow("end from a photo of a folded day") << 4 << 5 << int(Qt::Key_End) << 11;
        QTest::newRow("down from a photo of a folded day") << 4 << 5 << int(Qt::Key_Down) << 9;
        QTest::newRow("up from a photo of a folded day") << 4 << 7 << int(Qt::Key_Up) << 3;
        // No photo on screen follows row 11 here, so Right falls back to the last one before it,
        // row 7, and does not stay on a hidden photo.
        QTest::newRow("right from a photo of the folded last day") << 8 << 11 << int(Qt::Key_Right) << 7;
    }

    void keyboardPassesOverFoldedDays()
    {
        QFETCH(int, folded);
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        // The same role a click in the fold zone changes, set directly so that the test does not
        // depend on the mouse handling.
        m_stack->filter.setData(row(folded), Qt::Unchecked, Qt::CheckStateRole);
        // The keys must find the folded layout, not the one from before.
        m_view->doItemsLayout();
        const int current = currentAfterKey(from, key);
        const Rows selected = selectedRows();
        // The results are held in locals and the day is opened again before comparing, because a
        // failed QCOMPARE leaves the function at once.
        m_stack->filter.setData(row(folded), Qt::Checked, Qt::CheckStateRole);
        QCOMPARE(current, to);
        QCOMPARE(selected, Rows{to});
    }

    // A photo being processed cannot be selected: the arrows step over it.
    void keyboardPassesOverPhotosBeingProcessed_data()
    {
        QTest::addColumn<int>("processed");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        QTest::newRow("right") << 2 << 1 << int(Qt::Key_Right) << 3;
        QTest::newRow("left") << 2 << 3 << int(Qt::Key_Left) << 1;
        // From 3 the key has to pass two rows in one go, header 4 and the busy photo 5, and so
        // reaches 6.
        QTest::newRow("right over a header") << 5 << 3 << int(Qt::Key_Right) << 6;
        QTest::newRow("left over a header") << 5 << 6 << int(Qt::Key_Left) << 3;
    }

    void keyboardPassesOverPhotosBeingProcessed()
    {
        QFETCH(int, processed);
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        // The item itself, reached through the proxies; it belongs to the shared stack, so its
        // status is seen by later tests as well.
        auto* busy =
            static_cast<CFileItem*>(row(processed).data(FileItemRole).value<CAbstractFileItemPtr>().data());
        QVERIFY(busy);
        busy->setProcessingStatus(ItemProcessing);
        // The row loses its enabled flag once the model reflects the new status, which may take a
        // turn of the event loop. Pressing the key earlier would test an ordinary photo.
        QTRY_VERIFY(!(row(processed).flags() & Qt::ItemIsEnabled));
        const int current = currentAfterKey(from, key);
        // Put back before comparing, since init() does not reset the status and a failed
        // comparison would leave the photo busy for the tests that follow.
        busy->setProcessingStatus(ItemNotProcessed);
        QCOMPARE(current, to);
    }

    void dragStartsWithoutSelecting()
    {
        QSignalSpy drag(m_view.get(), &CFileDataModelView::startDragAction);
        const QPoint start = centreOf(1);
        QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, start);
        // Built by hand so that it carries the held left button. The 40 pixels are beyond Qt's
        // usual drag distance, yet still inside the 200-pixel cell of row 1.
        QMouseEvent move(QEvent::MouseMove, start + QPoint(40, 0), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport(), &move);
        QVERIFY(drag.count() >= 1);
        QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, start + QPoint(40, 0));
        // A press and release without the move would have toggled row 1; once a drag has started,
        // the release must not.
        QCOMPARE(selectedRows(), Rows());
    }

    // The events a real double click brings: press, release, press, double
    // click, release.
    void doubleClickKeepsTheSelection()
    {
        click(2);
        QSignalSpy doubleClick(m_view.get(), &CFileDataModelView::itemDoubleClick);
        const QPoint pos = centreOf(1);
        // The button that caused the event is the left one throughout, while `buttons` is the
        // state after it, hence none on a release.
        const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
            QMouseEvent event(type, pos, viewport()->mapToGlobal(pos), Qt::LeftButton, buttons,
                              Qt::NoModifier);
            QApplication::sendEvent(viewport(), &event);
        };
        send(QEvent::MouseButtonPress, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
        // The first press and release cannot yet be known as half of a double click, so they act
        // as a plain click and add row 1.
        QCOMPARE(selectedRows(), (Rows{1, 2}));
        send(QEvent::MouseButtonPress, Qt::LeftButton);
        send(QEvent::MouseButtonDblClick, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
        QCOMPARE(doubleClick.count(), 1);
        // The toggle of the first click is undone, which leaves the selection from before the
        // double click, and the photo is reported by one signal.
        QCOMPARE(selectedRows(), Rows{2});
    }

    void consumedClickIsLeftAlone()
    {
        // The slot answers through the reference, which works because it runs directly, within the
        // emit. With `handled` set, the view skips the toggle that would have given {1}.
        connect(m_view.get(), &CFileDataModelView::itemLeftClick, this,
                [](QRect, QPoint, bool& handled) { handled = true; });
        click(1);
        QCOMPARE(selectedRows(), Rows());
    }

    // A header is marked only when its whole day is selected: 9 to 11 mark header 8, and taking 10
    // out again clears the mark although two of three photos remain. The marks are brought up to
    // date by an explicit call after each change.
    void headerMarksFollowTheSelection()
    {
        m_view->selectionModel()->select(QItemSelection(row(9), row(11)), QItemSelectionModel::Select);
        m_view->updateHeaderSelectionForAll();
        QVERIFY(row(8).data(HeaderCheckedRole).toBool());
        QVERIFY(!row(0).data(HeaderCheckedRole).toBool());
        m_view->selectionModel()->select(row(10), QItemSelectionModel::Deselect);
        m_view->updateHeaderSelectionForAll();
        QVERIFY(!row(8).data(HeaderCheckedRole).toBool());
    }

    void selectAllShortcut()
    {
        // A shortcut needs the active window, and activation is only a request to the window
        // system, so the test waits for it.
        m_view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        QTest::keySequence(m_view.get(), QKeySequence::SelectAll);
        // All nine photos, without the headers in rows 0, 4 and 8.
        QCOMPARE(selectedRows(), (Rows{1, 2, 3, 5, 6, 7, 9, 10, 11}));
    }

    // Resizing the window lays the grid out anew and brings back the row that
    // was at its top.
    void resizeKeepsTheTopRow()
    {
        // Four photo lines of 200 pixels start at row 5, more than the 400 of the new height, so
        // that row can be scrolled to the very top.
        m_view->resize(430, 400);
        // A resize within the view's settling time keeps the top row of the
        // first one; this one must have settled, however busy the machine.
        QTRY_VERIFY_WITH_TIMEOUT(
            !Singleton<ORVO_Lumetrav1::CDelayedCall>::instance()->isActive(m_view.get(), "onResizeTimer"),
            5000);
        m_view->scrollTo(row(5), QAbstractItemView::PositionAtTop);
        QCOMPARE(m_view->visualRect(row(5)).top(), 0);
        // Narrower: one photo a line.
        m_view->resize(230, 400);
        // The size hints hold the width they were last given, so the headers need the new one.
        // With 230 pixels, only one cell of 200 fits in a line.
        m_stack->dates.setSizeHints(m_view->viewport()->width(), 200);
        // Row 6 under row 5, and no longer beside it, shows that the new layout is done; only then
        // does the check of the top row mean anything.
        QTRY_COMPARE_WITH_TIMEOUT(m_view->visualRect(row(6)).left(), m_view->visualRect(row(5)).left(), 2000);
        QTRY_COMPARE_WITH_TIMEOUT(m_view->visualRect(row(5)).top(), 0, 2000);
    }

    // Uses the list model alone, with no files and no proxies, so there are no rows at all, not
    // even a header.
    void emptyModelHandsClicksToTheEmptyScreen()
    {
        GridFixture::TestGrid empty;
        CFileDataModel model(new CFileItemAttributesProvider(nullptr));
        empty.setModel(&model);
        empty.resize(300, 300);
        empty.show();
        QVERIFY(QTest::qWaitForWindowExposed(&empty));
        QSignalSpy clear(&empty, &CFileDataModelView::clearSelectionRequest);
        QTest::mouseClick(empty.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 60));
        QCOMPARE(empty.emptyClicks, QList<QPoint>{QPoint(50, 60)});
        // Looks for the position among the tracked ones, as the number of cursor reports for one
        // click is not fixed here; the click itself must come exactly once.
        QVERIFY(empty.tracked.contains(QPoint(50, 60)));
        // Unlike empty space beside photos, a click on an empty grid does not ask to clear the
        // selection.
        QCOMPARE(clear.count(), 0);
    }
};

// The class has Q_OBJECT in a .cpp file, so its moc code is included below, after the class it
// refers to.
LUM_TEST_MAIN(tst_FileDataModelView)
#include "tst_FileDataModelView.moc"

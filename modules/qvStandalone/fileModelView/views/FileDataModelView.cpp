#include "modules/qvStandalone/fileModelView/views/FileDataModelView.h"

#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/Singleton.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShortcut>

using ORVO_Lumetrav1::CDelayedCall;

namespace {
const char kSource[] = "FileDataModelView.cpp";
constexpr int kPressEventAssertLine = 121;
constexpr int kFoldZoneWidth = 30;
constexpr int kProbeStep = 10;

bool isEnabledRow(const QModelIndex& index)
{
    return index.isValid() && (index.flags() & Qt::ItemIsEnabled);
}

bool isSelectableRow(const QModelIndex& index)
{
    return index.isValid() && (index.flags() & Qt::ItemIsSelectable);
}

bool beingProcessed(const QModelIndex& index)
{
    return index.data(ProcessingStatusRole).toInt() == ItemProcessing;
}

bool isDateHeader(const QModelIndex& index)
{
    return index.isValid() && !index.data(ItemKindRole).isValid();
}

bool isFoldedHeader(const QModelIndex& header)
{
    return header.data(Qt::CheckStateRole).toInt() == Qt::Unchecked;
}

/// Whether the day of `row` is folded, read from the date header above it.
bool inFoldedDay(const QAbstractItemModel* model, int row, int column, const QModelIndex& root)
{
    for (; row >= 0; --row) {
        const QModelIndex index = model->index(row, column, root);
        if (isDateHeader(index))
            return isFoldedHeader(index);
    }
    return false;
}

/// The first row from `row` on, stepping by `step`, that the keys may make
/// current: an enabled, selectable photo of a day that is not folded. The
/// photos of a folded day take no room on screen.
QModelIndex navigableRow(const QAbstractItemModel* model, int row, int step, int column,
                         const QModelIndex& root)
{
    const int count = model->rowCount(root);
    if (row < 0 || row >= count)
        return QModelIndex();
    bool folded = inFoldedDay(model, row, column, root);
    for (; row >= 0 && row < count; row += step) {
        const QModelIndex index = model->index(row, column, root);
        if (isDateHeader(index)) {
            folded = step > 0 ? isFoldedHeader(index) : inFoldedDay(model, row - 1, column, root);
            continue;
        }
        if (!folded && isEnabledRow(index) && isSelectableRow(index))
            return index;
    }
    return QModelIndex();
}
} // namespace

CFileDataModelView::CFileDataModelView() : CThumbnailsView(nullptr)
{
    setSelectionRectVisible(false);
    setWrapping(true);
    setTextElideMode(Qt::ElideRight);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBar(new CustomScrollBar(this));
}

CFileDataModelView::~CFileDataModelView()
{
    delete m_selectAllShortcut;
}

void CFileDataModelView::showEvent(QShowEvent* event)
{
    CThumbnailsView::showEvent(event);
    // Select All works in every window of the program, also while the
    // preview hides the grid; Qt ignores a shortcut whose widget is hidden,
    // so it hangs on the grid's window.
    if (m_selectAllShortcut)
        return;
    m_selectAllShortcut = new QShortcut(QKeySequence::SelectAll, window());
    m_selectAllShortcut->setContext(Qt::ApplicationShortcut);
    connect(m_selectAllShortcut, &QShortcut::activated, this, &QAbstractItemView::selectAll);
    connect(m_selectAllShortcut, &QShortcut::activatedAmbiguously, this, &QAbstractItemView::selectAll);
}

void CFileDataModelView::selectAll()
{
    // Qt's list view selects only the rows it shows, and a folded day's
    // photos are hidden rows; they are still in the browser, and whatever
    // follows Select All (Process, Export, Remove) must reach them.
    QItemSelectionModel* selection = selectionModel();
    const QAbstractItemModel* viewModel = model();
    if (!selection || !viewModel || selectionMode() != ExtendedSelection) {
        CThumbnailsView::selectAll();
        return;
    }
    const int rows = viewModel->rowCount(rootIndex());
    if (rows == 0)
        return;
    selection->select(QItemSelection(viewModel->index(0, modelColumn(), rootIndex()),
                                     viewModel->index(rows - 1, modelColumn(), rootIndex())),
                      QItemSelectionModel::ClearAndSelect);
}

void CFileDataModelView::setFilterActive(bool active)
{
    m_filterActive = active;
    updateHeaderSelectionForAll();
    viewport()->update();
}

void CFileDataModelView::resetScanStateIfEmpty()
{
    if (!model() || model()->rowCount(rootIndex()) == 0)
        setScanState(NotScanned);
}

void CFileDataModelView::paintEmptyScreen() {}

void CFileDataModelView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                     const QVector<int>& roles)
{
    // Cells take their size from the size-hint role, which a header's check
    // state (its group folded or open) decides for its photos. Qt's list
    // view lays every row out again at any change, which cost some 40 ms for
    // each photo a batch of 10,000 finished; a change that leaves the sizes
    // alone is only drawn again.
    if (!roles.isEmpty() && !roles.contains(Qt::SizeHintRole) && !roles.contains(Qt::CheckStateRole)) {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    CThumbnailsView::dataChanged(topLeft, bottomRight, roles);
    if (!roles.isEmpty() && !roles.contains(Qt::CheckStateRole))
        return;
    const QAbstractItemModel* viewModel = model();
    for (int row = topLeft.row(); viewModel && row <= bottomRight.row(); ++row) {
        const QModelIndex index = viewModel->index(row, modelColumn(), rootIndex());
        if (!isHeaderRow(index))
            continue;
        // A day's photos are hidden or shown together: a header announced
        // again with its state unchanged (as after each photo added to its
        // day) costs no walk over the day.
        const QModelIndex first = viewModel->index(row + 1, modelColumn(), rootIndex());
        const bool folded = isFoldedHeader(index);
        if (first.isValid() && !isHeaderRow(first) && isRowHidden(row + 1) != folded)
            hideFoldedPhotos(row, row);
    }
}

void CFileDataModelView::setModel(QAbstractItemModel* newModel)
{
    if (QAbstractItemModel* oldModel = model())
        disconnect(oldModel, &QAbstractItemModel::layoutChanged, this,
                   &CFileDataModelView::hideAllFoldedPhotos);
    CThumbnailsView::setModel(newModel);
    // Rows that moved may have changed day.
    if (newModel)
        connect(newModel, &QAbstractItemModel::layoutChanged, this, &CFileDataModelView::hideAllFoldedPhotos);
}

void CFileDataModelView::reset()
{
    CThumbnailsView::reset();
    hideAllFoldedPhotos();
}

void CFileDataModelView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    CThumbnailsView::rowsInserted(parent, start, end);
    if (parent == rootIndex())
        hideFoldedPhotos(start, end);
}

void CFileDataModelView::hideAllFoldedPhotos()
{
    if (model())
        hideFoldedPhotos(0, model()->rowCount(rootIndex()) - 1);
}

void CFileDataModelView::hideFoldedPhotos(int first, int last)
{
    // A folded day's photos answer no size; Qt's list view would still lay
    // each one out a pixel to the left of the one before, on its header's
    // line, until a large day pushed the next header onto that line too.
    // Hidden rows take no room and are neither drawn nor hit.
    const QAbstractItemModel* viewModel = model();
    if (!viewModel || first < 0)
        return;
    const int count = viewModel->rowCount(rootIndex());
    // The row above is of the same day as `first` unless it is a header;
    // its day's photos are hidden alike.
    bool folded = false;
    if (first > 0) {
        const QModelIndex above = viewModel->index(first - 1, modelColumn(), rootIndex());
        folded = isHeaderRow(above) ? isFoldedHeader(above) : isRowHidden(first - 1);
    }
    bool headerInRange = false;
    for (int row = first; row < count; ++row) {
        const QModelIndex index = viewModel->index(row, modelColumn(), rootIndex());
        if (isHeaderRow(index)) {
            if (row > last)
                break;
            headerInRange = true;
            folded = isFoldedHeader(index);
            continue;
        }
        if (row > last && !headerInRange)
            break;
        if (isRowHidden(row) != folded)
            setRowHidden(row, folded);
    }
}

void CFileDataModelView::setScanState(int state)
{
    m_scanState = state;
}

void CFileDataModelView::onNotifyAboutScanStarted()
{
    setScanState(Scanning);
}

void CFileDataModelView::onNotifyAboutScanFinished()
{
    setScanState(Scanned);
}

bool CFileDataModelView::isHeaderRow(const QModelIndex& index) const
{
    return isDateHeader(index);
}

QModelIndexList CFileDataModelView::groupRows(const QModelIndex& header) const
{
    QModelIndexList rows;
    const QAbstractItemModel* viewModel = model();
    if (!viewModel || !header.isValid())
        return rows;
    const int count = viewModel->rowCount(rootIndex());
    for (int row = header.row() + 1; row < count; ++row) {
        const QModelIndex index = viewModel->index(row, modelColumn(), rootIndex());
        if (isHeaderRow(index))
            break;
        rows.append(index);
    }
    return rows;
}

void CFileDataModelView::updateHeaderSelectionForAll()
{
    Singleton<CDelayedCall>::instance()->discard(this, "updateHeaderSelectionForAll");
    QAbstractItemModel* viewModel = model();
    if (!viewModel || viewModel->rowCount(rootIndex()) == 0)
        return;
    QItemSelectionModel* selection = selectionModel();
    for (int row = 0; row < viewModel->rowCount(rootIndex()); ++row) {
        const QModelIndex index = viewModel->index(row, modelColumn(), rootIndex());
        if (!isHeaderRow(index))
            continue;
        const QModelIndexList group = groupRows(index);
        bool mark = !group.isEmpty() && selection;
        for (const QModelIndex& member : group) {
            if (!mark)
                break;
            mark = selection->isSelected(member);
        }
        viewModel->setData(index, mark, HeaderCheckedRole);
    }
}

void CFileDataModelView::onResizeTimer()
{
    if (m_resizeAnchor.isValid())
        scrollTo(m_resizeAnchor, QAbstractItemView::PositionAtTop);
}

void CFileDataModelView::mousePressEvent(QMouseEvent* event)
{
    ORVO_ASSERT(event, kSource, kPressEventAssertLine, "null event");
    if (!event)
        return;
    m_clickHandled = false;
    const QPoint pos = event->pos();
    if (event->buttons() & Qt::LeftButton) {
        trackEmptyScreenCursor(pos);
        m_pressPosition = pos;
        const QModelIndex index = indexAt(pos);
        if (isEnabledRow(index))
            emit itemLeftClick(visualRect(index), pos, m_clickHandled);
    } else if (event->buttons() & Qt::RightButton) {
        emit itemRightClick(pos);
    }
    viewport()->update();
}

void CFileDataModelView::contextMenuEvent(QContextMenuEvent* event)
{
    // A right press opens the menu already; the keyboard's request opens the
    // current photo's, so that its actions need no mouse.
    if (event->reason() != QContextMenuEvent::Keyboard) {
        CThumbnailsView::contextMenuEvent(event);
        return;
    }
    event->accept();
    openCurrentItemMenu();
}

void CFileDataModelView::keyPressEvent(QKeyEvent* event)
{
    // Qt on X11 makes a menu request of the menu key only.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        event->accept();
        openCurrentItemMenu();
        return;
    }
    CThumbnailsView::keyPressEvent(event);
}

void CFileDataModelView::openCurrentItemMenu()
{
    const QModelIndex current = currentIndex();
    if (!isEnabledRow(current) || isHeaderRow(current))
        return;
    scrollTo(current);
    emit itemMenuKey(visualRect(current).center());
}

void CFileDataModelView::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) &&
        (event->pos() - m_pressPosition).manhattanLength() > QApplication::startDragDistance())
        emit startDragAction();
    trackEmptyScreenCursor(event->pos());
    event->ignore();
    viewport()->update();
}

void CFileDataModelView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->pos();
    trackEmptyScreenCursor(pos);
    if ((pos - m_pressPosition).manhattanLength() >= QApplication::startDragDistance() || m_clickHandled) {
        m_doubleClickPending = false;
        return;
    }
    if (m_doubleClickPending) {
        m_doubleClickPending = false;
        return;
    }
    if (!model() || model()->rowCount(rootIndex()) == 0) {
        emptyScreenClicked(pos);
        m_clickHandled = true;
        return;
    }
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        emit clearSelectionRequest();
    if (!index.data(ItemKindRole).isValid()) {
        QRect zone;
        if (index.isValid()) {
            const QRect header = visualRect(index);
            zone = QRect(header.left(), header.top(), kFoldZoneWidth, header.height());
        }
        if (zone.contains(pos)) {
            const int expanded = index.data(Qt::CheckStateRole).toInt();
            model()->setData(index, expanded == Qt::Checked ? Qt::Unchecked : Qt::Checked,
                             Qt::CheckStateRole);
            emit headerToggled();
        } else {
            onHeaderClicked(index);
        }
    }
    if (index.isValid()) {
        // Control turns a plain click into a toggle that keeps the rest of
        // the selection; with Shift it extends from the anchor row.
        QMouseEvent press(QEvent::MouseButtonPress, event->localPos(), event->windowPos(), event->screenPos(),
                          event->button(), event->buttons(), event->modifiers() | Qt::ControlModifier);
        press.setAccepted(false);
        QAbstractItemView::mousePressEvent(&press);
        if (press.isAccepted())
            event->accept();
    } else {
        QAbstractItemView::mousePressEvent(event);
    }
    m_clickHandled = true;
    viewport()->update();
}

void CFileDataModelView::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_doubleClickPending = true;
    QAbstractItemView::mouseDoubleClickEvent(event);
    const QModelIndex index = indexAt(event->pos());
    if ((event->buttons() & Qt::LeftButton) && isEnabledRow(index)) {
        if (QItemSelectionModel* selection = selectionModel()) {
            if (selection->isSelected(index))
                selection->select(index, QItemSelectionModel::Deselect);
            else
                selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Current);
        }
        emit itemDoubleClick(event->pos());
    }
}

void CFileDataModelView::onHeaderClicked(const QModelIndex& header)
{
    QAbstractItemModel* viewModel = model();
    if (!viewModel || !header.isValid())
        return;
    QModelIndexList group = groupRows(header);
    const bool marked = header.data(HeaderCheckedRole).toBool();
    const bool collapsed = isFoldedHeader(header);
    bool newMark = true;
    if (marked) {
        group.erase(std::remove_if(group.begin(), group.end(), beingProcessed), group.end());
        if (group.isEmpty() && !collapsed)
            return;
        newMark = false;
    }
    viewModel->setData(header, newMark, HeaderCheckedRole);
    QItemSelectionModel* selection = selectionModel();
    if (!selection)
        return;
    QItemSelection change;
    for (const QModelIndex& row : qAsConst(group)) {
        const bool selected = selection->isSelected(row);
        if (newMark ? !selected : (selected && !beingProcessed(row)))
            change.merge(QItemSelection(row, row), QItemSelectionModel::Select);
    }
    if (!change.isEmpty())
        selection->select(change, newMark ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

void CFileDataModelView::paintEvent(QPaintEvent* event)
{
    reportVisibilityChanges();
    QListView::paintEvent(event);
    paintEmptyScreen();
}

void CFileDataModelView::resizeEvent(QResizeEvent* event)
{
    CDelayedCall* delayed = Singleton<CDelayedCall>::instance();
    if (delayed->isActive(this, "onResizeTimer"))
        delayed->discard(this, "onResizeTimer");
    else
        m_resizeAnchor = indexAt(QPoint(0, 0));
    QListView::resizeEvent(event);
    delayed->invoke(200, this, "onResizeTimer", true);
}

QModelIndex CFileDataModelView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    QModelIndex candidate = QListView::moveCursor(cursorAction, modifiers);
    const QAbstractItemModel* viewModel = model();
    if (!viewModel)
        return candidate;
    const int count = viewModel->rowCount(rootIndex());

    if (candidate == current && (cursorAction == MoveLeft || cursorAction == MoveRight) &&
        current.isValid() && count > 0) {
        const int edge = cursorAction == MoveLeft ? 0 : count - 1;
        if (current.row() != edge) {
            const int step = cursorAction == MoveLeft ? -1 : 1;
            const QModelIndex next =
                navigableRow(viewModel, current.row() + step, step, modelColumn(), rootIndex());
            if (next.isValid())
                candidate = next;
        }
    }

    if ((cursorAction == MoveUp || cursorAction == MoveDown) && candidate != current && current.isValid() &&
        candidate.isValid() && count > 0 && visualRect(candidate).x() != visualRect(current).x()) {
        const QRect from = visualRect(current);
        const int x = (from.left() + from.right()) / 2;
        if (cursorAction == MoveDown) {
            const int limit = visualRect(viewModel->index(count - 1, modelColumn(), rootIndex())).bottom();
            for (int y = from.bottom() + 1; y < limit; y += kProbeStep) {
                const QModelIndex hit = indexAt(QPoint(x, y));
                if (hit != current && isSelectableRow(hit))
                    return hit;
            }
        } else {
            const int limit = visualRect(viewModel->index(0, modelColumn(), rootIndex())).top();
            for (int y = from.top() - 1; y > limit; y -= kProbeStep) {
                const QModelIndex hit = indexAt(QPoint(x, y));
                if (hit != current && isSelectableRow(hit))
                    return hit;
            }
        }
    }

    // Qt's candidate may be a date header (Home: the first row always is),
    // a photo being processed or a photo of a folded day; the first two
    // would leave the key without effect, the last would make a photo the
    // user cannot see current and select it alone. The current photo itself
    // may be off screen, its day folded under it, where Qt finds no sensible
    // way on. Go on in the key's direction to a photo on screen.
    const auto onScreen = [&](const QModelIndex& index) {
        return index.isValid() &&
               navigableRow(viewModel, index.row(), 1, modelColumn(), rootIndex()) == index;
    };
    const bool currentOffScreen = current.isValid() && !onScreen(current);
    if ((candidate.isValid() && !onScreen(candidate)) || currentOffScreen) {
        int from = candidate.row();
        bool forward = true;
        if (cursorAction == MoveEnd) {
            from = count - 1;
            forward = false;
        } else if (cursorAction == MoveHome) {
            from = 0;
        } else if (currentOffScreen || candidate == current) {
            from = current.row();
            forward = cursorAction == MoveDown || cursorAction == MoveRight || cursorAction == MoveNext ||
                      cursorAction == MovePageDown;
        } else {
            forward = !current.isValid() || candidate.row() > current.row();
        }
        QModelIndex next = navigableRow(viewModel, from, forward ? 1 : -1, modelColumn(), rootIndex());
        // From a photo off screen with nothing further that way, the
        // nearest photo on screen the other way.
        if (!next.isValid() && currentOffScreen)
            next = navigableRow(viewModel, from, forward ? -1 : 1, modelColumn(), rootIndex());
        return next.isValid() ? next : current;
    }
    return candidate;
}

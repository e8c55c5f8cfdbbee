/*
 * Shows the rows of a model in one horizontal strip and keeps three things in step: the selection,
 * the side margins and the photo in view. setModel() installs the model and the controller
 * together and wires the model's row and layout signals to centerView() and syncSelection(). The
 * selection flows one way, from the controller into the view; a click is only emitted as a signal
 * and selects nothing here. Work skipped while the strip is hidden is made up for in showEvent().
 */
#include "modules/qvStandalone/FilePreview/FilmStripWidget.h"

#include "modules/qvStandalone/FilePreview/FilmStripView.h"
#include "modules/qvStandalone/fileModelView/controllers/IFileDataModelControllerInterface.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/Singleton.h>

#include <QHBoxLayout>
#include <QItemSelection>
#include <QSet>

using ORVO_Lumetrav1::CDelayedCall;

namespace {
constexpr const char* kSource = "modules/qvStandalone/FilePreview/FilmStripWidget";
constexpr int kNoSelectionModelLine = 97;
constexpr int kNoModelLine = 140;
constexpr int kNoCurrentSelectionModelLine = 141;
} // namespace

CFilmStripWidget::CFilmStripWidget(QWidget* parent) : QWidget(parent)
{
    m_view = new CFilmStripView(this);
    connect(m_view, &CFilmStripView::clicked, this, &CFilmStripWidget::onItemClicked);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
}

// An empty model has no index (0, 0), so the size hint is an invalid QSize and the result is -1,
// not 0. Callers must take any value of 0 or below as "not known yet".
int CFilmStripWidget::cellWidth() const
{
    QAbstractItemModel* model = m_view->model();
    if (!model)
        return 0;
    return model->index(0, 0).data(Qt::SizeHintRole).toSize().width();
}

void CFilmStripWidget::setModel(QAbstractItemModel* model, IFileDataModelControllerInterface* controller)
{
    bool modelChanged = false;
    if (model != m_view->model()) {
        // The old model may live on after the switch, and its signals would go on moving a strip
        // that no longer shows it. Only connections that end at this widget are cut.
        if (m_view->model())
            disconnect(m_view->model(), nullptr, this, nullptr);
        // The view makes a new selection model for each model and leaves the old one behind, still
        // listening to its model; one is made per preview visit.
        QItemSelectionModel* oldSelection = m_view->selectionModel();
        m_view->setModel(model);
        // Deleted only after the switch, when the view has stopped using it. On the first call
        // there may be none, and deleting null does nothing.
        delete oldSelection;
        if (model) {
            connect(model, &QAbstractItemModel::rowsRemoved, this, &CFilmStripWidget::centerView);
            connect(model, &QAbstractItemModel::rowsInserted, this, &CFilmStripWidget::centerView);
            // Photos merged in many places come as one reordering.
            connect(model, &QAbstractItemModel::layoutChanged, this, &CFilmStripWidget::centerView);
            // Qt carries a selection across a reordering only for enabled
            // rows, and a photo being processed is not enabled.
            connect(model, &QAbstractItemModel::layoutChanged, this, &CFilmStripWidget::syncSelection);
            // May be -1 while the model is empty; centerView() then measures again once rows have
            // arrived.
            m_itemWidth = cellWidth();
        } else {
            m_itemWidth = 0;
        }
        modelChanged = true;
    }
    // The model has to be in place by now, because syncSelection() looks for the controller's
    // items among the rows of the view's model. With neither model nor controller changed, the
    // call ends without touching the margins or the scroll position.
    if (controller != m_controller) {
        m_controller = controller;
        syncSelection();
    } else if (!modelChanged) {
        return;
    }
    if (m_view->model())
        centerView();
}

void CFilmStripWidget::syncSelection()
{
    QAbstractItemModel* model = m_view->model();
    // A hidden strip does no selection work, however often the model is reordered; showEvent()
    // calls this again.
    if (!m_controller || !isVisible() || !model)
        return;
    QItemSelectionModel* selection = m_view->selectionModel();
    ORVO_ASSERT(selection, kSource, kNoSelectionModelLine, nullptr);
    if (!selection)
        return;
    // Clears the selected rows but leaves the current index, which marks the photo on show, as it
    // is.
    selection->clearSelection();
    const QList<CAbstractFileItemPtr> selected = m_controller->selectedItems();
    if (selected.isEmpty())
        return;
    // Raw pointers are enough here, as the list above holds the items for the whole call. Items
    // are taken out as their rows are found, so an empty set means the rest of the model need not
    // be read.
    QSet<const CAbstractFileItem*> pending;
    pending.reserve(selected.size());
    for (const CAbstractFileItemPtr& item : selected)
        pending.insert(item.data());
    // One range per run of selected rows: this runs at every reordering too,
    // with thousands of photos selected.
    QItemSelection merged;
    int runStart = -1;
    const int rows = model->rowCount();
    // The extra pass at row == rows closes a run that reaches the last row. With 6 rows and 2, 3
    // and 5 selected, row 4 closes the range 2 to 3 and the pass at 6 closes 5 to 5.
    for (int row = 0; row <= rows; ++row) {
        bool isSelected = false;
        if (row < rows && !pending.isEmpty()) {
            const CAbstractFileItemPtr item =
                model->index(row, 0).data(FileItemRole).value<CAbstractFileItemPtr>();
            // remove() succeeds once per item, so an item found in two rows selects only the
            // first.
            isSelected = item && pending.remove(item.data());
        }
        if (isSelected && runStart < 0)
            runStart = row;
        if (!isSelected && runStart >= 0) {
            merged.append(QItemSelectionRange(model->index(runStart, 0), model->index(row - 1, 0)));
            runStart = -1;
        }
        // Tested after the run was closed; leaving the loop earlier would lose the last range.
        if (!isSelected && pending.isEmpty())
            break;
    }
    if (!merged.isEmpty())
        selection->select(merged, QItemSelectionModel::Select);
}

void CFilmStripWidget::centerView()
{
    // The method is named here by a string, so renaming it means changing this text too.
    Singleton<CDelayedCall>::instance()->discard(this, "centerView");
    int total = 0;
    if (QAbstractItemModel* model = m_view->model()) {
        // Measured once and kept until another model is set; only an unknown width is asked for
        // again.
        if (m_itemWidth <= 0)
            m_itemWidth = std::max(0, cellWidth());
        total = model->rowCount() * m_itemWidth;
    }
    // A strip 1000 wide with 6 cells of 100 gets a margin of 200 on each side. With 12 cells the
    // result is -100, which becomes 0, and the row scrolls instead.
    int margin = (width() - total) / 2;
    if (margin <= 0)
        margin = 0;
    m_view->setRowMargins(margin);
    // The photo on show stays in view, unless the user moved the row to look
    // further along.
    const QModelIndex current = m_view->currentIndex();
    if (current.isValid() && !m_view->isScrolledByHand())
        m_view->scrollTo(current, QAbstractItemView::EnsureVisible);
}

// Makes the first row holding the item current and scrolls to it. An item the model does not hold
// changes nothing, neither the current row nor the scroll position.
void CFilmStripWidget::setCurrentItem(const CAbstractFileItemPtr& item)
{
    QAbstractItemModel* model = m_view->model();
    ORVO_ASSERT(model, kSource, kNoModelLine, nullptr);
    if (!model)
        return;
    ORVO_ASSERT(m_view->selectionModel(), kSource, kNoCurrentSelectionModelLine, nullptr);
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (index.data(FileItemRole).value<CAbstractFileItemPtr>() != item)
            continue;
        // The neighbours are scrolled to as well, so that the photos before and after can be seen
        // and clicked. At either end of the row the missing neighbour is left out.
        if (row - 1 >= 0)
            m_view->scrollTo(model->index(row - 1, 0), QAbstractItemView::EnsureVisible);
        m_view->scrollTo(index, QAbstractItemView::EnsureVisible);
        if (row + 1 < model->rowCount())
            m_view->scrollTo(model->index(row + 1, 0), QAbstractItemView::EnsureVisible);
        // NoUpdate moves the current index alone; the selected rows stay as syncSelection() set
        // them.
        if (m_view->selectionModel())
            m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        // From here on centerView() follows the current photo again, even if the user had moved
        // the row before.
        m_view->forgetHandScrolling();
        return;
    }
}

void CFilmStripWidget::onItemClicked(QModelIndex index, bool selRegClicked)
{
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || !index.model())
        return;
    const CAbstractFileItemPtr item = index.data(FileItemRole).value<CAbstractFileItemPtr>();
    if (item)
        emit itemClicked(item, selRegClicked);
}

void CFilmStripWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    centerView();
}

void CFilmStripWidget::showEvent(QShowEvent* event)
{
    // Qt already counts the widget as visible at this point, so syncSelection() does not turn back
    // at its visibility test.
    QWidget::showEvent(event);
    centerView();
    syncSelection();
}

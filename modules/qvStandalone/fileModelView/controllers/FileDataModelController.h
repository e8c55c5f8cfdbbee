#pragma once

#include "modules/qvStandalone/fileModelView/controllers/FileDataSelectionInfoProvider.h"
#include "modules/qvStandalone/fileModelView/controllers/IFileDataModelControllerInterface.h"

#include <QObject>
#include <QPointer>
#include <QRect>

class CFileDataModel;
class CFileDataModelProxy;
class CFileDataModelProxyFilter;
class CFilmStripModelProxyFilter;
class CFilesCollectionList;
class IProcessManager;
class QAbstractItemDelegate;
class QAbstractItemView;

namespace ORVO_Lumetrav1 {
class ProgressPainter;
}

/// The controller of one thumbnail browser: builds the model stack under a
/// grid view, turns the grid's gestures into previews, menus and drags,
/// keeps the selection consistent with filtering and processing, lays the
/// grid out and switches thumbnail loading on and off.
class CFileDataModelController : public QObject, public IFileDataModelControllerInterface
{
    Q_OBJECT
public:
    /// `model` and `delegate` may be null: the controller then makes its own.
    CFileDataModelController(IProcessManager* processManager, QAbstractItemView* view, CFileDataModel* model,
                             QAbstractItemDelegate* delegate, QObject* parent);
    ~CFileDataModelController() override;

    virtual bool noItemMatchesFilter() const;
    virtual void retranslateStaticTexts() = 0;
    virtual void retranslate() = 0;

    void installViewInto(QWidget* container);
    CFilesCollectionList* filesCollection() const;
    void deselectItems(const QList<CAbstractFileItemPtr>& items);
    CFilmStripModelProxyFilter* filmStripFilter();
    QModelIndex indexOfFile(const QFileInfo& file) const;
    QModelIndex mapToView(const QModelIndex& modelIndex) const;

    QAbstractItemView* view() const { return m_view; }
    CFileDataModel* dataModel() const { return m_model; }
    CFileDataModelProxy* headerProxy() const { return m_headerProxy; }
    CFileDataModelProxyFilter* viewFilter() const { return m_viewFilter; }

    // IControllerTypeInterface
    QModelIndex indexOfItem(const CAbstractFileItemPtr& item) const override;
    // ISelectionInterface
    QAbstractItemModel* model() const override;
    bool hasSelection() const override;
    bool isEmpty() const override;
    int itemCount() const override;
    int selectedItemCount() const override;
    void toggleSelectAll() override;
    bool hasExistingSelectedFile() const override;
    bool displayFileExists(const CAbstractFileItemPtr& item) const override;
    bool isScanning() const override;
    QModelIndexList selectedIndexes() const override;
    QList<CAbstractFileItemPtr> selectedItems() const override;
    bool isSelected(const QModelIndex& index) const override;
    bool setSelected(bool select, const QModelIndex& index) override;
    bool isSelectable(const QModelIndex& index) const override;
    // IPreviewInterface
    QStringList selectedFilePaths(bool firstOnly, SelectedFileCounts* counts) const override;
    ContextMenuRole showContextMenu(const ContextMenuRequest& request) override;
    QModelIndex nextItemIndex(const QModelIndex& index) const override;
    QModelIndex previousItemIndex(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index) override;
    QModelIndex indexAtOrBeforeDate(qint64 msecsSinceEpoch) const override;
    QModelIndex indexAtOrAfterDate(qint64 msecsSinceEpoch) const override;
    // IFileDataModelControllerInterface
    bool anySelectedSourceFileExists() const override;
    bool sourceFileExists(const CAbstractFileItemPtr& item) const override;
    QList<QList<QFileInfo>> filesForTransfer(QPixmap* firstThumbnail, SelectionTransferCounts* counts,
                                             const QModelIndexList& indexes) const override;
    void setThumbnailProcessingAllowed(bool allowed) override;
    bool isItemSelected(const CAbstractFileItemPtr& item) const override;

    /// The enlarge box of a cell whose visual rectangle is `rVisual`.
    static QRect enlargeBoxRect(const QRect& rVisual);

signals:
    void scanStarting();
    void scanWasFinished();
    void selectionChanged();
    void previewRequested(QModelIndex ndx, IPreviewInterface::PreviewTrigger trigger, bool bForceSplitMode);
    void startDragActionRequired();
    void copyFilesToClipboardRequired(QString method);
    void processContextMenuAction(IPreviewInterface::ContextMenuRole role, QModelIndex index,
                                  CFileDataSelectionInfoProvider::ExtendedDetailedInfoMap selInfo);
    void someThumbnailsWereRemoved();

public slots:
    void selectAll(bool select) override;
    void selectAll();
    void setFilter(QueueBrowser::FilterTypes filter) override;
    void removeSelectedItems();
    virtual bool clearContent(bool bForce);
    bool clearContent();
    void onViewItemLeftClick(QRect rVisual, QPoint eventPos, bool& clickWasProcessedInSlot);
    void onViewItemRightClick(QPoint eventPos);
    void onViewItemMenuKey(QPoint eventPos);
    void onItemDoubleClick(QPoint eventPos);
    void updateModelItemSizeHint(int viewWidth, int viewHight);
    void updateModelItemSizeHint(int viewWidth);
    void updateModelItemSizeHint();
    virtual void onModelScaningStarted();
    virtual void onModelScaningFinished();
    void delayedRelayoutModelSizeHint();
    void onClearSelectionRequest();
    void onSelectionChanged();
    void onThumbnailsInserted(QModelIndex parent, int first, int last);
    void onThumbnailsRemoved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// Sets the view's scan state when it is a browser grid.
    void setViewScanState(int state);
    void scheduleRelayout(int ms);
    void scheduleHeaderRefresh(int ms);
    void invalidateFilters();

    IProcessManager* m_processManager;
    bool m_viewPlaced = false;
    CFileDataModel* m_model = nullptr;
    CFileDataModelProxy* m_headerProxy = nullptr;
    CFileDataModelProxyFilter* m_viewFilter = nullptr;
    QPointer<CFilmStripModelProxyFilter> m_filmStripFilter;
    QAbstractItemView* m_view;
    QPointer<ORVO_Lumetrav1::ProgressPainter> m_progressPainter;

private:
    /// The view model's rows that carry an item, in row order.
    QList<int> itemRows() const;
    /// The nearest item row from `index` in the direction of `step` (1 or
    /// -1), header rows skipped; invalid past either end.
    QModelIndex neighbourItemIndex(const QModelIndex& index, int step) const;
    /// The path of the file the item shows.
    QString displayPath(const CAbstractFileItemPtr& item) const;
    void applyThumbnailFlag(int flag, bool on);
    /// Selects the enabled photo at `eventPos` (viewport) and opens its menu at `globalPos`.
    void openItemMenu(QPoint eventPos, QPoint globalPos);
};

#pragma once

#include "modules/qvStandalone/commonUiControls/ThumbnailsView.h"

#include <QPersistentModelIndex>
#include <QPoint>
#include <QPointer>

class QShortcut;

/// Scan state of a browser grid; only its empty-view screen depends on it.
enum ViewScanState
{
    NotScanned = 0,
    Scanning = 1,
    Scanned = 2,
};

/// The browser's thumbnail grid: photo cells under date headers. It selects,
/// opens and drags nothing itself; it turns mouse gestures into signals for
/// its controller, applies a click as a selection toggle, folds date groups
/// from their headers and keeps each header's all-selected mark current.
class CFileDataModelView : public CThumbnailsView
{
    Q_OBJECT
public:
    CFileDataModelView();
    ~CFileDataModelView() override;

    /// While a filter is active an empty grid says that nothing matches.
    void setFilterActive(bool active);
    bool isFilterActive() const { return m_filterActive; }
    int scanState() const { return m_scanState; }

    virtual void resetScanStateIfEmpty();
    virtual void trackEmptyScreenCursor(const QPoint& pos) = 0;
    virtual void emptyScreenClicked(const QPoint& pos) = 0;
    virtual void paintEmptyScreen();
    virtual void setScanState(int state);

    void setModel(QAbstractItemModel* model) override;
    void reset() override;

public slots:
    /// Every row, the photos of folded days included.
    void selectAll() override;

signals:
    /// A left press on an enabled row. A slot that consumes the click sets
    /// `clickWasProcessedInSlot`; it must be connected directly.
    void itemLeftClick(QRect rVisual, QPoint eventPos, bool& clickWasProcessedInSlot);
    void itemRightClick(QPoint eventPos);
    /// The menu key or Shift+F10 on the current photo, at `eventPos` in the viewport.
    void itemMenuKey(QPoint eventPos);
    void itemDoubleClick(QPoint eventPos);
    void clearSelectionRequest();
    void startDragAction();
    void headerToggled();

public slots:
    void onNotifyAboutScanStarted();
    void onNotifyAboutScanFinished();
    void updateHeaderSelectionForAll();
    void onResizeTimer();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QVector<int>& roles = QVector<int>()) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private:
    bool isHeaderRow(const QModelIndex& index) const;
    /// The item rows of the header's group.
    QModelIndexList groupRows(const QModelIndex& header) const;
    void onHeaderClicked(const QModelIndex& header);
    /// Hides the photos of folded days among rows `first` to `last`, and
    /// shows the others; from a header in that range on to the end of its day.
    void hideFoldedPhotos(int first, int last);
    void hideAllFoldedPhotos();
    /// Asks for the current photo's menu, on the photo; nothing on a header.
    void openCurrentItemMenu();

    QPointer<QShortcut> m_selectAllShortcut;
    QPersistentModelIndex m_resizeAnchor;
    QPoint m_pressPosition;
    bool m_clickHandled = false;
    bool m_doubleClickPending = false;
    int m_scanState = NotScanned;
    bool m_filterActive = false;
};

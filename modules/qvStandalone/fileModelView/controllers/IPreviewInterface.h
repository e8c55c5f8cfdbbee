#pragma once

#include "modules/qvStandalone/fileModelView/controllers/ISelectionInterface.h"

#include <QMetaType>
#include <QPoint>
#include <QStringList>

/// The row a context menu is opened for, and where.
struct ContextMenuRequest
{
    QModelIndex index;
    QPoint globalPos;
    /// The before/after comparison is on screen already.
    bool comparisonShown = false;
};

/// Counts given back by IPreviewInterface::selectedFilePaths.
struct SelectedFileCounts
{
    int selectedCount = 0;
    int existingCount = 0;
};

/// What the preview page and the film strip need of a browser.
class IPreviewInterface : public ISelectionInterface
{
public:
    /// Why a preview is opened.
    enum PreviewTrigger
    {
        ResultsAfterProcessing = 0,
        CompareFromContextMenu = 1,
        FromBrowser = 2,
        NavigationInPreview = 3,
    };

    /// The action of a context-menu entry.
    enum ContextMenuRole
    {
        NoAction = 0,
        ExportToApplication = 5,
        DisplayInExplorer = 6,
        CopyToClipboard = 7,
        ProcessPhotos = 8,
        CompareResults = 9,
        RemovePhotos = 11,
    };

    /// Existing shown files of the selection, in row order; with `firstOnly`
    /// the walk stops at the first one. `counts` may be null.
    virtual QStringList selectedFilePaths(bool firstOnly, SelectedFileCounts* counts) const = 0;
    /// The chosen entry's role; NoAction when nothing was chosen or no menu
    /// could open.
    virtual ContextMenuRole showContextMenu(const ContextMenuRequest& request) = 0;
    virtual QModelIndex nextItemIndex(const QModelIndex& index) const = 0;
    virtual QModelIndex previousItemIndex(const QModelIndex& index) const = 0;
    virtual void scrollTo(const QModelIndex& index) = 0;
    /// The photo row whose date is the latest not after `msecsSinceEpoch`,
    /// dates counted by their clock (captureClockMSecs), as the grid orders
    /// them.
    virtual QModelIndex indexAtOrBeforeDate(qint64 msecsSinceEpoch) const = 0;
    /// The photo row whose date is the earliest not before `msecsSinceEpoch`,
    /// counted likewise.
    virtual QModelIndex indexAtOrAfterDate(qint64 msecsSinceEpoch) const = 0;
};

Q_DECLARE_METATYPE(IPreviewInterface::PreviewTrigger)
Q_DECLARE_METATYPE(IPreviewInterface::ContextMenuRole)

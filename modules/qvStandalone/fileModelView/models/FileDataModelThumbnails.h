#pragma once

#include <QObject>
#include <QPixmap>
#include <QStringList>

class CFileItem;

/// What the list model asks of the thumbnail side: the picture of a row, its
/// load and fade-in state, and the cancelling and forgetting of thumbnails
/// when rows are hidden, changed, removed or cleared. The model works without
/// one (no decorations); the thumbnails manager is plugged in through it.
class IFileDataModelThumbnails : public QObject
{
    Q_OBJECT
public:
    /// Stop flags of cancelPendingRequests.
    enum StopFlag
    {
        StopCancel = 1,  ///< drop queued tasks and cancel the running one
        StopAndWait = 2, ///< with StopCancel: also wait until idle
    };

    using QObject::QObject;

    /// The pixmap to show now for a row of the collection's visible list; may
    /// queue loading and start the row's fade-in.
    virtual QPixmap thumbnailForRow(int row) = 0;
    /// ThumbnailLoadState of the item's cached thumbnail (1 when none).
    virtual int thumbnailState(const CFileItem* item) const = 0;
    /// Current value of the item's fade-in, 1.0 when none runs.
    virtual double animationValue(const CFileItem* item) const = 0;
    /// AnimationState: 1 when the row became visible, 0 when hidden.
    virtual void setAnimationState(CFileItem* item, int state) = 0;
    /// Cancels the queued loads of the given item keys, or of all items when
    /// `keys` is empty.
    virtual void cancelPendingRequests(const QStringList& keys, int stopFlags) = 0;
    /// Forgets everything about an item leaving the model.
    virtual void removeItem(CFileItem* item, bool eraseFromDiskCache) = 0;
    /// The item's current buddy changed: its cached picture is outdated.
    virtual void refreshItem(CFileItem* item) = 0;
    /// Stops every fade-in and empties the memory caches.
    virtual void clearCaches() = 0;
    /// ThumbnailQueryFlags.
    virtual int processingPermissions() const = 0;
    virtual bool setProcessingPermissions(int flags, int stopFlags, bool emitSignal) = 0;

signals:
    /// The picture of this row of the visible list changed.
    void pixmapLoaded(int nLineIndex);
    void processingPermissionsHasChanged();
};

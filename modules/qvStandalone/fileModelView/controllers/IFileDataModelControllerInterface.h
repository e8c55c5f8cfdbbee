#pragma once

#include "modules/qvStandalone/fileModelView/controllers/IDeleteInterface.h"
#include "modules/qvStandalone/fileModelView/controllers/IPreviewInterface.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModelProxyFilter.h"

#include <QFileInfo>
#include <QList>
#include <QPixmap>

/// Counts of a transfer of files to another program (drag or clipboard).
struct SelectionTransferCounts
{
    /// Set by the caller: the browser tab named in the statistics.
    int tab = 0;
    /// Set by the caller: the preview page is on screen.
    bool previewShown = false;
    int itemCount = 0;
    int sourcesWithoutBuddy = 0;
    int processedOutputs = 0;
    int sourcesWithBuddy = 0;
};

/// The full view of a browser controller, held by the main window, the
/// preview, the film strip, the context menu, the selection information and
/// the drag and clipboard helpers.
class IFileDataModelControllerInterface : public IPreviewInterface, public IDeleteInterface
{
public:
    virtual bool anySelectedSourceFileExists() const = 0;
    virtual bool sourceFileExists(const CAbstractFileItemPtr& item) const = 0;
    virtual void setFilter(QueueBrowser::FilterTypes filter) = 0;
    /// One list per row with an existing file: the shown file, then the
    /// original. Rows are `indexes`, or the selection when it is empty.
    /// Empty while scanning or processing. Both out-pointers may be null.
    virtual QList<QList<QFileInfo>> filesForTransfer(QPixmap* firstThumbnail, SelectionTransferCounts* counts,
                                                     const QModelIndexList& indexes) const = 0;
    virtual void setThumbnailProcessingAllowed(bool allowed) = 0;
    virtual bool isItemSelected(const CAbstractFileItemPtr& item) const = 0;
};

// Usage: gridViewer <folder> [screenshot.png]
// Shows the browser grid over the folder's files (one level): date headers,
// the grid delegate, thumbnails as they load. To look at the cell states, the
// first photo is marked processed, the second as failed, and the third and
// fourth are selected. With a file name, the window is grabbed into it once
// the thumbnails are in, and the program ends.

#include "modules/qvStandalone/common/FilesListSource.h"
#include "modules/qvStandalone/fileModelView/core/FileItemAttributesProvider.h"
#include "modules/qvStandalone/fileModelView/delegates/LocalDriveModelDelegate.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModelProxy.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModelProxyFilter.h"
#include "modules/qvStandalone/fileModelView/views/FileDataModelView.h"
#include "modules/qvStandalone/fileModelView/views/FileDataModelViewSelectionModel.h"
#include "modules/qvStandalone/mainWindow/tasks/CachedImageInfo.h"

#include <OrvoCorrectionEngine/Engine.h>

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

namespace {
// A grid without rows hands cursor moves and clicks to these two hooks; the viewer has no empty
// screen to show, so both drop them.
class Grid : public CFileDataModelView
{
public:
    void trackEmptyScreenCursor(const QPoint&) override {}
    void emptyScreenClicked(const QPoint&) override {}
};

// Borrows the item: the smart pointer it is read from is a temporary, so the result is good only
// while something else, such as the model, holds the item. The cast is unchecked and the row must
// exist, which is why callers test rowCount() first.
CFileItem* itemAt(QAbstractItemModel& model, int row)
{
    return static_cast<CFileItem*>(
        model.index(row, 0).data(FileItemRole).value<CAbstractFileItemPtr>().data());
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: gridViewer <folder> [screenshot.png]\n");
        return 2;
    }
    if (!Orvo::Engine::Initialize(Orvo::Engine::Configuration()))
        return 1;
    qRegisterMetaType<CAbstractFileItemPtr>("CAbstractFileItemPtr");
    CachedImageInfo::registerMetaType();

    CFileDataModel model(new CFileItemAttributesProvider(nullptr));
    CFileDataModelProxy dates;
    dates.setSourceModel(&model);
    CFileDataModelProxyFilter filter(true);
    filter.setSourceModel(&dates);

    Grid grid;
    grid.setModel(&filter);
    // Has to follow setModel(), which gives the view a fresh default selection model and would
    // replace this one.
    grid.setSelectionModel(new CFileDataModelViewSelectionModel(&filter));
    auto* delegate = new CLocalDriveModelDelegate;
    // setItemDelegate() does not take ownership; as a child of the grid, the delegate is deleted
    // with it.
    delegate->setParent(&grid);
    grid.setItemDelegate(delegate);
    grid.setWindowTitle(QStringLiteral("Browser grid"));
    grid.setStyleSheet(QStringLiteral("QListView { background: #151515; }"));
    grid.resize(1100, 760);
    grid.show();

    const QString shot = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    // Connected before the source is added, so the end of the scan cannot be missed. The locals
    // captured by reference live until exec() returns.
    QObject::connect(&model, &CFileDataModel::scanningWasFinished, &grid, [&] {
        dates.setSizeHints(grid.viewport()->width(), 206);
        if (model.rowCount() > 0)
            itemAt(model, 0)->setAttribute(faProcessedPath, itemAt(model, 0)->sourcePath(), true);
        if (model.rowCount() > 0)
            itemAt(model, 0)->setProcessingStatus(ItemProcessed);
        if (model.rowCount() > 1)
            itemAt(model, 1)->setErrorCode(6);
        // These are rows of the filter, where date headers count too, while the rows marked above
        // belong to the source model, which has photos only. With row 0 a header, row 3 is the
        // third photo if the first day has that many.
        for (int row : {3, 4}) {
            if (row < filter.rowCount())
                grid.selectionModel()->select(filter.index(row, 0), QItemSelectionModel::Select);
        }
        grid.updateHeaderSelectionForAll();
        if (!shot.isEmpty()) {
            // The wait is a fixed six seconds, counted from the end of the scan.
            QTimer::singleShot(6000, &grid, [&] {
                grid.grab().save(shot);
                app.quit();
            });
        }
    });
    QFileInfoList files;
    for (const QFileInfo& file : QDir(QString::fromLocal8Bit(argv[1])).entryInfoList(QDir::Files, QDir::Name))
        files << file;
    model.addFilesSource(new CFilesListSource(files));
    return app.exec();
}

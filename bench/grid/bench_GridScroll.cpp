// Usage: bench_GridScroll [count] [step]   (defaults: 10000 items, 60 px)
// Builds `count` photo items (small camera raws, hard-linked) spread over a
// year of capture days, shows them in the browser grid (date headers,
// 206-pixel cells, the grid delegate, visibility reports, thumbnails loading
// as rows come into view) and scrolls from the top to the bottom one step per
// frame, painting each frame. Prints frames per second and the longest frame
// (the longest stall of the GUI thread), next to a plain QListView with Qt's
// own delegate over the same model stack as the floor to compare with.

#include "modules/qvStandalone/fileModelView/core/FileItemAttributesProvider.h"
#include "modules/qvStandalone/fileModelView/delegates/LocalDriveModelDelegate.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModelProxy.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModelProxyFilter.h"
#include "modules/qvStandalone/fileModelView/views/FileDataModelView.h"
#include "modules/qvStandalone/fileModelView/views/FileDataModelViewSelectionModel.h"

#include "modules/qvStandalone/mainWindow/tasks/CachedImageInfo.h"

#include "bench/LinkedPhotos.h"
#include "tests/support/ProgramStart.h"

#include "tests/support/TestMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QMetaObject>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTemporaryDir>

#include <cstdio>

namespace {

class Grid : public CFileDataModelView
{
public:
    void trackEmptyScreenCursor(const QPoint&) override {}
    void emptyScreenClicked(const QPoint&) override {}
};

struct Result
{
    int frames = 0;
    double fps = 0.0;
    double longestMs = 0.0;
};

Result scroll(QAbstractItemView* view, int step)
{
    Result result;
    QScrollBar* bar = view->verticalScrollBar();
    QElapsedTimer total;
    QElapsedTimer frame;
    total.start();
    for (int value = 0;; value += step) {
        frame.start();
        bar->setValue(qMin(value, bar->maximum()));
        view->viewport()->repaint();
        QCoreApplication::processEvents();
        result.longestMs = qMax(result.longestMs, frame.nsecsElapsed() / 1e6);
        ++result.frames;
        if (value >= bar->maximum())
            break;
    }
    result.fps = result.frames / (total.nsecsElapsed() / 1e9);
    return result;
}

bool run(int count, int step)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return false;
    CFileDataModel model(new CFileItemAttributesProvider(nullptr));
    CFileDataModelProxy dates;
    dates.setSourceModel(&model);
    CFileDataModelProxyFilter filter(true);
    filter.setSourceModel(&dates);
    filter.hideKind(ProcessedOutputItem);

    if (!LumBench::addLinkedPhotos(model, QDir(dir.path()), count, QSize(64, 48)))
        return false;
    QMetaObject::invokeMethod(&model, "refreshNewReceivedData", Qt::DirectConnection);
    if (model.rowCount() != count)
        return false;

    const QSize window(1280, 800);
    Grid grid;
    grid.setModel(&filter);
    grid.setSelectionModel(new CFileDataModelViewSelectionModel(&filter));
    auto* delegate = new CLocalDriveModelDelegate;
    delegate->setParent(&grid);
    grid.setItemDelegate(delegate);
    grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid.resize(window);
    grid.show();
    dates.setSizeHints(grid.viewport()->width(), 206);
    grid.doItemsLayout();
    QCoreApplication::processEvents();
    const Result ours = scroll(&grid, step);
    grid.hide();

    QListView plain;
    plain.setModel(&filter);
    plain.setWrapping(true);
    plain.setFlow(QListView::LeftToRight);
    plain.setLayoutMode(QListView::SinglePass);
    plain.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    plain.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    plain.resize(window);
    plain.show();
    plain.doItemsLayout();
    QCoreApplication::processEvents();
    const Result floor = scroll(&plain, step);

    std::printf("%d items, %d rows with headers, %d px per frame, %dx%d window\n", count, filter.rowCount(),
                step, window.width(), window.height());
    std::printf("  browser grid:          %5d frames  %8.1f frames/s  longest frame %7.2f ms\n", ours.frames,
                ours.fps, ours.longestMs);
    std::printf("  QListView (floor):     %5d frames  %8.1f frames/s  longest frame %7.2f ms\n", floor.frames,
                floor.fps, floor.longestMs);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Settings, the module list and the disk cache go to a throw-away profile.
    LumTest::isolateProfile();
    QApplication app(argc, argv);
    if (!LumTest::startEngineAndModules())
        return 1;
    qRegisterMetaType<CAbstractFileItemPtr>("CAbstractFileItemPtr");
    CachedImageInfo::registerMetaType();
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const int step = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 60;
    if (count < 1 || step < 1 || !run(count, step)) {
        std::fprintf(stderr, "benchmark failed\n");
        return 1;
    }
    return 0;
}

// Test-only viewer: the preview page over a folder of photos, for looking at
// it by eye. Opens the first processed photo in the split view, or, with
// "toggle", in the single view holding the original.
//   previewPageDemo FOLDER [split|toggle|single] [width height]
#include "modules/qvStandalone/FilePreview/FilePreviewContainer.h"
#include "modules/qvStandalone/FilePreview/FilmStripWidget.h"
#include "modules/qvStandalone/FilePreview/gestures/PreviewGestureManager.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"
#include "modules/qvStandalone/localBrowser/LocalDriveController.h"
#include "modules/qvStandalone/mainWindow/tasks/CachedImageInfo.h"
#include "modules/qvStandalone/processManager/IProcessManager.h"

#include <OrvoCorrectionEngine/Engine.h>

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>

namespace {
// Shows the full preview page over a real browser controller fed with one folder's files, with a
// process manager that reports itself idle. Queuing the files starts a scan, and the page opens
// from the handler for the scan's end, once there are rows to choose from. The controller serves
// as the film strip's source and as the page's preview interface, so it has to outlive the page.
class IdleProcessManager : public IProcessManager
{
public:
    bool isProcessingInprogress() override { return false; }
    bool isOptimizingInProgress() override { return false; }
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: previewPageDemo FOLDER [split|toggle|single] [width height]\n");
        return 2;
    }
    const QString mode = args.value(2, QStringLiteral("split"));
    QFile style(QStringLiteral(":/qss/win.qss"));
    if (style.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(style.readAll()));
    Orvo::Engine::Initialize(Orvo::Engine::Configuration());
    qRegisterMetaType<CAbstractFileItemPtr>("CAbstractFileItemPtr");
    CachedImageInfo::registerMetaType();

    // Declaration order matters: locals are destroyed in reverse, so the page goes before the
    // controller it points to, and the controller before its manager.
    IdleProcessManager manager;
    CLocalDriveController controller(&manager, nullptr);
    FilePreviewContainer page;
    page.setStyleSheet(QStringLiteral("FilePreviewContainer, #previewContainer { background: #1e1e1e; }"
                                      "#wFilePreviewBottomPanel, #filmStripContainer { background: #262626; }"
                                      "QLabel { color: #d0d0d0; font-family: Roboto; font-size: 12px; }"));
    page.resize(args.value(3, QStringLiteral("1280")).toInt(), args.value(4, QStringLiteral("800")).toInt());
    page.filmStrip()->setModel(controller.filmStripFilter(), &controller);
    page.setPreviewInterface(&controller);

    QList<QFileInfo> files;
    QDirIterator it(args.at(1), QDir::Files);
    while (it.hasNext())
        files << QFileInfo(it.next());
    // Connected before the files are queued, so the end of the scan cannot be missed.
    QObject::connect(&controller, &CFileDataModelController::scanWasFinished, &page, [&] {
        QModelIndex chosen;
        // Stops at the first match in model order. A row without a status reads as 0 and is passed
        // over.
        for (int row = 0; row < controller.model()->rowCount() && !chosen.isValid(); ++row) {
            const QModelIndex index = controller.model()->index(row, 0);
            if (index.data(ProcessingStatusRole).toInt() == 2)
                chosen = index;
        }
        // With no processed photo, steps on from row 0, which may be a header and not a photo. The
        // split requested below does not take for an unprocessed photo.
        if (!chosen.isValid())
            chosen = controller.nextItemIndex(controller.model()->index(0, 0));
        controller.setSelected(true, chosen);
        page.setSelectionText(QStringLiteral("1 of %1 selected").arg(controller.itemCount()));
        page.showPreview(chosen, IPreviewInterface::ResultsAfterProcessing, mode == QLatin1String("split"));
        page.show();
        page.gestureManager()->setEnabled(true);
        // Nothing here ends this comparison, so the original stays up as if the button were held.
        // It is refused when the photo cannot be compared.
        if (mode == QLatin1String("toggle"))
            QTimer::singleShot(6000, &page, [&page] { page.beginSingleViewCompare(1); });
    });
    controller.enqueueFiles(files);
    const int rc = app.exec();
    // Pool tasks may still be running when the event loop ends. They are waited for while the
    // page, controller and manager still exist.
    QThreadPool::globalInstance()->waitForDone();
    return rc;
}

// Usage: localBrowserViewer [folder]
// Shows the local-drive browser in a window: the empty add-photos screen, or,
// with a folder, the scan of its files (one level) with the error box for the
// files that could not be added. For looking at it by eye.

#include "modules/qvStandalone/localBrowser/LocalDriveController.h"
#include "modules/qvStandalone/mainWindow/MimeDataHelpers.h"
#include "modules/qvStandalone/mainWindow/tasks/CachedImageInfo.h"
#include "modules/qvStandalone/processManager/IProcessManager.h"

#include <OrvoCorrectionEngine/Engine.h>

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {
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
    if (!Orvo::Engine::Initialize(Orvo::Engine::Configuration()))
        return 1;
    qRegisterMetaType<CAbstractFileItemPtr>("CAbstractFileItemPtr");
    CachedImageInfo::registerMetaType();

    QWidget window;
    window.setWindowTitle(QStringLiteral("Local drive"));
    window.setStyleSheet(QStringLiteral("background: #151515;"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    IdleProcessManager manager;
    CLocalDriveController controller(&manager, &window);
    controller.installViewInto(&window);
    window.resize(1100, 760);
    window.show();
    if (argc > 1 && QByteArray(argv[1]) == "--add-photos") {
        // The "Add photos" chooser, as the empty grid's button opens it.
        QTimer::singleShot(500, &controller, [&] { controller.onAddFilesRequest(); });
    } else if (argc > 1) {
        QTimer::singleShot(500, &controller, [&] {
            DroppedFiles dropped;
            dropped.add(QFileInfo(QString::fromLocal8Bit(argv[1])));
            controller.addFilesAndFolders(dropped);
        });
    }
    return app.exec();
}

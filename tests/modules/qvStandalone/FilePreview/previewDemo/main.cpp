// Test-only viewer: one preview pane showing an original against its
// processed output, for looking at the split and the single view by eye.
//   previewDemo ORIGINAL PROCESSED [split|single|100] [proportion]
#include "modules/qvStandalone/FilePreview/FilePreviewWidget.h"
#include "modules/qvStandalone/FilePreview/ImagePreviewLoader.h"
#include "modules/qvStandalone/FilePreview/PreviewCompareManager.h"

#include <OrvoCorrectionEngine/Engine.h>

#include <QApplication>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: previewDemo ORIGINAL PROCESSED [split|single|100] [proportion]\n");
        return 2;
    }
    if (!Orvo::Engine::Initialize(Orvo::Engine::Configuration()))
        return 1;
    const QString mode = args.value(3, QStringLiteral("split"));
    const double proportion = args.value(4, QStringLiteral("0.5")).toDouble();

    CFilePreviewWidget pane;
    pane.setWindowTitle(QStringLiteral("Preview"));
    pane.resize(1200, 800);
    pane.setStyleSheet(QStringLiteral("CFilePreviewWidget { background: #151515; }"));
    pane.show();
    pane.activate();
    pane.setBeforeDescription(PreviewCompareManager::beforeDescription());

    auto* after = new ImagePreviewLoader(args[2]);
    QObject::connect(after, &BasePreviewLoader::loadedProcessed, &pane,
                     &CFilePreviewWidget::onProcessedImagePreview);
    auto* before = new OriginalImagePreviewLoader(args[1], args[2]);
    QObject::connect(before, &BasePreviewLoader::loadedOriginal, &pane,
                     &CFilePreviewWidget::setInitialCompareImage);
    int pending = 2;
    auto done = [&] {
        if (--pending)
            return;
        if (mode == QLatin1String("split")) {
            pane.setSplittedMode(true);
            pane.setSplitterProportions(proportion);
        } else if (mode == QLatin1String("100")) {
            pane.set100PercentZoom();
        }
        std::printf("ready\n");
        std::fflush(stdout);
    };
    QObject::connect(after, &ORVO_Lumetrav1::CQRunnableItem::finished, &pane, done);
    QObject::connect(before, &ORVO_Lumetrav1::CQRunnableItem::finished, &pane, done);
    QThreadPool::globalInstance()->start(after, 1);
    QThreadPool::globalInstance()->start(before, 1);
    return app.exec();
}

// Test-only viewer: one preview pane showing an original against its
// processed output, for looking at the split and the single view by eye.
//   previewDemo ORIGINAL PROCESSED [split|single|100] [proportion] [folders of JPEGs or raws for a film
//   strip...]
#include "modules/qvStandalone/FilePreview/FilePreviewWidget.h"
#include "modules/qvStandalone/FilePreview/FilmStripView.h"
#include "modules/qvStandalone/FilePreview/FilmStripWidget.h"
#include "modules/qvStandalone/FilePreview/ImagePreviewLoader.h"
#include "modules/qvStandalone/FilePreview/PreviewCompareManager.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"

#include <OrvoCorrectionEngine/Engine.h>

#include <QApplication>
#include <QDirIterator>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

// Renders two image files on the thread pool and puts the results in one preview pane, with an
// optional film strip under it. Folder thumbnails are made first, on the GUI thread, so the window
// appears once they are all ready. Then one loader delivers the processed picture and the other
// the original, both through signals. The view mode and the strip's marks wait until both loaders
// have finished, and the word "ready" on stdout marks that point.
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
    // Text that is not a number gives 0.0, not the default of 0.5, which applies just when the
    // argument is absent.
    const double proportion = args.value(4, QStringLiteral("0.5")).toDouble();

    // The pane, and under it a film strip of the photos beside the original.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Preview"));
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(QStringLiteral("#151515")));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* panePointer = new CFilePreviewWidget;
    CFilePreviewWidget& pane = *panePointer;
    layout->addWidget(panePointer, 1);
    QStandardItemModel strip;
    QList<CAbstractFileItemPtr> items;
    // Folders start at argument 5, so mode and proportion must be given before them: in
    // "previewDemo a b split 0.5 photos", args[5] is "photos". With fewer arguments the list is
    // empty and no strip is built.
    for (const QString& folder : args.mid(5)) {
        QStringList files;
        QDirIterator it(folder, QDir::Files);
        while (it.hasNext())
            files << it.next();
        // QDirIterator promises no order. Sorting here orders files within a folder, while the
        // folders keep their command-line order.
        files.sort();
        for (const QString& file : files) {
            // JPEGs through Qt, raws through the engine's render.
            QImageReader reader(file);
            reader.setAutoTransform(true);
            QPixmap thumbnail;
            if (reader.format() == "jpeg") {
                // The size is forced whatever the picture's proportions, and applies before the
                // orientation is: a photo stored on its side comes out 108 x 144.
                reader.setScaledSize(QSize(144, 108));
                thumbnail = QPixmap::fromImage(reader.read());
            } else {
                ImagePreviewLoader render(file);
                thumbnail = render.loadPixmap(nullptr);
                if (!thumbnail.isNull())
                    thumbnail = thumbnail.scaled(144, 108, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            }
            // A file that does not render shows the strip's failed-thumbnail cell.
            auto* row = new QStandardItem;
            row->setData(thumbnail, Qt::DecorationRole);
            row->setData(QSize(72, 72), Qt::SizeHintRole);
            row->setData(thumbnail.isNull() ? 6 : 5, ThumbnailStateRole);
            row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            strip.appendRow(row);
        }
    }
    // Stays null when no file was found, which the completion step below has to check.
    CFilmStripWidget* filmStrip = nullptr;
    if (strip.rowCount() > 0) {
        filmStrip = new CFilmStripWidget;
        filmStrip->setFixedHeight(72);
        layout->addWidget(filmStrip);
        filmStrip->setModel(&strip, nullptr);
    }
    window.resize(1200, 800);
    window.show();
    pane.activate();
    pane.setBeforeDescription(PreviewCompareManager::beforeDescription());

    auto* after = new ImagePreviewLoader(args[2]);
    // The demo's own loader hands its results to the pane's slots.
    QObject::connect(
        after, &BasePreviewLoader::loadedProcessed, &window,
        [&pane](QPixmap px, QSize size, QString path) { pane.onProcessedImagePreview(px, size, path); });
    QObject::connect(after, &BasePreviewLoader::previewIsUnavailable, &window,
                     [&pane] { pane.onImageSourceUnavailable(); });
    auto* before = new OriginalImagePreviewLoader(args[1], args[2]);
    QObject::connect(before, &BasePreviewLoader::loadedOriginal, &pane,
                     &CFilePreviewWidget::setInitialCompareImage);
    // Counts unfinished loaders: the first finish takes it from 2 to 1 and returns, the second
    // reaches 0 and goes on. A plain int is enough because the connections below name the pane as
    // context, so both calls run on its thread.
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
        if (filmStrip) {
            // With 5 rows, row 2 becomes current and row 1 joins the selection without clearing
            // it. With 2 or 3 rows both land on row 1.
            filmStrip->view()->setCurrentIndex(strip.index(strip.rowCount() / 2, 0));
            filmStrip->view()->selectionModel()->select(strip.index(1, 0), QItemSelectionModel::Select);
        }
        std::printf("ready\n");
        std::fflush(stdout);
    };
    QObject::connect(after, &ORVO_Lumetrav1::CQRunnableItem::finished, &pane, done);
    QObject::connect(before, &ORVO_Lumetrav1::CQRunnableItem::finished, &pane, done);
    // Started after the connections are in place, since a signal emitted earlier would be lost.
    QThreadPool::globalInstance()->start(after, 1);
    QThreadPool::globalInstance()->start(before, 1);
    return app.exec();
}

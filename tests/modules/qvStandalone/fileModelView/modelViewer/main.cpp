// Usage: fileModelViewer <folder>
// Scans every file below the folder into the list model and shows the
// filtered, date-grouped stack in a plain QListView (icon mode, as the
// browser lays it out), with the two filter-bar
// check boxes and a line of counts.

#include "modules/qvStandalone/common/FilesListSource.h"
#include "modules/qvStandalone/fileModelView/core/FileItemAttributesProvider.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModelProxy.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModelProxyFilter.h"
#include "modules/qvStandalone/mainWindow/tasks/CachedImageInfo.h"

#include <OrvoCorrectionEngine/Engine.h>

#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>
#include <QWidget>

#include <QResizeEvent>
#include <QStyledItemDelegate>

#include <cstdio>

namespace {
/// Draws thumbnails at the view's icon size, whatever their own size.
class ThumbnailDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base class takes the decoration size from the pixmap itself, so the fixed size must be
    // set after its call. The feature check leaves rows without a picture, such as plain text
    // ones, as they are.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->features & QStyleOptionViewItem::HasDecoration)
            option->decorationSize = QSize(120, 100);
    }
};

/// A list view that gives the date proxy its header width and cell size, as
/// the browser's view does on every resize.
class SizingListView : public QListView
{
public:
    // The proxy is borrowed, not owned, and is used on each resize, so it must outlive the view.
    explicit SizingListView(CFileDataModelProxy* dates) : m_dates(dates)
    {
        setViewMode(QListView::IconMode);
        setResizeMode(QListView::Adjust);
        setWrapping(true);
        // Icon mode lets the user drag items about by default; static movement stops that.
        setMovement(QListView::Static);
        setSpacing(2);
        setIconSize(QSize(120, 100));
        setItemDelegate(new ThumbnailDelegate(this));
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // The hints are set before the base class handles the resize, so that its layout can use
        // them. A header 8 px narrower than the viewport leaves no room for a 160 px cell beside
        // it and so gets a line of its own.
        m_dates->setSizeHints(viewport()->width() - 8, 160);
        QListView::resizeEvent(event);
    }

private:
    CFileDataModelProxy* m_dates;
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // arguments() no longer holds the options that Qt itself has consumed, so the folder is the
    // first one left. Exit code 2 means wrong usage, 1 an engine that did not start.
    if (app.arguments().size() < 2) {
        std::fprintf(stderr, "Usage: fileModelViewer <folder>\n");
        return 2;
    }
    if (!Orvo::Engine::Initialize(Orvo::Engine::Configuration())) {
        std::fprintf(stderr, "Engine did not start\n");
        return 1;
    }
    // Types carried by queued signals must be registered before the first such signal is
    // delivered.
    qRegisterMetaType<CAbstractFileItemPtr>("CAbstractFileItemPtr");
    CachedImageInfo::registerMetaType();

    QFileInfoList files;
    // The whole tree is listed before the window opens, so a large folder delays its appearance.
    // Folders reached through symbolic links are not entered, and a folder that does not exist
    // gives an empty list.
    QDirIterator it(app.arguments().at(1), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files << it.fileInfo();
    }

    // The order of declaration matters: locals are destroyed in reverse, so the window with its
    // view goes first, then the filter, then the date proxy and last the model they read from.
    CFileDataModel model(new CFileItemAttributesProvider(nullptr));
    CFileDataModelProxy dates;
    dates.setSourceModel(&model);
    CFileDataModelProxyFilter filter(true);
    filter.setSourceModel(&dates);
    // As the local-drive browser: outputs appear through their sources.
    filter.hideKind(ProcessedOutputItem);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Model stack: %1").arg(app.arguments().at(1)));
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new QHBoxLayout;
    auto* optimized = new QCheckBox(QStringLiteral("Optimized"));
    auto* unprocessed = new QCheckBox(QStringLiteral("Unprocessed"));
    auto* counts = new QLabel;
    bar->addWidget(optimized);
    bar->addWidget(unprocessed);
    bar->addStretch();
    bar->addWidget(counts);
    // Adding the bar to the window's layout makes the window the parent of the check boxes and the
    // label, which were created without one.
    layout->addLayout(bar);
    auto* view = new SizingListView(&dates);
    view->setModel(&filter);
    layout->addWidget(view);

    const auto applyFilter = [&] {
        // The boxes combine as bits: both checked asks for both kinds, neither passes 0.
        filter.setFilterTypes((optimized->isChecked() ? QueueBrowser::Optimized : 0) |
                              (unprocessed->isChecked() ? QueueBrowser::Unprocessed : 0));
    };
    QObject::connect(optimized, &QCheckBox::toggled, applyFilter);
    QObject::connect(unprocessed, &QCheckBox::toggled, applyFilter);
    const auto showCounts = [&] {
        // The counts follow the stack from the files on disk through the model and the date proxy
        // to the filter, which shows at which stage an entry dropped out.
        counts->setText(QStringLiteral("%1 files, %2 items, %3 date rows, %4 rows shown%5")
                            .arg(files.size())
                            .arg(model.rowCount())
                            .arg(dates.rowCount())
                            .arg(filter.rowCount())
                            .arg(model.isScanning() ? QStringLiteral(", scanning") : QString()));
    };
    QObject::connect(&filter, &QAbstractItemModel::rowsInserted, showCounts);
    QObject::connect(&filter, &QAbstractItemModel::rowsRemoved, showCounts);
    QObject::connect(&filter, &QAbstractItemModel::layoutChanged, showCounts);
    // The end of the scan needs its own connection, since the ", scanning" suffix must go even
    // when no row changes at that moment.
    QObject::connect(&model, &CFileDataModel::scanningWasFinished, showCounts);
    showCounts();

    window.resize(720, 640);
    window.show();
    // The source comes last, with the counts connected and the view already shown and sized, so
    // the first batch is both counted and laid out with proper hints.
    model.addFilesSource(new CFilesListSource(files));
    return app.exec();
}

/*
 * Builds the main browser window and connects the photo controller, the processing manager, the
 * preview container and the tool bars. Selection, scan and batch signals come back as slots that
 * refresh the selection label at once and the buttons through a delayed call. Processing and
 * removal share a pattern: note the selection, ask in a modal dialog, then check that nothing has
 * changed before acting. Scans and batches lock some of the same controls, so the end of one
 * checks whether the other still runs. A stacked widget switches between the browser page and the
 * preview page.
 */
#include "modules/qvStandalone/mainWindow/QueueBrowserWindow.h"

#include "RiVurezaDizev/modules/backgroundSaver/clientSide/backgroundSaver.h"
#include "modules/qvStandalone/Application.h"
#include "modules/qvStandalone/FilePreview/FilePreviewContainer.h"
#include "modules/qvStandalone/FilePreview/FilmStripWidget.h"
#include "modules/qvStandalone/FilePreview/gestures/PreviewGestureManager.h"
#include "modules/qvStandalone/aboutDlg/AboutDlg.h"
#include "modules/qvStandalone/cafDialog/CafModulesFlow.h"
#include "modules/qvStandalone/exportToApplication/ExportToApplication.h"
#include "modules/qvStandalone/fileModelView/core/FileItem.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"
#include "modules/qvStandalone/localBrowser/LocalDriveController.h"
#include "modules/qvStandalone/mainWindow/BottomToolBar.h"
#include "modules/qvStandalone/mainWindow/Dialogs/ImportConfig/ImportConfig.h"
#include "modules/qvStandalone/mainWindow/Dialogs/RemovePhotosDialog.h"
#include "modules/qvStandalone/mainWindow/FilterWidget.h"
#include "modules/qvStandalone/mainWindow/FolderPathCtrl.h"
#include "modules/qvStandalone/mainWindow/MimeDataHelpers.h"
#include "modules/qvStandalone/mainWindow/ModalDialogWaiter.h"
#include "modules/qvStandalone/mainWindow/QueueBrowserMessagesManager.h"
#include "modules/qvStandalone/mainWindow/QueueBrowserToolBar.h"
#include "modules/qvStandalone/mainWindow/QueueBrowserWindowState.h"
#include "modules/qvStandalone/mixpanelStatisticSender/orvoTandemMixpanelStatisticHandler.h"
#include "modules/qvStandalone/onboarding/OnboardingDialog.h"
#include "modules/qvStandalone/popupAlerter/PopupAlerter.h"
#include "modules/qvStandalone/preferences/Preferences.h"
#include "modules/qvStandalone/processManager/ProcessManager.h"
#include "modules/qvStandalone/utils/qvUtils.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/BigButton.h>
#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/IconTextButton.h>
#include <UtilsDllLumetrav1/LanguageManager.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/MessageBox.h>
#include <UtilsDllLumetrav1/RedirectionLinks.h>
#include <UtilsDllLumetrav1/ShellUtils.h>
#include <UtilsDllLumetrav1/Singleton.h>
#include <UtilsDllLumetrav1/WindowUtils.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QShowEvent>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTimer>

#include <cstdlib>
#include <utility>

using ORVO_Lumetrav1::CBigButton;
using ORVO_Lumetrav1::CDelayedCall;
using ORVO_Lumetrav1::CIconTextButton;

namespace {
const char kSource[] = "QueueBrowserWindow.cpp";

// Targets of delayed calls are named by strings, so renaming one of those methods means changing
// the strings as well; the compiler does not notice a mismatch.
CDelayedCall* delayedCalls()
{
    return Singleton<CDelayedCall>::instance();
}

CProcessManager* processManager()
{
    return Singleton<CProcessManager>::instance();
}

/// The photos the last batch saved that still show that output.
QList<CAbstractFileItemPtr> batchResults()
{
    QList<CAbstractFileItemPtr> results;
    for (const CAbstractFileItemPtr& item : processManager()->batch().saved) {
        // A saved photo may have changed since the batch, so its state and output path are read
        // again here. Items that are not a CFileItem are dropped, which lets callers cast the
        // results without a check.
        auto* file = dynamic_cast<CFileItem*>(item.data());
        if (file && file->processingStatus() == 2 && !file->processedFilePath().isEmpty())
            results.append(item);
    }
    return results;
}

// Photos processed before count as well, so a selection made up of nothing but processed sources
// still passes the check in startProcessing: 3 unprocessed and 2 processed sources give 5.
int photoCount(const FileItemsSelectionInfo& info)
{
    return info.unprocessedSources.count + info.processedSources.count;
}

double photoMegapixels(const FileItemsSelectionInfo& info)
{
    return info.unprocessedSources.megapixels + info.processedSources.megapixels;
}

// Shows `paths` selected in the file manager and reports, through the
// application's statistics handler, how widely they were spread.
void showInFileManager(const QStringList& paths, OrvoTandemMixpanelStatisticHandlerViewInFinderData record)
{
    if (paths.isEmpty())
        return;
    ORVO_Lumetrav1::OpenInShellInfo info;
    ORVO_Lumetrav1::selectFilesInShellEx(paths, &info);
    // The files have been shown by now. If the application object or its statistics handler is
    // missing, just the report is dropped.
    auto* application = qobject_cast<CApplication*>(QCoreApplication::instance());
    OrvoTandemMixpanelStatisticHandler* statistics = application ? application->statisticsHandler() : nullptr;
    if (!statistics)
        return;
    // The caller fills in the trigger, the view and the counts; how far the files were spread is
    // known after the shell call and is added to the caller's record here.
    record.differentFolders = info.differentFolders;
    record.differentDisks = info.differentDisks;
    record.parentFolderDepth = info.parentFolderDepth;
    statistics->sendViewInFinderStatistics(record);
}
} // namespace

/// A small pointer from the left tool bar towards the page of the current
/// browser kind.
class CAuxLeftToolBarSign : public QWidget
{
public:
    explicit CAuxLeftToolBarSign(QWidget* parent)
        : QWidget(parent), m_brush(QColor(QStringLiteral("#151515"))),
          m_pen(QColor(QStringLiteral("#777777")), 1.1)
    {
        resize(10, 18);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(m_brush);
        painter.setPen(m_pen);
        // The tip points left, at half height: at the size of 10 x 18 the corners are (10, 0), (0,
        // 9) and (10, 18).
        const QPointF points[3] = {QPointF(width(), 0), QPointF(0, height() / 2.0),
                                   QPointF(width(), height())};
        painter.drawPolygon(points, 3);
    }

private:
    QBrush m_brush;
    QPen m_pen;
};

CQueueBrowserWindow::CQueueBrowserWindow(CHostApplications* hostApplications, Qt::WindowFlags flags)
    : CQueueBrowserWindowWin(flags), m_hostApplications(hostApplications)
{
    // Closing the window hides it and leaves the object alive, so activateToTopmost can bring it
    // back; deleting it is up to its owner.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMinimumSize(minimumWindowSize());
    setAcceptDrops(true);

    // The slot is given twice, for the normal and for the ambiguous activation, so copying still
    // works when another shortcut in the application claims the same keys.
    new QShortcut(QKeySequence::Copy, this, SLOT(onCopyFilesToClipboard()), SLOT(onCopyFilesToClipboard()),
                  Qt::ApplicationShortcut);

    auto* app = qobject_cast<CApplication*>(QCoreApplication::instance());
    // The crash actions exist just for applications with crash testing switched on. They are added
    // to the window itself, which makes their shortcuts work without a menu entry.
    if (app && app->isCrashTestEnabled()) {
        auto* crash = new QAction(QStringLiteral("Crash"), this);
        crash->setObjectName(QStringLiteral("actionCrash"));
        crash->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+C")));
        connect(crash, &QAction::triggered, this, &CQueueBrowserWindow::onCrashTriggered);
        addAction(crash);
        auto* saverCrash = new QAction(QStringLiteral("Crash image saver"), this);
        saverCrash->setObjectName(QStringLiteral("actionCrashImageSaver"));
        saverCrash->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Alt+C")));
        connect(saverCrash, &QAction::triggered, this, &CQueueBrowserWindow::onCrashInImageSaverTriggered);
        addAction(saverCrash);
    }

    connectProcessManager();
    FilePreviewContainer* preview = ui->wFilePreviewContainer;
    connect(this, &CQueueBrowserWindow::importFileWasAccepted, preview, &FilePreviewContainer::returnToFB);
    connect(preview, &FilePreviewContainer::requestShow, this, &CQueueBrowserWindow::showPreviewPage);
    connect(preview, &FilePreviewContainer::requestClose, this, &CQueueBrowserWindow::showBrowserPage);
    ui->bottomToolBar->setFixedHeight(BottomToolBar::kRestingHeight);
    connectActions();
    // The order of these three calls matters. createToolBar asks the controller whether it is
    // empty, and createLeftToolBar checks the mode button, whose slot at once uses the controller
    // together with the buttons and the filter bar made by createToolBar.
    createLocalDriveController();
    createToolBar();
    createLeftToolBar();
    // The filter reacts to a resize of the drive tool bar by fitting the path line again, and to a
    // move of the mode button by moving the sign beside it.
    ui->wLocalDriveToolBar->installEventFilter(this);
    ui->pbLocalDiskMode->installEventFilter(this);
    ui->pbBrowseLocalDisk->setIconSize(QSize(14, 11));
    ui->pbClearTumbnails->setEnabled(false);
    // Besides choosing the page, this creates the Space shortcut that opens the preview.
    showBrowserPage();
    Singleton<CPopupAlerter>::instance()->setParentWidget(this);
    // An empty folder name puts up the text for a missing path, which stays until the controller
    // reports a folder.
    onLocalDiskDirectoryChanged(QString());
    ui->pbBrowseLocalDisk->setIconSize(QSize(14, 10));

    connect(ui->pbBrowseLocalDisk, &QPushButton::clicked, m_controller,
            &CLocalDriveController::onAddFilesRequest);
    connect(ui->lLocalDrivePath, &FolderPathCtrl::linkActivated, this, [](const QUrl& url) {
        if (!QDesktopServices::openUrl(url))
            ORVO_LOG('W', "Cannot open " << url.toString() << " with the desktop's handler");
    });
    connect(ui->pbClearTumbnails, &QPushButton::clicked, m_controller,
            &CLocalDriveController::onClearRequest);
    // Connected after the controller's own slot for the same click. Qt calls slots in the order of
    // their connection, so the filters are looked at after the clear request has been made.
    connect(ui->pbClearTumbnails, &QPushButton::clicked, this,
            &CQueueBrowserWindow::updateLocalDriveFilterAvailability);
    m_controller->installViewInto(ui->localDriveWidget);
    // Placed in its container, the grid joined the end of the window's tab
    // chain while the container, which hands it the focus, kept its place
    // after the tool-bar buttons: Tab went from them into the grid and then
    // wrapped round, never reaching the filter boxes.
    setTabOrder(ui->pbClearTumbnails, m_controller->view());
    // The keys start with the photo grid rather than the first tool-bar button.
    ui->localDriveWidget->setFocus();
    connect(m_filterBar.data(), &CFilterWidget::filterChanged, this,
            &CQueueBrowserWindow::onLocalDriveFilterChanged);

    updateSelectionLabelText();
    scheduleSelectionDependentButtons();
    resize(minimumSize());
    // The texts are set by a delayed call after construction; the creation steps above leave some
    // of them out, such as that of the button for showing files in Explorer.
    delayedCalls()->invoke(0, this, "retranslate", true);
}

CQueueBrowserWindow::~CQueueBrowserWindow()
{
    // The state is saved first, while the window and its child widgets are still whole.
    QueueBrowserWindowState(this).save();
    // Calls still queued for this window are dropped, so that none of them reaches an object that
    // is being destroyed.
    delayedCalls()->discard(this);
    // The children go after this body, some waiting for engine work while
    // events are handled: a module dialog still waiting to open must not
    // open on a window half gone.
    delete std::exchange(m_cafPopUpAfterModals, nullptr);
}

QSize CQueueBrowserWindow::minimumWindowSize()
{
    // In device-independent pixels, like the filter bar's text. Scaled by
    // the monitor's physical density, which X11 reports whatever the
    // desktop's scale, the minimum of a small high-density laptop would be
    // wider than its screen.
    const QSize size(1225 - 16, 470);
    ORVO_LOG('D', "Minimum Queue Browser size: (" << size.width() << ", " << size.height() << ")");
    return size;
}

QSize CQueueBrowserWindow::minimumSizeHint() const
{
    return minimumWindowSize();
}

CLocalDriveController* CQueueBrowserWindow::currentController()
{
    return m_controller;
}

void CQueueBrowserWindow::createToolBar()
{
    CQueueBrowserToolBar* bar = ui->toolBar;
    bar->setObjectName(QStringLiteral("toolBar"));
    bar->setFixedHeight(92);

    m_importButton = new CBigButton(this);
    m_importButton->setObjectName(QStringLiteral("theImportButton"));
    m_importButton->setIconSize(QSize(21, 23));
    m_importButton->setTextPosition(2);
    m_importButton->setTransparentWhenDisabledState(true);
    // These icons are a first setting: activating the controller runs
    // retranslateViewDependingControls, which replaces the icons, their size and the text
    // position, and gives the button its text.
    m_importButton->changeIcons(QStringLiteral(":/icons/toolBar/import_main_button.svg"), QString(),
                                QString(), QStringLiteral(":/icons/toolBar/import_main_button.svg"));
    m_importButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    connect(m_importButton.data(), &CBigButton::clicked, this, &CQueueBrowserWindow::onImportButtonClicked);

    m_cafButton = new CIconTextButton(this);
    m_cafButton->setObjectName(QStringLiteral("displayCafModulesButton"));
    m_cafButton->setText(tr("Orvo Modules"));
    m_cafButton->changeIcons(QStringLiteral(":/icons/buttons/display_caf_modules.svg"), QString(), QString(),
                             QString());
    // The overload without an argument passes true, so a click asks again about modules already
    // decided; the end of a scan passes false instead.
    connect(m_cafButton.data(), &CIconTextButton::clicked, this,
            QOverload<>::of(&CQueueBrowserWindow::displayCAFModulesPopUp));
    // State 1 gives the button its plain icon and general tooltip. onContentIsCleared returns to
    // the same state when the grid is emptied.
    if (m_controller->isEmpty())
        changeDisplayCafModulesButtonIcon(1);

    m_exportButton = new CIconTextButton(this);
    m_exportButton->setObjectName(QStringLiteral("theExportButton"));
    m_exportButton->setTransparentWhenDisabledState(true);
    m_exportButton->changeIcons(QStringLiteral(":/icons/toolBar/export_default.svg"),
                                QStringLiteral(":/icons/toolBar/export_hover.svg"), QString(),
                                QStringLiteral(":/icons/toolBar/export_down.svg"));
    connect(m_exportButton.data(), &CIconTextButton::clicked, this, &CQueueBrowserWindow::showExportToDialog);

    m_selectButton = new CIconTextButton(this);
    m_selectButton->setObjectName(QStringLiteral("selectButton"));
    QMargins margins = m_selectButton->contentsMargins();
    m_selectButton->setContentsMargins(margins.left() + 10, margins.top(), margins.right() + 10,
                                       margins.bottom());
    m_selectButton->setTransparentWhenDisabledState(true);
    connect(m_selectButton.data(), &CIconTextButton::clicked, this,
            &CQueueBrowserWindow::onSelectionButtonClicked);

    m_viewInFinderButton = new CIconTextButton(this);
    m_viewInFinderButton->setObjectName(QStringLiteral("viewInFinderButton"));
    m_viewInFinderButton->setTransparentWhenDisabledState(true);
    m_viewInFinderButton->changeIcons(QStringLiteral(":/icons/toolBar/view_default.svg"),
                                      QStringLiteral(":/icons/toolBar/view_hover.svg"), QString(),
                                      QStringLiteral(":/icons/toolBar/view_down.svg"));
    connect(m_viewInFinderButton.data(), &CIconTextButton::clicked, this,
            QOverload<>::of(&CQueueBrowserWindow::onOpenFilesInShell));

    // Device-independent pixels, as the filter boxes between them: the bar
    // must fit the window's fixed minimum width whatever the desktop's font
    // size, or the filters are cut off.
    for (CIconTextButton* button :
         {m_cafButton.data(), m_exportButton.data(), m_selectButton.data(), m_viewInFinderButton.data()}) {
        QFont font = button->font();
        font.setPixelSize(12);
        button->setFont(font);
    }

    auto* layout = new QHBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addItem(new QSpacerItem(21, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
    layout->addWidget(m_importButton);
    layout->addWidget(m_cafButton);
    m_filterStack = new QStackedWidget(this);
    m_filterBar = new LocalDriveFilter(this);
    m_filterStack->addWidget(m_filterBar);
    layout->addWidget(m_filterStack);
    layout->addWidget(m_selectButton);
    layout->addWidget(m_viewInFinderButton);
    layout->addWidget(m_exportButton);
    // The same room after the last button as before the first, so that
    // "Export to..." does not touch the window's edge.
    layout->addItem(new QSpacerItem(21, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
    // The buttons and the filter stack were created as children of the window. Installing the
    // layout makes them children of the bar, so their positions are relative to it from here on.
    bar->setLayout(layout);
}

void CQueueBrowserWindow::createLeftToolBar()
{
    m_leftToolBarSign = new CAuxLeftToolBarSign(ui->wLeftToolBar);
    CIconTextButton* mode = ui->pbLocalDiskMode;
    mode->setCheckable(true);
    mode->changeIcons(QStringLiteral(":/icons/leftToolBar/HD_idle.svg"),
                      QStringLiteral(":/icons/leftToolBar/HD_hover.svg"), QString(),
                      QStringLiteral(":/icons/leftToolBar/HD_down.svg"));
    mode->setIconSize(QSize(30, 30));
    mode->setAutoExclusive(true);
    mode->setTextIsActive(true);
    mode->setCompactSize(true);
    // Connected before the button is checked below, so that this first toggle runs
    // onLocalDiskMode. That call gives the preview its interface and selects the filter bar and
    // the page; with the two lines swapped, none of this would happen at start.
    connect(mode, &CIconTextButton::toggled, this, &CQueueBrowserWindow::onLocalDiskMode);
    mode->setChecked(true);
}

// The same controller is passed as the new and the previous one. activateController therefore
// drops its old connections before making them again, and repeated toggles do not lead to a slot
// being called several times per signal.
void CQueueBrowserWindow::onLocalDiskMode(bool checked)
{
    if (checked)
        activateController(m_controller, m_controller);
}

void CQueueBrowserWindow::createLocalDriveController()
{
    m_controller = new CLocalDriveController(processManager(), this);
    CLocalDriveController* c = m_controller;
    // Connections written with SIGNAL and SLOT are matched by their text at run time. A changed
    // name or argument list still compiles and shows up just as a warning in the output, so
    // signatures here have to be kept in step with the controller by hand.
    connect(c, SIGNAL(sigFilteredFilesImported()), this, SLOT(onFilteredFilesImported()));
    connect(c, SIGNAL(scanStarting()), this, SLOT(onScanStarting()));
    connect(c, SIGNAL(scanWasFinished()), this, SLOT(onScanFinished()));
    connect(c, SIGNAL(selectionChanged()), this, SLOT(updateSelectionDependentControls()));
    connect(c, SIGNAL(someThumbnailsWereRemoved()), this, SLOT(updateSelectionDependentControls()));
    connect(c, SIGNAL(previewRequested(QModelIndex, IPreviewInterface::PreviewTrigger, bool)), this,
            SLOT(gotoPreview(QModelIndex, IPreviewInterface::PreviewTrigger, bool)));
    connect(c, SIGNAL(directoryForModelChanged(QString)), this, SLOT(onLocalDiskDirectoryChanged(QString)));
    connect(c, SIGNAL(galleryIsCleared()), this, SLOT(onContentIsCleared()));
    connect(c, SIGNAL(startDragActionRequired()), this, SLOT(onStartDragItemsToExternalPrograms()));
    connect(c, SIGNAL(copyFilesToClipboardRequired(QString)), this, SLOT(onCopyFilesToClipboard(QString)));
    connect(c, &CLocalDriveController::processContextMenuAction, this,
            &CQueueBrowserWindow::onProcessContextMenuAction);
    // A second slot for a signal already connected above: that one refreshes the label and the
    // buttons, this one schedules the update of the preview container.
    connect(c, SIGNAL(someThumbnailsWereRemoved()), this, SLOT(onStartToInvalidatePreviewContainer()));
}

void CQueueBrowserWindow::connectProcessManager()
{
    CProcessManager* manager = processManager();
    // The window brings the processing manager and its messages together.
    if (CQueueBrowserMessagesManager* messages = CQueueBrowserMessagesManager::forProcessManager(manager))
        messages->setMainWindow(this);
    connect(manager, &IProcessManager::optimizingProgressChanged, this,
            &CQueueBrowserWindow::onOptimizingProgressChanged);
    connect(manager, &IProcessManager::processingStarted, this, &CQueueBrowserWindow::onProcessingStarted);
    connect(manager, &IProcessManager::processingFinished, this, &CQueueBrowserWindow::onProcessingFinished);
    connect(manager, &IProcessManager::optimizingFinished, this, &CQueueBrowserWindow::onOptimizingFinished);
    // The bottom bar follows the batch directly, and its cancel request goes straight back to the
    // manager. The window's own part is handing over the photo count and megapixels in
    // startProcessing.
    BottomToolBar* bar = ui->bottomToolBar;
    connect(manager, &IProcessManager::processingFinished, bar, &BottomToolBar::onProcessingFinished);
    connect(manager, &IProcessManager::optimizingStarted, bar, &BottomToolBar::onOptimizingStarted);
    connect(manager, &IProcessManager::optimizingError, bar, &BottomToolBar::onOptimizingError);
    connect(manager, &IProcessManager::optimizingProgressChanged, bar,
            &BottomToolBar::onOptimizingProgressChanged);
    connect(manager, &IProcessManager::optimizingFinished, bar, &BottomToolBar::onOptimizingFinished);
    connect(bar, &BottomToolBar::cancelOptimizing, manager, &CProcessManager::cancelOptimizing);
}

void CQueueBrowserWindow::connectActions()
{
    ui->actionPreferences->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+P")));
    connect(ui->actionPreferences, &QAction::triggered, this, &CQueueBrowserWindow::onPreferences);
    // Quit goes through close(), and so through closeEvent with its question about a batch that is
    // still running.
    connect(ui->actionQuit, &QAction::triggered, this, &QWidget::close);
    connect(ui->actionOnlineUserGuide, &QAction::triggered, this, &CQueueBrowserWindow::onOnlineUserGuide);
    connect(ui->actionKeyboardShortcuts, &QAction::triggered, this,
            &CQueueBrowserWindow::onKeyboardShortcuts);
    connect(ui->actionHelp, &QAction::triggered, this, &CQueueBrowserWindow::onHelp);
    connect(ui->actionAbout, &QAction::triggered, this, &CQueueBrowserWindow::onAbout);
    if (isOnboardingEnabled()) {
        connect(ui->actionOnboarding, &QAction::triggered, this, &CQueueBrowserWindow::onOnboarding);
        ui->actionOnboarding->setVisible(true);
    }
    connect(ui->actionCheck_for_updates, &QAction::triggered, this, &CQueueBrowserWindow::checkAppUpdate);
    // Pages that are not configured are not offered.
    const auto* languages = Singleton<ORVO_Lumetrav1::CLanguageManager>::instance();
    ui->actionHelp->setVisible(!ORVO_Lumetrav1::CRedirectionLinks::getSupportPage(5, languages).isEmpty());
    ui->actionOnlineUserGuide->setVisible(
        !ORVO_Lumetrav1::CRedirectionLinks::getOnlineUserGuidePage(languages).isEmpty());
    ui->actionKeyboardShortcuts->setVisible(
        !ORVO_Lumetrav1::CRedirectionLinks::getKeyboardShortcutsPage(languages).isEmpty());
    updateActionTexts();
    addAction(ui->actionPreferences);
}

void CQueueBrowserWindow::updateActionTexts()
{
    const QString product = QStringLiteral("Orvo Lumetra");
    // Works on the text the action has at this moment and puts the product name where arg() finds
    // a placeholder. Once filled in, the placeholder is gone until the text is set anew.
    ui->actionOnboarding->setText(ui->actionOnboarding->text().arg(product));
    ui->actionOnlineUserGuide->setText(ui->actionOnlineUserGuide->text().arg(product));
}

// Makes a controller the source for the grid page, the film strip and the preview. The previous
// one is detached first, even when it is the same object. A null new controller leaves the window
// as it was.
void CQueueBrowserWindow::activateController(CLocalDriveController* newController,
                                             CLocalDriveController* previousController)
{
    if (!newController)
        return;
    CFilmStripWidget* filmStrip = ui->wFilePreviewContainer->filmStrip();
    if (previousController) {
        // Thumbnail work is halted for the length of the switch and allowed again for the new
        // controller below. If both are the same object, it is just interrupted.
        previousController->setThumbnailProcessingAllowed(false);
        // With null for signal and slot, these calls drop all connections from the controller to
        // the two receivers, whoever made them. A connection that should outlive a switch has to
        // be made again below, as is done for selectionChanged.
        disconnect(previousController, nullptr, filmStrip, nullptr);
        disconnect(previousController, nullptr, ui->wFilePreviewContainer, nullptr);
    }
    if (newController == m_controller) {
        m_exportButton->setVisible(true);
        for (CIconTextButton* button : ui->wLeftToolBar->findChildren<CIconTextButton*>())
            button->setOpacity(button == ui->pbLocalDiskMode ? 1.0 : 0.6);
        m_filterStack->setCurrentWidget(m_filterBar);
        ui->swFileModeStackedWidget->setCurrentWidget(ui->wLocalDrivePage);
    } else {
        ORVO_ASSERT(false, kSource, 330, "unknown view");
    }
    newController->setThumbnailProcessingAllowed(true);
    ui->wFilePreviewContainer->setPreviewInterface(newController);
    placeLeftToolBarSign();
    connect(newController, &CFileDataModelController::selectionChanged, filmStrip,
            &CFilmStripWidget::syncSelection);
    connect(newController, &CFileDataModelController::selectionChanged, ui->wFilePreviewContainer,
            &FilePreviewContainer::syncSelectionFrames);
    updateFilterAvailability(newController);
    retranslateViewDependingControls();
    updateSelectionLabelText();
    scheduleSelectionDependentButtons();
}

void CQueueBrowserWindow::placeLeftToolBarSign()
{
    if (!m_leftToolBarSign)
        return;
    // The sign sits at the bar's right edge, its bottom level with the button's top plus the icon
    // height: for a button at y = 20, an icon of 30 and a sign of 18 pixels, y is 20 + 30 - 18 =
    // 32.
    m_leftToolBarSign->move(ui->wLeftToolBar->width() - m_leftToolBarSign->width(),
                            ui->pbLocalDiskMode->y() + ui->pbLocalDiskMode->iconSize().height() -
                                m_leftToolBarSign->height());
    m_leftToolBarSign->raise();
}

bool CQueueBrowserWindow::eventFilter(QObject* object, QEvent* event)
{
    if (object == ui->wLocalDriveToolBar && event->type() == QEvent::Resize)
        updateLocalDrivePathLabel();
    else if (object == ui->pbLocalDiskMode && event->type() == QEvent::Move)
        placeLeftToolBarSign();
    // False lets the watched widget go on to handle the event itself; returning true would swallow
    // its resize or move.
    return false;
}

bool CQueueBrowserWindow::isModePreview()
{
    return ui->mainStackedWidget->currentWidget() == ui->wFilePreviewPage;
}

void CQueueBrowserWindow::showBrowserPage()
{
    // The Space shortcut lives as long as the browser page is shown: showPreviewPage deletes it
    // and coming back makes a new one. Without auto-repeat, holding the key down asks for the
    // preview once and not over and over.
    if (!m_spaceShortcut) {
        m_spaceShortcut =
            new QShortcut(QKeySequence(Qt::Key_Space), this,
                          SLOT(openPreviewWithTheFirstImageOfTheSelection()), nullptr, Qt::WindowShortcut);
        m_spaceShortcut->setAutoRepeat(false);
    }
    ui->mainStackedWidget->setCurrentWidget(ui->wQBrowserPage);
    // The film strip lets go of the browser's model while the preview is
    // not shown.
    ui->wFilePreviewContainer->filmStrip()->setModel(nullptr, nullptr);
    CQueueBrowserMessagesManager* messages =
        CQueueBrowserMessagesManager::forProcessManager(processManager());
    if (messages && messages->showFilterHintOnBrowserPage()) {
        // The request is cleared before the hint is scheduled, so showing the page again before
        // the timer fires does not lead to a second hint.
        messages->setShowFilterHintOnBrowserPage(false);
        // From the event loop: the page is also shown while a batch is being
        // started from the preview, and the hint's own loop held that start.
        QTimer::singleShot(0, messages, &CQueueBrowserMessagesManager::showFilterWarningMessageBox);
    }
}

void CQueueBrowserWindow::showPreviewPage()
{
    if (isModePreview())
        return;
    delete m_spaceShortcut;
    ui->mainStackedWidget->setCurrentWidget(ui->wFilePreviewPage);
}

void CQueueBrowserWindow::retranslate()
{
    CQueueBrowserWindowWin::retranslate();
    retranslateViewDependingControls();
    setWindowTitle(QStringLiteral("%1 %2.%3").arg(QStringLiteral("Orvo Lumetra")).arg(1).arg(0));
    ui->bottomToolBar->retranslateLines();
    // The captions follow the same rule as in updateSelectionDependentButtons, which sets them
    // again when the selection changes; a change to the wording or the rule has to be made in both
    // places.
    if (m_controller && m_controller->hasSelection()) {
        m_selectButton->setText(tr("Unselect all"));
        m_selectButton->setSecondText(tr("Select all"));
    } else {
        m_selectButton->setText(tr("Select all"));
        m_selectButton->setSecondText(tr("Unselect all"));
    }
    m_viewInFinderButton->setText(tr("Display in Explorer"));
    m_viewInFinderButton->setSecondText(tr("Display in Explorer"));
    updateSelectionLabelText();
    // Handing the stored folder back in writes the path line again, which matters while it shows
    // the translated text for a missing path.
    onLocalDiskDirectoryChanged(m_currentDirectory);
    updateActionTexts();
}

// Sets more than texts: the import button also gets the icon, size and text position that replace
// those from createToolBar. It runs when a controller is activated, on retranslation and, called
// by name, after a resize.
void CQueueBrowserWindow::retranslateViewDependingControls()
{
    m_importButton->setIconSize(QSize(14, 16));
    m_importButton->setTextPosition(0);
    m_importButton->changeIcons(QStringLiteral(":/icons/toolBar/process_main_button.svg"), QString(),
                                QString(), QStringLiteral(":/icons/toolBar/process_main_button.svg"));
    m_importButton->setText(tr("Process photos"));
    m_exportButton->setText(tr("Export to..."));
}

void CQueueBrowserWindow::activateToTopmost()
{
    if (!isVisible()) {
        QueueBrowserWindowState state(this);
        // Saved geometry is applied just to a hidden window; one already on the screen keeps its
        // place and size and is merely raised. If nothing can be restored, the window gets a
        // default placement, which is saved at once for the next time.
        if (!state.restore()) {
            const QSize hint = minimumSizeHint();
            // expandedTo takes the larger value in each direction, so a side that is already big
            // enough is kept: 1000 x 600 becomes 1209 x 600 with the minimum of 1209 x 470.
            if (width() < hint.width() || height() < hint.height())
                resize(size().expandedTo(hint));
            // Centred before it is maximized, so that the window has a sensible place to return to
            // when the user leaves the maximized state.
            ORVO_Lumetrav1::centerWidgetInCurrentScreen(this);
            showMaximized();
            state.save();
        }
    }
    ORVO_Lumetrav1::showWindowTopmost(this);
}

void CQueueBrowserWindow::showEvent(QShowEvent* event)
{
    CQueueBrowserWindowWin::showEvent(event);
}

void CQueueBrowserWindow::hideEvent(QHideEvent* event)
{
    // Closing hides the window without destroying it, so the state is saved here as well as in the
    // destructor.
    QueueBrowserWindowState(this).save();
    QWidget::hideEvent(event);
}

void CQueueBrowserWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ui->bottomToolBar->repaint();
    // A resize can arrive before createToolBar has made the button.
    if (m_importButton) {
        // The added dot makes the text differ from the one shown, so the button sees a real change
        // now and another when the delayed call puts the plain text back. Users should not get to
        // read the dot for longer than that.
        m_importButton->setText(tr("Process photos") + QLatin1Char('.'));
        delayedCalls()->invoke(0, this, "retranslateViewDependingControls", true);
    }
}

void CQueueBrowserWindow::changeEvent(QEvent* event)
{
    // Qt sends this event when a translator is installed or removed, so the window changes its
    // language while it is running.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

// Processing.

void CQueueBrowserWindow::onImportButtonClicked()
{
    // Both groups are collected in one call: the processable photos for the batch, the others so
    // that startProcessing can deselect them once the user has confirmed.
    processSelection(0, CFileDataSelectionInfoProvider::selectionInfo(
                            m_controller, CFileDataSelectionInfoProvider::ExtendedInfoTypes(
                                              CFileDataSelectionInfoProvider::ProcessableItems |
                                              CFileDataSelectionInfoProvider::UnprocessableItems)));
}

// The caller value tells where the request came from, 0 for the tool-bar button and 1 for the
// context menu. It later becomes the lowest bit of the start flags, so a further value must not
// overlap 2, 4 or 8.
void CQueueBrowserWindow::processSelection(int caller, const ExtendedDetailedInfoMap& selInfo)
{
    startProcessing(caller, selInfo, CImportConfig::defaultProcessingOption(),
                    CImportConfig::defaultOutputFileFormat());
}

void CQueueBrowserWindow::startProcessing(int caller, const ExtendedDetailedInfoMap& selInfo, int defaultMode,
                                          int defaultFormat)
{
    const auto entry = selInfo.constFind(CFileDataSelectionInfoProvider::ProcessableItems);
    if (entry == selInfo.constEnd() || photoCount(*entry) <= 0)
        return;
    const int count = photoCount(*entry);
    const double megapixels = photoMegapixels(*entry);
    // The dialog is deleted by hand at the end, after its options have been read. An early return
    // added in between would leave it alive as a child of the window.
    auto* dialog = new CImportConfig(processManager()->settingsManager(), count, megapixels,
                                     ProcessingOptions(defaultMode), Orvo::FileFormat(defaultFormat), this);
    // This counts the whole selection, while the count above covers the processable photos: with
    // 10 selected, 2 of them unprocessable, it is 10 and the other 8. It serves just for the
    // comparison after the dialog has closed.
    const int confirmed = m_controller->selectedItemCount();
    // A folder handed over by a later launch can be scanned while the options
    // are open, and its end selects the new photos: a batch of the photos
    // counted here would leave them selected but unprocessed, so the batch
    // waits for the user to ask again and see the new count.
    if (dialog->exec() == QDialog::Accepted && !processManager()->isProcessingInprogress() &&
        !m_controller->isScanning() && m_controller->selectedItemCount() == confirmed) {
        // Photos that cannot be processed lose their selection after the user has confirmed;
        // cancelling the dialog leaves the selection alone. The group may be absent, as the map
        // comes from the caller.
        const auto others = selInfo.constFind(CFileDataSelectionInfoProvider::UnprocessableItems);
        if (others != selInfo.constEnd())
            deselectItemsCurrentView(others->items);
        const int mode = dialog->processingOption();
        const int format = dialog->outputFileFormat();
        // The bar needs the totals before startOptimization, so that they are in place when the
        // manager's first progress signals arrive.
        ui->bottomToolBar->onProgressDataPrepared(0, count, megapixels, ProcessingOptions(mode),
                                                  Orvo::FileFormat(format));
        // The flags are bits added to the caller value: 2 for a start from the preview, 4 and 8 in
        // both cases. The button on the browser page gives 0 | 4 | 8 = 12, the context menu in the
        // preview 1 | 2 | 4 | 8 = 15.
        int startFlags = caller;
        // Asked before importFileWasAccepted is emitted, because the preview container reacts to
        // that signal and can bring back the browser page; afterwards the answer would no longer
        // tell where the batch was started.
        if (isModePreview())
            startFlags |= 2;
        startFlags |= 4 | 8;
        emit importFileWasAccepted();
        const QString outputFolder =
            dialog->useCustomDestinationFolder() ? dialog->customDestinationFolder() : QString();
        const QList<CAbstractFileItemPtr> items = entry->items;
        processManager()->startOptimization(items, startFlags, items.size(), mode, dialog->jpegQuality(),
                                            this, format, outputFolder);
    }
    delete dialog;
}

void CQueueBrowserWindow::deselectItemsCurrentView(const QList<CAbstractFileItemPtr>& items)
{
    ORVO_ASSERT_X_RETURN(
        m_controller, kSource, 480, "Bug!!!",
        "void CQueueBrowserWindow::deselectItemsCurrentView(const QList<CAbstractFileItemPtr>&)");
    m_controller->deselectItems(items);
}

void CQueueBrowserWindow::onProcessingStarted(bool bCopyAndOptimization)
{
    CQueueBrowserWindowWin::onProcessingStarted(bCopyAndOptimization);
    // The select button is left out on purpose of the lock: updateSelectionDependentButtons keeps
    // it usable during a batch, as long as no scan is running and the grid has photos.
    for (QWidget* widget :
         {static_cast<QWidget*>(m_importButton.data()), static_cast<QWidget*>(m_exportButton.data()),
          static_cast<QWidget*>(m_viewInFinderButton.data()), static_cast<QWidget*>(ui->pbLocalDiskMode),
          static_cast<QWidget*>(ui->pbBrowseLocalDisk), static_cast<QWidget*>(ui->pbClearTumbnails)}) {
        // The manager's signals are connected before createToolBar runs in the constructor, so the
        // tool-bar buttons may not exist yet.
        if (widget)
            widget->setEnabled(false);
    }
    ui->actionPreferences->setEnabled(false);
    setAcceptDrops(false);
}

void CQueueBrowserWindow::onProcessingFinished()
{
    CQueueBrowserWindowWin::onProcessingFinished();
    // A scan still running keeps what it locked until its end unlocks it.
    const bool scanning = m_controller->isScanning();
    if (!scanning) {
        ui->pbLocalDiskMode->setEnabled(true);
        ui->pbBrowseLocalDisk->setEnabled(true);
        ui->actionPreferences->setEnabled(true);
        setAcceptDrops(true);
    }
    ui->pbClearTumbnails->setEnabled(!scanning && !processManager()->isProcessingInprogress() &&
                                     m_controller->itemCount() >= 1);
    // The import, export and Explorer buttons are not switched on directly: whether they may be
    // used depends on the selection, which the delayed update started here looks at.
    updateSelectionDependentControls();
}

void CQueueBrowserWindow::onOptimizingFinished()
{
    ui->wFilePreviewContainer->filmStrip()->syncSelection();
}

bool CQueueBrowserWindow::confirmCloseWhileProcessing()
{
    if (!processManager()->isProcessingInprogress())
        return true;
    return ORVO_Lumetrav1::CMessageBox::yesNoMessage(this, QStringLiteral("mbCloseMainWindow"),
                                                     tr("You are currently processing images. Do you really "
                                                        "want to quit and stop the current processing?"),
                                                     148);
}

void CQueueBrowserWindow::closeEvent(QCloseEvent* event)
{
    if (confirmCloseWhileProcessing()) {
        ORVO_LOG('D', "CQueueBrowserWindow::closeEvent"
                          << ": Closing accepted");
        event->accept();
    } else {
        ORVO_LOG('D', "CQueueBrowserWindow::closeEvent"
                          << ": Closing rejected");
        // An ignored close event keeps the window open and makes close() return false, so the Quit
        // action has no further effect either.
        event->ignore();
    }
}

void CQueueBrowserWindow::showOptimizationResultsPreviewAfterProcessing()
{
    // The photo to be shown could be hidden by the current filter, so the filter bar is reset
    // before the index is looked up.
    if (m_filterBar)
        m_filterBar->reset();
    // The batch's first photo saved by it, not one showing an earlier output.
    const CProcessingBatch& batch = processManager()->batch();
    // Saves can finish in another order than the batch was given. The set answers whether a photo
    // was saved, while the loop below follows the batch's order: for items A, B, C saved as C, B,
    // the preview opens on B. Photos no longer in state 2 are passed over.
    QSet<const CAbstractFileItem*> saved;
    for (const CAbstractFileItemPtr& item : batch.saved)
        saved.insert(item.data());
    for (const CAbstractFileItemPtr& item : batch.items) {
        auto* file = dynamic_cast<CFileItem*>(item.data());
        if (file && saved.contains(file) && file->processingStatus() == 2) {
            gotoPreview(m_controller->indexOfItem(item), IPreviewInterface::ResultsAfterProcessing, true);
            return;
        }
    }
}

bool CQueueBrowserWindow::hasPreviewPage() const
{
    return ui->wFilePreviewContainer != nullptr;
}

void CQueueBrowserWindow::clearSelectionAfterProcessing()
{
    if (m_controller && !m_controller->isEmpty())
        m_controller->selectAll(false);
}

void CQueueBrowserWindow::showResultsInExplorerAfterOptimizing()
{
    const CProcessingBatch& batch = processManager()->batch();
    QStringList paths;
    // The unchecked cast relies on batchResults, which keeps nothing but CFileItem objects.
    for (const CAbstractFileItemPtr& item : batchResults())
        paths.append(static_cast<CFileItem*>(item.data())->processedFilePath());
    OrvoTandemMixpanelStatisticHandlerViewInFinderData record;
    record.method = QStringLiteral("End of processing");
    record.activeView = isModePreview();
    // The counts describe the batch, not the list of paths. With 10 photos selected, a success
    // count of 9 and one of those changed since, the report says 10 and 9 while 8 files are shown.
    record.itemCount = batch.selectedCount;
    record.viewableFileCount = batch.successCount;
    showInFileManager(paths, record);
}

// Selection, scans and filters.

CFilterWidget* CQueueBrowserWindow::filterWidgetFor(CFileDataModelController* controller) const
{
    // Finds the filter bar that belongs to a controller. A null or unknown controller ends in the
    // assertion and a null result, so callers have to check what they get.
    if (controller && controller == m_controller)
        return m_filterBar.data();
    ORVO_ASSERT(false, kSource, 580, "unknown view");
    return nullptr;
}

void CQueueBrowserWindow::updateFilterAvailability(CFileDataModelController* controller)
{
    CFilterWidget* bar = filterWidgetFor(controller);
    if (!bar)
        return;
    // The bar is reset before it is disabled: a filter that lets nothing through would otherwise
    // stay in force while the user has no way to change it.
    if (controller->noItemMatchesFilter()) {
        bar->reset();
        bar->setEnabled(false);
    } else {
        bar->setEnabled(true);
    }
}

void CQueueBrowserWindow::updateLocalDriveFilterAvailability()
{
    updateFilterAvailability(m_controller);
}

void CQueueBrowserWindow::scheduleSelectionDependentButtons()
{
    // A scan can ask for this many times in a row, and the update collects information about the
    // selection, so it waits half a second during a scan and 10 ms otherwise.
    const int delay = (m_controller && m_controller->isScanning()) ? 500 : 10;
    delayedCalls()->invoke(delay, this, "updateSelectionDependentButtons", true);
}

void CQueueBrowserWindow::updateSelectionLabelText()
{
    CFilterWidget* bar = m_controller ? filterWidgetFor(m_controller) : nullptr;
    ORVO_ASSERT_X_RETURN(bar && m_controller, kSource, 610, "Bug!!!",
                         "void CQueueBrowserWindow::updateSelectionLabelText()");
    const int selected = m_controller->selectedItemCount();
    int total = m_controller->itemCount();
    // The total shown must not shrink during a scan, so the largest count so far is kept as a
    // property of the filter bar. If 40 photos have been seen and the controller now counts 35,
    // the label still says 40.
    if (m_controller->isScanning()) {
        bool ok = false;
        // The conversion fails when the property is not set, as it is between scans; the
        // controller's own count is then stored as the first value.
        const int seen = bar->property("TotalItemsCount").toInt(&ok);
        if (ok) {
            total = qMax(total, seen);
            ORVO_ASSERT(selected <= total, kSource, 619, "");
        }
        bar->setProperty("TotalItemsCount", total);
    }
    QString text;
    if (selected == 0)
        text = tr("0 of %1 selected").arg(total);
    else if (selected == 1)
        text = tr("1 of %1 selected").arg(total);
    else
        text = tr("%1 of %2 selected").arg(selected).arg(total);
    bar->setSelectionText(text);
    ui->wFilePreviewContainer->setSelectionText(text);
}

void CQueueBrowserWindow::updateSelectionDependentButtons()
{
    const bool processing = processManager()->isProcessingInprogress();
    const bool scanning = m_controller && m_controller->isScanning();
    // The answer is a set of bits, of which the lines below test one at a time. Without a
    // controller it is 0, which switches off the buttons that need a selected file.
    const int flags = m_controller ? int(CFileDataSelectionInfoProvider::selectionInfo(m_controller)) : 0;
    // The module button is not touched in this branch. onScanStarting has switched it off for a
    // scan, and the first update after both scan and batch have ended sets it by whether the grid
    // holds photos.
    if (processing || scanning) {
        m_selectButton->setEnabled(!scanning);
        m_viewInFinderButton->setEnabled(false);
        m_importButton->setEnabled(false);
        m_exportButton->setEnabled(false);
    } else {
        m_viewInFinderButton->setEnabled(flags & CFileDataSelectionInfoProvider::HasShownFile);
        m_importButton->setEnabled(flags & CFileDataSelectionInfoProvider::HasSourceFile);
        m_exportButton->setEnabled(flags & CFileDataSelectionInfoProvider::HasSourceFile);
        m_cafButton->setEnabled(m_controller && !m_controller->isEmpty());
    }
    // This also runs during a batch if no scan is going on, and then replaces the state given to
    // the select button above: it is enabled when there are photos to select.
    if (!scanning) {
        m_selectButton->setEnabled(!m_controller || !m_controller->isEmpty());
        if (flags & CFileDataSelectionInfoProvider::HasSelectedItem) {
            m_selectButton->setText(tr("Unselect all"));
            m_selectButton->setSecondText(tr("Select all"));
            m_selectButton->changeIcons(QStringLiteral(":/icons/toolBar/unselect_all.svg"),
                                        QStringLiteral(":/icons/toolBar/unselect_all_selected.svg"),
                                        QString(), QStringLiteral(":/icons/toolBar/unselect_all_down.svg"));
        } else {
            m_selectButton->setText(tr("Select all"));
            m_selectButton->setSecondText(tr("Unselect all"));
            m_selectButton->changeIcons(QStringLiteral(":/icons/toolBar/select_all.svg"),
                                        QStringLiteral(":/icons/toolBar/select_all_selected.svg"), QString(),
                                        QStringLiteral(":/icons/toolBar/select_all_down.svg"));
        }
    }
    ui->pbClearTumbnails->setEnabled(!processing && !scanning && m_controller &&
                                     m_controller->itemCount() >= 1);
}

void CQueueBrowserWindow::updateSelectionDependentControls()
{
    updateSelectionLabelText();
    scheduleSelectionDependentButtons();
}

// The list is not used. The version without arguments does the work and can still ask for the
// sender, because it runs inside the same slot call.
void CQueueBrowserWindow::onScanStarting(QStringList)
{
    onScanStarting();
}

void CQueueBrowserWindow::onScanStarting()
{
    // The sender is null when the method is called directly and not through a signal. Such a call
    // is treated below like one from the local drive controller, except that the filter bar is not
    // reset or locked.
    auto* sender = qobject_cast<CFileDataModelController*>(QObject::sender());
    // Zero starts the running maximum that updateSelectionLabelText keeps for the length of the
    // scan.
    if (m_filterBar)
        m_filterBar->setProperty("TotalItemsCount", 0);
    m_selectButton->setEnabled(false);
    m_cafButton->setEnabled(false);
    ui->actionPreferences->setEnabled(false);
    if (sender) {
        if (CFilterWidget* bar = filterWidgetFor(sender)) {
            if (sender->noItemMatchesFilter())
                bar->reset();
            bar->setEnabled(false);
        }
    }
    if (!sender || sender == m_controller) {
        setAcceptDrops(false);
        ui->pbLocalDiskMode->setEnabled(false);
        ui->pbBrowseLocalDisk->setEnabled(false);
        ui->pbClearTumbnails->setEnabled(false);
    }
    // Called directly and not through the delay, so that the buttons are locked before the scan
    // goes on.
    updateSelectionDependentButtons();
}

void CQueueBrowserWindow::onScanFinished(QString)
{
    onScanFinished();
}

void CQueueBrowserWindow::onScanFinished()
{
    auto* sender = qobject_cast<CFileDataModelController*>(QObject::sender());
    if (!sender)
        sender = m_controller;
    // Setting an invalid QVariant removes the dynamic property, so the largest count of this scan
    // does not carry over to the label afterwards.
    if (m_filterBar)
        m_filterBar->setProperty("TotalItemsCount", QVariant());
    updateFilterAvailability(sender);
    // Settings stay locked while a batch that started during the scan runs.
    ui->actionPreferences->setEnabled(!processManager()->isProcessingInprogress());
    // If a batch is still running, these controls stay locked and onProcessingFinished unlocks
    // them once it finds no scan in progress. The two handlers cover both orders of ending.
    if (sender == m_controller && !processManager()->isProcessingInprogress()) {
        setAcceptDrops(true);
        updateFilterAvailability(sender);
        ui->pbLocalDiskMode->setEnabled(true);
        ui->pbBrowseLocalDisk->setEnabled(true);
    }
    updateSelectionLabelText();
    scheduleSelectionDependentButtons();
    // The module dialog opens once the scan's end is handled everywhere (the
    // folder shown, the new photos selected, the files not added reported),
    // and waits for a dialog already up (the first-start tour, a message box)
    // instead of opening on top of it. A scan started meanwhile asks again
    // when it ends.
    if (!m_cafPopUpAfterModals)
        m_cafPopUpAfterModals = new CModalDialogWaiter(
            [this] {
                if (m_controller && !m_controller->isScanning())
                    displayCAFModulesPopUp(false);
            },
            this);
    m_cafPopUpAfterModals->request();
}

void CQueueBrowserWindow::onLocalDriveFilterChanged(QueueBrowser::FilterTypes filter)
{
    m_controller->setFilter(filter);
    updateSelectionLabelText();
    scheduleSelectionDependentButtons();
}

void CQueueBrowserWindow::onLocalDiskDirectoryChanged(QString newDir)
{
    // Kept in the platform's own notation, with backslashes on Windows, because this text is what
    // the path line shows.
    m_currentDirectory = QDir::toNativeSeparators(newDir);
    // The plain texts name no folder: a tooltip left from a shortened path
    // would name one the line no longer shows.
    if (m_currentDirectory.isEmpty()) {
        ui->lLocalDrivePath->setText(tr("No path defined"));
        ui->lLocalDrivePath->setToolTip(QString());
    }
    updateSelectionLabelText();
    scheduleSelectionDependentButtons();
    updateLocalDrivePathLabel();
}

void CQueueBrowserWindow::updateLocalDrivePathLabel()
{
    if (m_currentDirectory.isEmpty())
        return;
    FolderPathCtrl* label = ui->lLocalDrivePath;
    // A folder that does not exist, for instance on a drive since removed, is shown as plain text
    // and in full, without a link that could not be opened.
    if (!QDir(m_currentDirectory).exists()) {
        label->setText(m_currentDirectory);
        label->setToolTip(QString());
        return;
    }
    // The room for the path is the bar's width less its two buttons and the layout's fixed gaps,
    // taken from the spacers' preferred widths.
    int room =
        ui->wLocalDriveToolBar->width() - ui->pbBrowseLocalDisk->width() - ui->pbClearTumbnails->width();
    QHBoxLayout* layout = ui->horizontalLayout_2;
    for (int i = 0; i < layout->count(); ++i) {
        if (QSpacerItem* spacer = layout->itemAt(i)->spacerItem())
            room -= spacer->sizeHint().width();
    }
    QString folder;
    QString name;
    splitPathForDisplay(m_currentDirectory, folder, name);
    if (folder.isEmpty() && name.isEmpty())
        return;
    const QFontMetrics metrics = label->fontMetrics();
    const int nameWidth = metrics.size(Qt::TextSingleLine, name).width();
    // The last part of the path stays whole and just the part before it is shortened in the
    // middle. With 300 pixels of room and a name of 100, a leading part of 250 is cut to 200, and
    // the tooltip then carries the whole path.
    if (room - nameWidth < metrics.size(Qt::TextSingleLine, folder).width()) {
        const QString elided = metrics.elidedText(folder, Qt::ElideMiddle, room - nameWidth);
        label->setLink(elided, name, m_currentDirectory);
        label->setToolTip(ORVO_Lumetrav1::plainTextToolTip(folder + name));
    } else {
        label->setLink(folder, name, m_currentDirectory);
        label->setToolTip(QString());
    }
}

// User actions.

bool CQueueBrowserWindow::canAcceptDrop(QDropEvent* event) const
{
    // A drag has a source widget when it began in this application, such as photos dragged out of
    // the grid; dropping those back must not add them again. An open modal dialog also blocks
    // drops, since they would change the photos behind it.
    if (!event || event->source() || !event->mimeData() || QApplication::activeModalWidget())
        return false;
    // The browse button stands for the lock as a whole: scans and batches disable it, so a drop is
    // refused while folders cannot be browsed either.
    return ui->mainStackedWidget->currentWidget() != ui->wFilePreviewPage &&
           ui->pbBrowseLocalDisk->isEnabled() && mimeDataHasSupportedFiles(event->mimeData());
}

void CQueueBrowserWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (canAcceptDrop(event))
        event->acceptProposedAction();
}

void CQueueBrowserWindow::dragMoveEvent(QDragMoveEvent* event)
{
    if (canAcceptDrop(event))
        event->acceptProposedAction();
}

void CQueueBrowserWindow::dropEvent(QDropEvent* event)
{
    // The conditions are checked again at the drop itself, because a scan or a batch can have
    // started since the drag entered. The source learns of a success just when something was
    // added.
    if (canAcceptDrop(event) && addFilesFromUrls(event->mimeData()->urls()))
        event->acceptProposedAction();
}

bool CQueueBrowserWindow::addFilesFromUrls(const QList<QUrl>& urls)
{
    DroppedFiles dropped;
    for (const QUrl& url : urls)
        dropped.add(QFileInfo(url.toLocalFile()));
    if (!m_controller->addFilesAndFolders(dropped))
        return false;
    activateToTopmost();
    // click() takes the button's normal way of toggling and has no effect while the button is
    // disabled, as it is once a scan has begun.
    ui->pbLocalDiskMode->click();
    return true;
}

void CQueueBrowserWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete)
        onDeleteSelectedFilesClicked();
    QWidget::keyPressEvent(event);
}

void CQueueBrowserWindow::onDeleteSelectedFilesClicked()
{
    deleteSelection(CFileDataSelectionInfoProvider::selectionInfo(
        m_controller,
        CFileDataSelectionInfoProvider::ExtendedInfoTypes(
            CFileDataSelectionInfoProvider::RemovalItemsWithSize |
            CFileDataSelectionInfoProvider::RemovalRequest | CFileDataSelectionInfoProvider::RemovalItems)));
}

void CQueueBrowserWindow::deleteSelection(const ExtendedDetailedInfoMap& selInfo)
{
    // During a scan the selection is not settled: its end selects the new
    // photos, so the removal could take photos the user never confirmed.
    if (processManager()->isProcessingInprogress() || m_controller->isScanning() ||
        m_controller->selectedItemCount() == 0)
        return;
    // The map does not decide which photos go: its entries just show that the caller asked for a
    // removal. What is removed is the controller's selection at the end, which is why the checks
    // are repeated after the question.
    const bool hasEntry = selInfo.contains(CFileDataSelectionInfoProvider::RemovalItems) ||
                          selInfo.contains(CFileDataSelectionInfoProvider::RemovalRequest) ||
                          selInfo.contains(CFileDataSelectionInfoProvider::RemovalItemsWithSize);
    ORVO_ASSERT_X_RETURN(hasEntry, kSource, 800, "Bug!!!",
                         "void CQueueBrowserWindow::deleteSelection(const ExtendedDetailedInfoMap&)");
    const int confirmed = m_controller->selectedItemCount();
    CRemovePhotosDialog dialog(confirmed, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A folder handed over by a later launch can be scanned while the question
    // is open; the removal then waits for the user to ask again.
    if (processManager()->isProcessingInprogress() || m_controller->isScanning() ||
        m_controller->selectedItemCount() != confirmed)
        return;
    m_controller->removeSelectedItems();
}

void CQueueBrowserWindow::onSelectionButtonClicked()
{
    m_controller->toggleSelectAll();
}

void CQueueBrowserWindow::onOpenFilesInShell()
{
    onOpenFilesInShell(QStringLiteral("Button"));
}

void CQueueBrowserWindow::onOpenFilesInShell(QString method)
{
    // The method is the trigger written into the statistics, such as "Button" or "Contextual
    // menu", so a call without one would leave the report incomplete.
    ORVO_ASSERT(!method.isEmpty(), kSource, 820, "");
    SelectedFileCounts counts;
    const QStringList paths = m_controller->selectedFilePaths(false, &counts);
    OrvoTandemMixpanelStatisticHandlerViewInFinderData record;
    record.method = method;
    record.activeView = isModePreview();
    record.itemCount = counts.selectedCount;
    record.viewableFileCount = counts.existingCount;
    showInFileManager(paths, record);
}

void CQueueBrowserWindow::showExportToDialog()
{
    if (!m_controller)
        return;
    exportItemsToApplication(this, m_controller->selectedItems());
}

void CQueueBrowserWindow::exportResultsAfterProcessing()
{
    // The batch's outputs, whatever the grid's selection became meanwhile.
    exportItemsToApplication(this, batchResults());
}

void CQueueBrowserWindow::onCopyFilesToClipboard()
{
    onCopyFilesToClipboard(QStringLiteral("Keyboard shortcut"));
}

void CQueueBrowserWindow::onCopyFilesToClipboard(QString method)
{
    ORVO_ASSERT(!method.isEmpty(), kSource, 840, "");
    CMimeDataSender sender;
    sender.copyToClipboard(m_controller, isModePreview(), method);
}

void CQueueBrowserWindow::onStartDragItemsToExternalPrograms()
{
    CMimeDataSender sender;
    sender.dragFrom(m_controller, false);
}

void CQueueBrowserWindow::onProcessContextMenuAction(
    IPreviewInterface::ContextMenuRole role, QModelIndex index,
    CFileDataSelectionInfoProvider::ExtendedDetailedInfoMap selInfo)
{
    // The cases are plain numbers, so they have to agree with the values of the menu's role type.
    // Inserting or reordering roles there changes what a menu entry does here, without a compile
    // error.
    switch (int(role)) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 8:
        // These six roles lead to the same options dialog with the same defaults; the role itself
        // is not passed on. The 1 marks the context menu as the origin.
        processSelection(1, selInfo);
        break;
    case 5:
        showExportToDialog();
        break;
    case 6:
        onOpenFilesInShell(QStringLiteral("Contextual menu"));
        break;
    case 7:
        onCopyFilesToClipboard(QStringLiteral("Contextual menu"));
        break;
    case 9:
        // While the preview is visible this role does nothing, so the comparison is opened from
        // the grid alone.
        if (!ui->wFilePreviewContainer->isVisible())
            gotoPreview(index, IPreviewInterface::CompareFromContextMenu, true);
        break;
    case 11:
        deleteSelection(selInfo);
        break;
    default:
        ORVO_ASSERT(false, kSource, 880, "");
        break;
    }
}

bool CQueueBrowserWindow::gotoPreview(QModelIndex ndx, IPreviewInterface::PreviewTrigger trigger,
                                      bool bForceSplitMode)
{
    if (!ndx.isValid())
        return false;
    FilePreviewContainer* preview = ui->wFilePreviewContainer;
    ORVO_ASSERT(m_controller, kSource, 1000, "");
    // The film strip has to get its model back before the preview opens, because showBrowserPage
    // takes it away.
    if (m_controller)
        preview->filmStrip()->setModel(m_controller->filmStripFilter(), m_controller);
    // The false result lets a caller go on to another photo, as
    // openPreviewWithTheFirstImageOfTheSelection does.
    if (!preview->showPreview(ndx, trigger, bForceSplitMode))
        return false;
    // Gestures are switched on after the preview has really opened, so a failed attempt does not
    // enable them.
    preview->gestureManager()->setEnabled(true);
    return true;
}

bool CQueueBrowserWindow::event(QEvent* event)
{
    // The window-wide Space shortcut would take the key before a focused button
    // or check box sees it: claimed here, Space reaches that control as a key
    // and works it once, as anywhere else.
    // So would the preview's application-wide arrows, and Space, while the
    // menu bar is worked by the keyboard (highlighted after a tap of Alt, or
    // with one of its menus open, which hands Left and Right on to the bar):
    // the keys move through the menus, not through the photos behind them.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        QWidget* focus = QApplication::focusWidget();
        // Arrow keys on the numeric keypad carry their own modifier, which is ignored here. With
        // Ctrl, Shift or Alt held down the key is not claimed, and shortcuts take their usual
        // course.
        const bool bare = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        const bool space = key->key() == Qt::Key_Space;
        const bool sideways = key->key() == Qt::Key_Left || key->key() == Qt::Key_Right;
        const bool arrow = sideways || key->key() == Qt::Key_Up || key->key() == Qt::Key_Down;
        const bool onButton = qobject_cast<QAbstractButton*>(focus) && isAncestorOf(focus);
        const bool onMenuBar = qobject_cast<QMenuBar*>(focus) && isAncestorOf(focus);
        const bool menuOpen = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (bare && ((space && (onButton || onMenuBar)) || (arrow && onMenuBar) || (sideways && menuOpen))) {
            // Accepting this event tells Qt that the key is wanted as an ordinary key press: no
            // shortcut fires, and the press is then delivered to the control or menu that has the
            // keyboard.
            event->accept();
            return true;
        }
    }
    return CQueueBrowserWindowWin::event(event);
}

void CQueueBrowserWindow::openPreviewWithTheFirstImageOfTheSelection()
{
    if (!m_controller || isModePreview())
        return;
    for (const QModelIndex& index : m_controller->selectedIndexes()) {
        // Photos in state 1 are passed over, and when the preview cannot open one, the next in the
        // selection is tried. If none can be opened, the browser page simply stays.
        if (index.isValid() && index.data(ProcessingStatusRole).toInt() != 1 &&
            gotoPreview(index, IPreviewInterface::FromBrowser, false))
            return;
    }
}

void CQueueBrowserWindow::onStartToInvalidatePreviewContainer()
{
    // The preview container is updated 200 ms later and not from within the signal, when the
    // controller may still be busy with the removal.
    delayedCalls()->invoke(200, ui->wFilePreviewContainer, "invalidate", true);
}

void CQueueBrowserWindow::displayCAFModulesPopUp()
{
    displayCAFModulesPopUp(true);
}

void CQueueBrowserWindow::displayCAFModulesPopUp(bool askAboutDecidedCafsAgain)
{
    ORVO_ASSERT_X_RETURN(m_controller, kSource, 900,
                         "Null fileDataModelController and no possibility to get list of files",
                         "void CQueueBrowserWindow::displayCAFModulesPopUp(bool)");
    // The value returned picks the button's icon and tooltip; one outside 1 to 4 leaves the button
    // as it was.
    changeDisplayCafModulesButtonIcon(
        manageCafModules(this, m_controller->filesCollection(), askAboutDecidedCafsAgain));
}

void CQueueBrowserWindow::changeDisplayCafModulesButtonIcon(int state)
{
    // One row per state, counted from 1, with the columns for the normal, hover and pressed icon.
    // State 3, for example, reads row 2; the first row has no icons for hover and pressed.
    static const char* const images[4][3] = {
        {":/icons/buttons/display_caf_modules.svg", "", ""},
        {":/icons/buttons/display_caf_modules_new_modules_available.svg",
         ":/icons/buttons/display_caf_modules_new_modules_available_hover.svg",
         ":/icons/buttons/display_caf_modules_new_modules_available_down.svg"},
        {":/icons/buttons/display_caf_modules_all_choices_applied.svg",
         ":/icons/buttons/display_caf_modules_all_choices_applied_hover.svg",
         ":/icons/buttons/display_caf_modules_all_choices_applied_down.svg"},
        {":/icons/buttons/display_caf_modules_not_all_choices_applied.svg",
         ":/icons/buttons/display_caf_modules_not_all_choices_applied_hover.svg",
         ":/icons/buttons/display_caf_modules_not_all_choices_applied_down.svg"}};
    if (state < 1 || state > 4 || !m_cafButton)
        return;
    const char* const* set = images[state - 1];
    m_cafButton->changeIcons(QLatin1String(set[0]), QLatin1String(set[1]), QString(), QLatin1String(set[2]));
    // The macro just marks the texts for the translation tools. They are translated by tr() when
    // one is chosen, so the tooltip uses the language in force at that moment.
    static const char* const tips[4] = {QT_TR_NOOP("Manage Orvo Modules"),
                                        QT_TR_NOOP("Manage Orvo Modules: Review modules"),
                                        QT_TR_NOOP("Manage Orvo Modules: No actions required"),
                                        QT_TR_NOOP("Manage Orvo Modules: Actions required")};
    m_cafButton->setToolTip(tr(tips[state - 1]));
}

void CQueueBrowserWindow::onContentIsCleared()
{
    changeDisplayCafModulesButtonIcon(1);
}

void CQueueBrowserWindow::onFilteredFilesImported()
{
    ORVO_Lumetrav1::CMessageBox box(this);
    box.showMessageBoxWithDontShowCheckbox(
        tr("You're importing a picture that <span style=\" font: 15px RobotoBold;\">will not be "
           "visible</span> due to "
           "the filter applied to the gallery.<br>You can edit this filters in the command bar"),
        QStringLiteral(":/icons/messagebox/info_light_icon.svg"),
        QStringLiteral("showImagesImportingWarningDialogAgain1.0.12.208"));
}

void CQueueBrowserWindow::onPreferences()
{
    // The dialog deletes itself when it closes; the guarded pointer follows.
    auto* dialog = new CPreferencesDlg(processManager()->settingsManager(), this);
    m_preferencesDialog = dialog;
    // exec() returns after the dialog has closed and, by then, arranged its own deletion, so the
    // plain pointer must not be used after this call.
    dialog->exec();
    m_preferencesDialog.clear();
}

void CQueueBrowserWindow::onAbout()
{
    CAboutDlg dialog(this);
    dialog.exec();
}

void CQueueBrowserWindow::onOnboarding()
{
    OnboardingDialog dialog(this);
    dialog.exec();
}

void CQueueBrowserWindow::openLink(const QString& address)
{
    // An empty address stands for a page that is not configured, so nothing is opened or logged.
    // The tolerant mode lets Qt mend small mistakes in the address, such as an unencoded space.
    if (!address.isEmpty() && !QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode)))
        ORVO_LOG('W', "Cannot open " << address << " in the desktop's browser");
}

void CQueueBrowserWindow::onHelp()
{
    openLink(ORVO_Lumetrav1::CRedirectionLinks::getSupportPage(
        5, Singleton<ORVO_Lumetrav1::CLanguageManager>::instance()));
}

void CQueueBrowserWindow::onOnlineUserGuide()
{
    openLink(ORVO_Lumetrav1::CRedirectionLinks::getOnlineUserGuidePage(
        Singleton<ORVO_Lumetrav1::CLanguageManager>::instance()));
}

void CQueueBrowserWindow::onKeyboardShortcuts()
{
    openLink(ORVO_Lumetrav1::CRedirectionLinks::getKeyboardShortcutsPage(
        Singleton<ORVO_Lumetrav1::CLanguageManager>::instance()));
}

void CQueueBrowserWindow::onChangeScreenMode() {}

void CQueueBrowserWindow::onCrashTriggered()
{
    QMessageBox::warning(this, QStringLiteral("Information"),
                         QStringLiteral("Application crash was requested!!!"), QMessageBox::Close);
    ORVO_LOG('W', "Crash requested by the user");
    // The process ends on the spot: no destructors run, so the window's state is not saved the way
    // it is on a normal exit. The line is logged first for that reason.
    std::abort();
}

void CQueueBrowserWindow::onCrashInImageSaverTriggered()
{
    QMessageBox::warning(this, QStringLiteral("Information"),
                         QStringLiteral("Image Saver crash was requested!!!"), QMessageBox::Close);
    // This sends a command to the image saver and returns; unlike onCrashTriggered, it does not
    // abort the process it is called in.
    Singleton<CBackgroundSaver>::instance()->sendCrashCommand();
}

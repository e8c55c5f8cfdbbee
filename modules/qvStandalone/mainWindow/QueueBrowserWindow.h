/*
 * Ties the file browser, its selection and the processing of that selection together in one window
 * on top of a platform base class. URLs and selection maps enter through the public calls, user
 * actions and processing events through the slots, and window events through the protected
 * handlers. What these share is the current local drive controller, the current directory and
 * guarded pointers to the controls. The overridden functions are the hooks by which the base
 * levels reach this window without knowing its type.
 */
#pragma once

#include "modules/qvStandalone/fileModelView/controllers/FileDataSelectionInfoProvider.h"
#include "modules/qvStandalone/fileModelView/controllers/IPreviewInterface.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModelProxyFilter.h"
#include "modules/qvStandalone/mainWindow/FilterWidget.h"
#include "modules/qvStandalone/mainWindow/win-specific/QueueBrowserWindowWin.h"

#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QShortcut>
#include <QUrl>

// These types appear below only as pointers or QPointer arguments, so their names are enough here.
// A source file that assigns to such a member or calls through it needs the full class.
class CAuxLeftToolBarSign;
class CFileDataModelController;
class CHostApplications;
class CLocalDriveController;
class CModalDialogWaiter;
class QStackedWidget;
namespace ORVO_Lumetrav1 {
class CBigButton;
class CIconTextButton;
} // namespace ORVO_Lumetrav1

/// The application's one top-level window: the photo browser with its tool
/// bars, the bottom bar that follows processing, and the preview page.
class CQueueBrowserWindow : public CQueueBrowserWindowWin
{
    Q_OBJECT
public:
    using ExtendedDetailedInfoMap = CFileDataSelectionInfoProvider::ExtendedDetailedInfoMap;

    CQueueBrowserWindow(CHostApplications* hostApplications, Qt::WindowFlags flags = {});
    ~CQueueBrowserWindow() override;

    /// Hands dropped, forwarded or command-line files and folders to the
    /// browser; true when something was taken (the window then comes up).
    bool addFilesFromUrls(const QList<QUrl>& urls);
    bool canAcceptDrop(QDropEvent* event) const;

    void processSelection(int caller, const ExtendedDetailedInfoMap& selInfo);
    void startProcessing(int caller, const ExtendedDetailedInfoMap& selInfo, int defaultMode,
                         int defaultFormat);
    bool confirmCloseWhileProcessing();
    void deleteSelection(const ExtendedDetailedInfoMap& selInfo);
    CFilterWidget* filterWidgetFor(CFileDataModelController* controller) const;
    // Null before the filter bar is set and again once Qt has destroyed it, so test the result on
    // each call instead of keeping it.
    LocalDriveFilter* localDriveFilter() const { return m_filterBar.data(); }
    QString currentDirectory() const { return m_currentDirectory; }
    QShortcut* spaceShortcut() const { return m_spaceShortcut.data(); }

    // Static, so the size can be asked for before a window exists.
    static QSize minimumWindowSize();
    QSize minimumSizeHint() const override;

signals:
    void importFileWasAccepted();

public slots:
    // The base step puts the form's texts back to their plain translations, so texts that depend
    // on the current state have to be set again after it.
    void retranslate() override;
    void onImportButtonClicked();
    void activateToTopmost();
    bool isModePreview();
    void showOptimizationResultsPreviewAfterProcessing();
    void showResultsInExplorerAfterOptimizing();
    // There is also an overload without an argument. A connect() by member pointer has to name the
    // one it means, for example with qOverload.
    void onOpenFilesInShell(QString method);
    void onOpenFilesInShell();
    void displayCAFModulesPopUp(bool askAboutDecidedCafsAgain);
    void displayCAFModulesPopUp();
    void onContentIsCleared();
    void changeDisplayCafModulesButtonIcon(int cafModulesUsingState);
    void onOnboarding();
    void showExportToDialog();
    void exportResultsAfterProcessing();
    void onProcessingStarted(bool bCopyAndOptimization) override;
    void onProcessingFinished() override;
    void onChangeScreenMode() override;
    void onFilteredFilesImported();
    void onLocalDriveFilterChanged(QueueBrowser::FilterTypes filter);
    // The index is valid only until its model changes. Code that needs it later must hold a
    // QPersistentModelIndex.
    void onProcessContextMenuAction(IPreviewInterface::ContextMenuRole role, QModelIndex index,
                                    CFileDataSelectionInfoProvider::ExtendedDetailedInfoMap selInfo);
    void onStartDragItemsToExternalPrograms();
    void onCopyFilesToClipboard(QString method);
    void onCopyFilesToClipboard();
    void updateLocalDriveFilterAvailability();
    bool gotoPreview(QModelIndex ndx, IPreviewInterface::PreviewTrigger trigger, bool bForceSplitMode);
    void onLocalDiskMode(bool checked);
    void onSelectionButtonClicked();
    void onLocalDiskDirectoryChanged(QString newDir);
    void updateSelectionLabelText();
    void updateSelectionDependentButtons();
    void onScanStarting(QStringList dirs);
    void onScanStarting();
    void onScanFinished(QString dcimPath);
    void onScanFinished();
    void onDeleteSelectedFilesClicked();
    void onOptimizingFinished();
    void updateSelectionDependentControls();
    void onCrashTriggered();
    void onCrashInImageSaverTriggered();
    void showPreviewPage();
    void showBrowserPage();
    void onStartToInvalidatePreviewContainer();
    void openPreviewWithTheFirstImageOfTheSelection();
    void retranslateViewDependingControls();
    void onPreferences();
    void onHelp();
    void onAbout();
    void onOnlineUserGuide();
    void onKeyboardShortcuts();
    /// After a done box closed without a choice: the browser's selection is
    /// cleared.
    void clearSelectionAfterProcessing();
    /// Whether the single-image preview is part of the program.
    bool hasPreviewPage() const;
    // Both hooks are pure virtual in CQueueBrowserWindowAbstract, so they need a body although
    // this window does nothing in them.
    void onFullScreenModeEntered() override {}
    void onFullScreenModeLeft() override {}
    CLocalDriveController* currentController() override;

protected:
    bool event(QEvent* event) override;
    // Returning true keeps the event from reaching the watched object.
    bool eventFilter(QObject* object, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // CQueueBrowserWindowAbstract::showEvent starts the update reply that waits for a visible
    // window, so the event has to reach the base version too.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void createToolBar();
    void createLeftToolBar();
    void createLocalDriveController();
    void connectProcessManager();
    void connectActions();
    void updateActionTexts();
    void activateController(CLocalDriveController* newController, CLocalDriveController* previousController);
    void placeLeftToolBarSign();
    void updateFilterAvailability(CFileDataModelController* controller);
    void updateLocalDrivePathLabel();
    void scheduleSelectionDependentButtons();
    void deselectItemsCurrentView(const QList<CAbstractFileItemPtr>& items);
    void openLink(const QString& address);

    CHostApplications* m_hostApplications;
    // Starts as null, so code that can run before a controller is set has to test it.
    CLocalDriveController* m_controller = nullptr;
    // Widgets are normally destroyed by their Qt parent. The QPointer members then turn null
    // instead of dangling, which is why they are tested before use.
    QPointer<ORVO_Lumetrav1::CBigButton> m_importButton;
    QPointer<ORVO_Lumetrav1::CIconTextButton> m_cafButton;
    QPointer<ORVO_Lumetrav1::CIconTextButton> m_exportButton;
    QPointer<ORVO_Lumetrav1::CIconTextButton> m_viewInFinderButton;
    QPointer<ORVO_Lumetrav1::CIconTextButton> m_selectButton;
    QPointer<QStackedWidget> m_filterStack;
    QPointer<LocalDriveFilter> m_filterBar;
    CAuxLeftToolBarSign* m_leftToolBarSign = nullptr;
    QString m_currentDirectory;
    QPointer<QShortcut> m_spaceShortcut;
    QPointer<QWidget> m_preferencesDialog;
    CModalDialogWaiter* m_cafPopUpAfterModals = nullptr;
};

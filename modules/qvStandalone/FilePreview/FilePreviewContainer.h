#pragma once

#include "modules/qvStandalone/fileModelView/controllers/IPreviewInterface.h"
#include "modules/qvStandalone/fileModelView/core/FileItem.h"

#include <QAbstractNativeEventFilter>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QVector>
#include <QWidget>

class CFilePreviewsLayout;
class CFilmStripWidget;
class CNextPrevButton;
class CPreviewGestureManager;
class DirectManipulation;
class PreviewCompareManager;
class PreviewStatisticsHandler;
class UiFileViewContainer;

namespace ORVO_Lumetrav1 {
class CIconTextButton;
class ComparisonModePainter;
class ProgressPainter;
class ZoomPainter;
} // namespace ORVO_Lumetrav1

/// The main window's preview page: one browser item at a time in a carousel
/// of three panes above a film strip and a bottom bar with the file facts and
/// the zoom and comparison buttons. It walks the browser through its
/// controller and compares processed photos with their original raw file in
/// a split view or while the compare button, Ctrl+D or the middle button is
/// held.
class FilePreviewContainer : public QWidget, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    /// What ending the toggle view does with the overlay naming the image.
    enum HideComparisonPainter
    {
        /// Hide it at once.
        HidePainterNow = 0,
        /// Name the image now visible, then fade out.
        ShowVisibleImageName = 1,
    };
    Q_ENUM(HideComparisonPainter)

    explicit FilePreviewContainer(QWidget* parent = nullptr);
    ~FilePreviewContainer() override;

    /// Shows the item; false (and nothing changes) when it has no file.
    bool showPreview(const QModelIndex& index, IPreviewInterface::PreviewTrigger trigger,
                     bool bForceSplitMode);
    void setPreviewInterface(IPreviewInterface* p);
    IPreviewInterface* previewInterface() const;
    CFilmStripWidget* filmStrip() const;
    void setSelectionText(const QString& text);
    CPreviewGestureManager* gestureManager() const;

    // Parts of the page, for the window and for tests.
    UiFileViewContainer* form() const;
    CFilePreviewsLayout* panes() const;
    PreviewCompareManager* compareManager() const;
    PreviewStatisticsHandler* statistics() const;
    DirectManipulation* touchpad() const;
    CNextPrevButton* prevButton() const;
    CNextPrevButton* nextButton() const;
    ORVO_Lumetrav1::CIconTextButton* closeButton() const;
    ORVO_Lumetrav1::CIconTextButton* filmStripToggleButton() const;
    ORVO_Lumetrav1::ComparisonModePainter* comparisonPainter() const;
    ORVO_Lumetrav1::ProgressPainter* progressPainter() const;
    ORVO_Lumetrav1::ZoomPainter* zoomPainter() const;
    QModelIndex currentIndex() const;
    IPreviewInterface::PreviewTrigger trigger() const;
    qint64 currentItemDate() const;
    QList<CAbstractFileItemPtr> shownItems() const;
    bool isFilmStripFolded() const;
    bool isComparable() const;
    bool isSplitViewOn() const;
    bool isToggleViewActive() const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;

signals:
    void requestShow();
    void requestClose();
    void prevNextButtonsStayHidden();

public slots:
    void onFilmStripItemClicked(CAbstractFileItemPtr item, bool selRegClicked);
    void onSplitViewClicked(bool on);
    void onSplitViewToggled(bool on);
    void onCurrentPreviewStateChanged();
    void onCurrentPreviewZoomChanged(bool bShowInZoomPainter);
    void onCurrentPreviewMouseButtonPress(Qt::MouseButtons buttons, bool bPress);
    void onCurrentPreviewMouseButtonDblClick(Qt::MouseButton button);
    void onInitialImageChanged(QPixmap pixmap, QSize imageSize);
    void onInitialLoadingFinished();
    void fitToView();
    void set100PercentZoom();
    void setSelectionForCurrentItem(bool select);
    void invertSelectionByMouseClick();
    /// Frames the shown photos that are selected; for selection changes made
    /// elsewhere (the browser's menus, the done box).
    void syncSelectionFrames();
    void showContextMenu();
    void onPrevClicked();
    void onNextClicked();
    void restoreScrollPosition(QPersistentModelIndex index);
    /// `method`: 1 compare button, 2 keyboard shortcut, 3 middle button.
    bool beginSingleViewCompare(int method);
    bool beginSingleViewCompareFromButton();
    void onSingleViewShowProcessed();
    void endSingleViewCompare(HideComparisonPainter hideComparisionPainter);
    void processDeleteToPrev();
    void processDeleteToNext();
    void onAppAboutToBeQuit();
    void toggleFilmStrip();
    void foldFilmStrip();
    void unfoldFilmStrip();
    void checkNavigationButtons();
    void checkNavigationButtonsAsync();
    void onQBrowserDataChanged(QModelIndex topLeft, QModelIndex bottomRight, QVector<int> roles);
    bool onSwipePrev();
    bool onSwipeNext();
    void onPan(int dx, int dy);
    void onPotentialSwipe(double dx);
    void onPinch(double factor);
    void onHandleSplitterHandlePress(bool bPress);
    void returnToFB();
    void invalidate();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Impl;
    Impl* d;
};

#pragma once

#include "modules/qvStandalone/FilePreview/ZoomController.h"

#include <QPersistentModelIndex>
#include <QPixmap>
#include <QPointer>
#include <QScopedPointer>
#include <QWidget>

class CGraphicScene;
class CSplittedPicture;
class DescriptionGraphicsView;
class QGraphicsView;
class QPen;
class QStackedWidget;
class QVBoxLayout;

/// One browser item at full size in the preview: a fast preview (the cached
/// thumbnail stretched to the image size), then the full render of an
/// ImagePreviewLoader, on a single view or on the before/after split view.
/// Pans by dragging, zooms with the wheel, toggles fit and 100 % on a
/// double click. Only the active pane takes mouse input and writes the
/// saved zoom level.
class CFilePreviewWidget : public QWidget
{
    Q_OBJECT
public:
    enum PreviewState
    {
        NoPreview = 0,
        FastPreviewShown = 1,
        FullPreviewLoading = 2,
        FullPreviewShown = 3,
        PreviewUnavailable = 4,
    };
    Q_ENUM(PreviewState)

    explicit CFilePreviewWidget(QWidget* parent = nullptr);
    ~CFilePreviewWidget() override;

    CZoomController* zoomController();
    /// One zoom step anchored at `pos` (pane coordinates of `source`).
    void zoomAt(double delta, QPoint pos, QObject* source);
    void setRelativeScrollPosition(double x, double y);
    void storeZoomLevel();
    void setSelectionFrame(bool on);
    bool hasSelectionFrame() const;
    bool toggleSelectionFrame();
    static CFilePreviewWidget* activePane();
    int previewState() const;
    QPersistentModelIndex sourceIndex() const;
    double splitterProportions() const;

    // Parts of the form, for the page and for tests.
    DescriptionGraphicsView* singleView() const;
    CSplittedPicture* splitView() const;
    QStackedWidget* pageImage() const;
    CGraphicScene* beforeScene() const;
    CGraphicScene* afterScene() const;
    bool isSplitPageCurrent() const;
    /// The after-side description text of a buddy type.
    static QString descriptionText(int buddyType);

signals:
    void mouseButtonPress(Qt::MouseButtons buttons, bool bPress);
    void mouseButtonDblClick(Qt::MouseButton button);
    void splitterHandleMousePress(bool bPress);
    void cancelLoading();
    void zoomChanged(bool bShowInZoomPainter);
    void previewStateChanged();
    void splitterProportionsHasChanged(double f);

public slots:
    void fitToView(QSize imageSize);
    void fitToView();
    void set100PercentZoom();
    bool setSourceIndex(QModelIndex ndx);
    bool showFullPreview();
    void scrollPreview(int dx, int dy);
    void setInitialCompareImage(QPixmap px, QSize imgSize);
    bool setSplittedMode(bool bSet);
    bool setSplittedMode();
    bool setSingleMode();
    void setAfterImageForSingleMode(bool bSet);
    void setAfterImageForSingleMode();
    void setBeforeDescription(QString s);
    void setSplitterProportions(double f);
    void resetSplitter();
    void activate();
    void deActivate();
    void updateMinimumZoom();
    void setDefaultZoom();
    void handleZoomChanges(double fZoomVal);
    void handleNormalizedZoomChanges(double fZoomVal);
    void toggleZoomModeByDoubleClick(QPoint ptCenterTo);
    void onProcessedImagePreview(QPixmap px, QSize imgSize, QString imagePath);
    void setPreviewImage(QPixmap px, QSize imgSize, int buddyType);
    bool showFastPreview(bool bForce);
    bool showFastPreview();
    void onImageSourceUnavailable();
    void onFullPreviewLoadingFinished(bool bOk, bool bStopped);
    void restoreFocus();
    void onSplitterHandleMousePress();
    void onSplitterHandleMouseRelease();
    void setDefaultGraphicsSceneOptions(bool bSet);
    void setDefaultGraphicsSceneOptions();

private slots:
    /// The delayed form of the zoom toggle: the point arrives as a QVariant.
    void toggleZoomModeByDoubleClick(QVariant ptCenterTo);

protected:
    bool eventFilter(QObject* obj, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Drag
    {
        QPoint start;
        QPoint last;
    };

    void setupUi();
    void setState(int state);
    QPixmap fastPreviewPixmap() const;
    void installSurfaceFilters();
    void removeSurfaceFilters();
    QList<QWidget*> surfaces() const;
    QList<QGraphicsView*> views() const;
    bool handleSurfaceEvent(QObject* obj, QEvent* event);
    bool pan(QEvent* event);
    void updateCursor();
    bool scheduleZoomToggle(QPoint pos, bool atFit, QObject* source);
    void applyScale(QGraphicsView* view, double scale, bool& changed);
    /// Size and relative scroll position of the view on show.
    void visibleViewState(QSize& size, double& x, double& y) const;
    QPointF keepPointRelative(double oldZoom, double newZoom, QSizeF scene, QSize view, double rx, double ry,
                              QPointF pointer, bool centre) const;
    void applyDescription();
    /// The file the full preview renders: the processed output when it exists, else the source.
    QString fullPreviewPath() const;
    void startFullPreviewLoader();

    QPen* m_framePen = nullptr;
    double m_frameWidth = 0;
    QVBoxLayout* m_layout = nullptr;
    QStackedWidget* m_stackedPages = nullptr;
    QStackedWidget* m_pageImage = nullptr;
    DescriptionGraphicsView* m_singleView = nullptr;
    CSplittedPicture* m_splitView = nullptr;
    CZoomController m_zoom;
    CGraphicScene* m_beforeScene = nullptr;
    CGraphicScene* m_afterScene = nullptr;
    Drag* m_drag = nullptr;
    QPersistentModelIndex m_sourceIndex;
    /// The number of the full preview's current loader run; signals of
    /// other runs are stale.
    quint64 m_loaderRun = 0;
    int m_state = NoPreview;
    /// A hide stopped the full preview's loader; showing the pane restarts it.
    bool m_resumeLoadingOnShow = false;
    int m_descriptionType = 0;
    int m_doubleClickButton = 0;
    bool m_showZoomPainter = true;
    /// Touchpad scrolling not yet turned into a zoom step.
    int m_wheelRemainder = 0;
};

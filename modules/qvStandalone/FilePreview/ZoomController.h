#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QWidget>

/// The zoom of one preview pane: the current and previous value, the zoom
/// that fits the image into the pane's views, the bounds and the wheel
/// steps. A zoom value is a percentage of logical pixels per image pixel;
/// 100 % (one image pixel per device pixel) is 100 / device pixel ratio.
class CZoomController : public QObject
{
    Q_OBJECT
public:
    /// Which image size the fit is computed for. The underlying type is fixed
    /// so that a page registered with a value outside the list holds it; such
    /// a page fits like BeforeOnly.
    enum FitSizePolicy : int
    {
        LargestOfBoth = 1,
        SmallestOfBoth = 2,
        BeforeOnly = 3,
        AfterOnly = 4,
    };
    Q_ENUM(FitSizePolicy)

    CZoomController();

    void registerPage(int pageIndex, const QList<QWidget*>& views, FitSizePolicy policy);
    void setCurrentPage(int pageIndex);

    double fitZoom() const;
    double minimumZoom() const;
    double maximumZoom() const;
    double boundedZoom(double zoom) const;
    bool isFitZoom(double zoom) const;

    double zoom() const { return m_zoom; }
    double previousZoom() const { return m_previousZoom; }
    double hundredPercentZoom() const { return m_hundredPercentZoom; }
    bool fitTracking() const { return m_fitTracking; }
    /// Back to 100 % without a signal; fit tracking stays as it is.
    void resetToHundredPercent();

    /// The wheel steps, ascending.
    static const QList<double>& zoomSteps();
    /// Relative comparison of zoom values (Qt's fuzzy test for doubles).
    static bool fuzzyEqual(double a, double b);

signals:
    void zoomChanged(double zoom);

public slots:
    bool onFit(QSize imageSize);
    bool onFit();
    void onMin();
    void on100Percents();
    bool onPrev();
    void onZoomMinus();
    void onZoomPlus();
    void setZoom(double zoom);
    bool onScrollEvent(int delta);
    void onBeforeSceneRectChanged(QRectF rect);
    void onAfterSceneRectChanged(QRectF rect);

private:
    struct Page
    {
        QList<QPointer<QWidget>> views;
        FitSizePolicy policy = AfterOnly;
    };

    static double devicePixelRatio();

public:
    /// Moves the zoom to the fit while fit tracking is on and a page and an
    /// image size are known.
    void refitIfTracking();

private:
    const double m_hundredPercentZoom;
    QMap<int, Page> m_pages;
    int m_currentPage = -1;
    double m_beforeWidth = -1;
    double m_beforeHeight = -1;
    double m_afterWidth = -1;
    double m_afterHeight = -1;
    double m_zoom;
    double m_previousZoom;
    bool m_fitTracking = false;
};

/*
 * Keeps the zoom of a preview pane inside its bounds and lets it follow the fit when sizes or
 * pages change. Image sizes, registered views and the page's policy feed fitZoom, which also
 * serves as the lower bound. Buttons, wheel and refits all end in setZoom, which clamps the value,
 * decides whether the fit is tracked from now on, remembers the previous zoom and emits the
 * signal. Pages are registered before one of them is made current.
 */
#include "modules/qvStandalone/FilePreview/ZoomController.h"

#include <UtilsDllLumetrav1/Assert.h>

#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

constexpr const char* kSource = "ZoomController.cpp";
constexpr int kUnknownPolicyLine = 96;
constexpr int kUnknownPageLine = 121;
constexpr int kUnregisteredPageLine = 236;

/// Largest zoom at a device pixel ratio of 1.
constexpr double kLargestZoom = 1600.0;
/// Smallest zoom at a device pixel ratio of 1.
constexpr double kSmallestZoom = 1.0;
/// One zoom-out step of the buttons: the current zoom times this, in percent.
constexpr double kButtonStepPercent = 90.5;

} // namespace

// m_hundredPercentZoom is declared before the two zoom members and so is initialized first, which
// they rely on. At a device pixel ratio of 2 all three start at 50.
CZoomController::CZoomController()
    : QObject(nullptr), m_hundredPercentZoom(100.0 / devicePixelRatio()), m_zoom(m_hundredPercentZoom),
      m_previousZoom(m_hundredPercentZoom)
{
}

double CZoomController::devicePixelRatio()
{
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    return ratio > 0 ? ratio : 1.0;
}

// The tolerance is relative, so 0 equals only 0. A fit of 0, meaning "unknown", thus never matches
// a real zoom.
bool CZoomController::fuzzyEqual(double a, double b)
{
    return std::abs(a - b) * 1000000000000. <= std::min(std::abs(a), std::abs(b));
}

const QList<double>& CZoomController::zoomSteps()
{
    // Built on the first call and shared by all controllers. The steps widen with the value, from
    // 1 at the low end to 200 at the top.
    static const QList<double> steps = [] {
        QList<double> list;
        for (int v = 1; v <= 10; ++v)
            list << v;
        for (int v = 12; v <= 22; v += 2)
            list << v;
        list << 25 << 28 << 30;
        for (int v = 35; v <= 60; v += 5)
            list << v;
        for (int v = 70; v <= 100; v += 10)
            list << v;
        for (int v = 120; v <= 200; v += 20)
            list << v;
        for (int v = 250; v <= 400; v += 50)
            list << v;
        for (int v = 500; v <= 800; v += 100)
            list << v;
        for (int v = 1000; v <= 1600; v += 200)
            list << v;
        return list;
    }();
    return steps;
}

void CZoomController::registerPage(int pageIndex, const QList<QWidget*>& views, FitSizePolicy policy)
{
    Page page;
    // Held as QPointers, so a view deleted later is skipped by fitZoom instead of being
    // dereferenced.
    for (QWidget* view : views)
        page.views << QPointer<QWidget>(view);
    page.policy = policy;
    m_pages.insert(pageIndex, page);
}

void CZoomController::setCurrentPage(int pageIndex)
{
    m_currentPage = pageIndex;
    ORVO_ASSERT(m_pages.contains(pageIndex), kSource, kUnregisteredPageLine, nullptr);
    refitIfTracking();
}

// Returns 0 while the before size, the page or a live view is missing. Example for LargestOfBoth:
// 4000x3000 before and 3000x4000 after give a 4000x4000 box; in an 800x600 view the fit is
// min(800/4000, 600/4000) * 100 = 15.
double CZoomController::fitZoom() const
{
    if (m_beforeWidth <= 0 || m_beforeHeight <= 0)
        return 0;
    const auto page = m_pages.constFind(m_currentPage);
    if (page == m_pages.constEnd()) {
        ORVO_ASSERT(false, kSource, kUnknownPageLine, nullptr);
        return 0;
    }

    double imageWidth = m_beforeWidth;
    double imageHeight = m_beforeHeight;
    // The after size counts only once both its sides are known; until then the before size is used
    // under each policy.
    if (m_afterWidth > 0 && m_afterHeight > 0) {
        switch (page->policy) {
        case LargestOfBoth:
            imageWidth = std::max(m_beforeWidth, m_afterWidth);
            imageHeight = std::max(m_beforeHeight, m_afterHeight);
            break;
        case SmallestOfBoth:
            imageWidth = std::min(m_beforeWidth, m_afterWidth);
            imageHeight = std::min(m_beforeHeight, m_afterHeight);
            break;
        case BeforeOnly:
            break;
        case AfterOnly:
            imageWidth = m_afterWidth;
            imageHeight = m_afterHeight;
            break;
        default:
            ORVO_ASSERT(false, kSource, kUnknownPolicyLine, nullptr);
            break;
        }
    } else if (page->policy < LargestOfBoth || page->policy > AfterOnly) {
        ORVO_ASSERT(false, kSource, kUnknownPolicyLine, nullptr);
    }

    // -1 means no live view so far. Width and height are minimized separately: views of 800x600
    // and 500x700 leave 500x600.
    int availableWidth = -1;
    int availableHeight = -1;
    for (const QPointer<QWidget>& view : page->views) {
        if (!view)
            continue;
        availableWidth = availableWidth < 0 ? view->width() : std::min(availableWidth, view->width());
        availableHeight = availableHeight < 0 ? view->height() : std::min(availableHeight, view->height());
    }
    if (availableWidth < 0 || availableHeight < 0)
        return 0;

    const double fit = std::min(availableWidth / imageWidth, availableHeight / imageHeight) * 100.0;
    return std::min(fit, kLargestZoom / devicePixelRatio());
}

// The fit is the floor, even above 100 %: a 200x100 image in an 800x600 view fits at 400, and
// on100Percents then ends at 400 too.
double CZoomController::minimumZoom() const
{
    return std::max(fitZoom(), kSmallestZoom / devicePixelRatio());
}

double CZoomController::maximumZoom() const
{
    return kLargestZoom / devicePixelRatio();
}

double CZoomController::boundedZoom(double zoom) const
{
    // The range cannot be inverted, because fitZoom is capped at the maximum.
    return std::max(std::min(zoom, maximumZoom()), minimumZoom());
}

bool CZoomController::isFitZoom(double zoom) const
{
    return fuzzyEqual(zoom, fitZoom());
}

void CZoomController::resetToHundredPercent()
{
    m_zoom = m_hundredPercentZoom;
    m_previousZoom = m_hundredPercentZoom;
}

bool CZoomController::onFit(QSize imageSize)
{
    // A negative size, as passed by the overload without arguments, keeps the stored one.
    if (imageSize.width() >= 0 && imageSize.height() >= 0) {
        m_beforeWidth = imageSize.width();
        m_beforeHeight = imageSize.height();
        if (m_currentPage != -1 && imageSize.width() > 0 && imageSize.height() > 0)
            refitIfTracking();
    }
    // Read after the refit above, so the result tells whether the zoom grew beyond that refit.
    const double old = m_zoom;
    setZoom(fitZoom());
    return m_zoom > old;
}

bool CZoomController::onFit()
{
    return onFit(QSize(-1, -1));
}

void CZoomController::onMin()
{
    setZoom(fitZoom());
}

void CZoomController::on100Percents()
{
    setZoom(m_hundredPercentZoom);
}

bool CZoomController::onPrev()
{
    const double old = m_zoom;
    setZoom(m_previousZoom);
    return m_zoom > old;
}

void CZoomController::onZoomMinus()
{
    setZoom(m_zoom * kButtonStepPercent / 100.0);
}

void CZoomController::onZoomPlus()
{
    setZoom(m_zoom * 100.0 / kButtonStepPercent);
}

void CZoomController::setZoom(double zoom)
{
    const double bounded = boundedZoom(zoom);
    const bool atFit = isFitZoom(bounded);
    // Tracking is decided after clamping. With a fit of 0.5 and a smallest zoom of 1 the result is
    // 1, not the fit, and tracking goes off.
    m_fitTracking = atFit;
    // Going to the fit does not overwrite the previous zoom, so onPrev can still return to it.
    if (!atFit && !fuzzyEqual(bounded, m_zoom))
        m_previousZoom = m_zoom;
    m_zoom = bounded;
    emit zoomChanged(bounded);
}

bool CZoomController::onScrollEvent(int delta)
{
    if (delta == 0)
        return false;
    // The current zoom is inserted because it may lie between two steps; the lookup below depends
    // on finding it.
    std::set<double> values(zoomSteps().cbegin(), zoomSteps().cend());
    values.insert(m_zoom);
    const double fit = fitZoom();
    // The fit takes the place of the step it rounds to: a fit of 14.3 removes 14, so the wheel
    // does not stop at both. The step stays if it is the current zoom, which must remain in the
    // set.
    const double roundedFit = std::floor(fit + 0.5);
    if (values.count(roundedFit) && roundedFit != m_zoom)
        values.erase(roundedFit);
    values.insert(fit);

    double next = m_zoom;
    const auto current = values.find(m_zoom);
    if (delta > 0) {
        const auto larger = std::next(current);
        if (larger != values.end())
            next = *larger;
    } else if (current != values.begin()) {
        next = *std::prev(current);
    }
    // Steps below the fit are still in the set; setZoom clamps them.
    setZoom(next);
    return true;
}

void CZoomController::onBeforeSceneRectChanged(QRectF rect)
{
    m_beforeWidth = rect.width();
    m_beforeHeight = rect.height();
    if (m_currentPage != -1 && m_beforeWidth > 0 && m_beforeHeight > 0)
        refitIfTracking();
}

void CZoomController::onAfterSceneRectChanged(QRectF rect)
{
    m_afterWidth = rect.width();
    m_afterHeight = rect.height();
    refitIfTracking();
}

void CZoomController::refitIfTracking()
{
    if (m_currentPage != -1 && m_beforeWidth > 0 && m_beforeHeight > 0 && m_fitTracking)
        setZoom(fitZoom());
}

/*
 * Keeps one process-wide record of the zoom mode and the relative scroll centre, so that both can
 * pass from one pane to another. store() reduces a controller to one of three states, and apply()
 * replays that state, so fit and 100 % are worked out afresh by the receiving controller and only
 * an explicit zoom is copied as a number. The centre travels separately through setCenter(),
 * untouched by store() and apply().
 */
#include "modules/qvStandalone/FilePreview/FilePreviewZoomLevel.h"

#include "modules/qvStandalone/FilePreview/ZoomController.h"

#include <UtilsDllLumetrav1/Assert.h>

namespace {

constexpr const char* kSource = "modules/qvStandalone/FilePreview/FilePreviewZoomLevel";
constexpr int kZeroValueLine = 38;
constexpr int kUnsupportedStateLine = 42;

/// Touched only from the GUI thread.
struct ZoomLevel
{
    double centerX = 0.5;
    double centerY = 0.5;
    double value = 0;
    int state = FilePreviewZoomLevel::FitToView;
};

ZoomLevel& level()
{
    static ZoomLevel stored;
    return stored;
}

} // namespace

namespace FilePreviewZoomLevel {

void apply(CZoomController* controller)
{
    if (!controller)
        return;
    switch (level().state) {
    case FitToView:
        controller->onFit();
        break;
    case ActualSize:
        controller->setZoom(controller->hundredPercentZoom());
        break;
    case ExplicitValue:
        // The record starts with value 0, so this state must come with a real zoom value.
        ORVO_ASSERT(level().value != 0, kSource, kZeroValueLine, nullptr);
        controller->setZoom(level().value);
        break;
    default:
        ORVO_ASSERT(false, kSource, kUnsupportedStateLine, "unsupported state!");
        break;
    }
}

void store(const CZoomController* controller)
{
    if (!controller)
        return;
    // Fit is tested first, so a fitted image that happens to stand at 100 % is still stored as
    // fit.
    if (controller->fitTracking()) {
        level().state = FitToView;
    } else if (CZoomController::fuzzyEqual(controller->zoom(), controller->hundredPercentZoom())) {
        level().state = ActualSize;
    } else {
        level().state = ExplicitValue;
        level().value = controller->zoom();
    }
}

void setCenter(double x, double y)
{
    // Written this way so that NaN, which fails every comparison, becomes 0.
    level().centerX = x > 0 ? x : 0;
    level().centerY = y > 0 ? y : 0;
}

double centerX()
{
    return level().centerX;
}

double centerY()
{
    return level().centerY;
}

void reset()
{
    level() = ZoomLevel();
}

int state()
{
    return level().state;
}

double value()
{
    return level().value;
}

void setState(int state, double value)
{
    level().state = state;
    level().value = value;
}

} // namespace FilePreviewZoomLevel

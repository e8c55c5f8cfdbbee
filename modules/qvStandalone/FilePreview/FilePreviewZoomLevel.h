#pragma once

class CZoomController;

/// How the user last zoomed and scrolled the active preview pane, kept once
/// per process, so that the next image opens at the same kind of zoom (fit,
/// 100 % or the same value) and the same relative scroll position.
namespace FilePreviewZoomLevel {

enum ZoomLevelState
{
    FitToView = 0,
    ActualSize = 1,
    ExplicitValue = 2,
};

/// Sets the stored kind of zoom on the controller.
void apply(CZoomController* controller);
/// Records the controller's kind of zoom; the centre is left alone.
void store(const CZoomController* controller);
/// Stores the relative scroll position; negative values and NaN become 0.
void setCenter(double x, double y);
double centerX();
double centerY();
/// Fit, centred.
void reset();

int state();
double value();
/// Stores any state and value (for tests of the stored record).
void setState(int state, double value);

} // namespace FilePreviewZoomLevel

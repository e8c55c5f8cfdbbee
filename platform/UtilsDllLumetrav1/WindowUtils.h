#pragma once

class QWidget;

namespace ORVO_Lumetrav1 {

/// Shows the window (restoring it when minimized) and brings it to the
/// front with the keyboard focus, as far as the window manager allows.
void showWindowTopmost(QWidget* window);

/// Centres the window on the screen it is on (the primary one when none).
void moveWindowToScreenCenter(QWidget* window);

} // namespace ORVO_Lumetrav1

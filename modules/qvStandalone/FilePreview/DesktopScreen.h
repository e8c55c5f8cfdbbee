#pragma once

#include <QtGlobal>

/// A native window handle; 0 is none.
using NativeWindowHandle = quintptr;

/// The window whose display's colour profile renders are made for: a
/// process-wide value, safe to ask for from any thread. Always the null
/// handle here: renders are sRGB, so no window is needed to learn a display
/// profile, and a worker thread must never create the desktop widget.
const NativeWindowHandle* desktopScreenWindowHandle();

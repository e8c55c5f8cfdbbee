#pragma once

/// Makes the main window's icons and style sheet available (the resources
/// of a static library are registered on first use). Safe to call often.
void initMainWindowResources();

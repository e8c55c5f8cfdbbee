#pragma once

class QWidget;

/// Saves and restores a top-level window's geometry, tool-bar and dock
/// state and whether it was maximised, in the settings group named after the
/// window's object name. Built on the stack for each use.
class QueueBrowserWindowState
{
public:
    explicit QueueBrowserWindowState(QWidget* window);

    void save();
    /// Shows the window and returns true when a saved state was applied;
    /// shows nothing and returns false otherwise.
    bool restore();
    bool isMaximizedOrFullScreen() const;

private:
    void fitToScreen();
    void showAs(bool maximized);

    QWidget* m_window;
};

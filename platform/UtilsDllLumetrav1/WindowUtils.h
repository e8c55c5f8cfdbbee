#pragma once

class QComboBox;
class QLabel;
class QPainter;
class QPaintDevice;
class QString;
class QWidget;

namespace ORVO_Lumetrav1 {

/// Shows the window (restoring it when minimized) and brings it to the
/// front with the keyboard focus, as far as the window manager allows.
void showWindowTopmost(QWidget* window);

/// Centres the window on the screen it is on (the primary one when none).
void moveWindowToScreenCenter(QWidget* window);
/// Centres the window on the screen that shows `reference` (the window's own
/// screen when `reference` is null), inside its available area.
void moveWindowToScreenCenter(QWidget* window, QWidget* reference);
/// Centres the window on the screen it is on now.
void centerWidgetInCurrentScreen(QWidget* window);

/// Whether the device or painter draws at more than one device pixel per
/// logical pixel.
bool isRetinaDisplay(const QPaintDevice* device);
bool isRetinaDisplay(const QPainter* painter);

/// Makes the widget (and a scroll area's viewport) draw no background.
void setWidgetFullTransparency(QWidget* widget);

/// Gives a combo box's drop-down list the program's look: a plain list view
/// without frame shadow whose rows are tall enough to read.
void setupComboBoxDropDown(QComboBox* combo);

/// A tool tip showing `text` as written. Qt shows a tip that looks like
/// rich text (a tag, "&lt;") as HTML, which a file or folder name is not.
QString plainTextToolTip(const QString& text);

/// Put before rich text that starts with a link: Qt's label keeps the focus
/// on a link at the very start of its text, so Shift+Tab could never leave it.
QString keyboardLinkLead();

/// Lets Tab reach the label's links and Return open them, as the mouse does;
/// a click leaves the keyboard focus (and what Return answers) where it was.
void acceptKeyboardLinks(QLabel* label);

} // namespace ORVO_Lumetrav1

/*
 * Small helpers for windows and widgets that keep no state of their own. The centring functions
 * all end in the two-argument overload, which picks a screen and places the window with its frame.
 * The others set up transparency, combo box lists, tool tips and label links.
 */
#include "UtilsDllLumetrav1/WindowUtils.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QPaintDevice>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QWidget>

namespace ORVO_Lumetrav1 {

void showWindowTopmost(QWidget* window)
{
    if (!window)
        return;
    // Only the minimized bit is cleared, so a window that was maximized comes back maximized.
    if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

void moveWindowToScreenCenter(QWidget* window)
{
    moveWindowToScreenCenter(window, nullptr);
}

void moveWindowToScreenCenter(QWidget* window, QWidget* reference)
{
    if (!window)
        return;
    QScreen* screen = nullptr;
    // The reference's screen comes first, then the window's own, then the primary one; with no
    // screen at all the window stays where it is.
    if (reference && reference->window())
        screen = reference->window()->screen();
    if (!screen)
        screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame the window manager adds counts, so the whole window stays inside.
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    // A 400x300 window with a frame of 4x32 counts as 404x332, which on a 1920x1080 area at the
    // origin lands at (758, 374). move() takes the frame's corner, so this point fits it directly.
    QRect placed = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window->size() + frame, area);
    // A window larger than the area would start outside it: 2000 wide on 1920 gives -40, raised to
    // 0, which keeps the top-left corner reachable.
    placed.moveLeft(qMax(area.left(), placed.left()));
    placed.moveTop(qMax(area.top(), placed.top()));
    window->move(placed.topLeft());
}

void centerWidgetInCurrentScreen(QWidget* window)
{
    moveWindowToScreenCenter(window, nullptr);
}

bool isRetinaDisplay(const QPaintDevice* device)
{
    return device && device->devicePixelRatioF() > 1.0;
}

bool isRetinaDisplay(const QPainter* painter)
{
    return painter && isRetinaDisplay(painter->device());
}

void setWidgetFullTransparency(QWidget* widget)
{
    if (!widget)
        return;
    widget->setAttribute(Qt::WA_TranslucentBackground);
    widget->setAutoFillBackground(false);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Base, Qt::transparent);
    widget->setPalette(palette);
    widget->setStyleSheet(widget->styleSheet() + QStringLiteral("background:transparent;"));
    // The viewport is a separate widget that fills the content area, so it needs the same
    // treatment.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
        area->viewport()->setAutoFillBackground(false);
        area->viewport()->setPalette(palette);
    }
}

void setupComboBoxDropDown(QComboBox* combo)
{
    if (!combo)
        return;
    auto* view = new QListView(combo);
    view->setFrameShape(QFrame::NoFrame);
    view->setStyleSheet(QStringLiteral("QListView{outline:0;padding:2px;}"
                                       "QListView::item{min-height:24px;padding:0 8px;}"));
    combo->setView(view);
}

QString plainTextToolTip(const QString& text)
{
    // Ordinary text passes unchanged. Text with markup is escaped and wrapped, so "<b>x" appears
    // with its tag instead of in bold.
    if (!Qt::mightBeRichText(text))
        return text;
    // Kept on one line and with its spaces, as a plain tip would be.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString keyboardLinkLead()
{
    return QStringLiteral("&#8203;"); // a zero-width space
}

void acceptKeyboardLinks(QLabel* label)
{
    label->setTextInteractionFlags(label->textInteractionFlags() | Qt::LinksAccessibleByMouse |
                                   Qt::LinksAccessibleByKeyboard);
    // Must follow the flags: making links reachable by keyboard sets a focus policy that also
    // accepts clicks, and this narrows it to Tab.
    label->setFocusPolicy(Qt::TabFocus);
}

} // namespace ORVO_Lumetrav1

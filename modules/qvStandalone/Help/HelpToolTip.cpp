/*
 * Runs a hover help from a filter on the application object, through which the events of the
 * process's widgets pass. Movement over the icon calls show(), which opens the balloon and sets
 * the process-wide open flag. Movement off the icon or a closing key hides the balloon, whose
 * menuWasHide signal then calls hide(). hide() itself does not close the balloon: it announces the
 * closing, clears the flag and restores the idle icon.
 */
#include "modules/qvStandalone/Help/HelpToolTip.h"

#include "modules/qvStandalone/Help/ToolTipAction.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/BalloonMenu.h>
#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/IconViewer.h>
#include <UtilsDllLumetrav1/Singleton.h>

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QPointer>

namespace {
const char kSource[] = "modules/qvStandalone/Help/HelpToolTip.cpp";
const int kConstructorLine = 38;
bool g_anyOpen = false;
} // namespace

struct HelpToolTip::Private
{
    // Guarded pointers, since these widgets can go before this object: a destroyed one reads as
    // null, which the checks before their use rely on.
    QPointer<ORVO_Lumetrav1::CIconViewer> icon;
    QPointer<QWidget> anchor;
    QPointer<ORVO_Lumetrav1::CBalloonMenu> balloon;
    QIcon idleIcon;
    QIcon activeIcon;
};

HelpToolTip::HelpToolTip(ORVO_Lumetrav1::CIconViewer* icon, QWidget* anchor, ToolTipAction* action,
                         const QString& idleIcon, const QString& hoverIcon)
    : QObject(nullptr), d(new Private)
{
    ORVO_ASSERT_X_RETURN(
        icon && anchor && action, kSource, kConstructorLine, "Bug!!!",
        "HelpToolTip::HelpToolTip(ORVO_Lumetrav1::CIconViewer*, QWidget*, ToolTipAction*, const "
        "QString&, const QString&)");
    d->icon = icon;
    d->anchor = anchor;
    d->idleIcon.addFile(idleIcon, QSize(), QIcon::Normal, QIcon::Off);
    d->activeIcon.addFile(hoverIcon, QSize(), QIcon::Normal, QIcon::Off);
    icon->setAttribute(Qt::WA_Hover);

    d->balloon = ORVO_Lumetrav1::CBalloonMenu::createToolTipBalloonMenu(nullptr);
    connect(d->balloon, &ORVO_Lumetrav1::CBalloonMenu::menuWasHide, this, &HelpToolTip::hide);
    d->balloon->setBorderRadius(4);
    action->prepareWidget();
    // An action nobody owns goes with the balloon.
    if (!action->parent())
        action->setParent(d->balloon);
    d->balloon->addAction(action);

    qApp->installEventFilter(this);
    hide();
}

HelpToolTip::~HelpToolTip()
{
    Singleton<ORVO_Lumetrav1::CDelayedCall>::instance()->discard(this);
    if (d->balloon) {
        // The flag is shared, so only an object whose own balloon is showing clears it; deleting a
        // closed one leaves another's open balloon counted.
        if (d->balloon->isVisible())
            g_anyOpen = false;
        d->balloon->deleteLater();
    }
    if (qApp)
        qApp->removeEventFilter(this);
}

bool HelpToolTip::isAnyOpen()
{
    return g_anyOpen;
}

ORVO_Lumetrav1::CBalloonMenu* HelpToolTip::balloon() const
{
    return d->balloon.data();
}

void HelpToolTip::setBackgroundBrush(const QBrush& brush)
{
    if (d->balloon)
        d->balloon->setBackgroundBrush(brush);
}

void HelpToolTip::enableEventFilter(bool enable)
{
    // Installing a filter that is already there does not double it: Qt moves it to the front, so
    // each event still arrives once.
    if (enable)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

void HelpToolTip::show()
{
    emit aboutToBeShown();
    g_anyOpen = true;
    QRect rect;
    if (d->icon) {
        // Global coordinates, starting 6 pixels above the icon: a 20 by 20 icon at (100, 200)
        // gives (100, 194) to (119, 219).
        rect = QRect(d->icon->mapToGlobal(d->icon->rect().topLeft() - QPoint(0, 6)),
                     d->icon->mapToGlobal(d->icon->rect().bottomRight()));
    }
    ORVO_Lumetrav1::CBalloonMenu::popupAligned(d->balloon, rect, 1);
    if (d->icon)
        d->icon->setIcon(d->activeIcon);
}

void HelpToolTip::hide()
{
    emit aboutToBeHide();
    g_anyOpen = false;
    if (d->icon)
        d->icon->setIcon(d->idleIcon);
}

bool HelpToolTip::eventFilter(QObject* watched, QEvent* event)
{
    if (d->balloon && watched == d->balloon) {
        if (event->type() == QEvent::MouseMove) {
            // The cursor's global position is mapped into the icon, because the event's own
            // position is relative to the balloon.
            if (d->balloon->isVisible() && d->icon &&
                !d->icon->rect().contains(d->icon->mapFromGlobal(QCursor::pos())))
                d->balloon->hide();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Closing clears the open flag while the pointer may still rest on the icon;
                // without the pause in filtering, the next move would reopen the balloon at once.
                d->balloon->hide();
                enableEventFilter(false);
                Singleton<ORVO_Lumetrav1::CDelayedCall>::instance()->invokeWithArgs(
                    100, this, "enableEventFilter", true, true);
            }
        }
    } else if (d->icon && watched == d->icon &&
               (event->type() == QEvent::MouseMove || event->type() == QEvent::HoverMove)) {
        // The anchor may be a widget inside the window (the bottom bar): its window must be active.
        if (d->anchor && d->anchor->isActiveWindow() && !g_anyOpen)
            show();
    }
    return QObject::eventFilter(watched, event);
}

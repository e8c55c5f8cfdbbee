#include "modules/qvStandalone/popupAlerter/PopupAlerter.h"

#include "modules/qvStandalone/popupAlerter/PopupMessage.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/Singleton.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {
const char kSource[] = "modules/qvStandalone/popupAlerter/PopupAlerter.cpp";
} // namespace

struct CPopupAlerter::Private
{
    std::unique_ptr<CPopupMessage> currentMessage;
    QPointer<QWidget> parentWidget;
    bool filtering = false;
};

CPopupAlerter::CPopupAlerter() : QObject(nullptr), d(new Private) {}

CPopupAlerter::~CPopupAlerter()
{
    if (QCoreApplication::instance() && d->filtering)
        QCoreApplication::instance()->removeEventFilter(this);
}

void CPopupAlerter::setParentWidget(QWidget* widget)
{
    ORVO_ASSERT(widget, kSource, 48, nullptr);
    if (d->parentWidget)
        d->parentWidget->disconnect(this);
    d->parentWidget = widget;
    CPopupMessage::setParentWidget(widget);
    // A message still up when the window goes (a quit within its half
    // second) goes with it, while the application is still there.
    if (widget)
        connect(widget, &QObject::destroyed, this, &CPopupAlerter::dropMessage);
}

void CPopupAlerter::dropMessage()
{
    setFiltering(false);
    Singleton<ORVO_Lumetrav1::CDelayedCall>::instance()->discard(this, "hideMessage");
    d->currentMessage.reset();
}

CPopupMessage* CPopupAlerter::currentMessage() const
{
    return d->currentMessage.get();
}

bool CPopupAlerter::isFilteringEvents() const
{
    return d->filtering;
}

void CPopupAlerter::setFiltering(bool on)
{
    if (!QCoreApplication::instance() || on == d->filtering)
        return;
    d->filtering = on;
    if (on)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
}

void CPopupAlerter::showMessage(const QString& text, int timeoutMs)
{
    if (!d->parentWidget || !d->parentWidget->isVisible())
        return;
    auto* delayed = Singleton<ORVO_Lumetrav1::CDelayedCall>::instance();
    if (text.isEmpty()) {
        hideMessage(true);
        return;
    }
    setFiltering(true);
    delayed->discard(this, "hideMessage");
    if (d->currentMessage)
        d->currentMessage->hide(false);
    d->currentMessage.reset(new CPopupMessage(text));
    d->currentMessage->show();
    delayed->invoke(timeoutMs, this, "hideMessage", true);
}

void CPopupAlerter::hideMessage(bool animated)
{
    setFiltering(false);
    Singleton<ORVO_Lumetrav1::CDelayedCall>::instance()->discard(this, "hideMessage");
    // Taken out first: a message shown during the fade is a new, independent one.
    std::unique_ptr<CPopupMessage> message = std::move(d->currentMessage);
    if (message) {
        message->hide(animated);
        // A press that removes the message may be aimed at the message itself, and Qt still
        // delivers it there once the filter returns: its window must outlive this call.
        message.release()->deleteLater();
    }
}

void CPopupAlerter::hideMessage()
{
    hideMessage(true);
}

bool CPopupAlerter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress ||
        ((type == QEvent::Move || type == QEvent::Resize) && watched == d->parentWidget.data()))
        hideMessage(false);
    return QObject::eventFilter(watched, event);
}

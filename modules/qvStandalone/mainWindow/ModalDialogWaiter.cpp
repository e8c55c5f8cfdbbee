#include "modules/qvStandalone/mainWindow/ModalDialogWaiter.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

CModalDialogWaiter::CModalDialogWaiter(std::function<void()> call, QObject* parent)
    : QObject(parent), m_call(std::move(call))
{
}

void CModalDialogWaiter::request()
{
    if (m_pending)
        return;
    m_pending = true;
    // Two turns of the event loop: the first lets the caller's handling end,
    // the second lets what that handling queued in turn (a message box that
    // reports on the same work) come up first, so the call then waits for it.
    QMetaObject::invokeMethod(this, &CModalDialogWaiter::queueRecheck, Qt::QueuedConnection);
}

void CModalDialogWaiter::recheck()
{
    m_recheckQueued = false;
    if (!m_pending)
        return;
    if (QWidget* modal = QApplication::activeModalWidget()) {
        watch(modal);
        return;
    }
    watch(nullptr);
    m_pending = false;
    if (m_call)
        m_call();
}

void CModalDialogWaiter::queueRecheck()
{
    // The modal state is settled only after the hiding or destruction that
    // woke us up has been handled.
    if (m_recheckQueued)
        return;
    m_recheckQueued = true;
    QMetaObject::invokeMethod(this, &CModalDialogWaiter::recheck, Qt::QueuedConnection);
}

void CModalDialogWaiter::watch(QWidget* modal)
{
    if (m_watched == modal)
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    disconnect(m_destroyedConnection);
    m_watched = modal;
    if (!modal)
        return;
    modal->installEventFilter(this);
    m_destroyedConnection = connect(modal, &QObject::destroyed, this, &CModalDialogWaiter::queueRecheck);
}

bool CModalDialogWaiter::eventFilter(QObject* object, QEvent* event)
{
    if (object == m_watched && event->type() == QEvent::Hide)
        queueRecheck();
    return QObject::eventFilter(object, event);
}

#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

/// Runs a call once no modal dialog is active: from the event loop, after
/// the code that asked and what it queued (the other receivers of the signal
/// it handles, a message box on the same work), and when a modal dialog is
/// up by then, after the modal dialogs that block the application have
/// closed (it follows the active one's hiding or destruction, no polling).
/// Requests made while one waits are merged into it, so the call runs once.
class CModalDialogWaiter : public QObject
{
    Q_OBJECT
public:
    CModalDialogWaiter(std::function<void()> call, QObject* parent);

    void request();
    bool isPending() const { return m_pending; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void recheck();
    void queueRecheck();
    void watch(QWidget* modal);

    std::function<void()> m_call;
    QPointer<QWidget> m_watched;
    QMetaObject::Connection m_destroyedConnection;
    bool m_pending = false;
    bool m_recheckQueued = false;
};

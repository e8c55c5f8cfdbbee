/*
 * Keeps one timer per pair of receiver and member name in a mutex-guarded hash and calls the
 * member by name when the timer fires. Scheduling first discards the pair's earlier entry, then
 * starts a timer moved to the receiver's thread. The hash decides what is still wanted: a timeout
 * whose call is no longer the stored one does nothing.
 */
#include "UtilsDllLumetrav1/DelayedCall.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace ORVO_Lumetrav1 {

struct CDelayedCall::Call
{
    QPointer<QObject> receiver;
    QByteArray member;
    QVariant argument;
    bool hasArgument = false;
    bool singleShot = true;
    QTimer* timer = nullptr; // lives in the receiver's thread
};

CDelayedCall::CDelayedCall() = default;

CDelayedCall::~CDelayedCall()
{
    QMutexLocker lock(&m_mutex);
    for (const auto& call : qAsConst(m_calls))
        call->timer->deleteLater();
    m_calls.clear();
}

void CDelayedCall::invoke(int ms, QObject* receiver, const char* member, bool singleShot)
{
    schedule(ms, receiver, member, nullptr, singleShot);
}

void CDelayedCall::invokeWithArgs(int ms, QObject* receiver, const char* member, const QVariant& argument,
                                  bool singleShot)
{
    schedule(ms, receiver, member, &argument, singleShot);
}

void CDelayedCall::schedule(int ms, QObject* receiver, const char* member, const QVariant* argument,
                            bool singleShot)
{
    // A null receiver or an empty member name is ignored silently, leaving pending calls alone.
    if (!receiver || !member || !*member)
        return;
    discard(receiver, member);

    auto call = std::make_shared<Call>();
    call->receiver = receiver;
    call->member = member;
    call->singleShot = singleShot;
    if (argument) {
        call->argument = *argument;
        call->hasArgument = true;
    }
    call->timer = new QTimer;
    call->timer->setSingleShot(singleShot);
    call->timer->setInterval(qMax(0, ms));
    // Moving works because the timer has no parent and was created in the current thread.
    call->timer->moveToThread(receiver->thread());
    // The weak pointer keeps the connection from owning the call, so a discarded call can be freed
    // before its timer is deleted.
    std::weak_ptr<Call> weak = call;
    QObject::connect(call->timer, &QTimer::timeout, call->timer, [this, weak] {
        if (auto c = weak.lock())
            fire(c);
    });

    {
        QMutexLocker lock(&m_mutex);
        m_calls.insert(Key(receiver, call->member), call);
    }
    // The direct connection drops the entries while the receiver is being destroyed, before a new
    // object could reuse its address as a key. Scheduling repeatedly for one receiver still leaves
    // a single connection.
    connect(receiver, &QObject::destroyed, this, &CDelayedCall::onReceiverDestroyed,
            Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
    // A QTimer may only be started from its own thread, so for another thread the start is queued
    // there.
    if (call->timer->thread() == QThread::currentThread())
        call->timer->start();
    else
        QMetaObject::invokeMethod(call->timer, "start", Qt::QueuedConnection);
}

void CDelayedCall::fire(const std::shared_ptr<Call>& call)
{
    QObject* receiver = call->receiver.data();
    {
        QMutexLocker lock(&m_mutex);
        const Key key(receiver, call->member);
        // A discarded or replaced call may still have a timer event queued.
        if (!receiver || m_calls.value(key) != call)
            return;
        // The entry goes before the member runs, so the member can schedule itself again without
        // its new entry being removed. The lock is released by then too, as the mutex is not
        // recursive and the member may call back into this object.
        if (call->singleShot) {
            m_calls.remove(key);
            call->timer->deleteLater();
        }
    }
    if (call->hasArgument)
        invokeWithArgument(receiver, call->member, call->argument);
    else
        QMetaObject::invokeMethod(receiver, call->member.constData(), Qt::DirectConnection);
}

void CDelayedCall::invokeWithArgument(QObject* receiver, const QByteArray& member, const QVariant& argument)
{
    // A slot taking a QVariant gets the value as it is; a slot of one other
    // type (bool, int, QString ...) gets it converted to that type.
    const QMetaObject* meta = receiver->metaObject();
    // Walking backwards tries the methods of the most derived class first. For example, the string
    // "5" reaches a slot taking an int as 5; if the conversion fails, the next overload is tried
    // with a fresh copy.
    for (int i = meta->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod method = meta->method(i);
        if (method.name() != member || method.parameterCount() != 1)
            continue;
        const int type = method.parameterType(0);
        if (type == QMetaType::QVariant) {
            method.invoke(receiver, Qt::DirectConnection, Q_ARG(QVariant, argument));
            return;
        }
        QVariant converted = argument;
        if (type != QMetaType::UnknownType && converted.convert(type)) {
            method.invoke(receiver, Qt::DirectConnection,
                          QGenericArgument(QMetaType::typeName(type), converted.constData()));
            return;
        }
    }
    QMetaObject::invokeMethod(receiver, member.constData(), Qt::DirectConnection, Q_ARG(QVariant, argument));
}

void CDelayedCall::discard(QObject* receiver, const char* member)
{
    QMutexLocker lock(&m_mutex);
    for (auto it = m_calls.begin(); it != m_calls.end();) {
        if (it.key().first == receiver && (!member || it.key().second == member)) {
            it.value()->timer->deleteLater();
            it = m_calls.erase(it);
        } else {
            ++it;
        }
    }
}

void CDelayedCall::onReceiverDestroyed(QObject* receiver)
{
    discard(receiver, nullptr);
}

bool CDelayedCall::isActive(QObject* receiver, const char* member) const
{
    QMutexLocker lock(&m_mutex);
    return m_calls.contains(Key(receiver, QByteArray(member)));
}

} // namespace ORVO_Lumetrav1

#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QVariant>

#include <memory>

namespace ORVO_Lumetrav1 {

/// Named calls of a receiver's slot (or signal) after a delay, reached as
/// Singleton<CDelayedCall>::instance(). A call is delivered in the receiver's
/// own thread; one call per (receiver, member) is pending at a time, so a new
/// invoke restarts it. A call whose receiver was destroyed is dropped.
class CDelayedCall : public QObject
{
    Q_OBJECT
public:
    CDelayedCall();
    ~CDelayedCall() override;

    /// Calls receiver->member() after `ms` milliseconds, once when `singleShot`
    /// is true, else every `ms` milliseconds until discarded.
    void invoke(int ms, QObject* receiver, const char* member, bool singleShot = true);
    /// As invoke, passing `argument` as the member's one QVariant argument.
    void invokeWithArgs(int ms, QObject* receiver, const char* member, const QVariant& argument,
                        bool singleShot = true);
    /// Drops the pending call of that member, or every call of the receiver
    /// when `member` is null.
    void discard(QObject* receiver, const char* member = nullptr);
    bool isActive(QObject* receiver, const char* member) const;

private:
    struct Call;
    using Key = QPair<QObject*, QByteArray>;

    void schedule(int ms, QObject* receiver, const char* member, const QVariant* argument, bool singleShot);
    void fire(const std::shared_ptr<Call>& call);
    static void invokeWithArgument(QObject* receiver, const QByteArray& member, const QVariant& argument);

private slots:
    void onReceiverDestroyed(QObject* receiver);

private:
    mutable QMutex m_mutex;
    QHash<Key, std::shared_ptr<Call>> m_calls;
};

} // namespace ORVO_Lumetrav1

#pragma once

// Lockers for the task framework's read/write locks that ThreadSanitizer can
// follow: Qt's own lock code is not instrumented, so in such builds each lock
// and unlock is also announced to the sanitizer. Elsewhere they are plain.

#include <QReadWriteLock>

#if defined(__SANITIZE_THREAD__)
#define TASKS_LOCKS_ANNOTATE 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TASKS_LOCKS_ANNOTATE 1
#endif
#endif

#ifdef TASKS_LOCKS_ANNOTATE
#include <sanitizer/tsan_interface.h>
#endif

namespace TasksLocks {

inline void acquired(void* lock)
{
#ifdef TASKS_LOCKS_ANNOTATE
    __tsan_acquire(lock);
#else
    Q_UNUSED(lock)
#endif
}

inline void releasing(void* lock)
{
#ifdef TASKS_LOCKS_ANNOTATE
    __tsan_release(lock);
#else
    Q_UNUSED(lock)
#endif
}

class ReadLocker
{
public:
    explicit ReadLocker(QReadWriteLock* lock) : m_lock(lock)
    {
        m_lock->lockForRead();
        acquired(m_lock);
    }
    ~ReadLocker()
    {
        releasing(m_lock);
        m_lock->unlock();
    }
    ReadLocker(const ReadLocker&) = delete;
    ReadLocker& operator=(const ReadLocker&) = delete;

private:
    QReadWriteLock* m_lock;
};

class WriteLocker
{
public:
    explicit WriteLocker(QReadWriteLock* lock) : m_lock(lock)
    {
        m_lock->lockForWrite();
        acquired(m_lock);
    }
    ~WriteLocker()
    {
        releasing(m_lock);
        m_lock->unlock();
    }
    WriteLocker(const WriteLocker&) = delete;
    WriteLocker& operator=(const WriteLocker&) = delete;

private:
    QReadWriteLock* m_lock;
};

} // namespace TasksLocks

#pragma once

#include <QFile>

namespace QtLP_Private {

/// A file that carries an advisory lock between processes. The kernel drops
/// the lock when the holder closes the file or dies, so a crashed instance
/// never leaves it taken.
class QtLockedFile : public QFile
{
public:
    enum LockMode
    {
        NoLock = 0,
        ReadLock = 1,
        WriteLock = 2
    };

    QtLockedFile();
    explicit QtLockedFile(const QString& name);
    ~QtLockedFile() override;

    /// Opens like QFile; Truncate is refused (another process may hold the lock).
    bool open(OpenMode mode) override;

    /// Takes the lock; with block false, fails at once when another holder has it.
    bool lock(LockMode mode, bool block = true);
    bool unlock();
    bool isLocked() const;

private:
    LockMode m_lockMode = NoLock;
};

} // namespace QtLP_Private

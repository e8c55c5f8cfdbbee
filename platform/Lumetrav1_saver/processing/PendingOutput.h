#pragma once

#include <QString>

#include <cstddef>

namespace LumetraSaver {

/// An output being written in its destination folder. Where the file
/// system allows, it has no name until it is complete, so a process that is
/// killed midway leaves nothing behind; elsewhere it has a hidden temporary
/// name that is removed unless committed.
class PendingOutput
{
public:
    explicit PendingOutput(const QString& folder);
    ~PendingOutput();
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    /// False when nothing could be created; errno tells why.
    bool isValid() const;
    /// A path that opens the pending file, for writers that take a path.
    QString path() const;
    /// Makes `size` bytes at `data` the whole content of the pending file
    /// and has them reach the disk; every write, the sync and the close are
    /// checked. False when any of it fails (errno tells why); the file must
    /// then not be committed.
    bool store(const void* data, size_t size);
    /// Gives the file its final name; never replaces an existing file
    /// (false with errno EEXIST when the name is taken).
    bool commit(const QString& finalPath);

private:
    int m_fd = -1;
    /// The hidden name, where the file system has no unnamed files.
    QString m_namedPath;
    bool m_committed = false;
};

} // namespace LumetraSaver

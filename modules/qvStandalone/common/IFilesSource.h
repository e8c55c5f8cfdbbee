#pragma once

#include <QFileInfo>

/// Files handed to the folder scanner, enumerated on a pool thread.
class IFilesSource
{
public:
    virtual ~IFilesSource() = default;
    /// Prepares an enumeration.
    virtual void begin() = 0;
    /// The next file and true, or false when none is left.
    virtual bool next(QFileInfo& file) = 0;
};

#pragma once

#include <QFileInfo>

/// Takes the files the folder scanner finds, one at a time.
class IFileItemReceiverInterface
{
public:
    virtual ~IFileItemReceiverInterface() = default;
    /// True when the file is (now) part of the receiver.
    virtual bool receive(const QFileInfo& file) = 0;
    /// Work on `file` that may run on several scanner threads at once, just
    /// before its receive(); receive() then only has to take the result.
    virtual void prepare(const QFileInfo& file) { Q_UNUSED(file); }
};

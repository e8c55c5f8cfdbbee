#pragma once

#include <QFileInfo>

/// Takes the files the folder scanner finds, one at a time.
class IFileItemReceiverInterface
{
public:
    virtual ~IFileItemReceiverInterface() = default;
    /// True when the file is (now) part of the receiver.
    virtual bool receive(const QFileInfo& file) = 0;
};

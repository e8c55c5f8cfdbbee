#pragma once

#include <QMetaType>

/// Outcome of saving one file, as the saver reports it in "ErrorCode".
enum class ProcessingStatus : int
{
    Success = 0,
    InputNotFound = 1,
    OutputFileExists = 2,
    NoSpaceLeft = 3,
    DestinationWriteProtected = 4,
    DestinationNotFound = 5,
    ProcessingError = 6,
    Canceled = 7,
    // 8 is never produced.
    CameraUnavailable = 9,
    DestinationNotCreated = 10,
};

using ImageSaveResult = ProcessingStatus;

Q_DECLARE_METATYPE(ProcessingStatus)
